// The fragment and buffer state commands as an application, the pipeline and
// the board see them: the board encodings of every function, operation and
// factor, the values each command stores and hands to the frame-buffer
// object, the change bits and attribute items it raises (once, and nothing on
// a compared repeat), the register words the state becomes, and the errors
// that change nothing, glDrawBuffer's among them.
#include <bit>
#include <cstring>
#include <functional>
#include <limits>

#include "oglnt/context_flags.h"
#include "oglnt/enable_state.h"
#include "oglnt/fragment_state.h"
#include "oglnt/render_conditions.h"
#include "state_command_fixture.h"

namespace oglt {
namespace {

// Gives the command tests a suite of their own on a bound context. The encoding tests below are
// plain TESTs in another suite, since they call conversion functions that need no context and
// GoogleTest refuses a suite that mixes the two kinds.
class FragmentStateTest : public StateCommandTest {};

// ---------------------------------------------------------------------------
// Board encodings, written out from the board's register description.

TEST(FragmentEncodings, ComparisonFunctions) {
  // Alpha codes run backwards from 7 in the bits from 25 up: GL_LEQUAL is 3 past GL_NEVER, so 7 -
  // 3 = 4 and 4 << 25 is 0x8000000. The stencil code is the forward depth code shifted left by 16.
  // The reversed depth column swaps LESS with GREATER and LEQUAL with GEQUAL, and leaves the other
  // four alone.
  const struct {
    GLenum func;
    ULONG alpha, depth, depthReversed, stencil;
  } rows[] = {
      {GL_NEVER, 0xE000000, 4, 4, 0x40000},   {GL_LESS, 0xC000000, 7, 1, 0x70000},
      {GL_EQUAL, 0xA000000, 2, 2, 0x20000},   {GL_LEQUAL, 0x8000000, 5, 3, 0x50000},
      {GL_GREATER, 0x6000000, 1, 7, 0x10000}, {GL_NOTEQUAL, 0x4000000, 6, 6, 0x60000},
      {GL_GEQUAL, 0x2000000, 3, 5, 0x30000},  {GL_ALWAYS, 0, 0, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.func);
    EXPECT_EQ(boardAlphaFunc(r.func), r.alpha);
    EXPECT_EQ(boardDepthFunc(r.func, false), r.depth);
    EXPECT_EQ(boardDepthFunc(r.func, true), r.depthReversed);
    EXPECT_EQ(boardStencilFunc(r.func), r.stencil);
  }
  // The two neighbours of the valid range catch a bound that is off by one, and 0 a value far
  // below it.
  for (GLenum bad : {GLenum{GL_NEVER - 1}, GLenum{GL_ALWAYS + 1}, GLenum{0}}) {
    EXPECT_FALSE(boardAlphaFunc(bad));
    EXPECT_FALSE(boardDepthFunc(bad, false));
    EXPECT_FALSE(boardStencilFunc(bad));
  }
}

TEST(FragmentEncodings, StencilOperationsLogicOpsAndDrawBuffers) {
  const struct {
    GLenum op;
    ULONG index;
  } ops[] = {{GL_ZERO, 0}, {GL_KEEP, 1}, {GL_INVERT, 2}, {GL_REPLACE, 3}, {GL_INCR, 4}, {GL_DECR, 5}};
  for (const auto& o : ops) EXPECT_EQ(boardStencilOpIndex(o.op), o.index) << o.op;
  // GL_ONE is 1, right next to the valid GL_ZERO, and is a blend factor but no stencil operation.
  EXPECT_FALSE(boardStencilOpIndex(GL_ONE));

  EXPECT_EQ(boardLogicOp(GL_CLEAR), 0u);
  // The operation's distance from GL_CLEAR is repeated in all four bytes: GL_COPY is 3 past it,
  // which gives 0x03030303.
  EXPECT_EQ(boardLogicOp(GL_COPY), 0x03030303u);
  EXPECT_EQ(boardLogicOp(GL_XOR), 0x06060606u);
  EXPECT_EQ(boardLogicOp(GL_SET), 0x0F0F0F0Fu);
  EXPECT_FALSE(boardLogicOp(GL_SET + 1));

  // Without a back buffer the back modes fall to their front counterparts: GL_BACK_LEFT goes from
  // 9 to 8 and GL_BACK from 3 to 2. GL_LEFT and GL_RIGHT become the front left and front right
  // codes, and GL_FRONT_AND_BACK becomes plain front.
  const struct {
    GLenum mode;
    ULONG doubleBuffered, singleBuffered;
  } buffers[] = {{GL_NONE, 0, 0},       {GL_FRONT_LEFT, 8, 8},     {GL_FRONT_RIGHT, 6, 6}, {GL_BACK_LEFT, 9, 8},
                 {GL_BACK_RIGHT, 7, 6}, {GL_FRONT, 2, 2},          {GL_BACK, 3, 2},        {GL_LEFT, 4, 8},
                 {GL_RIGHT, 5, 6},      {GL_FRONT_AND_BACK, 16, 2}};
  for (const auto& b : buffers) {
    EXPECT_EQ(boardDrawBufferLocation(b.mode, true), b.doubleBuffered) << b.mode;
    EXPECT_EQ(boardDrawBufferLocation(b.mode, false), b.singleBuffered) << b.mode;
  }
  EXPECT_FALSE(boardDrawBufferLocation(GL_AUX0, true));
}

TEST(FragmentEncodings, BlendFactorsAndThePairsTheBoardBlends) {
  const struct {
    GLenum factor;
    // The same factor has different codes on the two sides, GL_ZERO being 1 as a source and 0 as a
    // destination, so the two conversions can't share a table.
    int source, destination;  // -1: not allowed on that side
  } factors[] = {
      {GL_ZERO, 1, 0},
      {GL_ONE, 2, 1},
      {GL_SRC_COLOR, -1, 2},
      {GL_ONE_MINUS_SRC_COLOR, -1, 3},
      {GL_SRC_ALPHA, 3, 4},
      {GL_ONE_MINUS_SRC_ALPHA, 4, 5},
      {GL_DST_ALPHA, 7, 6},
      {GL_ONE_MINUS_DST_ALPHA, 8, 7},
      {GL_DST_COLOR, 9, -1},
      {GL_ONE_MINUS_DST_COLOR, 10, -1},
      {GL_SRC_ALPHA_SATURATE, 11, -1},
  };
  for (const auto& f : factors) {
    SCOPED_TRACE(f.factor);
    // Presence is compared first and the value read only when there is one, because dereferencing
    // an empty optional is undefined.
    EXPECT_EQ(boardSrcBlend(f.factor).has_value(), f.source >= 0);
    if (f.source >= 0) {
      EXPECT_EQ(*boardSrcBlend(f.factor), static_cast<ULONG>(f.source));
    }
    EXPECT_EQ(boardDstBlend(f.factor).has_value(), f.destination >= 0);
    if (f.destination >= 0) {
      EXPECT_EQ(*boardDstBlend(f.factor), static_cast<ULONG>(f.destination));
    }
  }
  // The pairs the board cannot blend, by their rule.
  auto unsupported = [](GLenum s, GLenum d) {
    // Three cases: an inverted source colour as destination needs a zero source, an inverted
    // source alpha doesn't go with a source colour destination, and the saturating source takes
    // only a zero or one destination.
    return (d == GL_ONE_MINUS_SRC_COLOR && s != GL_ZERO) || (s == GL_ONE_MINUS_SRC_ALPHA && d == GL_SRC_COLOR) ||
           (s == GL_SRC_ALPHA_SATURATE && d != GL_ZERO && d != GL_ONE);
  };
  int pairs = 0, blended = 0;
  for (const auto& s : factors)
    for (const auto& d : factors) {
      // Skips combinations GL itself refuses. Nine factors remain as sources and eight as
      // destinations, hence the 72 pairs below.
      if (s.source < 0 || d.destination < 0) continue;
      ++pairs;
      blended += boardBlendsPair(s.factor, d.factor);
      EXPECT_EQ(boardBlendsPair(s.factor, d.factor), !unsupported(s.factor, d.factor)) << s.factor << " " << d.factor;
    }
  EXPECT_EQ(pairs, 72);
  // Inverted source colour fails with eight sources, but its pair with the saturating source is
  // counted among that source's six, which leaves 7. With the single alpha pair that makes 14
  // refused and 58 blended.
  EXPECT_EQ(blended, 72 - 7 - 1 - 6);
}

// ---------------------------------------------------------------------------
// The commands.

TEST_F(FragmentStateTest, AlphaFunctionOfFullAlphaKeepsFragmentsOfFullAlpha) {
  ASSERT_NE(current(), nullptr);
  // An equality test against full alpha is stored as GL_GEQUAL against 0.99, so a fragment
  // slightly under 1.0 still passes. The code 0x2000000 sent to the board is that of GL_GEQUAL.
  glcltAlphaFunc(GL_EQUAL, 1.0f);
  EXPECT_EQ(gc_->colorBuffer.alphaFunc, static_cast<GLenum>(GL_GEQUAL));
  EXPECT_EQ(std::bit_cast<uint32_t>(gc_->colorBuffer.alphaRef), 0x3F7D70A4u) << "0.99";
  EXPECT_EQ(fb()->alphaFunc, 0x2000000u);
  // A reference of 1.0 with another function isn't rewritten: both the function and the 1.0 stay
  // as given.
  glcltAlphaFunc(GL_GREATER, 1.0f);
  EXPECT_EQ(gc_->colorBuffer.alphaFunc, static_cast<GLenum>(GL_GREATER));
  EXPECT_EQ(gc_->colorBuffer.alphaRef, 1.0f);
  EXPECT_EQ(fb()->alphaFunc, 0x6000000u);
  // The reference is clamped to 1.0 before it is stored.
  glcltAlphaFunc(GL_LESS, 2.0f);
  EXPECT_EQ(gc_->colorBuffer.alphaRef, 1.0f);
  glcltAlphaFunc(GL_LESS, 0.5f);
  // 0.5 * 255 is 127.5, which rounds up to 128 and then moves to bit 16.
  EXPECT_EQ(fb()->alphaRef, 128u << 16) << "the reference byte in its field";
  GLint func = 0;
  glcltGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
  EXPECT_EQ(func, GL_LESS);
}

TEST_F(FragmentStateTest, ABlendPairTheBoardLacksTakesTheSoftwarePath) {
  ASSERT_NE(current(), nullptr);
  glcltEnable(GL_BLEND);
  // Taken down by hand, so that finding it set again below proves the blend function raised it.
  gc_->contextFlags[2] &= ~0x4u;
  glcltBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
  for (int c = 0; c < PRIMITIVE_CLASS_COUNT; ++c) EXPECT_TRUE(condition(c, RENDER_COND_BLEND)) << c;
  EXPECT_EQ(gc_->contextFlags[2] & 0x6u, 0x6u);
  // With a zero source this destination is one the board can blend, so the condition has to fall
  // again for all primitive classes. Bit 0x2 follows it; bit 0x4 isn't checked here.
  glcltBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
  for (int c = 0; c < PRIMITIVE_CLASS_COUNT; ++c) EXPECT_FALSE(condition(c, RENDER_COND_BLEND)) << c;
  EXPECT_EQ(gc_->contextFlags[2] & 0x2u, 0u);
  // The two sides use their own codes: GL_ZERO as source is 1, GL_ONE_MINUS_SRC_COLOR as
  // destination is 3.
  EXPECT_EQ(fb()->srcBlend, 1u);
  EXPECT_EQ(fb()->dstBlend, 3u);
  glcltBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(fb()->srcBlend, 3u);
  EXPECT_EQ(fb()->dstBlend, 5u);
  // Blending off: the board's factors are (ONE, ZERO) whatever GL holds.
  glcltDisable(GL_BLEND);
  EXPECT_EQ(fb()->srcBlend, 2u);
  EXPECT_EQ(fb()->dstBlend, 0u);
  GLint src = 0, dst = 0;
  glcltGetIntegerv(GL_BLEND_SRC, &src);
  glcltGetIntegerv(GL_BLEND_DST, &dst);
  // Queries answer from the factors GL holds, not from the (ONE, ZERO) pair given to the board, so
  // enabling blending again can bring the application's choice back.
  EXPECT_EQ(src, GL_SRC_ALPHA);
  EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
  // A factor GL does not allow on its side.
  glcltBlendFunc(GL_SRC_COLOR, GL_ZERO);
  EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM);
  glcltBlendFunc(GL_ONE, GL_SRC_ALPHA_SATURATE);
  EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM);
  // Neither refused call stored anything, although each had one valid factor.
  EXPECT_EQ(gc_->colorBuffer.blendSrc, static_cast<GLenum>(GL_SRC_ALPHA));
}

