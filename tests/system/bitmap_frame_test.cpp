// Bitmaps drawn on the simulated machine compared with the same GL call
// script drawn by Mesa's OSMesa: text from a small bitmap font, bitmaps at
// several raster positions, origins and colours, bitmaps that cross the
// window's edges (drawn point by point), a lit raster colour, and the moves
// of the raster position with and without a valid one. A bitmap has no
// edge where the two rasterisers may disagree: every pixel is compared,
// within 8 of 255 per component.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/frame_compare.h"
#include "tests/support/gl_frame.h"
#include "tests/support/scene_against_reference.h"

namespace {

using frametest::Frame;
using frametest::Gl;
using frametest::Script;

constexpr int kWidth = 96, kHeight = 72;
constexpr int kGlyphWidth = 8, kGlyphHeight = 10;
// Rows of a bitmap lie on the default unpack alignment of 4 bytes.
constexpr int kAlignment = 4;

// A glyph drawn top row first, '#' a set pixel.
struct GlyphArt {
  char name;
  std::array<const char*, kGlyphHeight> rows;
};
constexpr GlyphArt kFont[] = {
    {'Z',
     {"########", "      ##", "     ## ", "    ##  ", "   ##   ", "  ##    ", " ##     ", "##      ", "########",
      "        "}},
    {'E',
     {"####### ", "##      ", "##      ", "##      ", "######  ", "##      ", "##      ", "##      ", "####### ",
      "        "}},
    {'L',
     {"##      ", "##      ", "##      ", "##      ", "##      ", "##      ", "##      ", "##      ", "####### ",
      "        "}},
    {'V',
     {"##    ##", "##    ##", "##    ##", " ##  ## ", " ##  ## ", " ##  ## ", "  ####  ", "  ####  ", "   ##   ",
      "        "}},
    {'A',
     {"   ##   ", "  ####  ", " ##  ## ", "##    ##", "##    ##", "########", "##    ##", "##    ##", "##    ##",
      "        "}},
    {'!',
     {"   ##   ", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "   ##   ", "        ", "        ", "   ##   ",
      "        "}},
};

// A bitmap in memory: rows from the bottom, most significant bit leftmost,
// each row padded to the unpack alignment.
std::vector<GLubyte> packRows(const std::vector<std::string>& topFirst, int width) {
  const int rowBytes = ((width + 7) / 8 + kAlignment - 1) / kAlignment * kAlignment;
  const int height = static_cast<int>(topFirst.size());
  std::vector<GLubyte> bytes(static_cast<size_t>(rowBytes * height), 0);
  for (int r = 0; r < height; ++r) {
    const std::string& row = topFirst[static_cast<size_t>(height - 1 - r)];
    for (int p = 0; p < width && p < static_cast<int>(row.size()); ++p)
      if (row[static_cast<size_t>(p)] == '#') bytes[static_cast<size_t>(r * rowBytes + p / 8)] |= 0x80 >> (p % 8);
  }
  return bytes;
}

const std::vector<GLubyte>& glyph(char c) {
  static const auto font = [] {
    std::vector<std::pair<char, std::vector<GLubyte>>> f;
    for (const GlyphArt& g : kFont) f.emplace_back(g.name, packRows({g.rows.begin(), g.rows.end()}, kGlyphWidth));
    return f;
  }();
  for (const auto& [name, bytes] : font)
    if (name == c) return bytes;
  return font.front().second;
}

// The text as glyphs, each moving the raster position on by its advance.
void text(const Gl& gl, const char* s, float advance = 9.0f) {
  for (; *s != '\0'; ++s) gl.Bitmap(kGlyphWidth, kGlyphHeight, 0.0f, 0.0f, advance, 0.0f, glyph(*s).data());
}

// A checked pattern of w x h with a frame, wider than a byte and not a whole
// number of bytes or tiles.
std::vector<GLubyte> pattern(int w, int h) {
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const bool frame = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      row += frame || ((x / 3 + y / 2) % 2 == 0) ? '#' : ' ';
    }
    rows.push_back(row);
  }
  return packRows(rows, w);
}

void ortho(const Gl& gl) { frametest::windowOrtho(gl, kWidth, kHeight); }

void compare(const char* name, const Script& script,
             frametest::GeometryThreads threads = frametest::GeometryThreads::One) {
  frametest::expectDrawnLikeReference(name, script,
                                      {.width = kWidth,
                                       .height = kHeight,
                                       .comparison = {.edgesToo = true},
                                       .threads = threads,
                                       .keepsWorkList = true});
}

