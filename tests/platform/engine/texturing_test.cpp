// Textured primitives: texels put in the board's texture memory at the level
// addresses the driver hands over, the texture registers programmed with the
// driver's codes, and the sampled colours held against values worked out by
// hand from GL 1.1's texturing rules: nearest and linear filters, repeat and
// clamp with the border, every environment function by base format, the
// mipmap level GL's lambda picks, and perspective-correct coordinates.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine_fixture.h"

namespace {

using zt::Rgba;

// The driver's codes in the texture-mode word.
constexpr uint32_t TEX_ON = 0x80000000;
constexpr uint32_t DIM_2D = 0x40000;
constexpr uint32_t MAG_LINEAR = 0x80000;
constexpr uint32_t MIN_LINEAR = 0x400000, MIN_NEAREST_MIPMAP_NEAREST = 0x100000, MIN_LINEAR_MIPMAP_NEAREST = 0x500000,
                   MIN_NEAREST_MIPMAP_LINEAR = 0x200000, MIN_LINEAR_MIPMAP_LINEAR = 0x600000;
constexpr uint32_t ENV_MODULATE = 0x8000, ENV_DECAL = 0, ENV_BLEND = 0x10000, ENV_REPLACE = 0x18000;
constexpr uint32_t CLAMP_U = 0x8, CLAMP_V = 0x4;
constexpr uint32_t BORDERED = 0x1;
constexpr uint32_t DIRECT_MIP = 0x2;
// Texel formats.
constexpr uint32_t L8 = 0x4000000, A8 = 0x4004000, I8 = 0x4005000, LA88 = 0x8001000, RGB565 = 0xA002000,
                   ARGB4444 = 0x9003000, XRGB8888 = 0xD002000, ARGB8888 = 0xD003000;
constexpr uint32_t sizeCodes(uint32_t log2Width, uint32_t log2Height) { return log2Width << 8 | log2Height << 4; }

constexpr uint32_t REG_MIP_LEVELS = 0x500;
constexpr int MIP_BLOCK_WORDS = 13;
constexpr uint32_t ROW_BYTES = 16384;
constexpr uint32_t MEMORY_ROWS = 64;  // 1 MB
// An address of texture memory: row and byte within the row.
constexpr uint32_t texAddress(uint32_t row, uint32_t byte) { return row << 14 | byte; }

class Texturing : public zt::EngineFixture {
 protected:
  Texturing() {
    memory.assign(MEMORY_ROWS * ROW_BYTES, 0);
    engine.setTextureMemory([this] {
      return sim::engine::TextureMemoryView{memory.data(), static_cast<uint32_t>(memory.size())};
    });
  }

  std::vector<uint8_t> memory;
  float lodWord = 0.0f;  // the K register the vertices carry

  // Texel (i, j) of a level at an address, of `bytes` bytes, low byte first.
  void put(uint32_t address, uint32_t bytes, int i, int j, uint32_t value) {
    const size_t at =
        (address >> 14) * size_t{ROW_BYTES} + (address & 0x3FFF) + size_t(j) * ROW_BYTES + size_t(i) * bytes;
    for (uint32_t k = 0; k < bytes; ++k) memory.at(at + k) = static_cast<uint8_t>(value >> (8 * k));
  }
  void fill(uint32_t address, uint32_t bytes, int width, int height, uint32_t value) {
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) put(address, bytes, i, j, value);
  }

