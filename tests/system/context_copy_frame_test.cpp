// DrvCopyContext through wglCopyContext on the simulated machine: a second
// context on the window takes the colour-buffer, current, polygon and enable
// groups of the first and draws with them, compared with Mesa's OSMesa
// drawing the same scene with the state set directly. Pixels are compared
// away from primitive edges within 8 of 255 per colour component.
#include <gtest/gtest.h>

#include <string>

#include "opengl32/opengl32.h"
#include "tests/support/frame_compare.h"
#include "tests/support/gl_frame.h"

namespace {

using frametest::Frame;
using frametest::Gl;

constexpr int kWidth = 64, kHeight = 48;
constexpr GLbitfield kCopied = GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT | GL_ENABLE_BIT;

// The state the first context holds: a clear colour, blending of the source
// alpha, a current colour and front faces turning clockwise with back faces
// culled.
void setState(const Gl& gl) {
  gl.ClearColor(0.1f, 0.3f, 0.6f, 1.0f);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.Color4f(1.0f, 0.8f, 0.2f, 0.5f);
  gl.FrontFace(GL_CW);
  gl.Enable(GL_CULL_FACE);
}

// A clockwise square in the current colour (kept only by clockwise front
// faces) and a counter-clockwise one (culled then).
void drawScene(const Gl& gl) {
  frametest::windowOrtho(gl, kWidth, kHeight);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.Begin(GL_QUADS);
  gl.Vertex2f(6, 8);
  gl.Vertex2f(6, 40);
  gl.Vertex2f(30, 40);
  gl.Vertex2f(30, 8);
  gl.Vertex2f(34, 8);
  gl.Vertex2f(58, 8);
  gl.Vertex2f(58, 40);
  gl.Vertex2f(34, 40);
  gl.End();
}

// The frame a second context draws, after a copy of kCopied when `copy`.
Frame drawnByACopy(bool copy, std::string* why) {
  frametest::GlSession session(0, 0, kWidth, kHeight);
  if (!session.ready()) {
    *why = session.why();
    return {};
  }
  const Gl gl = frametest::GlSession::systemLibrary();
  setState(gl);
  gl.Finish();
  HGLRC source = wglGetCurrentContext();
  HDC dc = wglGetCurrentDC();
  HGLRC destination = wglCreateContext(dc);
  if (destination == nullptr) {
    *why = "no second context";
    return {};
  }
  if (copy && !wglCopyContext(source, destination, kCopied)) *why = "the copy failed";
  Frame f;
  if (wglMakeCurrent(dc, destination)) {
    drawScene(gl);
    gl.Finish();
    if (gl.GetError() != GL_NO_ERROR) *why = "the scene recorded an error";
    f = session.frame();
  } else {
    *why = "the second context did not become current";
  }
  wglMakeCurrent(dc, source);
  wglDeleteContext(destination);
  return f;
}

TEST(ContextCopyFrame, TheDestinationDrawsWithTheCopiedState) {
  std::string why;
  const auto ref = frametest::drawOnOsMesa(
      [](const Gl& gl) {
        setState(gl);
        drawScene(gl);
      },
      kWidth, kHeight, &why);
  if (!ref) GTEST_SKIP() << why;
  const Frame copied = drawnByACopy(true, &why);
  ASSERT_TRUE(why.empty()) << why;
  ASSERT_EQ(copied.width, kWidth);
  frametest::expectLikeReference(copied, *ref, {.minCompared = kWidth * kHeight / 2});

  // Without the copy the second context draws its own defaults: the scene
  // tells the two apart.
  const Frame own = drawnByACopy(false, &why);
  ASSERT_TRUE(why.empty()) << why;
  EXPECT_GT(frametest::countDifferences(own, *ref, frametest::kColourTolerance, frametest::awayFromEdges(*ref)),
            kWidth * kHeight / 4);
}

}  // namespace
