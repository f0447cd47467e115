// Stippled lines as the board receives them: the dashes of a software
// stipple (one packet for a single-pixel dash on a thin line, two for any
// other, the pattern carried from segment to segment), the nudge off the
// rising diagonal, and the phase of a board-stippled line.
#include "oglnt/zira/line_stipple.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "oglnt/zira/output_engine.h"
#include "tests/support/stage_fixture.h"

namespace {

using stagetest::StageFixture;

constexpr ULONG kBase = 0x00040000;
constexpr ULONG kW0 = kBase + 0x200, kW1 = kBase + 0x240, kW2 = kBase + 0x280;
constexpr ULONG kLine = 0x62;
constexpr size_t kDmaWords = 4096;

// Reads the word's bits as a float instead of converting its value, so 0x41200000 gives 10.
float asFloat(ULONG w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

struct Packet {
  ULONG window;  // the window's address
  float x, y;
  ULONG trigger;
};

// Each test builds one of these, sends segments through warpfLineStipple and reads the result back
// with packets(). The write pointer is not rewound between segments, so packets() returns
// everything since construction and a later segment's packets follow the earlier ones.
struct Stipple : StageFixture {
  std::vector<ULONG> dma = std::vector<ULONG>(kDmaWords, 0xCCCCCCCC);
  Stipple(ULONG repeat, ULONG pattern, bool board = false) {
    pipe->registerBase = kBase;
    pipe->vertexWindows[0] = kW0, pipe->vertexWindows[1] = kW1, pipe->vertexWindows[2] = kW2;
    pipe->format = HardwareVertexFormat{10, 8, 0};
    // The pipe holds raw pointers into dma, so the vector must not be resized from here on. W
    // starts one word past the place of the first packet's address, which is what packets() relies
    // on to see an empty buffer.
    pipe->dma.W = dma.data() + 2;
    pipe->dma.L = pipe->dma.lastPacket = dma.data();
    pipe->dma.hardLimit = reinterpret_cast<ULONG_PTR>(dma.data() + kDmaWords) - 832;
    pipe->lineWidth = 1.0f;
    pipe->lineStippleRepeat = repeat;
    pipe->lineStipplePattern = pattern;
    if (board) pipe->pipeFlags[1] |= PIPE1_HARDWARE_STIPPLE;
  }
  StippleEnd end(float x, float y, ULONG window) const {
    StippleEnd e{};
    e.x = x, e.y = y;
    e.color[0] = e.color[1] = e.color[2] = e.color[3] = 256;
    e.window = window;
    return e;
  }
  std::vector<Packet> packets() const {
    std::vector<Packet> out;
    // A packet is an address word, a word whose low byte is the count n, and n data words, so the
    // next one begins n + 2 words on.
    for (const ULONG* p = dma.data() + 1; p + 1 < pipe->dma.W; p += (p[1] & 0xFF) + 2) {
      const ULONG n = p[1] & 0xFF;
      // The data is placed to end at the window's sixteenth word, so a shorter packet starts
      // higher: with n = 10 the address is 24 bytes above the window, and taking that off gives
      // the window back.
      const ULONG window = p[0] - (16 - n) * 4;
      out.push_back({window, asFloat(p[1 + n - 3]), asFloat(p[1 + n - 2]), p[1 + n]});
    }
    return out;
  }
};

TEST(LineStipple, FactorThreeHalfPatternGivesOneDashAndRestartsTheNextSegmentAtBitZero) {
  Stipple s(3, 0x00FF);
  s.pipe->pipeFlags[1] |= PIPE1_STIPPLE_RESTART;
  // Eight set bits of three pixels each make a dash of 24, from 10 to 34. The 48 pixels of the
  // segment are exactly one pass of the 16 bits.
  warpfLineStipple(s.pipe.get(), kLine, s.end(10, 5, kW0), s.end(58, 5, kW1));
  const auto p = s.packets();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].window, kW0);
  EXPECT_FLOAT_EQ(p[0].x, 10);
  EXPECT_EQ(p[0].trigger, 0u);
  EXPECT_EQ(p[1].window, kW1);
  EXPECT_FLOAT_EQ(p[1].x, 34);
  EXPECT_EQ(p[1].trigger, kLine);
  EXPECT_EQ(s.pipe->stippleBitIndex, 0u);
  EXPECT_EQ(s.pipe->stippleConsumed, 0.0f);
}

TEST(LineStipple, TheSegmentsOfAStripCarryThePatternOn) {
  Stipple s(3, 0x00FF);
  // 10 pixels, then 20: the first dash of 24 runs over into the second.
  warpfLineStipple(s.pipe.get(), kLine, s.end(0, 5, kW0), s.end(10, 5, kW1));
  // Ten pixels at three per bit use up bits 0 to 2 and one pixel of bit 3.
  EXPECT_EQ(s.pipe->stippleBitIndex, 3u);
  EXPECT_FLOAT_EQ(s.pipe->stippleConsumed, 1.0f);
  warpfLineStipple(s.pipe.get(), kLine, s.end(10, 5, kW0), s.end(30, 5, kW1));
  const auto p = s.packets();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_FLOAT_EQ(p[2].x, 10);
  EXPECT_FLOAT_EQ(p[3].x, 24) << "the dash ends 24 pixels from the strip's start";
  // Thirty pixels in all make ten whole bits, with nothing left over.
  EXPECT_EQ(s.pipe->stippleBitIndex, 10u);
  EXPECT_FLOAT_EQ(s.pipe->stippleConsumed, 0.0f);
}

