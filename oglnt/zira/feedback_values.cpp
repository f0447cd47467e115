/*
 * Rebuilds reported vertex values from what the pipeline already holds: window planes, clip
 * records, colours and texture planes. A buffer vertex is read directly by its index. A clipped
 * record is first resolved into one to three source vertices with weights, and its w, colour and
 * texture are then blended from those sources. Both paths share the same helpers for clip
 * coordinates, colour and texture, so cut and uncut vertices follow the same rules. Nothing here
 * writes to the pipe state.
 */
#include "oglnt/zira/feedback_values.h"

#include "GL/gl.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/transform_engine.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace {

struct Clip4 {
  double x, y, z, w;
};

// Clip coordinates (window-scaled) of buffer vertex i through the composite
// matrix.
Clip4 clipOf(const PipeState* pipe, LONG i) {
  // Positions are stored plane by plane, not vertex by vertex: component `plane` of vertex i lies
  // at plane * VERTEX_BUFFER_CAPACITY + i.
  const float* p = pipe->inputPointers.positionPlanes;
  auto at = [p, i](int plane) { return static_cast<double>(p[plane * VERTEX_BUFFER_CAPACITY + i]); };
  const double x = at(PLANE_X), y = at(PLANE_Y), z = at(PLANE_Z);
  // The w plane is read only under this flag; without it the vertex counts as having w = 1.
  const double w = (pipe->bufferFlags & BUFFER_W_NOT_POSITIVE) ? at(PLANE_W) : 1.0;
  const float* m = pipe->composite;
  // The matrix is column-major, so row r takes elements r, 4 + r, 8 + r and 12 + r. The sums are
  // made in double.
  auto row = [&](int r) { return m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] * w; };
  return Clip4{row(0), row(1), row(2), row(3)};
}

bool perspective(const PipeState* pipe) { return (pipe->pipeFlags[0] & PIPE0_PERSPECTIVE) != 0; }

void textureOf(const PipeState* pipe, LONG i, float out[4]) {
  const ULONG* f = pipe->pipeFlags;
  float s, t, r, q;
  // Generated coordinates are taken only when all three flags are set; otherwise the input or
  // current coordinates are used.
  if ((f[2] & PIPE2_TEXGEN) && (f[2] & PIPE2_TEXGEN_GENERAL) && (f[3] & PIPE3_TEXTURING_ACTIVE)) {
    s = pipe->texGenPlanes[0][i], t = pipe->texGenPlanes[1][i];
    r = pipe->texGenPlanes[2][i], q = pipe->texGenPlanes[3][i];
  } else {
    const float* st = pipe->inputPointers.stPlanes;
    const float* rq = pipe->inputPointers.rqPlanes;
    if (pipe->bufferFlags & BUFFER_ST_NONE) {
      s = pipe->currentST[0], t = pipe->currentST[1];
    } else {
      s = st[PLANE_S * VERTEX_BUFFER_CAPACITY + i], t = st[PLANE_T * VERTEX_BUFFER_CAPACITY + i];
    }
    if (pipe->bufferFlags & BUFFER_RQ_ALL) {
      r = rq[PLANE_R * VERTEX_BUFFER_CAPACITY + i], q = rq[PLANE_Q * VERTEX_BUFFER_CAPACITY + i];
    } else {
      // Left unread: every vertex has r = 0 and q = 1.
      r = UNGIVEN_RQ[PLANE_R], q = UNGIVEN_RQ[PLANE_Q];
    }
  }
  if (f[2] & PIPE2_TEXTURE_MATRIX_IDENTITY) {
    out[0] = s, out[1] = t, out[2] = r, out[3] = q;
    return;
  }
  const float* m = pipe->textureMatrix;
  for (int k = 0; k < 4; ++k) out[k] = m[k] * s + m[4 + k] * t + m[8 + k] * r + m[12 + k] * q;
}

// `back` matters only under lighting. Unlit vertices have one colour for both faces, either the
// current colour or four floats per vertex in the input array.
const float* colorOf(const PipeState* pipe, LONG i, bool back) {
  if (pipe->pipeFlags[0] & PIPE0_LIGHTING) return back ? pipe->litColorsBack[i] : pipe->litColorsFront[i];
  if (pipe->bufferFlags & BUFFER_COLOR_NONE) return pipe->currentColor;
  return pipe->inputPointers.colors + 4 * i;
}

// The weights of a clipped record's sources (up to three).
struct SourceWeights {
  LONG index[3];
  double weight[3];
  int count;
};

// A record that coincides with a source vertex takes that vertex with weight 1. A cut line point
// blends its two ends: t0 = 0.25 takes a quarter of src[0] and three quarters of src[1].
SourceWeights weightsOf(const PipeState* pipe, const ClipVertex* r) {
  const LONG* src = pipe->clipSource;
  if (pipe->primitiveMode <= GL_LINE_STRIP) {
    if (r->origin == 0) return SourceWeights{{src[0]}, {1.0}, 1};
    if (r->origin == 1) return SourceWeights{{src[1]}, {1.0}, 1};
    return SourceWeights{{src[0], src[1]}, {r->t0, 1.0 - r->t0}, 2};
  }
  // Below CLIP_POOL_OWN the origin is itself the position in clipSource; from there on the record
  // carries three weights of its own.
  if (r->origin < CLIP_POOL_OWN) return SourceWeights{{src[r->origin]}, {1.0}, 1};
  return SourceWeights{{src[0], src[1], src[2]}, {r->w0, r->w1, r->w2}, 3};
}

}  // namespace

