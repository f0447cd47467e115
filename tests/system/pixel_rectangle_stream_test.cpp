// glDrawPixels and glCopyPixels on the simulated machine, as the display
// driver and the board see them: the argument errors in the order the GL
// checks them, the calls that draw nothing (invalid raster position,
// selection, zoom 0, an empty size), the feedback token, and which way each
// image reaches the board (rectangle writes of colour or stencil, the board
// copy, or one point per pixel) with the pixels it leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "displaydrv/display_driver.h"
#include "engine/graphics_engine.h"
#include "oglnt/escape_records.h"
#include "oglnt/gl_context.h"
#include "oglnt/memory.h"
#include "oglnt/kel/copy_pixels.h"
#include "oglnt/kel/draw_pixels_object.h"
#include "oglnt/thread_records.h"
#include "opengl32/opengl32.h"
#include "tests/support/frame_compare.h"
#include "tests/support/gl_frame.h"

namespace {

constexpr int kWidth = 64, kHeight = 48;

struct Session : frametest::GlSession {
  Session() : GlSession(0, 0, kWidth, kHeight) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glFinish();
    driver().clearLog();
  }
  sim::DisplayDriver& driver() { return machine().part<sim::DisplayDriver>(); }
  static GLContext* gc() { return CurrentThreadRecord()->currentContext; }
  // Escapes of one sub-function since the session was set up.
  int sent(ULONG subFunction) {
    int n = 0;
    for (const auto& e : driver().log().escapes) n += e.subFunction == subFunction;
    return n;
  }
  uint64_t points() { return driver().engineLog().count(sim::PrimitiveKind::Point); }
};

// A 4 x 2 RGBA image: red, green, blue, white along the bottom row, then
// the same in half intensity.
const GLubyte kImage[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255,
                          128, 0, 0, 255, 0, 128, 0, 255, 0, 0, 128, 255, 128, 128, 128, 255};

TEST(PixelRectangleStream, ArgumentErrorsComeInTheGlOrder) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  GLContext* gc = Session::gc();
  struct Case {
    const char* what;
    std::function<void()> call;
    GLenum error;
  };
  const Case cases[] = {
      {"draw inside glBegin/glEnd",
       [] {
         glBegin(GL_POINTS);
         glDrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage);
         glEnd();
       },
       GL_INVALID_OPERATION},
      {"draw with a negative width and a bad format", [] { glDrawPixels(-1, 2, GL_RGBA + 100, GL_UNSIGNED_BYTE, kImage); },
       GL_INVALID_VALUE},
      {"draw with a width of 0 and a bad format", [] { glDrawPixels(0, 2, GL_RGBA + 100, GL_UNSIGNED_BYTE, kImage); },
       GL_NO_ERROR},
      {"draw with an unknown format", [] { glDrawPixels(4, 2, GL_INTENSITY, GL_UNSIGNED_BYTE, kImage); },
       GL_INVALID_ENUM},
      {"draw RGBA as a bitmap", [] { glDrawPixels(4, 2, GL_RGBA, GL_BITMAP, kImage); }, GL_INVALID_ENUM},
      {"draw an unknown type", [] { glDrawPixels(4, 2, GL_RGBA, GL_DOUBLE, kImage); }, GL_INVALID_ENUM},
      {"draw depth without a test of the depth buffer",
       [] { glDrawPixels(1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, kImage); }, GL_NO_ERROR},
      {"draw stencil without a stencil buffer",
       [gc] {
         const GLboolean had = gc->visual.stencilPresent;
         gc->visual.stencilPresent = 0;
         glDrawPixels(4, 2, GL_STENCIL_INDEX, GL_DOUBLE, kImage);
         gc->visual.stencilPresent = had;
       },
       GL_INVALID_OPERATION},
      {"draw an RGBA format in a colour-index context",
       [gc] {
         const GLboolean had = gc->visual.rgba;
         gc->visual.rgba = 0;
         glDrawPixels(4, 2, GL_BGR_EXT, GL_DOUBLE, kImage);
         gc->visual.rgba = had;
       },
       GL_INVALID_OPERATION},
      {"copy inside glBegin/glEnd",
       [] {
         glBegin(GL_POINTS);
         glCopyPixels(0, 0, 4, 4, GL_COLOR);
         glEnd();
       },
       GL_INVALID_OPERATION},
      {"copy with a negative height and a bad type", [] { glCopyPixels(0, 0, 4, -4, GL_RGBA); }, GL_INVALID_VALUE},
      {"copy with a height of 0 and a bad type", [] { glCopyPixels(0, 0, 4, 0, GL_RGBA); }, GL_NO_ERROR},
      {"copy an RGBA type", [] { glCopyPixels(0, 0, 4, 4, GL_RGBA); }, GL_INVALID_ENUM},
      {"copy stencil without a stencil buffer",
       [gc] {
         const GLboolean had = gc->visual.stencilPresent;
         gc->visual.stencilPresent = 0;
         glCopyPixels(0, 0, 4, 4, GL_STENCIL);
         gc->visual.stencilPresent = had;
       },
       GL_INVALID_OPERATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glRasterPos2i(10, 10);
    c.call();
    EXPECT_EQ(glGetError(), c.error);
  }
  glFinish();
  EXPECT_EQ(s.sent(OGLESC_WRITE_COLOR_RECT), 0);
  EXPECT_EQ(s.sent(OGLESC_COPY_RECT), 0);
}

