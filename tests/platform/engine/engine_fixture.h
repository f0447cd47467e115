// The board's graphics engine on its own: a register file, a window's
// buffers at a place on the screen, and packet streams built the way the
// OpenGL driver writes them, run through the strict decoder and then the
// engine. Vertices are given in GL window coordinates (origin at the window's
// bottom left); the fixture adds the window's screen position and the
// driver's offsets (+0.063 in x, -0.001 in y, y downwards), as the driver's
// viewport transform does.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "displaydrv/board_register_file.h"
#include "displaydrv/stream_decoder.h"
#include "engine/graphics_engine.h"

namespace zt {

// Register blocks, as the driver addresses them.
constexpr uint32_t CONTEXT_BASE = 0x00800000;
constexpr uint32_t BANK_A = 0x00A00000, BANK_B = 0x00A00040;
constexpr uint32_t SELECT_A = 0x1000, SELECT_B = 0x2000;
constexpr uint32_t WINDOW0 = 0x200, FLAT_BANK = 0x100, WINDOW_STRIDE = 0x40;
constexpr uint32_t REG_FRAGMENT = 0x5C0, REG_CONTROL = 0x600, REG_BITMAP_COLOR = 0x610, REG_BITMAP_TILE = 0x620,
                   REG_SCISSOR_MODE = 0x700;
constexpr uint32_t KIND_VERTEX = 0x80, KIND_STATE = 0xFE, KIND_MORE = 0x00;

// Trigger words.
constexpr uint32_t T_NONE = 0, T_POINT0 = 1, T_POINT1 = 5, T_POINT2 = 9, T_LINE = 0x62, T_TRIANGLE = 3,
                   T_PERSPECTIVE = 0x10;

// Board codes of the GL functions (the OpenGL driver's encodings).
constexpr uint32_t DEPTH_CODE[8] = {4, 7, 2, 5, 1, 6, 3, 0};  // NEVER .. ALWAYS
constexpr uint32_t ALPHA_CODE[8] = {0xE000000, 0xC000000, 0xA000000, 0x8000000, 0x6000000, 0x4000000, 0x2000000, 0};
constexpr uint32_t STENCIL_CODE[8] = {0x40000, 0x70000, 0x20000, 0x50000, 0x10000, 0x60000, 0x30000, 0};
// Stencil operation indices: zero, keep, invert, replace, incr, decr.
constexpr uint32_t SOP_ZERO = 0, SOP_KEEP = 1, SOP_INVERT = 2, SOP_REPLACE = 3, SOP_INCR = 4, SOP_DECR = 5;

inline uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

struct Rgba {
  float r, g, b, a;
};

class EngineFixture : public ::testing::Test {
 public:  // the helpers serve the tests' tables of builder functions too
  static constexpr int32_t W = 40, H = 30;
  static constexpr int32_t OX = 100, OY = 50;  // the window's place on the screen

  EngineFixture() {
    surface.doubleBuffered = true;
    surface.hasDepth = true;
    surface.hasStencil = true;
    surface.resize(W, H);
    target.bases = sim::RegisterBases{CONTEXT_BASE, BANK_A, BANK_B, SELECT_A, SELECT_B};
    target.surface = &surface;
    target.originX = OX;
    target.originY = OY;
  }

  sim::BoardRegisterFile regs;
  sim::EngineConfig config;
  sim::GraphicsEngine engine{regs, config};
  sim::WindowSurface surface;
  sim::EngineTarget target;
  std::vector<uint32_t> words;

  // Packets.
  void packet(uint32_t address, uint32_t kind, std::vector<uint32_t> data) {
    words.push_back(address);
    words.push_back((kind << 24) | static_cast<uint32_t>(data.size()));
    words.insert(words.end(), data.begin(), data.end());
  }
  // One ARGBXYZT vertex packet in GL window coordinates (colour 0 to 1).
  void vertex(int window, float x, float y, float z, Rgba c, uint32_t trigger, bool flat = false) {
    packet(CONTEXT_BASE + WINDOW0 + (flat ? FLAT_BANK : 0) + WINDOW_STRIDE * window + 0x20, KIND_VERTEX,
           {bits(c.a * 256.0f), bits(c.r * 256.0f), bits(c.g * 256.0f), bits(c.b * 256.0f), screenX(x), screenY(y),
            bits(z), trigger});
  }
  // The fog format: F A R G B X Y Z T.
  void fogVertex(int window, float x, float y, float z, Rgba c, float fog, uint32_t trigger) {
    packet(CONTEXT_BASE + WINDOW0 + WINDOW_STRIDE * window + 0x1C, KIND_VERTEX,
           {bits(fog * 256.0f), bits(c.a * 256.0f), bits(c.r * 256.0f), bits(c.g * 256.0f), bits(c.b * 256.0f),
            screenX(x), screenY(y), bits(z), trigger});
  }
  static uint32_t screenX(float x) { return bits(static_cast<float>(OX + x + 0.063)); }
  static uint32_t screenY(float y) { return bits(static_cast<float>(OY + (H - y) - 0.001)); }