TEST(BitmapFrame, TextFromABitmapFont) {
  compare("two lines of text in two colours", [](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Color3f(1.0f, 0.85f, 0.2f);
    gl.RasterPos2i(6, 50);
    text(gl, "ZELVA!");
    gl.Color3f(0.3f, 0.6f, 1.0f);
    gl.RasterPos2f(10.5f, 30.25f);
    text(gl, "LAVA", 11.0f);
    // The raster colour is the current colour when glRasterPos ran.
    gl.RasterPos2i(20, 8);
    gl.Color3f(1.0f, 0.0f, 0.0f);
    text(gl, "EVE");
  });
}

TEST(BitmapFrame, BitmapsAtSeveralPositionsOriginsAndColours) {
  const struct {
    const char* name;
    float x, y, xorig, yorig;
    int w, h;
    float r, g, b;
  } rows[] = {
      {"inside, whole tiles", 8, 8, 0, 0, 32, 24, 1, 1, 1},
      {"inside, odd size", 40, 12, 0, 0, 21, 13, 0.5f, 1, 0.25f},
      {"origin moves the image", 60, 50, 10.0f, 7.5f, 17, 9, 1, 0.4f, 0.8f},
      {"fractional raster position", 12.75f, 40.4f, 0, 0, 10, 12, 0.2f, 0.9f, 0.9f},
      {"a large image of many tiles", 4, 4, 0, 0, 83, 61, 0.9f, 0.5f, 0.1f},
  };
  for (const auto& r : rows) {
    compare(r.name, [&r](const Gl& gl) {
      ortho(gl);
      gl.Clear(GL_COLOR_BUFFER_BIT);
      gl.Color3f(r.r, r.g, r.b);
      gl.RasterPos2f(r.x, r.y);
      const std::vector<GLubyte> image = pattern(r.w, r.h);
      gl.Bitmap(r.w, r.h, r.xorig, r.yorig, 0, 0, image.data());
    });
  }
}

// Bitmaps that cross an edge of the window are drawn pixel by pixel; what
// lies inside is drawn exactly as a bitmap wholly inside would be.
TEST(BitmapFrame, BitmapsAcrossTheWindowEdges) {
  const struct {
    const char* name;
    float x, y, xorig, yorig;
  } rows[] = {
      {"across the right edge", 80, 30, 0, 0}, {"across the top edge", 30, 62, 0, 0},
      {"across the bottom edge", 40, 3, 0, 8}, {"across the left edge", 3, 20, 9, 0},
      {"across a corner", 88, 66, 0, 0},
  };
  for (const auto& r : rows) {
    compare(r.name, [&r](const Gl& gl) {
      ortho(gl);
      gl.Clear(GL_COLOR_BUFFER_BIT);
      gl.Color3f(0.8f, 1.0f, 0.6f);
      gl.RasterPos2f(r.x, r.y);
      const std::vector<GLubyte> image = pattern(19, 15);
      gl.Bitmap(19, 15, r.xorig, r.yorig, 0, 0, image.data());
    });
  }
}

// The same checked pattern read under other unpack modes: the image is laid
// out here in the client layout each set of modes describes (rows of the row
// length, or the width, rounded up to the alignment; skipped rows and pixels
// before it; LSB first reversing the bit order of each byte), with the bits
// outside the image set, so that a wrong read shows.
struct UnpackModes {
  const char* name;
  bool lsbFirst;
  int rowLength, skipRows, skipPixels, alignment;
  float x, y;  // raster position: wholly inside, or across the right edge
};
std::vector<GLubyte> layOut(const std::vector<std::string>& topFirst, int width, const UnpackModes& m) {
  const int groups = m.rowLength > 0 ? m.rowLength : width;
  const int rowBytes = ((groups + 7) / 8 + m.alignment - 1) / m.alignment * m.alignment;
  const int height = static_cast<int>(topFirst.size());
  std::vector<GLubyte> bytes(static_cast<size_t>(rowBytes * (height + m.skipRows) + 1), 0xFF);
  for (int r = 0; r < height; ++r) {
    const std::string& row = topFirst[static_cast<size_t>(height - 1 - r)];
    for (int p = 0; p < width; ++p) {
      const int bit = m.skipPixels + p;
      const size_t at = static_cast<size_t>((r + m.skipRows) * rowBytes + bit / 8);
      const int mask = m.lsbFirst ? 1 << (bit % 8) : 0x80 >> (bit % 8);
      if (row[static_cast<size_t>(p)] != '#') bytes[at] = static_cast<GLubyte>(bytes[at] & ~mask);
    }
  }
  return bytes;
}

