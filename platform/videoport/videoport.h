// The NT 4 video port as a video miniport sees it: registration, the
// configuration and request records, registry parameters, bus data, access
// ranges, device-base and process mappings, the error log, stalls and the
// register and port accessors. Mapped register bases are handles that the
// port decodes; only memory apertures mapped into a process are plain memory.
#pragma once
#include "ntoskrnl/ntddk.h"

typedef LONG VP_STATUS, *PVP_STATUS;
constexpr VP_STATUS NO_ERROR = 0;

typedef enum _INTERFACE_TYPE {
  InterfaceTypeUndefined = -1,
  Internal = 0,
  Isa = 1,
  Eisa = 2,
  MicroChannel = 3,
  TurboChannel = 4,
  PCIBus = 5,
  MaximumInterfaceType
} INTERFACE_TYPE;

typedef enum _BUS_DATA_TYPE {
  ConfigurationSpaceUndefined = -1,
  Cmos = 0,
  EisaConfiguration = 1,
  Pos = 2,
  CbusConfiguration = 3,
  PCIConfiguration = 4,
  MaximumBusDataType
} BUS_DATA_TYPE;

typedef enum _KINTERRUPT_MODE { LevelSensitive = 0, Latched = 1 } KINTERRUPT_MODE;

// A PCI slot number: device in bits 0-4, function in bits 5-7.
typedef struct _PCI_SLOT_NUMBER {
  union {
    struct {
      ULONG DeviceNumber : 5;
      ULONG FunctionNumber : 3;
      ULONG Reserved : 24;
    } bits;
    ULONG AsULONG;
  } u;
} PCI_SLOT_NUMBER, *PPCI_SLOT_NUMBER;

typedef struct _VIDEO_ACCESS_RANGE {
  PHYSICAL_ADDRESS RangeStart;
  ULONG RangeLength;
  UCHAR RangeInIoSpace;
  UCHAR RangeVisible;
  UCHAR RangeShareable;
  UCHAR RangePassive;
} VIDEO_ACCESS_RANGE, *PVIDEO_ACCESS_RANGE;
#if defined(__i386__)
static_assert(sizeof(VIDEO_ACCESS_RANGE) == 16);
#endif

typedef struct _EMULATOR_ACCESS_ENTRY {
  ULONG BasePort;
  ULONG NumConsecutivePorts;
  ULONG AccessType;
  UCHAR AccessMode;
  UCHAR StreamEmulation;
  USHORT Reserved;
  PVOID Routine;
} EMULATOR_ACCESS_ENTRY, *PEMULATOR_ACCESS_ENTRY;

typedef struct _VIDEO_PORT_CONFIG_INFO {
  ULONG Length;  // of this record as the port knows it
  ULONG SystemIoBusNumber;
  INTERFACE_TYPE AdapterInterfaceType;
  ULONG BusInterruptLevel;
  ULONG BusInterruptVector;
  KINTERRUPT_MODE InterruptMode;
  ULONG NumEmulatorAccessEntries;
  PEMULATOR_ACCESS_ENTRY EmulatorAccessEntries;
  ULONG_PTR EmulatorAccessEntriesContext;
  PHYSICAL_ADDRESS VdmPhysicalVideoMemoryAddress;
  ULONG VdmPhysicalVideoMemoryLength;
  ULONG HardwareStateSize;
  ULONG DmaChannel;
  ULONG DmaPort;
  UCHAR DmaShareable;
  UCHAR InterruptShareable;
  UCHAR Master;
  UCHAR Reserved;
  ULONG DmaWidth;
  ULONG DmaSpeed;
} VIDEO_PORT_CONFIG_INFO, *PVIDEO_PORT_CONFIG_INFO;
#if defined(__i386__)
static_assert(sizeof(VIDEO_PORT_CONFIG_INFO) == 72);
#endif

typedef struct _STATUS_BLOCK {
  union {
    VP_STATUS Status;
    PVOID Pointer;
  };
  ULONG_PTR Information;  // bytes returned
} STATUS_BLOCK, *PSTATUS_BLOCK;
#if defined(__i386__)
static_assert(sizeof(STATUS_BLOCK) == 8);
#endif

