#include "oglnt/zira/clipping_stage.h"

#include <cmath>
#include <initializer_list>

#include "GL/gl.h"
#include "oglnt/zira/fpu_precision.h"
#include "oglnt/zira/line_stipple.h"
#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/stage_slots.h"
#include "oglnt/zira/transform_engine.h"
#include "oglnt/zira/triangle_clipper.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace {

enum : ULONG {
  MODE_POINTS,
  MODE_LINES,
  MODE_LINE_LOOP,
  MODE_LINE_STRIP,
  MODE_TRIANGLES,
  MODE_TRIANGLE_STRIP,
  MODE_TRIANGLE_FAN,
  MODE_QUADS,
  MODE_QUAD_STRIP,
  MODE_POLYGON
};

// The mark sets of clip marking.
constexpr ULONG ROUTED_NO_TRIGGER = VERTEX_MARK_CLIP_A | VERTEX_MARK_NO_TRIGGER;    // 0x600
constexpr ULONG CLIP_OWN = VERTEX_MARK_CLIP_COORDS | ROUTED_NO_TRIGGER;             // 0x4600
constexpr ULONG CLIP_OWN_LAST = CLIP_OWN | VERTEX_MARK_CLIP_LAST;                   // 0x6600
constexpr ULONG CLIP_LAST = VERTEX_MARK_CLIP_COORDS | VERTEX_MARK_CLIP_LAST;        // 0x6000
constexpr ULONG USER_PLANE_OUTSIDE = VERTEX_MARKS_RUN_MORE;                         // 0x1E00
constexpr ULONG RESTORE_PACKETS_BYTES_PER_WORD = 8, RESTORE_PACKETS_BYTES = 16;     // two packets
constexpr ULONG CLIPPED_PACKETS_BYTES_PER_WORD = 128, CLIPPED_PACKETS_BYTES = 256;  // thirty-two packets

template <class Fn>
void forEachGroup(const PipeState* pipe, Fn fn) {
  const ULONG* flags = pipe->inputPointers.flagWords;
  const LONG count = static_cast<LONG>(pipe->vertexCount);
  LONG g = 0;
  while (g < count) {
    const LONG length = static_cast<LONG>(flags[g] & VERTEX_FLAG_GROUP_COUNT);
    if (length == 0) break;
    const LONG end = g + length < count ? g + length : count;
    fn(g, end - g);
    g = end;
  }
}

struct Marks {
  ULONG* flags;
  bool outside(LONG i) const { return (flags[i] & VERTEX_OUTSIDE_ANY) != 0; }
  // No plane has all the vertices outside, and some vertex is outside one.
  bool needsClipping(std::initializer_list<LONG> v) const {
    ULONG all = VERTEX_OUTSIDE_ANY, any = 0;
    for (LONG i : v) all &= flags[i], any |= flags[i];
    return (all & VERTEX_OUTSIDE_ANY) == 0 && (any & VERTEX_OUTSIDE_ANY) != 0;
  }
  void unskip(std::initializer_list<LONG> v) const {
    for (LONG i : v) flags[i] &= ~VERTEX_MARK_SKIP;
  }
  bool groupOutside(LONG g, LONG length) const {
    for (LONG i = g; i < g + length; ++i)
      if (outside(i)) return true;
    return false;
  }
};

void markLines(const Marks& m, LONG g, LONG length) {
  for (LONG k = g; k + 1 < g + length; k += 2) {
    if (!m.needsClipping({k, k + 1})) continue;
    m.unskip({k, k + 1});
    m.flags[k] |= CLIP_OWN;
    m.flags[k + 1] |= CLIP_OWN_LAST;
  }
}

void markLineStrip(const Marks& m, LONG g, LONG length) {
  for (LONG k = g; k + 1 < g + length; ++k) {
    if (!m.needsClipping({k, k + 1})) continue;
    m.unskip({k, k + 1});
    m.flags[k] |= VERTEX_MARK_CLIP_COORDS;
    m.flags[k + 1] |= CLIP_OWN_LAST;
  }
}

void markTriangles(const Marks& m, LONG g, LONG length) {
  for (LONG k = g; k + 2 < g + length; k += 3) {
    if (!m.needsClipping({k, k + 1, k + 2})) continue;
    m.unskip({k, k + 1, k + 2});
    m.flags[k] |= CLIP_OWN;
    m.flags[k + 1] |= CLIP_OWN;
    m.flags[k + 2] |= CLIP_OWN_LAST;
  }
}