TEST_F(FragmentStateTest, BlendFunctionInAColourIndexContextIsIgnored) {
  ASSERT_NE(current(FORMAT_INDEX_DOUBLE), nullptr);
  // Both values are invalid enums, so the absence of an error shows that the colour-index case
  // returns before the factors are looked at.
  glcltBlendFunc(0x1234, 0x5678);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
  EXPECT_EQ(gc_->colorBuffer.blendSrc, static_cast<GLenum>(GL_ONE));
}

TEST_F(FragmentStateTest, StencilValuesAreMaskedToTheBoardsFourPlanes) {
  ASSERT_NE(current(), nullptr);
  // A negative reference is raised to 0, and the mask 0xFF is cut to the four planes' 0xF.
  glcltStencilFunc(GL_LESS, -5, 0xFF);
  EXPECT_EQ(gc_->stencil.reference, 0);
  EXPECT_EQ(gc_->stencil.valueMask, 0xFu);
  EXPECT_EQ(fb()->stencilFunc, 0x70000u);
  EXPECT_EQ(fb()->stencilValueMask, 0xFu);
  // 21 is more than four bits hold, but no upper clamp applies to the reference: it goes on to the
  // frame-buffer object whole.
  glcltStencilFunc(GL_EQUAL, 21, 0x3);
  EXPECT_EQ(fb()->stencilRef, 21u) << "the board masks the reference itself";
  // 0x13 AND 0xF leaves 3; the clear value wraps instead of being clamped to 15.
  glcltClearStencil(0x13);
  EXPECT_EQ(gc_->stencil.clear, 3);
  EXPECT_EQ(fb()->clearStencil, 3u);
  // 0x35 AND 0xF is 5, and the board's field for it is the top four bits, so it arrives as
  // 0x50000000.
  glcltStencilMask(0x35);
  EXPECT_EQ(gc_->stencil.writeMask, 0x5u);
  EXPECT_EQ(fb()->stencilWriteMask, 0x50000000u);
  // One index table serves three fields: replace is 3 at bit 28, increment 4 at bit 24 and
  // decrement 5 at bit 20.
  glcltStencilOp(GL_REPLACE, GL_INCR, GL_DECR);
  EXPECT_EQ(fb()->stencilFail, 3u << 28);
  EXPECT_EQ(fb()->stencilDepthFail, 4u << 24);
  EXPECT_EQ(fb()->stencilPass, 5u << 20);
  // Only the middle operation is bad. The first is valid and differs from the stored one, so a
  // command that stored while it was still checking would be caught.
  glcltStencilOp(GL_KEEP, GL_ONE, GL_KEEP);
  EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM);
  EXPECT_EQ(gc_->stencil.fail, static_cast<GLenum>(GL_REPLACE)) << "nothing stored";
}