  // The texture block: mode, border colour, plain fragment word, environment.
  void textureBlock(uint32_t mode, uint32_t border = 0, uint32_t environment = 0) {
    packet(zt::CONTEXT_BASE + zt::REG_FRAGMENT, zt::KIND_STATE, {mode, border, 0x10000000, 0, 0, 0, 0, 0, environment});
  }
  void levels(std::vector<uint32_t> addresses) {
    addresses.resize(MIP_BLOCK_WORDS, 0);
    packet(zt::CONTEXT_BASE + REG_MIP_LEVELS, zt::KIND_STATE, addresses);
  }
  // A UVKFARGBXYZT vertex in GL window coordinates.
  void texVertex(int window, float x, float y, float z, Rgba c, float s, float t, uint32_t trigger) {
    packet(
        zt::CONTEXT_BASE + zt::WINDOW0 + zt::WINDOW_STRIDE * window + 0x10, zt::KIND_VERTEX,
        {zt::bits(s), zt::bits(t), zt::bits(lodWord), zt::bits(256.0f), zt::bits(c.a * 256.0f), zt::bits(c.r * 256.0f),
         zt::bits(c.g * 256.0f), zt::bits(c.b * 256.0f), screenX(x), screenY(y), zt::bits(z), trigger});
  }
  // A rectangle with s from s0 to s1 left to right and t from t0 to t1
  // bottom to top; z at the left and right edges.
  void texRect(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, Rgba c = zt::WHITE,
               uint32_t trigger = zt::T_TRIANGLE, float zl = 0.5f, float zr = 0.5f) {
    texVertex(0, x0, y0, zl, c, s0, t0, zt::T_NONE);
    texVertex(1, x1, y0, zr, c, s1, t0, zt::T_NONE);
    texVertex(2, x1, y1, zr, c, s1, t1, trigger);
    texVertex(1, x0, y1, zl, c, s0, t1, trigger);
  }
  // The s of pixel column i of a rectangle from x0 to x1 mapping s0 to s1:
  // the driver's vertices lie 1/16 pixel right of the given x.
  static double sAt(int i, double x0, double x1, double s0, double s1) {
    const double a = (i + 0.5 - (x0 + 1.0 / 16)) / (x1 - x0);
    return s0 + a * (s1 - s0);
  }
  // A colour on [0, 1] as the buffer's byte: floor(256 v + 1/512), at most 255.
  static uint32_t byteOf(double v) { return std::min(255u, static_cast<uint32_t>(std::floor(v * 256.0 + 1.0 / 512))); }
  uint32_t red(int x, int y) { return channel(front(x, y), 16); }
};

// Each texel of a 4 x 4 texture covers 2 x 2 pixels of a 16 x 16 rectangle
// mapping s and t to [0, 2]: the second copy repeats the first, and the
// texture's first row lies at t = 0, the bottom.
TEST_F(Texturing, NearestRepeatTakesTheTexelUnderEachPixel) {
  const uint32_t base = texAddress(2, 64);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i)
      put(base, 4, i, j, 0xFF000000u | uint32_t(16 * i + 1) << 16 | uint32_t(16 * j + 1) << 8);
  levels({base});
  textureBlock(TEX_ON | DIM_2D | ARGB8888 | sizeCodes(2, 2) | ENV_REPLACE);
  texRect(0, 0, 16, 16, 0, 0, 2, 2);
  run();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint32_t i = (x / 2) % 4, j = (y / 2) % 4;
      ASSERT_EQ(front(x, y), 0xFF000000u | (16 * i + 1) << 16 | (16 * j + 1) << 8) << x << "," << y;
    }
  EXPECT_EQ(engine.log().textured, 2u);
  EXPECT_TRUE(engine.log().refusals.empty());
}

// A 2 x 2 luminance texture, dark column then bright column (0 and 255),
// on a 16-pixel-wide rectangle: per pixel the luminance GL's filters give,
// worked out by hand with u = 2 s.
TEST_F(Texturing, FiltersAndWrapsAlongARow) {
  struct Row {
    const char* name;
    uint32_t mode;
    float s0, s1;
    double (*expected)(double u);  // luminance on [0, 1] at u
  };
  // The border colour word of a luminance texture holds its red byte: 0x80.
  constexpr double kBorder = 128.0 / 255.0;
  const Row rows[] = {
      {"nearest, repeat: the texel under u, modulo 2", 0, -1.0f, 2.0f,
       [](double u) { return std::fmod(std::floor(u) + 4, 2.0) == 1 ? 1.0 : 0.0; }},
      {"nearest, clamp: s held to [0, 1], never the border", CLAMP_U | CLAMP_V, -1.0f, 2.0f,
       [](double u) { return u >= 1.0 ? 1.0 : 0.0; }},
      {"linear, repeat: between the two texels, wrapping at the ends", MAG_LINEAR | MIN_LINEAR, 0.0f, 1.0f,
       [](double u) {
         if (u < 0.5) return 1.0 - (u + 0.5);  // texel 1 (bright) wraps in from the left
         if (u < 1.5) return u - 0.5;
         return 1.0 - (u - 1.5);
       }},
      {"linear, clamp: the border colour beyond the edge", MAG_LINEAR | MIN_LINEAR | CLAMP_U | CLAMP_V, -0.5f, 1.5f,
       [](double u) {
         u = std::clamp(u, 0.0, 2.0);
         if (u < 0.5) return (0.5 - u) * kBorder;  // the border to the left weighs 1/2 - u
         if (u < 1.5) return u - 0.5;
         return (2.5 - u) + (u - 1.5) * kBorder;  // the border to the right weighs u - 3/2
       }},
  };
  const uint32_t base = texAddress(0, 0);
  for (int j = 0; j < 2; ++j) put(base, 1, 1, j, 0xFF);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    surface.front.assign(surface.front.size(), 0);
    levels({base});
    textureBlock(TEX_ON | DIM_2D | L8 | sizeCodes(1, 1) | ENV_REPLACE | r.mode, 0x80);
    texRect(0, 0, 16, 4, r.s0, 0.25f, r.s1, 0.25f);
    run();
    for (int x = 0; x < 16; ++x) {
      const double u = 2.0 * sAt(x, 0, 16, r.s0, r.s1);
      EXPECT_EQ(red(x, 1), byteOf(r.expected(u))) << "column " << x << " u " << u;
    }
  }
}