void markTriangleStrip(const Marks& m, LONG g, LONG length) {
  if (!m.groupOutside(g, length)) return;
  for (LONG k = g + 2; k < g + length; ++k) {
    if (!m.needsClipping({k - 2, k - 1, k})) continue;
    if (!m.outside(k)) {
      if (m.outside(k - 2)) m.flags[k - 2] |= ROUTED_NO_TRIGGER;
      if (m.outside(k - 1)) m.flags[k - 1] |= ROUTED_NO_TRIGGER;
    }
    m.flags[k] |= ROUTED_NO_TRIGGER;
    m.unskip({k - 2, k - 1, k});
    m.flags[k - 2] |= VERTEX_MARK_CLIP_COORDS;
    m.flags[k - 1] |= VERTEX_MARK_CLIP_COORDS;
    m.flags[k] |= CLIP_LAST;
  }
}

void markFan(const Marks& m, LONG g, LONG length) {
  if (!m.groupOutside(g, length)) return;
  const LONG c = g, end = g + length;
  m.flags[c] |= VERTEX_MARK_CLIP_COORDS;
  if (m.flags[c] & VERTEX_MARK_CLIP_B) {
    m.unskip({c});
    for (LONG k = c + 1; k < end; ++k) m.flags[k] |= ROUTED_NO_TRIGGER;
    for (LONG k = c + 1; k + 1 < end; ++k) {
      if (!m.needsClipping({c, k, k + 1})) continue;
      m.unskip({k, k + 1});
      m.flags[k] |= VERTEX_MARK_CLIP_COORDS;
      m.flags[k + 1] |= CLIP_LAST;
    }
    return;
  }
  for (LONG k = c + 1; k + 1 < end; ++k) {
    m.unskip({k});
    if (!m.needsClipping({c, k, k + 1})) continue;
    m.unskip({k, k + 1});
    m.flags[k] |= (!m.outside(k) && m.outside(k + 1)) ? VERTEX_MARK_CLIP_COORDS : CLIP_OWN;
    m.flags[k + 1] |= CLIP_OWN_LAST;
  }
  if (length > 1 && (m.flags[c + 1] & VERTEX_MARK_CLIP_A)) m.flags[c] |= VERTEX_MARK_CLIP_A;
}

void markQuads(const Marks& m, LONG g, LONG length) {
  for (LONG k = g; k + 3 < g + length; k += 4) {
    if (!m.needsClipping({k, k + 1, k + 2, k + 3})) continue;
    m.unskip({k, k + 1, k + 2, k + 3});
    for (LONG i = k; i < k + 3; ++i) m.flags[i] |= CLIP_OWN;
    m.flags[k + 3] |= CLIP_OWN_LAST;
  }
}

void markQuadStrip(const Marks& m, LONG g, LONG length) {
  if (!m.groupOutside(g, length)) return;
  for (LONG k = g + 2; k + 1 < g + length; k += 2) {
    if (!m.needsClipping({k - 2, k - 1, k, k + 1})) continue;
    m.unskip({k - 2, k - 1, k, k + 1});
    for (LONG i = k - 2; i <= k; ++i) m.flags[i] |= VERTEX_MARK_CLIP_COORDS;
    m.flags[k + 1] |= CLIP_LAST;
    if (m.outside(k - 2) || m.outside(k - 1)) {
      m.flags[k - 2] |= ROUTED_NO_TRIGGER;
      m.flags[k - 1] |= ROUTED_NO_TRIGGER;
    }
    m.flags[k] |= ROUTED_NO_TRIGGER;
    m.flags[k + 1] |= ROUTED_NO_TRIGGER;
  }
}

bool perspective(const PipeState* pipe) { return (pipe->pipeFlags[0] & PIPE0_PERSPECTIVE) != 0; }

// The triangle clipper's work at 53-bit precision, for the lifetime of the
// object: the x87 control word takes double precision and the caller's word
// comes back at the end. The work itself is a call into another file, which
// the compiler cannot move across the change. Where doubles are computed
// with SSE2 (the x86-64 build) they always have 53 bits and the control word
// governs none of that work, so it is left as it is.
class DoublePrecision {
 public:
#if defined(__SSE2_MATH__)
  DoublePrecision() = default;
#else
  DoublePrecision() : saved_(fpuControlWord()) {
    fpuLoadControlWord(static_cast<uint16_t>((saved_ & ~FPU_PRECISION_CONTROL) | FPU_PRECISION_DOUBLE));
  }
  ~DoublePrecision() { fpuLoadControlWord(saved_); }

 private:
  uint16_t saved_;
#endif
  DoublePrecision(const DoublePrecision&) = delete;
  DoublePrecision& operator=(const DoublePrecision&) = delete;
};