TEST_F(FragmentStateTest, StencilCommandsWithoutStencilPlanesDoNothing) {
  ASSERT_NE(current(FORMAT_DOUBLE_NO_STENCIL), nullptr);
  settle();
  // The arguments up to the clear value are valid, so these calls pass their checks and stop for
  // want of planes, with no error and no change bit.
  glcltStencilFunc(GL_LESS, 1, 1);
  glcltStencilMask(3);
  glcltStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  glcltClearStencil(5);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
  EXPECT_EQ(gc_->changeFlags, 0u);
  EXPECT_EQ(gc_->stencil.func, static_cast<GLenum>(GL_ALWAYS));
  EXPECT_EQ(gc_->stencil.clear, 0);
  // The enum check must stay ahead of the test for stencil planes, or this call would pass
  // silently.
  glcltStencilFunc(0x1234, 1, 1);
  EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM) << "the function is checked first";
}

TEST_F(FragmentStateTest, DepthFunctionInMirroredDepthModeFollowsTheRangesDirection) {
  ASSERT_NE(current(), nullptr);
  glcltDepthFunc(GL_GREATER);
  EXPECT_EQ(fb()->depthFunc, 1u);
  setFlag(gc_, CF_MIRRORED_DEPTH);
  // The near value is above the far one, which makes the range run backwards; only then does the
  // mirrored mode swap the function.
  gc_->viewport.zNear = 1.0;
  gc_->viewport.zFar = 0.0;
  // LESS takes the reversed column of the encoding table, which gives 1, the same code GREATER has
  // on a forward range.
  glcltDepthFunc(GL_LESS);
  EXPECT_EQ(fb()->depthFunc, 1u) << "LESS on a reversed range";
  settle();
  // The stored function is already LESS, yet the command acts: in mirrored mode the board's code
  // depends on the range as well, so an equal function doesn't mean an equal code.
  glcltDepthFunc(GL_LESS);
  EXPECT_EQ(gc_->changeFlags, CHANGE_BOARD_STATE) << "mirrored: always acts";
  clearFlag(gc_, CF_MIRRORED_DEPTH);
  settle();
  glcltDepthFunc(GL_LESS);
  EXPECT_EQ(gc_->changeFlags, 0u) << "compared";
}

