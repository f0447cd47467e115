// The System Settings page: the board switches as radio buttons and check
// boxes, kept to the combinations the frame buffer and the board allow.
#include "comctl32/property_sheet.h"
#include "cpltab/board_requests.h"
#include "cpltab/configure_sheet.h"
#include "cpltab/help_tables.h"
#include "cpltab/settings_store.h"
#include "cpltab/tab_module.h"
#include "user32/dialog_messagebox.h"

namespace zelvactab {
namespace {

// Shows the board switches and keeps them to combinations that can be used together. Clicks change
// the shared settings record at once, and PSN_APPLY writes that record out through WriteSettings.
// UpdateFrameBufferOptions greys boxes that conflict, while UpdateStereoOptions also clears fields
// and puts the corrected values back into the boxes. Both run after FillSystemSettingsPage when
// the page becomes active, since another page may have changed the record meanwhile.
constexpr uint32_t kStereoChipCount = 16;  // fewer 3D-RAM chips: no stereo

// The check boxes that show one field each.
struct FieldBox {
  int id;
  uint32_t PanelSettings::*field;
};
// Ties a control to its field for both filling and clicks. An id that the dialog procedure passes
// to FieldOf must have a row here, because the null member pointer returned for an unknown id is
// used without a check.
constexpr FieldBox kBoxes[] = {
    {IDC_OVERLAY_PLANES, &PanelSettings::OverlayPlanes},
    {IDC_OVERLAY8_PLANES, &PanelSettings::Overlay8Planes},
    {IDC_ALPHA_PLANES, &PanelSettings::AlphaPlanes},
    {IDC_STENCIL_PLANES, &PanelSettings::StencilPlanes},
    {IDC_TEXEL32, &PanelSettings::Default32BitTexels},
    {IDC_HW_CURSOR, &PanelSettings::ForceHwCursor},
    {IDC_STEREO, &PanelSettings::StereoOpenGL},
    {IDC_DISABLE_ACCELERATION, &PanelSettings::ThreeDExtensionsDisable},
    {IDC_OPC_MODE, &PanelSettings::OPCSupport},
    {IDC_SWAP_COPY, &PanelSettings::SwapCopy},
    {IDC_DUAL_PLANES, &PanelSettings::DualPlanes},
    {IDC_OFFSCREEN, &PanelSettings::DualPlanesOffscreen},
    {IDC_AUTO_MONITOR, &PanelSettings::EnableDDC},
    {IDC_GAMMA, &PanelSettings::DoGammaCorrection},
};

uint32_t PanelSettings::*FieldOf(int id) {
  for (const auto& b : kBoxes)
    if (b.id == id) return b.field;
  return nullptr;
}

void Check(HWND w, int id, uint32_t on) { CheckDlgButton(w, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND w, int id, bool on) { EnableWindow(GetDlgItem(w, id), on ? TRUE : FALSE); }

}  // namespace

void FillSystemSettingsPage(HWND w, const PanelSettings& s) {
  // CheckRadioButton clears the whole id range before setting one button, so the two ids must
  // bound just this pair. A nonzero SwapSync selects the lower rate.
  CheckRadioButton(w, IDC_FRAME_RATE_HIGH, IDC_FRAME_RATE_LOW, s.SwapSync ? IDC_FRAME_RATE_LOW : IDC_FRAME_RATE_HIGH);
  Check(w, IDC_GAMMA, 0);
  // Two boxes stay out of the loop: gamma is shown unchecked whatever its field holds, and auto
  // detection depends on the OEM identifier.
  for (const auto& b : kBoxes)
    if (b.id != IDC_GAMMA && b.id != IDC_AUTO_MONITOR) Check(w, b.id, s.*b.field);
  if (ReadOemId() == 1)
    Enable(w, IDC_AUTO_MONITOR, false);  // the Monitor Settings page decides for that OEM
  else
    Check(w, IDC_AUTO_MONITOR, s.EnableDDC);
}

// Works by greying alone and changes no field. The 4-bit overlay excludes stencil and the 8-bit
// overlay, and the 8-bit overlay excludes alpha. With StencilPlanes 1 and the rest 0, the 4-bit
// overlay box is greyed while alpha and the 8-bit overlay stay available. The gamma box is greyed
// in every case.
void UpdateFrameBufferOptions(HWND w, const PanelSettings& s) {
  Enable(w, IDC_OVERLAY_PLANES, !s.StencilPlanes && !s.DoGammaCorrection && !s.Overlay8Planes);
  Enable(w, IDC_STENCIL_PLANES, !s.OverlayPlanes);
  Enable(w, IDC_GAMMA, false);
  Enable(w, IDC_ALPHA_PLANES, !s.Overlay8Planes);
  Enable(w, IDC_OVERLAY8_PLANES, !s.OverlayPlanes && !s.AlphaPlanes && !s.DoGammaCorrection);
}

void UpdateStereoOptions(HWND w, PanelSettings& s) {
  // The flags say which boxes stay enabled; the steps below can only turn them off, so an earlier
  // refusal is not undone by a later one.
  bool stereo = true, copy = true, dual = true, offscreen = true;
  uint32_t chips = 0;
  if (!QueryBoardChipCount(&chips)) {
    // The board did not answer: its switches stay as stored, but nobody can
    // turn stereo or offscreen memory on without knowing the board.
    stereo = offscreen = false;
  } else if (chips < kStereoChipCount) {
    s.StereoOpenGL = 0;
    s.DualPlanesOffscreen = 0;
    stereo = offscreen = false;
  }
  // Stereo is settled before swap copy and wins if both are set. Clearing SwapCopy here then leads
  // into the else branch below, which keeps the dual plane fields at 0 as well.
  if (s.StereoOpenGL) {
    s.SwapCopy = s.DualPlanes = s.DualPlanesOffscreen = 0;
    copy = dual = offscreen = false;
  }
  // Dual planes depend on swap copy, and offscreen memory on dual planes. On a board with 16 chips
  // and SwapCopy, DualPlanes and DualPlanesOffscreen all 1, just the stereo box is greyed.
  // Unticking swap copy then zeroes and greys the other two and frees stereo again.
  if (s.SwapCopy) {
    s.StereoOpenGL = 0;
    stereo = false;
  } else {
    s.DualPlanes = s.DualPlanesOffscreen = 0;
    dual = offscreen = false;
  }
  if (!s.DualPlanes) {
    s.DualPlanesOffscreen = 0;
    offscreen = false;
  }
  // The fields may have been changed above, so the boxes are set from them again; otherwise a box
  // could show a value that will not be written.
  Check(w, IDC_STEREO, s.StereoOpenGL);
  Check(w, IDC_SWAP_COPY, s.SwapCopy);
  Check(w, IDC_DUAL_PLANES, s.DualPlanes);
  Check(w, IDC_OFFSCREEN, s.DualPlanesOffscreen);
  Enable(w, IDC_STEREO, stereo);
  Enable(w, IDC_SWAP_COPY, copy);
  Enable(w, IDC_DUAL_PLANES, dual);
  Enable(w, IDC_OFFSCREEN, offscreen);
}

INT_PTR CALLBACK SystemSettingsPageProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  PanelSettings& s = Store().settings;
  switch (message) {
    case WM_INITDIALOG: FillSystemSettingsPage(w, s); return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      // The check boxes are of the auto kind and have already switched when this message arrives,
      // so the state read here is the new one.
      uint32_t checked = IsDlgButtonChecked(w, id) == BST_CHECKED ? 1 : 0;
      switch (id) {
        case IDC_GAMMA:
        case IDC_ALPHA_PLANES:
        case IDC_OVERLAY_PLANES:
        case IDC_STENCIL_PLANES:
        case IDC_OVERLAY8_PLANES:
          s.*FieldOf(id) = checked;
          UpdateFrameBufferOptions(w, s);
          break;
        case IDC_TEXEL32:
        case IDC_HW_CURSOR:
        case IDC_AUTO_MONITOR:
        case IDC_DISABLE_ACCELERATION:
        case IDC_OPC_MODE:
        case IDC_OFFSCREEN: s.*FieldOf(id) = checked; break;
        case IDC_STEREO:
        case IDC_SWAP_COPY:
        case IDC_DUAL_PLANES:
          s.*FieldOf(id) = checked;
          UpdateStereoOptions(w, s);
          break;
        case IDC_FRAME_RATE_HIGH:
        case IDC_FRAME_RATE_LOW: {
          bool high = IsDlgButtonChecked(w, IDC_FRAME_RATE_HIGH) == BST_CHECKED;
          // The note appears on the change from synced to unsynced. Clicking the high rate button
          // again finds SwapSync already 0 and shows nothing, which is why SwapSync is updated
          // after this test.
          if (s.SwapSync && high) {
            char text[512] = {}, caption[128] = {};
            LoadStringA(Module().resourceModule, IDS_FRAME_RATE_NOTE, text, sizeof text);
            LoadStringA(Module().resourceModule, IDS_FRAME_RATE_CAPTION, caption, sizeof caption);
            MessageBoxA(nullptr, text, caption, MB_ICONINFORMATION);
          }
          s.SwapSync = high ? 0 : 1;
          break;
        }
        default: break;
      }
      SendMessageA(GetParent(w), PSM_CHANGED, reinterpret_cast<WPARAM>(w), 0);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (hdr->code == PSN_SETACTIVE) {
        // The fill comes first because the stereo update may correct what it has just shown. The
        // Monitor Settings page changes EnableDDC in the same record, so the boxes cannot be
        // filled once and left.
        FillSystemSettingsPage(w, s);
        UpdateFrameBufferOptions(w, s);
        UpdateStereoOptions(w, s);
      }
      // Called with its default withMask, so an apply from here also rewrites
      // UserConfigurationMask.
      if (hdr->code == PSN_APPLY) WriteSettings(s);
      if (hdr->code == PSN_HELP) HelpKeyword(w, IDS_HELP_SYSTEM_SETTINGS);
      return TRUE;
    }
    default: return PageCommonMessage(message, wParam, lParam, kSystemSettingsHelpIds);
  }
}

}  // namespace zelvactab
