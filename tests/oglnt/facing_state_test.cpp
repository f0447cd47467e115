// glCullFace and glFrontFace as an application sees them: the defaults, the
// stored modes and the queries, the change bit raised once per change and not
// on a repeat, and the errors that change nothing.
#include "context_fixture.h"
#include "oglnt/attribute_items.h"
#include "oglnt/context_flags.h"
#include "oglnt/driver_exports.h"
#include "oglnt/gl_entry_points.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/zira/global_read_only_state.h"

namespace oglt {
namespace {

// Drives the facing commands through the client entry points on board contexts, and looks at both
// the queries and the context's own flags. Contexts made by current() are collected and destroyed
// at the end of the test.
class FacingStateTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    gFrameBufferHooks = BoardFrameBufferHooks();
    gPipelineHooks = BoardPipelineHooks();
    // This word is global and outlives the test, so its value is kept here and put back in
    // TearDown.
    savedWord0_ = globalReadOnlyState.word0;
    globalReadOnlyState.word0 = 0;
  }
  void TearDown() override {
    globalReadOnlyState.word0 = savedWord0_;
    // The contexts go before the base class takes down what they were created on.
    for (ULONG_PTR h : contexts_) {
      DrvReleaseContext(h);
      DrvDeleteContext(h);
    }
    ContextTest::TearDown();
  }
  GLContext* current() {
    HDC dc = window(0, 0, 64, 48);
    ULONG_PTR h = DrvCreateLayerContext(dc, 0);
    EXPECT_NE(h, 0u);
    if (h == 0) return nullptr;
    // Recorded before the bind, so TearDown deletes the context even when binding it fails.
    contexts_.push_back(h);
    EXPECT_NE(DrvSetContext(dc, h, nullptr), nullptr);
    return ctx(h);
  }
  static GLint integer(GLenum pname) {
    // No mode queried here is -1, so a query that writes nothing can't pass for a right answer.
    GLint v = -1;
    glcltGetIntegerv(pname, &v);
    return v;
  }

  std::vector<ULONG_PTR> contexts_;
  ULONG savedWord0_ = 0;
};