TEST_F(FragmentStateTest, ClearValuesAreClampedAndReachTheBoard) {
  ASSERT_NE(current(), nullptr);
  // The components are clamped to 0..1 for the query and scaled by 255 for clearing, without
  // rounding: 0.25 becomes 63.75 and 0.5 becomes 127.5. The front and the back clear records both
  // receive them.
  glcltClearColor(-1.0f, 0.25f, 2.0f, 0.5f);
  GLfloat c[4];
  glcltGetFloatv(GL_COLOR_CLEAR_VALUE, c);
  EXPECT_EQ(c[0], 0.0f);
  EXPECT_EQ(c[1], 0.25f);
  EXPECT_EQ(c[2], 1.0f);
  EXPECT_EQ(c[3], 0.5f);
  EXPECT_EQ(fb()->clearColor[1], 0.25f * 255.0f);
  EXPECT_EQ(gc_->frontClear.color[2], 255.0f);
  EXPECT_EQ(gc_->backClear.color[3], 127.5f);
  // The comparison comes before the clamp: 2.0 differs from the 1.0 it stores.
  settle();
  glcltClearDepth(2.0);
  EXPECT_EQ(gc_->changeFlags, CHANGE_BOARD_STATE);
  EXPECT_EQ(gc_->depth.clear, 1.0);
  settle();
  // The stored 1.0 still differs from the incoming 2.0, so an out-of-range value raises the bit on
  // a repeat too.
  glcltClearDepth(2.0);
  EXPECT_EQ(gc_->changeFlags, CHANGE_BOARD_STATE);
  glcltClearDepth(0.5);
  // 16777215 is 2^24 - 1, the largest depth in 24 bits.
  EXPECT_EQ(fb()->clearDepth, 0.5f * 16777215.0f);
  // Accumulation values are signed, so they are clamped to -1..1 and -0.25 passes unchanged.
  glcltClearAccum(-2.0f, 0.5f, 3.0f, -0.25f);
  glcltGetFloatv(GL_ACCUM_CLEAR_VALUE, c);
  EXPECT_EQ(c[0], -1.0f);
  EXPECT_EQ(c[2], 1.0f);
  EXPECT_EQ(c[3], -0.25f);
}

TEST_F(FragmentStateTest, ClearIndexKeepsFourFractionBitsWithinTheIndexPlanes) {
  ASSERT_NE(current(FORMAT_INDEX_DOUBLE), nullptr);
  // 2.53 * 16 is 40.48, cut to 40, and 40 / 16 is 2.5. The board gets only the whole part, 2,
  // while the clear record keeps the fraction.
  glcltClearIndex(2.53f);
  GLfloat v = 0;
  glcltGetFloatv(GL_INDEX_CLEAR_VALUE, &v);
  EXPECT_EQ(v, 2.5f) << "40 sixteenths";
  EXPECT_EQ(fb()->clearIndex, 2u);
  EXPECT_EQ(gc_->frontClear.index, 2.5f);
  glcltClearIndex(300.0f);  // 8 index planes: 300 AND 255
  glcltGetFloatv(GL_INDEX_CLEAR_VALUE, &v);
  // 300 - 256 is 44: the index wraps within its planes and doesn't stop at 255.
  EXPECT_EQ(v, 44.0f);
  glcltIndexMask(0x1FF);
  GLint mask = 0;
  glcltGetIntegerv(GL_INDEX_WRITEMASK, &mask);
  EXPECT_EQ(mask, 0xFF);
  glcltIndexMask(0x0F);
  // If the new mask were combined with the one in force, 0xF0 AND 0x0F would leave 0. The limit
  // has to be the index planes.
  glcltIndexMask(0xF0);
  glcltGetIntegerv(GL_INDEX_WRITEMASK, &mask);
  EXPECT_EQ(mask, 0xF0) << "a narrower mask does not limit a later one";
}

