/*
 * Computes fog factors from window depth. On validation the set-up derives a depth offset, a depth
 * scale and, for linear fog, a reciprocal range into the context. The engine then walks the pipe's
 * run list and hands each run of vertices to the loop for the fog mode, which turns depth into eye
 * distance and distance into a factor using the pipe state's fog terms. Single fragments take the
 * same formulas through one record.
 */
#include "oglnt/zira/fog_stage.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "GL/gl.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/stage_slots.h"
#include "oglnt/zira/validation_slots.h"

namespace {

// The constants are given as bit patterns so that the exact floats are used, with no rounding of a
// decimal literal.
const float kLog2E = std::bit_cast<float>(FOG_LOG2E_BITS);
const float kC1 = std::bit_cast<float>(FOG_POLY_C1_BITS);
const float kC2 = std::bit_cast<float>(FOG_POLY_C2_BITS);
const float kC3 = std::bit_cast<float>(FOG_POLY_C3_BITS);

// Matrix elements of the window matrix (column-major) the set-up reads.
constexpr int DEPTH_ROW[3] = {2, 6, 10};
constexpr int W_ROW[3] = {3, 7, 11};
constexpr int DEPTH_TRANSLATION = 14;
constexpr int W_TRANSLATION = 15;

// The eye distance of window depth z: the sign cleared.
inline float eyeDistance(const PipeState* pipe, float z) {
  return std::fabs((z - pipe->fogDepthOffset) * pipe->fogDepthScale);
}

inline float linearFactor(const PipeState* pipe, float d) {
  // Falls from 256 at the start to 0 at the end: with start 10 and end 20, a distance of 15 gives
  // 5 * 0.1 * 256 = 128. No clamp is applied here, so a distance of 25 gives -128.
  return (pipe->fogEnd - d) * pipe->fogReciprocalRange * FOG_FACTOR_ONE;
}
// e to the power -x is computed as 2 to the power -x * log2(e), so both exponential modes share
// one power routine.
inline float expFactor(const PipeState* pipe, float d) { return warpfFogPowerOfTwo(-(pipe->fogDensity * d) * kLog2E); }
inline float exp2Factor(const PipeState* pipe, float d) {
  const float k = pipe->fogDensity * d;
  return warpfFogPowerOfTwo(-(k * k) * kLog2E);
}

// Must choose the same formula per mode as warpfFogEngine, or fragments drawn as points would fog
// differently from buffer vertices.
float factorOf(const PipeState* pipe, float z) {
  const float d = eyeDistance(pipe, z);
  switch (pipe->fogMode) {
    case GL_LINEAR: return linearFactor(pipe, d);
    case GL_EXP2: return exp2Factor(pipe, d);
    default: return expFactor(pipe, d);
  }
}

float rowLength(const float* m, const int (&row)[3]) {
  // Squaring in double keeps large or tiny matrix elements from overflowing or vanishing before
  // the root is taken.
  const double a = m[row[0]], b = m[row[1]], c = m[row[2]];
  return static_cast<float>(std::sqrt(a * a + b * b + c * c));
}

}  // namespace

float warpfFogPowerOfTwo(float x) {
  // No number (an infinite density at the eye, or a density of no number)
  // fogs wholly, as the exponents below the cut-off do.
  if (!(x > FOG_EXPONENT_CUTOFF)) return 0.0f;
  // Beyond the ceiling every power is beyond the floats: the exponent is
  // held there, so that its integer part stays an integer.
  if (x > FOG_EXPONENT_CEILING) x = FOG_EXPONENT_CEILING;
  // Rounding to nearest keeps r within [-1/2, 1/2], the range the polynomial is meant for. For x =
  // -1.5 the tie goes to n = -2 with r = 0.5, so the result is about 0.25 * 1.414 * 256, or 90.5.
  const float n = std::nearbyint(x);  // to nearest, ties to even
  const float r = x - n;
  const float fraction = 1.0f + r * (kC1 + r * (kC2 + r * kC3));
  return std::ldexp(1.0f, static_cast<int>(n)) * fraction * FOG_FACTOR_ONE;
}

void warpfFogZExp(PipeState* pipe, LONG first, LONG count) {
  const float* z = pipe->windowPlanes[2];
  for (LONG i = first; i < first + count; ++i) pipe->fogFactors[i] = expFactor(pipe, eyeDistance(pipe, z[i]));
}

