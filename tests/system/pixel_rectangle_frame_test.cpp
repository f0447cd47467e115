// glDrawPixels and glCopyPixels on the simulated machine against Mesa's
// OSMesa: each scene draws or copies pixel rectangles over a cleared
// background (formats, types, the pixel transfer, zoom, images cut at the
// window's edges, the alpha test, blending, depth and stencil images) on
// both, and the frames are compared at pixels away from edges in the
// reference, within kColourTolerance per component: the two implementations
// truncate and round 8-bit components differently by a step or two, and
// zoomed pixels that fall on a boundary may go to the neighbouring column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/frame_compare.h"
#include "tests/support/gl_frame.h"

namespace {

using frametest::Frame;
using frametest::Gl;
using frametest::Script;

constexpr int kWidth = 64, kHeight = 48;
constexpr int kImageWidth = 20, kImageHeight = 12;

// An image of kImageWidth x kImageHeight pixels, bottom row first: red
// grows to the right, green upward, blue constant, and alpha 0 in the left
// half and 255 in the right half.
std::vector<GLubyte> rgbaImage() {
  std::vector<GLubyte> v;
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) {
      v.push_back(static_cast<GLubyte>(40 + 10 * x));
      v.push_back(static_cast<GLubyte>(30 + 18 * y));
      v.push_back(160);
      v.push_back(x < kImageWidth / 2 ? 0 : 255);
    }
  return v;
}

// The same pixels in another order of components or another type.
std::vector<GLubyte> bgraImage() {
  std::vector<GLubyte> v = rgbaImage();
  for (size_t i = 0; i < v.size(); i += 4) std::swap(v[i], v[i + 2]);
  return v;
}
std::vector<GLubyte> rgbImage() {
  std::vector<GLubyte> v;
  const std::vector<GLubyte> a = rgbaImage();
  for (size_t i = 0; i < a.size(); i += 4) v.insert(v.end(), a.begin() + i, a.begin() + i + 3);
  return v;
}
std::vector<GLfloat> rgbFloatImage() {
  std::vector<GLfloat> v;
  for (GLubyte b : rgbImage()) v.push_back(b / 255.0f);
  return v;
}
std::vector<GLshort> rgbShortImage() {
  std::vector<GLshort> v;
  for (GLubyte b : rgbImage()) v.push_back(static_cast<GLshort>(b * 128));
  return v;
}
std::vector<GLubyte> luminanceImage() {
  std::vector<GLubyte> v;
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) v.push_back(static_cast<GLubyte>(20 + 11 * x + 3 * y));
  return v;
}
// Alpha that changes in runs of different lengths on every row: far more
// than fifty rectangles of passing pixels.
std::vector<GLubyte> stripedAlphaImage() {
  std::vector<GLubyte> v = rgbaImage();
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) v[4 * (y * kImageWidth + x) + 3] = ((x + y) / (1 + y % 3)) % 2 ? 255 : 0;
  return v;
}
// Colour indices 0 to 3 in blocks, one byte each.
std::vector<GLubyte> indexImage() {
  std::vector<GLubyte> v;
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) v.push_back(static_cast<GLubyte>((x / 5) % 4));
  return v;
}
// A bitmap of kImageWidth x kImageHeight: a checker of 4 x 3 blocks, rows of
// 4 bytes (the default alignment).
std::vector<GLubyte> checkerBitmap() {
  std::vector<GLubyte> v(4 * kImageHeight, 0);
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x)
      if (((x / 4) + (y / 3)) % 2) v[4 * y + x / 8] |= static_cast<GLubyte>(0x80 >> (x % 8));
  return v;
}
// The checker as one index byte per pixel.
std::vector<GLubyte> checkerIndices() {
  std::vector<GLubyte> v;
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) v.push_back(((x / 4) + (y / 3)) % 2);
  return v;
}
// Depths: 0.2 in the left half, 0.9 in the right half.
std::vector<GLfloat> depthImage() {
  std::vector<GLfloat> v;
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) v.push_back(x < kImageWidth / 2 ? 0.2f : 0.9f);
  return v;
}
// Stencil values 1 in a frame two pixels wide, 0 inside.
std::vector<GLubyte> stencilImage() {
  std::vector<GLubyte> v;
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x)
      v.push_back(x < 2 || y < 2 || x >= kImageWidth - 2 || y >= kImageHeight - 2 ? 1 : 0);
  return v;
}

