// Pixel rectangles in a window that does not start at the screen's origin:
// glDrawPixels (colour and stencil), glCopyPixels on the board and on the
// host, and glReadPixels land on and read the window's own pixels, cut at
// the window's edges, and leave every other pixel of the window and the
// window beside it as they were. The expected pixels are worked out by hand
// from the image and the raster position, in window coordinates.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "displaydrv/display_driver.h"
#include "gdi32/gdi32.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"
#include "user32/user32.h"
#include "user32/window_system.h"

namespace {

using frametest::GlSession;

// The window: its top-left pixel at screen column 150, row 90.
constexpr int kLeft = 150, kTop = 90, kWidth = 40, kHeight = 30;
// The window beside it, touching its left edge: where a rectangle cut at the
// window's left edge would land if it were placed on the screen's pixels.
constexpr int kNeighbourWidth = 16;

constexpr uint32_t kRgb = 0xFFFFFF;         // the colour bytes of a board word
constexpr uint32_t kBackground = 0x0000FF;  // the clear colour (0, 0, 1)

// The image: kImageWidth x kImageHeight pixels in GL_BGRA_EXT bytes, bottom
// row first, every pixel different: blue 16 + column, green 32 + 8 x row,
// red 0x80, alpha 0xFF. As a board word it is those bytes read as one
// little-endian word.
constexpr int kImageWidth = 8, kImageHeight = 5;
constexpr uint32_t kImageRed = 0x80;
uint32_t imageWord(int col, int row) {
  return kImageRed << 16 | static_cast<uint32_t>(32 + 8 * row) << 8 | static_cast<uint32_t>(16 + col);
}
std::vector<GLubyte> imageBytes() {
  std::vector<GLubyte> v;
  for (int row = 0; row < kImageHeight; ++row)
    for (int col = 0; col < kImageWidth; ++col) {
      const uint32_t w = imageWord(col, row);
      v.insert(v.end(), {static_cast<GLubyte>(w), static_cast<GLubyte>(w >> 8), static_cast<GLubyte>(w >> 16), 0xFF});
    }
  return v;
}
const std::vector<GLubyte> kImage = imageBytes();

// The pixels of one colour buffer of a window, rows from the bottom as GL
// counts them; a pixel with no value is one whose content GL leaves open.
struct Plane {
  int width, height;
  std::vector<std::optional<uint32_t>> rgb;
  Plane(int w, int h, uint32_t fill) : width(w), height(h), rgb(static_cast<size_t>(w) * h, fill) {}
  void set(int x, int y, std::optional<uint32_t> v) {
    if (x >= 0 && y >= 0 && x < width && y < height) rgb[static_cast<size_t>(y) * width + x] = v;
  }
  // The image with its bottom-left pixel at window pixel (x, y), where it lies
  // in the window.
  void putImage(int x, int y) {
    for (int row = 0; row < kImageHeight; ++row)
      for (int col = 0; col < kImageWidth; ++col) set(x + col, y + row, imageWord(col, row));
  }
};

struct Session : GlSession {
  Session() : GlSession(kLeft, kTop, kWidth, kHeight) {
    neighbour =
        machine().part<sim::WindowSystem>().createWindow(kLeft - kNeighbourWidth, kTop, kNeighbourWidth, kHeight);
    HDC dc = neighbour != nullptr ? GetDC(neighbour) : nullptr;
    neighbourReady = dc != nullptr && SetPixelFormat(dc, 1, nullptr);
    if (dc != nullptr) ReleaseDC(neighbour, dc);
  }
  const sim::WindowSurface* surfaceOf(HWND w) { return machine().part<sim::DisplayDriver>().surface(w); }