TEST(PixelRectangleStream, CallsThatDrawNothingSendNothing) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
  };
  const Case cases[] = {
      {"raster position outside the view volume", [] { glRasterPos2i(-10, 10); }},
      {"selection mode",
       [] {
         static GLuint names[16];
         glSelectBuffer(16, names);
         glRenderMode(GL_SELECT);
       }},
      {"zoom x of 0", [] { glPixelZoom(0.0f, 1.0f); }},
      {"zoom y of 0", [] { glPixelZoom(1.0f, 0.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    glRasterPos2i(10, 10);
    c.setUp();
    glDrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage);
    glCopyPixels(0, 0, 4, 2, GL_COLOR);
    glDrawPixels(1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, kImage);
    glRenderMode(GL_RENDER);
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(s.sent(OGLESC_WRITE_COLOR_RECT), 0);
    EXPECT_EQ(s.sent(OGLESC_COPY_RECT), 0);
    EXPECT_EQ(s.points(), 0u);
    EXPECT_EQ(frametest::litPixels(s.frame()), 0);
  }
}

TEST(PixelRectangleStream, FeedbackModeRecordsTheTokenAndTheRasterPosition) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  GLfloat buffer[16] = {};
  glFeedbackBuffer(16, GL_2D, buffer);
  glRenderMode(GL_FEEDBACK);
  glRasterPos2i(10, 20);
  glDrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage);
  glCopyPixels(0, 0, 4, 2, GL_COLOR);
  EXPECT_EQ(glRenderMode(GL_RENDER), 6);
  EXPECT_EQ(buffer[0], static_cast<GLfloat>(GL_DRAW_PIXEL_TOKEN));
  // The window position, within the pipeline's centre offsets.
  EXPECT_NEAR(buffer[1], 10.0f, 1e-3);
  EXPECT_NEAR(buffer[2], 20.0f, 1e-3);
  EXPECT_EQ(buffer[3], static_cast<GLfloat>(GL_COPY_PIXEL_TOKEN));
  EXPECT_NEAR(buffer[4], 10.0f, 1e-3);
  EXPECT_NEAR(buffer[5], 20.0f, 1e-3);
  glFinish();
  EXPECT_EQ(s.sent(OGLESC_WRITE_COLOR_RECT), 0);
  EXPECT_EQ(frametest::litPixels(s.frame()), 0);
}

