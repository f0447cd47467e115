// The raster position's transform and its tests against the view volume and
// the user clip planes. The view volume is the viewport rectangle in window
// pixels with the depth limits; positions just beyond some of its edges are
// moved inside instead of being clipped.
#include <bit>
#include <cstdint>

#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/fpu_precision.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/raster_position_stage.h"

namespace {

// The viewport rectangle's fields in the pipe state's copy.
enum ViewportField : int { VP_LEFT = 0, VP_RIGHT, VP_BOTTOM, VP_TOP, VP_DEPTH_MIN, VP_DEPTH_MAX };

PipeState* callerPipe(GLContext* gc) {
  const ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || gc->pipeStates == nullptr) return gc->pipeState;
  PipeState* pipe = gc->pipeStates[record->threadIndex];
  return pipe != nullptr ? pipe : gc->pipeState;
}

// The inside test of the orthographic path: the bounds are never negative,
// so the bit patterns as signed integers order like the floats (a negative
// value or a NaN falls outside).
bool insideByBits(float v, float low, float high) {
  const auto b = std::bit_cast<int32_t>(v);
  return b >= std::bit_cast<int32_t>(low) && b <= std::bit_cast<int32_t>(high);
}

bool behindUserPlane(const GLContext* gc, const float* p) {
  for (int k = 0; k < USER_CLIP_PLANES; ++k) {
    const UserClipPlane& e = gc->userPlaneTable[k];
    if (e.enabled == 0) break;
    if (e.plane[0] * p[0] + e.plane[1] * p[1] + e.plane[2] * p[2] + e.plane[3] * p[3] < 0.0f) return true;
  }
  return false;
}

int orthographic(GLContext* gc, const float* vp) {
  RasterPosition& r = gc->rasterPos;
  const float* m = gc->prepared.composite;
  const float x = r.object[0], y = r.object[1], z = r.object[2], w = r.object[3];
  float X = m[0] * x + m[4] * y + m[8] * z + m[12] * w;
  float Y = m[1] * x + m[5] * y + m[9] * z + m[13] * w;
  float Z = m[2] * x + m[6] * y + m[10] * z + m[14] * w;
  const float W = m[15] * w;
  const float oneOverW = W != 0.0f ? 1.0f / W : 1.0f;
  if (W != 0.0f && W != 1.0f) X *= oneOverW, Y *= oneOverW, Z *= oneOverW;
  const float xmin = vp[VP_LEFT], xmax = vp[VP_RIGHT], ymin = vp[VP_BOTTOM], ymax = vp[VP_TOP];
  const float zmin = vp[VP_DEPTH_MIN], zmax = vp[VP_DEPTH_MAX];
  if (Y > ymax && Y - ymax < RASTER_EDGE_PULL) Y = ymax;
  r.clipW = W;
  r.oneOverW = oneOverW;
  auto store = [&] { r.windowBeforeOffset[0] = X, r.windowBeforeOffset[1] = Y, r.windowBeforeOffset[2] = Z; };
  store();
  if (insideByBits(X, xmin, xmax) && insideByBits(Y, ymin, ymax) && insideByBits(Z, zmin, zmax))
    return behindUserPlane(gc, r.object) ? 1 : 0;
  // A position that is not a number lies nowhere.
  if (X != X || Y != Y || Z != Z) return 1;
  if (X < xmin || X > xmax + RASTER_EDGE_TOLERANCE) return 1;
  if (X >= xmax - RASTER_EDGE_X_BAND) X -= RASTER_EDGE_X_PULL;
  if (Y > ymax || Y < ymin - RASTER_EDGE_TOLERANCE) return 1;
  if (Y <= ymin - RASTER_EDGE_Y_BAND) Y += RASTER_EDGE_Y_PUSH;
  if (Z < zmin || Z > zmax) return 1;
  store();
  return behindUserPlane(gc, r.object) ? 1 : 0;
}

int perspective(GLContext* gc, const float* vp) {
  RasterPosition& r = gc->rasterPos;
  const float* m = gc->prepared.composite;
  const float x = r.object[0], y = r.object[1], z = r.object[2], w = r.object[3];
  const float Xc = m[0] * x + m[4] * y + m[8] * z + m[12] * w;
  float Yc = m[1] * x + m[5] * y + m[9] * z + m[13] * w;
  const float Zc = m[2] * x + m[6] * y + m[10] * z + m[14] * w;
  float Wc = m[3] * x + m[7] * y + m[11] * z + m[15] * w;
  const float xmin = vp[VP_LEFT], xmax = vp[VP_RIGHT], ymin = vp[VP_BOTTOM], ymax = vp[VP_TOP];
  const float zmin = vp[VP_DEPTH_MIN], zmax = vp[VP_DEPTH_MAX];
  if (Yc > ymax && Yc - ymax < RASTER_EDGE_PULL) Yc = ymax;
  if (Wc == 0.0f) {
    Wc = (Xc == 0.0f || Yc == 0.0f) ? RASTER_W_TINY : 1.0f / (Yc * Xc * RASTER_W_ZERO_SCALE);
    if (Wc == 0.0f) Wc = RASTER_W_TINY;
    if (Wc > RASTER_W_HUGE) Wc = RASTER_W_HUGE;
    if (Wc < -RASTER_W_HUGE) Wc = -RASTER_W_HUGE;
  }
  r.clipW = Wc;
  r.oneOverW = 1.0f / Wc;
  float* window = r.windowBeforeOffset;
  window[0] = Xc / Wc;
  window[1] = Yc / Wc;
  window[2] = gc->prepared.depthScale * Wc + gc->prepared.depthOffset;
  r.secondZ = Zc / Wc;
  if (Xc != Xc || Yc != Yc || Zc != Zc || Wc != Wc) return 1;
  if (Xc < Wc * xmin || Xc > Wc * xmax + RASTER_EDGE_TOLERANCE) return 1;
  if (Xc >= Wc * xmax - RASTER_EDGE_X_BAND) window[0] = Xc / Wc - RASTER_EDGE_PERSPECTIVE;
  if (Yc < Wc * ymin - RASTER_EDGE_TOLERANCE) return 1;
  if (Yc <= Wc * ymin - RASTER_EDGE_Y_BAND)
    window[1] = Yc / Wc + RASTER_EDGE_PERSPECTIVE;
  else if (Yc > Wc * ymax)
    return 1;
  if (Zc < Wc * zmin || Zc > Wc * zmax) return 1;
  // A depth scale of a projection of almost no depth extent can put the depth
  // of a position inside the other planes beyond the floats: it lies beyond
  // far.
  if (!finiteFloat(window[2])) return 1;
  return behindUserPlane(gc, r.object) ? 1 : 0;
}

}  // namespace

int warpfXformAndClipRasterPos(GLContext* gc) {
  PipeState* pipe = callerPipe(gc);
  const float* vp = pipe != nullptr ? pipe->viewportRect : &gc->prepared.viewportRect.left;
  gc->rasterPos.secondZ = 0.0f;
  if (testFlag(gc, CF_PERSPECTIVE_DEPTH)) return perspective(gc, vp);
  const int clipped = orthographic(gc, vp);
  gc->rasterPos.secondZ = gc->rasterPos.windowBeforeOffset[2];
  return clipped;
}
