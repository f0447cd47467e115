// Shading, stipples, bitmap tiles, clears in command order, perspective
// depth, the texturing note, and streams the engine must not trust.
#include <cmath>
#include <functional>
#include <random>

#include "engine_fixture.h"

namespace {

using sim::EngineRefusal;
using sim::PrimitiveKind;
using zt::Rgba;

// Drives the graphics engine with hand-built command packets and checks the pixels, depths and log
// counts that come out. The fixture's helpers queue packets as words, run() decodes and executes
// them, and the tests then read the surface and engine.log(). Registers, vertex windows and log
// entries outlive a run(), so a later step can build on an earlier one, while clears go straight
// to the engine and need the queued packets run first. The second half feeds malformed, extreme
// and random streams, which must end in a logged refusal or in clipped drawing.
class Primitives : public zt::EngineFixture {};

TEST_F(Primitives, SmoothColourInterpolatesTheVertexColours) {
  vertex(0, 1, 1, 0.5f, zt::RED, zt::T_NONE);
  vertex(1, 37, 1, 0.5f, zt::GREEN, zt::T_NONE);
  vertex(2, 1, 28, 0.5f, zt::BLUE, zt::T_TRIANGLE);
  run();
  // Barycentric weights of a pixel centre in GL window coordinates.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{2, 2}, {12, 9}, {20, 5}, {5, 20}, {15, 12}}) {
    const double px = x + 0.5, py = y + 0.5;
    // The legs are 36 and 27 pixels long, so these are the weights of the green and blue corners.
    // Pixel (12, 9) has its centre at (12.5, 9.5): g = 11.5 / 36 = 0.319, b = 8.5 / 27 = 0.315 and
    // r = 0.366.
    const double g = (px - 1) / 36.0, b = (py - 1) / 27.0, r = 1 - g - b;
    const uint32_t p = front(x, y);
    EXPECT_NEAR(static_cast<double>(channel(p, 16)), 255 * r, 2.5) << x << "," << y;
    EXPECT_NEAR(static_cast<double>(channel(p, 8)), 255 * g, 2.5) << x << "," << y;
    EXPECT_NEAR(static_cast<double>(channel(p, 0)), 255 * b, 2.5) << x << "," << y;
  }
}

TEST_F(Primitives, FlatColourComesFromTheWindowThatTookTheTrigger) {
  vertex(0, 1, 1, 0.5f, zt::RED, zt::T_NONE, true);
  vertex(1, 37, 1, 0.5f, zt::GREEN, zt::T_NONE, true);
  vertex(2, 1, 28, 0.5f, zt::BLUE, zt::T_TRIANGLE, true);
  run();
  auto px = lit();
  // The triangle's area is 36 x 27 / 2 = 486 pixels; the bound keeps the colour loop from passing
  // on a nearly empty picture.
  ASSERT_GT(px.size(), 400u);
  for (auto [x, y] : px) EXPECT_EQ(front(x, y), zt::BLUE_WORD) << x << "," << y;
  // A strip's next triangle triggered from window 0 takes window 0's colour.
  std::fill(surface.front.begin(), surface.front.end(), 0);
  // Windows 1 and 2 still hold the green and blue vertices of the first run, so this one vertex
  // completes a triangle. Neither of their colours may show.
  vertex(0, 38, 28, 0.5f, zt::RED, zt::T_TRIANGLE, true);
  run();
  px = lit();
  ASSERT_FALSE(px.empty());
  for (auto [x, y] : px) EXPECT_EQ(front(x, y), zt::RED_WORD);
}

TEST_F(Primitives, PolygonStippleRowsCountFromTheWindowsBottom) {
  // Word k is the pattern of row k, its top bit the leftmost pixel. The pattern repeats every 32
  // pixels, so row 0 lights x = 0 and x = 32, and the lowest bit of word 1 lights x = 31 in row 1.
  for (int k = 0; k < 32; ++k)
    regs.loadDriverWord(zt::CONTEXT_BASE, 65 + k, k == 0 ? 0x80000000u : k == 1 ? 0x00000001u : 0u);
  fragmentBlock(0x40000000, 0x10000000);
  rect(0, 0, W, H, zt::WHITE);
  run();
  auto px = lit();
  EXPECT_EQ(px, (std::vector<std::pair<int, int>>{{0, 0}, {32, 0}, {31, 1}}));
}

