// The settings store: reads the device key itself, writes every value
// through the miniport's registry request.
#include "cpltab/settings_store.h"

#include <cstring>

#include "cpltab/board_requests.h"
#include "cpltab/tab_module.h"
#include "user32/dialog_messagebox.h"
#include "user32/dialog_resources.h"

namespace zelvactab {

// Holds the one settings record of the process and moves it between memory and the registry.
// LoadSettings fills the record, then passes through ReadChosenApplication to WriteSettings, the
// same path RefreshSettings takes. Writes are mostly compared with the stored value first, and a
// change that was stored raises restartNeeded, which callers read afterwards. The list in
// panel_settings.def is expanded for defaults, loading and writing alike, so the fields outside it
// are handled by hand in each place.
StoreState& Store() {
  static StoreState state;
  return state;
}

namespace {

HKEY OpenDeviceKey() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDeviceKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

void Close(HKEY key) {
  if (key) RegCloseKey(key);
}

// RegReadDword leaves v alone when it fails, so a null key, a missing value and one that is too
// short or too long all give def.
uint32_t ReadOr(HKEY key, const char* name, uint32_t def) {
  uint32_t v = def;
  RegReadDword(key, name, &v);
  return v;
}

}  // namespace

// A null key is a normal input and answers 1, which lets callers pass on the result of a failed
// open. *out is written on success only.
int RegReadDword(HKEY key, const char* name, uint32_t* out) {
  if (!key) return 1;
  uint8_t data[4];
  DWORD type = 0, size = sizeof data;
  // The value's first four bytes whatever its type; a longer value does not read.
  if (RegQueryValueExA(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS || size < sizeof data) return 1;
  std::memcpy(out, data, sizeof data);
  return 0;
}

// The key is ignored, since SendRegistryValue takes just the name and the value; callers may pass
// null.
int SetMiniportRegistryValue(HKEY, const char* name, const uint32_t* value) {
  if (SendRegistryValue(name, value)) return 0;
  ++Store().writeFailures;
  return 1;
}

// A value that cannot be read counts as changed, so a null key makes this write every time.
void RegWriteDwordIfChanged(HKEY key, const char* name, const uint32_t* value) {
  uint32_t current = 0;
  if (RegReadDword(key, name, &current) == 0 && current == *value) return;
  // Only a value the miniport stored needs a restart.
  if (SetMiniportRegistryValue(key, name, value) == 0) Store().restartNeeded = 1;
}

uint32_t QueryBoardInfo() {
  uint32_t chips = 0;
  return QueryBoardChipCount(&chips) ? chips : 0;
}

uint32_t ReadOemId() {
  HKEY key = OpenDeviceKey();
  uint32_t id = ReadOr(key, "OEMId", 0);
  Close(key);
  return id;
}

// Page bits come from the fields; other bits come from the stored mask when there is one. With
// AlphaPlanes alone set and 0x83 stored, the fields give 0x05, the stored part is 0x83 & ~0x1E =
// 0x81, and the result is 0x85: the old double-buffer bit is gone and the depth bit is kept. With
// nothing stored, ColorDepth 3 adds 0x80 and gives 0x85 too.
uint32_t ConfigurationMask(const PanelSettings& s, uint32_t stored, bool haveStored) {
  uint32_t mask = kMaskValid;
  if (s.DoubleBuffer || s.Overlay8Planes) mask |= kMaskDoubleBuffer;
  if (s.AlphaPlanes) mask |= kMaskAlpha;
  if (s.StencilPlanes) mask |= kMaskStencil;
  if (s.OverlayPlanes) mask |= kMaskOverlay;
  if (haveStored) {
    // Nothing on the pages sets the depth or the other bits: keep them.
    mask |= stored & ~kMaskPageBits;
    return mask;
  }
  if (s.ColorDepth == 1) mask |= kMaskDepth1;
  if (s.ColorDepth == 2) mask |= kMaskDepth2;
  if (s.ColorDepth == 3) mask |= kMaskDepth3;
  return mask;
}

void SetDefaults(PanelSettings& s) {
  uint32_t wflag = s.WFlag;
#define SETTING(field, name, def) s.field = def;
#include "cpltab/panel_settings.def"
#undef SETTING
  // This has to come after the list, which sets SwapSync to its general default; OEM 1 starts with
  // 1, others with 0.
  s.SwapSync = ReadOemId() == 1 ? 1 : 0;
  s.DoubleBuffer = 0;
  s.ColorDepth = 3;
  s.ChosenOpenGLApplication = kDefaultApplication;
  s.WFlag = wflag;
}

void LoadSettings(PanelSettings& s) {
  HKEY key = OpenDeviceKey();
  uint32_t oem = ReadOr(key, "OEMId", 0);
#define SETTING(field, name, def) s.field = ReadOr(key, name, def);
#include "cpltab/panel_settings.def"
#undef SETTING
  // SwapSync is read a second time because its default depends on the OEM identifier, which the
  // list cannot express.
  s.SwapSync = ReadOr(key, "SwapSync", oem == 1 ? 1 : 0);
  s.DoubleBuffer = ReadOr(key, "DoubleBuffer", 0);
  s.ColorDepth = ReadOr(key, "ColorDepth", 3);
  s.ChosenOpenGLApplication = ReadOr(key, "ChosenOpenGLApplication", kDefaultApplication);
  Close(key);
  // Loading stores the record back at once; the configuration mask waits
  // for an apply, so that opening and cancelling the sheet changes nothing.
  ReadChosenApplication(s, false);
}

void WriteSettings(PanelSettings& s, bool withMask) {
  HKEY key = OpenDeviceKey();
  // Taken before the list below writes StereoOpenGL; read later, it would show the new value and
  // the switch from off to on would be missed.
  uint32_t oldStereo = ReadOr(key, "StereoOpenGL", 0);
  RegWriteDwordIfChanged(key, "SwapSync", &s.SwapSync);
  // A stored WFlag overrides the one in memory; if there is none, the field keeps its value.
  RegReadDword(key, "WFlag", &s.WFlag);
  // FastStrBlt follows from two settings: WFlag 1 forces 0, otherwise it is the reverse of
  // SwapSync. So WFlag 0 with SwapSync 0 gives 1, and with SwapSync 1 gives 0.
  uint32_t fast = s.WFlag == 1 ? 0 : (s.SwapSync == 0 ? 1 : 0);
  RegWriteDwordIfChanged(key, "FastStrBlt", &fast);
#define SETTING(field, name, def) \
  if (std::strcmp(name, "SwapSync") != 0) RegWriteDwordIfChanged(key, name, &s.field);
#include "cpltab/panel_settings.def"
#undef SETTING
  if (withMask) {
    uint32_t stored = 0;
    bool haveStored = RegReadDword(key, "UserConfigurationMask", &stored) == 0;
    s.UserConfigurationMask = ConfigurationMask(s, stored, haveStored);
    RegWriteDwordIfChanged(key, "UserConfigurationMask", &s.UserConfigurationMask);
  }
  // Turning stereo on sets StereoDefaultResolution once; if stereo was already stored as on, a
  // resolution flag cleared by ClearStereoDefaultResolution stays cleared.
  if (s.StereoOpenGL && oldStereo == 0) {
    uint32_t one = 1;
    RegWriteDwordIfChanged(key, "StereoDefaultResolution", &one);
  }
  Close(key);
}

// Writes the chosen application without comparing, so this write never asks for a restart. The
// environment value is then set for the Softimage preset, and removed for another preset only if
// softimageOverlayWritten says this process had set it. The flag must change before the call,
// because UpdateSoftimageOverlayEnv decides by it.
void ReadChosenApplication(PanelSettings& s, bool withMask) {
  SetMiniportRegistryValue(nullptr, "ChosenOpenGLApplication", &s.ChosenOpenGLApplication);
  WriteSettings(s, withMask);
  if (s.ChosenOpenGLApplication == kSoftimagePreset) {
    Store().softimageOverlayWritten = 1;
    UpdateSoftimageOverlayEnv();
  } else if (Store().softimageOverlayWritten == 1) {
    Store().softimageOverlayWritten = 0;
    UpdateSoftimageOverlayEnv();
  }
}

void RefreshSettings(bool withMask) { ReadChosenApplication(Store().settings, withMask); }

void UpdateSoftimageOverlayEnv() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  if (Store().softimageOverlayWritten == 1) {
    static const char kUseOneBit[] = "USE_ONE_BIT";
    // The size includes the terminating NUL, as REG_SZ data should: 11 characters and the NUL make
    // 12 bytes.
    RegSetValueExA(key, "SI_OVERLAY", 0, REG_SZ, reinterpret_cast<const BYTE*>(kUseOneBit), sizeof kUseOneBit);
  } else {
    RegDeleteValueA(key, "SI_OVERLAY");
  }
  RegCloseKey(key);
}

void ClearStereoDefaultResolution() {
  HKEY key = OpenDeviceKey();
  uint32_t stereo = ReadOr(key, "StereoOpenGL", 0);
  uint32_t resolution = ReadOr(key, "StereoDefaultResolution", 0);
  if (stereo && resolution) {
    uint32_t zero = 0;
    RegWriteDwordIfChanged(key, "StereoDefaultResolution", &zero);
  }
  Close(key);
}

uint32_t RestoreFactorySettings(HWND owner) {
  // Reset first, so the result tells whether this restore changed a stored value; answering No
  // returns 0.
  Store().restartNeeded = 0;
  char text[256] = {}, caption[64] = {};
  LoadStringA(Module().resourceModule, IDS_RESTORE_FACTORY, text, sizeof text);
  LoadStringA(Module().resourceModule, IDS_CAPTION, caption, sizeof caption);
  if (MessageBoxA(owner, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    SetDefaults(Store().settings);
    RefreshSettings();
  }
  return Store().restartNeeded;
}

}  // namespace zelvactab
