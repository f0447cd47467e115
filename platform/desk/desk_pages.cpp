// The control panel's own pages stand for the real Background, Screen Saver,
// Appearance and Plus! pages with one line of text each; the Settings page
// shows the display mode the desktop runs in.
#include <cstdio>

#include "desk/desk_pages.h"
#include "user32/dialog_display_settings.h"
#include "user32/dialog_format.h"

namespace sim {

namespace {

// Builds five dialog templates at compile time, bundles them as the resources of one module and
// makes property-sheet pages from them. CreateDeskPage attaches the resources through DeskModule
// and selects a template by number. One dialog procedure serves all five pages and fills in the
// display mode when the page with the mode fields comes to the front.
constexpr DWORD pageStyle = DS_SETFONT | DS_3DLOOK | WS_CHILD | WS_CAPTION;

constexpr DialogControl backgroundControls[] = {
    {IDC_STATIC, ControlKind::StaticText, 7, 7, 230, 10, "The desktop pattern and wallpaper.", 0, 0, 0},
};
constexpr DialogControl screenSaverControls[] = {
    {IDC_STATIC, ControlKind::StaticText, 7, 7, 230, 10, "The screen saver and its wait.", 0, 0, 0},
};
constexpr DialogControl appearanceControls[] = {
    {IDC_STATIC, ControlKind::StaticText, 7, 7, 230, 10, "The colours and fonts of windows.", 0, 0, 0},
};
constexpr DialogControl plusControls[] = {
    {IDC_STATIC, ControlKind::StaticText, 7, 7, 230, 10, "Desktop icons and visual effects.", 0, 0, 0},
};
constexpr DialogControl settingsControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, 7, 7, 118, 40, "Desktop Area", 0, 0, 0},
    {IDC_DESK_AREA, ControlKind::StaticText, 14, 24, 104, 10, "", 0, 0, 0},
    {IDC_STATIC, ControlKind::GroupBox, 131, 7, 118, 40, "Color Palette", 0, 0, 0},
    {IDC_DESK_COLORS, ControlKind::StaticText, 138, 24, 104, 10, "", 0, 0, 0},
    {IDC_STATIC, ControlKind::GroupBox, 7, 53, 242, 40, "Refresh Frequency", 0, 0, 0},
    {IDC_DESK_REFRESH, ControlKind::StaticText, 14, 70, 104, 10, "", 0, 0, 0},
};

// N is deduced from the array, so the control count cannot drift from the controls. The template
// keeps a pointer to the array, which therefore has to be static.
template <size_t N>
constexpr DialogTemplate page(WORD id, const char* caption, const DialogControl (&controls)[N]) {
  return DialogTemplate{id, nullptr, 260, 228, caption, "MS Sans Serif", 8, pageStyle, controls, N};
}

// The ids must stay consecutive and in DESK_PAGE order, because CreateDeskPage computes them as
// 100 plus the index.
constexpr DialogTemplate deskDialogs[] = {
    page(100, "Background", backgroundControls), page(101, "Screen Saver", screenSaverControls),
    page(102, "Appearance", appearanceControls), page(103, "Plus!", plusControls),
    page(104, "Settings", settingsControls),
};

// The count 5 has to follow the number of entries in deskDialogs.
constexpr ResourceModule deskResources = {"desk.cpl", nullptr, 0, deskDialogs, 5, nullptr, 0, nullptr, 0};

void showCurrentMode(HWND page) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  // If the mode cannot be read, the three fields keep the text they had.
  if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return;
  char text[64];
  wsprintfA(text, "%lu by %lu pixels", mode.dmPelsWidth, mode.dmPelsHeight);
  SetDlgItemTextA(page, IDC_DESK_AREA, text);
  // From 24 bits up the depth itself is shown; below that the number of colours is, so 8 bits
  // gives 1 << 8 = "256 Color" and 16 bits "65536 Color".
  if (mode.dmBitsPerPel >= 24)
    wsprintfA(text, "True Color (%lu bit)", mode.dmBitsPerPel);
  else if (mode.dmBitsPerPel == 12)
    wsprintfA(text, "4096 Color");
  else
    wsprintfA(text, "%lu Color", 1ul << mode.dmBitsPerPel);
  SetDlgItemTextA(page, IDC_DESK_COLORS, text);
  wsprintfA(text, "%lu Hertz", mode.dmDisplayFrequency);
  SetDlgItemTextA(page, IDC_DESK_REFRESH, text);
}

INT_PTR CALLBACK deskPageProc(HWND page, UINT msg, WPARAM, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: return TRUE;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<const NMHDR*>(lp);
      // Only the Settings template has IDC_DESK_AREA, so its presence tells that page from the
      // others. Reading the mode at each activation, not once at WM_INITDIALOG, picks up a change
      // made while another page was in front.
      if (hdr->code == PSN_SETACTIVE && GetDlgItem(page, IDC_DESK_AREA)) showCurrentMode(page);
      return TRUE;
    }
    default: return FALSE;
  }
}

}  // namespace

// The address of the resource table serves as the module handle, so it is the same on each call.
// The check keeps later calls from attaching the table again.
HINSTANCE DeskModule() {
  HINSTANCE module = reinterpret_cast<HINSTANCE>(const_cast<ResourceModule*>(&deskResources));
  if (!ModuleResources(module)) AttachModuleResources(module, &deskResources);
  return module;
}

HPROPSHEETPAGE CreateDeskPage(int index) {
  PROPSHEETPAGEA psp{};
  psp.dwSize = sizeof psp;
  psp.dwFlags = PSP_DEFAULT;
  psp.hInstance = DeskModule();
  // Without PSP_DLGINDIRECT this is a resource id, not a template: index 4 gives 104, the Settings
  // page. The index is not checked here, so callers keep to 0 through 4.
  psp.pszTemplate = MAKEINTRESOURCEA(static_cast<WORD>(100 + index));
  psp.pfnDlgProc = deskPageProc;
  return CreatePropertySheetPageA(&psp);
}

}  // namespace sim
