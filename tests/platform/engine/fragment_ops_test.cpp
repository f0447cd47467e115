// Each fragment operation against the GL 1.1 equations over a small table of
// inputs, with the board codes the OpenGL driver sends, and the same
// operations seen through drawn pixels.
#include <cmath>
#include <functional>

#include "engine/fragment_ops.h"
#include "engine_fixture.h"

namespace {

using namespace sim::engine;
using zt::Rgba;

// GL's comparison functions, NEVER .. ALWAYS, of a against b.
bool glCompare(int func, uint32_t a, uint32_t b) {
  // The index is the GL function's offset from GL_NEVER, the same order as DEPTH_CODE, ALPHA_CODE
  // and STENCIL_CODE, so one loop counter picks both the board code and the expected answer. The
  // order of a and b matters: LESS asks whether the incoming value or reference, a, is below the
  // stored one, b.
  switch (func) {
    case 0: return false;
    case 1: return a < b;
    case 2: return a == b;
    case 3: return a <= b;
    case 4: return a > b;
    case 5: return a != b;
    case 6: return a >= b;
    default: return true;
  }
}
const char* kFuncNames[8] = {"NEVER", "LESS", "EQUAL", "LEQUAL", "GREATER", "NOTEQUAL", "GEQUAL", "ALWAYS"};

TEST(FragmentOps, DepthAndStencilCodesCompareAsTheGLFunctions) {
  // Both ends of the four-bit range and the neighbours 7 and 8. Pairing each value with each other
  // one gives less, equal and greater cases for all eight functions.
  const uint32_t values[] = {0, 3, 7, 8, 15};
  for (int f = 0; f < 8; ++f)
    for (uint32_t a : values)
      for (uint32_t b : values) {
        EXPECT_EQ(boardCompare(zt::DEPTH_CODE[f], a, b), glCompare(f, a, b)) << kFuncNames[f] << " " << a << " " << b;
        // Shifted down by 16, the stencil codes are the same three-bit numbers as the depth codes
        // (LESS is 0x70000, which gives 7), so one comparison function serves both tests.
        EXPECT_EQ(boardCompare(zt::STENCIL_CODE[f] >> 16, a, b), glCompare(f, a, b)) << kFuncNames[f];
      }
}

TEST(FragmentOps, AlphaCodesCompareAsTheGLFunctions) {
  // Alpha codes have their own numbering and need their own function: shifted down by 25 they
  // count backwards through GL's order, from 7 for NEVER to 0 for ALWAYS. 128 is the reference,
  // and the inputs lie below, on and above it.
  for (int f = 0; f < 8; ++f)
    for (uint32_t a : {0u, 100u, 128u, 200u, 255u})
      EXPECT_EQ(alphaPasses(zt::ALPHA_CODE[f] >> 25, a, 128), glCompare(f, a, 128)) << kFuncNames[f] << " " << a;
}

TEST(FragmentOps, StencilOperationsOnFourPlanes) {
  struct Row {
    uint32_t op;
    uint32_t (*gl)(uint32_t v, uint32_t ref);
  };
  const Row rows[] = {
      {zt::SOP_ZERO, [](uint32_t, uint32_t) { return 0u; }},
      {zt::SOP_KEEP, [](uint32_t v, uint32_t) { return v; }},
      {zt::SOP_INVERT, [](uint32_t v, uint32_t) { return ~v & 0xFu; }},
      {zt::SOP_REPLACE, [](uint32_t, uint32_t r) { return r; }},
      {zt::SOP_INCR, [](uint32_t v, uint32_t) { return v < 15 ? v + 1 : 15u; }},
      {zt::SOP_DECR, [](uint32_t v, uint32_t) { return v > 0 ? v - 1 : 0u; }},
  };
  // The reference is 6. The values 15 and 0 check that increment and decrement stop at the ends
  // instead of wrapping round: 15 stays 15 and 0 stays 0.
  for (const Row& r : rows)
    for (uint32_t v : {0u, 1u, 9u, 15u}) EXPECT_EQ(stencilOperation(r.op, v, 6), r.gl(v, 6)) << r.op << " " << v;
}

TEST(FragmentOps, LogicOperationsInGLsOrder) {
  // The position in this table is the operation's number, counted from GL_CLEAR at 0 to GL_SET at
  // 15, so entries must not be reordered.
  const std::function<uint32_t(uint32_t, uint32_t)> gl[16] = {
      [](uint32_t, uint32_t) { return 0u; },           [](uint32_t s, uint32_t d) { return s & d; },
      [](uint32_t s, uint32_t d) { return s & ~d; },   [](uint32_t s, uint32_t) { return s; },
      [](uint32_t s, uint32_t d) { return ~s & d; },   [](uint32_t, uint32_t d) { return d; },
      [](uint32_t s, uint32_t d) { return s ^ d; },    [](uint32_t s, uint32_t d) { return s | d; },
      [](uint32_t s, uint32_t d) { return ~(s | d); }, [](uint32_t s, uint32_t d) { return ~(s ^ d); },
      [](uint32_t, uint32_t d) { return ~d; },         [](uint32_t s, uint32_t d) { return s | ~d; },
      [](uint32_t s, uint32_t) { return ~s; },         [](uint32_t s, uint32_t d) { return ~s | d; },
      [](uint32_t s, uint32_t d) { return ~(s & d); }, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; },
  };
  for (uint32_t op = 0; op < 16; ++op) {
    // The two operands contain all four pairings of a source bit with a destination bit, so no two
    // of the sixteen operations give the same result here.
    EXPECT_EQ(logicOperation(op, 0xF0F0CC55u, 0xFF00AA0Fu), gl[op](0xF0F0CC55u, 0xFF00AA0Fu)) << op;
    // A logic operation is repeated in each byte of the raster word, so XOR, number 6, is
    // 0x06060606. With fragment word 0x10000000 and no blend words, it must not be taken for a
    // blend.
    ColorOperation c = decodeColorOperation(op * 0x01010101u, 0, 0, 0x10000000);
    EXPECT_FALSE(c.blend) << op;
    EXPECT_EQ(c.logicOp, op);
  }
}

