// Coverage of points, lines and triangles on the window's pixel grid, after
// the conventions of graphics_engine.h. Private to platform/engine.
#pragma once
#include <cstdint>

namespace sim::engine {

constexpr int SUBPIXEL_BITS = 4;
constexpr int64_t SUBPIXEL_ONE = 1 << SUBPIXEL_BITS;  // 16: one pixel in sub-pixel units
constexpr int64_t SUBPIXEL_HALF = SUBPIXEL_ONE / 2;   // a pixel centre's offset
constexpr int AA_GRID = 4;                            // antialiasing samples per pixel axis

// A vertex in window sub-pixel units, with its depth (0 to 1) and its colour
// and fog factor in [0, 1].
struct RasterVertex {
  int64_t x, y;
  double z;
  double color[4];  // red, green, blue, alpha
  double fog;
  double s = 0.0, t = 0.0;  // texture coordinates
};

// One fragment: the window pixel, its depth, colour, fog factor and coverage;
// while texturing, its texture coordinates and their screen derivatives per
// pixel (for a line, the derivative along it in dsdx and dtdx).
struct Fragment {
  int32_t x, y;
  double z;
  double color[4];
  double fog;
  double coverage;
  double s = 0.0, t = 0.0;
  double dsdx = 0.0, dsdy = 0.0, dtdx = 0.0, dtdy = 0.0;
};

class FragmentSink {
 public:
  virtual void fragment(const Fragment& f) = 0;

 protected:
  ~FragmentSink() = default;
};

struct RasterState {
  // The pixels that may be written: window pixels [left, right) x [top, bottom).
  int32_t clipLeft, clipTop, clipRight, clipBottom;
  int32_t size = 1;  // point size and line width, pixels
  bool antialias = false;
  bool perspective = false;
  bool flat = false;
  double flatColor[4] = {};
  bool textured = false;  // fragments carry texture coordinates and derivatives
  // Polygon stipple (triangles).
  bool polygonStipple = false;
  const uint32_t* stippleRows = nullptr;
  int32_t windowHeight = 0;
  // Line stipple (lines): pattern, factor 1 << repeatShift, phase in screen
  // pixels, and the window's screen origin.
  bool lineStipple = false;
  uint32_t pattern = 0xFFFF;
  int repeatShift = 0;
  int32_t phase = 0;
  int32_t originX = 0, originY = 0;
};

// Each returns the number of pixels covered inside the clip rectangle.
uint64_t rasterTriangle(const RasterState& s, const RasterVertex v[3], FragmentSink& out);
uint64_t rasterLine(const RasterState& s, const RasterVertex& a, const RasterVertex& b, FragmentSink& out);
uint64_t rasterPoint(const RasterState& s, const RasterVertex& v, FragmentSink& out);

// GL's diamond-exit test of one pixel (centre cx, cy) for the segment a to b,
// all in sub-pixel units.
bool diamondExit(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t cx, int64_t cy);

// Floor division by a positive divisor.
inline int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace sim::engine