TEST_F(Primitives, HardwareLineStippleFollowsThePatternFromThePhase) {
  struct Case {
    uint32_t repeatCode;
    int onFrom[2], onTo[2];  // the lit runs
  };
  // Pattern 0x00FF is eight bits on, then eight off. Code 0 spends one pixel on a bit: on 2 to 9,
  // off 10 to 17, on 18 to 25. Code 1 spends two: on 2 to 17, off 18 to 33. Its second run, 34 to
  // 33, is empty on purpose, because the line ends inside pixel 34's diamond and so leaves that
  // pixel dark.
  const Case cases[] = {{0, {2, 18}, {9, 25}}, {1, {2, 34}, {17, 33}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repeatCode);
    std::fill(surface.front.begin(), surface.front.end(), 0);
    // The last word carries the repeat code from bit 27 up and the pattern in its low half, so
    // code 1 gives 0x880000FF.
    fragmentBlock(0, 0x10000000, 0, 0x80000000u | (c.repeatCode << 27) | 0x00FF);
    // The driver's phase of a line that starts the pattern: the integer part
    // of its first end's screen x.
    const uint32_t phase = OX + 2;
    // The phase shares the trigger word with the line trigger, from bit 20 up.
    line(2.3f, 5.5f, 34.3f, 5.5f, zt::WHITE, zt::T_LINE | (phase << 20));
    run();
    for (int x = 0; x < W; ++x) {
      bool on = false;
      for (int r = 0; r < 2; ++r) on = on || (x >= c.onFrom[r] && x <= c.onTo[r]);
      EXPECT_EQ(front(x, 5) != 0, on) << x;
    }
  }
}

TEST_F(Primitives, ABitmapTileDrawsItsBitsAtTheZConstant) {
  packet(zt::CONTEXT_BASE + zt::REG_BITMAP_COLOR, zt::KIND_STATE, {0x00FF8000});
  // The constant is split into 12-bit halves: 0x0123 and 0x0456 join to 0x123456.
  bankB(0x0FFF0FFF, 0x01230456, 0x0FFF0FFF, 0x02000200 | 0x10000);  // Z constant 0x123456, always
  // Byte 7 is the tile's top row (screen row y), byte 0 its bottom row; bit 7 the leftmost pixel.
  const uint32_t x = OX + 4, y = OY + 10;
  // The first word holds bytes 0 to 3 and the second bytes 4 to 7, low byte first; height and
  // width are stored less one. So byte 0 is 0x01, byte 4 is 0xFF and byte 7 is 0x80.
  packet(zt::CONTEXT_BASE + zt::REG_BITMAP_TILE, zt::KIND_STATE,
         {0x00000001, 0x800000FF, (y << 16) | x, (7u << 16) | 7u, 0x01000872});
  run();
  // Indexes the stored rows directly, counting down the screen, unlike front(), which counts from
  // the window's bottom.
  auto at = [&](int wx, int wy) { return surface.front[static_cast<size_t>(wy) * W + wx]; };
  EXPECT_EQ(at(4, 10), 0x00FF8000u);                                         // top row, leftmost
  EXPECT_EQ(at(11, 17), 0x00FF8000u);                                        // bottom row, rightmost
  for (int wx = 4; wx < 12; ++wx) EXPECT_EQ(at(wx, 13), 0x00FF8000u) << wx;  // byte 4: row y + 3
  // One pixel from byte 7, eight from byte 4 and one from byte 0; clear bits write nothing.
  EXPECT_EQ(engine.log().fragmentsWritten, 10u);
  EXPECT_EQ(surface.depth[static_cast<size_t>(10) * W + 4], 0x123456u);
  // A tile of 4 rows and 2 pixels uses bytes 4 to 7 and the two leftmost bits.
  std::fill(surface.front.begin(), surface.front.end(), 0);
  packet(zt::CONTEXT_BASE + zt::REG_BITMAP_TILE, zt::KIND_STATE,
         {0xFFFFFFFF, 0xFFFFFFFF, (y << 16) | x, (3u << 16) | 1u, 0x01000872});
  run();
  EXPECT_EQ(lit().size(), 8u);
  EXPECT_EQ(at(5, 13), 0x00FF8000u);
  // Pixel (6, 13) is the first one past the width and (5, 14) the first one below the last row,
  // although the bits for both are set.
  EXPECT_EQ(at(6, 13), 0u);
  EXPECT_EQ(at(5, 14), 0u);
  EXPECT_EQ(engine.log().count(PrimitiveKind::BitmapTile), 2u);
}

