// DriverEntry of the miniport: its entry points and extension size handed
// to the video port.
#include "miniport/adapter_extension.h"
#include "miniport/board_services.h"
#include "miniport/mode_tables.h"
#include "miniport/timing_table.h"
#include "miniport/zelvac.h"
#include "ntoskrnl/ntddk.h"

namespace {
VOID UnloadZelvac(PDRIVER_OBJECT) {}
}  // namespace

extern "C" ULONG DriverEntry(PVOID driverObject, PVOID registryPath) {
  using namespace zelvac;
  VIDEO_HW_INITIALIZATION_DATA init;
  VideoPortZeroMemory(&init, sizeof(init));
  init.HwInitDataSize = sizeof(init);
  init.AdapterInterfaceType = PCIBus;
  init.HwFindAdapter = HwVidFindAdapter;
  init.HwInitialize = HwVidInitialize;
  init.HwInterrupt = nullptr;
  init.HwStartIO = HwVidStartIO;
  init.HwDeviceExtensionSize = sizeof(AdapterExtension);
  init.StartingDeviceNumber = 0;
  init.HwResetHw = HwVidResetHw;
  init.HwTimer = nullptr;
  LeaveResetMode();
  // A loaded driver starts from its mode and timing tables as shipped.
  ResetDriverModeTables();
  ResetDriverTimingTable();
  ULONG status = VideoPortInitialize(driverObject, registryPath, &init, driverObject);
  if (status == 0) {
    auto* driver = static_cast<PDRIVER_OBJECT>(driverObject);
    // Several clients open the device: the display driver and the control-panel tab.
    if (driver->DeviceObject) driver->DeviceObject->Flags &= ~DO_EXCLUSIVE;
    driver->DriverUnload = UnloadZelvac;
  }
  return status;
}