// A bordered 2 x 2 texture (4 x 4 texels with its border) under linear
// clamp: beyond the image the level's own border texels weigh in, not the
// border colour word. The border column on the left is 0x40, the image's
// left column 0xC0.
TEST_F(Texturing, ClampReachesTheLevelsOwnBorder) {
  const uint32_t base = texAddress(4, 0);
  fill(base, 1, 4, 4, 0xC0);
  for (int j = 0; j < 4; ++j) put(base, 1, 0, j, 0x40);
  levels({base});
  textureBlock(
      TEX_ON | DIM_2D | L8 | sizeCodes(1, 1) | ENV_REPLACE | MAG_LINEAR | MIN_LINEAR | CLAMP_U | CLAMP_V | BORDERED,
      0xFF);
  texRect(0, 0, 16, 4, -0.5f, 0.5f, 1.5f, 0.5f);
  run();
  for (int x = 0; x < 8; ++x) {
    // u in [0, 1/2): the border texel weighs 1/2 - u, the image texel the rest.
    const double u = std::clamp(2.0 * sAt(x, 0, 16, -0.5, 1.5), 0.0, 2.0);
    const double want = u < 0.5 ? (0.5 - u) * (0x40 / 255.0) + (0.5 + u) * (0xC0 / 255.0) : 0xC0 / 255.0;
    EXPECT_EQ(red(x, 1), byteOf(want)) << x;
  }
}

