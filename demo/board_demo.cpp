// The simulated board's graphics engine on its own: a packet stream written
// as the OpenGL driver writes it (state packets, vertex packets into the three
// windows with their trigger words, a bitmap tile) is decoded and drawn into a
// window's buffers, which are written as PNG into out/.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "demo_sections.h"
#include "displaydrv/stream_decoder.h"
#include "engine/graphics_engine.h"
#if ZELVA_PNG
#include "png/png_writer.h"
#endif

namespace {

constexpr int32_t W = 320, H = 240;
constexpr uint32_t R = 0x00800000, BANK_A = 0x00A00000, BANK_B = 0x00A00040;

uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

struct Scene {
  std::vector<uint32_t> words;
  void packet(uint32_t address, uint32_t kind, std::vector<uint32_t> data) {
    words.push_back(address);
    words.push_back((kind << 24) | static_cast<uint32_t>(data.size()));
    words.insert(words.end(), data.begin(), data.end());
  }
  // A vertex in GL window coordinates, sent as the driver's viewport sends it.
  void vertex(int window, float x, float y, float z, float r, float g, float b, float a, uint32_t trigger,
              bool flat = false) {
    packet(R + 0x200 + (flat ? 0x100 : 0) + 0x40 * window + 0x20, 0x80,
           {bits(a * 256), bits(r * 256), bits(g * 256), bits(b * 256), bits(x + 0.063f), bits(H - y - 0.001f), bits(z),
            trigger});
  }
  void fragment(uint32_t textureMode, uint32_t fragmentWord, uint32_t lineStipple = 0) {
    packet(R + 0x5C0, 0xFE, {textureMode, 0, fragmentWord, 0, 0, 0, lineStipple, 0, 0});
  }
  void sizeAndMode(uint32_t size, uint32_t mode) {
    packet(R + 0x700, 0xFE, {(W - 1) * 16, (H - 1) * 16, 0, 0, mode, (((2 * 32) | size) * 2048) | 5});
  }
  void rasterOp(uint32_t op, uint32_t blend0 = 0) {
    packet(R + 0x600, 0xFE, {0x1000 | 0x04000000});
    packet(BANK_A, 0, {0xFFFFFFFF, 0, 0, 0, op, 0, 0, 0, blend0, 0});
  }
  void depthLess() {
    packet(R + 0x600, 0xFE, {0x2000 | 0x04000000});
    packet(BANK_B, 0, {0x0FFF0FFF, 0, 0, 0x0FFF0FFF, 0x03030303, 0x02000200 | 7, 0, 0, 0, 0, 0, 0x33300000});
  }
};

void boardSection(sim::Machine&) {
  sim::BoardRegisterFile regs;
  sim::EngineConfig config;
  sim::GraphicsEngine engine(regs, config);
  sim::WindowSurface surface;
  surface.hasDepth = true;
  surface.resize(W, H);
  sim::EngineTarget target{sim::RegisterBases{R, BANK_A, BANK_B, 0x1000, 0x2000}, &surface, 0, 0};
  engine.clear(target,
               {sim::ENGINE_CLEAR_COLOR | sim::ENGINE_CLEAR_DEPTH, 0, 0, W, H, 0xFF202040, 0xFFFFFFFF, 0xFFFFFF, 0}, 0);

  Scene s;
  s.fragment(0x10000000, 0x10000000);  // dither on, no alpha test, no blending
  s.depthLess();
  // A smooth triangle and, crossing it in depth, a flat one.
  s.vertex(0, 20, 20, 0.5f, 1, 0, 0, 1, 0);
  s.vertex(1, 150, 30, 0.5f, 0, 1, 0, 1, 0);
  s.vertex(2, 60, 140, 0.5f, 0, 0, 1, 1, 3);
  s.vertex(0, 40, 60, 0.2f, 1, 1, 0, 1, 0, true);
  s.vertex(1, 160, 80, 0.8f, 1, 1, 0, 1, 0, true);
  s.vertex(2, 70, 120, 0.8f, 1, 0.5f, 0, 1, 3, true);
  // A fan of lines of width 1, then wide and stippled lines.
  for (int k = 0; k <= 8; ++k) {
    const float a = static_cast<float>(k) * 3.14159265f / 16;
    s.vertex(0, 240, 40, 0.1f, 1, 1, 1, 1, 0);
    s.vertex(1, 240 + 70 * std::cos(a), 40 + 70 * std::sin(a), 0.1f, 0.3f + 0.08f * k, 1, 0.5f, 1, 0x62);
  }
  s.sizeAndMode(4, 0);
  s.vertex(0, 180, 150, 0.1f, 1, 0.6f, 0.2f, 1, 0);
  s.vertex(1, 300, 190, 0.1f, 0.2f, 0.6f, 1, 1, 0x62);
  s.sizeAndMode(1, 0);
  s.fragment(0x10000000, 0x10000000, 0x80000000 | (1u << 27) | 0x0F0F);
  s.vertex(0, 180, 130, 0.1f, 1, 1, 1, 1, 0);
  s.vertex(1, 300, 130, 0.1f, 1, 1, 1, 1, 0x62 | (180u << 20));
  s.fragment(0x10000000, 0x10000000);
  // Points of sizes 1 to 8, then antialiased ones.
  for (uint32_t k = 1; k <= 8; ++k) {
    s.sizeAndMode(k, 0);
    s.vertex(0, 20.0f + 16 * k, 200, 0.1f, 1, 1, 1, 1, 1);
  }
  s.fragment(0x10000000, 0x20000080);  // blend (source alpha, one minus source alpha)
  s.rasterOp(0xD0D0D0D0);
  for (uint32_t k = 1; k <= 8; ++k) {
    s.sizeAndMode(k, 0x44);
    s.vertex(0, 20.0f + 16 * k, 225, 0.1f, 1, 1, 0.5f, 1, 1);
  }
  // A translucent rectangle over the triangles.
  s.sizeAndMode(1, 0);
  s.vertex(0, 100, 10, 0.05f, 0.2f, 0.8f, 1, 0.5f, 0);
  s.vertex(1, 200, 10, 0.05f, 0.2f, 0.8f, 1, 0.5f, 0);
  s.vertex(2, 200, 70, 0.05f, 0.2f, 0.8f, 1, 0.5f, 3);
  s.vertex(1, 100, 70, 0.05f, 0.2f, 0.8f, 1, 0.5f, 3);
  // A bitmap tile (an 8 x 8 glyph) in orange, at the Z constant.
  s.fragment(0x10000000, 0x10000000);
  s.rasterOp(0x03030303);
  s.packet(R + 0x610, 0xFE, {0x00FF9020});
  const uint32_t glyph[2] = {0x3C66667E, 0x66663C18};  // rows bottom to top
  for (uint32_t k = 0; k < 4; ++k)
    s.packet(R + 0x620, 0xFE, {glyph[0], glyph[1], ((170u) << 16) | (230u + 10 * k), (7u << 16) | 7u, 0x01000872});

  sim::DecodeResult r = sim::decodeStream(s.words.data(), s.words.size(), target.bases, 0);
  engine.run(target, r.packets, 0);
  const sim::EngineLog& log = engine.log();
  std::printf(
      "  %zu packets (%zu refused by the decoder): %llu points, %llu lines, %llu triangles, %llu bitmap tiles,\n",
      r.packets.size(), r.issues.size(), static_cast<unsigned long long>(log.count(sim::PrimitiveKind::Point)),
      static_cast<unsigned long long>(log.count(sim::PrimitiveKind::Line)),
      static_cast<unsigned long long>(log.count(sim::PrimitiveKind::Triangle)),
      static_cast<unsigned long long>(log.count(sim::PrimitiveKind::BitmapTile)));
  std::printf("  %llu fragments written, %zu primitives refused\n",
              static_cast<unsigned long long>(log.fragmentsWritten), log.refusals.size());
#if ZELVA_PNG
  std::filesystem::create_directories("out");
  for (auto [plane, path] : {std::pair{sim::SurfacePlane::Front, "out/board_frame.png"},
                             std::pair{sim::SurfacePlane::Depth, "out/board_frame_depth.png"}})
    std::printf("  %s%s\n", path, sim::writeSurfacePng(surface, plane, path) ? "" : ": not written");
#else
  std::printf("  no PNG files: this build has no PNG writer\n");
#endif
}

demo::RegisterSection registerBoard(105, "The board's graphics engine: a packet stream drawn into a window",
                                    boardSection);

}  // namespace