// A record's window position from a buffer vertex's clip coordinates. A W at
// the record's limit was clamped there: the window position and depth of the
// vertex's own W are those its clip transform kept.
void windowFromClip(const PipeState* pipe, LONG i, ClipVertex* r) {
  const ClipCoordinate& c = pipe->clipCoordinates[i];
  if (perspective(pipe) && std::fabs(c.w) >= CLIP_W_LIMIT) {
    r->x = pipe->windowPlanes[0][i];
    r->y = pipe->windowPlanes[1][i];
    r->z = pipe->windowPlanes[2][i];
  } else if (perspective(pipe)) {
    r->x = c.x / c.w;
    r->y = c.y / c.w;
    r->z = c.w * pipe->depthScale + pipe->depthOffset;
  } else {
    r->x = c.x, r->y = c.y, r->z = c.z;
  }
}

// Vertices sent again through the general writer with trigger 0, so that the
// board's windows hold what the next unclipped primitive of the strip or fan
// expects; their colours are those of the facet that follows.
void resend(PipeState* pipe, LONG first, LONG count) {
  if (first < 0) return;
  ULONG* flags = pipe->inputPointers.flagWords;
  ULONG saved[2];
  for (LONG k = 0; k < count; ++k) {
    saved[k] = flags[first + k];
    flags[first + k] |= VERTEX_MARK_NO_TRIGGER;
  }
  float* const colors = pipe->litColors;
  const LONG following = first + count;
  if ((pipe->pipeFlags[0] & PIPE0_TWO_SIDED_DIFFERENT) && following < static_cast<LONG>(pipe->vertexCount) &&
      (flags[following] & VERTEX_BACK_FACING))
    pipe->litColors = &pipe->litColorsBack[0][0];
  warpfOutputSpecialVertexData(pipe, first, count);
  pipe->litColors = colors;
  for (LONG k = 0; k < count; ++k) flags[first + k] = saved[k];
}

// The modes whose triangles carry edge flags.
bool takesEdgeFlags(ULONG mode) { return mode == MODE_TRIANGLES || mode == MODE_QUADS || mode == MODE_POLYGON; }

// The polygon mode of the face the triangle's deciding (third) vertex shows.
ULONG faceModeOf(const PipeState* pipe, LONG i2) {
  return (pipe->inputPointers.flagWords[i2] & VERTEX_BACK_FACING) ? pipe->polygonModeBack : pipe->polygonModeFront;
}

// Quads and quad strips take the offset of the whole quad.
LONG offsetVertexCount(ULONG mode) { return mode == MODE_QUADS || mode == MODE_QUAD_STRIP ? 4 : 3; }

// The ring when the board can draw every record of it, else null. Under a
// projection of almost no extent, or a model-view of rank one, the clip
// coordinates are so large that the rounding of a crossing throws the record
// made there far beyond the window, or makes its position no number: GL
// leaves such a primitive to precision, and it is dropped. Selection and
// feedback take the positions as they are.
ClipVertex* placedOnBoard(const PipeState* pipe, ClipVertex* ring) {
  if (ring == nullptr || (pipe->pipeFlags[0] & (PIPE0_SELECTION | PIPE0_FEEDBACK))) return ring;
  const ClipVertex* r = ring;
  do {
    // The depth as it is sent, with the facet's offset.
    const float z = r->z + pipe->polygonOffsetDepth;
    if (!(std::fabs(r->x) <= BOARD_POSITION_LIMIT) || !(std::fabs(r->y) <= BOARD_POSITION_LIMIT) || !finiteFloat(z))
      return nullptr;
    r = r->next;
  } while (r != ring);
  return ring;
}

void clipAndSendTriangle(PipeState* pipe, ULONG edgeMarks[3], LONG i0, LONG i1, LONG i2, LONG provoking) {
  pipe->clipSource[0] = i0, pipe->clipSource[1] = i1, pipe->clipSource[2] = i2;
  pipe->clipProvoking = provoking;
  const ULONG faceMode = faceModeOf(pipe, i2);
  if ((pipe->pipeFlags[0] & PIPE0_POLYGON_OFFSET) && gPipelineStageSlots.calcPolyOffset != nullptr)
    gPipelineStageSlots.calcPolyOffset(pipe, i0, i1, i2, faceMode, offsetVertexCount(pipe->primitiveMode));
  if (takesEdgeFlags(pipe->primitiveMode)) warpfClipEdgeFlags(pipe, edgeMarks, i0, i1, i2);
  ClipVertex* ring = nullptr;
  warpfClipTriangle(pipe, &ring, edgeMarks, i0, i1, i2);
  if (ring != nullptr) {
    warpfInterpolateVertsTriClip(pipe, ring, i0, i1, i2, provoking);
    if (faceMode == GL_POINT || faceMode == GL_LINE) warpfSetNewVertClipFlags(pipe, ring, faceMode, edgeMarks);
  }
  warpfOutputVertsClip(pipe, placedOnBoard(pipe, ring));
  // The offset belongs to this facet alone.
  pipe->polygonOffsetDepth = 0.0f;
}

