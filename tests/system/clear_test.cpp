// glClear's pipeline side: the request reaches the board with the submission
// that follows at once, after the vertices given before it; the mask's bits,
// the errors, and the "3DStudioMaxSupport" setting.
#include <gtest/gtest.h>

#include "displaydrv/display_driver.h"
#include "oglnt/gl_context.h"
#include "oglnt/settings.h"
#include "oglnt/thread_records.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"

namespace {

using frametest::GlSession;

// Bits of the mask the simulated board records, numbered differently from GL's own clear bits. The
// tests compare the whole mask, so an extra bit fails as surely as a lacking one.
constexpr uint32_t kBoardDepth = 0x1, kBoardColor = 0x8, kBoardStencil = 0x10;

struct Session : GlSession {
  Session() : GlSession(0, 0, 64, 48) {}
  sim::DisplayDriver& display() { return machine().part<sim::DisplayDriver>(); }
  static GLContext* gc() { return CurrentThreadRecord()->currentContext; }
  // One unit is one pixel of the 64 by 48 window, with y counted from the bottom.
  void ortho() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 48, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // At y = 20 the sides lie at x = 15.2 and 48.8, so the pixel middle() reads at x = 32 is well
  // inside.
  void triangle() {
    glBegin(GL_TRIANGLES);
    glColor3f(1, 1, 1);
    glVertex2f(4, 4), glVertex2f(60, 4), glVertex2f(32, 44);
    glEnd();
  }
  // Red at the triangle's middle, in window rows from the top.
  int middle() { return frame().at(32, 48 - 20)[0]; }
};

TEST(Clear, TheRequestFollowsTheVerticesGivenBeforeIt) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  s.triangle();
  // Counted after the triangle and compared before glFinish, so a rise can come only from glClear.
  const size_t before = s.display().log().submissions.size();
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_GT(s.display().log().submissions.size(), before) << "glClear submits at once";
  glFinish();
  EXPECT_EQ(s.middle(), 0) << "the clear came after the triangle";
  ASSERT_EQ(s.display().boardClears().size(), 1u);
  EXPECT_EQ(s.display().boardClears()[0].mask, kBoardColor);

  // Drawing the same triangle again shows that the 0 above came from the clear and not from a
  // triangle that never draws.
  s.triangle();
  glFinish();
  EXPECT_EQ(s.middle(), 255) << "a triangle after the clear stays";
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST(Clear, MaskBitsAndTheSetting) {
  const struct {
    const char* what;
    GLbitfield mask;
    ULONG studioMax;
    // 0 marks a mask that depends on the visual and is worked out in the loop.
    uint32_t board;
  } rows[] = {
      {"colour", GL_COLOR_BUFFER_BIT, 0, kBoardColor},
      {"colour with 3DStudioMaxSupport", GL_COLOR_BUFFER_BIT, 1, kBoardColor | kBoardDepth},
      {"colour and stencil with 3DStudioMaxSupport", GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, 1, 0},
      {"depth", GL_DEPTH_BUFFER_BIT, 0, kBoardDepth},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    const bool stencil = Session::gc()->visual.stencilPresent != 0;
    // The setting is a global, so it is put back right after glClear, before a failed ASSERT can
    // leave the test.
    const ULONG saved = b3DStudioMaxSupport;
    b3DStudioMaxSupport = r.studioMax;
    const ULONG frames = Session::gc()->frameCounter;
    glClear(r.mask);
    b3DStudioMaxSupport = saved;
    glFinish();
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    EXPECT_EQ(Session::gc()->frameCounter, frames + 1);
    uint32_t want = r.board;
    // The setting adds depth to colour alone (0x9), not to colour with stencil: that gives 0x18,
    // or 0x8 where the visual has no stencil.
    if (want == 0) want = kBoardColor | (stencil ? kBoardStencil : 0);
    ASSERT_EQ(s.display().boardClears().size(), 1u);
    EXPECT_EQ(s.display().boardClears()[0].mask, want);
  }
}

TEST(Clear, ErrorsChangeNothing) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glFinish();
  const ULONG frames = Session::gc()->frameCounter;
  glClear(0x1);
  // Reading the error also resets it, so the next check sees only what the glClear inside
  // glBegin/glEnd raised.
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  glBegin(GL_POINTS);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnd();
  EXPECT_EQ(glGetError(), GL_INVALID_OPERATION);
  glFinish();
  EXPECT_EQ(Session::gc()->frameCounter, frames);
  EXPECT_TRUE(s.display().boardClears().empty());
}

// glClear(0) is accepted: it counts a frame, asks the board for nothing and
// still submits.
TEST(Clear, EmptyMaskStillSubmits) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glFinish();
  const ULONG frames = Session::gc()->frameCounter;
  const size_t before = s.display().log().submissions.size();
  glClear(0);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  EXPECT_EQ(Session::gc()->frameCounter, frames + 1);
  EXPECT_GT(s.display().log().submissions.size(), before);
  glFinish();
  EXPECT_TRUE(s.display().boardClears().empty());
}

}  // namespace
