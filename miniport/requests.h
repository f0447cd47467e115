// Request codes the miniport serves and the records that cross with them.
#pragma once
#include <cstddef>

#include "miniport/adapter_extension.h"

namespace zelvac {

// Private codes: device type 0x23, buffered transfer, any access.
constexpr ULONG BoardRequestCode(ULONG function) { return (0x23u << 16) | (function << 2); }

// Output of IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES.
struct VideoNumModes {
  ULONG numModes;               // valid modes of the head
  ULONG modeInformationLength;  // bytes of one mode record
};
static_assert(sizeof(VideoNumModes) == 8);

// Input of IOCTL_VIDEO_SET_CURRENT_MODE.
struct VideoModeRequest {
  ULONG requestedMode;  // an index of the head's mode table
};
static_assert(sizeof(VideoModeRequest) == 4);

// Input of IOCTL_VIDEO_SET_COLOR_REGISTERS: this header, then one 4-byte
// entry per colour.
struct VideoClutHeader {
  USHORT numEntries;
  USHORT firstEntry;
};
static_assert(sizeof(VideoClutHeader) == 4);

// Input of IOCTL_VIDEO_SET_POWER_MANAGEMENT, output of IOCTL_VIDEO_GET_POWER_MANAGEMENT.
struct VideoPowerManagement {
  ULONG length;  // of the record
  ULONG dpmsVersion;
  ULONG powerState;
};
static_assert(sizeof(VideoPowerManagement) == 12);

// Output of IOCTL_BOARD_QUERY_FILTER.
struct FilterAnswer {
  ULONG filterSelect;
  ULONG filterWidth;
};
static_assert(sizeof(FilterAnswer) == 8);

// Output of IOCTL_BOARD_GET_EDID: the EDID block of each DAC that has a monitor.
struct EdidAnswer {
  UCHAR blocks[DAC_COUNT][EDID_BLOCK_SIZE];
};
static_assert(sizeof(EdidAnswer) == 256);

// Input of IOCTL_VIDEO_SHARE_VIDEO_MEMORY and IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY.
struct VideoShareMemory {
  HANDLE processHandle;
  ULONG viewOffset;
  ULONG viewSize;
  PVOID requestedAddress;
};
#if defined(__i386__)
static_assert(sizeof(VideoShareMemory) == 16);
#endif

// Output of IOCTL_VIDEO_SHARE_VIDEO_MEMORY.
struct VideoShareMemoryInformation {
  ULONG viewOffset;
  ULONG viewSize;
  PVOID address;
};
#if defined(__i386__)
static_assert(sizeof(VideoShareMemoryInformation) == 12);
#endif

// Input of IOCTL_BOARD_SET_REGISTRY_VALUE.
constexpr ULONG REGISTRY_NAME_BYTES = 100;  // UTF-16, NUL included
constexpr ULONG REGISTRY_DATA_BYTES = 100;
struct RegistryValueRecord {
  WCHAR name[REGISTRY_NAME_BYTES / 2];
  ULONG nameLength;  // characters with the NUL; not used by the miniport
  UCHAR data[REGISTRY_DATA_BYTES];
  ULONG dataSize;
};
static_assert(sizeof(RegistryValueRecord) == 208);
static_assert(offsetof(RegistryValueRecord, data) == 104);

// Output of IOCTL_BOARD_MAP_APERTURES, input of IOCTL_BOARD_UNMAP_APERTURES.
struct ApertureView {
  ULONG physicalAddress;
  ULONG length;
  PVOID address;  // in the calling process
};
struct ApertureMapRecord {
  ULONG mask;                                // in: apertures wanted; out: apertures mapped
  ApertureView views[APERTURE_ENTRY_COUNT];  // aperture 2 has its second view at entry 3
  ULONG textureMemorySize;
};
#if defined(__i386__)
static_assert(sizeof(ApertureMapRecord) == 80);
static_assert(offsetof(ApertureMapRecord, textureMemorySize) == 76);
#endif

// Input of IOCTL_BOARD_MAP_BUFFER.
struct MapBufferRequest {
  ULONG callerWord;
  ULONG owner;
  ULONG size;
  ULONG poolReference;  // not handed back: kernel addresses stay in the kernel
};
static_assert(sizeof(MapBufferRequest) == 16);

// Diagnostic records.
struct TimingResult {
  ULONG startHigh, startLow, endHigh, endLow, frequencyHigh, frequencyLow;
};
static_assert(sizeof(TimingResult) == 24);

struct DiagSummary {
  ULONG deviceId;
  ULONG vendorId;
  ULONG two;  // always 2
  ULONG revisionAndClass;
  ULONG reservedBoardWord[3];
  ULONG boardVariant;
  ULONG chipCount;
  ULONG dacKind;
  ULONG boardVariantCopy;
};
static_assert(sizeof(DiagSummary) == 44);

struct PciHeaderResult {
  ULONG vendorId, deviceId, command, status;
  ULONG revisionId, progIf, subClass, baseClass, cacheLineSize, latencyTimer;
  ULONG baseAddress[2];
};
static_assert(sizeof(PciHeaderResult) == 48);

struct BusDataRecord {
  ULONG reserved;
  ULONG device;  // bits 0-4
  ULONG offset;
  ULONG data;
  ULONG function;  // bits 0-2
  ULONG repeat;
};
static_assert(sizeof(BusDataRecord) == 24);

// Input of the PCI configuration and bus-data requests that name a slot.
struct SlotAccessRecord {
  ULONG bus;
  ULONG slot;
  ULONG offset;
  ULONG data;
};
static_assert(sizeof(SlotAccessRecord) == 16);

// Input of the single-word register and aperture accesses.
struct WordAccessRecord {
  ULONG offset;
  ULONG value;  // writes only
};
static_assert(sizeof(WordAccessRecord) == 8);

// Input of the command-buffer kick and its timing.
struct CommandKickRecord {
  ULONG word0;
  ULONG word1;
  ULONG start;
  ULONG reserved;
};
static_assert(sizeof(CommandKickRecord) == 16);

// Pixel record: reads use x, y and size, writes add the value, the pixel
// test the repeat count.
struct PixelRecord {
  ULONG x, y, size, value, repeat;
};
static_assert(sizeof(PixelRecord) == 20);
struct RepeatRecord {
  ULONG offset, value, count;
};
static_assert(sizeof(RepeatRecord) == 12);
struct StridedReadRecord {
  ULONG count, offset, stride;
};
static_assert(sizeof(StridedReadRecord) == 12);

constexpr ULONG DIAG_REPEAT_LIMIT = 0x100000;  // diagnostic repeat counts above are refused
constexpr ULONG REGISTER_LIST_MAX_BYTES = 4000;
constexpr ULONG REGISTER_LIST_COUNT_MASK = 0xFFFF;  // control word: data words
constexpr ULONG REGISTER_LIST_WAIT_SHIFT = 24;      // control word: wait mask
constexpr ULONG SCRIPT_READ = 0;
constexpr ULONG SCRIPT_WRITE = 1;
constexpr ULONG ENGINE_IDLE_MASK = 0xEC000001;
constexpr ULONG APERTURE3_READ_LIMIT = 0x29FFFFF;  // reads above answer DEADBEEF
constexpr ULONG DIAG_NO_VALUE = 0xDEADBEEF;
constexpr ULONG PIXEL_ROW_BYTES = 8192;
constexpr ULONG PIXEL_PLANE_16 = 0x1000000;
constexpr ULONG PIXEL_PLANE_32 = 0x2000000;
constexpr ULONG KICK_SPIN_STEPS = 255;
constexpr ULONG CHOSEN_APPLICATION_DEFAULT = 1088;
constexpr ULONG TIMING_SIGNAL_LOW = 0x380B1;   // toggle-signal bits 0-7
constexpr ULONG TIMING_SIGNAL_HIGH = 0x380B2;  // toggle-signal bits 8-15

#define REQUEST(code, name, minIn, minOut, shortStatus, handler) constexpr ULONG name = code;
#include "miniport/requests.def"
#undef REQUEST

// Every served request, from requests.def.
struct RequestEntry {
  ULONG code;
  const char* name;
  ULONG minInput;
  ULONG minOutput;
  VP_STATUS shortStatus;
};
const RequestEntry* RequestTable();
ULONG RequestCount();

}  // namespace zelvac
