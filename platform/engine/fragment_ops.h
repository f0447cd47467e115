// The per-fragment operations of the graphics engine, each one function over
// the board's own codes, so that a test can hold it against the GL equations.
#pragma once
#include <cstdint>

#include "GL/gl.h"

namespace sim::engine {

// The depth and stencil function codes: the low two bits choose always (0),
// greater (1), equal (2) or greater-or-equal (3), and bit 2 inverts, so that
// never is 4, less-or-equal 5, not-equal 6 and less 7. The comparison is the
// incoming value (the fragment's depth, the stencil reference) against the
// stored one.
bool boardCompare(uint32_t code, uint32_t incoming, uint32_t stored);

// The alpha function code is the set of outcomes that fail: 1 alpha below the
// reference, 2 equal to it, 4 above it (so 0 is always and 7 never).
bool alphaPasses(uint32_t failingOutcomes, uint32_t alpha8, uint32_t reference8);

// Stencil operation codes: 0 zero, 1 keep, 2 invert, 3 replace, 4 increment
// and 5 decrement (both saturating on the four planes). Other codes keep.
uint32_t stencilOperation(uint32_t op, uint32_t value, uint32_t reference);

// Logic operation code 0 (clear) to 15 (set) in GL's order, on whole words.
uint32_t logicOperation(uint32_t op, uint32_t source, uint32_t destination);

// What the board does with a fragment's colour and the pixel's: a logic
// operation, or a blend with a GL factor pair.
struct ColorOperation {
  bool blend = false;
  uint32_t logicOp = 3;  // copy
  GLenum sourceFactor = GL_ONE;
  GLenum destinationFactor = GL_ZERO;
  bool known = true;  // false: words the board does not recognise (it copies)
};
// From the raster-op word, the two blend words and the fragment word.
ColorOperation decodeColorOperation(uint32_t rasterOp, uint32_t blend0, uint32_t blend1, uint32_t fragmentWord);

// GL's blend equation on colours in [0, 1] (red, green, blue, alpha): source
// times its factor plus destination times its factor, clamped to [0, 1].
void blendColors(GLenum sourceFactor, GLenum destinationFactor, const double source[4], const double destination[4],
                 double out[4]);

// One channel in [0, 1] to the buffer's eight bits (see the conventions in
// graphics_engine.h); with dithering by the pixel's place in a 4 x 4 ordered
// pattern.
uint32_t quantiseChannel(double value, bool dither, int32_t x, int32_t y);

// A byte of a colour word back to [0, 1].
inline double channelValue(uint32_t byte) { return static_cast<double>(byte & 0xFF) / 255.0; }

}  // namespace sim::engine