void clipAndSendLine(PipeState* pipe, LONG i0, LONG i1) {
  pipe->clipSource[0] = i0, pipe->clipSource[1] = i1, pipe->clipSource[2] = i1;
  pipe->clipProvoking = i1;
  ClipVertex* ring = nullptr;
  warpfClipLine(pipe, &ring, i0, i1);
  if (ring != nullptr) warpfInterpolateVertsLineClip(pipe, ring, i0, i1);
  warpfOutputVertsClip(pipe, placedOnBoard(pipe, ring));
}

// The last vertex of the polygon that holds `index`.
bool lastOfGroup(const PipeState* pipe, LONG g, LONG index) {
  const LONG length = static_cast<LONG>(pipe->inputPointers.flagWords[g] & VERTEX_FLAG_GROUP_COUNT);
  return index == g + length - 1 || index == static_cast<LONG>(pipe->vertexCount) - 1;
}

// Drops a ring whose writer is not built, counting its records.
void dropRing(PipeState* pipe, const ClipVertex* ring) {
  const ClipVertex* r = ring;
  do {
    ++pipe->droppedVertices;
    r = r->next;
  } while (r != ring);
}

// Room for `bytesPerWord` x n + `bytes` before the hard limit, made by a
// submission where it is short; false when there is no room and nothing to
// submit through.
bool makeRoom(PipeState* pipe, ULONG bytesPerWord, ULONG bytes) {
  const ULONG_PTR need = static_cast<ULONG_PTR>(bytesPerWord) * pipe->format.dataWords + bytes;
  if (pipe->dma.hardLimit >= reinterpret_cast<ULONG_PTR>(pipe->dma.W) + need) return true;
  return warpfFlushMidBuffer(pipe);
}

}  // namespace

void warpfClipPlaneEngine(PipeState* pipe) {
  ULONG* flags = pipe->inputPointers.flagWords;
  const LONG count = static_cast<LONG>(pipe->vertexCount);
  for (LONG i = 0; i < count; ++i) {
    for (int u = 0; u < USER_CLIP_PLANES && pipe->userPlanes[u].enabled; ++u) {
      if (!(userPlaneValue<float>(pipe, pipe->userPlanes[u], i) < 0.0f)) continue;
      flags[i] |= (VERTEX_USER_PLANE_0 << u) | USER_PLANE_OUTSIDE;
      // A user plane never discards the buffer whole.
      pipe->andOutcode = 0;
      pipe->statusWord |= STATUS_CLIP_NEEDED;
    }
  }
}

void warpfSetClipVerts(PipeState* pipe) {
  ULONG& f0 = pipe->pipeFlags[0];
  // Clipped vertices cannot take normals turned towards their facet: two
  // passes instead.
  if (f0 & PIPE0_TWO_SIDED_EQUAL) f0 = (f0 & ~PIPE0_TWO_SIDED_EQUAL) | PIPE0_TWO_SIDED_DIFFERENT;
  const Marks m{pipe->inputPointers.flagWords};
  const ULONG mode = pipe->primitiveMode;
  forEachGroup(pipe, [&](LONG g, LONG length) {
    switch (mode) {
      case MODE_LINES: markLines(m, g, length); break;
      case MODE_LINE_LOOP:
      case MODE_LINE_STRIP: markLineStrip(m, g, length); break;
      case MODE_TRIANGLES: markTriangles(m, g, length); break;
      case MODE_TRIANGLE_STRIP: markTriangleStrip(m, g, length); break;
      case MODE_TRIANGLE_FAN:
      case MODE_POLYGON: markFan(m, g, length); break;
      case MODE_QUADS: markQuads(m, g, length); break;
      case MODE_QUAD_STRIP: markQuadStrip(m, g, length); break;
      default: break;  // an outside point keeps its skip mark
    }
  });
  const LONG count = static_cast<LONG>(pipe->vertexCount);
  for (LONG i = 0; i < count; ++i)
    if (m.flags[i] & VERTEX_MARK_CLIP_COORDS) warpfTransformForClip(pipe, i);
}

void warpfClipTriangle(PipeState* pipe, ClipVertex** ring, const ULONG edgeMarks[3], LONG i0, LONG i1, LONG i2) {
  *ring = nullptr;
  if (pipe->inputPointers.flagWords[i2] & VERTEX_FACET_CULLED) return;
  [[maybe_unused]] const DoublePrecision precision;
  *ring = warpfClipTriangleRing(pipe, edgeMarks, i0, i1, i2);
}

