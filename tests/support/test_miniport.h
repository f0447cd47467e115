// The DriverEntry of the small miniports the video port tests load: it hands
// the video port a PCI miniport's find-adapter, initialise and start-io
// routines and the size of its device extension.
#pragma once

#include "videoport/videoport.h"

namespace zt {

inline ULONG RegisterTestMiniport(PVOID driverObject, PVOID registryPath, PVIDEO_HW_FIND_ADAPTER findAdapter,
                                  PVIDEO_HW_INITIALIZE initialize, PVIDEO_HW_START_IO startIo,
                                  ULONG deviceExtensionSize) {
  VIDEO_HW_INITIALIZATION_DATA init;
  VideoPortZeroMemory(&init, sizeof(init));
  init.HwInitDataSize = sizeof(init);
  init.AdapterInterfaceType = PCIBus;
  init.HwFindAdapter = findAdapter;
  init.HwInitialize = initialize;
  init.HwStartIO = startIo;
  init.HwDeviceExtensionSize = deviceExtensionSize;
  return VideoPortInitialize(driverObject, registryPath, &init, nullptr);
}

}  // namespace zt
