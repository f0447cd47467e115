// Display devices for the tab's tests: "\\.\Display0" carries the tab's
// registry writes into the device key and answers the board information as
// the miniport does; "\\.\Display1", when present, is another driver's.
#pragma once
#include <cstdint>
#include <string>

#include "cpltab/board_requests.h"

namespace tabtest {

inline const std::string kDeviceKey = "HKLM\\System\\CurrentControlSet\\Services\\zelvac\\Device0";

struct TestDevices {
  int failWrites = 0;  // the next n registry writes fail
  bool present = true;
  bool foreignPresent = false;
  int foreignWrites = 0;
  uint32_t chips = 4;
  int openNow = 0;  // opened and not yet closed
  // The registry records seen, and the last one.
  int registryRecords = 0;
  uint32_t lastNameLength = 0;
  uint32_t lastDataSize = 0;
  std::string edid;  // the monitor's EDID bytes; empty: the request fails
};
TestDevices& Devices();
// Installs the devices in the tab's slot table.
void InstallDevices();
// Back to kernel32's devices.
void RemoveDevices();

}  // namespace tabtest
