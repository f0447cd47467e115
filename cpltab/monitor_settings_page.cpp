// The Monitor Settings page (OEM identifier 1): the monitor rows of the
// miniport's table, the modes the chosen row allows, the DDC monitor's
// identification from its EDID.
#include <cstdio>

#include "comctl32/property_sheet.h"
#include "cpltab/board_requests.h"
#include "cpltab/configure_sheet.h"
#include "cpltab/help_tables.h"
#include "cpltab/tab_module.h"
#include "gdi32/gdi32.h"
#include "miniport/monitor_table.h"
#include "user32/controls.h"
#include "user32/dialog_display_settings.h"
#include "user32/dialog_messagebox.h"
#include "user32/user32.h"

namespace zelvactab {
namespace {

// Lets the user pick a monitor row and one of its display modes, then puts both into effect on
// apply. FillMonitorList loads the combo box and chooses the starting row; FillSupportedModes runs
// then and again on a new choice, records the row in MonitorIndex and rebuilds the mode list.
// PSN_APPLY stores the index, adjusts EnableDDC to it and hands the picked mode to
// ApplyMonitorMode. The mode tables and MonitorIndex keep their state between messages, and the
// settings record is shared with the other pages. Combo positions stand for table rows and list
// positions for mode entries, so the filling order matters.
constexpr uint16_t kTrueColorBits = 32;
constexpr uint16_t kColor4096Bits = 12;

// The tab's copy of the table: row 7 is filled from the system's modes.
zelvac::MonitorTableRows monitors = [] {
  zelvac::MonitorTableRows rows = zelvac::MonitorTable;
  // An empty row makes PSN_APPLY skip ApplyMonitorMode for the DDC row until FillSupportedModes
  // has collected some modes.
  rows[zelvac::kMonitorDdcCapableRow].entryCount = 0;
  return rows;
}();

HKEY OpenDeviceKey() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDeviceKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

// A key that did not open needs no check of its own: RegReadDword answers 1 for null. On failure
// *out keeps the caller's value, and FillSupportedModes relies on that for its default of 0.
bool StoredDword(const char* name, uint32_t* out) {
  HKEY key = OpenDeviceKey();
  bool ok = RegReadDword(key, name, out) == 0;
  if (key) RegCloseKey(key);
  return ok;
}

// The selected row, or -1.
int SelectedRow(HWND w) {
  LRESULT r = SendDlgItemMessageA(w, IDC_MONITOR_LIST, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives -1 when nothing is selected; the upper bound keeps the result usable as an
  // index into monitors.
  return (r >= 0 && r < static_cast<LRESULT>(zelvac::kMonitorRowCount)) ? static_cast<int>(r) : -1;
}

struct ScreenMode {
  int width, height, refresh;
  bool known;
};
ScreenMode CurrentScreen() {
  HDC dc = GetDC(nullptr);
  // Without a screen DC, known stays false, so callers skip the comparison instead of matching
  // against zeros.
  if (!dc) return {0, 0, 0, false};
  ScreenMode m{GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, VREFRESH), true};
  ReleaseDC(nullptr, dc);
  return m;
}

void Message(HWND w, UINT icon) {
  char text[200] = {}, caption[100] = {};
  LoadStringA(Module().resourceModule, IDS_MODE_NOT_SUPPORTED, text, sizeof text);
  LoadStringA(Module().resourceModule, IDS_MODE_SELECTION, caption, sizeof caption);
  MessageBoxA(w, text, caption, icon);
}

}  // namespace

uint32_t& MonitorIndex() {
  static uint32_t index = 0;
  return index;
}

void ShowEdidText(HWND w) {
  uint8_t edid[kEdidBufferSize] = {};
  DWORD n = ReadMonitorEdid(edid, sizeof edid);
  // Byte 17 is the last one used below, so 18 bytes are the least that will do. A shorter read
  // leaves the control's text as it was.
  if (n < 18) return;
  char text[256];
  // Bytes 8 and 9 pack three 5-bit letters, with 1 standing for A, hence the + 64. For 0x04 0x43
  // the parts are 1, 2 and 3, which print as "ABC". The year byte counts from 1990, so 10 prints
  // as 2000.
  std::snprintf(text, sizeof text,
                "\t Manufacturer Name ID:\t %c%c%c \n \t Product Code ID:\t %d%d \n \t Week of Manufacture:\t %d \n "
                "\t Year of Manufacture:\t %d \n",
                ((edid[8] >> 2) & 31) + 64, (((edid[8] & 3) << 3) | (edid[9] >> 5)) + 64, (edid[9] & 31) + 64, edid[10],
                edid[11], edid[16], edid[17] + 1990);
  SetDlgItemTextA(w, IDC_MONITOR_INFO, text);
}

void FillSupportedModes(HWND w) {
  uint32_t stored = 0;
  StoredDword("MonitorIndex", &stored);
  // The list is cleared before any early return, so modes of the previously chosen row cannot stay
  // on show.
  SendDlgItemMessageA(w, IDC_MONITOR_MODES, LB_RESETCONTENT, 0, 0);
  int row = SelectedRow(w);
  // Only a valid selection becomes the monitor index.
  if (row >= 0) MonitorIndex() = static_cast<uint32_t>(row);
  auto restartLine = [&] {
    SendDlgItemMessageA(w, IDC_MONITOR_MODES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Press OK and Restart"));
  };
  if (row == static_cast<int>(zelvac::kMonitorDdcCapableRow)) {
    if (Store().settings.EnableDDC == 1) {
      ShowEdidText(w);
      // The DDC row is chosen but the registry still names an earlier row, or no index could be
      // read and stored is still 0. The list then holds the restart line in place of modes, and
      // the row's entries are not refilled.
      if (stored < zelvac::kMonitorDdcCapableRow) return restartLine();
    } else {
      SetDlgItemTextA(w, IDC_MONITOR_INFO, "");
      return restartLine();
    }
  } else {
    SetDlgItemTextA(w, IDC_MONITOR_INFO, "");
  }
  if (row < 0) return;
  zelvac::MonitorRow& r = monitors[row];
  if (row == static_cast<int>(zelvac::kMonitorDdcCapableRow)) {
    // The row is rebuilt from zero on each pass; without this, choosing it again would append the
    // same modes once more.
    r.entryCount = 0;
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    // The count is tested first, so a system with more modes than kMonitorRowEntries fills the row
    // and stops before writing past its end.
    for (DWORD i = 0; r.entryCount < zelvac::kMonitorRowEntries && EnumDisplaySettingsA(nullptr, i, &dm); ++i) {
      if (!dm.dmPelsWidth || !dm.dmPelsHeight || !dm.dmDisplayFrequency) continue;
      if (dm.dmBitsPerPel != kColor4096Bits && dm.dmBitsPerPel != kTrueColorBits) continue;
      r.entries[r.entryCount++] = {static_cast<uint16_t>(dm.dmPelsWidth), static_cast<uint16_t>(dm.dmPelsHeight),
                                   static_cast<uint16_t>(dm.dmBitsPerPel),
                                   static_cast<uint16_t>(dm.dmDisplayFrequency)};
    }
  }
  ScreenMode screen = CurrentScreen();
  int select = 0;
  // Lines are added in entry order because ApplyMonitorMode uses the selected list position
  // directly as the index into r.entries. If no entry matches the running screen, or the screen is
  // unknown, the first line is selected.
  for (int i = 0; i < r.entryCount; ++i) {
    const zelvac::MonitorMode& e = r.entries[i];
    char line[80];
    std::snprintf(line, sizeof line, "%d by %d, %s, %d Hertz", e.width, e.height,
                  e.bitsPerPixel == kTrueColorBits ? "True Color" : "4096 Color", e.refreshRate);
    SendDlgItemMessageA(w, IDC_MONITOR_MODES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    if (screen.known && e.width == screen.width && e.height == screen.height && e.refreshRate == screen.refresh)
      select = i;
  }
  SendDlgItemMessageA(w, IDC_MONITOR_MODES, LB_SETCURSEL, static_cast<WPARAM>(select), 0);
}

void FillMonitorList(HWND w, const PanelSettings& s) {
  for (const auto& row : monitors)
    SendDlgItemMessageA(w, IDC_MONITOR_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.name));
  uint32_t stored = 0;
  // A stored index replaces the one in memory; when the read fails the index from earlier in this
  // process stands. The next two steps fall back to row 0 for an index beyond the table, and for
  // the DDC row while EnableDDC is 0.
  if (StoredDword("MonitorIndex", &stored)) MonitorIndex() = stored;
  if (MonitorIndex() >= zelvac::kMonitorRowCount) MonitorIndex() = 0;
  if (s.EnableDDC == 0 && MonitorIndex() == zelvac::kMonitorDdcCapableRow) MonitorIndex() = 0;
  SendDlgItemMessageA(w, IDC_MONITOR_LIST, CB_SETCURSEL, MonitorIndex(), 0);
  if (MonitorIndex() == zelvac::kMonitorDdcCapableRow && s.EnableDDC == 1)
    ShowEdidText(w);
  else
    SetDlgItemTextA(w, IDC_MONITOR_INFO, "");
  FillSupportedModes(w);
}

void ApplyMonitorMode(HWND w) {
  int row = SelectedRow(w);
  LRESULT sel = SendDlgItemMessageA(w, IDC_MONITOR_MODES, LB_GETCURSEL, 0, 0);
  // This also turns away the restart line when the DDC row has no entries: its position 0 is not
  // below an entryCount of 0.
  if (row < 0 || sel < 0 || sel >= monitors[row].entryCount) return;
  MonitorIndex() = static_cast<uint32_t>(row);
  const zelvac::MonitorMode& e = monitors[row].entries[sel];
  ScreenMode screen = CurrentScreen();
  if (screen.known && e.width == screen.width && e.height == screen.height && e.refreshRate == screen.refresh) return;
  DEVMODEA dm{};
  dm.dmSize = sizeof dm;
  // The system's own mode list is walked so that ChangeDisplaySettingsA gets a DEVMODEA the driver
  // filled, not one built from the four numbers of the entry. Several system modes can match; the
  // walk goes on after a refusal and ends at the first one accepted.
  for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &dm); ++i) {
    // The entry's depth too: a mode of another depth is not the one picked.
    if (dm.dmPelsWidth != e.width || dm.dmPelsHeight != e.height || dm.dmDisplayFrequency != e.refreshRate ||
        dm.dmBitsPerPel != e.bitsPerPixel)
      continue;
    // CDS_TEST asks whether the mode would be accepted without switching the screen. A result of
    // DISP_CHANGE_RESTART counts as accepted here and for the real change below.
    LONG test = ChangeDisplaySettingsA(&dm, CDS_TEST);
    if (test == DISP_CHANGE_SUCCESSFUL || test == DISP_CHANGE_RESTART) {
      // The mode is set only when the system really took it; a refused update
      // is reported like a refused test and the next mode is tried.
      LONG set = ChangeDisplaySettingsA(&dm, CDS_UPDATEREGISTRY);
      if (set == DISP_CHANGE_SUCCESSFUL || set == DISP_CHANGE_RESTART) return;
      test = set;
    }
    if (test == DISP_CHANGE_FAILED || test == DISP_CHANGE_BADMODE) Message(w, MB_ICONEXCLAMATION);
  }
  if (monitors[row].entryCount) Message(w, MB_ICONSTOP);
}