// GL's blend factor of a channel.
double glFactor(GLenum f, int c, const double* s, const double* d) {
  switch (f) {
    case GL_ZERO: return 0;
    case GL_ONE: return 1;
    case GL_SRC_COLOR: return s[c];
    case GL_ONE_MINUS_SRC_COLOR: return 1 - s[c];
    case GL_DST_COLOR: return d[c];
    case GL_ONE_MINUS_DST_COLOR: return 1 - d[c];
    case GL_SRC_ALPHA: return s[3];
    case GL_ONE_MINUS_SRC_ALPHA: return 1 - s[3];
    case GL_DST_ALPHA: return d[3];
    case GL_ONE_MINUS_DST_ALPHA: return 1 - d[3];
    // Saturate takes the smaller of source alpha and the room left in destination alpha, but
    // leaves alpha itself at factor 1. Source alpha 1 over destination alpha 0.25 gives 0.75 for
    // the colours.
    default: return c == 3 ? 1 : std::fmin(s[3], 1 - d[3]);  // GL_SRC_ALPHA_SATURATE
  }
}

TEST(FragmentOps, BlendWordsDecodeToTheirFactorPairsAndBlendAsGL) {
  // The words the OpenGL driver's realisation gives each pair (raster op,
  // two blend words, the fragment word's blend mode and destination flags).
  struct Row {
    GLenum src, dst;
    uint32_t rasterOp, blend0, blend1, fragment;
  };
  // The raster word alone does not identify a pair. 0xD0D0D0D0 with empty blend words appears
  // three times with different factors, and only the fragment word tells them apart.
  const Row rows[] = {
      {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 0xD0D0D0D0, 0, 0, 0x20000080},
      {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, 0xD0D0D0D0, 0, 0, 0x10000080},
      {GL_ONE, GL_ONE, 0x10101010, 0, 0, 0x10000000},
      {GL_ZERO, GL_SRC_COLOR, 0xB0B0B0B0, 0, 0, 0x10000000},
      {GL_ZERO, GL_ONE_MINUS_SRC_COLOR, 0xB0B0B0B0, 0, 0, 0x100000C0},
      {GL_SRC_ALPHA, GL_ONE, 0xB0B0B0B0, 0x19090909, 0, 0x10000000},
      {GL_DST_ALPHA, GL_ZERO, 0xB0B0B0B0, 0x28080808, 0, 0x10000000},
      {GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, 0x10101010, 0x2A0A0A0A, 0x38080808, 0x10000000},
      {GL_ONE_MINUS_DST_COLOR, GL_ZERO, 0xB0B0B0B0, 0x04040404, 0, 0x10000000},
      {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, 0xD0D0D0D0, 0, 0, 0x30000000},
      {GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, 0x03030303, 0, 0, 0x30000000},  // the copy word, not a logic op
      {GL_SRC_ALPHA_SATURATE, GL_ONE, 0x10909090, 0x00090909, 0, 0x10000000},
      {GL_SRC_ALPHA, GL_SRC_COLOR, 0x90909090, 0, 0x18080808, 0x20000000},
  };
  // Each row is a source colour followed by a destination colour, both as R, G, B, A, which is why
  // the destination is passed as in + 4.
  const double inputs[][8] = {{0.2, 0.4, 0.6, 0.3, 0.9, 0.5, 0.1, 0.7},
                              {1, 0, 0.5, 1, 0, 1, 1, 0.25},
                              {0.8, 0.8, 0.1, 0.6, 0.3, 0.2, 0.9, 0.9}};
  for (const Row& r : rows) {
    ColorOperation c = decodeColorOperation(r.rasterOp, r.blend0, r.blend1, r.fragment);
    // This has to stop the test, since the factors read below mean something only for a blend that
    // was recognised.
    ASSERT_TRUE(c.blend && c.known) << std::hex << r.src << " " << r.dst;
    EXPECT_EQ(c.sourceFactor, r.src);
    EXPECT_EQ(c.destinationFactor, r.dst);
    for (const auto& in : inputs) {
      double out[4];
      blendColors(c.sourceFactor, c.destinationFactor, in, in + 4, out);
      for (int ch = 0; ch < 4; ++ch) {
        double want = in[ch] * glFactor(r.src, ch, in, in + 4) + in[4 + ch] * glFactor(r.dst, ch, in, in + 4);
        // Sums above 1 are clamped: with (GL_ONE, GL_ONE) the first row's red is 0.2 + 0.9 = 1.1
        // and must come out as 1. Nothing can fall below 0 here, so only the upper limit is
        // applied.
        EXPECT_NEAR(out[ch], std::fmin(want, 1.0), 1e-12) << std::hex << r.src << " " << r.dst << " channel " << ch;
      }
    }
  }
  // Words the driver never produces are not a blend the board knows.
  EXPECT_FALSE(decodeColorOperation(0x12345678, 0x9, 0, 0x10000000).known);
}

