// A handle's head selection ends with the handle: closing it frees its slot,
// so that any number of handles may select one after another, and no handle's
// selection reaches another handle's requests.
#include <gtest/gtest.h>

#include <vector>

#include "head_selection_fixture.h"

namespace zelvac::test {
namespace {

// Opens, selects through and closes handles on a two-head machine to check who owns a selection
// and when its slot is free again. A slot counts as held while its fileObject is non-null, which
// is what SelectionsHeld adds up. DeviceOf and KernelDevice then show which head answers a handle
// and the display driver.
size_t SelectionsHeld(MiniportMachine& mm) {
  size_t n = 0;
  for (const CallerSelection& s : mm.ext()->callers.selections) n += s.fileObject ? 1 : 0;
  return n;
}

struct SelectionClose : TwoHeadMachine {};

TEST_F(SelectionClose, FortyHandlesEachSelectingAndClosedLeaveRoomForTheNext) {
  // Alternating the head means that a selection left over from the previous handle would show up
  // as the wrong device.
  for (int i = 0; i < 40; ++i) {
    HANDLE h = OpenDisplay();
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << i;
    ASSERT_TRUE(SelectHead(h, static_cast<ULONG>(i % 2))) << "handle " << i;
    EXPECT_EQ(DeviceOf(h), mm.head(static_cast<ULONG>(i % 2)).deviceId) << i;
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_EQ(SelectionsHeld(mm), 0u) << "handle " << i << " left its selection behind";
  }
  HANDLE last = OpenDisplay();
  EXPECT_TRUE(SelectHead(last, 1));
  EXPECT_EQ(DeviceOf(last), mm.head(1).deviceId);
  CloseHandle(last);
}

TEST_F(SelectionClose, HandlesOpenAtOnceAreBoundedAndClosingOneFreesItsSlot) {
  std::vector<HANDLE> open;
  for (uint32_t i = 0; i < CALLER_SLOTS; ++i) {
    open.push_back(OpenDisplay());
    ASSERT_TRUE(SelectHead(open.back(), 1)) << i;
  }
  HANDLE extra = OpenDisplay();
  // A slot is taken by selecting, not by opening: the extra handle is open and answers for head 0.
  EXPECT_FALSE(SelectHead(extra, 1)) << "every slot held by a live handle";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DeviceOf(extra), mm.head(0).deviceId) << "a refused selection leaves the adapter's";
  ASSERT_TRUE(CloseHandle(open[5]));
  EXPECT_TRUE(SelectHead(extra, 1)) << "the closed handle's slot serves the next";
  EXPECT_EQ(DeviceOf(extra), mm.head(1).deviceId);
  // The new handle takes the closed one's place, so the loop below closes each live handle exactly
  // once.
  open[5] = extra;
  for (HANDLE h : open) CloseHandle(h);
  EXPECT_EQ(SelectionsHeld(mm), 0u);
}

TEST_F(SelectionClose, AClosedHandlesSelectionReachesNoOtherHandle) {
  HANDLE a = OpenDisplay(), b = OpenDisplay();
  ASSERT_TRUE(SelectHead(a, 1));
  EXPECT_EQ(DeviceOf(b), mm.head(0).deviceId);
  ASSERT_TRUE(CloseHandle(a));
  // Opened after the close, so it could pick up the freed slot's old contents.
  HANDLE c = OpenDisplay();
  EXPECT_EQ(DeviceOf(b), mm.head(0).deviceId);
  EXPECT_EQ(DeviceOf(c), mm.head(0).deviceId) << "a new handle does not inherit a closed one's head";
  ASSERT_TRUE(SelectHead(c, 1));
  EXPECT_EQ(DeviceOf(b), mm.head(0).deviceId);
  EXPECT_EQ(KernelDevice(mm), mm.head(0).deviceId) << "nor the display driver's kernel-mode requests";
  CloseHandle(b);
  CloseHandle(c);
}

}  // namespace
}  // namespace zelvac::test