TEST_F(FragmentStateTest, ClearIndexOfAnyMagnitudeKeepsTheLowBitsOfItsIntegerPart) {
  ASSERT_NE(current(FORMAT_INDEX_DOUBLE), nullptr);
  // Indices whose sixteenths lie beyond a 32-bit integer: 2^27 + 48 is
  // 48 modulo 256, its negative 208; 1e30 is a multiple of 2^76.
  struct Row {
    GLfloat index;
    GLfloat stored;
  };
  // Floats near 2^27 lie 16 apart and 48 is a multiple of that, so the index is exact. Its
  // sixteenths come to 2^31 + 768, past the largest signed 32-bit integer, and 256 - 48 gives the
  // 208 of the negative row.
  const Row rows[] = {{134217776.0f, 48.0f}, {-134217776.0f, 208.0f}, {1e30f, 0.0f}, {-1e30f, 0.0f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    glcltClearIndex(r.index);
    GLfloat v = -1;
    glcltGetFloatv(GL_INDEX_CLEAR_VALUE, &v);
    EXPECT_EQ(v, r.stored);
  }
  // An index that is no finite number clears to an index of the planes.
  for (const GLfloat index : {std::numeric_limits<GLfloat>::infinity(), -std::numeric_limits<GLfloat>::infinity(),
                              std::numeric_limits<GLfloat>::quiet_NaN()}) {
    glcltClearIndex(index);
    GLfloat v = -1;
    glcltGetFloatv(GL_INDEX_CLEAR_VALUE, &v);
    // Both comparisons are false for a NaN, so a stored NaN fails here as well.
    EXPECT_TRUE(v >= 0.0f && v < 256.0f) << v;
  }
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

TEST_F(FragmentStateTest, MasksReachTheBoard) {
  ASSERT_NE(current(), nullptr);
  // Alternating values would expose two components stored in each other's place.
  glcltColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  EXPECT_EQ(fb()->redEnable, 1u);
  EXPECT_EQ(fb()->greenEnable, 0u);
  EXPECT_EQ(fb()->alphaWriteEnable, 0u);
  GLboolean m[4];
  glcltGetBooleanv(GL_COLOR_WRITEMASK, m);
  EXPECT_EQ(m[1], GL_FALSE);
  EXPECT_EQ(m[2], GL_TRUE);
  settle();
  glcltDepthMask(GL_FALSE);
  EXPECT_EQ(fb()->depthWriteEnable, 0u);
  // Besides the general board bit, the depth mask raises one of its own; the table of setters
  // below has the two together as 0x2004000.
  EXPECT_EQ(gc_->changeFlags, CHANGE_DEPTH_WRITES | CHANGE_BOARD_STATE);
}

TEST_F(FragmentStateTest, ReadBufferResolvesItsModeAndRejectsBuffersTheContextLacks) {
  ASSERT_NE(current(FORMAT_SINGLE_STENCIL), nullptr);
  // A single-buffered context knows these names but lacks the buffers, which is an invalid
  // operation. GL_FRONT_AND_BACK below can't name one buffer to read, which is an invalid enum.
  for (GLenum bad : {GLenum{GL_BACK}, GLenum{GL_BACK_LEFT}, GLenum{GL_BACK_RIGHT}, GLenum{GL_AUX0}}) {
    glcltReadBuffer(bad);
    EXPECT_EQ(glcltGetError(), GL_INVALID_OPERATION) << bad;
  }
  glcltReadBuffer(GL_FRONT_AND_BACK);
  EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM);
  EXPECT_EQ(gc_->pixelMode.readBufferResolved, static_cast<GLenum>(GL_FRONT)) << "unchanged";
  // A second context becomes current here, and gc_ refers to that one from now on.
  ASSERT_NE(current(), nullptr);
  settle();
  // The left front buffer resolves to plain GL_FRONT.
  glcltReadBuffer(GL_FRONT_LEFT);
  EXPECT_EQ(gc_->pixelMode.readBufferResolved, static_cast<GLenum>(GL_FRONT));
  EXPECT_EQ(gc_->readBuffer, gc_->frontBuffer);
  EXPECT_TRUE(itemMarked(144));
  EXPECT_EQ(gc_->changeFlags, 0u) << "no change bit";
  // GL_LEFT and GL_RIGHT resolve against the buffer being read at the time. Front is selected
  // here, so they become the front left and front right; after GL_BACK the same names lead to the
  // back pair. The order of these calls is therefore part of the test.
  glcltReadBuffer(GL_LEFT);
  EXPECT_EQ(gc_->pixelMode.readBufferResolved, static_cast<GLenum>(GL_FRONT_LEFT));
  glcltReadBuffer(GL_RIGHT);
  EXPECT_EQ(gc_->pixelMode.readBufferResolved, static_cast<GLenum>(GL_FRONT_RIGHT));
  glcltReadBuffer(GL_BACK);
  EXPECT_EQ(gc_->readBuffer, gc_->backBuffer);
  glcltReadBuffer(GL_RIGHT);
  EXPECT_EQ(gc_->pixelMode.readBufferResolved, static_cast<GLenum>(GL_BACK_RIGHT)) << "the right of the back buffer";
  glcltReadBuffer(GL_LEFT);
  EXPECT_EQ(gc_->pixelMode.readBufferResolved, static_cast<GLenum>(GL_BACK_LEFT));
  glcltReadBuffer(GL_RIGHT);
  GLint v = 0;
  glcltGetIntegerv(GL_READ_BUFFER, &v);
  // The query gives back the name the application used, not the resolved GL_BACK_RIGHT.
  EXPECT_EQ(v, GL_RIGHT);
}

TEST_F(FragmentStateTest, DrawBufferAimsTheBoardOnlyAfterTheModeIsValid) {
  ASSERT_NE(current(), nullptr);
  glcltDrawBuffer(GL_FRONT_AND_BACK);
  EXPECT_EQ(fb()->mainLocation, 16u);
  // The board can be aimed at both buffers with one code, but the context's own draw buffer is a
  // single one, and here it is the back.
  EXPECT_EQ(gc_->drawBuffer, gc_->backBuffer);
  glcltDrawBuffer(GL_FRONT);
  EXPECT_EQ(fb()->mainLocation, 2u);
  EXPECT_EQ(gc_->drawBuffer, gc_->frontBuffer);
  // Rejected modes change nothing: not the board, the record or the state.
  settle();
  glcltDrawBuffer(0x1234);
  EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM);
  // GL_AUX1 is a known name for a buffer the context doesn't have, so its error differs from that
  // of the unknown 0x1234.
  glcltDrawBuffer(GL_AUX1);
  EXPECT_EQ(glcltGetError(), GL_INVALID_OPERATION);
  glcltBegin(GL_POINTS);
  glcltDrawBuffer(GL_BACK);
  // Read while the group is still open, since glEnd could otherwise hide a change. The error can
  // be asked for only after it.
  const ULONG insideLocation = fb()->mainLocation;
  glcltEnd();
  EXPECT_EQ(glcltGetError(), GL_INVALID_OPERATION);
  EXPECT_EQ(insideLocation, 2u);
  EXPECT_EQ(gc_->drawBuffer, gc_->frontBuffer);
  EXPECT_EQ(gc_->colorBuffer.drawBuffer, static_cast<GLenum>(GL_FRONT));
  EXPECT_EQ(itemsMarked(), 0);

  ASSERT_NE(current(FORMAT_SINGLE_STENCIL), nullptr);
  // The new context's location is whatever its creation left, so it is kept for the comparison
  // instead of being assumed.
  const ULONG before = fb()->mainLocation;
  settle();
  glcltDrawBuffer(GL_BACK);
  EXPECT_EQ(glcltGetError(), GL_INVALID_OPERATION);
  EXPECT_EQ(gc_->colorBuffer.drawBuffer, static_cast<GLenum>(GL_FRONT));
  EXPECT_EQ(fb()->mainLocation, before);
  EXPECT_EQ(gc_->changeFlags, 0u);
  // Front and back in a single-buffered context is the front buffer, without an error.
  glcltDrawBuffer(GL_FRONT_AND_BACK);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
  EXPECT_EQ(gc_->colorBuffer.drawBufferResolved, static_cast<GLenum>(GL_FRONT));
  EXPECT_EQ(fb()->mainLocation, 2u);
  EXPECT_TRUE(itemMarked(118));
}