TEST(FragmentOps, ChannelsQuantiseSoThatEveryByteComesBack) {
  for (uint32_t k = 0; k <= 255; ++k) {
    const float v = static_cast<float>(k) / 255.0f * 256.0f;  // as the driver sends it
    EXPECT_EQ(quantiseChannel(v / 256.0, false, 0, 0), k);
    // A value that is exactly a byte must survive dithering at each position of the four by four
    // cell, otherwise flat colours would show a pattern.
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 4; ++y) EXPECT_EQ(quantiseChannel(channelValue(k), true, x, y), k) << x << "," << y;
  }
  EXPECT_EQ(quantiseChannel(1.5, false, 0, 0), 255u);
  EXPECT_EQ(quantiseChannel(-0.5, false, 0, 0), 0u);
  // Converting NaN to an integer is undefined in C++, so it has to be caught before the
  // conversion; the result is fixed at 0.
  EXPECT_EQ(quantiseChannel(std::nan(""), false, 0, 0), 0u);
  // Dithering a value between two bytes gives both, in the proportion of the value.
  int high = 0;
  // 100.25 lies a quarter of the way from 100 to 101, so 4 of the 16 positions must round up.
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) high += quantiseChannel((100.25) / 255.0, true, x, y) == 101;
  EXPECT_EQ(high, 4);
}

