// The raster position stage, run synchronously on the calling thread between
// two buffers: the waiting vertices are processed first, the one-vertex
// buffer is emptied again before the command returns.
#include "oglnt/zira/raster_position_stage.h"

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

PipeState* callerPipe(GLContext* gc) {
  const ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || gc->pipeStates == nullptr) return gc->pipeState;
  PipeState* pipe = gc->pipeStates[record->threadIndex];
  return pipe != nullptr ? pipe : gc->pipeState;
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

void warpfDrawRasterPos(GLContext* gc) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  warpfBeginForceProcessing(gc, MODE_POINTS);
  RasterPosition& r = gc->rasterPos;
  PipeState* pipe = callerPipe(gc);
  const InputPointerSet& in = gc->inputPointers;
  // The position is transformed and tested at single precision, like every
  // stage.
  const uint16_t cw = fpuControlWord();
  fpuLoadControlWord(static_cast<uint16_t>(cw & ~FPU_PRECISION_CONTROL));
  r.invalid = static_cast<ULONG>(warpfXformAndClipRasterPos(gc));
  fpuLoadControlWord(cw);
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
    // vertex 0 or the current ones (a glTexCoord1 or glTexCoord2 gives r = 0
    // and q = 1).
    uint32_t& word3 = gc->contextFlags[CONTEXT_FLAG_WORD_3];
    word3 = (gc->pendingEnableValue & gc->pendingEnableMask) | (word3 & ~gc->pendingEnableMask);
    if (gc->pendingEnableMask != 0) gc->changeFlags |= gc->pendingEnableChangeBits;
    gc->pendingEnableMask = 0;
    float* st = in.stPlanes;
    float* rq = in.rqPlanes;
    for (int k = 0; k < 2; ++k) {
      if (!givenBit(in.stGivenBits, 0)) st[k * PLANE] = gc->currentTexCoord[k];
      if (!givenBit(in.rqGivenBits, 0))
        rq[k * PLANE] = givenBit(in.stGivenBits, 0) ? UNGIVEN_RQ[k] : gc->currentTexCoord[2 + k];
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