// Which way an image reaches the board, by the state it is drawn under.
TEST(PixelRectangleStream, EachImageTakesItsWayToTheBoard) {
  struct Case {
    const char* what;
    std::function<void()> draw;
    int colourRects, stencilRects, copies;
    uint64_t points;
  };
  const Case cases[] = {
      {"BGRA bytes inside: one rectangle",
       [] {
         glRasterPos2i(10, 10);
         glDrawPixels(4, 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE, kImage);
       },
       1, 0, 0, 0},
      {"RGBA bytes: one rectangle",
       [] {
         glRasterPos2i(10, 10);
         glDrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage);
       },
       1, 0, 0, 0},
      {"RGBA bytes under the alpha test that every pixel passes: one rectangle",
       [] {
         glEnable(GL_ALPHA_TEST);
         glAlphaFunc(GL_GREATER, 0.5f);
         glRasterPos2i(10, 10);
         glDrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage);
       },
       1, 0, 0, 0},
      {"RGBA bytes under the alpha test that no pixel passes: no rectangle",
       [] {
         glEnable(GL_ALPHA_TEST);
         glAlphaFunc(GL_NEVER, 0.5f);
         glRasterPos2i(10, 10);
         glDrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage);
       },
       0, 0, 0, 0},
      {"RGBA floats under the alpha test: points",
       [] {
         const GLfloat white[8] = {1, 1, 1, 1, 1, 1, 1, 1};
         glEnable(GL_ALPHA_TEST);
         glAlphaFunc(GL_GREATER, 0.5f);
         glRasterPos2i(10, 10);
         glDrawPixels(2, 1, GL_RGBA, GL_FLOAT, white);
       },
       0, 0, 0, 2},
      {"RGBA bytes blended: points",
       [] {
         glEnable(GL_BLEND);
         glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         glRasterPos2i(10, 10);
         glDrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage);
       },
       0, 0, 0, 8},
      {"RGBA bytes blended with (ONE, ZERO): one rectangle",
       [] {
         glEnable(GL_BLEND);
         glBlendFunc(GL_ONE, GL_ZERO);
         glRasterPos2i(10, 10);
         glDrawPixels(4, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage);
       },
       1, 0, 0, 0},
      {"depth: points",
       [] {
         const GLfloat depth[3] = {0.5f, 0.5f, 0.5f};
         glRasterPos2i(10, 10);
         glDrawPixels(3, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
       },
       0, 0, 0, 3},
      {"depth zoomed by 2: points",
       [] {
         const GLfloat depth[3] = {0.5f, 0.5f, 0.5f};
         glPixelZoom(2.0f, 2.0f);
         glRasterPos2i(10, 10);
         glDrawPixels(3, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
       },
       0, 0, 0, 12},
      {"stencil: one stencil rectangle",
       [] {
         glRasterPos2i(10, 10);
         glDrawPixels(4, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, kImage);
       },
       0, 1, 0, 0},
      {"colour copy: one board copy",
       [] {
         glRasterPos2i(30, 30);
         glCopyPixels(0, 0, 8, 8, GL_COLOR);
       },
       0, 0, 1, 0},
      {"colour copy wholly above the window: nothing",
       [] {
         glRasterPos2i(30, kHeight - 1);
         glBitmap(0, 0, 0, 0, 0, 10, nullptr);  // the raster position, still valid, moves above the window
         glCopyPixels(0, 0, 8, 8, GL_COLOR);
       },
       0, 0, 0, 0},
      {"colour copy with red scale: one rectangle",
       [] {
         glPixelTransferf(GL_RED_SCALE, 0.5f);
         glRasterPos2i(30, 30);
         glCopyPixels(0, 0, 8, 8, GL_COLOR);
       },
       1, 0, 0, 0},
      {"stencil copy zoomed by 3: one stencil rectangle",
       [] {
         glPixelZoom(3.0f, 3.0f);
         glRasterPos2i(30, 20);
         glCopyPixels(0, 0, 4, 4, GL_STENCIL);
       },
       0, 1, 0, 0},
      {"depth copy: a point per pixel",
       [] {
         glRasterPos2i(30, 30);
         glCopyPixels(0, 0, 4, 3, GL_DEPTH);
       },
       0, 0, 0, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    const uint64_t pointsBefore = s.points();
    c.draw();
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(s.sent(OGLESC_WRITE_COLOR_RECT), c.colourRects);
    EXPECT_EQ(s.sent(OGLESC_WRITE_STENCIL_RECT), c.stencilRects);
    EXPECT_EQ(s.sent(OGLESC_COPY_RECT), c.copies);
    EXPECT_EQ(s.points() - pointsBefore, c.points);
  }
}

TEST(PixelRectangleStream, TheAlphaTestOfByteImagesWritesOneRectanglePerRunOfRows) {
  // Alpha 0 in the left half and 255 in the right half of 8 x 6 pixels: the
  // passing right halves of all rows make one rectangle, which stays in its
  // place when the image's left columns are cut off.
  std::vector<GLubyte> image;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) image.insert(image.end(), {200, 100, 50, static_cast<GLubyte>(x < 4 ? 0 : 255)});
  for (const float rasterX : {10.0f, 0.0f}) {
    SCOPED_TRACE(rasterX);
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    glRasterPos2f(rasterX, 10);
    glBitmap(0, 0, 0, 0, -2, 0, nullptr);  // the raster position moves two pixels left, past the edge when at 0
    glDrawPixels(8, 6, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    glFinish();
    EXPECT_EQ(s.sent(OGLESC_WRITE_COLOR_RECT), 1);
    const frametest::Frame f = s.frame();
    const int left = static_cast<int>(rasterX) - 2;
    for (int x = 0; x < kWidth; ++x) {
      const bool lit = x >= left + 4 && x < left + 8;
      EXPECT_EQ(f.at(x, kHeight - 1 - 12)[0], lit ? 200 : 0) << x;
    }
  }
}

TEST(PixelRectangleStream, BoardBufferCodesFollowTheGlBufferNames) {
  const struct {
    GLenum buffer;
    ULONG code;
  } rows[] = {{GL_FRONT_LEFT, 8}, {GL_FRONT_RIGHT, 6}, {GL_BACK_LEFT, 9}, {GL_BACK_RIGHT, 7},
              {GL_FRONT, 2},      {GL_BACK, 3},        {GL_LEFT, 4},      {GL_RIGHT, 5},
              {GL_FRONT_AND_BACK, 16}, {GL_AUX0, 0},    {GL_AUX3, 0},      {GL_NONE, 0}};
  for (const auto& r : rows) EXPECT_EQ(boardBufferCode(r.buffer), r.code) << r.buffer;
}

TEST(PixelRectangleStream, DrawingPointsRestoresThePointSizeAndSmoothing) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glPointSize(4.0f);
  glEnable(GL_POINT_SMOOTH);
  const GLfloat depth[2] = {0.25f, 0.75f};
  glRasterPos2i(10, 10);
  glDrawPixels(2, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
  glCopyPixels(10, 10, 2, 1, GL_DEPTH);
  GLfloat size = 0;
  glGetFloatv(GL_POINT_SIZE, &size);
  EXPECT_EQ(size, 4.0f);
  EXPECT_EQ(glIsEnabled(GL_POINT_SMOOTH), GL_TRUE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A compiled image: made under the unpack modes of its compile, replayed
// tight whatever the unpack modes of the replay, released once.
TEST(PixelRectangleStream, AKeptImageDrawsAsItWasGivenWhateverTheUnpackModesLater) {
  // 32 x 2 pixels to keep; the client rows are 64 pixels long, the pixels
  // past 32 are black. Pixel x of row y is (8x, 100 + 50y, 30).
  std::vector<GLubyte> wide;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 64; ++x)
      wide.insert(wide.end(), {static_cast<GLubyte>(x < 32 ? 8 * x : 0), static_cast<GLubyte>(x < 32 ? 100 + 50 * y : 0),
                               static_cast<GLubyte>(x < 32 ? 30 : 0)});
  // 3 x 2 RGB pixels with rows padded to 4 bytes.
  const GLubyte padded[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 0, 0, 0, 15, 25, 35, 45, 55, 65, 75, 85, 95, 0, 0, 0};
  // An 8 x 1 colour-index bitmap 0b00000001 with LSB first: the first pixel set.
  const GLubyte lsbBitmap[] = {0x01};
  struct Expected {
    int x, y;  // GL window pixel
    GLubyte rgb[3];
  };
  struct Case {
    const char* what;
    GLsizei width, height;
    GLenum format;
    const void* pixels;
    std::function<void()> compileModes, replayModes;
    std::vector<Expected> expected;
  };
  const GLfloat mapRed[] = {0.0f, 1.0f};
  const Case cases[] = {
      {"rows of 32 from a row length of 64, replayed with the row length reset", 32, 2, GL_RGB, wide.data(),
       [] {
         glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
         glPixelStorei(GL_UNPACK_ROW_LENGTH, 64);
       },
       [] {
         glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
         glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
       },
       {{10, 10, {0, 100, 30}}, {41, 10, {248, 100, 30}}, {41, 11, {248, 150, 30}}, {42, 11, {0, 0, 0}}}},
      {"rows padded to 4, replayed with an alignment of 8", 3, 2, GL_RGB, padded, [] {},
       [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 8); },
       {{10, 10, {10, 20, 30}}, {12, 10, {70, 80, 90}}, {10, 11, {15, 25, 35}}, {12, 11, {75, 85, 95}}}},
      {"an LSB-first bitmap, replayed with LSB first off", 8, 1, GL_COLOR_INDEX, lsbBitmap,
       [] { glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE); },
       [] { glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE); },
       {{10, 10, {255, 0, 0}}, {11, 10, {0, 0, 0}}, {17, 10, {0, 0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    GLContext* gc = Session::gc();
    glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 2, mapRed);
    c.compileModes();
    const GLenum type = c.format == GL_COLOR_INDEX ? GL_BITMAP : GL_UNSIGNED_BYTE;
    CWDrawPixels* object = CreateCWDrawPixels(gc, c.height, c.width, c.format, type, c.pixels);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->width, c.width);
    EXPECT_EQ(object->height, c.height);
    EXPECT_EQ(object->next, nullptr);
    c.replayModes();
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glRasterPos2i(10, 10);
    // The executor of the record {header, object} gets the object as its argument and answers the next record.
    CWDrawPixels* arguments[1] = {object};
    EXPECT_EQ(__gllecw_DrawPixelsTS(gc, arguments, sizeof arguments),
              reinterpret_cast<const UCHAR*>(arguments) + sizeof arguments);
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint after = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &after);
    EXPECT_EQ(after, alignment);  // the replay leaves the context's unpack modes as they were
    const frametest::Frame f = s.frame();
    for (const Expected& e : c.expected)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(f.at(e.x, kHeight - 1 - e.y)[k], e.rgb[k]) << e.x << "," << e.y;
    EXPECT_EQ(gc->procs.releasePixelObject(gc, object), 1);
  }
}