// The same operations through drawn pixels.
class FragmentPixels : public zt::EngineFixture {
 protected:
  // The value is 0.5 × 16777215 = 8388607.5 rounded up, so a point drawn at z 0.5 is exactly equal
  // to the stored depth. That is what lets EQUAL, LEQUAL and GEQUAL be told from their strict
  // neighbours.
  void SetUp() override {
    std::fill(surface.depth.begin(), surface.depth.end(), 8388608u);  // 0.5
  }
};

TEST_F(FragmentPixels, EachDepthFunctionPassesAsGLSays) {
  const float zs[] = {0.25f, 0.5f, 0.75f};
  for (int f = 0; f < 8; ++f) {
    for (int k = 0; k < 3; ++k) {
      // Each function has its own column and each depth its own row, so no point lands on a pixel
      // whose colour or depth an earlier one changed.
      const int x = 2 + 3 * f, y = 2 + 3 * k;
      depth(zt::DEPTH_CODE[f]);
      // The depth is rounded to 24 bits as the buffer stores it: 0.25 becomes 4194304.
      const uint32_t z24 = static_cast<uint32_t>(std::lround(zs[k] * 16777215.0));
      point(x + 0.5f, y + 0.5f, zt::WHITE, zs[k]);
      run();
      const bool pass = glCompare(f, z24, 8388608u);
      EXPECT_EQ(front(x, y), pass ? zt::WHITE_WORD : 0u) << kFuncNames[f] << " z " << zs[k];
      EXPECT_EQ(depthAt(x, y), pass ? z24 : 8388608u) << kFuncNames[f] << " z " << zs[k];
    }
  }
  // Without depth writes a passing fragment leaves the depth alone.
  depth(zt::DEPTH_CODE[7], false);
  // The point's depth differs from the stored 0.5, so an unwanted depth write would show.
  point(30.5f, 20.5f, zt::WHITE, 0.1f);
  run();
  EXPECT_EQ(front(30, 20), zt::WHITE_WORD);
  EXPECT_EQ(depthAt(30, 20), 8388608u);
}