void warpfInterpolateVertsTriClip(PipeState* pipe, ClipVertex* ring, LONG i0, LONG i1, LONG i2, LONG provoking) {
  [[maybe_unused]] const DoublePrecision precision;
  warpfInterpolateTriangleRing(pipe, ring, i0, i1, i2, provoking);
}

void warpfClipLine(PipeState* pipe, ClipVertex** ring, LONG i0, LONG i1) {
  const ULONG* flags = pipe->inputPointers.flagWords;
  const bool persp = perspective(pipe);
  const ULONG marks = flags[i0] | flags[i1];
  *ring = nullptr;
  if (!persp && (marks & OUTCODE_W_SMALL)) return;
  ClipVertex* P = &pipe->clipPool[0];
  ClipVertex* Q = &pipe->clipPool[1];
  P->t0 = 1.0, P->origin = 0, P->flags = 0;
  Q->t0 = 0.0, Q->origin = 1, Q->flags = 0;
  P->next = P->previous = Q;
  Q->next = Q->previous = P;
  // A point of the line is t·v(i0) + (1 - t)·v(i1), in single precision.
  float tP = 1.0f, tQ = 0.0f;
  // The line keeps the part where the plane's value is at least 0: it is
  // dropped only when both ends lie below 0, so a line lying in a plane of
  // the closed volume is drawn.
  auto cut = [&](float d0, float d1) {
    const float fP = d1 + tP * (d0 - d1), fQ = d1 + tQ * (d0 - d1);
    const bool pOut = !(fP >= 0.0f), qOut = !(fQ >= 0.0f);
    if (pOut && qOut) return false;
    if (!pOut && !qOut) return true;
    const float t0 = -d1 / (d0 - d1);
    if (pOut) {
      tP = t0;
      P->origin = CLIP_VERTEX_MADE;
    } else {
      tQ = t0;
      Q->origin = CLIP_VERTEX_MADE;
    }
    return true;
  };
  const ClipCoordinate* const ends[2] = {&pipe->clipCoordinates[i0], &pipe->clipCoordinates[i1]};
  ULONG wanted = marks;
  for (int p = 0; p < VIEW_PLANE_COUNT; ++p) {
    const ULONG ask = p == VIEW_PLANE_NEAR ? nearPlaneOutcodes(persp) : kViewPlaneOutcode[p];
    if (!(wanted & ask)) continue;
    const float before = tP - tQ;
    float d[2];
    viewPlaneValues(pipe, p, ends, persp, d);
    if (!cut(d[0], d[1])) return;
    if (p == VIEW_PLANE_NEAR && tP - tQ != before) wanted |= VIEW_SIDE_PLANES;
  }
  if (marks & VERTEX_USER_PLANES) {
    for (int u = 0; u < USER_CLIP_PLANES && pipe->userPlanes[u].enabled; ++u) {
      const UserClipPlane& plane = pipe->userPlanes[u];
      if (!cut(userPlaneValue<float>(pipe, plane, i0), userPlaneValue<float>(pipe, plane, i1))) return;
    }
  }
  P->t0 = tP;
  Q->t0 = tQ;
  *ring = P;
}

void warpfInterpolateVertsLineClip(PipeState* pipe, ClipVertex* ring, LONG i0, LONG i1) {
  const ULONG f0 = pipe->pipeFlags[0];
  const bool persp = (f0 & PIPE0_PERSPECTIVE) != 0;
  const bool flat = (f0 & PIPE0_FLAT_SHADING) != 0;
  const float* c0 = clipColorOf(pipe, i0, false);
  const float* c1 = clipColorOf(pipe, i1, false);
  const ClipCoordinate& a = pipe->clipCoordinates[i0];
  const ClipCoordinate& b = pipe->clipCoordinates[i1];
  const float(*tex)[VERTEX_BUFFER_CAPACITY] = pipe->texturePlanes;
  const float* fog = pipe->fogFactors;
  ClipVertex* r = ring;
  for (int k = 0; k < 2; ++k, r = r->next) {
    if (r->origin < 2) {
      const LONG i = r->origin == 0 ? i0 : i1;
      r->x = pipe->windowPlanes[0][i];
      r->y = pipe->windowPlanes[1][i];
      r->z = pipe->windowPlanes[2][i];
      const float* rgba = flat ? c1 : (r->origin == 0 ? c0 : c1);
      r->red = rgba[0], r->green = rgba[1], r->blue = rgba[2], r->alpha = rgba[3];
      r->fog = fog[i];
      r->u = tex[0][i];
      r->v = tex[1][i];
    } else {
      const float t = static_cast<float>(r->t0), s = 1.0f - t;
      auto mix = [t, s](float v0, float v1) { return t * v0 + s * v1; };
      const float X = mix(a.x, b.x), Y = mix(a.y, b.y);
      if (persp) {
        const float W = mix(a.w, b.w);
        r->x = X / W;
        r->y = Y / W;
        r->z = W * pipe->depthScale + pipe->depthOffset;
      } else {
        r->x = X, r->y = Y, r->z = mix(a.z, b.z);
      }
      const float* rgba0 = flat ? c1 : c0;
      r->red = mix(rgba0[0], c1[0]);
      r->green = mix(rgba0[1], c1[1]);
      r->blue = mix(rgba0[2], c1[2]);
      r->alpha = mix(rgba0[3], c1[3]);
      r->fog = mix(fog[i0], fog[i1]);
      r->u = mix(tex[0][i0], tex[0][i1]);
      r->v = mix(tex[1][i0], tex[1][i1]);
    }
    r->windowAddress = pipe->vertexWindows[k];
    r->trigger = k == 0 ? 0 : pipe->triggerTemplate[TRIGGER_LINE];
  }
}

