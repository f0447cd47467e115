// glEnable, glDisable and glIsEnabled as an application and the pipeline see
// them: every GL 1.1 capability raises its change bits and marks its
// attribute item once, a repeat of a compared capability raises nothing, the
// board's enables follow at once, the texture targets wait for the next
// glBegin, the render conditions of the capabilities the board cannot always
// draw, and the errors that change nothing.
#include <cstring>

#include "oglnt/context_flags.h"
#include "oglnt/enable_state.h"
#include "oglnt/render_conditions.h"
#include "state_command_fixture.h"

namespace oglt {
namespace {

// Each test makes a context with current(), issues gl calls through the glclt entry points and
// then reads the driver's own words: the change flags, the context flag words, the pending-enable
// words and the frame buffer object behind fb(). Where exact change bits or marked items matter,
// settle() comes just before the measured call, so that what is read afterwards belongs to that
// call alone. Row tables put many capabilities through one sequence, while capabilities that
// depend on the pixel format, the layer plane or glBegin get tests of their own.
class EnableTest : public StateCommandTest {};

// A capability with the change bits and attribute item its glEnable and
// glDisable raise, written out from the table of the driver's capabilities.
struct CapabilityRow {
  GLenum cap;
  uint32_t enableBits;
  // Differs from enableBits in the GL_LIGHTING row only: 0x91 when it goes on, 0x80 when it goes
  // off.
  uint32_t disableBits;
  int item;        // 0: none
  // False means that a second glEnable raises enableBits and marks the item again, as if the state
  // had changed.
  bool compared;   // a repeat does nothing
  bool defaultOn;  // on in a new context
};

// A zero in the bit columns means that changeFlags must stay 0, not that the call has no effect.
// The two texture targets post their bits to pendingEnableChangeBits instead, and the evaluator
// rows raise no bits but still mark item 159 on every enable.
const CapabilityRow kRows[] = {
    {GL_POINT_SMOOTH, 0x800, 0x800, 149, true, false},
    {GL_LINE_SMOOTH, 0x800, 0x800, 150, true, false},
    {GL_LINE_STIPPLE, 0x40000, 0x40000, 150, true, false},
    {GL_POLYGON_SMOOTH, 0x800, 0x800, 151, true, false},
    {GL_POLYGON_STIPPLE, 0x4800, 0x4800, 151, true, false},
    {GL_CULL_FACE, 0x1, 0x1, 151, true, false},
    {GL_POLYGON_OFFSET_POINT, 0x10, 0x10, 151, true, false},
    {GL_POLYGON_OFFSET_LINE, 0x10, 0x10, 151, true, false},
    {GL_POLYGON_OFFSET_FILL, 0x10, 0x10, 151, true, false},
    {GL_LIGHTING, 0x91, 0x80, 152, true, false},
    // The colour-material selection recomputed at both also marks the material.
    {GL_COLOR_MATERIAL, 0x1000080, 0x1000080, 152, true, false},
    {GL_LIGHT0, 0x80, 0x80, 152, true, false},
    {GL_LIGHT7, 0x80, 0x80, 152, true, false},
    {GL_FOG, 0x1100, 0x1100, 153, true, false},
    {GL_DEPTH_TEST, 0x2000000, 0x2000000, 154, true, false},
    {GL_NORMALIZE, 0x80, 0x80, 156, true, false},
    {GL_CLIP_PLANE0, 0x400, 0x400, 156, true, false},
    {GL_CLIP_PLANE5, 0x400, 0x400, 156, true, false},
    {GL_SCISSOR_TEST, 0x2, 0x2, 157, true, false},
    {GL_ALPHA_TEST, 0x4000, 0x4000, 158, false, false},
    {GL_DITHER, 0x4000, 0x4000, 158, true, true},
    {GL_BLEND, 0x4000, 0x4000, 158, true, false},
    {GL_COLOR_LOGIC_OP, 0x4000, 0x4000, 158, false, false},
    {GL_INDEX_LOGIC_OP, 0, 0, 0, false, false},
    {GL_TEXTURE_GEN_S, 0x220, 0x220, 0, true, false},
    {GL_TEXTURE_GEN_Q, 0x220, 0x220, 0, true, false},
    {GL_AUTO_NORMAL, 0, 0, 159, false, false},
    {GL_MAP1_COLOR_4, 0, 0, 159, false, false},
    {GL_MAP1_VERTEX_4, 0, 0, 159, false, false},
    {GL_MAP2_INDEX, 0, 0, 159, false, false},
    {GL_MAP2_VERTEX_3, 0, 0, 159, false, false},
    {GL_TEXTURE_1D, 0, 0, 0, true, false},
    {GL_TEXTURE_2D, 0, 0, 0, true, false},
};

// Each row runs disable, enable, repeated enable, disable, with settle() between the steps so that
// every step is measured from a clean start.
TEST_F(EnableTest, EachCapabilityRaisesItsChangeBitsAndItemOnceAndIsAnswered) {
  ASSERT_NE(current(), nullptr);
  for (const CapabilityRow& r : kRows) {
    SCOPED_TRACE(r.cap);
    // Starting from off makes the next enable a real change. GL_DITHER is on in a new context, so
    // without this its compared enable would raise nothing and the row would fail.
    glcltDisable(r.cap);
    EXPECT_EQ(glcltIsEnabled(r.cap), GL_FALSE);
    settle();
    glcltEnable(r.cap);
    // Tested for equality, so a stray extra bit fails as well as a missing one.
    EXPECT_EQ(gc_->changeFlags, r.enableBits);
    // A count of one together with itemMarked() proves that this item and no other was marked.
    EXPECT_EQ(itemsMarked(), r.item != 0 ? 1 : 0);
    if (r.item != 0) {
      EXPECT_TRUE(itemMarked(r.item));
    }
    EXPECT_EQ(glcltIsEnabled(r.cap), GL_TRUE);
    settle();
    glcltEnable(r.cap);
    // For example, a second GL_FOG enable must leave 0, while a second GL_ALPHA_TEST enable raises
    // 0x4000 again.
    EXPECT_EQ(gc_->changeFlags, r.compared ? 0u : r.enableBits) << "repeated";
    EXPECT_EQ(itemsMarked(), r.compared || r.item == 0 ? 0 : 1) << "repeated";
    settle();
    glcltDisable(r.cap);
    EXPECT_EQ(gc_->changeFlags, r.disableBits);
    EXPECT_EQ(glcltIsEnabled(r.cap), GL_FALSE);
    EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
    // Puts dithering back on, so the rows after it run in the state of a new context.
    if (r.defaultOn) glcltEnable(r.cap);
  }
}

TEST_F(EnableTest, EveryCapabilityOfTheTableIsAnsweredByIsEnabledAndTheQueries) {
  ASSERT_NE(current(), nullptr);
  // The loop below covers only what the table holds, so a lost row would go unnoticed without this
  // count.
  EXPECT_EQ(kEnableCapabilityCount, 60) << "the capabilities of OpenGL 1.1's glEnable";
  for (int i = 0; i < kEnableCapabilityCount; ++i) {
    const EnableCapabilityInfo& c = kEnableCapabilities[i];
    SCOPED_TRACE(c.name);
    const bool dither = c.capability == GL_DITHER;
    EXPECT_EQ(glcltIsEnabled(c.capability), dither ? GL_TRUE : GL_FALSE) << "a new context";
    glcltEnable(c.capability);
    // Neither GL_TRUE nor GL_FALSE, so a query that writes nothing fails the check; the -1 below
    // serves the same purpose.
    GLboolean b = 0xEE;
    glcltGetBooleanv(c.capability, &b);
    EXPECT_EQ(b, GL_TRUE);
    glcltDisable(c.capability);
    GLint n = -1;
    glcltGetIntegerv(c.capability, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
    if (dither) glcltEnable(c.capability);
  }
}

TEST_F(EnableTest, TheBoardsEnablesFollowAtOnce) {
  ASSERT_NE(current(), nullptr);
  const struct {
    GLenum cap;
    // A pointer to member, so one loop can read a different enable word of the same object for
    // each row.
    ULONG FrameBufferObject::*field;
  } rows[] = {
      {GL_DEPTH_TEST, &FrameBufferObject::depthTestEnable}, {GL_STENCIL_TEST, &FrameBufferObject::stencilEnable},
      {GL_ALPHA_TEST, &FrameBufferObject::alphaEnable},     {GL_DITHER, &FrameBufferObject::ditherEnable},
      {GL_BLEND, &FrameBufferObject::blendEnable},          {GL_COLOR_LOGIC_OP, &FrameBufferObject::rasterOpEnable},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.cap);
    glcltEnable(r.cap);
    EXPECT_EQ(fb()->*r.field, 1u);
    glcltDisable(r.cap);
    EXPECT_EQ(fb()->*r.field, 0u);
  }
  // The depth test reaches the depth-test mask group once; a repeat leaves the object clean.
  settle();
  glcltEnable(GL_DEPTH_TEST);
  EXPECT_EQ(fb()->fbDirtyFlags[2], FB_D2_DEPTH_MASK | FB_D2_DEPTH_MODE);
  settle();
  glcltEnable(GL_DEPTH_TEST);
  EXPECT_EQ(dirtyOr(), 0u);
  EXPECT_EQ(gc_->changeFlags, 0u);
  // The stencil enable is not compared: each call asks for the board registers again.
  glcltEnable(GL_STENCIL_TEST);
  // Drops what the first enable raised; the bits checked below can then come only from the repeat.
  settle();
  glcltEnable(GL_STENCIL_TEST);
  EXPECT_EQ(gc_->changeFlags, CHANGE_BOARD_STATE);
}

TEST_F(EnableTest, FlagBitsThePipelineCopiesFollowTheCapabilities) {
  ASSERT_NE(current(), nullptr);
  const struct {
    GLenum cap;
    // Index into contextFlags; bit is the mask within that word.
    int word;
    uint32_t bit;
  } rows[] = {
      {GL_LIGHTING, 0, 0x8},
      {GL_NORMALIZE, 0, 0x10},
      {GL_CULL_FACE, 0, 0x20},
      {GL_COLOR_MATERIAL, 0, 0x40},
      {GL_SCISSOR_TEST, 0, 0x80},
      {GL_FOG, 0, 0x200},
      {GL_DEPTH_TEST, 1, 0x1},
      {GL_POINT_SMOOTH, 1, 0x4},
      {GL_LINE_SMOOTH, 1, 0x8},
      {GL_POLYGON_SMOOTH, 1, 0x10},
      {GL_POLYGON_STIPPLE, 1, 0x80},
      {GL_POLYGON_OFFSET_POINT, 1, 0x1000},
      {GL_POLYGON_OFFSET_LINE, 1, 0x2000},
      {GL_POLYGON_OFFSET_FILL, 1, 0x4000},
      {GL_BLEND, 2, 0x1},
      {GL_LINE_STIPPLE, 2, 0x400},
      {GL_TEXTURE_1D, 2, 0x800000},
      {GL_TEXTURE_2D, 2, 0x1000000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.cap);
    glcltEnable(r.cap);
    EXPECT_NE(gc_->contextFlags[r.word] & r.bit, 0u);
    glcltDisable(r.cap);
    EXPECT_EQ(gc_->contextFlags[r.word] & r.bit, 0u);
  }
  // Blending marks the host copy of the frame buffer stale; disabling keeps the mark.
  gc_->contextFlags[2] &= ~0x4u;
  glcltEnable(GL_BLEND);
  // 0x5 covers the blend enable 0x1 and the stale mark 0x4, so the pair reads 0x5 after the enable
  // and 0x4 after the disable.
  EXPECT_EQ(gc_->contextFlags[2] & 0x5u, 0x5u);
  glcltDisable(GL_BLEND);
  EXPECT_EQ(gc_->contextFlags[2] & 0x5u, 0x4u);
  // Texture generation and clip planes keep words of their own.
  glcltEnable(GL_TEXTURE_GEN_R);
  glcltEnable(GL_CLIP_PLANE3);
  // Compares the whole word: enabling R must not switch on another coordinate's generation.
  EXPECT_EQ(gc_->texGenEnables, 0x08u);
  EXPECT_EQ(gc_->userClipPlanes[3].enabled, 1u);
  // One bit for each plane by its number: plane 3 gives 1 << 3 = 0x8.
  EXPECT_EQ(gc_->clipPlaneMask, 0x8u);
  EXPECT_EQ(glcltIsEnabled(GL_TEXTURE_GEN_T), GL_FALSE);
  glcltEnable(GL_TEXTURE_GEN_T);
  EXPECT_EQ(glcltIsEnabled(GL_TEXTURE_GEN_T), GL_TRUE);
}

TEST_F(EnableTest, TheClientArraysAreAnsweredFromTheEnabledArrayMask) {
  ASSERT_NE(current(), nullptr);
  const struct {
    GLenum cap;
    uint32_t bit;
  } rows[] = {{GL_VERTEX_ARRAY, 0x20}, {GL_NORMAL_ARRAY, 0x10},       {GL_COLOR_ARRAY, 0x4},
              {GL_INDEX_ARRAY, 0x8},   {GL_TEXTURE_COORD_ARRAY, 0x2}, {GL_EDGE_FLAG_ARRAY, 0x1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.cap);
    gc_->enabledArrayMask = r.bit;
    EXPECT_EQ(glcltIsEnabled(r.cap), GL_TRUE);
    // All bits but the row's own are set. With the single-bit case above, this shows that the
    // answer depends on that one bit and no other.
    gc_->enabledArrayMask = ~r.bit;
    EXPECT_EQ(glcltIsEnabled(r.cap), GL_FALSE);
  }
  gc_->enabledArrayMask = 0;
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

TEST_F(EnableTest, ATextureTargetTakesEffectAtTheNextBegin) {
  ASSERT_NE(current(), nullptr);
  // Enabled and disabled again before any glBegin: texturing never starts.
  glcltEnable(GL_TEXTURE_2D);
  glcltDisable(GL_TEXTURE_2D);
  EXPECT_EQ(gc_->pendingEnableValue & 0x1u, 0u);
  // The mask says that bit 0 of contextFlags[3] has a request waiting, and the value says what it
  // is to become. Mask 1 with value 0 is therefore a request to stop, not the absence of one.
  EXPECT_EQ(gc_->pendingEnableMask & 0x1u, 0x1u);
  EXPECT_EQ(gc_->pendingEnableChangeBits, 0x1032A0u);
  // An empty glBegin and glEnd pair is enough to apply the pending request; no vertex is needed.
  glcltBegin(GL_POINTS);
  glcltEnd();
  EXPECT_EQ(gc_->contextFlags[3] & 0x1u, 0u);
  // Enabled: texturing starts at the glBegin, not before.
  glcltEnable(GL_TEXTURE_1D);
  EXPECT_EQ(gc_->contextFlags[3] & 0x1u, 0u);
  EXPECT_EQ(glcltIsEnabled(GL_TEXTURE_1D), GL_TRUE) << "the requested target answers";
  glcltBegin(GL_POINTS);
  glcltEnd();
  EXPECT_EQ(gc_->contextFlags[3] & 0x1u, 0x1u);
  // One target of two disabled: texturing goes on.
  glcltEnable(GL_TEXTURE_2D);
  glcltDisable(GL_TEXTURE_1D);
  EXPECT_EQ(gc_->pendingEnableMask & 0x1u, 0x1u) << "the 2-D enable's request";
  // The value stays 1 because the 2-D target is still on; disabling the 1-D target must not turn
  // the request into a stop.
  EXPECT_EQ(gc_->pendingEnableValue & 0x1u, 0x1u);
}

TEST_F(EnableTest, FeedbackWithTextureCoordinatesKeepsTexturingWhenBothTargetsAreDisabled) {
  ASSERT_NE(current(), nullptr);
  glcltEnable(GL_TEXTURE_2D);
  // Discards the request made by the enable, so a mask bit seen after the disable could only come
  // from the disable.
  gc_->pendingEnableMask = 0;
  gc_->renderMode.renderMode = GL_FEEDBACK;
  gc_->texGenEnables |= TEXGEN_FEEDBACK_TEXTURE;
  glcltDisable(GL_TEXTURE_2D);
  EXPECT_EQ(gc_->pendingEnableMask, 0u) << "no request to stop texturing";
  gc_->renderMode.renderMode = GL_RENDER;
  gc_->texGenEnables = 0;
}

TEST_F(EnableTest, SmoothingSetsItsRenderConditionOnlyInAColourIndexContext) {
  ASSERT_NE(current(), nullptr);
  glcltEnable(GL_POINT_SMOOTH);
  EXPECT_FALSE(condition(PRIMITIVE_CLASS_POINTS, 17));
  // The first half ran in the default format, where the condition stays clear; from here on gc_
  // must be the colour-index context.
  ASSERT_NE(current(FORMAT_INDEX_DOUBLE), nullptr);
  const struct {
    GLenum cap;
    uint32_t condition;
    int cls;
  } rows[] = {{GL_POINT_SMOOTH, 17, PRIMITIVE_CLASS_POINTS},
              {GL_LINE_SMOOTH, 18, PRIMITIVE_CLASS_LINES},
              {GL_POLYGON_SMOOTH, 19, PRIMITIVE_CLASS_POLYGONS}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.cap);
    glcltEnable(r.cap);
    // Walks all the primitive classes, so a condition that leaks into another class fails too.
    for (int c = 0; c < PRIMITIVE_CLASS_COUNT; ++c) EXPECT_EQ(condition(c, r.condition), c == r.cls) << c;
    glcltDisable(r.cap);
    for (int c = 0; c < PRIMITIVE_CLASS_COUNT; ++c) EXPECT_FALSE(condition(c, r.condition)) << c;
  }
  // The hooks act on the capability alone, before the state is compared.
  glcltDisable(GL_POINT_SMOOTH);
  glcltEnable(GL_POINT_SMOOTH);
  // This repeat is dropped by the comparison, yet condition 17 must still be set after it.
  glcltEnable(GL_POINT_SMOOTH);
  EXPECT_TRUE(condition(PRIMITIVE_CLASS_POINTS, 17));
}

TEST_F(EnableTest, StencilTestWithoutStencilPlanesIsIgnored) {
  ASSERT_NE(current(FORMAT_DOUBLE_NO_STENCIL), nullptr);
  settle();
  glcltEnable(GL_STENCIL_TEST);
  EXPECT_EQ(glcltIsEnabled(GL_STENCIL_TEST), GL_FALSE);
  EXPECT_EQ(gc_->changeFlags, 0u);
  EXPECT_EQ(fb()->stencilEnable, 0u);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
  // Disabling always acts, and marks no item.
  glcltDisable(GL_STENCIL_TEST);
  // The test was already off, so these bits show that the disable is not compared either.
  EXPECT_EQ(gc_->changeFlags, CHANGE_BOARD_STATE);
  EXPECT_EQ(itemsMarked(), 0);
}

TEST_F(EnableTest, IndexLogicOpReachesTheBoardOnlyInALayerPlane) {
  ASSERT_NE(current(), nullptr);
  glcltEnable(GL_INDEX_LOGIC_OP);
  EXPECT_EQ(glcltIsEnabled(GL_INDEX_LOGIC_OP), GL_TRUE);
  EXPECT_EQ(fb()->rasterOpEnable, 0u);
  EXPECT_EQ(fb()->priv->overlayRasterOpEnable, 0u);
  // Replaces the main-plane context with one for layer plane 1; the same call now has to reach the
  // board.
  ASSERT_NE(current(FORMAT_DOUBLE_OVERLAY, 1), nullptr);
  glcltEnable(GL_INDEX_LOGIC_OP);
  // The overlay is an index plane: the main raster-op words serve it.
  EXPECT_EQ(fb()->rasterOpEnable, 1u);
}

TEST_F(EnableTest, RejectedCallsChangeNothing) {
  ASSERT_NE(current(), nullptr);
  // Copies the enable state and the context flag words as raw bytes, so a change to any field
  // shows without naming it.
  auto snapshot = [this] {
    std::vector<unsigned char> s(sizeof(GLEnableState) + sizeof gc_->contextFlags);
    std::memcpy(s.data(), &gc_->enable, sizeof(GLEnableState));
    std::memcpy(s.data() + sizeof(GLEnableState), gc_->contextFlags, sizeof gc_->contextFlags);
    return s;
  };
  settle();
  const auto before = snapshot();
  glcltEnable(0x1234);
  // Reading the error also clears it, so each rejected call below has to raise its own.
  EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM);
  // The planes run from 0 to 5, so this is the first value past the last one.
  glcltDisable(GL_CLIP_PLANE0 + 6);
  EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM);
  EXPECT_EQ(glcltIsEnabled(0x1234), GL_FALSE);
  EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM);
  EXPECT_EQ(glcltIsEnabled(GL_VERTEX_ARRAY + 0x100), GL_FALSE);
  EXPECT_EQ(glcltGetError(), GL_INVALID_ENUM);
  EXPECT_EQ(gc_->changeFlags, 0u);
  EXPECT_EQ(itemsMarked(), 0);
  EXPECT_EQ(snapshot(), before);

  glcltBegin(GL_TRIANGLES);
  // Taken again because glBegin may itself change the flag words; only changes made inside the
  // pair count.
  const auto inside = snapshot();
  gc_->changeFlags = 0;
  glcltEnable(GL_DEPTH_TEST);
  glcltDisable(GL_DITHER);
  const GLboolean answer = glcltIsEnabled(GL_DITHER);
  // Read before glEnd, so nothing that glEnd raises can be mixed in; the expectations wait until
  // the pair is closed.
  const uint32_t raised = gc_->changeFlags;
  const auto after = snapshot();
  glcltEnd();
  // Dithering is on, but a query rejected inside the pair answers GL_FALSE whatever the state.
  EXPECT_EQ(answer, GL_FALSE);
  EXPECT_EQ(raised, 0u);
  EXPECT_EQ(after, inside);
  // One read serves all three rejected calls, since the error is held until it is read.
  EXPECT_EQ(glcltGetError(), GL_INVALID_OPERATION);
  EXPECT_EQ(fb()->depthTestEnable, 0u);
  EXPECT_EQ(fb()->ditherEnable, 1u);
}

}  // namespace
}  // namespace oglt
