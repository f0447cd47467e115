// The head chosen by IOCTL_BOARD_SELECT_HEAD belongs to the handle it came
// through; the display driver's kernel-mode requests keep the adapter's own.
#include <gtest/gtest.h>

#include "head_selection_fixture.h"

namespace zelvac::test {
namespace {

struct HeadSelection : TwoHeadMachine {};

TEST_F(HeadSelection, EachHandleKeepsItsOwnHeadAndTheDisplayDriverKeepsTheAdapters) {
  const ULONG first = mm.head(0).deviceId, second = mm.head(1).deviceId;
  ASSERT_NE(first, second);

  HANDLE a = OpenDisplay(), b = OpenDisplay();
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SelectHead(a, 1));
  ASSERT_TRUE(SelectHead(b, 0));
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
  HANDLE c = OpenDisplay();
  EXPECT_EQ(DeviceOf(c), second);
  CloseHandle(a);
  head = 0;
  ASSERT_EQ(mm.request(IOCTL_BOARD_SELECT_HEAD, &head, sizeof(head)).Status, NO_ERROR);
  HANDLE d = OpenDisplay();
  EXPECT_EQ(DeviceOf(d), first);

  // The mode requests follow the handle's head too.
  ULONG counts[2] = {};
  DWORD returned = 0;
  ASSERT_TRUE(SelectHead(d, 1));
  EXPECT_TRUE(
      DeviceIoControl(d, IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, counts, sizeof(counts), &returned, nullptr));
  EXPECT_EQ(counts[0], mm.head(1).validModeCount);
  for (HANDLE h : {b, c, d}) CloseHandle(h);
}

}  // namespace
}  // namespace zelvac::test