const std::vector<GLubyte> kRgba = rgbaImage(), kBgra = bgraImage(), kRgb = rgbImage(), kLum = luminanceImage();
const std::vector<GLubyte> kStriped = stripedAlphaImage(), kIndex = indexImage(), kChecker = checkerBitmap();
const std::vector<GLubyte> kStencil = stencilImage(), kCheckerIndices = checkerIndices();
const std::vector<GLfloat> kRgbFloat = rgbFloatImage(), kDepth = depthImage();
const std::vector<GLshort> kRgbShort = rgbShortImage();

// A dark background in window coordinates, with the depth buffer at 1 and
// the stencil buffer at 0.
void background(const Gl& gl) {
  frametest::windowOrtho(gl, kWidth, kHeight);
  gl.ClearColor(0.1f, 0.15f, 0.2f, 1.0f);
  gl.ClearDepth(1.0);
  gl.ClearStencil(0);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void quad(const Gl& gl, float x0, float y0, float x1, float y1, float z) {
  gl.Begin(GL_QUADS);
  gl.Vertex3f(x0, y0, z);
  gl.Vertex3f(x1, y0, z);
  gl.Vertex3f(x1, y1, z);
  gl.Vertex3f(x0, y1, z);
  gl.End();
}

// The picture to copy from: the RGBA image, whose every pixel differs from
// its neighbours, so that a copy one pixel off shows.
void copySource(const Gl& gl) {
  gl.RasterPos2i(4, 4);
  gl.DrawPixels(kImageWidth, kImageHeight, GL_RGBA, GL_UNSIGNED_BYTE, kRgba.data());
}

void draw(const Gl& gl, GLenum format, GLenum type, const void* pixels) {
  gl.DrawPixels(kImageWidth, kImageHeight, format, type, pixels);
}

// A scene, and where the machine's picture lies against the reference: a
// mirrored image starts at the raster position's own pixel on the machine,
// where GL's pixel-centre rule starts it one pixel further along the mirrored
// axis, so those scenes are compared one pixel apart. A scene whose
// reference draws the same picture by other commands names them.
struct Scene {
  const char* what;
  Script script;
  int shiftX = 0, shiftY = 0;  // the reference pixel of machine pixel (x, y) is (x + shiftX, y + shiftY)
  Script reference = nullptr;
};

const Scene kScenes[] = {
    {"RGBA bytes at unit zoom",
     [](const Gl& gl) {
       gl.RasterPos2i(5, 6);
       draw(gl, GL_RGBA, GL_UNSIGNED_BYTE, kRgba.data());
     }},
    {"BGRA bytes wholly inside",
     [](const Gl& gl) {
       gl.RasterPos2i(30, 20);
       draw(gl, GL_BGRA_EXT, GL_UNSIGNED_BYTE, kBgra.data());
     }},
    {"BGRA bytes after two skipped rows",
     [](const Gl& gl) {
       gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 2);
       gl.RasterPos2i(30, 20);
       gl.DrawPixels(kImageWidth, kImageHeight - 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE, kBgra.data());
     }},
    {"BGRA bytes with a longer row length",
     [](const Gl& gl) {
       gl.PixelStorei(GL_UNPACK_ROW_LENGTH, kImageWidth);
       gl.RasterPos2i(30, 20);
       gl.DrawPixels(kImageWidth / 2, kImageHeight, GL_BGRA_EXT, GL_UNSIGNED_BYTE, kBgra.data());
     }},
    {"BGRA bytes cut at the right and top edges",
     [](const Gl& gl) {
       gl.RasterPos2i(52, 40);
       draw(gl, GL_BGRA_EXT, GL_UNSIGNED_BYTE, kBgra.data());
     }},
    {"RGB bytes upside down",
     [](const Gl& gl) {
       gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
       gl.PixelZoom(1.0f, -1.0f);
       gl.RasterPos2i(8, 30);
       draw(gl, GL_RGB, GL_UNSIGNED_BYTE, kRgb.data());
     },
     0, 1},
    {"luminance bytes",
     [](const Gl& gl) {
       gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
       gl.RasterPos2i(10, 10);
       draw(gl, GL_LUMINANCE, GL_UNSIGNED_BYTE, kLum.data());
     }},
    {"RGB floats with red scale and green bias",
     [](const Gl& gl) {
       gl.PixelTransferf(GL_RED_SCALE, 0.5f);
       gl.PixelTransferf(GL_GREEN_BIAS, 0.25f);
       gl.RasterPos2i(10, 10);
       draw(gl, GL_RGB, GL_FLOAT, kRgbFloat.data());
     }},
    {"red bytes with green bias",
     [](const Gl& gl) {
       gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
       gl.PixelTransferf(GL_GREEN_BIAS, 0.5f);
       gl.RasterPos2i(10, 10);
       draw(gl, GL_RED, GL_UNSIGNED_BYTE, kLum.data());
     }},
    {"RGB shorts",
     [](const Gl& gl) {
       gl.RasterPos2i(10, 10);
       draw(gl, GL_RGB, GL_SHORT, kRgbShort.data());
     }},
    {"RGBA bytes zoomed by 2",
     [](const Gl& gl) {
       gl.PixelZoom(2.0f, 2.0f);
       gl.RasterPos2i(4, 4);
       draw(gl, GL_RGBA, GL_UNSIGNED_BYTE, kRgba.data());
     }},
    {"RGBA bytes mirrored to the left",
     [](const Gl& gl) {
       gl.PixelZoom(-1.0f, 1.0f);
       gl.RasterPos2i(40, 10);
       draw(gl, GL_RGBA, GL_UNSIGNED_BYTE, kRgba.data());
     },
     -1, 0},
    {"RGBA bytes zoomed by a half",
     [](const Gl& gl) {
       gl.PixelZoom(0.5f, 0.5f);
       gl.RasterPos2i(10, 10);
       draw(gl, GL_RGBA, GL_UNSIGNED_BYTE, kRgba.data());
     }},
    {"RGBA bytes zoomed by 3 and -2, cut at the bottom by whole rows",
     [](const Gl& gl) {
       gl.PixelZoom(3.0f, -2.0f);
       gl.RasterPos2i(2, 15);  // the cut takes whole zoomed rows
       draw(gl, GL_RGBA, GL_UNSIGNED_BYTE, kRgba.data());
     },
     0, 1},
    {"RGBA bytes zoomed by 2 cut at the right and top edges",
     [](const Gl& gl) {
       gl.PixelZoom(2.0f, 2.0f);
       gl.RasterPos2i(40, 30);
       draw(gl, GL_RGBA, GL_UNSIGNED_BYTE, kRgba.data());
     }},
    {"RGBA bytes mirrored past the left edge",
     [](const Gl& gl) {
       gl.PixelZoom(-1.0f, 1.0f);
       gl.RasterPos2i(12, 10);
       draw(gl, GL_RGBA, GL_UNSIGNED_BYTE, kRgba.data());
     },
     -1, 0},
    {"RGBA bytes under a scissor box",
     [](const Gl& gl) {
       gl.Enable(GL_SCISSOR_TEST);
       gl.Scissor(12, 14, 20, 10);
       gl.RasterPos2i(5, 6);
       draw(gl, GL_RGBA, GL_UNSIGNED_BYTE, kRgba.data());
     }},
    {"RGBA bytes zoomed by 2 under a scissor box",
     [](const Gl& gl) {
       gl.Enable(GL_SCISSOR_TEST);
       gl.Scissor(12, 14, 20, 10);
       gl.PixelZoom(2.0f, 2.0f);
       gl.RasterPos2i(4, 4);
       draw(gl, GL_RGBA, GL_UNSIGNED_BYTE, kRgba.data());
     }},
    {"alpha test in halves",
     [](const Gl& gl) {
       gl.Enable(GL_ALPHA_TEST);
       gl.AlphaFunc(GL_GREATER, 0.5f);
       gl.RasterPos2i(10, 10);
       draw(gl, GL_RGBA, GL_UNSIGNED_BYTE, kRgba.data());
     }},
    {"alpha test in halves, cut at the right edge",
     [](const Gl& gl) {
       gl.Enable(GL_ALPHA_TEST);
       gl.AlphaFunc(GL_GREATER, 0.5f);
       gl.RasterPos2i(50, 10);
       draw(gl, GL_RGBA, GL_UNSIGNED_BYTE, kRgba.data());
     }},
    {"alpha test over many runs",
     [](const Gl& gl) {
       gl.Enable(GL_ALPHA_TEST);
       gl.AlphaFunc(GL_GEQUAL, 0.5f);
       gl.RasterPos2i(10, 10);
       draw(gl, GL_RGBA, GL_UNSIGNED_BYTE, kStriped.data());
     }},
    {"blended by source alpha",
     [](const Gl& gl) {
       gl.Enable(GL_BLEND);
       gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
       gl.RasterPos2i(10, 10);
       draw(gl, GL_RGBA, GL_UNSIGNED_BYTE, kRgba.data());
     }},
    {"colour indices through the maps",
     [](const Gl& gl) {
       const GLfloat red[] = {0.0f, 1.0f, 0.2f, 0.6f}, green[] = {0.5f, 0.1f, 0.9f, 0.3f};
       const GLfloat blue[] = {1.0f, 0.4f, 0.0f, 0.7f}, alpha[] = {1.0f, 1.0f, 1.0f, 1.0f};
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_R, 4, red);
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_G, 4, green);
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_B, 4, blue);
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_A, 4, alpha);
       gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
       gl.RasterPos2i(10, 10);
       draw(gl, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, kIndex.data());
     }},
    {"a colour-index bitmap through the maps, zoomed by 2",
     [](const Gl& gl) {
       const GLfloat red[] = {0.1f, 0.9f}, green[] = {0.8f, 0.2f}, blue[] = {0.3f, 0.6f}, alpha[] = {1.0f, 1.0f};
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_R, 2, red);
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_G, 2, green);
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_B, 2, blue);
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_A, 2, alpha);
       gl.PixelZoom(2.0f, 2.0f);
       gl.RasterPos2i(6, 6);
       draw(gl, GL_COLOR_INDEX, GL_BITMAP, kChecker.data());
     },
     0,
     0,
     // The same picture from one index byte per pixel.
     [](const Gl& gl) {
       const GLfloat red[] = {0.1f, 0.9f}, green[] = {0.8f, 0.2f}, blue[] = {0.3f, 0.6f}, alpha[] = {1.0f, 1.0f};
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_R, 2, red);
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_G, 2, green);
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_B, 2, blue);
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_A, 2, alpha);
       gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
       gl.PixelZoom(2.0f, 2.0f);
       gl.RasterPos2i(6, 6);
       draw(gl, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, kCheckerIndices.data());
     }},
    {"a colour-index bitmap through the maps",
     [](const Gl& gl) {
       const GLfloat red[] = {0.1f, 0.9f}, green[] = {0.8f, 0.2f}, blue[] = {0.3f, 0.6f}, alpha[] = {1.0f, 1.0f};
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_R, 2, red);
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_G, 2, green);
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_B, 2, blue);
       gl.PixelMapfv(GL_PIXEL_MAP_I_TO_A, 2, alpha);
       gl.RasterPos2i(6, 6);
       draw(gl, GL_COLOR_INDEX, GL_BITMAP, kChecker.data());
     }},
    {"a depth image under a quad",
     [](const Gl& gl) {
       gl.Enable(GL_DEPTH_TEST);
       gl.Color3f(0.9f, 0.2f, 0.1f);
       gl.RasterPos3f(10, 10, 0.0f);
       draw(gl, GL_DEPTH_COMPONENT, GL_FLOAT, kDepth.data());
       gl.Color3f(0.1f, 0.8f, 0.3f);
       quad(gl, 0, 0, kWidth, kHeight, 0.0f);  // window depth 0.5
     }},
    {"a stencil image tested by a quad",
     [](const Gl& gl) {
       gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
       gl.RasterPos2i(10, 10);
       draw(gl, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, kStencil.data());
       gl.Enable(GL_STENCIL_TEST);
       gl.StencilFunc(GL_EQUAL, 1, 0xF);
       gl.Color3f(0.9f, 0.9f, 0.2f);
       quad(gl, 0, 0, kWidth, kHeight, 0.0f);
     }},
    {"colour copied at unit zoom",
     [](const Gl& gl) {
       copySource(gl);
       gl.RasterPos2i(34, 20);
       gl.CopyPixels(4, 4, 24, 18, GL_COLOR);
     }},
    {"colour copied under a scissor box",
     [](const Gl& gl) {
       copySource(gl);
       gl.Enable(GL_SCISSOR_TEST);
       gl.Scissor(40, 24, 12, 8);
       gl.RasterPos2i(34, 20);
       gl.CopyPixels(4, 4, 24, 18, GL_COLOR);
     }},
    {"colour copied over its own source",
     [](const Gl& gl) {
       copySource(gl);
       gl.RasterPos2i(9, 7);
       gl.CopyPixels(4, 4, 24, 18, GL_COLOR);
     }},
    {"colour copied past the top edge",
     [](const Gl& gl) {
       copySource(gl);
       gl.RasterPos2i(36, 38);
       gl.CopyPixels(4, 4, 24, 18, GL_COLOR);
     }},
    {"colour copied with red scale",
     [](const Gl& gl) {
       copySource(gl);
       gl.PixelTransferf(GL_RED_SCALE, 0.5f);
       gl.RasterPos2i(34, 20);
       gl.CopyPixels(4, 4, 24, 18, GL_COLOR);
     }},
    {"colour copied zoomed by 2",
     [](const Gl& gl) {
       copySource(gl);
       gl.PixelZoom(2.0f, 2.0f);
       gl.RasterPos2i(30, 8);
       gl.CopyPixels(4, 4, 14, 12, GL_COLOR);
     }},
    {"colour copied mirrored both ways",
     [](const Gl& gl) {
       copySource(gl);
       gl.PixelZoom(-1.0f, -1.0f);
       gl.RasterPos2i(60, 40);
       gl.CopyPixels(4, 4, 24, 18, GL_COLOR);
       // The source is covered, so that only the copy is compared one pixel apart.
       gl.Color3f(0.4f, 0.4f, 0.4f);
       quad(gl, 0, 0, 30, 24, 0.0f);
     },
     -1, 1},
    {"depth copied under a quad",
     [](const Gl& gl) {
       gl.Enable(GL_DEPTH_TEST);
       gl.Color3f(0.3f, 0.3f, 0.8f);
       quad(gl, 4, 4, 20, 16, 0.8f);  // window depth 0.1
       gl.Color3f(0.9f, 0.5f, 0.1f);
       gl.RasterPos2i(36, 24);
       gl.CopyPixels(2, 2, 24, 18, GL_DEPTH);
       gl.Color3f(0.1f, 0.8f, 0.3f);
       quad(gl, 0, 0, kWidth, kHeight, 0.0f);
     }},
    {"stencil copied zoomed by 3, tested by a quad",
     [](const Gl& gl) {
       gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
       gl.RasterPos2i(2, 2);
       draw(gl, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, kStencil.data());
       gl.PixelZoom(3.0f, 3.0f);
       gl.RasterPos2i(24, 4);
       gl.CopyPixels(2, 2, 12, 12, GL_STENCIL);
       gl.Enable(GL_STENCIL_TEST);
       gl.StencilFunc(GL_EQUAL, 1, 0xF);
       gl.Color3f(0.9f, 0.9f, 0.2f);
       quad(gl, 0, 0, kWidth, kHeight, 0.0f);
     }},
};