typedef struct _VIDEO_REQUEST_PACKET {
  ULONG IoControlCode;
  PSTATUS_BLOCK StatusBlock;
  PVOID InputBuffer;
  ULONG InputBufferLength;
  PVOID OutputBuffer;
  ULONG OutputBufferLength;
} VIDEO_REQUEST_PACKET, *PVIDEO_REQUEST_PACKET;
#if defined(__i386__)
static_assert(sizeof(VIDEO_REQUEST_PACKET) == 24);
#endif

typedef VP_STATUS (*PVIDEO_HW_FIND_ADAPTER)(PVOID hwDeviceExtension, PVOID hwContext, PWSTR argumentString,
                                            PVIDEO_PORT_CONFIG_INFO configInfo, PUCHAR again);
typedef BOOLEAN (*PVIDEO_HW_INITIALIZE)(PVOID hwDeviceExtension);
typedef BOOLEAN (*PVIDEO_HW_INTERRUPT)(PVOID hwDeviceExtension);
typedef BOOLEAN (*PVIDEO_HW_START_IO)(PVOID hwDeviceExtension, PVIDEO_REQUEST_PACKET packet);
typedef BOOLEAN (*PVIDEO_HW_RESET_HW)(PVOID hwDeviceExtension, ULONG columns, ULONG rows);
typedef VOID (*PVIDEO_HW_TIMER)(PVOID hwDeviceExtension);

typedef struct _VIDEO_HW_INITIALIZATION_DATA {
  ULONG HwInitDataSize;
  INTERFACE_TYPE AdapterInterfaceType;
  PVIDEO_HW_FIND_ADAPTER HwFindAdapter;
  PVIDEO_HW_INITIALIZE HwInitialize;
  PVIDEO_HW_INTERRUPT HwInterrupt;
  PVIDEO_HW_START_IO HwStartIO;
  ULONG HwDeviceExtensionSize;
  ULONG StartingDeviceNumber;
  PVIDEO_HW_RESET_HW HwResetHw;
  PVIDEO_HW_TIMER HwTimer;
} VIDEO_HW_INITIALIZATION_DATA, *PVIDEO_HW_INITIALIZATION_DATA;
#if defined(__i386__)
static_assert(sizeof(VIDEO_HW_INITIALIZATION_DATA) == 40);
#endif

// Argument1 is the driver object, Argument2 the driver's registry path.
ULONG VideoPortInitialize(PVOID argument1, PVOID argument2, PVIDEO_HW_INITIALIZATION_DATA hwInitializationData,
                          PVOID hwContext);

// ---- Registry parameters of the device key ---------------------------------
typedef VP_STATUS (*PMINIPORT_GET_REGISTRY_ROUTINE)(PVOID hwDeviceExtension, PVOID context, PWSTR valueName,
                                                    PVOID valueData, ULONG valueLength);
// An absent value answers ERROR_INVALID_PARAMETER without calling back.
VP_STATUS VideoPortGetRegistryParameters(PVOID hwDeviceExtension, PWSTR parameterName, UCHAR isParameterFileName,
                                         PMINIPORT_GET_REGISTRY_ROUTINE callbackRoutine, PVOID context);
// Stored as REG_BINARY data of the given length.
VP_STATUS VideoPortSetRegistryParameters(PVOID hwDeviceExtension, PWSTR valueName, PVOID valueData, ULONG valueLength);

// ---- The request in progress ------------------------------------------------
// The file object of the handle a request came through, as the I/O request
// packet carries it: one per CreateFileA, null for the display driver's
// kernel-mode requests and for a packet the port is not running.
PVOID VideoPortGetRequestFileObject(PVIDEO_REQUEST_PACKET packet);
// Like the call above, a call of this machine only: the routine the port calls
// when the last handle of a file object is closed, so that a miniport keeping
// state per handle (keyed on the file object) can drop it. One routine per
// adapter; registering again replaces it, null stops the calls. The routine
// runs like a request: one at a time, never during another request.
typedef VOID (*PVIDEO_FILE_OBJECT_CLOSED)(PVOID hwDeviceExtension, PVOID fileObject);
VOID VideoPortSetFileObjectClosedRoutine(PVOID hwDeviceExtension, PVIDEO_FILE_OBJECT_CLOSED routine);