TEST(LineStipple, ASinglePixelDashOnAThinLineIsOnePointPacket) {
  const struct {
    const char* name;
    float width;
    ULONG firstWindow;
    size_t packets;
    ULONG trigger;
  } rows[] = {{"width 1, window 0", 1, kW0, 1, 1},
              {"width 1, window 1", 1, kW1, 1, 5},
              {"width 1, window 2", 1, kW2, 1, 9},
              {"width 2", 2, kW0, 2, kLine}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Stipple s(1, 0x0001);  // one pixel on, fifteen off
    s.pipe->lineWidth = r.width;
    // From 3 to 19 is 16 pixels, one pass of the pattern, so the only dash is the pixel at 3. In
    // the one-packet rows the trigger is 1 plus 4 times the index of the first end's window.
    warpfLineStipple(s.pipe.get(), kLine, s.end(3, 5, r.firstWindow), s.end(19, 5, kW1));
    const auto p = s.packets();
    ASSERT_EQ(p.size(), r.packets);
    EXPECT_EQ(p.back().trigger, r.trigger);
    EXPECT_FLOAT_EQ(p[0].x, 3);
  }
}

// The rows fit a test on dx - dy, not on the angle: the flat line of length 0.05 is moved because
// its difference is small, while the flat line of length 10 is left alone.
TEST(LineStipple, LinesNearTheRisingDiagonalMoveOffIt) {
  const struct {
    const char* name;
    float dx, dy;
    float shift;
  } rows[] = {{"45 degrees up", 10, 10, 0.06125f},
              {"almost flat, short", 0.05f, 0, -0.06125f},
              {"45 degrees down", 10, -10, 0},
              {"flat", 10, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Bit 0 is set, so the first packet is the segment's own start and its y shows the shift
    // directly.
    Stipple s(1, 0x7FFF);
    s.pipe->lineWidth = 2;
    warpfLineStipple(s.pipe.get(), kLine, s.end(20, 20, kW0), s.end(20 + r.dx, 20 + r.dy, kW1));
    const auto p = s.packets();
    ASSERT_FALSE(p.empty());
    EXPECT_FLOAT_EQ(p[0].y, 20 + r.shift);
  }
}

TEST(LineStipple, BoardStippleSendsThePhaseAndKeepsTheLengthDrawn) {
  Stipple s(1, 0x0F0F, true);
  warpfLineStipple(s.pipe.get(), kLine, s.end(5, 7, kW0), s.end(20, 7, kW1));
  auto p = s.packets();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].trigger, 0u);
  // The phase sits above bit 20 of the closing trigger. It is the start x less the length already
  // drawn: 5 - 0 here, and 20 - 15 for the next segment.
  EXPECT_EQ(p[1].trigger, kLine | 5u << 20);
  EXPECT_FLOAT_EQ(s.pipe->stippleConsumed, 15);
  // The next segment goes on: at x = 20 the board's count is 15 again.
  warpfLineStipple(s.pipe.get(), kLine, s.end(20, 7, kW0), s.end(26, 7, kW1));
  p = s.packets();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[3].trigger, kLine | 5u << 20);
  EXPECT_FLOAT_EQ(s.pipe->stippleConsumed, 21);
  // Backwards: the count runs the other way from the phase.
  warpfLineStipple(s.pipe.get(), kLine, s.end(26, 7, kW0), s.end(10, 7, kW1));
  p = s.packets();
  // The remainder applies to 21 alone, giving 26 + 5 = 31; counting down from 31, x = 26 is again
  // at count 5.
  EXPECT_EQ(p[5].trigger >> 20, 26u + 21 % 16);
  // No length on the major axis: nothing is sent, nothing moves.
  warpfLineStipple(s.pipe.get(), kLine, s.end(10, 7, kW0), s.end(10.01f, 7, kW1));
  EXPECT_EQ(s.packets().size(), 6u);
  // 21 plus the 16 pixels of the backward segment; the length drawn grows whichever way a line
  // runs.
  EXPECT_FLOAT_EQ(s.pipe->stippleConsumed, 37);
}

TEST(LineStipple, RepeatFactorsThePowersOfTwoGoToTheBoard) {
  // The code is the base-two logarithm of the factor, 0 for 1 up to 8 for 256. Any other factor
  // tried here returns BOARD_STIPPLE_CODES, which is no valid code.
  const ULONG want[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
  for (ULONG code = 0; code < 9; ++code) EXPECT_EQ(warpfBoardStippleCode(want[code]), code);
  for (ULONG other : {3u, 5u, 6u, 7u, 100u, 255u}) EXPECT_EQ(warpfBoardStippleCode(other), BOARD_STIPPLE_CODES);
}

}  // namespace
