// The settings of the device key, the hardware-information values the
// miniport publishes and the registration of the OpenGL driver's name.
#pragma once
#include <cstddef>

#include "miniport/adapter_extension.h"

namespace zelvac {

enum class SettingKind : uint8_t {
  DWORD,          // 32-bit; the default when absent
  KEEP_BYTE,      // 8-bit (first byte); keeps its value when absent
  APPLIED,        // acted on before the table is walked
  OEM_ID,         // counts only with "MonitorIndex" present
  MONITOR_INDEX,  // read together with "OEMId"
  BOARD_INFO,     // kept in BoardInfo
  FLAG_ONLY,      // only its attribute bit
};

struct SettingDescriptor {
  const char16_t* name;
  SettingKind kind;
  ULONG HeadExtension::*field;
  UCHAR HeadExtension::*byteField;
  ULONG defaultValue;
  ULONG attributeBit;
};

extern const SettingDescriptor kSettings[];
extern const size_t kSettingCount;
const SettingDescriptor* FindSetting(const char16_t* name);

// Reads one value of the device key; FALSE when it is absent or unreadable.
// width 1 takes the value's first byte, width 4 its first four.
bool ReadDeviceValue(AdapterExtension* ext, const char16_t* name, ULONG width, ULONG* value);

constexpr ULONG LATENCY_TIMER_MIN = 64;
constexpr ULONG LATENCY_TIMER_MAX = 255;

BOOLEAN ApplyLatencyTimer(AdapterExtension* ext, ULONG head);
void ReadRegistryParameters(AdapterExtension* ext, ULONG head);
void ReadFilterParameters(AdapterExtension* ext, ULONG head);
BOOLEAN PublishChipType(AdapterExtension* ext, ULONG head);
const char16_t* ChipTypeName(ULONG deviceId);  // null for an id without a chip type
void PublishString(AdapterExtension* ext, const char16_t* valueName, const char16_t* text);
void PublishNumber(AdapterExtension* ext, const char16_t* valueName, ULONG value);

// OpenGL driver registration.
constexpr const char* OPENGL_DRIVER_SSE = "zelvacxogl";
constexpr const char* OPENGL_DRIVER_X87 = "razazevor";
constexpr const char16_t* OPENGL_DRIVERS_KEY = u"OpenGLDrivers";
constexpr const char16_t* OPENGL_DRIVER_VALUE = u"zelvac";
constexpr ULONG REGISTER_OK = 0;
constexpr ULONG REGISTER_NO_KEY = 1;
constexpr ULONG REGISTER_WRITE_FAILED = 2;

BOOLEAN CpuHasUsableSse();
const char* ChooseOpenGLDriverName();
ULONG RegisterOpenGLDriver(const char* name);

}  // namespace zelvac
