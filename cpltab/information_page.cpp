// The Information page: versions, mode, adapter, memory and chip, with the
// buttons that restore the factory settings and open the Configure sheet.
#include <cstdio>

#include "comctl32/property_sheet.h"
#include "cpltab/configure_sheet.h"
#include "cpltab/help_tables.h"
#include "cpltab/settings_store.h"
#include "cpltab/tab_module.h"

namespace zelvactab {
namespace {
uint32_t restartPending = 0;  // a button of this page changed a setting; never cleared
}

void FillInformationText(HWND window) {
  char text[1024] = {};
  char notAvailable[64] = {};
  LoadStringA(Module().resourceModule, IDS_NOT_AVAILABLE, notAvailable, sizeof notAvailable);
  std::snprintf(text, sizeof text, "%s%s", notAvailable, notAvailable);
  SetDlgItemTextA(window, IDC_INFO_VALUES, text);
  SelectHelpFile();
}

INT_PTR CALLBACK InformationPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      uint32_t changed = 0;
      if (id == IDC_CONFIGURE) changed = ShowConfigureSheet(window);
      if (id == IDC_FACTORY_SETTINGS) changed = RestoreFactorySettings(window);
      if (changed) {
        restartPending = 1;
        SendMessageA(GetParent(window), PSM_CANCELTOCLOSE, 0, 0);
      }
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr->code == PSN_SETACTIVE) FillInformationText(window);
      if (hdr->code == PSN_APPLY && restartPending) SendMessageA(GetParent(window), PSM_RESTARTWINDOWS, 0, 0);
      if (hdr->code == PSN_HELP) HelpKeyword(window, IDS_HELP_INFORMATION);
      return TRUE;
    }
    case WM_HELP:
      HelpOnControl(reinterpret_cast<const HELPINFO*>(lParam), kInformationHelpIds);
      return TRUE;
    case WM_CONTEXTMENU:
      HelpContextMenu(reinterpret_cast<HWND>(wParam), kInformationHelpIds);
      return TRUE;
    case WM_DESTROY:
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace zelvactab