void warpfClipEdgeFlags(PipeState* pipe, ULONG edgeMarks[3], LONG i0, LONG i1, LONG i2) {
  const ULONG bf = pipe->bufferFlags;
  if (!(bf & (BUFFER_EDGE_FLAGS | BUFFER_EDGES_OFF))) return;
  const ULONG* values = pipe->inputPointers.edgeFlagValues;
  const LONG v[3] = {i0, i1, i2};
  for (int k = 0; k < 3; ++k) {
    const bool off = (bf & BUFFER_EDGES_OFF) || values == nullptr || !givenBit(values, static_cast<int>(v[k]));
    if (!off) continue;
    edgeMarks[k] |= CLIP_EDGE_START_OFF;
    edgeMarks[(k + 1) % 3] |= CLIP_EDGE_END_OFF;
  }
}

void warpfSetNewVertClipFlags(PipeState*, ClipVertex* ring, ULONG facePolygonMode, const ULONG edgeMarks[3]) {
  if (facePolygonMode != GL_POINT && facePolygonMode != GL_LINE) return;
  const bool pointMode = facePolygonMode == GL_POINT;
  // Which edge of the triangle each record lies on. A record made on an
  // edge has the weight of the opposite vertex 0, up to the rounding of
  // 1 - a - b.
  constexpr double ON_EDGE = 1e-9;
  ULONG fresh = CLIP_EDGE_FIRST_INSIDE;
  ClipVertex* r = ring;
  do {
    if (r->origin < CLIP_POOL_OWN) {
      r->edgeId = r->origin;
    } else if (std::fabs(r->w0) < ON_EDGE) {
      r->edgeStart = 1, r->edgeEnd = 2, r->edgeId = CLIP_EDGE_P1_P2;
    } else if (std::fabs(r->w1) < ON_EDGE) {
      r->edgeStart = 2, r->edgeEnd = 0, r->edgeId = CLIP_EDGE_P2_P0;
    } else if (std::fabs(r->w2) < ON_EDGE) {
      r->edgeStart = 0, r->edgeEnd = 1, r->edgeId = CLIP_EDGE_P0_P1;
    } else {
      r->edgeId = fresh++;
    }
    r = r->next;
  } while (r != ring);
  auto isNew = [](const ClipVertex* v) { return v->origin == CLIP_VERTEX_MADE; };
  auto weight = [](const ClipVertex* v, ULONG k) { return k == 0 ? v->w0 : k == 1 ? v->w1 : v->w2; };
  auto setLow = [](ClipVertex* v, ULONG low) { v->flags = (v->flags & ~CLIP_EDGE_MARKS) | (low & CLIP_EDGE_MARKS); };
  r = ring;
  do {
    ClipVertex* s = r;
    r = r->next;
    if (!isNew(s)) continue;
    const ClipVertex* prev = s->previous;
    const ClipVertex* next = s->next;
    // The marks of the edge's start or end vertex, as this record's weight
    // of the start vertex compares with a neighbour's on the same edge.
    auto byWeight = [&](const ClipVertex* other) {
      return weight(s, s->edgeStart) >= weight(other, s->edgeStart) ? edgeMarks[s->edgeStart] : edgeMarks[s->edgeEnd];
    };
    if (s->edgeId >= CLIP_EDGE_FIRST_INSIDE) {
      setLow(s, 0);
    } else if (!isNew(next) && next->origin == s->edgeEnd) {
      ULONG low = edgeMarks[s->edgeStart];
      if (pointMode && (edgeMarks[s->edgeEnd] & CLIP_EDGE_END_INTERNAL)) low |= CLIP_EDGE_START_INTERNAL;
      if (!pointMode && isNew(prev) && prev->edgeId != s->edgeId) low = 0;
      setLow(s, low);
    } else if (!isNew(prev) && prev->origin == s->edgeStart) {
      ULONG low = edgeMarks[s->edgeEnd];
      if (pointMode && isNew(next)) low = (low & CLIP_EDGE_END_INTERNAL) ? low | CLIP_EDGE_START_INTERNAL : 0;
      setLow(s, low);
    } else if (pointMode) {
      if (isNew(next) && next->edgeId == s->edgeId)
        setLow(s, byWeight(next));
      else if (isNew(prev) && prev->edgeId == s->edgeId)
        setLow(s, isNew(next) ? 0 : byWeight(prev));
      else
        setLow(s, 0);
    } else {
      setLow(s, isNew(prev) && prev->edgeId == s->edgeId ? byWeight(prev) : 0);
    }
  } while (r != ring);
}