INT_PTR CALLBACK MonitorSettingsPageProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  PanelSettings& s = Store().settings;
  switch (message) {
    case WM_INITDIALOG: FillMonitorList(w, s); return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_MONITOR_LIST && HIWORD(wParam) == CBN_SELCHANGE) FillSupportedModes(w);
      SendMessageA(GetParent(w), PSM_CHANGED, reinterpret_cast<WPARAM>(w), 0);
      return TRUE;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr->code == PSN_APPLY) {
        uint32_t stored = 0;
        // An index that cannot be read counts as different, so the value is also written the first
        // time. This goes straight to SetMiniportRegistryValue and therefore does not raise
        // restartNeeded.
        if (!StoredDword("MonitorIndex", &stored) || stored != MonitorIndex())
          SetMiniportRegistryValue(nullptr, "MonitorIndex", &MonitorIndex());
        uint32_t ddc = 0;
        bool haveDdc = StoredDword("EnableDDC", &ddc);
        // Row 0 turns DDC off and the model rows after it turn it on; for a later row the setting
        // stays as it is. The registry is touched only when it holds the opposite value, for
        // example a stored 1 with row 0. That test is needed here because RegWriteDwordIfChanged
        // cannot compare through a null key and would write regardless.
        if (MonitorIndex() == 0) {
          s.EnableDDC = 0;
          if (haveDdc && ddc == 1) RegWriteDwordIfChanged(nullptr, "EnableDDC", &s.EnableDDC);
        } else if (MonitorIndex() <= zelvac::kMonitorLastModelRow) {
          s.EnableDDC = 1;
          if (haveDdc && ddc == 0) RegWriteDwordIfChanged(nullptr, "EnableDDC", &s.EnableDDC);
        }
        if (MonitorIndex() <= zelvac::kMonitorLastModelRow || monitors[zelvac::kMonitorDdcCapableRow].entryCount)
          ApplyMonitorMode(w);
        HWND desk = GetParent(GetParent(w));
        // Both messages go to the window two levels up, the parent of this page's own sheet. Index
        // 5 is selected first and index 4 last, so the order decides which page ends up in front.
        SendMessageA(desk, PSM_SETCURSEL, 5, 0);
        SendMessageA(desk, PSM_SETCURSEL, 4, 0);
      }
      if (hdr->code == PSN_HELP) HelpKeyword(w, IDS_HELP_MONITOR_SETTINGS);
      return TRUE;
    }
    default: return PageCommonMessage(message, wParam, lParam, kMonitorSettingsHelpIds);
  }
}

}  // namespace zelvactab
