// Which pixels the board lights: triangles by the centre rule with the tie
// rule, lines by GL's diamond-exit rule, points and wide lines by GL's
// squares and columns, with the offsets the OpenGL driver adds.
#include <algorithm>
#include <cmath>
#include <set>

#include "engine/rasteriser.h"
#include "engine_fixture.h"

namespace {

using zt::Rgba;
using Pixels = std::set<std::pair<int, int>>;

class Rasterisation : public zt::EngineFixture {
 protected:
  Pixels litSet() {
    auto v = lit();
    return Pixels(v.begin(), v.end());
  }
  static Pixels box(int x0, int y0, int x1, int y1) {  // inclusive
    Pixels p;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) p.insert({x, y});
    return p;
  }
  // Additive blending: each write of a colour of 1/255 adds one to the pixel.
  void countWrites() { bankA(0xFFFFFFFF, 0x10101010); }  // (GL_ONE, GL_ONE)
};

TEST_F(Rasterisation, TwoTrianglesSharingAnEdgeWriteEveryPixelOfTheRectangleOnce) {
  struct Case {
    const char* what;
    float x0, y0, x1, y1;
    int expected;  // pixels
  };
  const Case cases[] = {
      {"edges on pixel boundaries", 2, 3, 12, 9, 60},
      {"edges through pixel centres", 2.5f, 3.5f, 12.5f, 9.5f, 60},
      {"edges anywhere", 1.3f, 2.7f, 17.8f, 20.1f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(surface.front.begin(), surface.front.end(), 0);
    engine.clearLog();
    fragmentBlock(0, 0x10000000);
    countWrites();
    rect(c.x0, c.y0, c.x1, c.y1, Rgba{1 / 255.0f, 1 / 255.0f, 1 / 255.0f, 1 / 255.0f});
    run();
    size_t once = 0;
    for (uint32_t p : surface.front) {
      EXPECT_TRUE(p == 0 || p == 0x01010101) << std::hex << p;
      once += p == 0x01010101;
    }
    EXPECT_EQ(engine.log().fragmentsWritten, once);
    EXPECT_EQ(engine.log().count(sim::PrimitiveKind::Triangle), 2u);
    if (c.expected >= 0) {
      EXPECT_EQ(static_cast<int>(once), c.expected);
    } else {
      // GL's centre rule away from ties: columns 1..17, rows 3..19 by pixel centres.
      EXPECT_EQ(litSet(), box(1, 3, 17, 19));
    }
  }
}

TEST_F(Rasterisation, AMeshOfJitteredTrianglesWritesEachPixelOnce) {
  // A 6 x 4 grid of vertices moved off the grid by up to half a cell, each
  // cell cut into two triangles along alternating diagonals.
  fragmentBlock(0, 0x10000000);
  countWrites();
  const Rgba one{1 / 255.0f, 1 / 255.0f, 1 / 255.0f, 1 / 255.0f};
  float gx[6][4], gy[6][4];
  uint32_t seed = 7;
  auto jitter = [&] {
    seed = seed * 1103515245u + 12345u;
    return (static_cast<float>((seed >> 16) % 1000) / 1000.0f - 0.5f) * 2.5f;
  };
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 4; ++j) {
      const bool border = i == 0 || i == 5 || j == 0 || j == 3;
      gx[i][j] = 2 + 7 * i + (border ? 0 : jitter());
      gy[i][j] = 2 + 8 * j + (border ? 0 : jitter());
    }
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 3; ++j) {
      float ax = gx[i][j], ay = gy[i][j], bx = gx[i + 1][j], by = gy[i + 1][j];
      float cx = gx[i + 1][j + 1], cy = gy[i + 1][j + 1], dx = gx[i][j + 1], dy = gy[i][j + 1];
      if ((i + j) % 2 == 0) {
        triangle(ax, ay, bx, by, cx, cy, one);
        triangle(ax, ay, cx, cy, dx, dy, one);
      } else {
        triangle(ax, ay, bx, by, dx, dy, one);
        triangle(bx, by, cx, cy, dx, dy, one);
      }
    }
  run();
  // The mesh covers the rectangle from (2, 2) to (37, 26) with no gap and no overlap.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool inside = x >= 2 && x < 37 && y >= 2 && y < 26;
      EXPECT_EQ(front(x, y), inside ? 0x01010101u : 0u) << x << "," << y;
    }
  EXPECT_EQ(engine.log().fragmentsWritten, 35u * 24u);
}