void warpfOutputVertsClip(PipeState* pipe, ClipVertex* ring) {
  if (pipe->dma.W == nullptr) return;
  if (ring == nullptr) {
    makeRoom(pipe, RESTORE_PACKETS_BYTES_PER_WORD, RESTORE_PACKETS_BYTES);
    return;
  }
  if (!makeRoom(pipe, CLIPPED_PACKETS_BYTES_PER_WORD, CLIPPED_PACKETS_BYTES)) {
    dropRing(pipe, ring);
    return;
  }
  const ULONG f0 = pipe->pipeFlags[0];
  const ULONG mode = pipe->primitiveMode;
  const PipelineStageSlots& s = gPipelineStageSlots;
  ClipRingWriter writer = nullptr;
  if (f0 & PIPE0_SELECTION) {
    writer = s.outputToSelectionBuffer;
  } else if (f0 & PIPE0_FEEDBACK) {
    writer = s.outputToFeedbackBuffer;
  } else if (f0 & (PIPE0_POLYGON_MODE_NOT_FILL | PIPE0_POLYGON_OFFSET)) {
    writer = &warpfOutputPolymodeClip;
  } else if ((f0 & PIPE0_LINE_STIPPLE_ACTIVE) && mode >= MODE_LINES && mode <= MODE_LINE_STRIP) {
    writer = s.outputLineStippleClip;
  } else {
    outputClipRing(pipe, ring);
    return;
  }
  if (writer != nullptr)
    writer(pipe, ring);
  else
    dropRing(pipe, ring);
}

void warpfOutputPolymodeClip(PipeState* pipe, ClipVertex* ring) {
  const ULONG faceMode = (ring->flags & VERTEX_BACK_FACING) ? pipe->polygonModeBack : pipe->polygonModeFront;
  if (gPipelineStageSlots.setPrimitiveTrigger != nullptr) gPipelineStageSlots.setPrimitiveTrigger(pipe, faceMode);
  auto send = [pipe](const ClipVertex* r, int window, ULONG trigger) {
    ClipVertex v = *r;
    v.windowAddress = pipe->vertexWindows[window];
    v.trigger = trigger;
    warpfOutputClip(pipe, &v);
  };
  const ClipVertex* r = ring;
  if (faceMode == GL_POINT) {
    // A point of a diagonal or of an edge whose flag is off is not drawn.
    const ULONG point = pipe->triggerTemplate[TRIGGER_POINT];
    do {
      send(r, 0, (r->flags & (CLIP_EDGE_START_INTERNAL | CLIP_EDGE_START_OFF)) ? 0 : point);
      r = r->next;
    } while (r != ring);
  } else if (faceMode == GL_LINE) {
    // Each edge of the outline: its start to window 0, its end to window 1
    // drawing the line unless the edge is a diagonal or its flag is off. With
    // line stipple the edge is stippled instead, the pattern starting at the
    // outline's first edge and running on round it; a diagonal or an edge
    // whose flag is off still moves the pattern on.
    const ULONG line = pipe->triggerTemplate[TRIGGER_LINE];
    const bool stippled = (pipe->pipeFlags[0] & PIPE0_LINE_STIPPLE_ACTIVE) != 0;
    if (stippled) pipe->pipeFlags[1] |= PIPE1_STIPPLE_RESTART;
    do {
      const ClipVertex* end = r->next;
      const ULONG trigger = (end->flags & (CLIP_EDGE_END_INTERNAL | CLIP_EDGE_END_OFF)) ? 0 : line;
      if (stippled) {
        warpfLineStipple(pipe, trigger, warpfStippleEndOfClip(*r, pipe->vertexWindows[0]),
                         warpfStippleEndOfClip(*end, pipe->vertexWindows[1]));
      } else {
        send(r, 0, 0);
        send(end, 1, trigger);
      }
      r = end;
    } while (r != ring);
  } else {
    outputClipRing(pipe, ring);
  }
}