// One uniform texel of each format under each environment function, on a
// fragment of colour (1, 1/2, 1/4, 1/2) with the environment colour
// (0, 1, 128/255); every expected word worked out by hand, GL's tables.
TEST_F(Texturing, EnvironmentFunctionsByBaseFormat) {
  struct Row {
    const char* name;
    uint32_t format, bytes, texel, env, pixel;
  };
  const Row rows[] = {
      {"RGBA replace", ARGB8888, 4, 0x80FF4020, ENV_REPLACE, 0x80FF4020},
      {"RGBA modulate", ARGB8888, 4, 0x80FF4020, ENV_MODULATE, 0x40FF2008},
      {"RGBA decal: texel over fragment by its alpha", ARGB8888, 4, 0x80FF4020, ENV_DECAL, 0x80FF6030},
      {"RGBA blend", ARGB8888, 4, 0x80FF4020, ENV_BLEND, 0x4000A048},
      {"RGB 5-6-5 replace keeps the fragment's alpha", RGB565, 2, 0xFFE0, ENV_REPLACE, 0x80FFFF00},
      {"RGB 5-6-5 modulate", RGB565, 2, 0xFFE0, ENV_MODULATE, 0x80FF8000},
      {"RGB 5-6-5 decal", RGB565, 2, 0xFFE0, ENV_DECAL, 0x80FFFF00},
      {"RGB 5-6-5 blend", RGB565, 2, 0xFFE0, ENV_BLEND, 0x8000FF40},
      {"32-bit RGB replace: no alpha in the texel", XRGB8888, 4, 0x00336699, ENV_REPLACE, 0x80336699},
      {"ARGB 4-4-4-4 replace", ARGB4444, 2, 0x8F05, ENV_REPLACE, 0x88FF0055},
      {"luminance replace", L8, 1, 0x66, ENV_REPLACE, 0x80666666},
      {"luminance modulate", L8, 1, 0x66, ENV_MODULATE, 0x80663319},
      {"luminance decal leaves the fragment", L8, 1, 0x66, ENV_DECAL, 0x80FF8040},
      {"luminance blend", L8, 1, 0x66, ENV_BLEND, 0x8099B359},
      {"alpha replace", A8, 1, 0x40, ENV_REPLACE, 0x40FF8040},
      {"alpha modulate", A8, 1, 0x40, ENV_MODULATE, 0x20FF8040},
      {"alpha decal leaves the fragment", A8, 1, 0x40, ENV_DECAL, 0x80FF8040},
      {"alpha blend", A8, 1, 0x40, ENV_BLEND, 0x20FF8040},
      {"intensity replace", I8, 1, 0x66, ENV_REPLACE, 0x66666666},
      {"intensity modulate", I8, 1, 0x66, ENV_MODULATE, 0x33663319},
      {"intensity blend: the environment alpha counts as 0", I8, 1, 0x66, ENV_BLEND, 0x4C99B359},
      {"luminance-alpha replace", LA88, 2, 0x4066, ENV_REPLACE, 0x40666666},
      {"luminance-alpha modulate", LA88, 2, 0x4066, ENV_MODULATE, 0x20663319},
      {"luminance-alpha blend", LA88, 2, 0x4066, ENV_BLEND, 0x2099B359},
  };
  const Rgba fragment{1.0f, 0.5f, 0.25f, 0.5f};
  const uint32_t base = texAddress(8, 32);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fill(base, r.bytes, 4, 4, r.texel);
    levels({base});
    textureBlock(TEX_ON | DIM_2D | r.format | sizeCodes(2, 2) | r.env, 0, 0x00FF80);
    texRect(0, 0, 8, 8, 0, 0, 1, 1, fragment);
    run();
    EXPECT_EQ(front(3, 3), r.pixel) << std::hex << front(3, 3);
  }
  EXPECT_TRUE(engine.log().refusals.empty());
}

// An 8 x 8 texture with four levels, each one colour, shrunk onto squares of
// different sizes: rho = 8 / side texels per pixel, lambda = log2 rho, and
// GL's level choice (or blend of two) gives the colour.
TEST_F(Texturing, MipmappedMinificationTakesTheLevelGLsLambdaPicks) {
  const uint32_t colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  const uint32_t bases[4] = {texAddress(0, 0), texAddress(16, 0), texAddress(16, 128), texAddress(32, 64)};
  for (int d = 0; d < 4; ++d) fill(bases[d], 4, 8 >> d, 8 >> d, colors[d]);
  struct Row {
    const char* name;
    uint32_t filters;
    float side;
    uint32_t pixel;
  };
  // log2(8 / 6) = 0.4150375: 58.496% of level 0 and 41.504% of level 1.
  const uint32_t blend01 = 0xFF000000u | byteOf(1 - std::log2(8.0 / 6)) << 16 | byteOf(std::log2(8.0 / 6)) << 8;
  const Row rows[] = {
      {"lambda 0: magnification, level 0", MIN_NEAREST_MIPMAP_NEAREST, 8, colors[0]},
      {"lambda 1, nearest mipmap: level ceil(1.5) - 1 = 1", MIN_NEAREST_MIPMAP_NEAREST, 4, colors[1]},
      {"lambda 2, nearest mipmap: level 2", MIN_LINEAR_MIPMAP_NEAREST, 2, colors[2]},
      {"lambda 3, nearest mipmap: the last level", MIN_NEAREST_MIPMAP_NEAREST, 1, colors[3]},
      {"lambda 0.68, nearest mipmap: level 1", MIN_NEAREST_MIPMAP_NEAREST, 5, colors[1]},
      {"lambda 0.42, nearest mipmap: level 0", MIN_NEAREST_MIPMAP_NEAREST, 6, colors[0]},
      {"lambda 1, linear mipmap: level 1 alone", MIN_LINEAR_MIPMAP_LINEAR, 4, colors[1]},
      {"lambda 0.42, linear mipmap: levels 0 and 1 blended", MIN_NEAREST_MIPMAP_LINEAR, 6, blend01},
      {"lambda 3, linear mipmap: the last level", MIN_LINEAR_MIPMAP_LINEAR, 1, colors[3]},
      {"no mipmap: level 0 whatever lambda", MIN_LINEAR, 2, colors[0]},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    surface.front.assign(surface.front.size(), 0);
    levels({bases[0], bases[1], bases[2], bases[3]});
    textureBlock(TEX_ON | DIM_2D | ARGB8888 | sizeCodes(3, 3) | ENV_REPLACE | r.filters);
    texRect(0, 0, r.side, r.side, 0, 0, 1, 1);
    run();
    EXPECT_EQ(front(0, 0), r.pixel) << std::hex << front(0, 0);
  }
}