TEST(PixelRectangleFrame, EverySceneMatchesOsMesaAwayFromEdges) {
  for (const Scene& scene : kScenes) {
    SCOPED_TRACE(scene.what);
    auto withBackground = [](const Script& body) -> Script {
      return [body](const Gl& gl) {
        background(gl);
        body(gl);
      };
    };
    std::string why;
    const auto ref =
        frametest::drawOnOsMesa(withBackground(scene.reference ? scene.reference : scene.script), kWidth, kHeight, &why);
    if (!ref) GTEST_SKIP() << why;
    const frametest::MachineFrame got = frametest::drawOnMachine(withBackground(scene.script), kWidth, kHeight);
    ASSERT_TRUE(got.why.empty()) << got.why;
    EXPECT_EQ(got.error, static_cast<GLenum>(GL_NO_ERROR));
    int compared = 0, differing = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int rx = x + scene.shiftX, ry = y + scene.shiftY;
        if (rx < 0 || ry < 0 || rx >= kWidth || ry >= kHeight || !frametest::isAwayFromEdges(*ref, rx, ry)) continue;
        ++compared;
        const uint8_t *a = got.frame.at(x, y), *b = ref->at(rx, ry);
        bool same = true;
        for (int k = 0; k < 3; ++k) same = same && std::abs(a[k] - b[k]) <= frametest::kColourTolerance;
        if (!same && ++differing <= 4)
          ADD_FAILURE() << "(" << x << ", " << y << " from the top): " << int(a[0]) << " " << int(a[1]) << " "
                        << int(a[2]) << " vs " << int(b[0]) << " " << int(b[1]) << " " << int(b[2]);
      }
    EXPECT_GT(compared, kWidth * kHeight / 3);
    EXPECT_EQ(differing, 0) << got.engine;
  }
}