void warpfFogZExp2(PipeState* pipe, LONG first, LONG count) {
  const float* z = pipe->windowPlanes[2];
  for (LONG i = first; i < first + count; ++i) pipe->fogFactors[i] = exp2Factor(pipe, eyeDistance(pipe, z[i]));
}

void warpfFogZLinear(PipeState* pipe, LONG first, LONG count) {
  const float* z = pipe->windowPlanes[2];
  for (LONG i = first; i < first + count; ++i) pipe->fogFactors[i] = linearFactor(pipe, eyeDistance(pipe, z[i]));
}

// An entry of the run list is read only where a run starts. With 8 vertices, a process count of 5
// at entry 0, a skip of 2 at entry 5 and a process count of 4 at entry 7, vertices 0 to 4 and 7
// get factors.
void warpfFogEngine(PipeState* pipe) {
  const LONG count = static_cast<LONG>(pipe->vertexCount);
  LONG i = 0;
  while (i < count) {
    const ULONG run = pipe->runList[i];
    const LONG p = static_cast<LONG>(run & RUN_PROCESS_MASK);
    const LONG skip = static_cast<LONG>(runSkipCount(run));
    // An entry with neither count ends the list; without this exit i would not advance and the
    // loop would not finish.
    if (p == 0 && skip == 0) break;
    if (p > 0) {
      // A run may reach past the vertex count, so it is cut to the vertices that remain.
      const LONG n = p < count - i ? p : count - i;
      switch (pipe->fogMode) {
        case GL_LINEAR: warpfFogZLinear(pipe, i, n); break;
        case GL_EXP2: warpfFogZExp2(pipe, i, n); break;
        default: warpfFogZExp(pipe, i, n); break;
      }
      i += p;
    } else {
      i += skip;
    }
  }
}

void warpfFogEngineFragment(PipeState* pipe, ClipVertex* vertex) {
  pipe->windowPlanes[2][0] = vertex->z;
  pipe->fogFactors[0] = factorOf(pipe, vertex->z);
  vertex->fog = pipe->fogFactors[0];
}

void warpfBeginChangedFog(GLContext* gc) {
  FrameBufferObject* fb = gc->frameBuffer;
  // With fog off only the board's enable is cleared; the derived terms keep their earlier values
  // until fog is validated again.
  if (!testFlag(gc, CF_FOG)) {
    if (fb != nullptr) KelSetFogEnable(fb, 0);
    return;
  }
  const float* w = gc->prepared.window;
  auto& s = gc->fogSetup;
  if (testFlag(gc, CF_PERSPECTIVE_DEPTH)) {
    const float scale = gc->prepared.depthScale;
    s.depthOffset = w[W_TRANSLATION] * scale + gc->prepared.depthOffset;
    const float length = rowLength(w, W_ROW);
    const float denominator = length != 0.0f ? (-1.0f / length) * scale : 0.0f;
    s.depthScale = denominator != 0.0f ? 1.0f / denominator : 0.0f;
  } else {
    s.depthOffset = w[DEPTH_TRANSLATION];
    const float length = rowLength(w, DEPTH_ROW);
    // Dividing by the row's length undoes the matrix's depth scaling: a row of length 2 gives a
    // scale of 0.5, so a depth of 7 with offset 3 is a distance of 2. A zero row gives scale 0
    // instead of a division by zero.
    s.depthScale = length != 0.0f ? 1.0f / length : 0.0f;
  }
  if (gc->fog.mode == GL_LINEAR) {
    const float range = gc->fog.end - gc->fog.start;
    // With equal start and end the reciprocal is 0, so every finite distance gets factor 0. Only
    // linear mode reads this term, so other modes leave it as it was.
    s.reciprocalRange = range != 0.0f ? 1.0f / range : 0.0f;
  }
  if (fb != nullptr) {
    KelSetFogEnable(fb, 1);
    KelSetFogColor(fb, gc->fog.color[0], gc->fog.color[2], gc->fog.color[1], 0.0f);
  }
}

void warpfInstallFogStage() {
  gPipelineStageSlots.fogEngine = &warpfFogEngine;
  gValidationSlots.fog = &warpfBeginChangedFog;
}
