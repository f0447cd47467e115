// Frames against the reference peer: each scene is drawn by Mesa's OSMesa
// from GL calls and by the board's engine from the packets the OpenGL driver
// writes for those calls (its viewport offsets, board codes and triggers).
// Pixels at least one pixel away from every primitive edge agree within 3 of
// 255 per channel; lines and points, which are all edge, light the same
// pixels but for a few per primitive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "displaydrv/stream_decoder.h"
#include "engine/graphics_engine.h"
#include "reference_scenes.h"

// Mesa keeps a few allocations of its own until the process ends; the leak
// checker of the sanitizer build is told so, and about nothing else.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace {

using namespace zt::mesa;

constexpr uint32_t R = 0x00800000, BANK_A = 0x00A00000, BANK_B = 0x00A00040;
constexpr int TOLERANCE = 3;

uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The board's pixels of a scene, rows from the bottom like Mesa's.
std::vector<uint32_t> drawOnTheBoard(const Scene& s, sim::EngineLog* logOut) {
  sim::BoardRegisterFile regs;
  sim::EngineConfig config;
  sim::GraphicsEngine engine(regs, config);
  sim::WindowSurface surface;
  surface.hasDepth = true;
  surface.resize(SCENE_W, SCENE_H);
  const int32_t ox = 200, oy = 100;  // the window's place on the screen
  sim::EngineTarget target{sim::RegisterBases{R, BANK_A, BANK_B, 0x1000, 0x2000}, &surface, ox, oy};
  auto byte = [](float c) { return static_cast<uint32_t>(c * 255.0f); };  // the clear colour's packing
  engine.clear(target,
               {sim::ENGINE_CLEAR_COLOR | sim::ENGINE_CLEAR_DEPTH, ox, oy, ox + SCENE_W, oy + SCENE_H,
                byte(s.clear[3]) << 24 | byte(s.clear[0]) << 16 | byte(s.clear[1]) << 8 | byte(s.clear[2]), 0xFFFFFFFF,
                0xFFFFFF, 0},
               0);
  std::vector<uint32_t> words;
  auto packet = [&](uint32_t address, uint32_t kind, std::vector<uint32_t> data) {
    words.push_back(address);
    words.push_back(kind << 24 | static_cast<uint32_t>(data.size()));
    words.insert(words.end(), data.begin(), data.end());
  };
  for (const Draw& d : s.draws) {
    // Fragment word: blend mode 2 and destination flag 0x80 for (source
    // alpha, one minus source alpha), else mode 1; dither off as in Mesa.
    packet(R + 0x5C0, 0xFE, {0, 0, d.blend ? 0x20000080u : 0x10000000u, 0, 0, 0, 0, 0, 0});
    packet(R + 0x600, 0xFE, {0x1000 | 0x04000000});
    packet(BANK_A, 0, {0xFFFFFFFF, 0, 0, 0, d.blend ? 0xD0D0D0D0u : 0x03030303u, 0, 0, 0, 0, 0});
    packet(R + 0x600, 0xFE, {0x2000 | 0x04000000});
    packet(BANK_B, 0,
           {d.depthLess ? 0x0FFF0FFFu : 0u, 0, 0, d.depthLess ? 0x0FFF0FFFu : 0u, 0x03030303,
            0x02000200u | (d.depthLess ? 7u : 0u), 0, 0, 0, 0, 0, 0x33300000});
    const uint32_t size = static_cast<uint32_t>(d.size);
    packet(R + 0x700, 0xFE,
           {static_cast<uint32_t>(ox + SCENE_W - 1) * 16, static_cast<uint32_t>(oy + SCENE_H - 1) * 16,
            static_cast<uint32_t>(ox) * 16, static_cast<uint32_t>(oy) * 16, 0, (((2 * 32) | size) * 2048) | 5});
    const int per = d.mode == Mode::Points ? 1 : d.mode == Mode::Lines ? 2 : 3;
    const uint32_t trigger = d.mode == Mode::Points ? 1 : d.mode == Mode::Lines ? 0x62 : 3;
    for (size_t k = 0; k < d.vertices.size(); ++k) {
      const Vertex& v = d.vertices[k];
      const int window = static_cast<int>(k % per);
      const bool last = window == per - 1;
      packet(R + 0x200 + (d.flat ? 0x100 : 0) + 0x40 * window + 0x20, 0x80,
             {bits(v.a * 256), bits(v.r * 256), bits(v.g * 256), bits(v.b * 256),
              bits(static_cast<float>(ox + v.x + 0.063)), bits(static_cast<float>(oy + (SCENE_H - v.y) - 0.001)),
              bits(v.z), last ? trigger : 0});
    }
  }
  sim::DecodeResult r = sim::decodeStream(words.data(), words.size(), target.bases, 0);
  EXPECT_TRUE(r.issues.empty());
  engine.run(target, r.packets, 0);
  *logOut = engine.log();
  std::vector<uint32_t> out(surface.front.size());
  for (int y = 0; y < SCENE_H; ++y)
    for (int x = 0; x < SCENE_W; ++x)
      out[static_cast<size_t>(y) * SCENE_W + x] = surface.front[static_cast<size_t>(SCENE_H - 1 - y) * SCENE_W + x];
  return out;
}