TEST_F(Rasterisation, AStripThroughTheRotatingWindowsCoversItsQuadsOnce) {
  // A triangle strip as the driver sends it: windows 0, 1, 2, 0, 1, 2, ...,
  // a triangle at the third vertex and every one after.
  fragmentBlock(0, 0x10000000);
  countWrites();
  const Rgba one{1 / 255.0f, 1 / 255.0f, 1 / 255.0f, 1 / 255.0f};
  for (int k = 0; k < 10; ++k) {
    const float x = 3 + 3 * (k / 2), y = (k % 2 == 0) ? 4 : 15;
    vertex(k % 3, x, y, 0.5f, one, k >= 2 ? zt::T_TRIANGLE : zt::T_NONE);
  }
  run();
  EXPECT_EQ(engine.log().count(sim::PrimitiveKind::Triangle), 8u);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool inside = x >= 3 && x < 15 && y >= 4 && y < 15;
      EXPECT_EQ(front(x, y), inside ? 0x01010101u : 0u) << x << "," << y;
    }
}

TEST_F(Rasterisation, ARectangleOnPixelBoundariesCoversExactlyItsPixels) {
  rect(2, 3, 12, 9, zt::WHITE);
  run();
  EXPECT_EQ(litSet(), box(2, 3, 11, 8));
}

// An independent reference of GL's diamond-exit rule: dense samples of the
// segment in double precision, with the offsets the driver adds to window
// coordinates (+0.063 in x, +0.001 upwards in y).
Pixels diamondReference(double x0, double y0, double x1, double y1) {
  x0 += 0.063, x1 += 0.063, y0 += 0.001, y1 += 0.001;
  Pixels p;
  const int steps = 200000;
  auto inDiamond = [](double x, double y, int i, int j) {
    return std::fabs(x - (i + 0.5)) + std::fabs(y - (j + 0.5)) < 0.5;
  };
  for (int s = 0; s <= steps; ++s) {
    double t = static_cast<double>(s) / steps;
    double x = x0 + t * (x1 - x0), y = y0 + t * (y1 - y0);
    int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(y));
    if (inDiamond(x, y, i, j) && !inDiamond(x1, y1, i, j)) p.insert({i, j});
  }
  return p;
}

