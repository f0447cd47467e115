// glAccum and the accumulation buffer on a context of the board: the values
// the buffer stores and the pixels a return writes, for white and black
// pixels of 8-bit colour components (worked out by hand from 32767 / 255 as a
// single-precision float, 128.49803); the operations that leave the buffer
// alone or empty it; sums that stay at the ends of the range; the scissor
// box; the errors; and a return whose block cannot be had.
#include <cstring>
#include <vector>

#include "allocation_walk.h"
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"
#include "oglnt/accumulation.h"
#include "oglnt/context_flags.h"
#include "state_command_fixture.h"

namespace oglt {
namespace {

constexpr int FORMAT_DOUBLE_NO_ACCUM = 3;  // double-buffered RGBA without accumulation bits

class AccumulationTest : public StateCommandTest {
 protected:
  void SetUp() override {
    StateCommandTest::SetUp();
    ASSERT_NE(current(), nullptr);
    ASSERT_TRUE(gc_->visual.accumPresent);
  }
  // Fills the colour buffer with one colour.
  static void fill(float r, float g, float b, float a) {
    glcltClearColor(r, g, b, a);
    glcltClear(GL_COLOR_BUFFER_BIT);
  }
  // The stored components of the pixel at (x, y), rows from the bottom.
  std::vector<int> stored(int x, int y) const {
    const auto* base = reinterpret_cast<const int16_t*>(gc_->accumBuffer.base);
    const int16_t* p = base + (static_cast<size_t>(y) * gc_->accumBuffer.rowLength + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  // The colour buffer's pixel at (x, y) as bytes red, green, blue, alpha.
  std::vector<int> pixel(int x, int y) const {
    float rgba[4];
    _cw_readSpan(gc_, gc_->readBuffer, x, y, 1, rgba);
    return {static_cast<int>(rgba[0] * 255 + 0.5f), static_cast<int>(rgba[1] * 255 + 0.5f),
            static_cast<int>(rgba[2] * 255 + 0.5f), static_cast<int>(rgba[3] * 255 + 0.5f)};
  }
};

TEST_F(AccumulationTest, LoadAndReturnOfWhiteAndBlack) {
  fill(1, 1, 1, 1);
  glcltAccum(GL_LOAD, 1.0f);
  EXPECT_EQ(stored(5, 5), (std::vector<int>{32766, 32766, 32766, 32766}));
  fill(0, 0, 0, 0);
  glcltAccum(GL_RETURN, 1.0f);
  EXPECT_EQ(pixel(5, 5), (std::vector<int>{254, 254, 254, 254}));
  fill(0, 0, 0, 0);
  glcltAccum(GL_LOAD, 1.0f);
  EXPECT_EQ(stored(7, 3), (std::vector<int>{0, 0, 0, 0}));
  glcltAccum(GL_RETURN, 1.0f);
  EXPECT_EQ(pixel(7, 3), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_FALSE(testFlag(gc_, CF_ACCUM_IN_PROGRESS));
}

TEST_F(AccumulationTest, OperationsThatKeepOrEmptyTheBuffer) {
  fill(1, 0.5f, 0, 1);
  glcltAccum(GL_LOAD, 0.5f);
  const auto loaded = stored(2, 2);
  EXPECT_EQ(loaded[2], 0);
  glcltAccum(GL_ADD, 0.0f);
  EXPECT_EQ(stored(2, 2), loaded);
  glcltAccum(GL_MULT, 1.0f);
  EXPECT_EQ(stored(2, 2), loaded);
  glcltAccum(GL_MULT, 0.0f);
  EXPECT_EQ(stored(2, 2), (std::vector<int>{0, 0, 0, 0}));
  // The clear value, truncated: 0.5 of 32767 is 16383.5.
  glcltClearAccum(0.5f, -0.5f, 1.0f, -1.0f);
  glcltClear(GL_ACCUM_BUFFER_BIT);
  EXPECT_EQ(stored(9, 9), (std::vector<int>{16383, -16383, 32767, -32767}));
}

TEST_F(AccumulationTest, SumsStayAtTheEndsOfTheRange) {
  fill(1, 1, 1, 1);
  glcltAccum(GL_LOAD, 1.0f);
  glcltAccum(GL_ACCUM, 1.0f);
  EXPECT_EQ(stored(1, 1), (std::vector<int>{32767, 32767, 32767, 32767}));
  glcltAccum(GL_ADD, 1.0f);
  EXPECT_EQ(stored(1, 1), (std::vector<int>{32767, 32767, 32767, 32767}));
  glcltAccum(GL_ADD, -1.0f);
  glcltAccum(GL_ADD, -1.0f);
  glcltAccum(GL_ADD, -1.0f);
  EXPECT_EQ(stored(1, 1), (std::vector<int>{-32768, -32768, -32768, -32768}));
  glcltAccum(GL_RETURN, 1.0f);
  EXPECT_EQ(pixel(1, 1), (std::vector<int>{0, 0, 0, 0})) << "negative sums return as 0";
}

TEST_F(AccumulationTest, AddsBeyondAnyIntegerStayAtTheEndsOfTheRange) {
  struct Row {
    GLfloat value;
    int stored;
  };
  const Row rows[] = {{1e30f, 32767}, {-1e30f, -32768}, {1e10f, 32767}, {-3e9f, -32768}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    glcltClearAccum(0, 0, 0, 0);
    glcltClear(GL_ACCUM_BUFFER_BIT);
    glcltAccum(GL_ADD, r.value);
    EXPECT_EQ(stored(4, 4), (std::vector<int>{r.stored, r.stored, r.stored, r.stored}));
  }
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(AccumulationTest, TheScissorBoxBoundsEveryOperation) {
  glcltClearAccum(0, 0, 0, 0);
  glcltClear(GL_ACCUM_BUFFER_BIT);
  fill(1, 1, 1, 1);
  glcltEnable(GL_SCISSOR_TEST);
  glcltScissor(10, 10, 4, 4);
  glcltAccum(GL_LOAD, 1.0f);
  glcltDisable(GL_SCISSOR_TEST);
  EXPECT_EQ(stored(11, 11)[0], 32766);
  EXPECT_EQ(stored(9, 11)[0], 0);
  EXPECT_EQ(stored(14, 13)[0], 0);
  fill(0, 0, 0, 0);
  glcltEnable(GL_SCISSOR_TEST);
  glcltAccum(GL_RETURN, 1.0f);
  glcltDisable(GL_SCISSOR_TEST);
  EXPECT_EQ(pixel(12, 12)[0], 254);
  EXPECT_EQ(pixel(9, 12)[0], 0);
  EXPECT_EQ(pixel(12, 14)[0], 0);
}

TEST_F(AccumulationTest, ErrorsLeaveNothingPending) {
  glcltAccum(GL_ADD + 1, 1.0f);  // the enum after the last operation
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_FALSE(testFlag(gc_, CF_ACCUM_IN_PROGRESS));
  glcltBegin(GL_POINTS);
  glcltAccum(GL_LOAD, 1.0f);
  glcltEnd();
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_FALSE(testFlag(gc_, CF_ACCUM_IN_PROGRESS));
  ASSERT_NE(current(FORMAT_DOUBLE_NO_ACCUM), nullptr);
  ASSERT_FALSE(gc_->visual.accumPresent);
  glcltAccum(GL_LOAD, 1.0f);
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(AccumulationTest, AReturnWithoutItsBlockKeepsTheFrameAndTheEnables) {
  fill(1, 1, 1, 1);
  glcltAccum(GL_LOAD, 0.5f);
  fill(0, 0, 0, 0);
  glcltEnable(GL_BLEND);
  glcltEnable(GL_DEPTH_TEST);
  ASSERT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);
  glcltAccum(GL_RETURN, 1.0f);
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
  EXPECT_TRUE(glcltIsEnabled(GL_BLEND));
  EXPECT_TRUE(glcltIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(fb()->blendEnable, 1u);
  EXPECT_EQ(fb()->depthTestEnable, 1u);
  EXPECT_EQ(pixel(3, 3), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_FALSE(testFlag(gc_, CF_ACCUM_IN_PROGRESS));
  // And with the block, the enables come back on as well.
  glcltAccum(GL_RETURN, 1.0f);
  EXPECT_EQ(pixel(3, 3)[0], 127);
  EXPECT_EQ(fb()->blendEnable, 1u);
  EXPECT_EQ(fb()->depthTestEnable, 1u);
}

}  // namespace
}  // namespace oglt
