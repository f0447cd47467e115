// The board's per-fragment operations: comparisons, stencil and logic
// operations, the blend unit's recognised settings and the channel quantiser.
#include "engine/fragment_ops.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_registers.h"

namespace sim::engine {

namespace {

constexpr uint32_t COMPARE_BASE_MASK = 0x3;
constexpr uint32_t COMPARE_ALWAYS = 0, COMPARE_GREATER = 1, COMPARE_EQUAL = 2, COMPARE_GEQUAL = 3;
constexpr uint32_t COMPARE_INVERT = 0x4;

constexpr uint32_t ALPHA_FAILS_BELOW = 0x1, ALPHA_FAILS_EQUAL = 0x2, ALPHA_FAILS_ABOVE = 0x4;

enum StencilOp : uint32_t { OP_ZERO = 0, OP_KEEP = 1, OP_INVERT = 2, OP_REPLACE = 3, OP_INCR = 4, OP_DECR = 5 };

struct BlendRow {
  uint32_t rasterOp, blend0, blend1, mode, destFlags;
  GLenum source, destination;
};
constexpr BlendRow kBlendRows[] = {
#define BOARD_BLEND(rop, b0, b1, mode, flags, src, dst) {rop, b0, b1, mode, flags, src, dst},
#include "engine/board_blend.def"
#undef BOARD_BLEND
};

constexpr uint32_t LOGIC_OP_REPEAT = 0x01010101;  // a logic op code fills all four bytes
constexpr uint32_t LOGIC_OP_MAX = 15;

// Four-by-four ordered dither thresholds, in sixteenths.
constexpr int kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// Keeps a value that stands exactly for a byte from landing one below it.
constexpr double QUANTISE_BIAS = 1.0 / 512.0;

double factor(GLenum f, int channel, const double* s, const double* d) {
  switch (f) {
    case GL_ZERO: return 0.0;
    case GL_ONE: return 1.0;
    case GL_SRC_COLOR: return s[channel];
    case GL_ONE_MINUS_SRC_COLOR: return 1.0 - s[channel];
    case GL_DST_COLOR: return d[channel];
    case GL_ONE_MINUS_DST_COLOR: return 1.0 - d[channel];
    case GL_SRC_ALPHA: return s[3];
    case GL_ONE_MINUS_SRC_ALPHA: return 1.0 - s[3];
    case GL_DST_ALPHA: return d[3];
    case GL_ONE_MINUS_DST_ALPHA: return 1.0 - d[3];
    case GL_SRC_ALPHA_SATURATE: return channel == 3 ? 1.0 : std::min(s[3], 1.0 - d[3]);
    default: return 0.0;
  }
}

}  // namespace

bool boardCompare(uint32_t code, uint32_t incoming, uint32_t stored) {
  bool r = false;
  switch (code & COMPARE_BASE_MASK) {
    case COMPARE_ALWAYS: r = true; break;
    case COMPARE_GREATER: r = incoming > stored; break;
    case COMPARE_EQUAL: r = incoming == stored; break;
    case COMPARE_GEQUAL: r = incoming >= stored; break;
  }
  return (code & COMPARE_INVERT) ? !r : r;
}

bool alphaPasses(uint32_t failingOutcomes, uint32_t alpha8, uint32_t reference8) {
  uint32_t outcome = alpha8 < reference8    ? ALPHA_FAILS_BELOW
                     : alpha8 == reference8 ? ALPHA_FAILS_EQUAL
                                            : ALPHA_FAILS_ABOVE;
  return (failingOutcomes & outcome) == 0;
}

uint32_t stencilOperation(uint32_t op, uint32_t value, uint32_t reference) {
  value &= STENCIL_PLANES_MASK;
  switch (op) {
    case OP_ZERO: return 0;
    case OP_INVERT: return ~value & STENCIL_PLANES_MASK;
    case OP_REPLACE: return reference & STENCIL_PLANES_MASK;
    case OP_INCR: return value == STENCIL_PLANES_MASK ? value : value + 1;
    case OP_DECR: return value == 0 ? 0 : value - 1;
    case OP_KEEP:
    default: return value;
  }
}

uint32_t logicOperation(uint32_t op, uint32_t s, uint32_t d) {
  switch (op & LOGIC_OP_MAX) {
    case 0: return 0;            // clear
    case 1: return s & d;        // and
    case 2: return s & ~d;       // and reverse
    case 3: return s;            // copy
    case 4: return ~s & d;       // and inverted
    case 5: return d;            // no-op
    case 6: return s ^ d;        // xor
    case 7: return s | d;        // or
    case 8: return ~(s | d);     // nor
    case 9: return ~(s ^ d);     // equivalent
    case 10: return ~d;          // invert
    case 11: return s | ~d;      // or reverse
    case 12: return ~s;          // copy inverted
    case 13: return ~s | d;      // or inverted
    case 14: return ~(s & d);    // nand
    default: return 0xFFFFFFFF;  // set
  }
}

ColorOperation decodeColorOperation(uint32_t rasterOp, uint32_t blend0, uint32_t blend1, uint32_t fragmentWord) {
  ColorOperation op;
  const uint32_t mode = (fragmentWord & FW_BLEND_MODE_MASK) >> FW_BLEND_MODE_SHIFT;
  const uint32_t flags = fragmentWord & FW_DEST_FLAGS_MASK;
  // A plain logic operation: one code in all four bytes, no blend word, the
  // plain blend mode (a copy word in an alpha blend mode is the blend of
  // GL_ONE_MINUS_SRC_ALPHA with GL_ZERO). The second blend word is left as
  // it was by the driver then, and is not read.
  const uint32_t code = rasterOp & 0xFF;
  if (code <= LOGIC_OP_MAX && rasterOp == code * LOGIC_OP_REPEAT && blend0 == 0 && mode == FW_BLEND_MODE_PLAIN) {
    op.logicOp = code;
    return op;
  }
  for (const BlendRow& row : kBlendRows) {
    if (row.rasterOp == rasterOp && row.blend0 == blend0 && row.blend1 == blend1 && row.mode == mode &&
        row.destFlags == flags) {
      op.blend = true;
      op.sourceFactor = row.source;
      op.destinationFactor = row.destination;
      return op;
    }
  }
  op.known = false;
  return op;
}

void blendColors(GLenum sf, GLenum df, const double s[4], const double d[4], double out[4]) {
  for (int c = 0; c < 4; ++c) {
    double v = s[c] * factor(sf, c, s, d) + d[c] * factor(df, c, s, d);
    out[c] = std::clamp(v, 0.0, 1.0);
  }
}

uint32_t quantiseChannel(double value, bool dither, int32_t x, int32_t y) {
  if (!(value > 0.0)) return 0;  // negative or not a number
  double q = dither ? value * 255.0 + kDither[y & 3][x & 3] / 16.0 + QUANTISE_BIAS : value * 256.0 + QUANTISE_BIAS;
  if (q >= 255.0) return 255;
  return static_cast<uint32_t>(std::floor(q));
}

}  // namespace sim::engine
