// The reset callback and the hand-over between VGA and native operation.
#include <gtest/gtest.h>

#include "board/board.h"
#include "miniport/board_discovery.h"
#include "miniport/dma_memory.h"
#include "miniport_machine.h"

namespace zelvac::test {
namespace {

using sim::Machine;

// Widens the flag to a ULONG so that all four bytes sent are defined. Only the status comes back;
// the tests read the effect from the simulated board. The request acts on the head selected at
// that moment.
VP_STATUS DisplayEnable(MiniportMachine& mm, UCHAR on) {
  ULONG in = on;
  return mm.request(IOCTL_BOARD_SET_DISPLAY_ENABLE, &in, 4).Status;
}

// Boot leaves the head in VGA operation, so the reset has no switch to make and answers FALSE. It
// must still post the shutdown command, leave the lock word held and raise the reset flag.
TEST(Reset, HeadThatNeverLeftVga) {
  MiniportMachine mm;
  mm.boot();
  HeadExtension& h = mm.head(0);
  // Counted after boot, so a difference later can only come from the reset.
  const size_t registerWrites = mm.board().head(0).registerWrites().size();
  EXPECT_EQ(mm.port().resetHardware(), FALSE);
  auto* words = static_cast<ULONG*>(h.commandBuffer.address);
  EXPECT_EQ(words[0], COMMAND_LOCK_HELD);
  EXPECT_EQ(words[1], COMMAND_SHUTDOWN);
  EXPECT_EQ(h.resetFlag, 1u);
  EXPECT_EQ(mm.board().head(0).registerWrites().size(), registerWrites);  // the board is not touched
  // Starts at 0, so the 1 checked below must have been written by the request.
  ULONG flag = 0;
  EXPECT_EQ(mm.request(IOCTL_BOARD_QUERY_RESET_FLAG, nullptr, 0, &flag, 4).Status, NO_ERROR);
  EXPECT_EQ(flag, 1u);
}

TEST(Reset, NativeHeadGoesBackToVgaWithItsPalette) {
  MiniportMachine mm;
  mm.boot();
  ASSERT_EQ(DisplayEnable(mm, 1), NO_ERROR);
  EXPECT_EQ(mm.head(0).decodeState, DECODE_NATIVE);
  EXPECT_EQ(mm.board().head(0).vgaWindowBase(), 0x100000u);
  // TRUE here and FALSE in the test above: the difference is a head that was in native operation
  // and had to be switched back.
  EXPECT_EQ(mm.port().resetHardware(), TRUE);
  EXPECT_EQ(mm.head(0).decodeState, DECODE_VGA);
  EXPECT_EQ(mm.board().head(0).vgaWindowBase(), 0xA0000u);
  sim::Rgb640Dac& dac = mm.board().head(0).dac();
  // Entries 1, 8 and 14 are samples with different channel values, so a shifted table or swapped
  // channels would show.
  EXPECT_EQ(dac.palette(1), (std::array<uint8_t, 3>{0x00, 0x00, 0x8F}));
  EXPECT_EQ(dac.palette(8), (std::array<uint8_t, 3>{0x82, 0x82, 0x82}));
  EXPECT_EQ(dac.palette(14), (std::array<uint8_t, 3>{0xFF, 0xFF, 0x00}));
}

TEST(Reset, ALockNeverReleasedDoesNotHangTheReset) {
  MiniportMachine mm;
  mm.boot();
  // Taken before the reset, so the reset finds the lock held and nobody will free it. The test
  // ends only if the wait for it is bounded. The head is still in VGA, hence FALSE, but the flag
  // must be set all the same.
  static_cast<ULONG*>(mm.head(0).commandBuffer.address)[0] = COMMAND_LOCK_HELD;  // a display driver that died
  EXPECT_EQ(mm.port().resetHardware(), FALSE);
  EXPECT_EQ(mm.head(0).resetFlag, 1u);
}

TEST(Reset, HeadWithoutCommandBuffer) {
  MiniportMachine mm(Machine::Defaults().heads({HeadAt(0, 12), HeadAt(0, 5, DEVICE_M1200_A)}));
  // The pool and both command buffers fail.
  mm.kernel().faults().failAfter(sim::KernelCall::MmAllocateContiguousMemory, 1, true);
  // The allocations happen during boot, so the fault has to be armed before this call. A failed
  // buffer must not fail the adapter search.
  mm.boot();
  ASSERT_EQ(mm.findStatus(), NO_ERROR);
  ASSERT_EQ(mm.head(1).commandBuffer.address, nullptr);
  // Head 1 has to be selected first, or the display enable would switch another head to native
  // operation.
  ULONG one = 1;
  ASSERT_EQ(mm.request(IOCTL_BOARD_SELECT_HEAD, &one, 4).Status, NO_ERROR);
  ASSERT_EQ(DisplayEnable(mm, 1), NO_ERROR);
  // One native head is enough for TRUE: head 0 stayed in VGA. Both heads still get their reset
  // flag, with or without a command buffer.
  EXPECT_EQ(mm.port().resetHardware(), TRUE);
  EXPECT_EQ(mm.head(0).resetFlag, 1u);
  EXPECT_EQ(mm.head(1).resetFlag, 1u);
  EXPECT_EQ(mm.head(1).decodeState, DECODE_VGA);
}

// By the second enable the registers hold native values. Saving them again would overwrite the VGA
// state, and the later disable would restore the wrong miscellaneous output value.
TEST(VgaDecode, ASecondSwitchToNativeKeepsTheSavedVgaState) {
  MiniportMachine mm;
  mm.boot();
  const uint8_t misc = mm.board().head(0).miscOutput();
  ASSERT_EQ(DisplayEnable(mm, 1), NO_ERROR);
  // Comparing the number of port writes also catches a write that stores the value already there.
  const size_t writes = mm.board().portWrites().size();
  ASSERT_EQ(DisplayEnable(mm, 1), NO_ERROR);  // already native: nothing happens
  EXPECT_EQ(mm.board().portWrites().size(), writes);
  ASSERT_EQ(DisplayEnable(mm, 0), NO_ERROR);
  EXPECT_EQ(mm.board().head(0).miscOutput(), misc);
  // Bit 5 of sequencer register 1 is the VGA screen-off bit.
  EXPECT_EQ(mm.board().head(0).sequencer(1) & 0x20, 0);  // screen on again
  EXPECT_EQ(mm.board().head(0).vgaWindowBase(), 0xA0000u);
  ASSERT_EQ(DisplayEnable(mm, 0), NO_ERROR);  // already VGA
  EXPECT_EQ(mm.board().head(0).miscOutput(), misc);
}

TEST(VgaDecode, WithoutIoDecodingTheWholeCommandWordComesBack) {
  // A second display, not the boot one: no I/O decoding, SERR enabled in the high byte.
  sim::HeadConfig head;
  // 0x0106 is memory decoding (bit 1), bus mastering (bit 2) and SERR (bit 8), with I/O decoding
  // (bit 0) clear. Native operation drops the high byte, giving 0x0006, so going back must restore
  // the saved word, not just the decode bits.
  head.commandWord(0x0106);
  MiniportMachine mm(Machine::Defaults().heads({head}));
  mm.boot();
  ASSERT_EQ(mm.findStatus(), NO_ERROR);
  EXPECT_EQ(mm.board().head(0).pci().command(), 0x0106);
  ASSERT_EQ(DisplayEnable(mm, 1), NO_ERROR);
  EXPECT_EQ(mm.board().head(0).pci().command(), 0x0006);
  ASSERT_EQ(DisplayEnable(mm, 0), NO_ERROR);
  EXPECT_EQ(mm.board().head(0).pci().command(), 0x0106);
}

TEST(Requests, HeadSelectionAndUnservedCodes) {
  MiniportMachine mm(Machine::Defaults().heads({HeadAt(0, 12), HeadAt(0, 5, DEVICE_M1200_A)}));
  mm.boot();
  ULONG count = 0;
  STATUS_BLOCK sb = mm.request(IOCTL_BOARD_QUERY_HEAD_COUNT, nullptr, 0, &count, 4);
  EXPECT_EQ(sb.Status, NO_ERROR);
  EXPECT_EQ(count, 2u);
  // With two heads the valid indices are 0 and 1, so 2 is the first one refused.
  ULONG index = 2;
  EXPECT_EQ(mm.request(IOCTL_BOARD_SELECT_HEAD, &index, 4).Status, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(mm.request(IOCTL_BOARD_SELECT_HEAD, &index, 3).Status, ERROR_INVALID_PARAMETER);
  index = 1;
  EXPECT_EQ(mm.request(IOCTL_BOARD_SELECT_HEAD, &index, 4).Status, NO_ERROR);
  EXPECT_EQ(mm.ext()->header.selectedHead, 1u);
  EXPECT_EQ(mm.request(0x2324E0).Status, ERROR_INVALID_PARAMETER);  // a private code without an entry
  EXPECT_EQ(mm.request(0x230414).Status, ERROR_INVALID_PARAMETER);  // a standard request not served
  EXPECT_EQ(mm.request(IOCTL_VIDEO_RESET_DEVICE).Status, NO_ERROR);
  // The answer needs two ULONGs, 8 bytes; a length of 7 is one byte short.
  ULONG modes[2];
  EXPECT_EQ(mm.request(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, modes, 7).Status, ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace
}  // namespace zelvac::test
