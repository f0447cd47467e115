// The engine behind the display driver: a submission's packets draw into the
// window's buffers at the window's place on the screen, in command order
// with the clear the record carries, and a machine told not to draw takes
// the same submissions without drawing.
#include <cstring>
#include <limits>

#include "board/board.h"
#include "display_driver_fixture.h"

namespace {

uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

class DisplayEngine : public zt::DisplayFixture {
 protected:
  explicit DisplayEngine(sim::MachineConfig config = sim::Machine::Defaults())
      : zt::DisplayFixture(std::move(config)) {}

  static constexpr LONG X = 30, Y = 40, WW = 16, WH = 12;
  HWND w = makeWindow(X, Y, WW, WH);
  HDC dc = GetDC(w);
  DmaBufferDescriptor d = getBuffers(dc);
  Context c = makeContext(dc);
  SharedStateRecord& s = *c.reply.sharedState;
  uint32_t R = s.contextRegisterBase;

  // A triangle pair covering window pixels [x0, x1) x [y0, y1) (top-down),
  // given in screen pixels as the driver sends them.
  void rect(zt::Stream& st, float x0, float y0, float x1, float y1, float red) {
    auto v = [&](int window, float x, float y, uint32_t trigger) {
      st.packet(R + 0x200 + 0x40 * window + 0x20, 0x80,
                {bits(256), bits(red * 256), 0, 0, bits(X + x + 0.063f), bits(Y + y - 0.001f), bits(0.5f), trigger});
    };
    v(0, x0, y0, 0), v(1, x1, y0, 0), v(2, x1, y1, 3);
    v(1, x0, y1, 3);
  }
  uint32_t px(int x, int y) { return driver.surface(w)->front[static_cast<size_t>(y) * WW + x]; }
};

TEST_F(DisplayEngine, ASubmissionDrawsIntoTheWindowAtItsPlaceOnTheScreen) {
  s.mainUpdateLocation = 2;
  zt::Stream st;
  rect(st, 2, 3, 6, 8, 1.0f);
  ASSERT_EQ(submitWords(dc, d, c, st.words), 1);
  EXPECT_EQ(px(2, 3), 0xFFFF0000u);
  EXPECT_EQ(px(5, 7), 0xFFFF0000u);
  EXPECT_EQ(px(6, 7), 0u);
  EXPECT_EQ(px(1, 3), 0u);
  EXPECT_EQ(driver.engineLog().count(sim::PrimitiveKind::Triangle), 2u);
  EXPECT_EQ(driver.engineLog().fragmentsWritten, 20u);
  EXPECT_TRUE(driver.log().errors.empty());
}

// Textured primitives read the first head's texture memory (BAR1), at the
// level address the mip base level block gives: a 2 x 2 texture of 32-bit
// texels at row 3, byte 96, replacing the fragment's colour.
TEST_F(DisplayEngine, TexturedPrimitivesReadTheBoardsTextureMemory) {
  s.mainUpdateLocation = 2;
  sim::BoardHead& head = m.part<sim::Board>().head(0);
  constexpr uint32_t kRowBytes = 16384, kRow = 3, kByte = 96;
  uint8_t* level = head.hostMemory(head.pci().barBase(1) + kRow * kRowBytes + kByte, kRowBytes + 8);
  ASSERT_NE(level, nullptr);
  const uint32_t texel = 0xFF00FF00;  // green, in every texel
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) std::memcpy(level + j * kRowBytes + 4 * i, &texel, 4);
  zt::Stream st;
  std::vector<uint32_t> mip(13, 0);
  mip[0] = kRow << 14 | kByte;
  st.packet(R + 0x500, 0xFE, mip);
  // The driver's codes: texturing on, 2-D, 32-bit ARGB texels, log2 sizes
  // 1 and 1, replace; the plain fragment word.
  constexpr uint32_t kTextureOn = 0x80000000, kTwoD = 0x40000, kArgb8888 = 0xD003000, kSizes = 1 << 8 | 1 << 4,
                     kReplace = 0x18000, kPlainFragment = 0x10000000;
  st.packet(R + 0x5C0, 0, {kTextureOn | kTwoD | kArgb8888 | kSizes | kReplace, 0, kPlainFragment, 0, 0, 0, 0, 0, 0});
  rect(st, 2, 3, 6, 8, 1.0f);
  ASSERT_EQ(submitWords(dc, d, c, st.words), 1);
  EXPECT_EQ(px(3, 4), texel);
  EXPECT_EQ(driver.engineLog().textured, 2u);
  EXPECT_TRUE(driver.engineLog().refusals.empty());
}

