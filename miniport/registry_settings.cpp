// The settings of the device key, the hardware-information values the
// miniport publishes and the registration of the OpenGL driver's name.
#include "miniport/registry_settings.h"

#include <cstring>
#include <string>

#include "cpu/cpu.h"
#include "miniport/board_services.h"
#include "miniport/driver_attributes.h"
#include "ntoskrnl/ntddk.h"

namespace zelvac {

// Expands the settings definition list into a table, then walks that table to load one head's
// fields from the device key. The kind of an entry decides whether a missing value takes a
// default, keeps the old value or is handled elsewhere, and its FIELD and BYTE macros supply the
// matching member pointer, or null. The latency timer is applied before the walk. The remaining
// code publishes values to the registry and registers the OpenGL driver name chosen from the
// processor's features.
#define SETTING_FIELD_DWORD(f) &HeadExtension::f
#define SETTING_BYTE_DWORD(f) nullptr
#define SETTING_FIELD_KEEP_BYTE(f) nullptr
#define SETTING_BYTE_KEEP_BYTE(f) &HeadExtension::f
#define SETTING_FIELD_APPLIED(f) nullptr
#define SETTING_BYTE_APPLIED(f) nullptr
#define SETTING_FIELD_OEM_ID(f) &HeadExtension::f
#define SETTING_BYTE_OEM_ID(f) nullptr
#define SETTING_FIELD_MONITOR_INDEX(f) &HeadExtension::f
#define SETTING_BYTE_MONITOR_INDEX(f) nullptr
#define SETTING_FIELD_BOARD_INFO(f) nullptr
#define SETTING_BYTE_BOARD_INFO(f) nullptr
#define SETTING_FIELD_FLAG_ONLY(f) nullptr
#define SETTING_BYTE_FLAG_ONLY(f) nullptr

// The kind is pasted into the macro names, so a new kind needs both its FIELD and its BYTE macro,
// and a case in ReadRegistryParameters.
const SettingDescriptor kSettings[] = {
#define SETTING(name, kind, field, def, attr) \
  {name, SettingKind::kind, SETTING_FIELD_##kind(field), SETTING_BYTE_##kind(field), def, attr},
#include "miniport/settings.def"
#undef SETTING
};
const size_t kSettingCount = sizeof(kSettings) / sizeof(kSettings[0]);

const SettingDescriptor* FindSetting(const char16_t* name) {
  // The compared length includes the table name's terminator, so a table name that is merely a
  // prefix of the sought name does not match.
  for (const SettingDescriptor& s : kSettings)
    if (std::char_traits<char16_t>::compare(s.name, name, std::char_traits<char16_t>::length(s.name) + 1) == 0)
      return &s;
  return nullptr;
}

namespace {

// Carries the wanted width into the registry callback and the value back out.
struct ValueRead {
  ULONG width;
  ULONG value;
};

VP_STATUS CopyValue(PVOID, PVOID context, PWSTR, PVOID data, ULONG length) {
  auto* r = static_cast<ValueRead*>(context);
  if (data == nullptr || length == 0) return ERROR_INVALID_PARAMETER;
  // Longer data is cut and shorter data is zero-extended: with width 4, the two bytes 34 12 give
  // 0x1234.
  ULONG n = length < r->width ? length : r->width;
  ULONG v = 0;
  std::memcpy(&v, data, n);  // little-endian: the first bytes are the low ones
  r->value = v;
  return NO_ERROR;
}

}  // namespace

// The output is written only on success, so a caller's initial value survives a failed read.
bool ReadDeviceValue(AdapterExtension* ext, const char16_t* name, ULONG width, ULONG* value) {
  ValueRead r{width, 0};
  if (VideoPortGetRegistryParameters(ext, WideName(name), FALSE, CopyValue, &r) != NO_ERROR) return false;
  *value = r.value;
  return true;
}

// An absent or zero setting leaves the device as it is, and the result is TRUE on each path.
BOOLEAN ApplyLatencyTimer(AdapterExtension* ext, ULONG head) {
  HeadExtension& h = Head(ext, head);
  ULONG latency = 0;
  if (!ReadDeviceValue(ext, u"LatencyTimer", 4, &latency) || latency == 0) return TRUE;
  // The clamp keeps the value within one byte: 16 becomes 64 and 1000 becomes 255.
  if (latency > LATENCY_TIMER_MAX) latency = LATENCY_TIMER_MAX;
  if (latency < LATENCY_TIMER_MIN) latency = LATENCY_TIMER_MIN;
  SavedPciHeader& saved = ext->header.savedPciHeaders[head];
  // Cache line size and latency timer are neighbouring bytes written as one word, so the saved
  // cache line size goes along unchanged. Size 8 with latency 64 gives 0x4008.
  USHORT word = static_cast<USHORT>(saved.cacheLineSize | (latency << 8));
  // The saved header is updated too, so a later restore from it does not bring back the old
  // latency.
  saved.latencyTimer = static_cast<UCHAR>(latency);
  ULONG id = 0;
  if (PciConfigRead(ext, head, h.slot, &id, 0, 4) == 4 && id == PCI_ID_M2100) {
    PciConfigWrite(ext, head, h.slot, &word, PCI_OFFSET_CACHE_LINE, 2);
  } else if (h.setBusData) {
    h.setBusData(ext, &h, h.slot, &word, PCI_OFFSET_CACHE_LINE, 2);
  }
  return TRUE;
}

void ReadRegistryParameters(AdapterExtension* ext, ULONG head) {
  HeadExtension& h = Head(ext, head);
  ApplyLatencyTimer(ext, head);
  ULONG major = 0, minor = 0, build = 0;
  PsGetVersion(&major, &minor, &build, nullptr);
  h.boardInfo.osMajorVersion = major;
  for (const SettingDescriptor& s : kSettings) {
    ULONG v = 0;
    switch (s.kind) {
      case SettingKind::DWORD:
        h.*s.field = ReadDeviceValue(ext, s.name, 4, &v) ? v : s.defaultValue;
        // A nonzero value, read or default, sets the attribute bit; zero does not clear a bit that
        // is already set.
        if (s.attributeBit && h.*s.field) h.attributeFlags |= s.attributeBit;
        break;
      case SettingKind::FLAG_ONLY:
        if (ReadDeviceValue(ext, s.name, 4, &v) && v) h.attributeFlags |= s.attributeBit;
        break;
      case SettingKind::KEEP_BYTE:
        if (ReadDeviceValue(ext, s.name, 1, &v)) h.*s.byteField = static_cast<UCHAR>(v);
        break;
      // Both values must be readable. Otherwise this field becomes 0 and MonitorIndex keeps what
      // it had.
      case SettingKind::OEM_ID: {
        ULONG monitor = 0;
        if (ReadDeviceValue(ext, s.name, 4, &v) && ReadDeviceValue(ext, u"MonitorIndex", 4, &monitor)) {
          h.*s.field = v;
          h.MonitorIndex = monitor;
        } else {
          h.*s.field = 0;
        }
        break;
      }
      case SettingKind::BOARD_INFO:
        h.boardInfo.chosenApplication = ReadDeviceValue(ext, s.name, 4, &v) ? v : s.defaultValue;
        break;
      case SettingKind::MONITOR_INDEX:  // read with "OEMId"
      case SettingKind::APPLIED: break;
    }
  }
}

void ReadFilterParameters(AdapterExtension* ext, ULONG head) {
  HeadExtension& h = Head(ext, head);
  ULONG v = 0;
  h.FilterSelect = ReadDeviceValue(ext, u"FilterSelect", 4, &v) ? v : 0;
  h.FilterWidth = ReadDeviceValue(ext, u"FilterWidth", 4, &v) ? v : 0;
}

const char16_t* ChipTypeName(ULONG deviceId) {
  switch (deviceId) {
    case DEVICE_M1200_A:
    case DEVICE_M1200_B: return u"Vistrel M1";
    case DEVICE_M2100: return u"Vistrel M2";
    default: return nullptr;
  }
}

void PublishString(AdapterExtension* ext, const char16_t* valueName, const char16_t* text) {
  // The byte count includes the terminator: "Vistrel M1" has 10 characters and takes 22 bytes.
  ULONG bytes = static_cast<ULONG>((std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t));
  VideoPortSetRegistryParameters(ext, WideName(valueName), WideName(text), bytes);
}

void PublishNumber(AdapterExtension* ext, const char16_t* valueName, ULONG value) {
  VideoPortSetRegistryParameters(ext, WideName(valueName), &value, sizeof(value));
}

BOOLEAN PublishChipType(AdapterExtension* ext, ULONG head) {
  const char16_t* chip = ChipTypeName(Head(ext, head).deviceId);
  if (!chip) return FALSE;
  PublishString(ext, u"HardwareInformation.ChipType", chip);
  return TRUE;
}

// The CPU must report SSE, x87 emulation must be off, and the system must have enabled FXSAVE
// support. Reading the control registers requires kernel mode.
BOOLEAN CpuHasUsableSse() {
  if (!(cpu::Cpuid(cpu::CPUID_LEAF_FEATURES).edx & cpu::CPUID_EDX_SSE)) return FALSE;
  if (cpu::ReadCr0() & cpu::CR0_EM) return FALSE;
  if (!(cpu::ReadCr4() & cpu::CR4_OSFXSR)) return FALSE;
  return TRUE;
}

const char* ChooseOpenGLDriverName() { return CpuHasUsableSse() ? OPENGL_DRIVER_SSE : OPENGL_DRIVER_X87; }

ULONG RegisterOpenGLDriver(const char* name) {
  ANSI_STRING ansi;
  UNICODE_STRING wide{};
  RtlInitAnsiString(&ansi, name);
  // TRUE makes the conversion allocate the wide buffer, hence the single release below that both
  // registry outcomes reach.
  if (!NT_SUCCESS(RtlAnsiStringToUnicodeString(&wide, &ansi, TRUE))) return REGISTER_WRITE_FAILED;
  // REG_SZ data carries its terminating NUL.
  WCHAR data[32] = {};
  ULONG chars = wide.Length / sizeof(WCHAR);
  // At most 31 characters are kept, leaving room for the terminator.
  if (chars >= sizeof(data) / sizeof(data[0])) chars = sizeof(data) / sizeof(data[0]) - 1;
  std::memcpy(data, wide.Buffer, chars * sizeof(WCHAR));
  data[chars] = 0;
  ULONG result = REGISTER_OK;
  // The key is checked first so that its absence is reported apart from a failed write.
  if (!NT_SUCCESS(RtlCheckRegistryKey(RTL_REGISTRY_WINDOWS_NT, WideName(OPENGL_DRIVERS_KEY)))) {
    result = REGISTER_NO_KEY;
  } else if (!NT_SUCCESS(RtlWriteRegistryValue(RTL_REGISTRY_WINDOWS_NT, WideName(OPENGL_DRIVERS_KEY),
                                               WideName(OPENGL_DRIVER_VALUE), REG_SZ, data,
                                               (chars + 1) * sizeof(WCHAR)))) {
    result = REGISTER_WRITE_FAILED;
  }
  RtlFreeUnicodeString(&wide);
  return result;
}

}  // namespace zelvac
