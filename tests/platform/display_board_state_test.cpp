// The board side of a submission: pending register groups of the record, then
// a pending clear into the window's buffers, then the stream's state packets.
#include <gtest/gtest.h>

#include <algorithm>

#include "display_driver_fixture.h"

using sim::BoardWriteSource;
using sim::DisplayError;

namespace {

// With this value in pendingGroups[0], the next submission writes the record's fragmentWord to R +
// 0x5C8, the register the first test watches.
constexpr uint32_t P13_TEXTURE_FRAGMENT = 0x080045C0;
constexpr uint32_t P13_SCISSOR_MODE = 0x7;
constexpr uint32_t CLEAR_DEPTH = 0x1, CLEAR_COLOR = 0x8, CLEAR_STENCIL = 0x10;

// The members initialise in declaration order and each needs an earlier one: the device context
// needs the window, the buffers and context need the device context, and s and R are read out of
// the context's reply. Reordering them would read uninitialised members.
class DisplayBoardTest : public zt::DisplayFixture {
 protected:
  HWND w = makeWindow(0, 0, 32, 24);
  HDC dc = GetDC(w);
  DmaBufferDescriptor d = getBuffers(dc);
  Context c = makeContext(dc);
  // A reference to the record the driver itself works on, not a copy. Tests put requests in
  // through it and see the driver's answers there, such as clearRequest going back to 0.
  SharedStateRecord& s = *c.reply.sharedState;
  uint32_t R = s.contextRegisterBase;