TEST_F(FacingStateTest, DefaultsAreBackFacesCulledAndCounterClockwiseFront) {
  GLContext* gc = current();
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
  EXPECT_EQ(integer(GL_FRONT_FACE), GL_CCW);
  EXPECT_FALSE(testFlag(gc, CF_FRONT_FACE_CW));
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

TEST_F(FacingStateTest, EachChangeRaisesTheFacingBitOnceAndARepeatNothing) {
  GLContext* gc = current();
  ASSERT_NE(gc, nullptr);
  struct Row {
    const char* shows;
    void(APIENTRY* call)(GLenum);
    GLenum pname, value;
    bool clockwise;  // the winding flag afterwards
    AttributeItem item;
  };
  // The order matters: each row must differ from the state the previous one left, starting from
  // the defaults. "cull back" in first place would repeat the default GL_BACK and raise no bit.
  const Row rows[] = {
      {"cull front", glcltCullFace, GL_CULL_FACE_MODE, GL_FRONT, false, ITEM_CULL_FACE},
      {"cull both", glcltCullFace, GL_CULL_FACE_MODE, GL_FRONT_AND_BACK, false, ITEM_CULL_FACE},
      {"cull back", glcltCullFace, GL_CULL_FACE_MODE, GL_BACK, false, ITEM_CULL_FACE},
      {"clockwise front", glcltFrontFace, GL_FRONT_FACE, GL_CW, true, ITEM_FRONT_FACE},
      {"counter-clockwise front", glcltFrontFace, GL_FRONT_FACE, GL_CCW, false, ITEM_FRONT_FACE},
  };
  constexpr uint32_t kLevel = 0x4;  // the bit of the current attribute-stack level
  gc->pushLevelBit = kLevel;
  for (const Row& r : rows) {
    // Cleared right before the call, so the equality below proves that the facing bit is the only
    // one raised.
    gc->changeFlags = 0;
    gc->itemPushMasks[attributeItemWord(r.item)] = 0;
    r.call(r.value);
    EXPECT_EQ(gc->changeFlags, CHANGE_FACING) << r.shows;
    EXPECT_EQ(gc->itemPushMasks[attributeItemWord(r.item)], kLevel) << r.shows << ": the attribute item";
    EXPECT_EQ(integer(r.pname), static_cast<GLint>(r.value)) << r.shows;
    EXPECT_EQ(testFlag(gc, CF_FRONT_FACE_CW), r.clockwise) << r.shows;
    gc->changeFlags = 0;
    gc->itemPushMasks[attributeItemWord(r.item)] = 0;
    // The same value again: the change bit stays down, but the attribute item is marked anyway, so
    // the marking must not move behind the comparison with the stored mode.
    r.call(r.value);
    EXPECT_EQ(gc->changeFlags, 0u) << r.shows << ", repeated";
    EXPECT_EQ(gc->itemPushMasks[attributeItemWord(r.item)], kLevel) << r.shows << ": marked on a repeat too";
    EXPECT_EQ(glcltGetError(), GL_NO_ERROR) << r.shows;
  }
}

TEST_F(FacingStateTest, ErrorsChangeNothing) {
  GLContext* gc = current();
  ASSERT_NE(gc, nullptr);
  // Neither mode is its default, so an error path that reset the state would show up as well as
  // one that stored the bad value.
  glcltCullFace(GL_FRONT);
  glcltFrontFace(GL_CW);
  struct Row {
    const char* shows;
    void(APIENTRY* call)(GLenum);
    GLenum value;
    bool insideBegin;
    GLenum error;
  };
  // GL_CCW and GL_BACK are valid enums for the other command of the pair, so a check shared by
  // both commands would let them through.
  const Row rows[] = {
      {"cull face of a winding", glcltCullFace, GL_CCW, false, GL_INVALID_ENUM},
      {"cull face of nothing", glcltCullFace, 0x1234, false, GL_INVALID_ENUM},
      {"front face of a face", glcltFrontFace, GL_BACK, false, GL_INVALID_ENUM},
      {"front face of nothing", glcltFrontFace, 0x1234, false, GL_INVALID_ENUM},
      {"cull face inside a group", glcltCullFace, GL_BACK, true, GL_INVALID_OPERATION},
      {"front face inside a group", glcltFrontFace, GL_CCW, true, GL_INVALID_OPERATION},
  };
  gc->pushLevelBit = 0x4;
  for (const Row& r : rows) {
    // The group opens before the flags are cleared, so whatever glBegin raises isn't charged to
    // the command.
    if (r.insideBegin) glcltBegin(GL_TRIANGLES);
    gc->changeFlags = 0;
    gc->itemPushMasks[attributeItemWord(ITEM_CULL_FACE)] = gc->itemPushMasks[attributeItemWord(ITEM_FRONT_FACE)] = 0;
    r.call(r.value);
    // Taken before glEnd for the same reason. The error and the modes are queried after it,
    // because GL allows no such query inside a group.
    const uint32_t raised = gc->changeFlags;
    EXPECT_EQ(gc->itemPushMasks[attributeItemWord(ITEM_CULL_FACE)], 0u) << r.shows;
    EXPECT_EQ(gc->itemPushMasks[attributeItemWord(ITEM_FRONT_FACE)], 0u) << r.shows;
    if (r.insideBegin) glcltEnd();
    EXPECT_EQ(glcltGetError(), r.error) << r.shows;
    EXPECT_EQ(raised & CHANGE_FACING, 0u) << r.shows;
    EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_FRONT) << r.shows;
    EXPECT_EQ(integer(GL_FRONT_FACE), GL_CW) << r.shows;
    EXPECT_TRUE(testFlag(gc, CF_FRONT_FACE_CW)) << r.shows;
  }
}

}  // namespace
}  // namespace oglt
