// The raster position stage, run synchronously on the calling thread between
// two buffers: the waiting vertices are processed first, the one-vertex
// buffer is emptied again before the command returns.
#include "oglnt/zira/raster_position_stage.h"

#include <bit>
#include <cstdint>

#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/fpu_precision.h"
#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/selection_output.h"
#include "oglnt/zira/texture_coordinate_stage.h"

// The hit of a valid raster position in selection mode belongs to the
// selection output; until it is linked in, no hit is recorded.
void warpfSelectRasterPosHit(PipeState* pipe, float windowZ) __attribute__((weak));

namespace {

constexpr int PLANE = VERTEX_BUFFER_CAPACITY;  // floats from one plane of an attribute to the next
constexpr ULONG MODE_POINTS = GL_POINTS;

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
  return behindUserPlane(gc, r.object) ? 1 : 0;
}

// The one-vertex buffer's per-buffer values in the pipe state, as buffer
// processing gives them: no colours (the current colour applies), the normal
// and texture coordinates of vertex 0.
void prepareOneVertexBuffer(GLContext* gc, PipeState* pipe) {
  pipe->inputPointers = gc->inputPointers;
  pipe->bufferFlags = BUFFER_COLOR_NONE | BUFFER_NORMAL_ALL | BUFFER_ST_ALL | BUFFER_RQ_ALL;
  for (int k = 0; k < 4; ++k) pipe->currentColor[k] = gc->currentColor[k];
  for (int k = 0; k < 3; ++k) pipe->currentNormal[k] = gc->currentNormal[k];
  pipe->currentST[0] = gc->currentTexCoord[0], pipe->currentST[1] = gc->currentTexCoord[1];
  pipe->currentRQ[0] = gc->currentTexCoord[2], pipe->currentRQ[1] = gc->currentTexCoord[3];
  pipe->vertexCount = 1;
  pipe->runList[0] = runWord(1, 1, 0);
  pipe->runList[1] = 0;
  pipe->materialRuns[0] = 0;
  pipe->statusWord = 0;
  pipe->vertexNodes[0] = pipe->ringHeads[MODE_POINTS];
  pipe->litColors = &pipe->litColorsFront[0][0];
  const RasterPosition& r = gc->rasterPos;
  for (int k = 0; k < 3; ++k) pipe->windowPlanes[k][0] = r.windowBeforeOffset[k];
  pipe->clipCoordinates[0] =
      ClipCoordinate{r.windowBeforeOffset[0], r.windowBeforeOffset[1], r.windowBeforeOffset[2], r.clipW};
}

// The lit colour of vertex 0 with the front material, at single precision
// like every stage. The texture-replace shortcut, which lights only alpha,
// and the two-pass two-sided lighting are left out: the raster colour takes
// all four components of the front colour.
void lightVertexZero(PipeState* pipe) {
  ULONG& f0 = pipe->pipeFlags[0];
  const ULONG saved = f0;
  f0 &= ~(PIPE0_TEXTURE_REPLACE | PIPE0_TWO_SIDED_DIFFERENT | PIPE0_TWO_SIDED_EQUAL);
  const uint16_t cw = fpuControlWord();
  fpuLoadControlWord(static_cast<uint16_t>(cw & ~FPU_PRECISION_CONTROL));
  warpfLightsEngine(pipe);
  fpuLoadControlWord(cw);
  f0 = saved;
}

void textureVertexZero(PipeState* pipe) {
  const uint16_t cw = fpuControlWord();
  fpuLoadControlWord(static_cast<uint16_t>(cw & ~FPU_PRECISION_CONTROL));
  warpfTextureEngine(pipe);
  fpuLoadControlWord(cw);
}

float clampColor(float c) { return c < 0.0f ? 0.0f : (c > COLOR_SCALE ? COLOR_SCALE : c); }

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

