// The Configure sheet and its pages.
#pragma once
#include "cpltab/control_ids.h"
#include "cpltab/settings_store.h"
#include "user32/dialog_windows.h"

namespace zelvactab {

INT_PTR CALLBACK SystemSettingsPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void FillSystemSettingsPage(HWND window, const PanelSettings& s);
void UpdateFrameBufferOptions(HWND window, const PanelSettings& s);
void UpdateStereoOptions(HWND window, PanelSettings& s);

INT_PTR CALLBACK MonitorSettingsPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The chosen monitor row, shared with the Configure sheet.
uint32_t& MonitorIndex();

// Runs the modal Configure sheet; answers restartNeeded.
uint32_t ShowConfigureSheet(HWND owner);

}  // namespace zelvactab
