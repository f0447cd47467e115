// The clip engine's work in 53-bit precision: a triangle's ring cut plane by
// plane, and the attributes of its records. Kept in a file of its own so that
// the callers can switch the x87 precision around the calls (the compiler
// does not move floating-point work across a call into another file).
#pragma once
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/transform_engine.h"
#include "oglnt/zira/vertex_input_buffer.h"
#include "win32/win32_types.h"

// The planes of the view volume in the order the clipper takes them, each
// with the outcode bit that asks for it.
enum ViewPlane : int {
  VIEW_PLANE_NEAR,
  VIEW_PLANE_FAR,
  VIEW_PLANE_MIN_X,
  VIEW_PLANE_MAX_X,
  VIEW_PLANE_MIN_Y,
  VIEW_PLANE_MAX_Y,
  VIEW_PLANE_COUNT
};
constexpr ULONG kViewPlaneOutcode[VIEW_PLANE_COUNT] = {OUTCODE_MIN_Z, OUTCODE_MAX_Z, OUTCODE_MIN_X,
                                                       OUTCODE_MAX_X, OUTCODE_MIN_Y, OUTCODE_MAX_Y};
constexpr ULONG VIEW_SIDE_PLANES = OUTCODE_MIN_X | OUTCODE_MAX_X | OUTCODE_MIN_Y | OUTCODE_MAX_Y;

// The outcode bits that ask for the near plane: with a perspective projection
// a vertex whose W is too small lies behind the eye or at it, and only the
// near plane (W at least its minimum) removes that part.
inline ULONG nearPlaneOutcodes(bool perspective) {
  return perspective ? OUTCODE_MIN_Z | OUTCODE_W_SMALL : OUTCODE_MIN_Z;
}

// A plane's values at the clip coordinates of N vertices: at least 0 inside.
template <class Real, int N>
void viewPlaneValues(const PipeState* pipe, int plane, const ClipCoordinate* const (&c)[N], bool perspective,
                     Real (&out)[N]) {
  const float* b = pipe->clipBounds;
  auto W = [&](int k) { return perspective ? Real(c[k]->w) : Real(1); };
  switch (plane) {
    case VIEW_PLANE_NEAR:
      for (int k = 0; k < N; ++k)
        out[k] = perspective ? W(k) - Real(b[CLIP_MIN_W]) : Real(c[k]->z) - Real(b[CLIP_MIN_Z]);
      break;
    case VIEW_PLANE_FAR:
      for (int k = 0; k < N; ++k)
        out[k] = perspective ? Real(b[CLIP_MAX_W]) - W(k) : Real(b[CLIP_MAX_Z]) - Real(c[k]->z);
      break;
    case VIEW_PLANE_MIN_X:
      for (int k = 0; k < N; ++k) out[k] = Real(c[k]->x) - Real(b[CLIP_MIN_X]) * W(k);
      break;
    case VIEW_PLANE_MAX_X:
      for (int k = 0; k < N; ++k) out[k] = Real(b[CLIP_MAX_X]) * W(k) - Real(c[k]->x);
      break;
    case VIEW_PLANE_MIN_Y:
      for (int k = 0; k < N; ++k) out[k] = Real(c[k]->y) - Real(b[CLIP_MIN_Y]) * W(k);
      break;
    default:
      for (int k = 0; k < N; ++k) out[k] = Real(b[CLIP_MAX_Y]) * W(k) - Real(c[k]->y);
      break;
  }
}

// A user plane's value at buffer vertex i's object position.
template <class Real>
Real userPlaneValue(const PipeState* pipe, const UserClipPlane& u, LONG i) {
  const float* p = pipe->inputPointers.positionPlanes;
  const Real w = (pipe->bufferFlags & BUFFER_W_NOT_POSITIVE) ? Real(p[PLANE_W * VERTEX_BUFFER_CAPACITY + i]) : Real(1);
  return Real(u.plane[0]) * Real(p[PLANE_X * VERTEX_BUFFER_CAPACITY + i]) +
         Real(u.plane[1]) * Real(p[PLANE_Y * VERTEX_BUFFER_CAPACITY + i]) +
         Real(u.plane[2]) * Real(p[PLANE_Z * VERTEX_BUFFER_CAPACITY + i]) + Real(u.plane[3]) * w;
}

// Where a clipped primitive's colours come from: the lit colours (the back
// array when `back`), else the buffer's colours, else the current colour.
inline const float* clipColorOf(const PipeState* pipe, LONG i, bool back) {
  if (pipe->pipeFlags[0] & PIPE0_LIGHTING) return back ? pipe->litColorsBack[i] : pipe->litColorsFront[i];
  if (pipe->bufferFlags & BUFFER_COLOR_NONE) return pipe->currentColor;
  return pipe->inputPointers.colors + 4 * i;
}

// The ring of triangle (i0, i1, i2) cut by every plane its vertices ask for;
// null when nothing is left.
ClipVertex* warpfClipTriangleRing(PipeState* pipe, const ULONG edgeMarks[3], LONG i0, LONG i1, LONG i2);
// The output fields of the triangle's ring.
void warpfInterpolateTriangleRing(PipeState* pipe, ClipVertex* ring, LONG i0, LONG i1, LONG i2, LONG provoking);