float feedbackWindowX(const PipeState* pipe, float windowX) { return windowX - pipe->drawableLeft - VIEWPORT_X_BIAS; }

// The pipeline's y grows downwards from the drawable's top word (the
// window's lower edge in GL terms), with the viewport's bias subtracted.
float feedbackWindowY(const PipeState* pipe, float windowY) { return pipe->drawableTop - windowY - VIEWPORT_Y_BIAS; }

// Maps 128 to 0.5, 300 to 1 and negative values to 0. A value that is no number fails the first
// comparison and also gives 0.
float feedbackColor(float scaled) {
  const float c = scaled * (1.0f / 256.0f);
  return c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
}

float feedbackDepthOf(const PipeState* pipe, LONG i) {
  if (!perspective(pipe)) return pipe->windowPlanes[2][i];
  // Under perspective the depth plane is not used: depth is recomputed as clip z / w, with 0
  // standing in when w is 0.
  const Clip4 c = clipOf(pipe, i);
  return c.w != 0.0 ? static_cast<float>(c.z / c.w) : 0.0f;
}

float feedbackDepthOfClip(const PipeState* pipe, const ClipVertex* r) {
  if (!perspective(pipe)) return r->z;
  const SourceWeights sw = weightsOf(pipe, r);
  double z = 0.0, w = 0.0;
  for (int k = 0; k < sw.count; ++k) {
    // z and w are blended separately and divided once at the end. Two equally weighted sources
    // with z, w of 2, 2 and 0, 6 give 1 / 4 = 0.25, not the 0.5 that averaging their depths would
    // give.
    const Clip4 c = clipOf(pipe, sw.index[k]);
    z += sw.weight[k] * c.z;
    w += sw.weight[k] * c.w;
  }
  return w != 0.0 ? static_cast<float>(z / w) : 0.0f;
}

FeedbackValues feedbackValuesOf(const PipeState* pipe, LONG i, bool back, LONG colorFrom) {
  FeedbackValues v{};
  v.x = feedbackWindowX(pipe, pipe->windowPlanes[0][i]);
  v.y = feedbackWindowY(pipe, pipe->windowPlanes[1][i]);
  v.z = feedbackDepthOf(pipe, i);
  v.w = static_cast<float>(clipOf(pipe, i).w);
  const float* rgba = colorOf(pipe, colorFrom, back);
  for (int c = 0; c < 4; ++c) v.rgba[c] = feedbackColor(rgba[c]);
  textureOf(pipe, i, v.texture);
  return v;
}

FeedbackValues feedbackValuesOfClip(const PipeState* pipe, const ClipVertex* r) {
  FeedbackValues v{};
  v.x = feedbackWindowX(pipe, r->x);
  v.y = feedbackWindowY(pipe, r->y);
  v.z = feedbackDepthOfClip(pipe, r);
  // Colours are clamped at the vertices, before clipping interpolates them
  // (the board's records carry them unclamped).
  const ULONG f0 = pipe->pipeFlags[0];
  const bool line = pipe->primitiveMode <= GL_LINE_STRIP;
  // Lines never take the back colour. The line test comes first, so clipSource[2] is read only for
  // primitives that have a third source.
  const bool back = !line && (f0 & PIPE0_TWO_SIDED_DIFFERENT) &&
                    (pipe->inputPointers.flagWords[pipe->clipSource[2]] & VERTEX_BACK_FACING);
  const bool flat = (f0 & PIPE0_FLAT_SHADING) != 0;
  const SourceWeights sw = weightsOf(pipe, r);
  double w = 0.0, tex[4] = {0.0, 0.0, 0.0, 0.0}, rgba[4] = {0.0, 0.0, 0.0, 0.0};
  for (int k = 0; k < sw.count; ++k) {
    w += sw.weight[k] * clipOf(pipe, sw.index[k]).w;
    float t[4];
    textureOf(pipe, sw.index[k], t);
    // With flat shading every source supplies the provoking vertex's colour, so the blend returns
    // that one colour as long as the weights sum to 1.
    const float* color = colorOf(pipe, flat ? pipe->clipProvoking : sw.index[k], back);
    for (int c = 0; c < 4; ++c) {
      tex[c] += sw.weight[k] * t[c];
      // Clamping before weighting changes the result: sources of 512 and 0 at half weight each
      // give 0.5, while clamping the blended 256 would give 1.
      rgba[c] += sw.weight[k] * feedbackColor(color[c]);
    }
  }
  v.w = static_cast<float>(w);
  for (int c = 0; c < 4; ++c) {
    v.texture[c] = static_cast<float>(tex[c]);
    v.rgba[c] = static_cast<float>(rgba[c]);
  }
  return v;
}