TEST_F(Rasterisation, LinesLightThePixelsOfTheDiamondExitRule) {
  struct Case {
    const char* what;
    float x0, y0, x1, y1;
    Pixels expected;  // empty: the reference
  };
  const Case cases[] = {
      {"horizontal, centre to centre", 2.5f, 4.5f, 8.5f, 4.5f, box(2, 4, 7, 4)},
      {"horizontal, leftwards", 8.5f, 4.5f, 2.5f, 4.5f, box(3, 4, 8, 4)},
      {"vertical, centre to centre", 3.5f, 1.5f, 3.5f, 6.5f, box(3, 1, 3, 5)},
      {"diagonal through the corners", 1, 1, 6, 6, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
      {"horizontal along a pixel edge: the row below on the screen", 2, 4, 9, 4, box(2, 3, 8, 3)},
      {"vertical along a pixel edge, upwards", 5, 7, 5, 1, box(5, 1, 5, 6)},
      {"shallow", 1.3f, 2.2f, 23.7f, 9.1f, {}},
      {"steep, downwards", 30.2f, 27.4f, 26.3f, 3.3f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(surface.front.begin(), surface.front.end(), 0);
    line(c.x0, c.y0, c.x1, c.y1, zt::WHITE);
    run();
    Pixels want = c.expected.empty() ? diamondReference(c.x0, c.y0, c.x1, c.y1) : c.expected;
    EXPECT_EQ(litSet(), want);
  }
}

TEST_F(Rasterisation, TheDiamondTestItself) {
  // In sub-pixel units (16 a pixel), pixel (0, 0) with its centre at (8, 8).
  EXPECT_TRUE(sim::engine::diamondExit(8, 8, 40, 8, 8, 8));    // starts at the centre, leaves
  EXPECT_FALSE(sim::engine::diamondExit(-24, 8, 8, 8, 8, 8));  // ends at the centre
  EXPECT_TRUE(sim::engine::diamondExit(-24, 8, 40, 8, 8, 8));  // passes through
  // Along the corner row the segment touches only the diamonds' corners: GL's
  // perturbation puts it into the row below (down the screen), never both.
  EXPECT_TRUE(sim::engine::diamondExit(-24, 0, 40, 0, 8, 8));
  EXPECT_FALSE(sim::engine::diamondExit(-24, 0, 40, 0, 8, -8));
  // Likewise a vertical segment on a column edge goes to the column right of it.
  EXPECT_TRUE(sim::engine::diamondExit(0, -24, 0, 40, 8, 8));
  EXPECT_FALSE(sim::engine::diamondExit(0, -24, 0, 40, -8, 8));
  EXPECT_FALSE(sim::engine::diamondExit(0, 0, 16, 16, 40, 8));  // far away
}

TEST_F(Rasterisation, PointsAndWideLinesHaveGLsSquaresAndColumns) {
  struct Case {
    const char* what;
    uint32_t size;
    bool isLine;
    float x0, y0, x1, y1;
    Pixels expected;
  };
  const Case cases[] = {
      {"point of size 1 at a centre", 1, false, 4.5f, 4.5f, 0, 0, box(4, 4, 4, 4)},
      {"point of size 1 anywhere in its pixel", 1, false, 7.2f, 9.9f, 0, 0, box(7, 9, 7, 9)},
      {"size 2 on the nearest corner", 2, false, 5.0f, 5.2f, 0, 0, box(4, 4, 5, 5)},
      {"size 3 around its pixel", 3, false, 6.5f, 6.5f, 0, 0, box(5, 5, 7, 7)},
      {"size 4", 4, false, 10.2f, 10.7f, 0, 0, box(8, 9, 11, 12)},
      {"size 0 draws as 1", 0, false, 3.5f, 3.5f, 0, 0, box(3, 3, 3, 3)},
      {"line of width 3", 3, true, 2.3f, 8.5f, 9.3f, 8.5f, box(2, 7, 8, 9)},
      {"line of width 2, vertical", 2, true, 6.2f, 2.3f, 6.2f, 7.3f, box(5, 2, 6, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(surface.front.begin(), surface.front.end(), 0);
    sizeAndMode(c.size);
    if (c.isLine)
      line(c.x0, c.y0, c.x1, c.y1, zt::WHITE);
    else
      point(c.x0, c.y0, zt::WHITE);
    run();
    EXPECT_EQ(litSet(), c.expected);
  }
}

TEST_F(Rasterisation, PointsInEachWindowAndTheirTriggers) {
  vertex(0, 2.5f, 2.5f, 0.5f, zt::RED, zt::T_NONE);
  vertex(1, 4.5f, 2.5f, 0.5f, zt::GREEN, zt::T_POINT1);
  vertex(2, 6.5f, 2.5f, 0.5f, zt::BLUE, zt::T_POINT2 | zt::T_PERSPECTIVE);
  run();
  EXPECT_EQ(front(2, 2), 0u);  // window 0 never triggered
  EXPECT_EQ(front(4, 2), zt::GREEN_WORD);
  EXPECT_EQ(front(6, 2), zt::BLUE_WORD);
  EXPECT_EQ(engine.log().count(sim::PrimitiveKind::Point), 2u);
}

TEST_F(Rasterisation, AntialiasingMultipliesAlphaByCoverage) {
  // A vertical edge through the middle of column 5 covers half of each pixel;
  // inside, away from the shared diagonal, coverage is whole.
  sizeAndMode(1, 0x44);
  fragmentBlock(0, (2u << 28) | 0x80);  // blend mode 2, destination flag 0x80
  bankA(0xFFFFFFFF, 0xD0D0D0D0);        // (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)
  rect(5.5f, 2, 15, 12, zt::WHITE);
  run();
  for (int y = 3; y < 11; ++y) {
    EXPECT_NEAR(static_cast<int>(channel(front(5, y), 16)), 128, 1) << y;
    if (y < 8) {
      EXPECT_EQ(channel(front(13, y), 16), 255u) << y;
    }
    EXPECT_EQ(front(4, y), 0u) << y;
  }
}

TEST_F(Rasterisation, AnAntialiasedPointIsADiscOfItsSize) {
  sizeAndMode(5, 0x44);
  fragmentBlock(0, (2u << 28) | 0x80);  // blend mode 2, destination flag 0x80
  bankA(0xFFFFFFFF, 0xD0D0D0D0);
  point(10.5f, 10.5f, zt::WHITE);
  run();
  EXPECT_EQ(channel(front(10, 10), 16), 255u);                        // the centre, wholly inside
  EXPECT_EQ(front(10, 14), 0u);                                       // beyond the radius of 2.5
  EXPECT_GT(channel(front(10, 12), 16), 0u);                          // the rim, partly covered
  EXPECT_LT(channel(front(12, 12), 16), channel(front(10, 12), 16));  // the corner of the square less
}

}  // namespace