TEST_F(FragmentPixels, StencilTestAndItsThreeOperations) {
  struct Case {
    const char* what;
    int func;          // GL function of ref 5 against the stored value
    float z;           // depth test LESS against 0.5
    uint32_t written;  // colour expected
    uint8_t stencil;   // stencil expected, from 9
  };
  // fail: INCR, depth fail: ZERO, depth pass: INVERT.
  const uint32_t ops = (zt::SOP_INCR << 28) | (zt::SOP_ZERO << 24) | (zt::SOP_INVERT << 20);
  const Case cases[] = {
      {"stencil fails", 4, 0.25f, 0, 10},                            // 5 > 9 is false: fail op
      {"depth fails", 1, 0.75f, 0, 0},                               // 5 < 9, depth 0.75 < 0.5 false
      {"both pass", 1, 0.25f, zt::WHITE_WORD, ~9u & 0xF},            // invert
      {"masked values equal", 2, 0.25f, zt::WHITE_WORD, ~9u & 0xF},  // 5 & 1 == 9 & 1
  };
  // These words go straight into the register file and not through the packet stream, so they
  // still hold for the write mask check at the end.
  regs.loadDriverWord(zt::CONTEXT_BASE, 121, 1);
  regs.loadDriverWord(zt::CONTEXT_BASE, 124, 0x15);  // the board keeps the reference's four planes: 5
  int x = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stencilAt(x, 5) = 9;
    // The mask narrows only the comparison. With mask 1, 5 and 9 both reduce to 1 and are equal,
    // yet the invert that follows still acts on all four planes and turns 9 into 6.
    const uint32_t valueMask = c.func == 2 ? 0x1 : 0xF;
    // The top four bits of the ancillary mask enable the stencil planes for writing, and the rest
    // enables depth.
    bankB(0xF0000000 | 0x0FFF0FFF, 0, 0x0FFF0FFF, 0x02000200 | zt::DEPTH_CODE[1], 0xF0000000 | (valueMask << 20),
          zt::STENCIL_CODE[c.func] | ops);
    point(x + 0.5f, 5.5f, zt::WHITE, c.z);
    run();
    EXPECT_EQ(front(x, 5), c.written);
    EXPECT_EQ(stencilAt(x, 5), c.stencil);
    x += 2;
  }
  // The write mask keeps the planes it does not name.
  stencilAt(20, 5) = 10;
  // Only the two low planes may be written. Replacing 10 (binary 1010) with 5 (0101) keeps the
  // upper planes and takes the lower ones, giving 9 (1001).
  bankB(0x30000000, 0, 0, 0x02000200, 0xF0F00000, zt::STENCIL_CODE[7] | (zt::SOP_REPLACE << 20));
  point(20.5f, 5.5f, zt::WHITE);
  run();
  EXPECT_EQ(stencilAt(20, 5), (10 & ~0x3) | (5 & 0x3));
}

TEST_F(FragmentPixels, AlphaTestByItsCodes) {
  for (int f = 0; f < 8; ++f) {
    // The reference 128 sits at bit 16, beside the function code. The block is sent once for three
    // runs, so the later two depend on the registers keeping their contents after the packet list
    // is cleared.
    fragmentBlock(0, 0x10000000 | (128u << 16) | zt::ALPHA_CODE[f]);
    const float alphas[] = {0.25f, 0.5f, 0.75f};
    for (int k = 0; k < 3; ++k) {
      point(2 + 3 * f + 0.5f, 2 + 3 * k + 0.5f, Rgba{1, 1, 1, alphas[k]});
      run();
      // The three alphas become 64, 128 and 192, one on each side of the reference and one on it.
      const uint32_t a8 = static_cast<uint32_t>(alphas[k] * 256);
      EXPECT_EQ(front(2 + 3 * f, 2 + 3 * k) != 0, glCompare(f, a8, 128)) << kFuncNames[f] << " " << alphas[k];
    }
  }
}

TEST_F(FragmentPixels, BlendingWithTheBuffersColour) {
  std::fill(surface.front.begin(), surface.front.end(), 0xFF0000FFu);  // opaque blue
  // Blending takes both halves of the state: the blend mode in the fragment word and the raster
  // word in bank A.
  fragmentBlock(0, 0x20000080);
  bankA(0xFFFFFFFF, 0xD0D0D0D0);  // (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)
  point(4.5f, 4.5f, Rgba{1, 0, 0, 0.25f});
  run();
  const uint32_t p = front(4, 4);
  // 255 × 0.25 is 63.75 and 255 × 0.75 is 191.25; the tolerance of 1 allows for rounding.
  EXPECT_NEAR(static_cast<int>(channel(p, 16)), 64, 1);  // 0.25 red
  EXPECT_EQ(channel(p, 8), 0u);
  EXPECT_NEAR(static_cast<int>(channel(p, 0)), 191, 1);  // 0.75 blue
}

