// Matrix preparation at validation. Matrices are column-major: element
// [4 x column + row]. A row of a matrix is the four elements row, row + 4,
// row + 8 and row + 12.
#include "oglnt/zira/matrix_preparation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/software_fragment_state.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/global_read_only_state.h"

namespace {

constexpr int ROW_X = 0, ROW_Y = 1, ROW_Z = 2, ROW_W = 3;

// A window position as a 32-bit integer, truncated. A viewport at the ends
// of the integers reaches past their range; such a position is held at the
// range's end before the conversion (and one that is no number at its start).
constexpr float WINDOW_LONG_FIRST = -2147483648.0f;  // -2^31
constexpr float WINDOW_LONG_LAST = 2147483520.0f;    // the largest float below 2^31
LONG windowLong(float v) {
  if (!(v > WINDOW_LONG_FIRST)) return std::numeric_limits<LONG>::min();
  if (v >= WINDOW_LONG_LAST) return static_cast<LONG>(WINDOW_LONG_LAST);
  return static_cast<LONG>(v);
}
// The last pixel before an edge: one less, held at the range's start.
LONG windowLongBefore(float v) {
  return static_cast<LONG>(std::max<int64_t>(int64_t{windowLong(v)} - 1, std::numeric_limits<LONG>::min()));
}

// Window coordinates are rounded by truncating v + 0.5.
float roundWindow(float v) { return static_cast<float>(windowLong(v + 0.5f)); }

float at(const float* m, int row, int column) { return m[matrixElement(row, column)]; }

// Row `row` of a x b.
void multiplyRow(const float* a, const float* b, int row, float* out) {
  for (int column = 0; column < 4; ++column) {
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) sum += double{at(a, row, k)} * double{at(b, k, column)};
    out[matrixElement(row, column)] = static_cast<float>(sum);
  }
}

// Divides a row by d unless d is 1 or 0.
void divideRow(float* m, int row, float d) {
  if (d == 1.0f || d == 0.0f) return;
  for (int column = 0; column < 4; ++column) m[matrixElement(row, column)] /= d;
}

void limitBox(WindowBox& b, float left, float right, float bottom, float top) {
  if (b.left < left) b.left = left;
  if (b.right > right) b.right = right;
  if (b.bottom < bottom) b.bottom = bottom;
  if (b.top > top) b.top = top;
}

bool modelViewProjective(const float* m) {
  return at(m, ROW_W, 0) != 0.0f || at(m, ROW_W, 1) != 0.0f || at(m, ROW_W, 2) != 0.0f;
}

bool facingWanted(const GLContext* gc) { return testFlag(gc, CF_FACING_NEEDED) || testFlag(gc, CF_TWO_SIDED_LIGHTING); }

// The ratio r and the term b of a matrix's depth: z = r x w - b, from its z
// and w rows. a is the w row's squared length.
struct DepthTerms {
  double a, r, b;
};
DepthTerms depthTerms(const float* m) {
  DepthTerms t{};
  for (int column = 0; column < 3; ++column) t.a += double{at(m, ROW_W, column)} * at(m, ROW_W, column);
  double zw = 0.0;
  for (int column = 0; column < 3; ++column) zw += double{at(m, ROW_Z, column)} * at(m, ROW_W, column);
  t.r = t.a != 0.0 ? zw / t.a : double{PREPARATION_HUGE};
  t.b = double{at(m, ROW_W, 3)} * t.r - at(m, ROW_Z, 3);
  return t;
}

