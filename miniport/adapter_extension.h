// The miniport's device extension: a header and the records of the two heads.
// The video port allocates it zero-filled; every callback works on it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "miniport/board_registers.h"
#include "miniport/mode_tables.h"
#include "videoport/videoport.h"

namespace zelvac {

struct AdapterExtension;
struct HeadExtension;

// The first 28 bytes of a head's PCI configuration space, as the scan read them.
struct SavedPciHeader {
  USHORT vendorId;
  USHORT deviceId;
  USHORT command;
  USHORT status;
  UCHAR revisionId;
  UCHAR progIf;
  UCHAR subClass;
  UCHAR baseClass;
  UCHAR cacheLineSize;
  UCHAR latencyTimer;
  UCHAR headerType;
  UCHAR bist;
  ULONG baseAddress[3];
};
static_assert(sizeof(SavedPciHeader) == 28);

// One aperture: where it lies on the board and where the kernel mapped it.
struct ApertureEntry {
  ULONG physicalAddress;
  ULONG length;
  PUCHAR kernelAddress;
};

// Entry indices of the aperture table (aperture 2 has a second view).
constexpr uint32_t AP_ENTRY_WINDOW = 0;
constexpr uint32_t AP_ENTRY_REGISTERS = 1;
constexpr uint32_t AP_ENTRY_FB_WINDOW = 2;
constexpr uint32_t AP_ENTRY_FB_WINDOW_VIEW = 3;
constexpr uint32_t AP_ENTRY_FB = 4;
constexpr uint32_t AP_ENTRY_TEXTURE = 5;

// A buffer handed to a process, or the head's command buffer.
struct UserBufferRecord {
  ULONG callerWord;        // not written by the miniport
  PVOID memoryDescriptor;  // opaque to callers
  PVOID address;           // in the calling process (kernel address for the command buffer)
  ULONG physicalAddress;
  ULONG size;
  ULONG poolFlag;  // 1: a chunk of the write-combined pool
};
#if defined(__i386__)
static_assert(sizeof(UserBufferRecord) == 24);
#endif
using CommandBufferRecord = UserBufferRecord;

constexpr uint32_t WC_POOL_CHUNK_COUNT = 32;
constexpr uint32_t WC_POOL_CHUNK_SIZE = 0x20000;
constexpr uint32_t WC_POOL_ASKED_SIZE = 0x400000;  // 4 MB
constexpr uint32_t WC_POOL_FAILED_SIZE = 0xBADBABE;

struct WcPoolChunk {
  PHYSICAL_ADDRESS physicalAddress;
  PUCHAR kernelAddress;
  ULONG size;
  UCHAR inUse;
  PVOID memoryDescriptor;  // of the process mapping while in use
  PVOID userAddress;
};

// The write-combined pool of a head.
struct WcPool {
  UCHAR ready;
  ULONG owner;
  ULONG size;
  PHYSICAL_ADDRESS physicalAddress;
  PVOID contiguousBlock;
  PUCHAR wcView;
  ULONG mtrrIndex;
  ULONG mtrrBase;
  ULONG mtrrMask;
  ULONG chunksHandedOut;
  ULONG chunksReturned;
  WcPoolChunk chunks[WC_POOL_CHUNK_COUNT];
};

// Contiguous buffers handed out and not yet returned: an unmap or free request
// must name one of them exactly.
constexpr uint32_t CONTIGUOUS_BUFFER_SLOTS = 64;
struct ContiguousBufferSlot {
  PVOID memoryDescriptor;
  PVOID address;
  ULONG physicalAddress;
  ULONG size;
};

// The 53 words of IOCTL_BOARD_QUERY_INFO.
struct BoardInfo {
  ULONG deviceId;            // 0
  ULONG revisionId;          // 1
  ULONG reservedBoardWord0;  // 2
  ULONG reservedBoardWord1;  // 3
  ULONG boardClass;          // 4
  ULONG zero5;               // 5
  ULONG zero6;               // 6
  ULONG dacKind;             // 7: 4, IBM 640
  ULONG secondDacKind;       // 8: 0, none
  ULONG boardVariant;        // 9: 1 to 4
  ULONG memoryLayout;        // 10: MEMORY_LAYOUT_ALTERNATIVE or 0
  ULONG secondDacPresent;    // 11
  ULONG secondDacMode;       // 12
  ULONG chipCount;           // 13: 3D-RAM chips
  ULONG layoutChipCount;     // 14
  ULONG bankCount;           // 15
  ULONG layoutFlags0;        // 16
  ULONG layoutFlags1;        // 17
  ULONG bytesPerPixel;       // 18
  ULONG interleave[5];       // 19 to 23
  ULONG pixelPipeWidth;      // 24
  ULONG word25;              // 25
  ULONG strideSelector;      // 26
  ULONG word27;              // 27
  ULONG word28;              // 28
  ULONG screenStride;        // 29
  ULONG timingWidth;         // 30
  ULONG timingHeight;        // 31
  ULONG layoutKind;          // 32
  ULONG dacConfig[2];        // 33, 34
  ULONG timingShadow[9];     // 35 to 43
  ULONG perKindConstant;     // 44
  ULONG word45;              // 45
  ULONG word46;              // 46
  ULONG dacSignature;        // 47
  ULONG layoutBit;           // 48
  ULONG mappedBufferCount;   // 49
  ULONG osMajorVersion;      // 50
  ULONG attributeFlags;      // 51
  ULONG chosenApplication;   // 52
};
static_assert(sizeof(BoardInfo) == 212);
static_assert(offsetof(BoardInfo, chipCount) == 13 * 4);
static_assert(offsetof(BoardInfo, chosenApplication) == 52 * 4);

constexpr ULONG DAC_KIND_IBM640 = 4;
constexpr ULONG DAC_KIND_NONE = 0;
constexpr ULONG MEMORY_LAYOUT_ALTERNATIVE = 0x20000000;
constexpr ULONG BOARD_CLASS_ACCEPTED = 1;
constexpr ULONG BOARD_CLASS_REFUSED = 2;

// ModeTableEntry: miniport/mode_tables.h.

// Routines a head is given at find-adapter.
using HeadBusDataRoutine = ULONG (*)(AdapterExtension* ext, HeadExtension* head, ULONG slot, PVOID buffer, ULONG offset,
                                     ULONG length);
using DacSetModeRoutine = BOOLEAN (*)(AdapterExtension* ext, ULONG head, ULONG kind, ULONG refresh,
                                      const void* timingRow, BOOLEAN slow);
using DacAuxRoutine = void (*)(AdapterExtension* ext, ULONG head);
using SetTimingRoutine = BOOLEAN (*)(AdapterExtension* ext, ULONG head, ULONG kind, ULONG refresh);

constexpr uint32_t EDID_BLOCK_SIZE = 128;
constexpr uint32_t DAC_COUNT = 2;

struct HeadExtension {
  ULONG chipCountCopy;
  ULONG memoryBase;
  PHYSICAL_ADDRESS textureWindowBase;
  ULONG textureWindowLength;
  ULONG boardPortBase;
  ULONG boardPortLength;
  ULONG configPortsRefused;
  ULONG frameBufferMemorySize;
  ULONG frameBufferSpan;
  ULONG vendorId;
  ULONG deviceId;
  ULONG subsystemVendorId;
  ULONG subsystemId;
  ULONG busNumber;
  ULONG slot;
  ULONG revisionAndClass;  // revision id in bits 0-7, class code in bits 8-31
  ULONG command;
  ULONG boardClass;
  ULONG apertureMask;
  ApertureEntry apertures[APERTURE_ENTRY_COUNT];
  ULONG textureMemorySize;
  ULONG attributeFlags;  // DriverAttributeFlags
  ModeTableEntry* modeTable;
  ULONG validModeCount;
  ULONG modeEntryCount;
  PVOID currentModeInformation;
  ModeTableEntry* currentModeEntry;
  ULONG logErrors;
  const USHORT* frameBufferConfigTable;
  ULONG dacRegisterOffsets[4];
  ULONG perDacOffsets[DAC_COUNT];
  ULONG dacSelect;
  PUCHAR portBase;
  // settings
  ULONG FilterSelect;
  ULONG FilterWidth;
  ULONG PciBusSpeed;
  ULONG SwapSync;
  ULONG DoGammaCorrection;
  ULONG UserConfigurationMask;
  ULONG PixelPerfect;
  ULONG ForceHwCursor;
  ULONG Report16Support;
  ULONG Default32BitTexels;
  ULONG SoftimageSupport;
  ULONG ProDesignerSupport;
  ULONG SplitScreenRendering;
  ULONG savedMiscOutput;
  ULONG vgaControlValue;
  ULONG nativeControlValue;
  ULONG mappedBufferCount;
  ULONG decodeState;  // 1 native, 0 VGA
  ULONG resetFlag;
  // further settings
  ULONG FastStrBlt;
  ULONG StereoOpenGL;
  ULONG StereoDefaultResolution;
  ULONG Disable3DExtensions;  // "3DExtensions.Disable"
  ULONG SwapCopy;
  ULONG DualPlanes;
  ULONG DualPlanesOffscreen;
  WcPool wcPool;
  CommandBufferRecord commandBuffer;
  ULONG boardWords[3];
  UCHAR boardReservedByte;
  BoardInfo boardInfo;
  HeadBusDataRoutine setBusData;
  HeadBusDataRoutine getBusData;
  DacSetModeRoutine dacSetMode;
  DacAuxRoutine dacAux;
  SetTimingRoutine setTiming;
  ULONG OEMId;
  ULONG MonitorIndex;
  UCHAR sequencerShadow;
  UCHAR EnableDDC;
  UCHAR edidBlock[DAC_COUNT][EDID_BLOCK_SIZE];
  UCHAR edidPresent[DAC_COUNT];
  PULONG commandWritePointer;
  // Bookkeeping of this implementation.
  ULONG nativePending;          // handed to native operation by find-adapter, not yet back
  UCHAR timingRegShadow[0x40];  // timing-generator byte registers 0x38080 to 0x380BF
  ContiguousBufferSlot contiguousBuffers[CONTIGUOUS_BUFFER_SLOTS];
};

struct ExtensionHeader {
  ULONG headCount;
  ULONG findHead;
  ULONG selectedHead;
  SavedPciHeader savedPciHeaders[2];
  VIDEO_ACCESS_RANGE accessRanges[11];
};

constexpr uint32_t MAX_HEADS = 2;
constexpr uint32_t ACCESS_RANGE_COUNT = 11;

// What the requests handed to user-mode callers, so that an unmap, free or
// unshare names only what its own process was given, and the head each
// process selected (the display driver's kernel-mode requests use the
// header's selection).
constexpr uint32_t HANDED_OUT_SLOTS = 128;
constexpr ULONG HANDED_BUFFER = 1;       // IOCTL_BOARD_MAP_BUFFER
constexpr ULONG HANDED_DIAG_BUFFER = 2;  // IOCTL_BOARD_DIAG_ALLOC_BUFFER
constexpr ULONG HANDED_APERTURE = 3;     // IOCTL_BOARD_MAP_APERTURES
constexpr ULONG HANDED_SHARED_VIEW = 4;  // IOCTL_VIDEO_SHARE_VIDEO_MEMORY
struct HandedOut {
  ULONG kind;  // 0: free slot
  ULONG head;
  PVOID process;
  PVOID memoryDescriptor;
  PVOID address;
  ULONG detail;  // buffers: size; apertures: entry index
};
constexpr uint32_t CALLER_SLOTS = 32;
struct CallerSelection {
  PVOID fileObject;  // of the handle that selected; null: free slot
  ULONG head;
};
struct CallerRecords {
  HandedOut handedOut[HANDED_OUT_SLOTS];
  CallerSelection selections[CALLER_SLOTS];
};

struct AdapterExtension {
  ExtensionHeader header;
  HeadExtension heads[MAX_HEADS];
  UCHAR spare;
  CallerRecords callers;
};

inline HeadExtension& Head(AdapterExtension* ext, ULONG head) { return ext->heads[head]; }

// The register file (aperture 1) of a head.
inline PUCHAR RegisterFile(const HeadExtension& h) { return h.apertures[AP_ENTRY_REGISTERS].kernelAddress; }
inline void RegWrite(const HeadExtension& h, ULONG offset, ULONG value) {
  VideoPortWriteRegisterUlong(reinterpret_cast<PULONG>(RegisterFile(h) + offset), value);
}
inline ULONG RegRead(const HeadExtension& h, ULONG offset) {
  return VideoPortReadRegisterUlong(reinterpret_cast<PULONG>(RegisterFile(h) + offset));
}
inline void RegWriteByte(const HeadExtension& h, ULONG offset, UCHAR value) {
  VideoPortWriteRegisterUchar(RegisterFile(h) + offset, value);
}
inline UCHAR RegReadByte(const HeadExtension& h, ULONG offset) {
  return VideoPortReadRegisterUchar(RegisterFile(h) + offset);
}

inline ULONG ClassCode(const HeadExtension& h) { return h.revisionAndClass >> 8; }
inline bool IoDecodeEnabled(const HeadExtension& h) { return (h.command & PCI_CMD_IO_DECODE) != 0; }

// A UTF-16 name for the NT services, from a u"" literal.
inline PWSTR WideName(const char16_t* s) { return reinterpret_cast<PWSTR>(const_cast<char16_t*>(s)); }

}  // namespace zelvac