TEST_F(DisplayEngine, TheRecordsClearComesBeforeTheSubmissionsPackets) {
  zt::Stream first;
  rect(first, 0, 0, WW, WH, 1.0f);
  ASSERT_EQ(submitWords(dc, d, c, first.words), 1);
  // The clear handed over after the first submission, then a smaller rectangle.
  s.clearRequest = SSR_CLEAR_PARTIAL;
  s.clearMask = 0x8;
  s.clearColor = 0xFF0000FF;
  s.clearWriteMask = 0xFFFFFFFF;
  s.clearLeft = X, s.clearTop = Y, s.clearRight = X + WW, s.clearBottom = Y + WH;
  zt::Stream second;
  rect(second, 0, 0, 4, 4, 0.5f);
  ASSERT_EQ(submitWords(dc, d, c, second.words), 1);
  EXPECT_EQ(px(1, 1), 0xFF800000u);
  EXPECT_EQ(px(10, 10), 0xFF0000FFu);
  EXPECT_EQ(driver.engineLog().clears, 1u);
}

// The record's clear rectangle is the application's memory: edges near the
// ends of the 32-bit range clear what of the window they contain and nothing
// beyond it.
TEST_F(DisplayEngine, AClearRectangleAtTheEndsOfTheRangeStaysInTheWindow) {
  constexpr LONG kMost = std::numeric_limits<LONG>::max(), kLeast = std::numeric_limits<LONG>::min();
  struct Case {
    const char* what;
    LONG left, top, right, bottom;
    uint64_t clears;  // the window is wholly inside the rectangle, or outside it
  } cases[] = {
      {"the whole range", kLeast, kLeast, kMost, kMost, 1},
      {"from just above the least edge", kLeast + 9, kLeast + 9, X + WW, Y + WH, 1},
      {"wholly past the greatest edge", kMost - 5, kMost - 5, kMost, kMost, 0},
      {"ending before the least edge could", kLeast, kLeast, kLeast + 3, kLeast + 3, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    driver.resetBoard();
    driver.mutableSurface(w)->resize(0, 0);
    driver.mutableSurface(w)->resize(WW, WH);
    s.clearRequest = SSR_CLEAR_PARTIAL;
    s.clearMask = 0x8;
    s.clearColor = 0xFF00FF00;
    s.clearWriteMask = 0xFFFFFFFF;
    s.clearLeft = k.left, s.clearTop = k.top, s.clearRight = k.right, s.clearBottom = k.bottom;
    zt::Stream control;
    control.packet(R + 0x600, 0xFE, {0});
    ASSERT_EQ(submitWords(dc, d, c, control.words), 1);
    const uint32_t expected = k.clears != 0 ? 0xFF00FF00u : 0u;
    EXPECT_EQ(px(0, 0), expected);
    EXPECT_EQ(px(WW - 1, WH - 1), expected);
    EXPECT_EQ(driver.engineLog().clears, k.clears);
    EXPECT_EQ(driver.surface(w)->front.size(), static_cast<size_t>(WW) * WH);
  }
}

class DisplayEngineNotDrawing : public DisplayEngine {
 protected:
  DisplayEngineNotDrawing() : DisplayEngine(sim::Machine::Defaults().engineDraws(false)) {}
};

TEST_F(DisplayEngineNotDrawing, TakesTheSubmissionWithoutDrawing) {
  zt::Stream st;
  rect(st, 0, 0, WW, WH, 1.0f);
  ASSERT_EQ(submitWords(dc, d, c, st.words), 1);
  EXPECT_EQ(driver.log().packets.size(), 4u);
  EXPECT_EQ(px(3, 3), 0u);
  EXPECT_EQ(driver.engineLog().fragmentsWritten, 0u);
  EXPECT_TRUE(driver.log().errors.empty());
}

class DisplayEngineNotReading : public DisplayEngine {
 protected:
  DisplayEngineNotReading() : DisplayEngine(sim::Machine::Defaults().engineReadsPackets(false)) {}
};

TEST_F(DisplayEngineNotReading, TakesTheSubmissionUnread) {
  zt::Stream st;
  rect(st, 0, 0, WW, WH, 1.0f);
  ASSERT_EQ(submitWords(dc, d, c, st.words), 1);
  ASSERT_EQ(driver.log().submissions.size(), 1u);
  EXPECT_EQ(driver.log().submissions[0].byteLength, 4 * st.words.size());
  EXPECT_TRUE(driver.log().packets.empty());
  EXPECT_EQ(px(3, 3), 0u);
  EXPECT_EQ(driver.engineLog().fragmentsWritten, 0u);
  EXPECT_TRUE(driver.log().errors.empty());
}

}  // namespace