// A line's level of detail is the texel rate along it: 8 repeats of the
// 8-texel texture over a 32-pixel horizontal line is 2 texels a pixel
// (lambda 1, level 1); 12 repeats over a 24-pixel vertical line is 4
// (lambda 2, level 2).
TEST_F(Texturing, ALinesLevelOfDetailIsMeasuredAlongIt) {
  const uint32_t colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  const uint32_t bases[4] = {texAddress(0, 0), texAddress(16, 0), texAddress(16, 128), texAddress(32, 64)};
  for (int d = 0; d < 4; ++d) fill(bases[d], 4, 8 >> d, 8 >> d, colors[d]);
  levels({bases[0], bases[1], bases[2], bases[3]});
  textureBlock(TEX_ON | DIM_2D | ARGB8888 | sizeCodes(3, 3) | ENV_REPLACE | MIN_NEAREST_MIPMAP_NEAREST);
  texVertex(0, 0, 5.5f, 0.5f, zt::WHITE, 0, 0.5f, zt::T_NONE);
  texVertex(1, 32, 5.5f, 0.5f, zt::WHITE, 8, 0.5f, zt::T_LINE);
  texVertex(0, 36.5f, 0, 0.5f, zt::WHITE, 0.5f, 0, zt::T_NONE);
  texVertex(1, 36.5f, 24, 0.5f, zt::WHITE, 0.5f, 12, zt::T_LINE);
  run();
  EXPECT_EQ(front(10, 5), colors[1]) << std::hex << front(10, 5);
  EXPECT_EQ(front(36, 10), colors[2]) << std::hex << front(36, 10);
}

// A rectangle slanted in depth (the perspective bit set, depth linear in W:
// 1/4 at the left edge, 3/4 at the right) over a 16-texel ramp: each pixel
// shows the texel of s = (a / zr) / ((1 - a) / zl + a / zr), a the pixel's
// place across, not of s = a.
TEST_F(Texturing, PerspectiveCorrectCoordinatesOnASlantedRectangle) {
  const uint32_t base = texAddress(0, 0);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 16; ++i) put(base, 1, i, j, uint32_t(16 * i + 8));
  levels({base});
  textureBlock(TEX_ON | DIM_2D | L8 | sizeCodes(4, 1) | ENV_REPLACE);
  constexpr double zl = 0.25, zr = 0.75;
  texRect(0, 0, 32, 8, 0, 0.5f, 1, 0.5f, zt::WHITE, zt::T_TRIANGLE | zt::T_PERSPECTIVE, float(zl), float(zr));
  depth(zt::DEPTH_CODE[7]);
  run();
  int checked = 0;
  for (int x = 0; x < 32; ++x) {
    const double a = sAt(x, 0, 32, 0, 1);
    const double s = (a / zr) / ((1 - a) / zl + a / zr);
    const double u = 16 * s;
    if (std::fabs(u - std::floor(u) - 0.5) > 0.4) continue;  // too near a texel edge to tell
    ++checked;
    EXPECT_EQ(red(x, 4), 16 * uint32_t(std::floor(u)) + 8) << "column " << x;
  }
  EXPECT_GE(checked, 20);
  // Halfway across the screen s is 1/4, a quarter of the ramp, not half.
  EXPECT_EQ(red(15, 4), 16u * 3 + 8);
}

