// The configuration values the driver asks of the display driver by name.
#include "oglnt/settings.h"

#include "gdi32/gdi32.h"
#include "oglnt/escape_records.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/global_read_only_state.h"
#include "user32/user32.h"

// Start values; each equals its row's default (a fresh load starts there, and
// ResetSettingsToStart puts them back from the table).
ULONG bForceSingleThread = 1;
ULONG bUnigraphicsSupport = 0;
ULONG b3DStudioMaxSupport = 0;
ULONG bSwapCopy = 0;
ULONG bDualPlanes = 0;
ULONG norvDebugLevel = 0;
ULONG norvDebugMask = 0;
ULONG norvDebugOptions = 2;

BOOL bQueryRegistryValueUlong1(LPCWSTR valueName, ULONG* value) {
  size_t chars = 0;
  while (chars < QUERY_REGISTRY_NAME_MAX && valueName[chars] != 0) ++chars;
  ULONG answer = 0;
  int result = 0;
  HDC screen = GetDC(nullptr);
  if (screen != nullptr) {
    result = ExtEscape(screen, QUERY_REGISTRY_ULONG, queryRegistryInputSize(chars), reinterpret_cast<LPCSTR>(valueName),
                       sizeof answer, reinterpret_cast<LPSTR>(&answer));
    ReleaseDC(nullptr, screen);
  }
  // Only a positive result means the value was written: -1 is a failed call.
  if (escapeSucceeded(QUERY_REGISTRY_ULONG, result)) {
    *value = answer;
    return TRUE;
  }
  *value = 0;
  return FALSE;
}

void ReadSettingGroup(SettingGroup group) {
  for (const SettingInfo& setting : kSettings) {
    if (setting.group != group) continue;
    WCHAR name[QUERY_REGISTRY_NAME_MAX + 1] = {};
    for (int i = 0; setting.name[i] != 0 && i < QUERY_REGISTRY_NAME_MAX; ++i)
      name[i] = static_cast<WCHAR>(static_cast<unsigned char>(setting.name[i]));
    if (setting.absent == SettingAbsent::ResetToDefault) *setting.word = setting.defaultValue;
    ULONG value = 0;
    if (bQueryRegistryValueUlong1(name, &value)) *setting.word = value;
  }
}

void ConfigureEnvironment() { ReadSettingGroup(SettingGroup::Support); }
void ReadDebugRegistry() { ReadSettingGroup(SettingGroup::Debug); }
void vInitializeRegistryKey() {}

void ResetSettingsToStart() {
  for (const SettingInfo& setting : kSettings) *setting.word = setting.defaultValue;
}
