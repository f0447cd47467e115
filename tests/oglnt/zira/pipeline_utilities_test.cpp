// The pipeline's utilities: error names, square-root tables, the fast power,
// the specular epsilon and the group walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "oglnt/zira/debug_error.h"
#include "oglnt/zira/fast_power.h"
#include "oglnt/zira/global_read_only_state.h"
#include "oglnt/zira/pipeline_records.h"
#include "oglnt/zira/prim_count.h"
#include "oglnt/zira/sqrt_tables.h"

namespace {

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
float floatOf(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

TEST(DebugError, Names) {
  const struct {
    GLenum code;
    const char* name;
  } rows[] = {{0, "GL_NO_ERROR"},           {0x500, "GL_INVALID_ENUM"},
              {0x501, "GL_INVALID_VALUE"},  {0x502, "GL_INVALID_OPERATION"},
              {0x503, "GL_STACK_OVERFLOW"}, {0x504, "GL_STACK_UNDERFLOW"},
              {0x505, "GL_OUT_OF_MEMORY"},  {0x506, "Invalid error"},
              {0xFFFFFFFF, "Invalid error"}};
  for (const auto& r : rows) {
    EXPECT_STREQ(warpfErrorName(r.code), r.name);
    warpfDebugError(r.code);  // formats and nothing else
  }
}

class SqrtTables : public ::testing::Test {
 protected:
  void SetUp() override {
    warpfBuildFastSqrtTable(nullptr);
    warpfMakeInverseSqrtLookupTable(nullptr);
  }
};

TEST_F(SqrtTables, SquareRootEntries) {
  const auto& t = globalReadOnlyState.sqrtTable;
  EXPECT_EQ(t[0], 0u);  // sqrt(1) = 1.0

  EXPECT_EQ(t[128], 0x35u);  // sqrt(2) = 1.41421 -> .41421 * 128 = 53.0 -> 0x35
  for (int i = 0; i < 128; ++i) {
    const double even = std::sqrt(1.0 + i / 128.0);
    const double odd = std::sqrt(2.0 + i / 64.0);
    EXPECT_EQ(t[i], static_cast<ULONG>(std::floor((even - 1.0) * 128.0))) << i;
    EXPECT_EQ(t[128 + i], static_cast<ULONG>(std::floor((odd - 1.0) * 128.0))) << i;
  }
}

// The fast square root of the perspective routines built on the table.
float tableSqrt(float x) {
  const uint32_t b = bitsOf(x);
  const int32_t e = static_cast<int32_t>((b >> 23) & 0xFF) - 127;
  const uint32_t index = static_cast<uint32_t>(e & 1) * 128 + ((b >> 16) & 0x7F);
  const uint32_t exponent = static_cast<uint32_t>((e >> 1) + 127);
  return floatOf((exponent << 23) | (globalReadOnlyState.sqrtTable[index] << 16));
}

TEST_F(SqrtTables, TableSquareRootIsCloseEverywhere) {
  for (float x : {1e-6f, 0.01f, 0.5f, 1.0f, 2.0f, 3.0f, 10.0f, 1234.5f, 1e6f}) {
    EXPECT_NEAR(tableSqrt(x), std::sqrt(x), std::sqrt(x) / 64) << x;
  }
}

// Entry i stands for x = (1 + (i mod 256) / 256) x 2^-1, times 2 from entry 256
// on, and holds in bits 16-23 the first 8 fraction bits of 1/sqrt(x), written
// as m x 2^e with m in [1, 2), after a quarter of their last unit is added;
// x = 1.0 is set apart. The expectation is worked out in double precision
// from that description, without the bit patterns of floats.
TEST_F(SqrtTables, InverseSquareRootEntries) {
  const auto& t = globalReadOnlyState.invSqrtTable;
  // x = 0.5: 1/sqrt = 1.41421356, fraction .41421356 x 256 = 106.04 -> 0x6A.
  EXPECT_EQ(t[0], 0x6A0000u);
  EXPECT_EQ(t[256], 0xFF0000u);  // x = 1.0 is set apart
  for (int i = 0; i < 512; ++i) {
    EXPECT_EQ(t[i] & ~0xFF0000u, 0u) << i;
    if (i == 256) continue;
    const double x = (1.0 + (i % 256) / 256.0) * (i < 256 ? 0.5 : 1.0);
    int e = 0;
    const double m = 2.0 * std::frexp(1.0 / std::sqrt(x), &e);  // in [1, 2)
    const auto top8 = static_cast<uint32_t>(std::floor((m - 1.0) * 256.0 + 0.25));
    EXPECT_EQ(t[i], top8 << 16) << i;
  }
}

TEST_F(SqrtTables, SeedAndFastInverseSquareRoot) {
  for (float x : {1e-4f, 0.25f, 0.7f, 1.0f, 1.5f, 2.0f, 3.99f, 100.0f, 65536.0f}) {
    const float exact = 1.0f / std::sqrt(x);
    EXPECT_NEAR(warpfInvSqrtSeed(x), exact, exact * 0.01f) << x;
    EXPECT_NEAR(warpfFastInvSqrt(x), exact, exact * 1e-4f) << x;
  }
  EXPECT_EQ(warpfFastInvSqrt(0.0f), 0.0f);
  EXPECT_EQ(warpfFastInvSqrt(-4.0f), 0.0f);
}

// The lighting code's two damped steps y (1.47 - 0.47 x y^2) shrink a seed
// error d to about 0.06 d plus d^2 terms each: a seed within 1% ends within
// 5e-5 of the exact value (worked out from (1 + d)(1.47 - 0.47 (1 + d)^2)).
TEST_F(SqrtTables, LightingInverseSquareRoot) {
  for (float x : {1e-4f, 0.25f, 0.7f, 1.0f, 1.5f, 2.0f, 3.99f, 100.0f, 65536.0f}) {
    const float exact = 1.0f / std::sqrt(x);
    EXPECT_NEAR(warpfLightingInvSqrt(x), exact, exact * 1e-4f) << x;
  }
  EXPECT_EQ(warpfLightingInvSqrt(0.0f), 0.0f);
  EXPECT_EQ(warpfLightingInvSqrt(-4.0f), 0.0f);
}

TEST(FastPower, IntegralExponentsByMultiplication) {
  EXPECT_EQ(warpfFastPower(2.0f, 10.0f), 1024.0f);
  EXPECT_EQ(warpfFastPower(3.7f, 0.0f), 1.0f);
  EXPECT_EQ(warpfFastPower(0.0f, 0.0f), 1.0f);
  EXPECT_EQ(warpfFastPower(2.0f, 16.0f), 65536.0f);
  EXPECT_EQ(warpfFastPower(2.0f, 100.0f), std::ldexp(1.0f, 100));
  EXPECT_EQ(warpfFastPower(0.5f, 128.0f), std::ldexp(1.0f, -128));
  for (int n = 0; n < 256; ++n) {
    const float base = 0.97f;
    EXPECT_NEAR(warpfFastPower(base, static_cast<float>(n)), std::pow(base, static_cast<float>(n)),
                std::pow(base, static_cast<float>(n)) * 1e-4f)
        << n;
  }
}

TEST(FastPower, OtherExponentsGoToPow) {
  EXPECT_EQ(warpfFastPower(2.0f, 0.5f), std::pow(2.0f, 0.5f));
  EXPECT_EQ(warpfFastPower(2.0f, -1.0f), 0.5f);
  EXPECT_EQ(warpfFastPower(0.8f, 7.25f), std::pow(0.8f, 7.25f));
  EXPECT_EQ(warpfFastPower(1.01f, 300.0f), std::pow(1.01f, 300.0f));
}

TEST(SpecularEpsilon, LinearBitArithmetic) {
  EXPECT_EQ(warpfCalculateSpecularEpsilon(nullptr, 0.0f), 0.0f);
  EXPECT_EQ(warpfCalculateSpecularEpsilon(nullptr, 8.0f), 0.5f);
  EXPECT_FLOAT_EQ(warpfCalculateSpecularEpsilon(nullptr, 10.0f), 0.6f);
  EXPECT_EQ(warpfCalculateSpecularEpsilon(nullptr, 128.0f), 0.96875f);
  EXPECT_EQ(warpfCalculateSpecularEpsilon(nullptr, 1.0f), 1.0f / 256.0f);
}

TEST(SpecularEpsilon, TinyShininessLetsEverySpecularTermThrough) {
  // 2^(-8 / s) is below every float for these: no positive N.H may be cut off.
  for (const float shininess : {1.0f / 64.0f, 1e-6f, 1e-30f, std::numeric_limits<float>::denorm_min()}) {
    SCOPED_TRACE(shininess);
    EXPECT_LE(warpfCalculateSpecularEpsilon(nullptr, shininess), 0.0f);
  }
}

// A pipe state over a buffer of glBegin/glEnd groups of the given lengths.
struct GroupBuffer {
  ULONG flags[VERTEX_BUFFER_CAPACITY] = {};
  PipeState pipe{};
  GroupBuffer(std::initializer_list<ULONG> lengths, ULONG count) {
    ULONG at = 0;
    for (ULONG n : lengths) {
      flags[at] = n | 0x1200;  // stage bits above bit 7 do not count
      at += n;
    }
    pipe.inputPointers.flagWords = flags;
    pipe.vertexCount = count;
  }
};

TEST(PrimCountRemaining, WalksGroups) {
  GroupBuffer b({4, 3, 10}, 17);
  const struct {
    ULONG index, start, remaining;
  } rows[] = {{0, 0, 4}, {3, 0, 1}, {4, 4, 3}, {6, 4, 1}, {7, 7, 10}, {16, 7, 1}, {17, 7, 0}, {40, 7, 0}};
  for (const auto& r : rows) {
    ULONG start = 99, remaining = 99;
    warpfGetPrimCountRemaining(&b.pipe, r.index, &start, &remaining);
    EXPECT_EQ(start, r.start) << r.index;
    EXPECT_EQ(remaining, r.remaining) << r.index;
  }
}

TEST(PrimCountRemaining, ZeroLengthEndsTheWalk) {
  GroupBuffer b({5}, 12);  // vertex 5 has a length of 0
  ULONG start = 99, remaining = 99;
  warpfGetPrimCountRemaining(&b.pipe, 8, &start, &remaining);
  EXPECT_EQ(start, 5u);
  EXPECT_EQ(remaining, 0u);
}

// One walk asked about several vertices of one buffer, forward and back,
// against the groups worked out by hand: 0-3, 4-6, 7-16.
TEST(GroupWalk, CarriedWalkAnswersLikeAFreshOne) {
  GroupBuffer b({4, 3, 10}, 17);
  const struct {
    ULONG index, start, remaining;
  } rows[] = {{1, 0, 3}, {2, 0, 2}, {5, 4, 2}, {6, 4, 1}, {12, 7, 5}, {3, 0, 1}, {16, 7, 1}, {4, 4, 3}, {17, 7, 0}};
  GroupWalk walk;
  for (const auto& r : rows) {
    ULONG start = 99, remaining = 99;
    walk.find(&b.pipe, r.index, &start, &remaining);
    EXPECT_EQ(start, r.start) << r.index;
    EXPECT_EQ(remaining, r.remaining) << r.index;
  }
}

// After the walk has ended at a length of 0 (vertex 5), a vertex before it
// still lies in the group 0-4, 2 vertices from its end.
TEST(GroupWalk, EarlierVertexAfterTheWalkEnded) {
  GroupBuffer b({5}, 12);
  GroupWalk walk;
  ULONG start = 99, remaining = 99;
  walk.find(&b.pipe, 8, &start, &remaining);
  EXPECT_EQ(start, 5u);
  EXPECT_EQ(remaining, 0u);
  walk.find(&b.pipe, 3, &start, &remaining);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(remaining, 2u);
}

TEST(PipelineRecords, Sizes) {
  EXPECT_EQ(sizeof(VertexInputBuffer), 28036u);
  EXPECT_EQ(VERTEX_INPUT_BLOCK_PER_ENTRY - VERTEX_INPUT_BUFFER_STRIDE, 16u);
#if defined(__i386__)
  EXPECT_EQ(sizeof(DmaSegmentRecord), 12u);
  EXPECT_EQ(sizeof(SlaveStatus), 12u);
#endif
  EXPECT_EQ(SEGMENT_FINISHED, 0xA0000000u);
}

// The stages step from one plane of an attribute to the next by 120 floats,
// and from one material record to the next by 21 floats.
TEST(PipelineRecords, PlaneStrideAndRecordSizes) {
  VertexInputBuffer b{};
  EXPECT_EQ(&b.position[1][0] - &b.position[0][0], 120);
  EXPECT_EQ(&b.position[2][0] - &b.position[0][0], 240);
  EXPECT_EQ(&b.normal[2][0] - &b.normal[0][0], 240);
  EXPECT_EQ(&b.st[1][0] - &b.st[0][0], 120);
  EXPECT_EQ(&b.rq[1][0] - &b.rq[0][0], 120);
  EXPECT_EQ(reinterpret_cast<char*>(&b.colors[1]) - reinterpret_cast<char*>(&b.colors[0]), 16);
  EXPECT_EQ(&b.given[1][0] - &b.given[0][0], 7);
  EXPECT_EQ(sizeof(MaterialChangeRecord), 84u);
  EXPECT_EQ(reinterpret_cast<char*>(&b.backMaterials[0]) - reinterpret_cast<char*>(&b.frontMaterials[0]), 120 * 84);
#if defined(__i386__)
  EXPECT_EQ(sizeof(InputPointerSet), 72u);
  EXPECT_EQ(sizeof(VertexNode), 20u);
  EXPECT_EQ(sizeof(TriggerRecord), 16u);
  EXPECT_EQ(sizeof(StageRoutineTable), 48u);
#endif
}

}  // namespace
