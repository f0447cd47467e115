// The stages run in single precision on the application thread, and the
// thread's own floating-point control word is back after every buffer.
#include <gtest/gtest.h>

#include "oglnt/zira/clipping_stage.h"
#include "oglnt/zira/fpu_precision.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/stage_slots.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"

namespace {

uint16_t gSeenPrecision = 0xFFFF;
int gRuns = 0;

// Stands in the clip set-up slot: it runs during the stages of a buffer with
// a vertex outside the view volume, and notes the precision it runs at.
void notePrecision(PipeState* pipe) {
  gSeenPrecision = fpuControlWord() & FPU_PRECISION_CONTROL;
  ++gRuns;
  warpfSetClipVerts(pipe);
}

TEST(StagePrecision, StagesRunAtSinglePrecisionAndTheCallersWordComesBack) {
  frametest::GlSession s(0, 0, 64, 48);
  ASSERT_TRUE(s.ready()) << s.why();
  const PipelineStageSlots saved = gPipelineStageSlots;
  gPipelineStageSlots.setClipVerts = &notePrecision;
  const uint16_t caller = fpuControlWord();
  const uint16_t extended = static_cast<uint16_t>(caller | FPU_PRECISION_CONTROL);
  fpuLoadControlWord(extended);
  glBegin(GL_TRIANGLES);
  glVertex2f(0, 0), glVertex2f(5, 0), glVertex2f(0, 5);  // beyond the right edge of the default view
  glEnd();
  glFinish();
  const uint16_t after = fpuControlWord();
  fpuLoadControlWord(caller);
  gPipelineStageSlots = saved;
  EXPECT_EQ(gRuns, 1);
  EXPECT_EQ(gSeenPrecision, 0u) << "precision-control field during the stages";
  EXPECT_EQ(after, extended) << "the caller's control word after the buffer";
}

}  // namespace