TEST(PixelRectangleStream, AKeptImageDrawsNothingWithoutAnImageOrARasterPosition) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  GLContext* gc = Session::gc();
  CWDrawPixels* empty = CreateCWDrawPixels(gc, 2, 4, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->image, nullptr);
  CWDrawPixels* kept = CreateCWDrawPixels(gc, 2, 4, GL_RGBA, GL_UNSIGNED_BYTE, kImage);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->imageBytes, 32u);
  glRasterPos2i(10, 10);
  UpdateDrawPixels(gc, empty);
  glRasterPos2i(-10, 10);  // invalid
  UpdateDrawPixels(gc, kept);
  glFinish();
  EXPECT_EQ(s.sent(OGLESC_WRITE_COLOR_RECT), 0);
  EXPECT_NE(kept->image, nullptr);
  // A replay between glBegin and glEnd is an error and draws nothing.
  glRasterPos2i(10, 10);
  glBegin(GL_POINTS);
  UpdateDrawPixels(gc, kept);
  glEnd();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  UpdateDrawPixels(gc, kept);
  glFinish();
  EXPECT_EQ(s.sent(OGLESC_WRITE_COLOR_RECT), 1);
  EXPECT_EQ(gc->procs.releasePixelObject(gc, empty), 1);
  EXPECT_EQ(gc->procs.releasePixelObject(gc, kept), 1);
  EXPECT_EQ(gc->procs.releasePixelObject(gc, nullptr), 0);
}