TEST_F(FragmentStateTest, ScissorStoresTheBoxForTheNextBegin) {
  ASSERT_NE(current(), nullptr);
  settle();
  glcltScissor(4, 6, 20, 10);
  EXPECT_EQ(gc_->changeFlags, CHANGE_VIEWPORT);
  EXPECT_TRUE(itemMarked(115));
  // The box is kept as edges in floats: 4 + 20 gives right 24, and 6 + 10 gives top 16.
  EXPECT_EQ(gc_->scaledScissor.right, 24.0f);
  EXPECT_EQ(gc_->scaledScissor.top, 16.0f);
  GLint box[4];
  glcltGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(box[0], 4);
  EXPECT_EQ(box[3], 10);
  // A negative width is refused before anything is stored, so the query still finds the 20 from
  // above.
  glcltScissor(0, 0, -1, 5);
  EXPECT_EQ(glcltGetError(), GL_INVALID_VALUE);
  glcltGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(box[2], 20) << "nothing stored";
}

TEST_F(FragmentStateTest, PolygonStippleUnpacksWithTheUnpackAlignment) {
  ASSERT_NE(current(), nullptr);
  GLubyte pattern[32 * 8] = {};
  for (int row = 0; row < 32; ++row)
    for (int b = 0; b < 4; ++b) pattern[row * 4 + b] = static_cast<GLubyte>(row * 4 + b + 1);
  glcltPolygonStipple(pattern);
  EXPECT_EQ(gc_->polygonStipple.boardRows[0], 0x01020304u) << "the first byte in the top bits";
  EXPECT_EQ(fb()->polyStipple[31], 0x7D7E7F80u);
  EXPECT_NE(fb()->fbDirtyFlags[0] & FB_D0_POLY_STIPPLE, 0u);
  GLubyte back[128] = {};
  glcltGetPolygonStipple(back);
  // Packing on the way out must undo both the byte order and any change of row order for the bytes
  // to match.
  EXPECT_EQ(std::memcmp(back, pattern, sizeof back), 0);
  // Rows of eight bytes: each row's first four are the pattern.
  GLubyte wide[32 * 8];
  for (int i = 0; i < 32 * 8; ++i) wide[i] = static_cast<GLubyte>(i);
  glcltPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  // On alignment 8 row 1 starts at byte 8, and as each byte holds its own position, the word reads
  // 0x08090A0B.
  glcltPolygonStipple(wide);
  EXPECT_EQ(gc_->polygonStipple.boardRows[1], 0x08090A0Bu);
}