void warpfRestoreHWVert0(PipeState* pipe, LONG index) {
  ClipVertex* r = &pipe->restoreRecord;
  windowFromClip(pipe, index, r);
  const float* rgba;
  if (pipe->pipeFlags[0] & PIPE0_LIGHTING)
    rgba = pipe->litColors + 4 * index;
  else if (pipe->bufferFlags & BUFFER_COLOR_NONE)
    rgba = pipe->currentColor;
  else
    rgba = pipe->inputPointers.colors + 4 * index;
  r->red = rgba[0], r->green = rgba[1], r->blue = rgba[2], r->alpha = rgba[3];
  r->fog = pipe->fogFactors[index];
  r->u = pipe->texturePlanes[0][index];
  r->v = pipe->texturePlanes[1][index];
  r->trigger = 0;
  r->windowAddress = pipe->vertexWindows[0];
  warpfOutputClip(pipe, r);
}

void warpfClipEngine(PipeState* pipe, LONG i) {
  const ULONG mode = pipe->primitiveMode;
  const ULONG* flags = pipe->inputPointers.flagWords;
  ULONG marks[3] = {0, 0, 0};
  switch (mode) {
    case MODE_LINES:
      if (i >= 1) clipAndSendLine(pipe, i - 1, i);
      break;
    case MODE_LINE_LOOP:
    case MODE_LINE_STRIP:
      if (i < 1) break;
      clipAndSendLine(pipe, i - 1, i);
      warpfOutputSpecialVertexData(pipe, i, 1);  // its no-trigger mark gives trigger 0
      break;
    case MODE_TRIANGLES:
      if (i >= 2) clipAndSendTriangle(pipe, marks, i - 2, i - 1, i, i);
      break;
    case MODE_TRIANGLE_STRIP:
      if (i < 2) break;
      clipAndSendTriangle(pipe, marks, i - 2, i - 1, i, i);
      resend(pipe, i - 1, 2);
      break;
    case MODE_TRIANGLE_FAN: {
      const LONG g = warpfFindVertexZero(pipe, i);
      if (i - g < 2) break;
      clipAndSendTriangle(pipe, marks, g, i - 1, i, i);
      warpfRestoreHWVert0(pipe, g);
      resend(pipe, i, 1);
      break;
    }
    case MODE_QUADS: {
      if (i < 3) break;
      ULONG first[3] = {CLIP_EDGE_END_INTERNAL, 0, CLIP_EDGE_START_INTERNAL};
      clipAndSendTriangle(pipe, first, i - 3, i - 2, i - 1, i);
      ULONG second[3] = {CLIP_EDGE_START_INTERNAL, CLIP_EDGE_END_INTERNAL, 0};
      clipAndSendTriangle(pipe, second, i - 3, i - 1, i, i);
      break;
    }
    case MODE_QUAD_STRIP: {
      if (i < 3) break;
      const ULONG diagonal = (flags[i - 1] & VERTEX_MARK_CLIP_B) ? CLIP_EDGE_END_INTERNAL
                                                                 : CLIP_EDGE_START_INTERNAL | CLIP_EDGE_END_INTERNAL;
      ULONG first[3] = {0, 0, diagonal};
      clipAndSendTriangle(pipe, first, i - 3, i - 2, i - 1, i);
      ULONG second[3] = {CLIP_EDGE_START_INTERNAL, CLIP_EDGE_END_INTERNAL, 0};
      clipAndSendTriangle(pipe, second, i - 2, i - 1, i, i);
      resend(pipe, i - 1, 2);
      break;
    }
    case MODE_POLYGON: {
      const LONG g = warpfFindVertexZero(pipe, i);
      if (i - g < 2) break;
      if (i - 1 == g + 1) {
        marks[0] = CLIP_EDGE_END_INTERNAL;
      } else {
        marks[0] = CLIP_EDGE_START_INTERNAL | CLIP_EDGE_END_INTERNAL;
        marks[1] = CLIP_EDGE_END_INTERNAL;
      }
      if (lastOfGroup(pipe, g, i)) marks[0] &= ~CLIP_EDGE_END_INTERNAL;
      clipAndSendTriangle(pipe, marks, g, i - 1, i, g);
      warpfRestoreHWVert0(pipe, g);
      resend(pipe, i, 1);
      break;
    }
    default: break;
  }
}
