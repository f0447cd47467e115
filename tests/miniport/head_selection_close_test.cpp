// A handle's head selection ends with the handle: closing it frees its slot,
// so that any number of handles may select one after another, and no handle's
// selection reaches another handle's requests.
#include <gtest/gtest.h>

#include <vector>

#include "kernel32/kernel32.h"
#include "miniport_machine.h"

namespace zelvac::test {
namespace {

using sim::Machine;

HANDLE Open() {
  return CreateFileA("\\\\.\\Display1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

DWORD Select(HANDLE device, ULONG head) {
  DWORD returned = 0;
  return DeviceIoControl(device, IOCTL_BOARD_SELECT_HEAD, &head, sizeof(head), nullptr, 0, &returned, nullptr)
             ? 0
             : GetLastError();
}

ULONG DeviceOf(HANDLE device) {
  BoardInfo info{};
  DWORD returned = 0;
  if (!DeviceIoControl(device, IOCTL_BOARD_QUERY_INFO, nullptr, 0, &info, sizeof(info), &returned, nullptr)) return ~0u;
  return info.deviceId;
}

size_t SelectionsHeld(MiniportMachine& mm) {
  size_t n = 0;
  for (const CallerSelection& s : mm.ext()->callers.selections) n += s.fileObject ? 1 : 0;
  return n;
}

struct SelectionClose : ::testing::Test {
  MiniportMachine mm{Machine::Defaults().heads({HeadAt(0, 12), HeadAt(0, 7, DEVICE_M1200_A)})};
  void SetUp() override {
    ASSERT_EQ(mm.boot(), 0u);
    ASSERT_EQ(mm.ext()->header.headCount, 2u);
  }
};

TEST_F(SelectionClose, FortyHandlesEachSelectingAndClosedLeaveRoomForTheNext) {
  for (int i = 0; i < 40; ++i) {
    HANDLE h = Open();
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << i;
    ASSERT_EQ(Select(h, static_cast<ULONG>(i % 2)), 0u) << "handle " << i;
    EXPECT_EQ(DeviceOf(h), mm.head(static_cast<ULONG>(i % 2)).deviceId) << i;
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_EQ(SelectionsHeld(mm), 0u) << "handle " << i << " left its selection behind";
  }
  HANDLE last = Open();
  EXPECT_EQ(Select(last, 1), 0u);
  EXPECT_EQ(DeviceOf(last), mm.head(1).deviceId);
  CloseHandle(last);
}

TEST_F(SelectionClose, HandlesOpenAtOnceAreBoundedAndClosingOneFreesItsSlot) {
  std::vector<HANDLE> open;
  for (uint32_t i = 0; i < CALLER_SLOTS; ++i) {
    open.push_back(Open());
    ASSERT_EQ(Select(open.back(), 1), 0u) << i;
  }
  HANDLE extra = Open();
  EXPECT_EQ(Select(extra, 1), static_cast<DWORD>(ERROR_INVALID_PARAMETER))
      << "every slot held by a live handle";
  EXPECT_EQ(DeviceOf(extra), mm.head(0).deviceId) << "a refused selection leaves the adapter's";
  ASSERT_TRUE(CloseHandle(open[5]));
  EXPECT_EQ(Select(extra, 1), 0u) << "the closed handle's slot serves the next";
  EXPECT_EQ(DeviceOf(extra), mm.head(1).deviceId);
  open[5] = extra;
  for (HANDLE h : open) CloseHandle(h);
  EXPECT_EQ(SelectionsHeld(mm), 0u);
}

TEST_F(SelectionClose, AClosedHandlesSelectionReachesNoOtherHandle) {
  HANDLE a = Open(), b = Open();
  ASSERT_EQ(Select(a, 1), 0u);
  EXPECT_EQ(DeviceOf(b), mm.head(0).deviceId);
  ASSERT_TRUE(CloseHandle(a));
  HANDLE c = Open();
  EXPECT_EQ(DeviceOf(b), mm.head(0).deviceId);
  EXPECT_EQ(DeviceOf(c), mm.head(0).deviceId) << "a new handle does not inherit a closed one's head";
  ASSERT_EQ(Select(c, 1), 0u);
  EXPECT_EQ(DeviceOf(b), mm.head(0).deviceId);
  BoardInfo info{};
  ASSERT_EQ(mm.request(IOCTL_BOARD_QUERY_INFO, nullptr, 0, &info, sizeof(info)).Status, NO_ERROR);
  EXPECT_EQ(info.deviceId, mm.head(0).deviceId) << "nor the display driver's kernel-mode requests";
  CloseHandle(b);
  CloseHandle(c);
}

}  // namespace
}  // namespace zelvac::test