TEST(BitmapFrame, BitmapsUnderTheUnpackModes) {
  const UnpackModes rows[] = {
      {"LSB first", true, 0, 0, 0, 4, 20, 20},
      {"skipped rows on alignment 1", false, 0, 3, 0, 1, 20, 20},
      {"alignment 8", false, 0, 0, 0, 8, 20, 20},
      {"a row length", false, 40, 0, 0, 2, 20, 20},
      {"skipped pixels", false, 0, 0, 5, 4, 20, 20},
      {"every mode at once", true, 33, 2, 11, 8, 20, 20},
      {"every mode across the right edge", true, 33, 2, 11, 8, 82, 20},
  };
  std::vector<std::string> art;
  for (int y = 0; y < 15; ++y) {
    std::string row;
    for (int x = 0; x < 19; ++x) row += (x == 0 || y == 0 || x == 18 || y == 14 || (x + 2 * y) % 5 == 0) ? '#' : ' ';
    art.push_back(row);
  }
  for (const UnpackModes& m : rows) {
    const std::vector<GLubyte> image = layOut(art, 19, m);
    compare(m.name, [&m, &image](const Gl& gl) {
      ortho(gl);
      gl.Clear(GL_COLOR_BUFFER_BIT);
      gl.PixelStorei(GL_UNPACK_LSB_FIRST, m.lsbFirst ? 1 : 0);
      gl.PixelStorei(GL_UNPACK_ROW_LENGTH, m.rowLength);
      gl.PixelStorei(GL_UNPACK_SKIP_ROWS, m.skipRows);
      gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, m.skipPixels);
      gl.PixelStorei(GL_UNPACK_ALIGNMENT, m.alignment);
      gl.Color3f(1.0f, 0.6f, 0.2f);
      gl.RasterPos2f(m.x, m.y);
      gl.Bitmap(19, 15, 0, 0, 0, 0, image.data());
    });
  }
}

// glBitmap moves a valid raster position, also with an empty image; with an
// invalid raster position it draws nothing and does not move it.
TEST(BitmapFrame, TheRasterPositionMoves) {
  compare("moves with and without drawing", [](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Color3f(1, 1, 1);
    gl.RasterPos2i(4, 30);
    gl.Bitmap(0, 0, 0, 0, 20, 6, nullptr);  // moves only
    text(gl, "AZ");
    gl.Bitmap(0, 0, 0, 0, -40, -20, nullptr);
    text(gl, "V");
    // Outside the view volume: invalid, nothing drawn, no move.
    gl.RasterPos2i(-20, 10);
    text(gl, "EEE");
    gl.Bitmap(0, 0, 0, 0, 40, 0, nullptr);
    text(gl, "L");
  });
}

// With lighting the raster colour is the lit colour, clamped to 1.
TEST(BitmapFrame, ALitRasterColour) {
  compare("lit and clamped", [](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    const GLfloat diffuse[] = {0.9f, 0.3f, 0.6f, 1.0f};
    const GLfloat ambient[] = {0.6f, 0.1f, 0.2f, 1.0f};
    const GLfloat light[] = {0.0f, 0.6f, 0.8f, 0.0f};
    gl.Materialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    gl.Materialfv(GL_FRONT, GL_AMBIENT, ambient);
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    gl.Lightfv(GL_LIGHT0, GL_POSITION, light);
    gl.Normal3f(0.0f, 0.0f, 1.0f);
    gl.RasterPos2i(10, 40);
    text(gl, "LAVA");
    gl.Normal3f(0.0f, 0.8f, 0.6f);
    gl.RasterPos2i(10, 20);
    text(gl, "ZEAL");
  });
}

// With two geometry threads the buffers before a bitmap are finished on the
// work list first, so the bitmap lies over what was drawn before it.
TEST(BitmapFrame, BitmapsOverGeometryWithTwoGeometryThreads) {
  compare(
      "text over quads",
      [](const Gl& gl) {
        ortho(gl);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        for (int k = 0; k < 6; ++k) {
          gl.Color3f(0.2f, 0.1f * k, 0.5f);
          gl.Begin(GL_QUADS);
          gl.Vertex2i(4 + 14 * k, 20);
          gl.Vertex2i(16 + 14 * k, 20);
          gl.Vertex2i(16 + 14 * k, 60);
          gl.Vertex2i(4 + 14 * k, 60);
          gl.End();
          gl.Color3f(1.0f, 1.0f, 0.2f);
          gl.RasterPos2i(5 + 14 * k, 30 + 3 * k);
          text(gl, "ZELVA" + k % 5);
        }
      },
      frametest::GeometryThreads::WorkList);
}

}  // namespace
