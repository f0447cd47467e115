// Two windows, each with a context of its own, drawn in turn on one thread:
// the second context is created while the first is current with vertices
// waiting, then every wglMakeCurrent back and forth binds the other context.
// The board receives each context's packets addressed to that context's
// registers, with one geometry thread and through the work list.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

// A context left between glBegin and glEnd (GL keeps the open primitive
// with the context's state) sends nothing of the unfinished primitive:
// another context made on its window, another made current or none, or a
// context deleted. Made current again, it goes on and glEnd draws the
// primitive whole; deleted itself, it leaves nothing of it. The board
// refuses none of the words either way. Each group lies in the first
// context's window, split by the call after `before` vertices; the
// expected primitives are counted by hand (an outline of four sides, two
// triangles, a strip of four lines), with the two points the second
// context draws in its own window when it is made current.
TEST_P(TwoContexts, AContextLeftBetweenBeginAndEndKeepsItsOpenPrimitive) {
  struct Group {
    const char* what;
    GLenum mode;
    GLenum polygonMode;
    std::vector<std::pair<float, float>> vertices;
    size_t before;
    uint64_t lines, triangles;
  };
  const Group groups[] = {
      {"a polygon outlined in line mode", GL_POLYGON, GL_LINE,
       {{16.5f, 12.5f}, {47.5f, 12.5f}, {47.5f, 35.5f}, {16.5f, 35.5f}}, 3, 4, 0},
      {"separate triangles, split inside the second", GL_TRIANGLES, GL_FILL,
       {{16, 12}, {48, 12}, {48, 36}, {16, 12}, {48, 36}, {16, 36}}, 4, 0, 2},
      {"a line strip, split after its first line", GL_LINE_STRIP, GL_FILL,
       {{4, 4}, {60, 4}, {60, 44}, {4, 44}, {4, 8}}, 2, 4, 0},
  };
  enum class Call { MakeOnItsWindow, MakeAnotherCurrent, MakeNoneCurrent, DeleteAnother, DeleteItself };
  struct Leaving {
    const char* what;
    Call call;
    bool drawn;            // the primitive is drawn: the context comes back
    uint64_t otherPoints;  // points the other context draws meanwhile
  };
  const Leaving leavings[] = {
      {"another context made on its window", Call::MakeOnItsWindow, true, 0},
      {"another context made current, then it again", Call::MakeAnotherCurrent, true, 2},
      {"no context made current, then it again", Call::MakeNoneCurrent, true, 0},
      {"another context deleted", Call::DeleteAnother, true, 0},
      {"the context deleted", Call::DeleteItself, false, 0},
  };
  for (const Group& g : groups) {
    for (const Leaving& l : leavings) {
      SCOPED_TRACE(std::string(g.what) + ", " + l.what);
      GlSession session(0, 0, kWidth, kHeight, 0, 1, GetParam());
      ASSERT_TRUE(session.ready()) << session.why();
      const HDC sessionDc = wglGetCurrentDC();
      const HGLRC sessionRc = wglGetCurrentContext();
      const Gl gl = GlSession::systemLibrary();
      sim::WindowSystem& windows = session.machine().part<sim::WindowSystem>();
      const HWND firstWindow = windows.createWindow(0, 100, kWidth, kHeight);
      const HWND secondWindow = windows.createWindow(100, 100, kWidth, kHeight);
      const HDC firstDc = GetDC(firstWindow), secondDc = GetDC(secondWindow);
      ASSERT_TRUE(SetPixelFormat(firstDc, 1, nullptr));
      ASSERT_TRUE(SetPixelFormat(secondDc, 1, nullptr));
      const HGLRC first = wglCreateContext(firstDc);
      HGLRC second = wglCreateContext(secondDc);
      ASSERT_NE(first, nullptr);
      ASSERT_NE(second, nullptr);
      ASSERT_TRUE(wglMakeCurrent(firstDc, first));
      ortho(gl);
      gl.Clear(GL_COLOR_BUFFER_BIT);
      gl.Finish();
      sim::DisplayDriver& display = session.machine().part<sim::DisplayDriver>();
      const sim::EngineLog& engine = display.engineLog();
      const uint64_t points = engine.count(sim::PrimitiveKind::Point);
      const uint64_t lines = engine.count(sim::PrimitiveKind::Line);
      const uint64_t triangles = engine.count(sim::PrimitiveKind::Triangle);

      gl.PolygonMode(GL_FRONT_AND_BACK, g.polygonMode);
      gl.Color3f(1, 0, 0);
      gl.Begin(g.mode);
      HGLRC made = nullptr;
      for (size_t k = 0; k < g.vertices.size(); ++k) {
        if (k == g.before) {
          switch (l.call) {
            case Call::MakeOnItsWindow: made = wglCreateContext(firstDc); break;
            case Call::MakeAnotherCurrent:
              ASSERT_TRUE(wglMakeCurrent(secondDc, second));
              ortho(gl);
              gl.Begin(GL_POINTS);
              gl.Vertex2f(10, 10);
              gl.Vertex2f(20, 20);
              gl.End();
              gl.Finish();
              ASSERT_TRUE(wglMakeCurrent(firstDc, first));
              break;
            case Call::MakeNoneCurrent:
              ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
              ASSERT_TRUE(wglMakeCurrent(firstDc, first));
              break;
            case Call::DeleteAnother:
              EXPECT_TRUE(wglDeleteContext(second));
              second = nullptr;
              break;
            case Call::DeleteItself: EXPECT_TRUE(wglDeleteContext(first)); break;
          }
        }
        gl.Vertex2f(g.vertices[k].first, g.vertices[k].second);
      }
      gl.End();
      gl.Finish();
      if (l.drawn) {
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
      }
      EXPECT_TRUE(engine.refusals.empty()) << session.engineSummary();
      EXPECT_TRUE(display.log().errors.empty());
      EXPECT_EQ(engine.count(sim::PrimitiveKind::Point) - points, l.otherPoints) << session.engineSummary();
      EXPECT_EQ(engine.count(sim::PrimitiveKind::Line) - lines, l.drawn ? g.lines : 0) << session.engineSummary();
      EXPECT_EQ(engine.count(sim::PrimitiveKind::Triangle) - triangles, l.drawn ? g.triangles : 0)
          << session.engineSummary();

      ASSERT_TRUE(wglMakeCurrent(sessionDc, sessionRc));
      for (HGLRC left : {made, second, l.call == Call::DeleteItself ? nullptr : first}) {
        if (left != nullptr) {
          EXPECT_TRUE(wglDeleteContext(left));
        }
      }
      ReleaseDC(firstWindow, firstDc);
      ReleaseDC(secondWindow, secondDc);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, TwoContexts, ::testing::Values(GeometryThreads::One, GeometryThreads::WorkList),
                         frametest::frameThreadsName);

}  // namespace
