// The Applications page and the application presets.
#include "cpltab/applications_page.h"

#include <cstdio>

#include "comctl32/property_sheet.h"
#include "cpltab/control_ids.h"
#include "cpltab/help_tables.h"
#include "cpltab/tab_module.h"
#include "user32/dialog_messagebox.h"

namespace zelvactab {

// Each PRESET entry gives an id, a caption and then its values, which fill the array in the order
// written.
const ApplicationPreset kApplicationPresets[] = {
#define PRESET(id, caption, ...) {id, caption, {__VA_ARGS__}},
#include "cpltab/application_presets.def"
#undef PRESET
};
const size_t kApplicationPresetCount = sizeof kApplicationPresets / sizeof kApplicationPresets[0];

// Column c of a preset's values belongs to member c here, so this order and that of the values in
// application_presets.def must change together.
uint32_t PanelSettings::*const kPresetColumns[kPresetFields] = {
    &PanelSettings::SwapSync,         &PanelSettings::PixelPerfect,       &PanelSettings::StencilPlanes,
    &PanelSettings::OverlayPlanes,    &PanelSettings::DoGammaCorrection,  &PanelSettings::ForceHwCursor,
    &PanelSettings::SoftImageSupport, &PanelSettings::UnigraphicsSupport, &PanelSettings::Default32BitTexels,
    &PanelSettings::AlphaPlanes,      &PanelSettings::Overlay8Planes,     &PanelSettings::ThreeDStudioMaxSupport,
    &PanelSettings::StereoOpenGL,     &PanelSettings::SwapCopy,           &PanelSettings::DualPlanes,
    &PanelSettings::OPCSupport,       &PanelSettings::SixteenBitEmulator,
};

namespace {

constexpr uint32_t kSoftimageDualScreenChips = 12;
// The caption IDC_APP_NONE has when the dialog is created, kept because SelectPresetButton
// overwrites it and later has to put it back.
char defaultStateText[100] = {};
// Nonzero while the page sets its own buttons, so that a WM_COMMAND arriving meanwhile is not
// taken for a user's choice.
uint32_t fillingPage = 0;

// Compares the member rather than a column number, so it still holds if the columns are reordered.
bool IsStereo(size_t column) { return kPresetColumns[column] == &PanelSettings::StereoOpenGL; }

}  // namespace

const ApplicationPreset* FindPreset(uint32_t id) {
  for (size_t i = 0; i < kApplicationPresetCount; ++i)
    if (kApplicationPresets[i].id == id) return &kApplicationPresets[i];
  return nullptr;
}

// Returns 0 and leaves the settings alone when no preset has the id, which lets the page procedure
// pass it any control's id. A stereo value of kStereoUnchanged keeps the user's present setting.
int ApplyPreset(PanelSettings& s, uint32_t id) {
  const ApplicationPreset* row = FindPreset(id);
  if (!row) return 0;
  for (size_t c = 0; c < kPresetFields; ++c) {
    if (IsStereo(c) && row->values[c] == kStereoUnchanged) continue;
    s.*kPresetColumns[c] = row->values[c];
  }
  s.ChosenOpenGLApplication = id;
  return 1;
}

// Checks that the recorded preset still describes the settings, since one differing column is
// enough to make them user-defined. In that case it also records IDC_APP_NONE as the chosen
// application, so merely showing the page can alter the settings.
void SelectPresetButton(HWND w, PanelSettings& s) {
  const ApplicationPreset* row = FindPreset(s.ChosenOpenGLApplication);
  bool match = row != nullptr;
  for (size_t c = 0; match && c < kPresetFields; ++c) {
    if (IsStereo(c) && row->values[c] == kStereoUnchanged) continue;
    match = s.*kPresetColumns[c] == row->values[c];
  }
  if (match) {
    CheckRadioButton(w, IDC_APP_FIRST, IDC_APP_LAST, static_cast<int>(row->id));
    SetDlgItemTextA(w, IDC_APP_NONE, defaultStateText);
    return;
  }
  CheckRadioButton(w, IDC_APP_FIRST, IDC_APP_LAST, IDC_APP_NONE);
  char text[100] = {};
  LoadStringA(Module().resourceModule, IDS_USER_DEFINED_STATE, text, sizeof text);
  SetDlgItemTextA(w, IDC_APP_NONE, text);
  s.ChosenOpenGLApplication = IDC_APP_NONE;
}

INT_PTR CALLBACK ApplicationsPageProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  PanelSettings& s = Store().settings;
  switch (message) {
    case WM_INITDIALOG:
      GetDlgItemTextA(w, IDC_APP_NONE, defaultStateText, sizeof defaultStateText);
      defaultStateText[sizeof defaultStateText - 1] = 0;
      return TRUE;
    case WM_COMMAND: {
      if (fillingPage) return TRUE;
      int id = LOWORD(wParam);
      // The choice goes into the shared settings at once, before Apply; PSM_CHANGED then tells the
      // property sheet that the page has unsaved changes.
      if (!ApplyPreset(s, static_cast<uint32_t>(id))) return TRUE;
      SendMessageA(GetParent(w), PSM_CHANGED, reinterpret_cast<WPARAM>(w), 0);
      if (QueryBoardInfo() == kSoftimageDualScreenChips && id == IDC_APP_SOFTIMAGE &&
          IsDlgButtonChecked(w, IDC_APP_SOFTIMAGE) == BST_CHECKED) {
        char text[200] = {};
        LoadStringA(Module().resourceModule, IDS_SOFTIMAGE_DUAL_SCREEN, text, sizeof text);
        MessageBoxA(w, text, "Softimage Support", MB_OK);
      }
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr->code == PSN_SETACTIVE) {
        // The buttons are worked out afresh each time the page is shown, from the settings as they
        // stand then. The flag must be cleared afterwards, or later clicks would be ignored.
        fillingPage = 1;
        SelectPresetButton(w, s);
        fillingPage = 0;
      }
      if (hdr->code == PSN_APPLY) ReadChosenApplication(s);
      if (hdr->code == PSN_HELP) HelpKeyword(w, IDS_HELP_APPLICATIONS);
      return TRUE;
    }
    default: return PageCommonMessage(message, wParam, lParam, kApplicationsHelpIds);
  }
}

}  // namespace zelvactab