TEST_F(FragmentStateTest, PolygonStippleReadsUnderEveryUnpackMode) {
  ASSERT_NE(current(), nullptr);
  // Rows of 40 pixels (5 bytes) on alignment 1, one row and 8 pixels skipped,
  // least significant bit first: row r is bytes 6 + 5r to 9 + 5r.
  glcltPixelStorei(GL_UNPACK_ROW_LENGTH, 40);
  glcltPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glcltPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
  glcltPixelStorei(GL_UNPACK_SKIP_PIXELS, 8);
  glcltPixelStorei(GL_UNPACK_LSB_FIRST, 1);
  // 33 rows because one is skipped. The last byte read is 9 + 5 * 31 = 164, exactly the end of the
  // array.
  GLubyte client[5 * 33];
  // Multiplying by 7 gives 165 different values modulo 256, so a byte fetched from a wrong
  // position can't match by chance.
  for (int i = 0; i < 5 * 33; ++i) client[i] = static_cast<GLubyte>(i * 7 + 1);
  glcltPolygonStipple(client);
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
  auto reversed = [](GLubyte b) {
    uint32_t r = 0;
    // Bit k goes to bit 7 - k: 0x01 becomes 0x80.
    for (int k = 0; k < 8; ++k) r |= ((b >> k) & 1u) << (7 - k);
    return r;
  };
  for (int row = 0; row < 32; ++row) {
    // The 6 is one skipped row of 5 bytes plus 8 skipped pixels, which are one byte.
    const GLubyte* b = &client[6 + 5 * row];
    const uint32_t expected = reversed(b[0]) << 24 | reversed(b[1]) << 16 | reversed(b[2]) << 8 | reversed(b[3]);
    EXPECT_EQ(gc_->polygonStipple.boardRows[row], expected) << "row " << row;
  }
}

// A state command with what it raises: its change bits, its item, and whether
// it compares with the stored value (a repeat then raises nothing).
struct SetterRow {
  const char* name;
  std::function<void()> call;
  uint32_t changeBits;
  int item;
  bool compared;
};

TEST_F(FragmentStateTest, EverySetterRaisesItsBitsAndItemAndItsBoardGroupOnce) {
  ASSERT_NE(current(), nullptr);
  // The values of the compared rows have to differ from the defaults, or their first call would
  // raise nothing: clear depth 0.25 against 1, depth function GL_GEQUAL against GL_LESS, logic
  // operation GL_XOR against GL_COPY.
  const SetterRow rows[] = {
      {"alpha func", [] { glcltAlphaFunc(GL_GREATER, 0.25f); }, 0x4000, 124, false},
      {"blend func", [] { glcltBlendFunc(GL_SRC_ALPHA, GL_ONE); }, 0x4000, 125, false},
      {"clear colour", [] { glcltClearColor(0.5f, 0, 0, 1); }, 0x4000, 121, false},
      {"clear index", [] { glcltClearIndex(3); }, 0x4000, 122, false},
      {"clear depth", [] { glcltClearDepth(0.25); }, 0x4000, 106, true},
      {"clear stencil", [] { glcltClearStencil(7); }, 0x4000, 112, true},
      {"clear accum", [] { glcltClearAccum(0.5f, 0, 0, 0); }, 0x4000, 145, false},
      {"index mask", [] { glcltIndexMask(1); }, 0x4000, 120, false},
      {"colour mask", [] { glcltColorMask(1, 0, 1, 1); }, 0x4000, 119, false},
      {"depth mask", [] { glcltDepthMask(GL_FALSE); }, 0x2004000, 108, false},
      {"depth func", [] { glcltDepthFunc(GL_GEQUAL); }, 0x4000, 107, true},
      {"logic op", [] { glcltLogicOp(GL_XOR); }, 0x4000, 123, true},
      {"stencil func", [] { glcltStencilFunc(GL_EQUAL, 2, 3); }, 0x4000, 109, false},
      {"stencil mask", [] { glcltStencilMask(6); }, 0x4000, 111, true},
      {"stencil op", [] { glcltStencilOp(GL_INVERT, GL_KEEP, GL_ZERO); }, 0x4000, 110, false},
      {"draw buffer", [] { glcltDrawBuffer(GL_FRONT); }, 0x4000, 118, false},
      {"scissor", [] { glcltScissor(1, 2, 3, 4); }, 0x2, 115, false},
  };
  for (const SetterRow& r : rows) {
    SCOPED_TRACE(r.name);
    settle();
    r.call();
    EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
    EXPECT_EQ(gc_->changeFlags, r.changeBits);
    // Together with the next check this proves that the row's own item is marked and no other.
    EXPECT_EQ(itemsMarked(), 1);
    EXPECT_TRUE(itemMarked(r.item));
    // Settled again so that what follows measures the repeat alone.
    settle();
    r.call();
    EXPECT_EQ(gc_->changeFlags, r.compared ? 0u : r.changeBits) << "repeated";
    // There are two levels of comparison. Commands that don't compare raise their change bit
    // again, but the frame-buffer object sees equal values and marks no register. The control and
    // main location bits are left out of the check.
    EXPECT_EQ(dirtyOr() & ~(FB_D0_CONTROL | FB_D3_MAIN_LOC), 0u) << "the board's registers are compared";
  }
}

