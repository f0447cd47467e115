// A two-head machine for the head-selection tests, and the requests a
// user-mode caller makes on its own handle: open, select a head, ask which
// board answers.
#pragma once

#include "kernel32/kernel32.h"
#include "miniport_machine.h"

namespace zelvac::test {

inline HANDLE OpenDisplay() {
  return CreateFileA("\\\\.\\Display1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// IOCTL_BOARD_SELECT_HEAD on the handle; false leaves the reason in GetLastError().
inline bool SelectHead(HANDLE device, ULONG head) {
  DWORD returned = 0;
  return DeviceIoControl(device, IOCTL_BOARD_SELECT_HEAD, &head, sizeof(head), nullptr, 0, &returned, nullptr);
}

// The device id of the board that answers the handle's requests, ~0 if none does.
inline ULONG DeviceOf(HANDLE device) {
  BoardInfo info{};
  DWORD returned = 0;
  if (!DeviceIoControl(device, IOCTL_BOARD_QUERY_INFO, nullptr, 0, &info, sizeof(info), &returned, nullptr)) return ~0u;
  return info.deviceId;
}

// The same for the display driver's kernel-mode requests.
inline ULONG KernelDevice(MiniportMachine& mm) {
  BoardInfo info{};
  return mm.request(IOCTL_BOARD_QUERY_INFO, nullptr, 0, &info, sizeof(info)).Status == NO_ERROR ? info.deviceId : ~0u;
}

// A booted adapter with two heads of different devices.
struct TwoHeadMachine : ::testing::Test {
  MiniportMachine mm{sim::Machine::Defaults().heads({HeadAt(0, 12), HeadAt(0, 7, DEVICE_M1200_A)})};
  void SetUp() override {
    ASSERT_EQ(mm.boot(), 0u);
    ASSERT_EQ(mm.ext()->header.headCount, 2u);
  }
};

}  // namespace zelvac::test
