// The primitives that feedback and selection see in a slice of a processed
// buffer, in GL order: points, lines and the facets (triangles) of the
// polygon modes, each facet with the vertex that carries its facing and
// culling marks, the edges that bound the GL polygon it belongs to and the
// edge flags of triangles, quads and polygons. Culled facets and
// primitives that the output runs send without a trigger (wholly outside
// one plane) are left out.
#pragma once
#include "GL/gl.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/transform_engine.h"
#include "oglnt/zira/vertex_input_buffer.h"
#include "win32/win32_types.h"

// One facet: vertices v[0..2] in GL order; edge k runs from v[k] to
// v[(k + 1) % 3] and is drawn in line mode when bit k of `boundary` is set;
// `polygonStart` for the first facet of a GL polygon (quad, polygon,
// triangle).
struct FeedbackFacet {
  LONG v[3];
  LONG carrier;
  ULONG boundary;
  bool polygonStart;
  ULONG mode;
};

// Whether vertex i starts an edge whose edge flag is on (triangles, quads
// and polygons carry edge flags; the other modes draw every edge).
inline bool feedbackEdgeFlagOn(const PipeState* pipe, LONG i) {
  const ULONG bf = pipe->bufferFlags;
  if (!(bf & (BUFFER_EDGE_FLAGS | BUFFER_EDGES_OFF))) return true;
  const ULONG* values = pipe->inputPointers.edgeFlagValues;
  return !(bf & BUFFER_EDGES_OFF) && values != nullptr && givenBit(values, static_cast<int>(i));
}

// The polygon mode of the face a facet shows.
inline ULONG feedbackFaceMode(const PipeState* pipe, LONG carrier) {
  return (pipe->inputPointers.flagWords[carrier] & VERTEX_BACK_FACING) ? pipe->polygonModeBack : pipe->polygonModeFront;
}

// Walks the slice: point(i), line(a, b, stripStart) and facet(FeedbackFacet).
template <class Point, class Line, class Facet>
void walkFeedbackPrimitives(const PipeState* pipe, LONG first, LONG count, Point point, Line line, Facet facet) {
  const ULONG* flags = pipe->inputPointers.flagWords;
  const ULONG mode = pipe->primitiveMode;
  const LONG total = static_cast<LONG>(pipe->vertexCount);
  constexpr ULONG hidden = VERTEX_FACET_CULLED | VERTEX_MARK_NO_TRIGGER;
  // The group (Begin/End) the slice starts in.
  LONG g = warpfFindVertexZero(pipe, first);
  auto groupEnd = [&](LONG start) {
    const LONG length = static_cast<LONG>(flags[start] & VERTEX_FLAG_GROUP_COUNT);
    return length != 0 && start + length < total ? start + length : total;
  };
  LONG end = groupEnd(g);
  auto emit = [&](LONG a, LONG b, LONG c, LONG carrier, ULONG boundary, bool start) {
    if (flags[carrier] & hidden) return;
    FeedbackFacet f{{a, b, c}, carrier, boundary, start, mode};
    facet(f);
  };
  for (LONG k = first; k < first + count && k < total; ++k) {
    if (k != first && (flags[k] & VERTEX_FLAG_GROUP_COUNT) != 0) {
      g = k;
      end = groupEnd(g);
    }
    const LONG p = k - g;
    switch (mode) {
      case GL_POINTS:
        if (!(flags[k] & VERTEX_MARK_NO_TRIGGER)) point(k);
        break;
      case GL_LINES:
        if ((p & 1) && !(flags[k] & VERTEX_MARK_NO_TRIGGER)) line(k - 1, k, false);
        break;
      case GL_LINE_STRIP:
      case GL_LINE_LOOP:
        if (p >= 1 && !(flags[k] & VERTEX_MARK_NO_TRIGGER)) line(k - 1, k, p == 1);
        break;
      case GL_TRIANGLES:
        if (p % 3 == 2) {
          const bool on0 = feedbackEdgeFlagOn(pipe, k - 2), on1 = feedbackEdgeFlagOn(pipe, k - 1),
                     on2 = feedbackEdgeFlagOn(pipe, k);
          emit(k - 2, k - 1, k, k, (on0 ? 1u : 0u) | (on1 ? 2u : 0u) | (on2 ? 4u : 0u), true);
        }
        break;
      case GL_TRIANGLE_STRIP:
        if (p >= 2) {
          // Every second triangle turns round to keep the strip's winding.
          const bool odd = ((p & 1) == 1) != ((flags[g] & VERTEX_STRIP_REVERSED) != 0);
          if (odd)
            emit(k - 1, k - 2, k, k, 7, true);
          else
            emit(k - 2, k - 1, k, k, 7, true);
        }
        break;
      case GL_TRIANGLE_FAN:
        if (p >= 2) emit(g, k - 1, k, k, 7, true);
        break;
      case GL_QUADS:
        if ((p & 3) == 3) {
          const LONG q0 = k - 3, q1 = k - 2, q2 = k - 1, q3 = k;
          const ULONG e0 = feedbackEdgeFlagOn(pipe, q0) ? 1 : 0, e1 = feedbackEdgeFlagOn(pipe, q1) ? 2 : 0;
          const ULONG e2 = feedbackEdgeFlagOn(pipe, q2) ? 1 : 0, e3 = feedbackEdgeFlagOn(pipe, q3) ? 2 : 0;
          emit(q0, q1, q2, q2, e0 | e1, true);
          emit(q2, q3, q0, q3, e2 | e3, (flags[q2] & hidden) != 0);
        }
        break;
      case GL_QUAD_STRIP:
        if (p >= 3 && (p & 1)) {
          // Quad (k - 3, k - 2, k, k - 1) as two triangles.
          emit(k - 1, k - 3, k - 2, k - 1, 1 | 2, true);
          emit(k - 2, k, k - 1, k, 1 | 2, (flags[k - 1] & hidden) != 0);
        }
        break;
      case GL_POLYGON:
        if (p >= 2) {
          ULONG boundary = 2;  // the edge from k - 1 to k
          if (p == 2) boundary |= 1;
          if (k == end - 1) boundary |= 4;
          if (!feedbackEdgeFlagOn(pipe, k - 1)) boundary &= ~2u;
          if (!feedbackEdgeFlagOn(pipe, g)) boundary &= ~1u;
          if (!feedbackEdgeFlagOn(pipe, k)) boundary &= ~4u;
          emit(g, k - 1, k, k, boundary, p == 2);
        }
        break;
      default: break;
    }
  }
}
