// Two windows, each with a context of its own, drawn in turn on one thread:
// the second context is created while the first is current with vertices
// waiting, then every wglMakeCurrent back and forth binds the other context.
// The board receives each context's packets addressed to that context's
// registers, with one geometry thread and through the work list.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "displaydrv/display_driver.h"
#include "oglnt/gl_client_entry_points.h"
#include "opengl32/opengl32.h"
#include "tests/support/frame_threads.h"
#include "tests/support/gl_frame.h"
#include "user32/user32.h"
#include "user32/window_system.h"

namespace {

using frametest::GeometryThreads;
using frametest::Gl;
using frametest::GlSession;

constexpr int kWidth = 64, kHeight = 48;

void ortho(const Gl& gl) {
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(0, kWidth, 0, kHeight, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
}

// A filled quad in one colour from x0 to x1, over most of the height.
void quad(const Gl& gl, float x0, float x1, float r, float g, float b) {
  gl.Color3f(r, g, b);
  gl.Begin(GL_QUADS);
  gl.Vertex2f(x0, 4);
  gl.Vertex2f(x1, 4);
  gl.Vertex2f(x1, 44);
  gl.Vertex2f(x0, 44);
  gl.End();
}

// The colour at (x, the middle row) in the buffer the board drew into (red,
// green and blue from the top byte down).
uint32_t colourAt(const sim::DisplayDriver& display, HWND window, int x) {
  const sim::WindowSurface* s = display.surface(window);
  if (s == nullptr || s->width != kWidth || s->height != kHeight) return 0;
  const size_t at = static_cast<size_t>(kHeight / 2) * kWidth + x;
  const uint32_t back = s->back.empty() ? 0 : s->back[at];
  return (back != 0 ? back : s->front[at]) & 0x00FFFFFF;
}

class TwoContexts : public ::testing::TestWithParam<GeometryThreads> {};

TEST_P(TwoContexts, AlternatingOnOneThreadDrawsEachIntoItsOwnWindow) {
  GlSession session(0, 0, kWidth, kHeight, 0, 1, GetParam());
  ASSERT_TRUE(session.ready()) << session.why();
  const HWND firstWindow = session.window();
  const HDC firstDc = wglGetCurrentDC();
  const HGLRC firstRc = wglGetCurrentContext();
  // Vertices of the first context still wait when the second is created.
  const Gl gl = GlSession::systemLibrary();
  ortho(gl);
  // A strip longer than one buffer: through the work list its last vertices
  // wait in a buffer after the first.
  gl.Color3f(0, 1, 0);
  gl.Begin(GL_QUAD_STRIP);
  for (int i = 0; i < 200; ++i) gl.Vertex2f(36 + 24.0f * float(i / 2) / 99, i % 2 ? 44.0f : 4.0f);
  gl.End();
  gl.Color3f(1, 1, 1);
  const HWND secondWindow = session.machine().part<sim::WindowSystem>().createWindow(100, 0, kWidth, kHeight);
  ASSERT_NE(secondWindow, nullptr);
  const HDC secondDc = GetDC(secondWindow);
  ASSERT_NE(secondDc, nullptr);
  ASSERT_TRUE(SetPixelFormat(secondDc, 1, nullptr));
  const HGLRC secondRc = wglCreateContext(secondDc);
  ASSERT_NE(secondRc, nullptr);

  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(wglMakeCurrent(firstDc, firstRc)) << "round " << round;
    ortho(gl);
    quad(gl, 4, 30, 1, 0, 0);
    ASSERT_TRUE(wglMakeCurrent(secondDc, secondRc)) << "round " << round;
    ortho(gl);
    quad(gl, 4, 30, 0, 0, 1);
    EXPECT_EQ(gl.GetError(), GL_NO_ERROR) << "round " << round;
  }
  gl.Finish();
  ASSERT_TRUE(wglMakeCurrent(firstDc, firstRc));
  gl.Finish();

  const sim::DisplayDriver& display = session.machine().part<sim::DisplayDriver>();
  std::string errors;
  for (const auto& e : display.log().errors) errors += std::string(" ") + sim::displayErrorName(e.error);
  EXPECT_TRUE(errors.empty()) << "the display driver refused:" << errors;
  EXPECT_EQ(colourAt(display, firstWindow, 16), 0x00FF0000u);
  EXPECT_EQ(colourAt(display, firstWindow, 48), 0x0000FF00u);
  EXPECT_EQ(colourAt(display, secondWindow, 16), 0x000000FFu);
  EXPECT_EQ(colourAt(display, secondWindow, 48), 0u);

  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(secondRc);
  ReleaseDC(secondWindow, secondDc);
  ASSERT_TRUE(wglMakeCurrent(firstDc, firstRc));
}

// Vertices that gave their own colours still wait in the first context's
// buffer when a second context is made on the thread: they keep them. A
// strip before them fills more than one buffer, so that through the work
// list they wait in a buffer after the first.
TEST_P(TwoContexts, VerticesWaitingWhileAContextIsMadeKeepTheirColours) {
  GlSession session(0, 0, kWidth, kHeight, 0, 1, GetParam());
  ASSERT_TRUE(session.ready()) << session.why();
  const HWND window = session.window();
  const Gl gl = GlSession::systemLibrary();
  ortho(gl);
  gl.Color3f(1, 1, 1);
  gl.Begin(GL_QUAD_STRIP);
  for (int i = 0; i < 200; ++i) {
    gl.Color3f(0, 1, 0);
    gl.Vertex2f(36 + 24.0f * float(i / 2) / 99, i % 2 ? 44.0f : 4.0f);
  }
  gl.End();
  gl.Begin(GL_QUADS);
  for (const auto& [x, y] : {std::pair{4.0f, 4.0f}, {30.0f, 4.0f}, {30.0f, 44.0f}, {4.0f, 44.0f}}) {
    gl.Color3f(0, 0, 1);
    gl.Vertex2f(x, y);
  }
  gl.End();
  gl.Color3f(1, 1, 1);
  const HGLRC second = wglCreateContext(wglGetCurrentDC());
  ASSERT_NE(second, nullptr);
  gl.Finish();

  const sim::DisplayDriver& display = session.machine().part<sim::DisplayDriver>();
  EXPECT_TRUE(display.log().errors.empty());
  EXPECT_EQ(colourAt(display, window, 16), 0x000000FFu) << "the quad's own colour, not the current one";
  EXPECT_EQ(colourAt(display, window, 48), 0x0000FF00u);
  wglDeleteContext(second);
}

// A context deleted while current leaves the thread's pipe states without
// its frame buffer: the next context, before its first group takes its own,
// never reaches the freed one, even through vertices given outside any
// glBegin/glEnd (which GL leaves undefined, and which must not crash).
TEST_P(TwoContexts, AContextMadeAfterADeletedOneNeverReachesTheDeletedFrameBuffer) {
  GlSession session(0, 0, kWidth, kHeight, 0, 1, GetParam());
  ASSERT_TRUE(session.ready()) << session.why();
  const HDC sessionDc = wglGetCurrentDC();
  const HGLRC sessionRc = wglGetCurrentContext();
  const Gl gl = GlSession::systemLibrary();
  const HDC dc = GetDC(session.machine().part<sim::WindowSystem>().createWindow(100, 0, kWidth, kHeight));
  ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));

  const HGLRC first = wglCreateContext(dc);
  ASSERT_TRUE(wglMakeCurrent(dc, first));
  ortho(gl);
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  gl.Begin(GL_POLYGON);
  for (const auto& [x, y] : {std::pair{4.0f, 4.0f}, {30.0f, 4.0f}, {40.0f, 20.0f}, {30.0f, 44.0f}, {4.0f, 44.0f},
                             {2.0f, 20.0f}})
    gl.Vertex2f(x, y);
  gl.End();
  gl.Finish();
  EXPECT_TRUE(wglDeleteContext(first));

  const HGLRC second = wglCreateContext(dc);
  ASSERT_TRUE(wglMakeCurrent(dc, second));
  for (int i = 0; i < 480; ++i) gl.Vertex2f(float(i % 60), float(i % 40));
  gl.Finish();
  ortho(gl);
  quad(gl, 4, 30, 0, 0, 1);
  gl.Finish();
  EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(wglMakeCurrent(sessionDc, sessionRc));
  EXPECT_TRUE(wglDeleteContext(second));
}

INSTANTIATE_TEST_SUITE_P(Threads, TwoContexts, ::testing::Values(GeometryThreads::One, GeometryThreads::WorkList),
                         frametest::frameThreadsName);

}  // namespace