  // Both colour buffers of the window cleared to the background, depth to 1,
  // stencil to 0, and window coordinates for the raster position.
  static void clearAll() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 1, 1);
    glClearDepth(1);
    glClearStencil(0);
    glDrawBuffer(GL_FRONT);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawBuffer(GL_BACK);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }

  // The raster position at window pixel (x, y), also left of the window: set
  // inside and moved by an empty bitmap.
  static void rasterAt(int x, int y) {
    glRasterPos2i(0, 0);
    glBitmap(0, 0, 0, 0, static_cast<GLfloat>(x), static_cast<GLfloat>(y), nullptr);
  }

  // Every pixel of the window's buffer that has a value in the expectation.
  void expectPlane(bool back, const Plane& e, const std::string& what) {
    const sim::WindowSurface* s = surfaceOf(window());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->width, kWidth);
    ASSERT_EQ(s->height, kHeight);
    const std::vector<uint32_t>& words = back ? s->back : s->front;
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const auto want = e.rgb[static_cast<size_t>(y) * kWidth + x];
        if (!want) continue;
        const uint32_t got = words[static_cast<size_t>(kHeight - 1 - y) * kWidth + x] & kRgb;
        if (got != *want && ++wrong <= 4)
          ADD_FAILURE() << what << (back ? " back" : " front") << " pixel (" << x << ", " << y << "): " << std::hex
                        << got << ", expected " << *want;
      }
    EXPECT_EQ(wrong, 0) << what << (back ? " back" : " front") << ": pixels wrong";
  }

  // The window beside it was never drawn into.
  void expectNeighbourUntouched() {
    const sim::WindowSurface* s = surfaceOf(neighbour);
    ASSERT_NE(s, nullptr);
    for (const auto* plane : {&s->front, &s->back})
      for (uint32_t w : *plane) ASSERT_EQ(w, 0u) << "the window beside it was written";
  }

  HWND neighbour = nullptr;
  bool neighbourReady = false;
};

// glDrawPixels of colour lands at the raster position in the draw buffer
// only, cut at every edge of the window.
TEST(OffsetWindowPixels, DrawPixelsLandsOnTheWindowsOwnPixels) {
  const struct {
    const char* what;
    int x, y;  // the raster position, window pixels
  } rows[] = {
      {"inside", 3, 4},
      {"cut at the right and top edges", kWidth - 3, kHeight - 2},
      {"cut at the left edge", -3, 4},
  };
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  ASSERT_TRUE(s.neighbourReady);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Session::clearAll();
    glDrawBuffer(GL_BACK);
    Session::rasterAt(r.x, r.y);
    glDrawPixels(kImageWidth, kImageHeight, GL_BGRA_EXT, GL_UNSIGNED_BYTE, kImage.data());
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    Plane back(kWidth, kHeight, kBackground);
    back.putImage(r.x, r.y);
    s.expectPlane(true, back, r.what);
    s.expectPlane(false, Plane(kWidth, kHeight, kBackground), r.what);
  }
  s.expectNeighbourUntouched();
}

// A stencil image lands at the raster position in the stencil buffer and is
// read back there; the rest of the window keeps the cleared 0.
TEST(OffsetWindowPixels, StencilImageIsReadBackWhereItWasDrawn) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  Session::clearAll();
  constexpr int x = 5, y = 6, w = 4, h = 3;
  std::vector<GLubyte> stencil;
  for (int k = 0; k < w * h; ++k) stencil.push_back(static_cast<GLubyte>(1 + k % 15));
  Session::rasterAt(x, y);
  glDrawPixels(w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  std::vector<GLubyte> read(static_cast<size_t>(kWidth) * kHeight, 0xEE);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, read.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  std::vector<GLubyte> expect(static_cast<size_t>(kWidth) * kHeight, 0);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      expect[static_cast<size_t>(y + row) * kWidth + x + col] = stencil[static_cast<size_t>(row) * w + col];
  EXPECT_EQ(read, expect);
}