double distanceToSegment(double px, double py, const Vertex& a, const Vertex& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / len2 : 0;
  t = std::fmin(1, std::fmax(0, t));
  return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

// The depth of a triangle's plane at a point, when the point lies inside it.
std::optional<double> depthInside(const Vertex* v, double px, double py) {
  const double area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
  double l[3];
  for (int k = 0; k < 3; ++k) {
    const Vertex &a = v[(k + 1) % 3], &b = v[(k + 2) % 3];
    l[k] = ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x)) / area;
    if (l[k] < 0) return std::nullopt;
  }
  return l[0] * v[0].z + l[1] * v[1].z + l[2] * v[2].z;
}

// Whether a pixel centre lies at least a pixel from every triangle edge and,
// where depth-tested triangles overlap, away from where they cross in depth.
bool awayFromEdges(const Scene& s, int x, int y) {
  std::vector<double> depths;
  for (const Draw& d : s.draws) {
    if (d.mode != Mode::Triangles) return false;
    for (size_t k = 0; k + 2 < d.vertices.size(); k += 3) {
      for (int e = 0; e < 3; ++e)
        if (distanceToSegment(x + 0.5, y + 0.5, d.vertices[k + e], d.vertices[k + (e + 1) % 3]) < 1.0) return false;
      if (auto z = depthInside(&d.vertices[k], x + 0.5, y + 0.5); z && d.depthLess) depths.push_back(*z);
    }
  }
  for (size_t a = 0; a < depths.size(); ++a)
    for (size_t b = a + 1; b < depths.size(); ++b)
      if (std::fabs(depths[a] - depths[b]) < 0.02) return false;
  return true;
}

int channelDifference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift : {16, 8, 0})
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return worst;
}

TEST(MesaReference, ScenesMatchMesaAwayFromEdges) {
  for (const Scene& s : referenceScenes()) {
    SCOPED_TRACE(s.name);
    const std::vector<uint32_t> mesa = drawWithMesa(s);
    ASSERT_EQ(mesa.size(), static_cast<size_t>(SCENE_W) * SCENE_H) << "OSMesa did not draw";
    sim::EngineLog log;
    const std::vector<uint32_t> board = drawOnTheBoard(s, &log);
    EXPECT_TRUE(log.refusals.empty());
    bool onlyTriangles = true;
    size_t primitives = 0;
    for (const Draw& d : s.draws) {
      onlyTriangles = onlyTriangles && d.mode == Mode::Triangles;
      primitives += d.vertices.size() / (d.mode == Mode::Points ? 1 : d.mode == Mode::Lines ? 2 : 3);
    }
    int compared = 0, differing = 0;
    for (int y = 0; y < SCENE_H; ++y)
      for (int x = 0; x < SCENE_W; ++x) {
        const size_t at = static_cast<size_t>(y) * SCENE_W + x;
        if (onlyTriangles) {
          if (!awayFromEdges(s, x, y)) continue;
          ++compared;
          if (channelDifference(mesa[at], board[at]) > TOLERANCE && differing++ < 5)
            ADD_FAILURE() << "pixel " << x << "," << y << std::hex << ": Mesa " << mesa[at] << ", board " << board[at];
        } else {
          const bool litMesa = (mesa[at] & 0xFFFFFF) != 0, litBoard = (board[at] & 0xFFFFFF) != 0;
          differing += litMesa != litBoard;
        }
      }
    if (onlyTriangles) {
      EXPECT_GT(compared, 500);
      EXPECT_EQ(differing, 0);
    } else {
      // Mesa draws lines as thin rectangles rather than by the diamond-exit
      // rule, so along a slanted line a few pixels sit one row apart.
      EXPECT_LE(differing, 4 * static_cast<int>(primitives)) << "pixels lit by one and not the other";
    }
  }
}

}  // namespace
