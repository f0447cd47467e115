// The miniport's entry points as the video port calls them.
#pragma once
#include "videoport/videoport.h"

extern "C" ULONG DriverEntry(PVOID driverObject, PVOID registryPath);

namespace zelvac {

VP_STATUS HwVidFindAdapter(PVOID hwDeviceExtension, PVOID hwContext, PWSTR argumentString,
                           PVIDEO_PORT_CONFIG_INFO configInfo, PUCHAR again);
BOOLEAN HwVidInitialize(PVOID hwDeviceExtension);
BOOLEAN HwVidStartIO(PVOID hwDeviceExtension, PVIDEO_REQUEST_PACKET packet);
BOOLEAN HwVidResetHw(PVOID hwDeviceExtension, ULONG columns, ULONG rows);

}  // namespace zelvac
