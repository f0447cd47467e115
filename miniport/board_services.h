// Services every part of the miniport uses: waits, the error log, PCI
// configuration access and the aperture mappings.
#pragma once
#include "miniport/adapter_extension.h"

namespace zelvac {

// Waits count units of 100 ns, at least one clock tick, by polling the tick
// count. DELAY_ENTER_RESET_MODE switches every later wait to a calibrated busy
// loop (the reset callback may run where the tick count does not advance).
void DelayHundredNanoseconds(LONG count);
void LeaveResetMode();  // the driver is loaded afresh
bool InResetMode();

// Unique ids of the error-log entries (error code 55).
constexpr ULONG LOG_APERTURE_MAP_FAILED = 0xE5000031;
constexpr ULONG LOG_NO_CHIP_TYPE = 0xE5000046;
constexpr ULONG LOG_DEVICE_0300_REFUSED = 0xE5000048;
constexpr ULONG LOG_BUS_MASTER_WRITE_FAILED = 0xE500004A;
constexpr ULONG LOG_SUBSYSTEM_READ_FAILED = 0xE500004B;
constexpr VP_STATUS LOG_ERROR_CODE = 55;

void LogAdapterError(AdapterExtension* ext, ULONG head, ULONG code);

// HAL configuration access for PCI configuration (bus type 4).
ULONG PciGetBusData(ULONG bus, ULONG slot, PVOID buffer, ULONG length);
ULONG PciGetBusDataByOffset(ULONG bus, ULONG slot, PVOID buffer, ULONG offset, ULONG length);
ULONG PciSetBusData(ULONG bus, ULONG slot, PVOID buffer, ULONG length);
ULONG PciSetBusDataByOffset(ULONG bus, ULONG slot, PVOID buffer, ULONG offset, ULONG length);

// The head's bus-data routines: configuration access on the head's own bus.
ULONG HeadGetBusData(AdapterExtension* ext, HeadExtension* head, ULONG slot, PVOID buffer, ULONG offset, ULONG length);
ULONG HeadSetBusData(AdapterExtension* ext, HeadExtension* head, ULONG slot, PVOID buffer, ULONG offset, ULONG length);

// Configuration mechanism 1 through ports 0xCF8/0xCFC on the head's bus.
// Length 1, 2 or 4 at an offset that is a multiple of 4; returns the length,
// or 0 for anything else.
ULONG PciConfigRead(AdapterExtension* ext, ULONG head, ULONG slot, PVOID buffer, ULONG offset, ULONG length);
ULONG PciConfigWrite(AdapterExtension* ext, ULONG head, ULONG slot, PVOID buffer, ULONG offset, ULONG length);

// Maps (or frees) the apertures of the mask for heads first .. first+count-1.
VP_STATUS MapHeadApertures(AdapterExtension* ext, ULONG mask, ULONG firstHead, ULONG headCount);
void UnmapHeadApertures(AdapterExtension* ext, ULONG mask, ULONG firstHead, ULONG headCount);

// Physical place and length of each aperture entry, from the head's bases.
void SetApertureTable(HeadExtension& h);

}  // namespace zelvac
