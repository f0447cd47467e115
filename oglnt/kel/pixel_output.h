// What glDrawPixels and glCopyPixels share on their way to the board: the
// board colour word's bytes, the bounds of the clip rectangle in whole
// pixels, the constant depth of rectangle writes, the submissions of the
// calling thread, the feedback of the raster position, and the point set-up
// under which single pixels go through the pipeline's output.
#pragma once
#include "GL/gl.h"
#include "oglnt/zira/output_engine.h"
#include "win32/win32_types.h"

struct GLContext;

// The bytes of a BoardColorWord.
constexpr int BOARD_COLOR_ALPHA_SHIFT = 24, BOARD_COLOR_RED_SHIFT = 16, BOARD_COLOR_GREEN_SHIFT = 8;
constexpr ULONG BOARD_COLOR_BYTE = 0xFF;
constexpr ULONG BOARD_COLOR_ALPHA_MASK = BOARD_COLOR_BYTE << BOARD_COLOR_ALPHA_SHIFT;
// An 8-bit component's largest value: a component of [0, 1] times this.
constexpr GLfloat COLOR_BYTE_SCALE = 255.0f;
// The raster colour (0 to 256) as a point fragment's colour (0 to 255).
constexpr GLfloat RASTER_TO_FRAGMENT_COLOR = 255.0f / 256.0f;
// Added to pixel positions so that a position a rounding step below a whole
// pixel still lies in that pixel.
constexpr GLfloat PIXEL_POSITION_NUDGE = 0.0001f;
// Indices are unpacked as fixed-point values with this many fraction bits.
constexpr LONG INDEX_FIXED_BITS = 8;
constexpr ULONG INDEX_FIXED_ONE = 1u << INDEX_FIXED_BITS;

// The clip rectangle in whole device pixels, rows counted from the top; the
// maxima are exclusive.
struct PixelBounds {
  LONG xmin, xmax, ymin, ymax;
};
// With limitToScreen the bounds are limited to the screen (glDrawPixels);
// without it they are the clip rectangle's as they are (glCopyPixels). A
// pending viewport change is brought into the clip rectangle first.
PixelBounds pixelBounds(GLContext* gc, bool limitToScreen);
// The constant depth of a colour rectangle: the raster position's window
// depth on the depth buffer's scale, to the nearest value.
ULONG constantDepth(const GLContext* gc);
// Submits the calling thread's DMA buffer with the flush kind.
void submitCallerBuffer(GLContext* gc, int kind);
bool callerInWorkListMode();
// The token and the raster position into the feedback buffer of the
// context's current pipe.
void feedbackRasterPosition(GLContext* gc, GLfloat token);

// Point output of single pixels: the constructor submits the pending buffer,
// forces point size 1 with smoothing and the board scissor off and opens a
// points primitive; finish restores them (raising the board-state change
// after unzoomed output when asked).
class PointOutput {
 public:
  explicit PointOutput(GLContext* gc);
  PointOutput(const PointOutput&) = delete;
  PointOutput& operator=(const PointOutput&) = delete;
  // A fragment with the fields every pixel shares filled in.
  ClipVertex fragment() const;
  void finish(bool raiseBoardState);

 private:
  GLContext* gc_;
  GLboolean smooth_;
  bool smoothFlag_;
  GLfloat size_;
};