double det3(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// The homogeneous point that the x, y and w rows of c all take to 0: the
// signed 3 x 3 minors of those rows.
void nullPoint(const float* c, float* out) {
  const int rows[3] = {ROW_X, ROW_Y, ROW_W};
  for (int skip = 0; skip < 4; ++skip) {
    double m[3][3];
    for (int i = 0; i < 3; ++i) {
      int k = 0;
      for (int column = 0; column < 4; ++column)
        if (column != skip) m[i][k++] = at(c, rows[i], column);
    }
    const double d = det3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    out[skip] = static_cast<float>((skip % 2 == 0) ? d : -d);
  }
}

void prepareBounds(GLContext* gc) {
  const GLViewportState& v = gc->viewport;
  const DrawableState& d = gc->drawable;
  PreparedMatrices& p = gc->prepared;
  ViewportRectangle& vr = p.viewportRect;
  vr.left = roundWindow(v.xOffset - VIEWPORT_X_BIAS - v.xScale);
  vr.right = roundWindow(v.xOffset - VIEWPORT_X_BIAS + v.xScale);
  vr.bottom = roundWindow(v.yOffset + VIEWPORT_Y_BIAS + v.yScale);
  vr.top = roundWindow(v.yOffset + VIEWPORT_Y_BIAS - v.yScale);

  WindowBox visible{vr.left, vr.right, vr.bottom, vr.top};
  limitBox(visible, 0.0f, d.screenWidth, 0.0f, d.screenHeight);
  limitBox(visible, d.left, d.right, d.bottom, d.top);
  WindowBox drawable{d.left, d.right, d.bottom, d.top};
  limitBox(drawable, 0.0f, d.screenWidth, 0.0f, d.screenHeight);

  WindowBox clearBorder{0.0f, d.screenWidth, 0.0f, d.screenHeight};
  if (testFlag(gc, CF_SCISSOR_TEST)) {
    // The scissor box counts rows up from the drawable's lower edge.
    const GLScissorState& s = gc->scissor;
    const float left = static_cast<float>(s.x) * d.windowScale + d.left;
    const float right = left + static_cast<float>(s.width) * d.windowScale;
    const float top = d.top - static_cast<float>(s.y) * d.windowScale;
    const float bottom = top - static_cast<float>(s.height) * d.windowScale;
    limitBox(visible, left, right, bottom, top);
    limitBox(drawable, left, right, bottom, top);
    clearBorder = drawable;
  }
  // Pixel rectangles and bitmaps are cut at this box: the scissor test
  // applies to their fragments as to any other.
  p.drawableBox = drawable;

  if (FrameBufferObject* fb = gc->frameBuffer; fb != nullptr) {
    const LONG scissor[4] = {windowLong(visible.left), windowLong(visible.bottom), windowLongBefore(visible.right),
                             windowLongBefore(visible.top)};
    const LONG border[4] = {windowLong(clearBorder.left), windowLong(clearBorder.bottom),
                            windowLong(clearBorder.right), windowLong(clearBorder.top)};
    KelSetScissorEnable(fb, 1);
    KelSetScissorRect(fb, scissor);
    KelSetClearBorder(fb, border);
  }
  ffSetScissorBounds(gc, windowLong(visible.left), windowLong(visible.bottom), windowLong(visible.right - visible.left),
                     windowLong(visible.top - visible.bottom));

  limitBox(visible, drawable.left, drawable.right, drawable.bottom, drawable.top);
  ClipBounds& c = p.clipBounds;
  c.minX = visible.left + CLIP_BOUNDS_X_BIAS;
  if (c.minX < 0.0f) c.minX = 0.0f;
  c.maxX = visible.right + CLIP_BOUNDS_X_BIAS;
  if (c.maxX > d.screenWidth) c.maxX = d.screenWidth;
  c.minY = visible.bottom + CLIP_BOUNDS_Y_BIAS;
  if (c.minY < 0.0f) c.minY = 0.0f;
  c.maxY = visible.top + CLIP_BOUNDS_Y_BIAS;
  if (c.maxY > d.screenHeight) c.maxY = d.screenHeight;
  gc->changeFlags |= CHANGE_BOARD_STATE;
}

void prepareOrthographic(GLContext* gc, ULONG changeFlags, const float* proj, const float* mv) {
  const GLViewportState& v = gc->viewport;
  PreparedMatrices& p = gc->prepared;
  float* w = p.window;
  float* c = p.composite;
  clearFlag(gc, CF_PERSPECTIVE_DEPTH);
  for (int column = 0; column < 3; ++column) w[matrixElement(ROW_W, column)] = 0.0f;
  w[matrixElement(ROW_W, 3)] = 1.0f;
  const float p15 = at(proj, ROW_W, 3);
  auto windowRow = [&](int row, float scale, float offset) {
    const float k = scale / p15;
    for (int column = 0; column < 4; ++column) w[matrixElement(row, column)] = k * at(proj, row, column);
    w[matrixElement(row, 3)] += offset;
  };
  if (changeFlags & (CHANGE_VIEWPORT | CHANGE_PROJECTION)) {
    windowRow(ROW_X, v.xScale, v.xOffset);
    windowRow(ROW_Y, v.yScale, v.yOffset);
  }
  if (changeFlags & (CHANGE_DEPTH_RANGE | CHANGE_PROJECTION)) windowRow(ROW_Z, v.zScale, v.zOffset);
  const float m15 = at(mv, ROW_W, 3);
  if (changeFlags & (CHANGE_VIEWPORT | CHANGE_PROJECTION | CHANGE_MODELVIEW)) {
    multiplyRow(w, mv, ROW_X, c);
    multiplyRow(w, mv, ROW_Y, c);
    divideRow(c, ROW_X, m15);
    divideRow(c, ROW_Y, m15);
  }
  if (changeFlags & (CHANGE_DEPTH_RANGE | CHANGE_PROJECTION | CHANGE_MODELVIEW)) {
    multiplyRow(w, mv, ROW_Z, c);
    divideRow(c, ROW_Z, m15);
  }
  if (changeFlags & (CHANGE_PROJECTION | CHANGE_MODELVIEW)) {
    for (int column = 0; column < 4; ++column) c[matrixElement(ROW_W, column)] = at(mv, ROW_W, column);
    divideRow(c, ROW_W, m15);
  }
  if (facingWanted(gc)) {
    // The negated cross product of the composite's x and y rows.
    float* f = p.facingReference;
    f[0] = c[8] * c[5] - c[9] * c[4];
    f[1] = c[9] * c[0] - c[8] * c[1];
    f[2] = c[1] * c[4] - c[5] * c[0];
    f[3] = 0.0f;
  }
}

void preparePerspective(GLContext* gc, ULONG changeFlags, const float* proj, const float* mv) {
  const GLViewportState& v = gc->viewport;
  PreparedMatrices& p = gc->prepared;
  float* w = p.window;
  if (changeFlags & (CHANGE_VIEWPORT | CHANGE_DEPTH_RANGE | CHANGE_PROJECTION)) {
    const float scale[3] = {v.xScale, v.yScale, v.zScale};
    const float offset[3] = {v.xOffset, v.yOffset, v.zOffset};
    for (int row = ROW_X; row <= ROW_Z; ++row)
      for (int column = 0; column < 4; ++column)
        w[matrixElement(row, column)] = static_cast<float>(double{at(proj, row, column)} * scale[row] +
                                                           double{at(proj, ROW_W, column)} * offset[row]);
    for (int column = 0; column < 4; ++column) w[matrixElement(ROW_W, column)] = at(proj, ROW_W, column);
  }
  if (changeFlags & (CHANGE_VIEWPORT | CHANGE_DEPTH_RANGE | CHANGE_PROJECTION | CHANGE_MODELVIEW))
    for (int row = ROW_X; row <= ROW_W; ++row) multiplyRow(w, mv, row, p.composite);
  warpfPerspectiveCorrection(gc);
  if (facingWanted(gc)) nullPoint(p.composite, p.facingReference);
}

}  // namespace