TEST_F(Primitives, AClearBetweenTwoPrimitivesKeepsCommandOrder) {
  rect(0, 0, W, H, zt::RED);
  // The red rectangle has to be executed before the direct call to clear(), or it would be drawn
  // after it and cover the blue.
  run();
  sim::EngineClear c{sim::ENGINE_CLEAR_COLOR, OX, OY, OX + W, OY + H, zt::BLUE_WORD, 0xFFFFFFFF, 0, 0};
  engine.clear(target, c, 0);
  rect(0, 0, W / 2, H, zt::GREEN);
  run();
  EXPECT_EQ(front(3, 3), zt::GREEN_WORD);
  EXPECT_EQ(front(W - 3, 3), zt::BLUE_WORD);
  EXPECT_EQ(engine.log().clears, 1u);
}

TEST_F(Primitives, ADepthClearFollowsTheDepthMaskOnlyWhileTheTestIsOn) {
  // The driver turns the board's depth writes off together with the depth
  // test; GL still clears depth then. With the test on, a cleared depth write
  // mask (glDepthMask(GL_FALSE)) keeps the depth buffer.
  struct Case {
    const char* what;
    uint32_t ancillaryMask, depthTestMask;
    bool cleared;
  };
  const Case cases[] = {
      {"test off, writes off", 0, 0, true},
      {"test on, writes on", 0x0FFF0FFF, 0x0FFF0FFF, true},
      {"test on, depth mask off", 0, 0x0FFF0FFF, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::fill(surface.depth.begin(), surface.depth.end(), 0x123456u);
    bankB(k.ancillaryMask, 0, k.depthTestMask, 0x02000000 | 0x200 | zt::DEPTH_CODE[1]);
    // Nothing is drawn here; the run only brings the mask registers up to date before clear()
    // reads them.
    run();
    sim::EngineClear c{sim::ENGINE_CLEAR_DEPTH, OX, OY, OX + W, OY + H, 0, 0, 0xFFFFFF, 0};
    engine.clear(target, c, 0);
    EXPECT_EQ(depthAt(3, 3), k.cleared ? 0xFFFFFFu : 0x123456u);
  }
}

TEST_F(Primitives, ThePerspectiveBitInterpolatesDepthLinearlyInW) {
  const float zl = 0.25f, zr = 1.0f;
  for (bool perspective : {false, true}) {
    SCOPED_TRACE(perspective);
    depth(zt::DEPTH_CODE[7]);
    const uint32_t t = zt::T_TRIANGLE | (perspective ? zt::T_PERSPECTIVE : 0);
    vertex(0, 0, 0, zl, zt::WHITE, zt::T_NONE);
    vertex(1, 40, 0, zr, zt::WHITE, zt::T_NONE);
    // Window 1 is refilled after the first triangle, so the two triangles make a 40 x 30
    // rectangle. Depth is zl along the whole left edge and zr along the right, and so depends on x
    // alone.
    vertex(2, 40, 30, zr, zt::WHITE, t);
    vertex(1, 0, 30, zl, zt::WHITE, t);
    run();
    const double s = 19.5 / 40.0;
    // At s = 0.4875 plain interpolation gives 0.25 + 0.4875 x 0.75 = 0.616, while the perspective
    // form gives 1 / (2.05 + 0.4875) = 0.394, far enough apart for the tolerance to tell them.
    const double want = perspective ? 1.0 / ((1 - s) / zl + s / zr) : zl + s * (zr - zl);
    EXPECT_NEAR(depthAt(19, 15) / 16777215.0, want, 0.003);
  }
}

// Texturing asked for before any level address was loaded: there is no
// texture to read, so the primitives draw untextured and the log says so.
TEST_F(Primitives, TexturingBeforeAnyLevelAddressDrawsUntexturedAndSaysSo) {
  fragmentBlock(0x80000000, 0x10000000);
  rect(0, 0, 4, 4, zt::WHITE);
  run();
  EXPECT_EQ(front(1, 1), zt::WHITE_WORD);
  // A rectangle is two triangles and both are counted, but the note is written just once.
  EXPECT_EQ(engine.log().untextured, 2u);
  ASSERT_EQ(engine.log().notes.size(), 1u);
  EXPECT_NE(engine.log().notes[0].find("untextured"), std::string::npos);
}

// Streams the engine must not trust.
class Untrusted : public zt::EngineFixture {
 protected:
  // Looks at the colour buffer alone; a change to the depth buffer would not show here.
  bool nothingWritten() {
    for (uint32_t p : surface.front)
      if (p != 0) return false;
    return true;
  }
};

TEST_F(Untrusted, RefusesWhatItCannotDrawAndLogsWhy) {
  struct Case {
    const char* what;
    std::function<void(Untrusted&)> build;
    EngineRefusal reason;
  };
  const Case cases[] = {
      {"a triangle of windows never filled", [](Untrusted& t) { t.vertex(2, 5, 5, 0.5f, zt::WHITE, zt::T_TRIANGLE); },
       EngineRefusal::UnfilledWindow},
      {"unknown trigger bits",
       [](Untrusted& t) { t.vertex(0, 5, 5, 0.5f, zt::WHITE, zt::T_NONE), t.vertex(0, 5, 5, 0.5f, zt::WHITE, 0x83); },
       EngineRefusal::UnknownTrigger},
      {"a point in window 3", [](Untrusted& t) { t.vertex(0, 5, 5, 0.5f, zt::WHITE, 0xD); },
       EngineRefusal::UnknownTrigger},
      {"a line word without its ends", [](Untrusted& t) { t.line(1, 1, 9, 9, zt::WHITE, 2); },
       EngineRefusal::UnknownTrigger},
      {"a position that is not a number",
       [](Untrusted& t) {
         // Fills the window first, so that the short packet after it replaces just the position
         // and trigger and the bad x is the one thing left to refuse.
         t.vertex(0, 5, 5, 0.5f, zt::WHITE, zt::T_NONE);
         t.packet(zt::CONTEXT_BASE + 0x230, zt::KIND_VERTEX,
                  {zt::bits(std::nanf("")), t.screenY(3), zt::bits(0.5f), 1});
       },
       EngineRefusal::BadCoordinate},
      {"a position beyond the board's range",
       [](Untrusted& t) {
         t.vertex(0, 5, 5, 0.5f, zt::WHITE, zt::T_NONE);
         // Coordinates of 60000 are accepted further down, so the limit lies between that and ten
         // million.
         t.packet(zt::CONTEXT_BASE + 0x230, zt::KIND_VERTEX, {zt::bits(1e7f), t.screenY(3), zt::bits(0.5f), 1});
       },
       EngineRefusal::CoordinateOutOfRange},
      {"a bitmap tile of nine rows",
       [](Untrusted& t) {
         t.packet(zt::CONTEXT_BASE + zt::REG_BITMAP_TILE, zt::KIND_STATE,
                  {1, 1, (60u << 16) | 110u, (8u << 16) | 7u, 0x01000872});
       },
       EngineRefusal::BadBitmapTile},
      {"raster-op and blend words of no blend",
       [](Untrusted& t) {
         t.bankA(0xFFFFFFFF, 0x12345678, 7, 0);
         t.point(5, 5, zt::WHITE);
       },
       EngineRefusal::UnknownColorOperation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new engine for each case starts with empty windows and an empty log, so a vertex or
    // refusal of an earlier case cannot affect this one.
    sim::GraphicsEngine fresh(regs, config);
    c.build(*this);
    sim::DecodeResult r = sim::decodeStream(words.data(), words.size(), target.bases, 7);
    // The decoded packets are in r by now; emptying the queue keeps this case's stream out of the
    // next one.
    words.clear();
    fresh.run(target, r.packets, 7);
    ASSERT_FALSE(fresh.log().refusals.empty());
    EXPECT_EQ(fresh.log().refusals.back().reason, c.reason)
        << sim::engineRefusalName(fresh.log().refusals.back().reason);
    EXPECT_EQ(fresh.log().refusals.back().submission, 7u);
    EXPECT_EQ(fresh.log().fragmentsWritten, 0u);
    // Register values set by one case, such as the odd blend words, must not reach the next.
    regs = sim::BoardRegisterFile{};
  }
  EXPECT_TRUE(nothingWritten());
}

TEST_F(Untrusted, PrimitivesFarOutsideOrHugeStayInsideTheBuffers) {
  triangle(5000, 5000, 6000, 5000, 6000, 6000, zt::WHITE);  // in range, far from the window
  run();
  EXPECT_EQ(engine.log().count(PrimitiveKind::Triangle), 1u);
  EXPECT_EQ(engine.log().outsideWindow, 1u);
  EXPECT_TRUE(nothingWritten());
  // At the height of the window this triangle is still about 60000 pixels wide, so every pixel
  // must be lit, and the work has to be clipped to the window.
  triangle(-60000, -60000, 60000, -60000, 0, 60000, zt::WHITE);  // covers the window and far beyond
  sizeAndMode(31);
  line(-60000, 10, 60000, 12, zt::WHITE);
  point(-1, -1, zt::WHITE);
  run();
  EXPECT_EQ(lit().size(), static_cast<size_t>(W * H));
  // Being outside or oversized is not an error: such primitives are clipped or counted, never
  // refused.
  EXPECT_TRUE(engine.log().refusals.empty());
}

TEST_F(Untrusted, RandomStreamsNeverWriteOutsideTheBuffers) {
  // The fixed seed makes each run produce the same stream, so a failure can be repeated.
  std::mt19937 rng(1234);
  const uint32_t blocks[] = {0x200, 0x240, 0x280, 0x300, 0x340, 0x380};
  // First word and word count within a 16-word vertex block. All but {14, 1} reach word 15, the
  // trigger; that one stops just short of it.
  const uint32_t shapes[][2] = {{4, 12}, {7, 9}, {8, 8}, {12, 4}, {14, 1}, {15, 1}};
  const uint32_t triggers[] = {0, 1, 5, 9, 0x62, 3, 0x13, 0x72 | (77u << 20), 0xD, 0x83, 0xFFFFFFFF};
  for (int round = 0; round < 3000; ++round) {
    if (rng() % 16 == 0) {
      fragmentBlock(rng(), rng(), rng(), rng());
      scissorMode(static_cast<int32_t>(rng() % 400) - 100, static_cast<int32_t>(rng() % 400) - 100,
                  static_cast<int32_t>(rng() % 400), static_cast<int32_t>(rng() % 400), rng(), rng());
      bankA(rng(), rng() % 2 ? 0xD0D0D0D0 : (rng() % 16) * 0x01010101u, 0, 0);
      bankB(rng(), rng(), rng(), rng(), rng(), rng());
    }
    const auto& shape = shapes[rng() % 6];
    std::vector<uint32_t> data(shape[1]);
    for (auto& d : data) {
      switch (rng() % 4) {
        case 0: d = rng(); break;  // any bits: not-a-number, infinities, huge values
        // Spans about -66.7 to 599.7, from (0 - 500) / 3 + 100 to (1999 - 500) / 3 + 100, in steps
        // of a third of a pixel.
        case 1: d = zt::bits(static_cast<float>(static_cast<int>(rng() % 2000) - 500) / 3.0f + 100.0f); break;
        case 2: d = zt::bits(static_cast<float>(rng() % 1000) / 999.0f); break;
        default: d = zt::bits(static_cast<float>(rng() % 300)); break;
      }
    }
    // Only a packet that reaches word 15 gets a trigger from the list; otherwise the last word
    // stays random data.
    data.back() = shape[0] + shape[1] == 16 ? triggers[rng() % 11] : data.back();
    packet(zt::CONTEXT_BASE + blocks[rng() % 6] + 4 * shape[0], zt::KIND_VERTEX, data);
  }
  sim::DecodeResult r = sim::decodeStream(words.data(), words.size(), target.bases, 0);
  // The packets themselves are well formed, so the bad values get through the decoder and the
  // engine has to deal with them.
  EXPECT_TRUE(r.issues.empty());
  engine.run(target, r.packets, 0);
  EXPECT_EQ(surface.front.size(), static_cast<size_t>(W * H));
  // Together with the refusals below, this shows that the stream reached both the drawing and the
  // refusing paths.
  EXPECT_GT(engine.log().count(PrimitiveKind::Triangle) + engine.log().count(PrimitiveKind::Line), 0u);
  EXPECT_FALSE(engine.log().refusals.empty());
}

TEST_F(Untrusted, AStippledLinesEndThatDrawsNothingKeepsItsPhaseWithoutARefusal) {
  // The trigger word holds a phase but no draw bits, so it must pass quietly, unlike the line word
  // without ends refused above.
  line(2, 2, 20, 2, zt::WHITE, 37u << 20);
  run();
  EXPECT_TRUE(engine.log().refusals.empty());
  EXPECT_EQ(engine.log().count(PrimitiveKind::Line), 0u);
  EXPECT_TRUE(nothingWritten());
}

TEST_F(Untrusted, AContextThatBeginsAgainHasEmptyWindows) {
  vertex(0, 5, 5, 0.5f, zt::WHITE, zt::T_NONE);
  vertex(1, 9, 5, 0.5f, zt::WHITE, zt::T_NONE);
  run();
  // Without this call the two vertices would survive the run() and the next one would complete a
  // triangle.
  engine.forgetContext(zt::CONTEXT_BASE);
  vertex(2, 7, 9, 0.5f, zt::WHITE, zt::T_TRIANGLE);
  run();
  EXPECT_EQ(engine.log().refusalCount(EngineRefusal::UnfilledWindow), 1u);
  EXPECT_TRUE(nothingWritten());
}

TEST_F(Untrusted, ATargetWithoutBuffersDrawsNothing) {
  target.surface = nullptr;
  rect(0, 0, 4, 4, zt::WHITE);
  run();
  // Each of the rectangle's two triangles is refused separately.
  EXPECT_EQ(engine.log().refusalCount(EngineRefusal::NoSurface), 2u);
}

}  // namespace