TEST_F(FragmentPixels, LogicOpOnTheBuffersWord) {
  std::fill(surface.front.begin(), surface.front.end(), 0x0F0F0F0Fu);
  bankA(0xFFFFFFFF, 6 * 0x01010101u);  // GL_XOR
  point(4.5f, 4.5f, zt::WHITE);
  run();
  // The operation covers the whole word, alpha byte included: 0x0F0F0F0F XOR 0xFFFFFFFF.
  EXPECT_EQ(front(4, 4), 0xF0F0F0F0u);
}

TEST_F(FragmentPixels, WriteMasksKeepWhatTheyDoNotName) {
  std::fill(surface.front.begin(), surface.front.end(), 0x11223344u);
  // Raster operation 3 is a plain copy, so any byte that keeps its old value was kept by the mask.
  bankA(0x0000FF00, 0x03030303);  // green only
  depth(zt::DEPTH_CODE[7], false);
  point(4.5f, 4.5f, zt::WHITE, 0.1f);
  run();
  EXPECT_EQ(front(4, 4), 0x1122FF44u);
  EXPECT_EQ(depthAt(4, 4), 8388608u);
}

TEST_F(FragmentPixels, FogBlendsTowardsTheFogColour) {
  fragmentBlock(0x20000000, 0x10000000, (255u << 22) | (255u << 12) | (255u << 2));  // white fog
  // The fog value is the share of the fragment's own colour that remains. At 0.25, red is 0 × 0.25
  // + 255 × 0.75, about 191, while blue is full in both colours and stays at 255.
  fogVertex(0, 4.5f, 4.5f, 0.5f, zt::BLUE, 0.25f, zt::T_POINT0);
  run();
  const uint32_t p = front(4, 4);
  EXPECT_NEAR(static_cast<int>(channel(p, 16)), 191, 1);  // 0.75 of the white fog
  EXPECT_NEAR(static_cast<int>(channel(p, 0)), 255, 1);
}

TEST_F(FragmentPixels, DitherKeepsExactColours) {
  fragmentBlock(0x10000000, 0x10000000);
  // The channels are exact bytes, 0x80 and 0x40, and the square covers the four by four dither
  // cell four times, so one wrong threshold would show.
  rect(0, 0, 8, 8, Rgba{128 / 255.0f, 64 / 255.0f, 1, 1});
  run();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(front(x, y), 0xFF8040FFu) << x << "," << y;
}

TEST_F(FragmentPixels, ScissorEdgesAreInclusiveScreenPixels) {
  // The size word is the one sizeAndMode builds for size 1: (64 | 1) × 2048 + 5 = 0x20805.
  scissorMode(OX + 5, OY + 4, OX + 9, OY + 6, 0, 0x20805);
  rect(0, 0, W, H, zt::WHITE);
  run();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // The scissor counts rows downwards and GL counts them upwards, so scissor rows 4 to 6 are
      // GL rows 25 to 23.
      const int row = H - 1 - y;  // from the window's top
      const bool inside = x >= 5 && x <= 9 && row >= 4 && row <= 6;
      EXPECT_EQ(front(x, y) != 0, inside) << x << "," << y;
    }
}

TEST_F(FragmentPixels, TheUpdateLocationNamesTheBuffers) {
  struct Case {
    uint32_t location;
    bool front, back;
  };
  // Locations 0 and 6 must draw into neither buffer, so a location outside the known ones does not
  // fall back to the front.
  const Case cases[] = {{2, true, false}, {3, false, true}, {16, true, true}, {0, false, false}, {6, false, false}};
  int x = 1;
  for (const Case& c : cases) {
    // Each location gets a fresh column, since pixels lit by an earlier case stay lit in both
    // buffers.
    regs.loadDriverWord(zt::CONTEXT_BASE, 31, c.location);
    point(x + 0.5f, 3.5f, zt::WHITE);
    run();
    EXPECT_EQ(front(x, 3) != 0, c.front) << c.location;
    EXPECT_EQ(back(x, 3) != 0, c.back) << c.location;
    x += 2;
  }
}

}  // namespace
