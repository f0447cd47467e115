// The Applications page: one radio button per application; choosing one
// copies its preset of switches into the settings record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cpltab/settings_store.h"
#include "user32/dialog_windows.h"

namespace zelvactab {

constexpr size_t kPresetFields = 17;
constexpr uint32_t kStereoUnchanged = 2;

struct ApplicationPreset {
  uint32_t id;
  const char* caption;
  uint32_t values[kPresetFields];
};
extern const ApplicationPreset kApplicationPresets[];
extern const size_t kApplicationPresetCount;
// The fields the values go to, in column order.
extern uint32_t PanelSettings::*const kPresetColumns[kPresetFields];

const ApplicationPreset* FindPreset(uint32_t id);
int ApplyPreset(PanelSettings& s, uint32_t id);
void SelectPresetButton(HWND window, PanelSettings& s);
INT_PTR CALLBACK ApplicationsPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace zelvactab