void warpfBeginChangedMatrix(GLContext* gc, ULONG changeFlags) {
  // A context whose render-path set-up has not run yet has no matrices.
  if (gc->matrixStacks[MATRIX_STACK_MODELVIEW].top == nullptr ||
      gc->matrixStacks[MATRIX_STACK_PROJECTION].top == nullptr)
    return;
  const float* mv = gc->matrixStacks[MATRIX_STACK_MODELVIEW].top->matrix;
  const float* proj = gc->matrixStacks[MATRIX_STACK_PROJECTION].top->matrix;
  if (changeFlags & CHANGE_VIEWPORT) prepareBounds(gc);
  if (changeFlags & CHANGE_MODELVIEW) {
    if (modelViewProjective(mv))
      setFlag(gc, CF_PROJECTIVE_MODELVIEW);
    else
      clearFlag(gc, CF_PROJECTIVE_MODELVIEW);
  }
  const bool orthographic = at(proj, ROW_W, 0) == 0.0f && at(proj, ROW_W, 1) == 0.0f && at(proj, ROW_W, 2) == 0.0f &&
                            !testFlag(gc, CF_PROJECTIVE_MODELVIEW);
  if (orthographic)
    prepareOrthographic(gc, changeFlags, proj, mv);
  else
    preparePerspective(gc, changeFlags, proj, mv);
  // Every trigger that starts a board step tells the board whether the
  // vertices carry a perspective depth.
  const bool perspective = testFlag(gc, CF_PERSPECTIVE_DEPTH);
  for (int word = TRIGGER_POINT; word < TRIGGER_TEMPLATE_COUNT; ++word)
    gc->triggerTemplate[word] = perspective ? (gc->triggerTemplate[word] | TRIGGER_PERSPECTIVE)
                                            : (gc->triggerTemplate[word] & ~TRIGGER_PERSPECTIVE);
}