// A point takes the texel of its vertex's coordinates; a one-dimensional
// texture reads its one row whatever t says.
TEST_F(Texturing, PointsAndOneDimensionalTextures) {
  const uint32_t base = texAddress(0, 0);
  for (int i = 0; i < 4; ++i) put(base, 4, i, 0, 0xFF000000u | uint32_t(0x10 * (i + 1)));
  levels({base});
  textureBlock(TEX_ON | ARGB8888 | sizeCodes(2, 1) | ENV_REPLACE);
  texVertex(0, 5.5f, 5.5f, 0.5f, zt::WHITE, 0.6f, 0.9f, zt::T_POINT0);
  texRect(10, 0, 18, 4, 0, 7.0f, 1, -3.0f);
  run();
  EXPECT_EQ(front(5, 5), 0xFF000030u);  // floor(0.6 x 4) = 2
  for (int x = 10; x < 18; ++x) EXPECT_EQ(front(x, 2), 0xFF000000u | uint32_t(0x10 * ((x - 10) / 2 + 1))) << x;
}

// Streams the engine must not trust: nothing outside texture memory is read
// (the memory is exactly its size, so a read past it would be caught), and
// the primitive is refused with the reason logged.
TEST_F(Texturing, UnusableTexturesAreRefusedAndNothingOutsideMemoryIsRead) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    const char* name;
    uint32_t mode;
    uint32_t level0;
    float s;
    sim::EngineRefusal reason;
  };
  const uint32_t ok = TEX_ON | DIM_2D | ARGB8888 | ENV_REPLACE;
  const Row rows[] = {
      {"a level past the last row", ok | sizeCodes(2, 2), texAddress(MEMORY_ROWS - 2, 0), 0.5f,
       sim::EngineRefusal::BadTexture},
      {"a row past 16384 bytes", ok | sizeCodes(2, 2), texAddress(0, ROW_BYTES - 8), 0.5f,
       sim::EngineRefusal::BadTexture},
      {"address bits above the row field", ok, 0x04000000, 0.5f, sim::EngineRefusal::BadTexture},
      {"a level as wide as 2^15 texels", ok | sizeCodes(15, 0), 0, 0.5f, sim::EngineRefusal::BadTexture},
      {"a texel format the board does not know", TEX_ON | DIM_2D | 0x0E003000, 0, 0.5f, sim::EngineRefusal::BadTexture},
      {"both mipmap bits", ok | 0x300000, 0, 0.5f, sim::EngineRefusal::BadTexture},
      {"a bit the word does not have", ok | 0x20000, 0, 0.5f, sim::EngineRefusal::BadTexture},
      {"s not a number", ok, 0, nan, sim::EngineRefusal::BadCoordinate},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    engine.clearLog();
    levels({r.level0});
    textureBlock(r.mode);
    texRect(0, 0, 8, 8, r.s, 0, 1, 1);
    run();
    EXPECT_EQ(engine.log().count(sim::PrimitiveKind::Triangle), 0u);
    EXPECT_EQ(engine.log().refusalCount(r.reason), 2u);
    EXPECT_EQ(front(2, 2), 0u);
  }
  // Without a memory source every level lies outside.
  engine.setTextureMemory(nullptr);
  engine.clearLog();
  levels({0});
  textureBlock(ok);
  texRect(0, 0, 8, 8, 0, 0, 1, 1);
  run();
  EXPECT_EQ(engine.log().refusalCount(sim::EngineRefusal::BadTexture), 2u);
}

// The host's level-of-detail word and direct mip selection do not change
// what the engine measures.
TEST_F(Texturing, TheHostsLevelOfDetailWordIsNotUsed) {
  const uint32_t bases[2] = {texAddress(0, 0), texAddress(16, 0)};
  fill(bases[0], 4, 2, 2, zt::RED_WORD);
  fill(bases[1], 4, 1, 1, zt::GREEN_WORD);
  for (uint32_t direct : {0u, DIRECT_MIP}) {
    levels({bases[0], bases[1]});
    textureBlock(TEX_ON | DIM_2D | ARGB8888 | sizeCodes(1, 1) | ENV_REPLACE | MIN_NEAREST_MIPMAP_NEAREST | direct);
    lodWord = 0.5f;  // the float 2^-1: level 1 as a mip-level word for a 2 x 2 texture
    texRect(0, 0, 8, 8, 0, 0, 1, 1);
    run();
    EXPECT_EQ(front(2, 2), zt::RED_WORD) << direct;  // lambda = log2(2 / 8) < 0: level 0
  }
}

}  // namespace