// ---- Bus data: the adapter's own bus ---------------------------------------
ULONG VideoPortGetBusData(PVOID hwDeviceExtension, BUS_DATA_TYPE busDataType, ULONG slotNumber, PVOID buffer,
                          ULONG offset, ULONG length);
ULONG VideoPortSetBusData(PVOID hwDeviceExtension, BUS_DATA_TYPE busDataType, ULONG slotNumber, PVOID buffer,
                          ULONG offset, ULONG length);

// ---- Access ranges and mappings --------------------------------------------
// Claims the ranges for this adapter, replacing its earlier claims; a count
// of 0 releases them. ERROR_INVALID_PARAMETER when another driver holds one
// of them unshared.
VP_STATUS VideoPortVerifyAccessRanges(PVOID hwDeviceExtension, ULONG numAccessRanges, PVIDEO_ACCESS_RANGE accessRanges);
// I/O space answers the port number itself; memory space a register base
// that the register accessors decode. NULL when it cannot be mapped.
PVOID VideoPortGetDeviceBase(PVOID hwDeviceExtension, PHYSICAL_ADDRESS ioAddress, ULONG numberOfUchars,
                             UCHAR inIoSpace);
VOID VideoPortFreeDeviceBase(PVOID hwDeviceExtension, PVOID mappedAddress);

constexpr ULONG VIDEO_MEMORY_SPACE_MEMORY = 0x00;
constexpr ULONG VIDEO_MEMORY_SPACE_IO = 0x01;
constexpr ULONG VIDEO_MEMORY_SPACE_USER_MODE = 0x02;  // map into a process
constexpr ULONG VIDEO_MEMORY_SPACE_DENSE = 0x04;
constexpr ULONG VIDEO_MEMORY_SPACE_P6CACHE = 0x08;  // write-combined

// On input *virtualAddress is the process handle (NULL: the calling process);
// on output it is the address in that process. *length becomes the mapped length.
VP_STATUS VideoPortMapMemory(PVOID hwDeviceExtension, PHYSICAL_ADDRESS physicalAddress, PULONG length, PULONG inIoSpace,
                             PVOID* virtualAddress);
VP_STATUS VideoPortUnmapMemory(PVOID hwDeviceExtension, PVOID virtualAddress, HANDLE processHandle);

// ---- Error log, time -------------------------------------------------------
VOID VideoPortLogError(PVOID hwDeviceExtension, PVIDEO_REQUEST_PACKET vrp, VP_STATUS errorCode, ULONG uniqueId);
VOID VideoPortStallExecution(ULONG microseconds);

// ---- Registers (memory space) and ports (I/O space) ------------------------
UCHAR VideoPortReadRegisterUchar(PUCHAR registerAddress);
USHORT VideoPortReadRegisterUshort(PUSHORT registerAddress);
ULONG VideoPortReadRegisterUlong(PULONG registerAddress);
VOID VideoPortWriteRegisterUchar(PUCHAR registerAddress, UCHAR value);
VOID VideoPortWriteRegisterUshort(PUSHORT registerAddress, USHORT value);
VOID VideoPortWriteRegisterUlong(PULONG registerAddress, ULONG value);
UCHAR VideoPortReadPortUchar(PUCHAR port);
USHORT VideoPortReadPortUshort(PUSHORT port);
ULONG VideoPortReadPortUlong(PULONG port);
VOID VideoPortWritePortUchar(PUCHAR port, UCHAR value);
VOID VideoPortWritePortUshort(PUSHORT port, USHORT value);
VOID VideoPortWritePortUlong(PULONG port, ULONG value);

// ---- Memory helpers --------------------------------------------------------
VOID VideoPortZeroMemory(PVOID destination, ULONG length);
VOID VideoPortMoveMemory(PVOID destination, PVOID source, ULONG length);
ULONG VideoPortCompareMemory(PVOID source1, PVOID source2, ULONG length);  // bytes equal