void warpfPerspectiveCorrection(GLContext* gc) {
  PreparedMatrices& p = gc->prepared;
  setFlag(gc, CF_PERSPECTIVE_DEPTH);
  p.depthScale = 1.0f;
  p.depthOffset = 0.0f;
  const float* m =
      testFlag(gc, CF_PROJECTIVE_MODELVIEW) ? p.composite : gc->matrixStacks[MATRIX_STACK_PROJECTION].top->matrix;
  const DepthTerms t = depthTerms(m);
  float r = static_cast<float>(t.r);
  float b = static_cast<float>(t.b);
  if (t.r > PERSPECTIVE_RATIO_LOW && t.r < PERSPECTIVE_RATIO_HIGH) {
    const uint32_t bits = FLOAT_JUST_ABOVE_ONE_BITS;
    std::memcpy(&r, &bits, sizeof(r));
  }
  // A projection that looks down +z turns the depth the other way; the
  // viewport's own z scale stays as glDepthRange set it, so the next
  // validation finds the same sign again.
  float zScale = gc->viewport.zScale;
  if (r < 0.0f) {
    r = -r;
    b = -b;
    zScale = -zScale;
  }
  p.projR = r;
  p.projB = b;
  float scale = b != 0.0f ? static_cast<float>((2.0 * r - 2.0) * zScale / b) : PREPARATION_HUGE;
  const float limit =
      p.yonClamp * (globalReadOnlyState.applicationWord == APPLICATION_MICROSTATION ? DEPTH_SCALE_LIMIT_MICROSTATION
                                                                                    : DEPTH_SCALE_LIMIT);
  if (scale >= 0.0f && scale < limit)
    scale = limit;
  else if (scale < 0.0f && scale > -limit)
    scale = -limit;
  p.depthScale = scale;
  p.depthOffset = gc->viewport.zOffset - zScale;

  const DepthTerms c = depthTerms(p.composite);
  if (c.a == 0.0) return;
  auto wAt = [&](float depth) {
    const double denominator = c.r - depth;
    return denominator != 0.0 ? static_cast<float>(c.b / denominator) : PREPARATION_HUGE;
  };
  float minW = wAt(gc->drawable.scaledNear);
  float maxW = wAt(gc->drawable.scaledFar);
  if (minW < W_ACCEPT_FLOOR) minW = W_ACCEPT_FLOOR;
  if (maxW < W_ACCEPT_FLOOR) maxW = W_ACCEPT_FLOOR;
  if (minW > maxW) {
    const float t2 = minW;
    minW = maxW;
    maxW = t2;
  }
  // A projection of almost no depth extent, or a projective model-view of
  // enormous elements, can make the depth scale so large that a W in the
  // range would give a depth beyond the floats: such a W is not accepted
  // (the reject engine then finds its depth and clips it as beyond far).
  if (scale != 0.0f) {
    const double deepest = DEPTH_ACCEPT_LIMIT / std::fabs(double{scale});
    if (maxW > deepest) maxW = static_cast<float>(deepest);
  }
  p.wAcceptMin = minW;
  p.wAcceptMax = maxW;
}