// glCopyPixels, on the board (unit zoom, the identity transfer) and on the
// host (red halved by the transfer), copies the image from the read buffer
// to the raster position in the draw buffer, cut at the window's edges; the
// source stays, and nothing else of either buffer changes. A destination
// pixel whose source lies outside the window has no defined colour.
TEST(OffsetWindowPixels, CopyPixelsCopiesBetweenTheWindowsOwnPixels) {
  constexpr int kSourceX = 2, kSourceY = 3;  // where the image is drawn
  const struct {
    const char* what;
    GLenum read, draw;
    int sx, sy;  // the copied rectangle's bottom-left pixel
    int dx, dy;  // the raster position
    bool halveRed;
  } rows[] = {
      {"back to back", GL_BACK, GL_BACK, kSourceX, kSourceY, 20, 15, false},
      {"back to front", GL_BACK, GL_FRONT, kSourceX, kSourceY, 20, 15, false},
      {"front to front", GL_FRONT, GL_FRONT, kSourceX, kSourceY, 11, 19, false},
      {"overlapping itself", GL_BACK, GL_BACK, kSourceX, kSourceY, kSourceX + 3, kSourceY + 2, false},
      {"cut at the right and top edges", GL_BACK, GL_FRONT, kSourceX, kSourceY, kWidth - 3, kHeight - 2, false},
      {"cut at the left edge", GL_BACK, GL_FRONT, kSourceX, kSourceY, -3, 16, false},
      {"source beyond the left edge", GL_BACK, GL_FRONT, kSourceX - 4, kSourceY, 20, 15, false},
      {"on the host, red halved", GL_BACK, GL_FRONT, kSourceX, kSourceY, 20, 15, true},
  };
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  ASSERT_TRUE(s.neighbourReady);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Session::clearAll();
    glDrawBuffer(r.read);
    Session::rasterAt(kSourceX, kSourceY);
    glDrawPixels(kImageWidth, kImageHeight, GL_BGRA_EXT, GL_UNSIGNED_BYTE, kImage.data());
    glReadBuffer(r.read);
    glDrawBuffer(r.draw);
    glPixelTransferf(GL_RED_SCALE, r.halveRed ? 0.5f : 1.0f);
    Session::rasterAt(r.dx, r.dy);
    glCopyPixels(r.sx, r.sy, kImageWidth, kImageHeight, GL_COLOR);
    glPixelTransferf(GL_RED_SCALE, 1.0f);
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // What the read buffer held before the copy, and so what each copied
    // pixel takes: 128 / 255 halved is 64 / 255 exactly.
    Plane source(kWidth, kHeight, kBackground);
    source.putImage(kSourceX, kSourceY);
    Plane readPlane = source, other(kWidth, kHeight, kBackground);
    Plane& dest = r.draw == r.read ? readPlane : other;
    for (int row = 0; row < kImageHeight; ++row)
      for (int col = 0; col < kImageWidth; ++col) {
        const int fx = r.sx + col, fy = r.sy + row;
        std::optional<uint32_t> v;
        if (fx >= 0 && fy >= 0 && fx < kWidth && fy < kHeight) {
          v = *source.rgb[static_cast<size_t>(fy) * kWidth + fx];
          if (r.halveRed) v = (*v & ~(0xFFu << 16)) | (((*v >> 16) & 0xFF) / 2) << 16;
        }
        dest.set(r.dx + col, r.dy + row, v);
      }
    const bool readBack = r.read == GL_BACK, drawBack = r.draw == GL_BACK;
    s.expectPlane(readBack, readPlane, r.what);
    if (readBack != drawBack) s.expectPlane(drawBack, other, r.what);
  }
  s.expectNeighbourUntouched();
}

// glReadPixels reads the window's own pixels: a scissored clear paints a
// box, and a read of the whole window and of a part of it starting inside
// it give the box where it was painted.
TEST(OffsetWindowPixels, ReadPixelsReadsTheWindowsOwnPixels) {
  constexpr int bx = 5, by = 7, bw = 6, bh = 4;  // the box
  constexpr uint32_t kBox = 0xFF0000;            // red
  const struct {
    const char* what;
    int x, y, w, h;
  } rows[] = {{"the whole window", 0, 0, kWidth, kHeight}, {"a part of it", 4, 6, 9, 7}};
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  Session::clearAll();
  glDrawBuffer(GL_BACK);
  glEnable(GL_SCISSOR_TEST);
  glScissor(bx, by, bw, bh);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glReadBuffer(GL_BACK);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<GLubyte> read(4 * static_cast<size_t>(r.w) * r.h, 0xEE);
    glReadPixels(r.x, r.y, r.w, r.h, GL_BGRA_EXT, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    int wrong = 0;
    for (int row = 0; row < r.h; ++row)
      for (int col = 0; col < r.w; ++col) {
        const int x = r.x + col, y = r.y + row;
        const bool inBox = x >= bx && x < bx + bw && y >= by && y < by + bh;
        const GLubyte* p = &read[4 * (static_cast<size_t>(row) * r.w + col)];
        const uint32_t got = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        if (got != (inBox ? kBox : kBackground) && ++wrong <= 4)
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << got;
      }
    EXPECT_EQ(wrong, 0);
  }
  Plane back(kWidth, kHeight, kBackground);
  for (int y = by; y < by + bh; ++y)
    for (int x = bx; x < bx + bw; ++x) back.set(x, y, kBox);
  s.expectPlane(true, back, "scissored clear");
}

}  // namespace
