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

// The machine's frame against the reference's: a thin scene (points, lines)
// by its lit pixels, any other pixel by pixel away from edges, where at least
// minCompared pixels must take part.
inline void expectLikeReference(const Frame& got, const Frame& ref, bool thin, int minCompared) {
  ASSERT_GT(litPixels(ref), 0) << "the reference drew nothing";
  if (thin) {
    const int a = litPixels(got), b = litPixels(ref);
    EXPECT_NEAR(a, b, kLitShare * b) << "lit pixels: machine " << a << ", reference " << b;
    return;
  }
  const auto mask = awayFromEdges(ref);
  int compared = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) compared += mask(x, y);
  ASSERT_GT(compared, minCompared);
  EXPECT_EQ(countDifferences(got, ref, kColourTolerance, mask), 0) << "of " << compared << " pixels";
}

}  // namespace frametest