TEST(PixelRectangleStream, TheBitmapHeaderHoldsTheSixValuesInOrder) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  GLContext* gc = Session::gc();
  BitmapHeader* h = __glAllocBitmap(gc, 12, 7, 1.5f, -2.25f, 13.0f, 0.5f);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->width, 12);
  EXPECT_EQ(h->height, 7);
  EXPECT_EQ(h->xorig, 1.5f);
  EXPECT_EQ(h->yorig, -2.25f);
  EXPECT_EQ(h->xmove, 13.0f);
  EXPECT_EQ(h->ymove, 0.5f);
  __glFree(gc, h);
}

}  // namespace

namespace {

// Board copies of colour at unit zoom whose width or height comes near the
// 32-bit limit, or whose source or destination starts near the edges of the
// positions: each is cut at the window as a small one would be, and the
// display driver refuses nothing. The source is a green square at window
// pixels 0-3 x 0-3 and a red one at 10-13 x 0-3 on black; each row names
// window pixels (from the bottom left) and the colour the copy leaves there,
// worked out by hand from where GL places the copied rectangle. A row
// without pixels copies nothing the window shows: the frame stays as it was.
TEST(PixelRectangleStream, BoardCopiesOfSizesNearTheIntegerLimitAreCutAtTheWindow) {
  constexpr GLint kMost = std::numeric_limits<GLint>::max();
  constexpr GLint kLeast = std::numeric_limits<GLint>::min();
  constexpr uint32_t kGreen = 0x00FF00, kRed = 0xFF0000, kBlack = 0;
  struct Pixel {
    int x, y;
    uint32_t colour;
  };
  struct Case {
    const char* what;
    GLint rasterX, rasterY;  // inside the window
    GLfloat moveX, moveY;    // then moved by a bitmap of no pixels
    GLint x, y;
    GLsizei width, height;
    std::vector<Pixel> pixels;
  };
  const Case cases[] = {
      {"the widest copy from the middle", 32, 8, 0, 0, 0, 0, kMost, 4,
       {{33, 9, kGreen}, {42, 9, kRed}, {47, 9, kBlack}, {33, 13, kBlack}, {1, 1, kGreen}}},
      {"the widest and tallest copy from the middle", 32, 8, 0, 0, 0, 0, kMost, kMost,
       {{33, 9, kGreen}, {42, 11, kRed}, {47, 9, kBlack}, {33, 13, kBlack}, {63, 47, kBlack}}},
      {"the widest copy from left of the window", 0, 8, -10, 0, 0, 0, kMost, 4,
       {{1, 9, kRed}, {5, 9, kBlack}, {1, 13, kBlack}}},
      {"the widest copy from far right of the window", 0, 8, 1073741696.0f, 0, 0, 0, kMost, 4, {}},
      {"the tallest copy from far above the window", 32, 40, 0, 1000, 0, 0, 4, kMost, {}},
      {"a copy from the leftmost column", 32, 8, 0, 0, kLeast, 0, kMost, 4, {}},
      {"a copy from the lowest row", 32, 8, 0, 0, 0, kLeast, 8, kMost, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    glColor3f(0, 1, 0);
    glRecti(0, 0, 4, 4);
    glColor3f(1, 0, 0);
    glRecti(10, 0, 14, 4);
    glFinish();
    const frametest::Frame before = s.frame();
    glRasterPos2i(c.rasterX, c.rasterY);
    glBitmap(0, 0, 0, 0, c.moveX, c.moveY, nullptr);
    glCopyPixels(c.x, c.y, c.width, c.height, GL_COLOR);
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(s.driver().log().errors.empty());
    const frametest::Frame after = s.frame();
    ASSERT_EQ(after.width, kWidth);
    auto colour = [&](const frametest::Frame& f, int x, int y) {
      const uint8_t* p = f.at(x, kHeight - 1 - y);
      return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    };
    if (c.pixels.empty()) {
      EXPECT_EQ(after.rgba, before.rgba) << "the copy left nothing in the window";
    }
    for (const Pixel& p : c.pixels) EXPECT_EQ(colour(after, p.x, p.y), p.colour) << "pixel " << p.x << ", " << p.y;
  }
}

}  // namespace
