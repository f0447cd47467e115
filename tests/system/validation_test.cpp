// Validation at glBegin on a context of the simulated machine: the first
// glBegin after a bind rebuilds everything and submits, a new mode alone
// still validates, depth writes follow the depth test, the vertex format
// follows fog and forces a submission, and the transform routines follow the
// projection. Some state is set straight through the context's flag words.
#include <gtest/gtest.h>

#include "displaydrv/display_driver.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/transform_engine.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"

namespace {

struct Session : frametest::GlSession {
  Session() : GlSession(0, 0, 64, 48) {}
  size_t submissions() { return machine().part<sim::DisplayDriver>().log().submissions.size(); }
  static GLContext* gc() { return CurrentThreadRecord()->currentContext; }
  static PipeState* pipe() { return CurrentThreadRecord()->storage->pipeStates[0]; }
  void validate(GLenum mode) {
    glBegin(mode);
    glEnd();
  }
};

TEST(Validation, FirstBeginAfterTheBindRebuildsEverythingAndSubmits) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  EXPECT_EQ(Session::gc()->changeFlags, 0xFFFFFFFFu);
  const size_t before = s.submissions();
  glBegin(GL_TRIANGLES);
  EXPECT_EQ(s.submissions(), before + 1);
  EXPECT_EQ(Session::gc()->changeFlags, 0u);
  EXPECT_EQ(Session::gc()->validatedMode, static_cast<ULONG>(GL_TRIANGLES));
  glEnd();
  EXPECT_EQ(Session::pipe()->primitiveMode, static_cast<ULONG>(GL_TRIANGLES));
  EXPECT_EQ(Session::pipe()->format.dataWords, 8u);
  EXPECT_EQ(Session::pipe()->format.packetWords, 10u);
  EXPECT_EQ(Session::pipe()->frameBuffer, Session::gc()->frameBuffer);
}

TEST(Validation, ANewModeAloneStillValidates) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.validate(GL_TRIANGLES);
  ASSERT_EQ(Session::gc()->changeFlags, 0u);
  Session::pipe()->primitiveMode = 0xFF;  // shows whether the copy ran
  s.validate(GL_LINES);
  EXPECT_EQ(Session::gc()->validatedMode, static_cast<ULONG>(GL_LINES));
  EXPECT_EQ(Session::pipe()->primitiveMode, static_cast<ULONG>(GL_LINES));
}

TEST(Validation, DepthWritesFollowTheDepthTest) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  GLContext* gc = Session::gc();
  ASSERT_TRUE(gc->depth.writeMask);
  setFlag(gc, CF_DEPTH_TEST);
  gc->changeFlags |= CHANGE_DEPTH_WRITES;
  s.validate(GL_TRIANGLES);
  EXPECT_EQ(gc->frameBuffer->depthWriteEnable, 1u);
  clearFlag(gc, CF_DEPTH_TEST);
  gc->changeFlags |= CHANGE_DEPTH_WRITES;
  s.validate(GL_TRIANGLES);
  EXPECT_EQ(gc->frameBuffer->depthWriteEnable, 0u) << "no depth writes without the depth test, mask or not";
}

TEST(Validation, FogWidensTheVertexFormatAndForcesASubmission) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.validate(GL_TRIANGLES);
  GLContext* gc = Session::gc();
  setFlag(gc, CF_FOG);
  gc->changeFlags |= CHANGE_FOG;
  const size_t before = s.submissions();
  s.validate(GL_TRIANGLES);
  EXPECT_EQ(s.submissions(), before + 1);
  EXPECT_EQ(Session::pipe()->format.dataWords, 9u);
  EXPECT_EQ(Session::pipe()->format.packetWords, 11u);
  EXPECT_EQ(Session::pipe()->dma.formatCount[0], 11u);
  // Back without fog: 8 words again, and another submission.
  clearFlag(gc, CF_FOG);
  gc->changeFlags |= CHANGE_FOG;
  s.validate(GL_TRIANGLES);
  EXPECT_EQ(s.submissions(), before + 2);
  EXPECT_EQ(Session::pipe()->format.dataWords, 8u);
}

TEST(Validation, TransformRoutinesFollowTheProjection) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  s.validate(GL_TRIANGLES);
  EXPECT_EQ(Session::pipe()->stages.transformTrivialAccept, &warpfOrthoTrivAcc);
  EXPECT_EQ(Session::pipe()->stages.transformNoTests, &warpfOrthoTrivIn);
  glFrustum(-1, 1, -1, 1, 1, 10);
  s.validate(GL_TRIANGLES);
  EXPECT_EQ(Session::pipe()->stages.transformTrivialAccept, &warpfPerspTrivAcc);
  EXPECT_EQ(Session::pipe()->stages.transformNoTests, &warpfPerspTrivIn);
  EXPECT_EQ(Session::pipe()->triggerTemplate[TRIGGER_TRIANGLE], 0x13u);
}

}  // namespace
