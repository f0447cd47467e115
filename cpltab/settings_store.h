// The board's settings: loaded from the miniport's device key, written back
// value by value through the miniport; a changed value means Windows must
// restart before the drivers see it.
#pragma once
#include <cstdint>

#include "advapi32/advapi32.h"

namespace zelvactab {

inline constexpr const char* kDeviceKey = "System\\CurrentControlSet\\Services\\zelvac\\Device0";
inline constexpr const char* kEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

constexpr uint32_t kSoftimagePreset = 1057;
constexpr uint32_t kDefaultApplication = 1088;

struct PanelSettings {
#define SETTING(field, name, def) uint32_t field;
#include "cpltab/panel_settings.def"
#undef SETTING
  uint32_t DoubleBuffer;
  uint32_t ColorDepth;
  uint32_t ChosenOpenGLApplication;
  uint32_t WFlag;
  uint32_t UserConfigurationMask;
};

// UserConfigurationMask bits.
constexpr uint32_t kMaskValid = 0x01;
constexpr uint32_t kMaskDoubleBuffer = 0x02;  // double buffer or 8-bit overlay
constexpr uint32_t kMaskAlpha = 0x04;
constexpr uint32_t kMaskStencil = 0x08;
constexpr uint32_t kMaskOverlay = 0x10;
constexpr uint32_t kMaskDepth1 = 0x20;
constexpr uint32_t kMaskDepth2 = 0x40;
constexpr uint32_t kMaskDepth3 = 0x80;
constexpr uint32_t kMaskDepthBits = kMaskDepth1 | kMaskDepth2 | kMaskDepth3;
// The bits the pages set from their fields.
constexpr uint32_t kMaskPageBits = kMaskDoubleBuffer | kMaskAlpha | kMaskStencil | kMaskOverlay;

struct StoreState {
  PanelSettings settings{};
  uint32_t restartNeeded = 0;
  uint32_t softimageOverlayWritten = 0;
  uint32_t writeFailures = 0;  // writes the miniport did not store
};
StoreState& Store();

// 0 and the word when the value was read, 1 when not.
int RegReadDword(HKEY key, const char* name, uint32_t* out);
// 0 when the miniport stored the value, 1 when the write failed.
int SetMiniportRegistryValue(HKEY key, const char* name, const uint32_t* value);
// Writes unless the value reads equal; a stored change sets restartNeeded.
void RegWriteDwordIfChanged(HKEY key, const char* name, const uint32_t* value);
uint32_t QueryBoardInfo();
uint32_t ReadOemId();

// The mask the fields give, keeping the stored bits the pages do not set.
uint32_t ConfigurationMask(const PanelSettings& s, uint32_t stored, bool haveStored);
void SetDefaults(PanelSettings& s);
void LoadSettings(PanelSettings& s);
// `withMask`: also write UserConfigurationMask (an apply, not a load).
void WriteSettings(PanelSettings& s, bool withMask = true);
void RefreshSettings(bool withMask = true);
void ReadChosenApplication(PanelSettings& s, bool withMask = true);
void UpdateSoftimageOverlayEnv();
void ClearStereoDefaultResolution();
uint32_t RestoreFactorySettings(HWND owner);

}  // namespace zelvactab
