// The Configure sheet: a modal property sheet over the one settings record.
#include <vector>

#include "comctl32/property_sheet.h"
#include "cpltab/applications_page.h"
#include "cpltab/configure_sheet.h"
#include "cpltab/tab_module.h"

namespace zelvactab {
namespace {

// Loads the stored settings into the shared record, builds one property page for each table row
// that applies, and runs the sheet modally. PropertySheetA returns only once the sheet is closed,
// so the restart flag cleared at the start is read after the pages are done.
struct SheetPageRow {
  WORD dialog;
  UINT title;
  DLGPROC proc;
  bool monitorOem;  // only for the OEM whose boards choose the monitor
};
// The pages in the order the sheet shows them.
const SheetPageRow kPages[] = {
    {IDD_SYSTEM_SETTINGS, IDS_SYSTEM_SETTINGS, SystemSettingsPageProc, false},
    {IDD_APPLICATIONS, IDS_APPLICATIONS, ApplicationsPageProc, false},
    {IDD_MONITOR_SETTINGS, IDS_MONITOR_SETTINGS, MonitorSettingsPageProc, true},
};

}  // namespace

uint32_t ShowConfigureSheet(HWND owner) {
  Store().restartNeeded = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDeviceKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    uint32_t stored = 0;
    if (RegReadDword(key, "MonitorIndex", &stored) != 0) RegWriteDwordIfChanged(key, "MonitorIndex", &MonitorIndex());
    RegCloseKey(key);
  }
  LoadSettings(Store().settings);

  HINSTANCE res = Module().resourceModule;
  // The pages keep pointers into these buffers, so they must outlive the PropertySheetA call. They
  // are indexed by table row; a skipped row just leaves its buffer empty.
  char titles[sizeof kPages / sizeof kPages[0]][64] = {};
  std::vector<PROPSHEETPAGEA> pages;
  const bool monitorOem = ReadOemId() == 1;
  for (size_t i = 0; i < sizeof kPages / sizeof kPages[0]; ++i) {
    // Skipping happens before the push, so nPages counts only the pages really shown: three for
    // OEM id 1, otherwise two.
    if (kPages[i].monitorOem && !monitorOem) continue;
    LoadStringA(res, kPages[i].title, titles[i], sizeof titles[i]);
    PROPSHEETPAGEA p{};
    p.dwSize = PROPSHEETPAGEA_V1_SIZE;
    p.dwFlags = PSP_USETITLE | PSP_HASHELP;
    p.hInstance = res;
    p.pszTemplate = MAKEINTRESOURCEA(kPages[i].dialog);
    p.pszTitle = titles[i];
    p.pfnDlgProc = kPages[i].proc;
    pages.push_back(p);
  }
  char caption[64] = {};
  LoadStringA(res, IDS_CAPTION, caption, sizeof caption);
  PROPSHEETHEADERA h{};
  h.dwSize = PROPSHEETHEADERA_V1_SIZE;
  h.dwFlags = PSH_PROPSHEETPAGE;
  h.hwndParent = owner;
  h.hInstance = res;
  h.pszCaption = caption;
  h.nPages = static_cast<UINT>(pages.size());
  h.nStartPage = 0;
  // Taken after the last push_back, since growth of the vector would move the array.
  h.ppsp = pages.data();
  PropertySheetA(&h);
  return Store().restartNeeded;
}

}  // namespace zelvactab
