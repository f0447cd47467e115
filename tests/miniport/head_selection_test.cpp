// The head chosen by IOCTL_BOARD_SELECT_HEAD belongs to the handle it came
// through; the display driver's kernel-mode requests keep the adapter's own.
#include <gtest/gtest.h>

#include "kernel32/kernel32.h"
#include "miniport_machine.h"

namespace zelvac::test {
namespace {

using sim::Machine;

HANDLE Open() {
  return CreateFileA("\\\\.\\Display1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

bool Select(HANDLE device, ULONG head) {
  DWORD returned = 0;
  return DeviceIoControl(device, IOCTL_BOARD_SELECT_HEAD, &head, sizeof(head), nullptr, 0, &returned, nullptr);
}

ULONG DeviceOf(HANDLE device) {
  BoardInfo info{};
  DWORD returned = 0;
  if (!DeviceIoControl(device, IOCTL_BOARD_QUERY_INFO, nullptr, 0, &info, sizeof(info), &returned, nullptr)) return ~0u;
  return info.deviceId;
}

ULONG KernelDevice(MiniportMachine& mm) {
  BoardInfo info{};
  return mm.request(IOCTL_BOARD_QUERY_INFO, nullptr, 0, &info, sizeof(info)).Status == NO_ERROR ? info.deviceId : ~0u;
}

TEST(HeadSelection, EachHandleKeepsItsOwnHeadAndTheDisplayDriverKeepsTheAdapters) {
  MiniportMachine mm(Machine::Defaults().heads({HeadAt(0, 12), HeadAt(0, 7, DEVICE_M1200_A)}));
  ASSERT_EQ(mm.boot(), 0u);
  ASSERT_EQ(mm.ext()->header.headCount, 2u);
  const ULONG first = mm.head(0).deviceId, second = mm.head(1).deviceId;
  ASSERT_NE(first, second);

  HANDLE a = Open(), b = Open();
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(Select(a, 1));
  ASSERT_TRUE(Select(b, 0));
  EXPECT_EQ(DeviceOf(a), second);
  EXPECT_EQ(DeviceOf(b), first);
  EXPECT_EQ(KernelDevice(mm), first) << "a user selection does not redirect the display driver";

  // The display driver's own sequence: select, then ask, from kernel mode.
  ULONG head = 1;
  ASSERT_EQ(mm.request(IOCTL_BOARD_SELECT_HEAD, &head, sizeof(head)).Status, NO_ERROR);
  EXPECT_EQ(KernelDevice(mm), second);
  EXPECT_EQ(DeviceOf(b), first) << "nor the display driver a handle's";

  // A handle that selected nothing follows the adapter; a new handle does not
  // inherit a closed one's selection.
  HANDLE c = Open();
  EXPECT_EQ(DeviceOf(c), second);
  CloseHandle(a);
  head = 0;
  ASSERT_EQ(mm.request(IOCTL_BOARD_SELECT_HEAD, &head, sizeof(head)).Status, NO_ERROR);
  HANDLE d = Open();
  EXPECT_EQ(DeviceOf(d), first);

  // The mode requests follow the handle's head too.
  ULONG counts[2] = {};
  DWORD returned = 0;
  ASSERT_TRUE(Select(d, 1));
  EXPECT_TRUE(DeviceIoControl(d, IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, counts, sizeof(counts), &returned, nullptr));
  EXPECT_EQ(counts[0], mm.head(1).validModeCount);
  for (HANDLE h : {b, c, d}) CloseHandle(h);
}

}  // namespace
}  // namespace zelvac::test