  // A submission of no packets (the record alone).
  int submitEmpty() { return submitWords(dc, d, c, {0}, static_cast<ULONG>(-4)); }
  sim::WindowSurface& surface() { return *driver.mutableSurface(w); }
  // Front and back get the same colour. The fill values used below (0x11111111, 0x123, 2) differ
  // from the clear values of requestClear, so a plane left alone can be told from a cleared one.
  void fill(uint32_t color, uint32_t depth, uint8_t stencil) {
    auto& f = surface();
    std::fill(f.front.begin(), f.front.end(), color);
    std::fill(f.back.begin(), f.back.end(), color);
    std::fill(f.depth.begin(), f.depth.end(), depth);
    std::fill(f.stencil.begin(), f.stencil.end(), stencil);
  }
  // Fills in the record and nothing more; the clear happens at the next submission. Right and
  // bottom are one past the last pixel, so 0, 0, 32, 24 covers the whole window.
  void requestClear(uint32_t mask, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t writeMask = 0xFFFFFFFF) {
    s.clearRequest = SSR_CLEAR_PARTIAL;
    s.clearMask = mask;
    s.clearColor = 0xFF00FF00;
    s.clearDepth = 0x7FFFFF;
    s.clearStencil = 5;
    s.clearWriteMask = writeMask;
    s.clearLeft = l, s.clearTop = t, s.clearRight = r, s.clearBottom = b;
    s.mainUpdateLocation = 2;
  }
  // Rows are stored one after the other from the top: (6, 6) in the 32-wide window is element 6 *
  // 32 + 6 = 198. The coordinates are not checked against the window.
  uint32_t px(int x, int y) { return surface().front[static_cast<size_t>(y) * surface().width + x]; }
  size_t at(int x, int y) { return static_cast<size_t>(y) * surface().width + x; }
  // Nine data words fill consecutive registers from R + 0x5C0, so the third, the fragment word,
  // lands at byte offset 8. Being static, the function cannot use the member R and takes the base
  // as a parameter.
  static zt::Stream fragmentPacket(uint32_t R, uint32_t fragment) {
    zt::Stream st;
    st.packet(R + 0x5C0, 0xFE, {1, 2, fragment, 0, 3, 0, 4, 0, 5});
    return st;
  }
};

// The record and the packet give the same register different values, 0x10000004 and 0x10000007, so
// the list of writes shows both that each arrived and which came first.
TEST_F(DisplayBoardTest, PendingGroupsLoadBeforeThePacketsAndOnlyOnce) {
  s.fragmentWord = 0x10000004;
  s.pendingGroups[0] = P13_TEXTURE_FRAGMENT;
  auto st = fragmentPacket(R, 0x10000007);
  ASSERT_EQ(submitWords(dc, d, c, st.words), 1);
  auto writes = driver.boardWrites();
  std::vector<uint32_t> fragmentValues;
  std::vector<BoardWriteSource> sources;
  // Value and source are pushed together, so equal indices in the two vectors describe the same
  // write.
  for (const auto& wr : writes)
    if (wr.address == R + 0x5C0 + 8) fragmentValues.push_back(wr.value), sources.push_back(wr.source);
  ASSERT_EQ(fragmentValues.size(), 2u);
  EXPECT_EQ(fragmentValues[0], 0x10000004u);
  EXPECT_EQ(sources[0], BoardWriteSource::SharedState);
  EXPECT_EQ(fragmentValues[1], 0x10000007u);
  EXPECT_EQ(sources[1], BoardWriteSource::Packet);
  EXPECT_EQ(driver.boardRegister(R + 0x5C0 + 8), 0x10000007u);
  EXPECT_EQ(s.pendingGroups[0], 0u);
  // The next submission finds nothing pending.
  size_t before = driver.boardWrites().size();
  ASSERT_EQ(submitEmpty(), 1);
  EXPECT_EQ(driver.boardWrites().size(), before);
  EXPECT_EQ(driver.log().errors.size(), 0u);
}

TEST_F(DisplayBoardTest, ClearComesBeforeThePacketsOfTheSubmissionThatFindsIt) {
  fill(0x11111111, 0x123, 2);
  requestClear(CLEAR_COLOR, 0, 0, 32, 24);
  auto st = fragmentPacket(R, 0x10000000);
  ASSERT_EQ(submitWords(dc, d, c, st.words), 1);
  auto clears = driver.boardClears();
  ASSERT_EQ(clears.size(), 1u);
  auto writes = driver.boardWrites();
  // Starts at the total count, which stands for no packet write found.
  size_t firstPacketWrite = writes.size();
  for (size_t k = 0; k < writes.size(); ++k)
    if (writes[k].source == BoardWriteSource::Packet) {
      firstPacketWrite = k;
      break;
    }
  // writesBefore counts the register writes made ahead of the clear. If the first packet write has
  // index 5, a count of 5 or less puts the clear before it, while 6 would mean a packet word had
  // already reached the board.
  EXPECT_LE(clears[0].writesBefore, firstPacketWrite);
  EXPECT_EQ(px(0, 0), 0xFF00FF00u);
  EXPECT_EQ(s.clearRequest, 0u);
  ASSERT_EQ(submitEmpty(), 1);
  EXPECT_EQ(driver.boardClears().size(), 1u);  // carried out once
}

TEST_F(DisplayBoardTest, ClearHonoursRectangleScissorWriteMaskAndBuffers) {
  struct Row {
    const char* what;
    uint32_t mask;
    int32_t rect[4];
    uint32_t writeMask;
    bool scissor;
    uint32_t inside;       // colour expected at (6, 6)
    uint32_t depthInside;  // depth at (6, 6)
    uint8_t stencilInside;
  };
  ASSERT_TRUE(surface().hasDepth && surface().hasStencil);  // format 1 has depth and stencil planes
  // The write mask works bit by bit: (old & ~mask) | (clear & mask). For the second row that is
  // 0x11001111 | (0xFF00FF00 & 0x00FF0000) = 0x11001111, since the clear colour has 00 in that
  // byte.
  const Row rows[] = {
      {"colour only", CLEAR_COLOR, {0, 0, 32, 24}, 0xFFFFFFFF, false, 0xFF00FF00, 0x123, 2},
      {"green byte only", CLEAR_COLOR, {0, 0, 32, 24}, 0x00FF0000, false, 0x11001111, 0x123, 2},
      {"depth and stencil", CLEAR_DEPTH | CLEAR_STENCIL, {0, 0, 32, 24}, 0xFFFFFFFF, false, 0x11111111, 0x7FFFFF, 5},
      {"clipped to the drawable", CLEAR_COLOR, {-10, -10, 400, 400}, 0xFFFFFFFF, false, 0xFF00FF00, 0x123, 2},
      {"inside the scissor", CLEAR_COLOR, {0, 0, 32, 24}, 0xFFFFFFFF, true, 0xFF00FF00, 0x123, 2},
  };
  for (const auto& r : rows) {
    fill(0x11111111, 0x123, 2);
    requestClear(r.mask, r.rect[0], r.rect[1], r.rect[2], r.rect[3], r.writeMask);
    if (r.scissor) {
      // Inclusive edges: columns 4-9, rows 5-7.
      s.scissorRight = 9 * 16, s.scissorBottom = 7 * 16, s.scissorLeft = 4 * 16, s.scissorTop = 5 * 16;
      // Scissor fields changed in the record reach the board when their group is pending. Groups
      // load before the clear, so this scissor already limits the clear of the same submission.
      s.pendingGroups[0] = P13_SCISSOR_MODE;
    }
    ASSERT_EQ(submitEmpty(), 1) << r.what;
    EXPECT_EQ(px(6, 6), r.inside) << r.what;
    if (surface().hasDepth) {
      EXPECT_EQ(surface().depth[at(6, 6)], r.depthInside) << r.what;
    }
    if (surface().hasStencil) {
      EXPECT_EQ(surface().stencil[at(6, 6)], r.stencilInside) << r.what;
    }
    // These four pixels lie one step outside each edge of the scissor, so an edge wrong by one
    // pixel shows up.
    if (r.scissor) {
      EXPECT_EQ(px(3, 6), 0x11111111u) << r.what;
      EXPECT_EQ(px(10, 6), 0x11111111u) << r.what;
      EXPECT_EQ(px(6, 4), 0x11111111u) << r.what;
      EXPECT_EQ(px(6, 8), 0x11111111u) << r.what;
      // Put the scissor back to the whole window for the rows after.
      s.scissorRight = 31 * 16, s.scissorBottom = 23 * 16, s.scissorLeft = 0, s.scissorTop = 0;
      s.pendingGroups[0] = P13_SCISSOR_MODE;
      // The board keeps its scissor between submissions, so restoring the record is not enough.
      // The clear request is already used up, so this submission loads the scissor and clears
      // nothing.
      ASSERT_EQ(submitEmpty(), 1);
    }
  }
  EXPECT_EQ(driver.log().errors.size(), 0u);
}

TEST_F(DisplayBoardTest, StencilClearHonoursTheStencilWriteMaskWhileTheStencilTestIsOn) {
  struct Row {
    const char* what;
    uint32_t stencilEnable, ancillaryWriteMask;
    uint8_t stencilInside;  // 2 old, 5 cleared
  };
  // Bit 28 + n of the mask lets stencil plane n be written, giving (2 & ~planes) | (5 & planes).
  // Planes 0 and 1 give 0 | 1 = 1; planes 2 and 3 give 2 | 4 = 6.
  const Row rows[] = {
      {"test on, planes 0 and 1", 1, 0x30000000 | 0x0FFF0FFF, 1},
      {"test on, planes 2 and 3", 1, 0xC0000000, 6},
      {"test on, no plane", 1, 0x0FFF0FFF, 2},
      {"test off: the mask is not on the board, every plane", 0, 0x0FFF0FFF, 5},
  };
  ASSERT_TRUE(surface().hasStencil);
  for (const auto& r : rows) {
    fill(0x11111111, 0x123, 2);
    s.stencilEnable = r.stencilEnable;
    s.ancillaryWriteMask = r.ancillaryWriteMask;
    s.pendingGroups[2] = 0x80000;  // the stencil and ancillary words
    requestClear(CLEAR_STENCIL, 0, 0, 32, 24);
    ASSERT_EQ(submitEmpty(), 1) << r.what;
    EXPECT_EQ(surface().stencil[at(6, 6)], r.stencilInside) << r.what;
    EXPECT_EQ(px(6, 6), 0x11111111u) << r.what;
  }
  EXPECT_EQ(driver.log().errors.size(), 0u);
}

TEST_F(DisplayBoardTest, MalformedStatePacketsAreRejectedAndWriteNothing) {
  zt::Stream st;
  st.packet(R + 0x5C0, 0xFE, {1, 2, 3});  // the block takes 9 words
  // A malformed packet does not fail the submission: the answer is still 1 and the fault goes to
  // the log.
  ASSERT_EQ(submitWords(dc, d, c, st.words), 1);
  EXPECT_EQ(errors(DisplayError::PartialStateBlock), 1u);
  // Even the registers for which the packet did bring words stay unwritten; the block is taken
  // whole or not at all.
  EXPECT_FALSE(driver.boardRegister(R + 0x5C0).has_value());
}

}  // namespace