// Zooms and raster positions at the ends of the floats, on the machine
// alone: each scene's pixels are worked out by hand from GL's rule that
// image pixel (i, j) covers the window from the raster position plus
// (zoom x i, zoom y j) to the raster position plus (zoom x (i + 1),
// zoom y (j + 1)). A zoom of 1e30 makes the first pixel cover everything
// beyond the raster position, the second begins far beyond the window; a
// raster position moved to infinity or past the 32-bit integers puts the
// image nowhere in the window; a zoom of no number draws nothing.
const GLubyte kRedGreen[] = {255, 0, 0, 255, 0, 255, 0, 255};  // a red pixel and a green one to its right

struct Probe {
  int x, y;  // from the bottom left
  GLubyte red, green, blue;
};
constexpr Probe kRedAt(int x, int y) { return {x, y, 255, 0, 0}; }
constexpr Probe kGreenAt(int x, int y) { return {x, y, 0, 255, 0}; }
constexpr Probe kBackgroundAt(int x, int y) { return {x, y, 26, 38, 51}; }

struct FarScene {
  const char* what;
  Script script;
  std::vector<Probe> probes;
};

const FarScene kFarScenes[] = {
    {"an image zoomed by 1e30 covers the window above and right of the raster position",
     [](const Gl& gl) {
       gl.PixelZoom(1e30f, 1e30f);
       gl.RasterPos2i(10, 12);
       gl.DrawPixels(2, 1, GL_RGBA, GL_UNSIGNED_BYTE, kRedGreen);
     },
     {kRedAt(11, 13), kRedAt(40, 30), kRedAt(62, 46), kBackgroundAt(5, 30), kBackgroundAt(30, 5)}},
    {"an image zoomed by -1e30 covers the window below and left of the raster position",
     [](const Gl& gl) {
       gl.PixelZoom(-1e30f, -1e30f);
       gl.RasterPos2i(40, 30);
       gl.DrawPixels(2, 1, GL_RGBA, GL_UNSIGNED_BYTE, kRedGreen);
     },
     {kRedAt(1, 1), kRedAt(20, 15), kRedAt(37, 27), kBackgroundAt(50, 20), kBackgroundAt(20, 40)}},
    {"an infinite zoom covers the window as the largest does",
     [](const Gl& gl) {
       gl.PixelZoom(std::numeric_limits<float>::infinity(), 1e30f);
       gl.RasterPos2i(10, 12);
       gl.DrawPixels(2, 1, GL_RGBA, GL_UNSIGNED_BYTE, kRedGreen);
     },
     {kRedAt(11, 13), kRedAt(62, 46), kBackgroundAt(5, 30), kBackgroundAt(30, 5)}},
    {"a pixel copied zoomed by 1e30 covers the window above and right of the raster position",
     [](const Gl& gl) {
       gl.RasterPos2i(4, 4);
       gl.DrawPixels(2, 1, GL_RGBA, GL_UNSIGNED_BYTE, kRedGreen);
       gl.PixelZoom(1e30f, 1e30f);
       gl.RasterPos2i(20, 20);
       gl.CopyPixels(4, 4, 1, 1, GL_COLOR);
     },
     {kRedAt(4, 4), kGreenAt(5, 4), kRedAt(21, 21), kRedAt(62, 46), kBackgroundAt(10, 30), kBackgroundAt(30, 10)}},
    {"an image from a raster position moved to infinity is drawn and copied nowhere",
     [](const Gl& gl) {
       gl.RasterPos2i(4, 4);
       gl.DrawPixels(2, 1, GL_RGBA, GL_UNSIGNED_BYTE, kRedGreen);
       gl.RasterPos2i(20, 20);
       gl.Bitmap(0, 0, 0, 0, std::numeric_limits<float>::infinity(), 0, nullptr);
       gl.DrawPixels(2, 1, GL_RGBA, GL_UNSIGNED_BYTE, kRedGreen);
       gl.CopyPixels(4, 4, 2, 1, GL_COLOR);
       gl.PixelZoom(2.0f, 2.0f);
       gl.CopyPixels(4, 4, 2, 1, GL_COLOR);
     },
     {kRedAt(4, 4), kGreenAt(5, 4), kBackgroundAt(20, 20), kBackgroundAt(21, 21), kBackgroundAt(40, 40)}},
    {"an image from a raster position moved past the 32-bit integers lies beyond the window",
     [](const Gl& gl) {
       gl.RasterPos2i(4, 4);
       gl.DrawPixels(2, 1, GL_RGBA, GL_UNSIGNED_BYTE, kRedGreen);
       gl.RasterPos2i(20, 20);
       gl.Bitmap(0, 0, 0, 0, 3e9f, 3e9f, nullptr);
       gl.CopyPixels(4, 4, 2, 1, GL_COLOR);
       gl.DrawPixels(2, 1, GL_RGBA, GL_UNSIGNED_BYTE, kRedGreen);
     },
     {kRedAt(4, 4), kGreenAt(5, 4), kBackgroundAt(20, 20), kBackgroundAt(21, 20), kBackgroundAt(62, 46)}},
    {"a zoom of no number draws and copies nothing",
     [](const Gl& gl) {
       gl.RasterPos2i(4, 4);
       gl.DrawPixels(2, 1, GL_RGBA, GL_UNSIGNED_BYTE, kRedGreen);
       gl.PixelZoom(std::numeric_limits<float>::quiet_NaN(), 1.0f);
       gl.RasterPos2i(20, 20);
       gl.DrawPixels(2, 1, GL_RGBA, GL_UNSIGNED_BYTE, kRedGreen);
       gl.CopyPixels(4, 4, 2, 1, GL_COLOR);
     },
     {kRedAt(4, 4), kGreenAt(5, 4), kBackgroundAt(20, 20), kBackgroundAt(21, 20), kBackgroundAt(30, 30)}},
};

TEST(PixelRectangleFrame, ZoomsAndRasterPositionsAtTheEndsOfTheFloatsDrawWhatGlPlaces) {
  for (const FarScene& scene : kFarScenes) {
    SCOPED_TRACE(scene.what);
    const frametest::MachineFrame got = frametest::drawOnMachine(
        [&scene](const Gl& gl) {
          background(gl);
          scene.script(gl);
        },
        kWidth, kHeight);
    ASSERT_TRUE(got.why.empty()) << got.why;
    EXPECT_EQ(got.error, static_cast<GLenum>(GL_NO_ERROR));
    for (const Probe& p : scene.probes) {
      const uint8_t* a = got.frame.at(p.x, kHeight - 1 - p.y);
      const int expected[3] = {p.red, p.green, p.blue};
      for (int k = 0; k < 3; ++k)
        EXPECT_LE(std::abs(a[k] - expected[k]), frametest::kColourTolerance)
            << "(" << p.x << ", " << p.y << ") component " << k << ": " << int(a[k]) << " for " << expected[k];
    }
    EXPECT_EQ(got.engine.find("refused"), std::string::npos) << got.engine;
  }
}

}  // namespace
