// The configuration values the driver asks of the display driver by name
// (escape 145). The values are process-wide: a context created later changes
// them for every context.
#pragma once
#include "oglnt/zira/global_read_only_state.h"
#include "win32/win32_types.h"

// When a setting is read and what happens to it when the display driver does
// not know it.
enum class SettingGroup : uint8_t {
  ThreadSetup,  // at every storage set-up
  Support,      // at every context creation (ConfigureEnvironment)
  Debug,        // at every context creation (ReadDebugRegistry)
};
enum class SettingAbsent : uint8_t {
  KeepValue,       // the word keeps its value
  ResetToDefault,  // the word is set to its default before each read
};

// SETTING(value name, word, default, group, when absent)
#define OGL_SETTINGS_TABLE(SETTING)                                                 \
  SETTING("DbgForceSingleThread", bForceSingleThread, 1, ThreadSetup, KeepValue)    \
  SETTING("UnigraphicsSupport", bUnigraphicsSupport, 0, Support, ResetToDefault)    \
  SETTING("3DStudioMaxSupport", b3DStudioMaxSupport, 0, Support, ResetToDefault)    \
  SETTING("SwapCopy", bSwapCopy, 0, Support, ResetToDefault)                        \
  SETTING("DualPlanes", bDualPlanes, 0, Support, ResetToDefault)                    \
  SETTING("OPCSupport", globalReadOnlyState.opcSupport, 0, Support, ResetToDefault) \
  SETTING("OpenGL.DebugLevel", norvDebugLevel, 0, Debug, KeepValue)                 \
  SETTING("OpenGL.DebugMask", norvDebugMask, 0, Debug, KeepValue)                   \
  SETTING("OpenGL.DebugOptions", norvDebugOptions, 2, Debug, KeepValue)

// The words.
extern ULONG bForceSingleThread;
extern ULONG bUnigraphicsSupport;
extern ULONG b3DStudioMaxSupport;
extern ULONG bSwapCopy;
extern ULONG bDualPlanes;
extern ULONG norvDebugLevel;
extern ULONG norvDebugMask;
extern ULONG norvDebugOptions;

struct SettingInfo {
  const char* name;
  ULONG* word;
  ULONG defaultValue;
  SettingGroup group;
  SettingAbsent absent;
};

inline const SettingInfo kSettings[] = {
#define OGL_SETTING_ROW(name, word, def, group, absent) \
  {name, &(word), def, SettingGroup::group, SettingAbsent::absent},
    OGL_SETTINGS_TABLE(OGL_SETTING_ROW)
#undef OGL_SETTING_ROW
};
inline constexpr int kSettingCount = static_cast<int>(sizeof(kSettings) / sizeof(kSettings[0]));

// Escape 145 on the screen device context (released after the call): 1 and the
// value when the display driver answers with a positive result; else 0 and value 0.
BOOL bQueryRegistryValueUlong1(LPCWSTR valueName, ULONG* value);

// Reads every setting of a group by the table's rule.
void ReadSettingGroup(SettingGroup group);
void ConfigureEnvironment();  // the five support words
void ReadDebugRegistry();     // the three debug words
void vInitializeRegistryKey();

// Every word back to the value a fresh load of the library starts with.
void ResetSettingsToStart();
