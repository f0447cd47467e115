// A double-buffered program on the whole machine: each frame is drawn into the
// back buffer and shown in the window's front buffer by SwapBuffers, flipped
// or, with the setting "SwapCopy", copied whole or inside the swap hints.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "displaydrv/display_driver.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"
#include "user32/user32.h"

namespace {

using frametest::GlSession;

constexpr int kWidth = 64, kHeight = 48;
constexpr uint32_t kRgb = 0xFFFFFF;  // the colour bytes of a board word
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kNothing = 0;

struct Session : GlSession {
  // A window with its top-left pixel at screen pixel (x, y).
  explicit Session(int x = 0, int y = 0) : GlSession(x, y, kWidth, kHeight) {}
  sim::DisplayDriver& display() { return machine().part<sim::DisplayDriver>(); }
  void setSetting(const char* name, uint32_t value) {
    machine().registry().setDword(machine().config().displayDriver.deviceKey, name, value);
  }
  // The colour the window's front buffer shows at window pixel (x, y from the bottom).
  uint32_t front(int x, int y) {
    const sim::WindowSurface* s = display().surface(window());
    return s->front[static_cast<size_t>(kHeight - 1 - y) * kWidth + x] & kRgb;
  }
  bool swap() {
    HDC dc = GetDC(window());
    const BOOL r = SwapBuffers(dc);
    ReleaseDC(window(), dc);
    return r != FALSE;
  }
  static void pixelOrtho() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  static void clearTo(float r, float g, float b) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // A flat rectangle of two triangles over window pixels [x0, x1) x [y0, y1).
  static void rect(float x0, float y0, float x1, float y1, float r, float g, float b) {
    glColor3f(r, g, b);
    glBegin(GL_TRIANGLES);
    glVertex2f(x0, y0), glVertex2f(x1, y0), glVertex2f(x1, y1);
    glVertex2f(x0, y0), glVertex2f(x1, y1), glVertex2f(x0, y1);
    glEnd();
  }
};

// Frame 1: blue with a red square over pixels 16-47 x 12-35; frame 2: green.
// The points are well inside or well outside the square.
TEST(Swap, EachFinishedFrameIsShownInTheFrontBuffer) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  Session::pixelOrtho();
  Session::clearTo(0, 0, 1);
  Session::rect(16, 12, 48, 36, 1, 0, 0);
  EXPECT_EQ(s.front(32, 24), kNothing) << "drawn into the back buffer: nothing shows before the swap";
  ASSERT_TRUE(s.swap());
  EXPECT_EQ(s.front(32, 24), kRed);
  EXPECT_EQ(s.front(20, 15), kRed);
  EXPECT_EQ(s.front(4, 4), kBlue);
  EXPECT_EQ(s.front(60, 44), kBlue);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  Session::clearTo(0, 1, 0);
  EXPECT_EQ(s.front(32, 24), kRed) << "the next frame is drawn out of sight";
  ASSERT_TRUE(s.swap());
  EXPECT_EQ(s.front(32, 24), kGreen);
  EXPECT_EQ(s.front(4, 4), kGreen);
}

// With "SwapCopy" the back buffer is copied; a hint limits the next swap's
// copy to its rectangle (window coordinates from the lower-left), and only
// that swap's, wherever the window lies on the screen.
TEST(Swap, WithSwapCopyAHintCopiesOnlyItsRectangle) {
  const struct {
    const char* what;
    int x, y;
  } windows[] = {{"at the screen's origin", 0, 0}, {"away from the screen's origin", 150, 90}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.what);
    Session s(w.x, w.y);
    ASSERT_TRUE(s.ready()) << s.why();
    s.setSetting("SwapCopy", 1);
    Session::pixelOrtho();
    Session::clearTo(0, 0, 1);
    Session::rect(16, 12, 48, 36, 1, 0, 0);
    ASSERT_TRUE(s.swap());
    ASSERT_EQ(s.front(32, 24), kRed);

    auto hint = reinterpret_cast<PFNGLADDSWAPHINTRECTWINPROC>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("glAddSwapHintRectWIN")));
    ASSERT_NE(hint, nullptr);
    Session::clearTo(0, 1, 0);
    hint(0, 0, 24, 20);  // the lower-left corner, overlapping the square's lower-left part
    ASSERT_TRUE(s.swap());
    EXPECT_EQ(s.front(4, 4), kGreen) << "inside the hint";
    EXPECT_EQ(s.front(20, 15), kGreen) << "inside the hint, where the square was";
    EXPECT_EQ(s.front(32, 24), kRed) << "outside the hint: the previous frame stays";
    EXPECT_EQ(s.front(60, 44), kBlue);
    EXPECT_EQ(s.front(4, 30), kBlue) << "above the hint";
    EXPECT_EQ(s.front(30, 4), kBlue) << "right of the hint";

    ASSERT_TRUE(s.swap());
    EXPECT_EQ(s.front(32, 24), kGreen) << "the hints were taken by the last swap: the whole frame now";
    EXPECT_EQ(s.front(60, 44), kGreen);
  }
}

}  // namespace

namespace {

// A swap between glBegin and glEnd (GL leaves the frame it shows undefined)
// leaves the open primitive alone: the board refuses none of the driver's
// words and the primitive is drawn whole once glEnd has closed it, as the
// next swap shows. Each row draws a square over pixels 16-47 x 12-35 in red,
// split by the swap after `before` vertices, and names pixels inside and
// outside what it draws.
TEST(Swap, ASwapBetweenBeginAndEndLeavesTheOpenPrimitiveWhole) {
  struct Pixel {
    int x, y;
    bool drawn;
  };
  struct Case {
    const char* shows;
    GLenum mode;
    GLenum polygonMode;
    std::vector<std::array<float, 2>> vertices;
    size_t before;
    std::vector<Pixel> pixels;
  };
  const Case cases[] = {
      {"a polygon outlined in line mode",
       GL_POLYGON,
       GL_LINE,
       {{16.5f, 12.5f}, {47.5f, 12.5f}, {47.5f, 35.5f}, {16.5f, 35.5f}},
       3,
       {{16, 24, true}, {47, 24, true}, {32, 12, true}, {32, 35, true}, {32, 24, false}}},
      {"a filled triangle strip",
       GL_TRIANGLE_STRIP,
       GL_FILL,
       {{16, 12}, {16, 36}, {48, 12}, {48, 36}},
       3,
       {{20, 30, true}, {44, 16, true}, {44, 32, true}, {8, 8, false}}},
      {"filled separate triangles, split inside the second",
       GL_TRIANGLES,
       GL_FILL,
       {{16, 12}, {48, 12}, {48, 36}, {16, 12}, {48, 36}, {16, 36}},
       4,
       {{20, 30, true}, {44, 16, true}, {8, 8, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    Session::pixelOrtho();
    Session::clearTo(0, 0, 1);
    glPolygonMode(GL_FRONT_AND_BACK, c.polygonMode);
    glColor3f(1, 0, 0);
    glBegin(c.mode);
    for (size_t k = 0; k < c.vertices.size(); ++k) {
      if (k == c.before) s.swap();
      glVertex2f(c.vertices[k][0], c.vertices[k][1]);
    }
    glEnd();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_TRUE(s.swap());
    EXPECT_TRUE(s.display().engineLog().refusals.empty()) << s.engineSummary();
    for (const Pixel& p : c.pixels) EXPECT_EQ(s.front(p.x, p.y) == kRed, p.drawn) << "pixel " << p.x << ", " << p.y;
  }
}

}  // namespace