void warpfDrawRasterPos(GLContext* gc) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  warpfBeginForceProcessing(gc, MODE_POINTS);
  RasterPosition& r = gc->rasterPos;
  PipeState* pipe = callerPipe(gc);
  const InputPointerSet& in = gc->inputPointers;
  r.invalid = static_cast<ULONG>(warpfXformAndClipRasterPos(gc));
  if (r.invalid == 0 && pipe != nullptr && in.positionPlanes != nullptr) {
    if (testFlag(gc, CF_SELECTION) && &warpfSelectRasterPosHit != nullptr) {
      // The hit depth is the window depth, within the depth buffer's range.
      float z = r.windowBeforeOffset[2];
      z = z > 0.0f ? (z < gc->drawable.depthMax ? z : gc->drawable.depthMax) : 0.0f;
      warpfSelectRasterPosHit(pipe, z);
    }

    // Vertex 0 of the input buffer: the object position and the normal.
    float* position = in.positionPlanes;
    for (int k = 0; k < 3; ++k) position[k * PLANE] = r.object[k];
    position[PLANE_W * PLANE] = 1.0f;
    float* normal = in.normalPlanes;
    for (int k = 0; k < 3; ++k) {
      if (!givenBit(in.normalGivenBits, 0)) normal[k * PLANE] = gc->currentNormal[k];
      r.normal[k] = normal[k * PLANE];
    }
    gc->vertexCount = 1;
    prepareOneVertexBuffer(gc, pipe);

    // The colour: lit, or the current colour; within [0, 256].
    if (testFlag(gc, CF_LIGHTING)) {
      lightVertexZero(pipe);
      for (int k = 0; k < 4; ++k) r.color[k] = pipe->litColorsFront[0][k];
    } else {
      for (int k = 0; k < 4; ++k) r.color[k] = gc->currentColor[k];
    }
    if (!testFlag(gc, CF_COLOR_INDEX_PIPE)) {
      for (float& c : r.color) c = clampColor(c);
    } else {
      r.index = gc->current.index;
    }

    // The deferred texturing enables take effect; texture coordinates from
    // vertex 0 or the current ones.
    uint32_t& word3 = gc->contextFlags[CONTEXT_FLAG_WORD_3];
    word3 = (gc->pendingEnableValue & gc->pendingEnableMask) | (word3 & ~gc->pendingEnableMask);
    if (gc->pendingEnableMask != 0) gc->changeFlags |= gc->pendingEnableChangeBits;
    gc->pendingEnableMask = 0;
    float* st = in.stPlanes;
    float* rq = in.rqPlanes;
    for (int k = 0; k < 2; ++k) {
      if (!givenBit(in.stGivenBits, 0)) st[k * PLANE] = gc->currentTexCoord[k];
      if (!givenBit(in.rqGivenBits, 0)) rq[k * PLANE] = gc->currentTexCoord[2 + k];
      r.texCoord[k] = st[k * PLANE];
      r.texCoord[2 + k] = rq[k * PLANE];
    }
    if (testFlag(gc, CF_TEXTURING_ACTIVE)) {
      pipe->pipeFlags[CONTEXT_FLAG_WORD_3] = word3;
      textureVertexZero(pipe);
      for (int k = 0; k < TEXTURE_OUTPUT_PLANES; ++k) r.textureResult[k] = pipe->texturePlanes[k][0];
    }
    pipe->vertexCount = 0;
  }

  if (r.invalid == 0) {
    // The window position from the drawable's lower left corner.
    const DrawableState& d = gc->drawable;
    const float inverseScale = 1.0f / d.windowScale;
    r.window[0] = r.windowBeforeOffset[0] - d.left * inverseScale;
    r.window[1] = d.top * inverseScale - r.windowBeforeOffset[1];
    r.window[2] = r.windowBeforeOffset[2];
  }

  // The buffer is empty again.
  gc->vertexCount = 0;
  if (in.normalGivenBits != nullptr) {
    clearGivenBit(in.normalGivenBits, 0);
    clearGivenBit(in.stGivenBits, 0);
    clearGivenBit(in.rqGivenBits, 0);
  }
}

void __CW_UrpPixelSpanSupportTS(GLContext*, LONG, LONG, LONG, void*, void*) {}