  void triangle(float x0, float y0, float x1, float y1, float x2, float y2, Rgba c, float z = 0.5f) {
    vertex(0, x0, y0, z, c, T_NONE);
    vertex(1, x1, y1, z, c, T_NONE);
    vertex(2, x2, y2, z, c, T_TRIANGLE);
  }
  // A GL rectangle as two triangles sharing the diagonal.
  void rect(float x0, float y0, float x1, float y1, Rgba c, float z = 0.5f) {
    triangle(x0, y0, x1, y0, x1, y1, c, z);
    triangle(x0, y0, x1, y1, x0, y1, c, z);
  }
  void line(float x0, float y0, float x1, float y1, Rgba c, uint32_t trigger = T_LINE) {
    vertex(0, x0, y0, 0.5f, c, T_NONE);
    vertex(1, x1, y1, 0.5f, c, trigger);
  }
  void point(float x, float y, Rgba c, float z = 0.5f) { vertex(0, x, y, z, c, T_POINT0); }

  // State blocks. Texture-mode, fragment, fog colour, line stipple words.
  void fragmentBlock(uint32_t textureMode, uint32_t fragment, uint32_t fogColor = 0, uint32_t lineStipple = 0) {
    packet(CONTEXT_BASE + REG_FRAGMENT, KIND_STATE, {textureMode, 0, fragment, 0, fogColor, 0, lineStipple, 0, 0});
  }
  // Scissor (screen pixels, inclusive), mode word and size word.
  void scissorMode(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t mode, uint32_t size) {
    packet(CONTEXT_BASE + REG_SCISSOR_MODE, KIND_STATE,
           {static_cast<uint32_t>(right * 16), static_cast<uint32_t>(bottom * 16), static_cast<uint32_t>(left * 16),
            static_cast<uint32_t>(top * 16), mode, size});
  }
  // The whole window, with a primitive size.
  void sizeAndMode(uint32_t size, uint32_t mode = 0) {
    scissorMode(OX, OY, OX + W - 1, OY + H - 1, mode, (((2 * 32) | size) * 2048) | 5);
  }
  void bankA(uint32_t colorMask, uint32_t rasterOp, uint32_t blend0 = 0, uint32_t blend1 = 0) {
    packet(CONTEXT_BASE + REG_CONTROL, KIND_STATE, {SELECT_A | 0x04000000});
    packet(BANK_A, KIND_MORE, {colorMask, 0, 0, 0, rasterOp, 0, 0, 0, blend0, blend1});
  }
  // Ancillary write mask, Z constant, depth-test mask, depth mode, stencil words.
  void bankB(uint32_t ancillaryMask, uint32_t zConstant, uint32_t depthTestMask, uint32_t depthMode,
             uint32_t stencilMask = 0, uint32_t stencilFuncOps = 0x33300000) {
    packet(CONTEXT_BASE + REG_CONTROL, KIND_STATE, {SELECT_B | 0x04000000});
    packet(
        BANK_B, KIND_MORE,
        {ancillaryMask, zConstant, 0, depthTestMask, 0x03030303, depthMode, 0, 0, 0, 0, stencilMask, stencilFuncOps});
  }
  // Depth test with a board function code, depth writes on or off.
  void depth(uint32_t code, bool write = true) {
    bankB(write ? 0x0FFF0FFF : 0, 0, 0x0FFF0FFF, 0x02000000 | 0x200 | code);
  }

  // Runs what was built and forgets it; the stream must decode cleanly.
  void run() {
    sim::DecodeResult r = sim::decodeStream(words.data(), words.size(), target.bases, 0);
    EXPECT_TRUE(r.issues.empty()) << "the fixture built a stream the decoder refuses";
    engine.run(target, r.packets, 0);
    words.clear();
  }

  // Pixels by GL window coordinates (row 0 is the bottom row).
  uint32_t& front(int x, int y) { return surface.front[static_cast<size_t>(H - 1 - y) * W + x]; }
  uint32_t& back(int x, int y) { return surface.back[static_cast<size_t>(H - 1 - y) * W + x]; }
  uint32_t& depthAt(int x, int y) { return surface.depth[static_cast<size_t>(H - 1 - y) * W + x]; }
  uint8_t& stencilAt(int x, int y) { return surface.stencil[static_cast<size_t>(H - 1 - y) * W + x]; }
  // The lit pixels of the front buffer (value other than `background`).
  std::vector<std::pair<int, int>> lit(uint32_t background = 0) {
    std::vector<std::pair<int, int>> v;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (front(x, y) != background) v.push_back({x, y});
    return v;
  }
  static uint32_t channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }
};

constexpr Rgba WHITE{1, 1, 1, 1}, RED{1, 0, 0, 1}, GREEN{0, 1, 0, 1}, BLUE{0, 0, 1, 1};
constexpr uint32_t WHITE_WORD = 0xFFFFFFFF, RED_WORD = 0xFFFF0000, GREEN_WORD = 0xFF00FF00, BLUE_WORD = 0xFF0000FF;

}  // namespace zt