TEST_F(FragmentStateTest, InsideBeginEndEveryCommandRecordsInvalidOperationAndChangesNothing) {
  ASSERT_NE(current(), nullptr);
  const std::function<void()> calls[] = {
      [] { glcltAlphaFunc(GL_LESS, 0.5f); },
      [] { glcltBlendFunc(GL_ONE, GL_ONE); },
      [] { glcltClearColor(1, 1, 1, 1); },
      [] { glcltClearIndex(5); },
      [] { glcltClearDepth(0.5); },
      [] { glcltClearStencil(5); },
      [] { glcltClearAccum(1, 1, 1, 1); },
      [] { glcltIndexMask(3); },
      [] { glcltColorMask(0, 0, 0, 0); },
      [] { glcltDepthMask(0); },
      [] { glcltDepthFunc(GL_NEVER); },
      [] { glcltLogicOp(GL_AND); },
      [] { glcltStencilFunc(GL_NEVER, 1, 1); },
      [] { glcltStencilMask(1); },
      [] { glcltStencilOp(GL_ZERO, GL_ZERO, GL_ZERO); },
      [] { glcltReadBuffer(GL_FRONT); },
      [] { glcltDrawBuffer(GL_FRONT); },
      [] { glcltScissor(1, 1, 1, 1); },
  };
  // Copies the state blocks byte by byte into one vector, so that a single comparison covers
  // fields no check names. A new state block that one of these commands writes has to be added
  // here.
  auto snapshot = [this] {
    std::vector<unsigned char> s;
    auto add = [&s](const void* p, size_t n) {
      const auto* b = static_cast<const unsigned char*>(p);
      s.insert(s.end(), b, b + n);
    };
    add(&gc_->colorBuffer, sizeof gc_->colorBuffer);
    add(&gc_->depth, sizeof gc_->depth);
    add(&gc_->stencil, sizeof gc_->stencil);
    add(&gc_->accum, sizeof gc_->accum);
    add(&gc_->scissor, sizeof gc_->scissor);
    add(&gc_->pixelMode, sizeof gc_->pixelMode);
    add(&gc_->drawBuffer, sizeof gc_->drawBuffer);
    return s;
  };
  int n = 0;
  for (const auto& call : calls) {
    SCOPED_TRACE(n++);
    // The group is opened before the snapshot and the clearing of the flags, so what glBegin
    // itself changes belongs to the starting point.
    glcltBegin(GL_TRIANGLES);
    const auto before = snapshot();
    gc_->changeFlags = 0;
    for (ULONG& w : fb()->fbDirtyFlags) w = 0;
    call();
    // Flags, dirty bits and state are collected before glEnd, which may change them, and are
    // compared only afterwards.
    const uint32_t raised = gc_->changeFlags;
    const ULONG dirty = dirtyOr();
    const auto after = snapshot();
    glcltEnd();
    EXPECT_EQ(glcltGetError(), GL_INVALID_OPERATION);
    EXPECT_EQ(raised, 0u);
    EXPECT_EQ(dirty, 0u);
    EXPECT_EQ(after, before);
  }
}

// The register words of the SharedStateRecord copy that the state becomes.
TEST_F(FragmentStateTest, TheFragmentStateBecomesTheBoardsRegisterWords) {
  ASSERT_NE(current(), nullptr);
  glcltEnable(GL_DEPTH_TEST);
  glcltDepthFunc(GL_GREATER);
  glcltEnable(GL_STENCIL_TEST);
  glcltStencilFunc(GL_EQUAL, 5, 0xFF);
  glcltStencilOp(GL_KEEP, GL_INCR, GL_REPLACE);
  glcltEnable(GL_ALPHA_TEST);
  glcltAlphaFunc(GL_GREATER, 0.5f);
  // The commands so far filled the fields of the frame-buffer object. This call turns them into
  // the words of the record copy, so q is read after it.
  KelOglRealizeState(fb());
  const SharedStateRecord& q = *fb()->priv->state;
  EXPECT_EQ(q.depthTestMask, 0x0FFF0FFFu);
  EXPECT_EQ(q.depthMode & 0x7u, 1u) << "GREATER";
  EXPECT_EQ(q.stencilEnable, 1u);
  // Two four-bit masks share the word: the write mask, still 0xF, at bit 28, and the value mask at
  // bit 20, cut from 0xFF to 0xF.
  EXPECT_EQ(q.stencilMask, 0xF0F00000u);
  EXPECT_EQ(q.stencilRef, 5u);
  // From the low end: the function EQUAL as 2 << 16, then replace on a pass, increment on a depth
  // failure and keep on a stencil failure, which together make 0x14320000.
  EXPECT_EQ(q.stencilFuncOps, 0x20000u | (3u << 20) | (4u << 24) | (1u << 28));
  // GREATER's 0x6000000 and the reference byte 128 at bit 16 make 0x6800000. The top four bits are
  // masked off and not judged here.
  EXPECT_EQ(q.fragmentWord & 0x0FFFFFFFu, 0x6000000u | (128u << 16));
}

}  // namespace
}  // namespace oglt
