// What the frame tests share when they compare a frame of the simulated
// machine with the reference's: the window-sized orthographic projection,
// the pixels that are away from primitive edges (where the two rasterisation
// conventions may differ), and the count of lit pixels that points and lines
// are compared by.
//
// A pixel is away from edges when, in the reference frame, every pixel within
// kFlatNeighbourhood of it has each colour component within kFlatSpread of
// its own. Colours are then compared within kColourTolerance of 255 per
// component: sample positions differ by a fraction of a pixel across smooth
// gradients.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "tests/support/gl_frame.h"

namespace frametest {

constexpr int kColourTolerance = 8;
constexpr int kFlatNeighbourhood = 2;
constexpr int kFlatSpread = 40;
// Points and lines are compared by the pixels they light, within this share.
constexpr double kLitShare = 0.15;

// Window coordinates: x from 0 to width, y from 0 (bottom) to height.
inline void windowOrtho(const Gl& gl, int width, int height, double nearZ = -1, double farZ = 1) {
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(0, width, 0, height, nearZ, farZ);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
}

inline bool isAwayFromEdges(const Frame& ref, int x, int y) {
  if (x < kFlatNeighbourhood || y < kFlatNeighbourhood || x >= ref.width - kFlatNeighbourhood ||
      y >= ref.height - kFlatNeighbourhood)
    return false;
  const uint8_t* c = ref.at(x, y);
  for (int dy = -kFlatNeighbourhood; dy <= kFlatNeighbourhood; ++dy)
    for (int dx = -kFlatNeighbourhood; dx <= kFlatNeighbourhood; ++dx) {
      const uint8_t* p = ref.at(x + dx, y + dy);
      for (int k = 0; k < 3; ++k)
        if (std::abs(int(p[k]) - int(c[k])) > kFlatSpread) return false;
    }
  return true;
}

// The mask of countDifferences: the pixels away from edges in `ref`.
inline std::function<bool(int, int)> awayFromEdges(const Frame& ref) {
  return [&ref](int x, int y) { return isAwayFromEdges(ref, x, y); };
}

inline int litPixels(const Frame& f) {
  int n = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) n += (f.at(x, y)[0] | f.at(x, y)[1] | f.at(x, y)[2]) != 0;
  return n;
}

// How the machine's frame is held against the reference's.
struct Comparison {
  // Points and lines: compared by the pixels they light, within kLitShare,
  // not pixel by pixel.
  bool thin = false;
  // More than this many pixels must take part in a pixel-by-pixel comparison.
  int minCompared = 0;
  // The reference must light more than this many pixels.
  int minLit = 0;
  // Every pixel takes part, edges too (scenes whose pixels both sides place
  // alike), not only the pixels away from edges.
  bool edgesToo = false;
  // Limits the pixels that take part further (rows from the top); every
  // pixel when empty.
  std::function<bool(int x, int yFromTop)> only = {};
};

// Where `got` first differs from `ref` by more than kColourTolerance within
// `mask`, and the two colours there, in one line; empty when nowhere.
inline std::string firstDifference(const Frame& got, const Frame& ref, const std::function<bool(int, int)>& mask) {
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      if (!mask(x, y)) continue;
      const uint8_t *a = got.at(x, y), *b = ref.at(x, y);
      bool same = true;
      for (int k = 0; k < 3; ++k) same = same && std::abs(int(a[k]) - int(b[k])) <= kColourTolerance;
      if (same) continue;
      std::ostringstream line;
      line << "first difference at " << x << ", " << y << " from the top: " << int(a[0]) << " " << int(a[1]) << " "
           << int(a[2]) << " drawn, " << int(b[0]) << " " << int(b[1]) << " " << int(b[2]) << " in the reference";
      return line.str();
    }
  return {};
}

// The machine's frame against the reference's as `how` says: a thin scene by
// its lit pixels, any other pixel by pixel, naming the first pixel that
// differs.
inline void expectLikeReference(const Frame& got, const Frame& ref, const Comparison& how) {
  const int lit = litPixels(ref);
  ASSERT_GT(lit, how.minLit) << "the reference lit " << lit << " pixels, too few to compare";
  if (how.thin) {
    const int a = litPixels(got);
    EXPECT_NEAR(a, lit, kLitShare * lit) << "lit pixels: machine " << a << ", reference " << lit;
    return;
  }
  const auto mask = [&ref, &how](int x, int y) {
    return (!how.only || how.only(x, y)) && (how.edgesToo || isAwayFromEdges(ref, x, y));
  };
  int compared = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) compared += mask(x, y);
  ASSERT_GT(compared, how.minCompared);
  EXPECT_EQ(countDifferences(got, ref, kColourTolerance, mask), 0)
      << "of " << compared << " pixels; " << firstDifference(got, ref, mask);
}

}  // namespace frametest