int warpfInvertMatrixAffine(GLContext*, const float* m, float* out) {
  double a[3][3];
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) a[row][column] = at(m, row, column);
  const double det = det3(a[0][0], a[0][1], a[0][2], a[1][0], a[1][1], a[1][2], a[2][0], a[2][1], a[2][2]);
  for (int i = 0; i < MATRIX_ELEMENTS; ++i) out[i] = 0.0f;
  out[matrixElement(ROW_W, 3)] = 1.0f;
  if (det == 0.0) return 0;
  // The inverse is the transposed cofactor matrix over the determinant.
  double inv[3][3];
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      const int r0 = (column + 1) % 3, r1 = (column + 2) % 3;
      const int c0 = (row + 1) % 3, c1 = (row + 2) % 3;
      inv[row][column] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
    }
  for (int row = 0; row < 3; ++row) {
    double t = 0.0;
    for (int column = 0; column < 3; ++column) {
      out[matrixElement(row, column)] = static_cast<float>(inv[row][column]);
      t += inv[row][column] * at(m, column, 3);
    }
    out[matrixElement(row, 3)] = static_cast<float>(-t);
  }
  return 1;
}

void warpfCheckIfModelMatrixInverts(GLContext* gc) {
  const float* m = gc->matrixStacks[MATRIX_STACK_MODELVIEW].top->matrix;
  gc->prepared.modelViewScale = 0.0f;
  constexpr double SMALL = 0.0001;  // squares up to this count as 0
  for (int column = 0; column < 3; ++column)
    if (double{at(m, ROW_W, column)} * at(m, ROW_W, column) > SMALL) return;
  const double m15 = at(m, ROW_W, 3);
  if (m15 == 0.0) return;
  const double divisor = m15 == 1.0 ? 1.0 : m15;
  double col[3][3];
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) col[column][row] = at(m, row, column) / divisor;
  auto dot = [&](int i, int j) { return col[i][0] * col[j][0] + col[i][1] * col[j][1] + col[i][2] * col[j][2]; };
  const double c0 = dot(0, 0), c1 = dot(1, 1), c2 = dot(2, 2);
  const double n = std::sqrt(c0 * c0 + c1 * c1 + c2 * c2);
  if (n == 0.0) return;
  constexpr double SAME = 0.01;  // normalised squared lengths this close count as equal
  if (std::fabs(c0 / n - c1 / n) > SAME || std::fabs(c2 / n - c1 / n) > SAME) return;
  const double d01 = dot(0, 1), d02 = dot(0, 2), d12 = dot(1, 2);
  if (d01 * d01 > SMALL || d02 * d02 > SMALL || d12 * d12 > SMALL) return;
  gc->prepared.modelViewScale = static_cast<float>(std::sqrt(c0));
}

void warpfTransposeMatrixAffine(GLContext*, const float* m, float* out) {
  float t[MATRIX_ELEMENTS];
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) t[matrixElement(column, row)] = at(m, row, column);
  std::memcpy(out, t, sizeof(t));
}
