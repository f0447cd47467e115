#include "oglnt/zira/polygon_modes.h"

#include <bit>
#include <cmath>

#include "GL/gl.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/dma_ping_pong.h"
#include "oglnt/zira/line_stipple.h"
#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/pipeline_records.h"
#include "oglnt/zira/prim_count.h"
#include "oglnt/zira/slice_colors.h"
#include "oglnt/zira/stage_slots.h"
#include "oglnt/zira/transform_engine.h"
#include "oglnt/zira/validation_slots.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace {

constexpr ULONG PRIM_TRIANGLES = 4, PRIM_TRIANGLE_STRIP = 5, PRIM_TRIANGLE_FAN = 6, PRIM_QUADS = 7, PRIM_QUAD_STRIP = 8,
                PRIM_POLYGON = 9;
constexpr int W0 = 0, W1 = 1;
constexpr ULONG ONE_WORD_PACKET = VERTEX_PACKET_HEADER | 1;

inline ULONG word(float f) { return std::bit_cast<ULONG>(f); }
inline ULONG_PTR addr(const ULONG* p) { return reinterpret_cast<ULONG_PTR>(p); }

inline ULONG groupLength(const PipeState* pipe, LONG i) {
  return pipe->inputPointers.flagWords[i] & VERTEX_FLAG_GROUP_COUNT;
}
inline bool culled(const PipeState* pipe, LONG i) {
  return (pipe->inputPointers.flagWords[i] & VERTEX_MARK_NO_TRIGGER) != 0;
}

// A vertex whose facet the clip engine draws: the output runs pass over it.
inline bool clipRouted(const PipeState* pipe, LONG i) {
  return (pipe->inputPointers.flagWords[i] & VERTEX_MARK_CLIP_A) != 0;
}

// A vertex's edge flag in a buffer whose edge flags were given or are all off.
bool edgeOff(const PipeState* pipe, LONG i) {
  const ULONG bf = pipe->bufferFlags;
  if (bf & BUFFER_EDGES_OFF) return true;
  if (!(bf & BUFFER_EDGE_FLAGS)) return false;
  return !givenBit(pipe->inputPointers.edgeFlagValues, static_cast<int>(i));
}
// Edge flags count for separate triangles, quads and polygons only.
bool usesEdgeFlags(ULONG mode) { return mode == PRIM_TRIANGLES || mode == PRIM_QUADS || mode == PRIM_POLYGON; }

// The DMA packets: the address word one before W, the header at W, the data
// words after it.
ULONG* beginPacket(PipeState* pipe, ULONG address, ULONG dataWords) {
  ULONG* W = pipe->dma.W;
  pipe->dma.lastPacket = W - 2;
  W[-1] = address;
  W[0] = VERTEX_PACKET_HEADER | dataWords;
  return W + 1;
}
void endPacket(PipeState* pipe, ULONG dataWords) {
  pipe->dma.W += dataWords + 2;
  pipe->dma.L = pipe->dma.W - 2;
}

void flushMidBuffer(PipeState* pipe) {
  if (pipe->dmaLink == nullptr) return;
  pipe->dma.flags3 |= CF2_MID_BUFFER_FLUSH;
  warpfFlushPingPongBuffers(pipe->dma, *pipe->dmaLink, FLUSH_MID_BUFFER);
}
// Room before each facet: past the hard limit the buffer is submitted.
void makeRoom(PipeState* pipe) {
  if (addr(pipe->dma.W) >= pipe->dma.hardLimit) flushMidBuffer(pipe);
}

bool workListMode(const PipeState* pipe) {
  return pipe->storage != nullptr && pipe->storage->ThreadMode == MT_MODE_WORKLIST;
}

// The node of each buffer vertex in its mode's ring, from the group's start.
VertexNode* nodeAt(const PipeState* pipe, LONG i, LONG groupStart) {
  VertexNode* node = pipe->ringHeads[pipe->primitiveMode];
  for (LONG k = groupStart; k < i; ++k) node = node->next;
  return node;
}

LONG groupStartOf(const PipeState* pipe, LONG i) {
  if (groupLength(pipe, i) != 0) return i;
  ULONG start = 0, remaining = 0;
  warpfGetPrimCountRemaining(pipe, static_cast<ULONG>(i), &start, &remaining);
  return static_cast<LONG>(start);
}

// The drawing state of the facet being sent.
struct Facet {
  ULONG mode = 0;  // GL_POINT, GL_LINE or GL_FILL; 0 before the first facet
  const TriggerRecord* ring = nullptr;
};

// Takes the face of the facet carried by `carrier`: its polygon mode, the
// stipple status, the trigger ring and the board state; then the offset.
void selectFace(PipeState* pipe, Facet& f, LONG carrier, LONG i0, LONG i1, LONG i2, LONG count) {
  const bool back = (pipe->inputPointers.flagWords[carrier] & VERTEX_BACK_FACING) != 0;
  f.mode = back ? pipe->polygonModeBack : pipe->polygonModeFront;
  if (f.mode == GL_LINE && (pipe->pipeFlags[0] & PIPE0_LINE_STIPPLE_ACTIVE))
    pipe->statusWord |= STATUS_STIPPLE_POLYGON_LINE;
  else
    pipe->statusWord &= ~STATUS_STIPPLE_POLYGON_LINE;
  f.ring = warpfSetPrimitiveTrigger(pipe, f.mode);
  if (pipe->pipeFlags[0] & PIPE0_POLYGON_OFFSET) warpfCalcPolyOffset(pipe, i0, i1, i2, f.mode, count);
}

// A face change inside a strip, fan, quad strip or polygon matters only with
// mixed facing and either differing modes or culling.
bool facesMayDiffer(const PipeState* pipe) {
  return (pipe->statusWord & STATUS_MIXED_FACING) &&
         (pipe->polygonModeFront != pipe->polygonModeBack || (pipe->pipeFlags[0] & CF_CULL_FACE.bit));
}
ULONG faceModeOf(const PipeState* pipe, LONG carrier) {
  return (pipe->inputPointers.flagWords[carrier] & VERTEX_BACK_FACING) ? pipe->polygonModeBack : pipe->polygonModeFront;
}

void send(PipeState* pipe, LONG i, ULONG window, const float* rgba, ULONG trigger) {
  pipe->stages.polymodeVertex(pipe, static_cast<ULONG>(i), window, rgba, trigger);
}

// The trigger of a vertex in point or fill mode: its node's template word
// through the ring record of the node's window.
ULONG nodeTrigger(const Facet& f, const VertexNode* node) {
  const TriggerRecord& r = f.ring[node->vertexIndex];
  return (*node->trigger & r.andMask) | r.orValue;
}

// A vertex outside the view volume or a user clip plane that the clip marks
// left among the vertices sent as they are (the centre of a fan or a
// polygon, a strip's vertex before a clipped triangle): the clip engine draws
// the clipped facets it belongs to, so it is no vertex of any facet drawn
// here. Sent to fill its window, it draws no point.
bool outsideVertex(const PipeState* pipe, LONG i) {
  return (pipe->inputPointers.flagWords[i] & VERTEX_OUTSIDE_ANY) != 0;
}

// The trigger of buffer vertex i of the facet in point or fill mode: none for
// a culled facet, and in point mode none for a vertex whose edge flag is off
// (in the modes that take edge flags) or that lies outside.
ULONG facetVertexTrigger(const PipeState* pipe, const Facet& f, const VertexNode* node, LONG i) {
  if (culled(pipe, i)) return 0;
  if (f.mode == GL_POINT &&
      ((usesEdgeFlags(pipe->primitiveMode) && edgeOff(pipe, i)) || outsideVertex(pipe, i)))
    return 0;
  return nodeTrigger(f, node);
}

// The trigger of an outline line.
ULONG lineTrigger(const PipeState* pipe) {
  const TriggerRecord& r = pipe->triggerRings[TRIGGER_RING_LINE][0];
  return (pipe->triggerTemplate[TRIGGER_TRIANGLE] & ~LINE_TRIGGER_REPLACED & r.andMask) | r.orValue;
}

void restartStipple(PipeState* pipe) { pipe->pipeFlags[1] |= PIPE1_STIPPLE_RESTART; }

// A trigger-only packet: the trigger register of a window.
void triggerOnly(PipeState* pipe, ULONG window, ULONG trigger) {
  ULONG* d = beginPacket(pipe, window + TRIGGER_REGISTER_OFFSET, 1);
  d[0] = trigger;
  endPacket(pipe, 1);
}

// The number (0 to 2) of a vertex window.
int windowNumber(const PipeState* pipe, ULONG window) {
  for (int w = 0; w < VERTEX_WINDOWS; ++w)
    if (pipe->vertexWindows[w] == window) return w;
  return 0;
}

// The windows of the outline lines.
ULONG outlineWindow(const PipeState* pipe, int w) { return pipe->vertexWindows[w]; }

// One facet drawn on its own: used when a face change leaves the windows
// holding what the facet before it needed. Vertices v[0..n-1] in outline
// order; `edge[k]` says whether the edge from v[k] is drawn; `provoking` the
// colour source under flat shading.
void drawLoneFacet(PipeState* pipe, const Facet& f, const SliceColors& c, const LONG* v, int n, const bool* edge,
                   LONG provoking) {
  auto color = [&](LONG i) { return c.at(c.flat ? provoking : i); };
  if (f.mode == GL_LINE) {
    const ULONG t = lineTrigger(pipe);
    send(pipe, v[0], outlineWindow(pipe, W0), color(v[0]), 0);
    for (int k = 1; k <= n; ++k) {
      const LONG i = v[k % n];
      send(pipe, i, outlineWindow(pipe, k % 2), color(i), edge[k - 1] ? t : 0);
    }
    return;
  }
  if (f.mode == GL_POINT) {
    for (int k = 0; k < n; ++k) {
      const TriggerRecord& r = f.ring[k % VERTEX_WINDOWS];
      const bool drawn = edge[k] && !outsideVertex(pipe, v[k]);
      send(pipe, v[k], pipe->vertexWindows[k % VERTEX_WINDOWS], color(v[k]), drawn ? r.orValue : 0);
    }
    return;
  }
  // Filled: a fan of triangles over the windows.
  const ULONG t = pipe->triggerTemplate[TRIGGER_TRIANGLE];
  send(pipe, v[0], pipe->vertexWindows[0], color(v[0]), 0);
  send(pipe, v[1], pipe->vertexWindows[1], color(v[1]), 0);
  for (int k = 2; k < n; ++k) send(pipe, v[k], pipe->vertexWindows[2 - (k % 2)], color(v[k]), t);
}

// ---------------------------------------------------------------------------
// Point and fill modes: every vertex to its own node's window.

// Separate triangles and quads: the face is decided per facet before its
// first vertex.
void drawSeparate(PipeState* pipe, LONG first, LONG count, LONG size) {
  const ULONG mode = pipe->primitiveMode;
  const SliceColors c = sliceColorsOf(pipe);
  const ULONG t = lineTrigger(pipe);
  LONG groupStart = groupStartOf(pipe, first);
  VertexNode* node = nodeAt(pipe, first, groupStart);
  Facet f;
  for (LONG i = first; i < first + count; ++i) {
    if (i != first && groupLength(pipe, i) != 0) {
      groupStart = i;
      node = pipe->ringHeads[mode];
    }
    const LONG k = (i - groupStart) % size;
    const LONG p0 = i - k;
    if (k == 0 || i == first) {
      if (p0 + size > first + count) break;
      makeRoom(pipe);
      restartStipple(pipe);
      const LONG carrier = p0 + 2;
      selectFace(pipe, f, carrier, p0, p0 + 1, p0 + 2, size);
      if (f.mode == GL_LINE) {
        // The outline: P0 to w0, then each next vertex to the other window with
        // the line from the one before, and P0 once more to close it.
        const LONG provoking = p0 + size - 1;
        auto color = [&](LONG v) { return c.at(c.flat ? provoking : v); };
        send(pipe, p0, outlineWindow(pipe, W0), color(p0), 0);
        for (LONG e = 1; e <= size; ++e) {
          const LONG from = p0 + e - 1;
          const LONG to = e == size ? p0 : p0 + e;
          send(pipe, to, outlineWindow(pipe, static_cast<int>(e % 2)), color(to), edgeOff(pipe, from) ? 0 : t);
        }
        i = p0 + size - 1;
        for (LONG skip = k; skip < size; ++skip) node = node->next;
        continue;
      }
    }
    const LONG provoking = p0 + size - 1;
    send(pipe, i, node->windowAddress, c.at(c.flat ? provoking : i), facetVertexTrigger(pipe, f, node, i));
    node = node->next;
  }
  pipe->polygonOffsetDepth = 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------

const TriggerRecord* warpfSetPrimitiveTrigger(PipeState* pipe, ULONG faceMode) {
  ULONG smoothBit = PIPE1_POLYGON_SMOOTH;
  int ring = TRIGGER_RING_FILL;
  if (faceMode == GL_POINT) {
    smoothBit = PIPE1_POINT_SMOOTH;
    ring = TRIGGER_RING_POINT;
  } else if (faceMode == GL_LINE) {
    smoothBit = PIPE1_LINE_SMOOTH;
    ring = TRIGGER_RING_LINE;
  }
  const bool smooth = (pipe->pipeFlags[1] & smoothBit) != 0;
  if (smooth)
    pipe->pipeFlags[0] |= PIPE0_ANTIALIASING;
  else
    pipe->pipeFlags[0] &= ~PIPE0_ANTIALIASING;
  FrameBufferObject* fb = pipe->frameBuffer;
  if (fb != nullptr && !workListMode(pipe)) {
    const ULONG filter = faceMode == GL_FILL ? FILTER_WIDTH_FILL : FILTER_WIDTH_POINT_LINE;
    const float size = faceMode == GL_POINT ? pipe->pointSize : pipe->lineWidth;
    bool differs = fb->antialiasingEnable != (smooth ? 1u : 0u) || fb->filterWidth != filter;
    if (faceMode != GL_FILL) differs = differs || static_cast<LONG>(fb->primitiveSize) != static_cast<LONG>(size);
    if (differs) {
      flushMidBuffer(pipe);
      KelSetAntialiasingEnable(fb, smooth ? 1 : 0, 1);
      if (faceMode == GL_POINT) {
        KelSetPointSize(fb, pipe->pointSize, 1);
        KelSetPointAAFilterWidth(fb, 1);
      } else if (faceMode == GL_LINE) {
        KelSetLineWidth(fb, pipe->lineWidth, 1);
        KelSetLineAAFilterWidth(fb, 1);
      } else {
        KelSetFillAAFilterWidth(fb, 1);
      }
    }
  }
  return pipe->triggerRings[ring];
}

void warpfCalcPolyOffset(PipeState* pipe, LONG i0, LONG i1, LONG i2, ULONG faceMode, LONG count) {
  const ULONG f1 = pipe->pipeFlags[1];
  const ULONG enable = faceMode == GL_POINT  ? PIPE1_OFFSET_POINT
                       : faceMode == GL_LINE ? PIPE1_OFFSET_LINE
                                             : PIPE1_OFFSET_FILL;
  if (!(f1 & enable)) {
    pipe->polygonOffsetDepth = 0.0f;
    return;
  }
  const float units = pipe->polygonOffsetScaledUnits;
  if (!(f1 & PIPE1_OFFSET_SLOPE)) {
    pipe->polygonOffsetDepth = units;
    return;
  }
  const float* x = pipe->windowPlanes[0];
  const float* y = pipe->windowPlanes[1];
  const float* z = pipe->windowPlanes[2];
  const ULONG mode = pipe->primitiveMode;
  double nx = 0.0, ny = 0.0, nz = 0.0;
  bool outline = count >= 4 && (mode == PRIM_QUADS || mode == PRIM_QUAD_STRIP || mode == PRIM_POLYGON);
  // A quad strip's quad is taken from its first vertex; a triangle of the
  // strip that does not start a quad keeps its own plane.
  if (outline && mode == PRIM_QUAD_STRIP &&
      ((i0 - groupStartOf(pipe, i0)) % 2 != 0 || i0 + 3 >= static_cast<LONG>(pipe->vertexCount)))
    outline = false;
  if (outline && i0 + count > static_cast<LONG>(pipe->vertexCount)) outline = false;
  if (!outline) {
    nz = double{y[i0] - y[i1]} * x[i2] + double{y[i1] - y[i2]} * x[i0] + double{y[i2] - y[i0]} * x[i1];
    nx = double{y[i0] - y[i1]} * z[i2] + double{y[i1] - y[i2]} * z[i0] + double{y[i2] - y[i0]} * z[i1];
    ny = double{z[i0] - z[i1]} * x[i2] + double{z[i1] - z[i2]} * x[i0] + double{z[i2] - z[i0]} * x[i1];
  } else {
    // Newell's method over the outline, closing edge included.
    LONG order[VERTEX_BUFFER_CAPACITY];
    LONG n = count;
    if (mode == PRIM_QUAD_STRIP) {
      n = 4;
      order[0] = i0, order[1] = i0 + 1, order[2] = i0 + 3, order[3] = i0 + 2;
    } else {
      for (LONG k = 0; k < n; ++k) order[k] = i0 + k;
    }
    for (LONG k = 0; k < n; ++k) {
      const LONG a = order[k], b = order[(k + 1) % n];
      nx += 0.5 * double{y[a] - y[b]} * double{z[a] + z[b]};
      ny += 0.5 * double{z[a] - z[b]} * double{x[a] + x[b]};
      nz += 0.5 * double{x[a] - x[b]} * double{y[a] + y[b]};
    }
  }
  double dzdx = 0.0, dzdy = 0.0;
  if (nz != 0.0) {
    dzdx = -nx / nz;
    dzdy = -ny / nz;
  }
  pipe->polygonOffsetDepth =
      static_cast<float>(units + double{pipe->polygonOffsetFactor} * std::sqrt(dzdx * dzdx + dzdy * dzdy));
}

void warpfOutputPolyOffset(PipeState* pipe, LONG i, LONG j, ULONG windowA, ULONG windowB) {
  const float* z = pipe->windowPlanes[2];
  ULONG* d = beginPacket(pipe, windowA + DEPTH_REGISTER_OFFSET, 1);
  d[0] = word(z[i] + pipe->polygonOffsetDepth);
  endPacket(pipe, 1);
  d = beginPacket(pipe, windowB + DEPTH_REGISTER_OFFSET, 1);
  d[0] = word(z[j] + pipe->polygonOffsetDepth);
  endPacket(pipe, 1);
}

namespace {

template <ULONG N>
void polymodeVertex(PipeState* pipe, ULONG index, ULONG window, const float* rgba, ULONG trigger) {
  if (pipe->statusWord & STATUS_STIPPLE_POLYGON_LINE) {
    warpfOutputLineStipplePolymode(pipe, index, window, rgba, trigger);
    return;
  }
  ULONG* d = beginPacket(pipe, window + pipe->format.bankOffset + firstRegisterOffset(N), N);
  if constexpr (N == FORMAT_WORDS_TEXTURE) {
    *d++ = word(pipe->texturePlanes[0][index]);
    *d++ = word(pipe->texturePlanes[1][index]);
    *d++ = word(pipe->texturePlanes[2][index]);
  }
  if constexpr (N >= FORMAT_WORDS_FOG) *d++ = word(pipe->fogFactors[index]);
  *d++ = word(rgba[3]);
  *d++ = word(rgba[0]);
  *d++ = word(rgba[1]);
  *d++ = word(rgba[2]);
  *d++ = word(pipe->windowPlanes[0][index]);
  *d++ = word(pipe->windowPlanes[1][index]);
  *d++ = word(pipe->windowPlanes[2][index] + pipe->polygonOffsetDepth);
  *d = trigger;
  endPacket(pipe, N);
}

// Strips, fans and polygons in point and fill modes: the vertices stream
// through their nodes; each facet's offset applies to the vertices it reuses
// too, so their depths are sent again first.
void drawStreamedFilled(PipeState* pipe, LONG first, LONG count) {
  const ULONG mode = pipe->primitiveMode;
  const SliceColors c = sliceColorsOf(pipe);
  LONG groupStart = groupStartOf(pipe, first);
  VertexNode* node = nodeAt(pipe, first, groupStart);
  Facet f;
  const bool offset = (pipe->pipeFlags[0] & PIPE0_POLYGON_OFFSET) != 0;
  // Windows of the vertices last sent: the two a new facet reuses.
  ULONG windowOf[2] = {0, 0};
  LONG vertexOf[2] = {-1, -1};
  auto reuse = [&](LONG i, ULONG w) {
    vertexOf[0] = vertexOf[1];
    windowOf[0] = windowOf[1];
    vertexOf[1] = i;
    windowOf[1] = w;
  };
  // A slice that starts inside a group first sends what its first facet reuses.
  LONG start = first;
  if (groupStart != first && mode == PRIM_TRIANGLE_STRIP) {
    start = first - 2 < groupStart ? groupStart : first - 2;
    node = nodeAt(pipe, start, groupStart);
  } else if (groupStart != first) {
    const LONG carrier = first;
    selectFace(pipe, f, carrier, groupStart, first - 1, first, 3);
    if (f.mode == GL_FILL) {
      send(pipe, groupStart, pipe->vertexWindows[0], c.at(c.flat ? first : groupStart), 0);
      VertexNode* own = nodeAt(pipe, first - 1, groupStart);
      send(pipe, first - 1, own->windowAddress, c.at(c.flat ? first : first - 1), 0);
    }
  }
  LONG fanCentre = groupStart;
  for (LONG i = start; i < first + count; ++i) {
    if (i != start && groupLength(pipe, i) != 0) {
      groupStart = i;
      fanCentre = i;
      node = pipe->ringHeads[mode];
      vertexOf[0] = vertexOf[1] = -1;
    }
    makeRoom(pipe);
    const LONG k = i - groupStart;
    // The facet completed at i (or the group's first, for its first two).
    const LONG carrier = k < 2 ? groupStart + 2 : i;
    if (carrier >= static_cast<LONG>(pipe->vertexCount)) break;
    if (i < first) {
      // A strip's two vertices before the slice only fill their windows for
      // the slice's first facet: the facets they complete were drawn before.
      send(pipe, i, node->windowAddress, c.at(c.flat ? (k < 2 ? carrier : i) : i), 0);
      reuse(i, node->windowAddress);
      node = node->next;
      continue;
    }
    if (k == 0) restartStipple(pipe);
    if (k >= 2 || k == 0 || i == first) {
      const ULONG before = f.mode;
      const LONG a = mode == PRIM_TRIANGLE_STRIP ? carrier - 2 : fanCentre;
      selectFace(pipe, f, carrier, a, carrier - 1, carrier, 3);
      const bool faceChanged = k >= 2 && before != 0 && before != f.mode && facesMayDiffer(pipe);
      if (faceChanged && mode != PRIM_TRIANGLE_STRIP) {
        // The facet reuses the centre and the vertex before it, sent in
        // another mode (an outline leaves them in the outline windows, or,
        // stippled, in no window at all): both go back into their own
        // windows.
        const LONG reused[2] = {fanCentre, i - 1};
        const ULONG windows[2] = {pipe->ringHeads[mode]->windowAddress,
                                  vertexOf[1] == i - 1 ? windowOf[1] : nodeAt(pipe, i - 1, groupStart)->windowAddress};
        const LONG provoking = mode == PRIM_POLYGON ? fanCentre : i;
        for (int r = 0; r < 2; ++r) send(pipe, reused[r], windows[r], c.at(c.flat ? provoking : reused[r]), 0);
        if (f.mode == GL_POINT) {
          for (int r = 0; r < 2; ++r)
            if (!outsideVertex(pipe, reused[r]))
              triggerOnly(pipe, windows[r], f.ring[windowNumber(pipe, windows[r])].orValue);
        }
      } else if (faceChanged && vertexOf[0] >= 0) {
        // The facet reuses two vertices sent in another mode: sent again.
        send(pipe, vertexOf[0], windowOf[0], c.at(c.flat ? i : vertexOf[0]), 0);
        send(pipe, vertexOf[1], windowOf[1], c.at(c.flat ? i : vertexOf[1]), 0);
        if (f.mode == GL_POINT) {
          for (int r = 0; r < 2; ++r)
            if (!outsideVertex(pipe, vertexOf[r]))
              triggerOnly(pipe, windowOf[r], f.ring[windowNumber(pipe, windowOf[r])].orValue);
        }
      } else if (k >= 2 && offset && mode != PRIM_TRIANGLE_STRIP && i != first) {
        // A fan's or polygon's facet reuses its centre and the vertex before
        // it, not the two vertices last streamed. (A slice's first facet
        // inside a group has just had them sent with its offset.)
        const ULONG before = vertexOf[1] == i - 1 ? windowOf[1] : nodeAt(pipe, i - 1, groupStart)->windowAddress;
        warpfOutputPolyOffset(pipe, fanCentre, i - 1, pipe->ringHeads[mode]->windowAddress, before);
      } else if (k >= 2 && offset && vertexOf[0] >= 0) {
        warpfOutputPolyOffset(pipe, vertexOf[0], vertexOf[1], windowOf[0], windowOf[1]);
      }
      if (i == first && groupStart != first && k >= 2 && f.mode == GL_POINT && !culled(pipe, i)) {
        // A slice inside a group, after a facet the clip engine drew or a
        // split of the run: when that facet was not drawn as points, the two
        // vertices this facet reuses draw theirs here.
        const bool pointsBefore = k >= 3 && faceModeOf(pipe, i - 1) == GL_POINT && !culled(pipe, i - 1);
        const LONG reused[2] = {mode == PRIM_TRIANGLE_STRIP ? i - 2 : fanCentre, i - 1};
        for (int r = 0; r < 2 && !pointsBefore; ++r) {
          const LONG v = reused[r];
          if (outsideVertex(pipe, v) || (usesEdgeFlags(mode) && edgeOff(pipe, v))) continue;
          const ULONG window = v == fanCentre && mode != PRIM_TRIANGLE_STRIP ? pipe->ringHeads[mode]->windowAddress
                                                                              : nodeAt(pipe, v, groupStart)->windowAddress;
          const LONG provoking = mode == PRIM_POLYGON ? fanCentre : i;
          send(pipe, v, window, c.at(c.flat ? provoking : v), f.ring[windowNumber(pipe, window)].orValue);
        }
      }
    }
    if (f.mode == GL_LINE) {
      // A lone outline facet inside a strip drawn in another mode.
      const LONG a = mode == PRIM_TRIANGLE_STRIP ? i - 2 : fanCentre;
      if (k >= 2) {
        const LONG v[3] = {a, i - 1, i};
        const bool edge[3] = {true, true, true};
        drawLoneFacet(pipe, f, c, v, 3, edge, mode == PRIM_POLYGON ? fanCentre : i);
      }
      reuse(i, node->windowAddress);
      node = node->next;
      continue;
    }
    const LONG provoking = mode == PRIM_POLYGON ? fanCentre : (k < 2 ? carrier : i);
    send(pipe, i, node->windowAddress, c.at(c.flat ? provoking : i), facetVertexTrigger(pipe, f, node, i));
    reuse(i, node->windowAddress);
    node = node->next;
  }
  pipe->polygonOffsetDepth = 0.0f;
}

// Quad strips in point and fill modes.
void drawQuadStripFilled(PipeState* pipe, LONG first, LONG count) {
  const SliceColors c = sliceColorsOf(pipe);
  LONG groupStart = groupStartOf(pipe, first);
  LONG start = groupStart != first ? (first - 2 < groupStart ? groupStart : first - 2) : first;
  VertexNode* node = nodeAt(pipe, start, groupStart);
  Facet f;
  const bool offset = (pipe->pipeFlags[0] & PIPE0_POLYGON_OFFSET) != 0;
  for (LONG i = start; i < first + count; ++i) {
    if (i != start && groupLength(pipe, i) != 0) {
      groupStart = i;
      node = pipe->ringHeads[pipe->primitiveMode];
    }
    makeRoom(pipe);
    const LONG k = i - groupStart;
    const LONG quad = k < 2 ? groupStart : i - (k % 2) - 2;
    const LONG provoking = k < 2 ? groupStart + 3 : quad + 3;
    if (quad + 3 >= static_cast<LONG>(pipe->vertexCount)) break;
    if (i < first) {
      // The two vertices before the slice only fill their windows for the
      // slice's first quad: the quads they complete were drawn before.
      send(pipe, i, node->windowAddress, c.at(c.flat ? provoking : i), 0);
      node = node->next;
      continue;
    }
    if (k == 0) restartStipple(pipe);
    if ((k % 2 == 0 && k >= 2) || i == first) {
      const ULONG before = f.mode;
      selectFace(pipe, f, quad + 3, quad, quad + 1, quad + 2, 4);
      const bool intoPoints = k >= 2 && before != 0 && before != f.mode && f.mode == GL_POINT;
      if ((k >= 2 && before == GL_LINE && f.mode != GL_LINE) || intoPoints) {
        // The quad before was outlined through windows 0 and 1, or drawn in
        // another mode: the two vertices this quad reuses go back into their
        // own windows, and a quad drawn as points draws theirs too.
        const LONG reused[2] = {quad, quad + 1};
        for (LONG v : reused) {
          const ULONG window = nodeAt(pipe, v, groupStart)->windowAddress;
          send(pipe, v, window, c.at(c.flat ? quad + 3 : v), 0);
        }
        for (LONG v : reused) {
          if (!intoPoints || outsideVertex(pipe, v)) continue;
          const ULONG window = nodeAt(pipe, v, groupStart)->windowAddress;
          triggerOnly(pipe, window, f.ring[windowNumber(pipe, window)].orValue);
        }
      }
      if (k >= 2 && offset)
        warpfOutputPolyOffset(pipe, quad, quad + 1, nodeAt(pipe, quad, groupStart)->windowAddress,
                              nodeAt(pipe, quad + 1, groupStart)->windowAddress);
      if (i == first && i != start && k >= 2 && f.mode == GL_POINT && !culled(pipe, quad + 3)) {
        // A slice inside a group, after a quad the clip engine drew: when that
        // quad was not drawn as points, the two vertices this quad reuses,
        // just sent again with no trigger, draw theirs here.
        const bool pointsBefore = k >= 4 && faceModeOf(pipe, quad + 1) == GL_POINT && !culled(pipe, quad + 1);
        for (LONG v = quad; v < quad + 2 && !pointsBefore; ++v) {
          if (outsideVertex(pipe, v)) continue;
          const ULONG window = nodeAt(pipe, v, groupStart)->windowAddress;
          triggerOnly(pipe, window, f.ring[windowNumber(pipe, window)].orValue);
        }
      }
    }
    if (f.mode == GL_LINE) {
      if (k >= 2 && k % 2 == 1) {
        const LONG v[4] = {quad, quad + 1, quad + 3, quad + 2};
        const bool edge[4] = {true, true, true, true};
        drawLoneFacet(pipe, f, c, v, 4, edge, quad + 3);
      }
      node = node->next;
      continue;
    }
    send(pipe, i, node->windowAddress, c.at(c.flat ? provoking : i), facetVertexTrigger(pipe, f, node, i));
    node = node->next;
  }
  pipe->polygonOffsetDepth = 0.0f;
}

// ---------------------------------------------------------------------------
// Line mode of strips, fans, quad strips and polygons: every edge once, as a
// line between windows 0 and 1.

void drawStripLines(PipeState* pipe, LONG first, LONG count) {
  const SliceColors c = sliceColorsOf(pipe);
  const ULONG t = lineTrigger(pipe);
  const ULONG w0 = outlineWindow(pipe, W0), w1 = outlineWindow(pipe, W1);
  const bool offset = (pipe->pipeFlags[0] & PIPE0_POLYGON_OFFSET) != 0;
  LONG groupStart = groupStartOf(pipe, first);
  Facet f;
  LONG start = groupStart != first ? (first - 2 < groupStart ? groupStart : first - 2) : first;
  bool resumed = start != groupStart;
  for (LONG i = start; i < first + count; ++i) {
    if (i != start && groupLength(pipe, i) != 0) {
      groupStart = i;
      resumed = false;
    }
    makeRoom(pipe);
    const LONG k = i - groupStart;
    if (k >= static_cast<LONG>(pipe->vertexCount)) break;
    auto color = [&](LONG v, LONG provoking) { return c.at(c.flat ? provoking : v); };
    if (k == 0 || (resumed && i == start)) {
      // The first two vertices: to w1 with no trigger, to w0 with the first edge.
      if (i + 2 >= static_cast<LONG>(pipe->vertexCount)) break;
      if (k == 0) restartStipple(pipe);
      selectFace(pipe, f, i + 2, i, i + 1, i + 2, 3);
      if (f.mode != GL_LINE) {
        // A resumed slice goes to the drawer whole: the drawer sends the two
        // vertices before it again itself.
        if (i < first)
          drawStreamedFilled(pipe, first, count);
        else
          drawStreamedFilled(pipe, i, first + count - i);
        return;
      }
      send(pipe, i, w1, color(i, i + 2), 0);
      send(pipe, i + 1, w0, color(i + 1, i + 2), (resumed && i == start) || culled(pipe, i + 2) ? 0 : t);
      ++i;
      continue;
    }
    const ULONG before = f.mode;
    selectFace(pipe, f, i, i - 2, i - 1, i, 3);
    const bool changed = before != f.mode || (facesMayDiffer(pipe) && faceModeOf(pipe, i) != faceModeOf(pipe, i - 1));
    const ULONG tr = culled(pipe, i) ? 0 : t;
    if (f.mode != GL_LINE) {
      const LONG v[3] = {i - 2, i - 1, i};
      const bool edge[3] = {true, true, true};
      drawLoneFacet(pipe, f, c, v, 3, edge, i);
      continue;
    }
    if (changed && facesMayDiffer(pipe)) send(pipe, i - 2, w1, color(i - 2, i), 0);
    if (offset) {
      ULONG* d = beginPacket(pipe, w1 + DEPTH_REGISTER_OFFSET, 1);
      d[0] = word(pipe->windowPlanes[2][i - 2] + pipe->polygonOffsetDepth);
      endPacket(pipe, 1);
    }
    send(pipe, i, w0, color(i, i), tr);
    send(pipe, i - 1, w1, color(i - 1, i), tr);
    if (changed && facesMayDiffer(pipe)) send(pipe, i - 2, w0, color(i - 2, i), tr);
  }
  pipe->polygonOffsetDepth = 0.0f;
}

void drawFanLines(PipeState* pipe, LONG first, LONG count) {
  const SliceColors c = sliceColorsOf(pipe);
  const ULONG t = lineTrigger(pipe);
  const bool offset = (pipe->pipeFlags[0] & PIPE0_POLYGON_OFFSET) != 0;
  LONG groupStart = groupStartOf(pipe, first);
  Facet f;
  LONG start = groupStart != first ? first - 1 : first;
  for (LONG i = start; i < first + count; ++i) {
    if (i != start && groupLength(pipe, i) != 0) groupStart = i;
    makeRoom(pipe);
    const LONG k = i - groupStart;
    const LONG centre = groupStart;
    if (k == 0) {
      if (i + 2 >= static_cast<LONG>(pipe->vertexCount)) break;
      restartStipple(pipe);
      selectFace(pipe, f, i + 2, i, i + 1, i + 2, 3);
      if (f.mode != GL_LINE) {
        drawStreamedFilled(pipe, i, first + count - i);
        return;
      }
      send(pipe, centre, outlineWindow(pipe, W0), c.at(c.flat ? i + 2 : centre), 0);
      send(pipe, i + 1, outlineWindow(pipe, W1), c.at(c.flat ? i + 2 : i + 1), culled(pipe, i + 2) ? 0 : t);
      ++i;
      continue;
    }
    if (i == start && k >= 1) {
      // A slice inside the group: the vertex before it to the window its
      // distance from the centre gives, the centre to the other.
      selectFace(pipe, f, i + 1, centre, i, i + 1, 3);
      send(pipe, i, outlineWindow(pipe, static_cast<int>(k % 2)), c.at(c.flat ? i + 1 : i), 0);
      send(pipe, centre, outlineWindow(pipe, static_cast<int>((k + 1) % 2)), c.at(c.flat ? i + 1 : centre), 0);
      continue;
    }
    selectFace(pipe, f, i, centre, i - 1, i, 3);
    if (f.mode != GL_LINE) {
      const LONG v[3] = {centre, i - 1, i};
      const bool edge[3] = {true, true, true};
      drawLoneFacet(pipe, f, c, v, 3, edge, i);
      continue;
    }
    const ULONG tr = culled(pipe, i) ? 0 : t;
    const int wi = static_cast<int>(k % 2);  // even distance: window 0
    const int wc = 1 - wi;
    if (offset) warpfOutputPolyOffset(pipe, i - 1, centre, outlineWindow(pipe, wc), outlineWindow(pipe, wi));
    send(pipe, i, outlineWindow(pipe, wi), c.at(c.flat ? i : i), tr);
    send(pipe, centre, outlineWindow(pipe, wc), c.at(c.flat ? i : centre), tr);
  }
  pipe->polygonOffsetDepth = 0.0f;
}

void drawQuadStripLines(PipeState* pipe, LONG first, LONG count) {
  const SliceColors c = sliceColorsOf(pipe);
  const ULONG t = lineTrigger(pipe);
  const ULONG w0 = outlineWindow(pipe, W0), w1 = outlineWindow(pipe, W1);
  LONG groupStart = groupStartOf(pipe, first);
  Facet f;
  LONG i = groupStart != first ? (first - 2 < groupStart ? groupStart : first - 2) : first;
  const LONG end = first + count;
  const LONG last = static_cast<LONG>(pipe->vertexCount);
  bool resumed = i != groupStart;
  while (i < end) {
    if (groupLength(pipe, i) != 0) {
      groupStart = i;
      resumed = false;
    }
    makeRoom(pipe);
    const LONG k = i - groupStart;
    if (k == 0 || resumed) {
      if (i + 3 >= last) break;
      if (k == 0) restartStipple(pipe);
      selectFace(pipe, f, i + 3, i, i + 1, i + 2, 4);
      if (f.mode != GL_LINE) {
        // A resumed slice goes to the drawer whole: the drawer sends the two
        // vertices before it again itself.
        if (i < first)
          drawQuadStripFilled(pipe, first, count);
        else
          drawQuadStripFilled(pipe, i, end - i);
        return;
      }
      send(pipe, i, w1, c.at(c.flat ? i + 3 : i), 0);
      if (!resumed) {
        send(pipe, i + 1, w0, c.at(c.flat ? i + 3 : i + 1), culled(pipe, i + 2) ? 0 : t);
      } else {
        send(pipe, i + 1, w0, c.at(c.flat ? i + 3 : i + 1), 0);
      }
      resumed = false;
      i += 2;
      continue;
    }
    // The quad (i-2, i-1, i, i+1).
    if (i + 1 >= last || i + 1 > end) break;
    selectFace(pipe, f, i + 1, i - 2, i - 1, i, 4);
    const LONG provoking = i + 1;
    if (f.mode != GL_LINE) {
      const LONG v[4] = {i - 2, i - 1, i + 1, i};
      const bool edge[4] = {true, true, true, true};
      drawLoneFacet(pipe, f, c, v, 4, edge, provoking);
      i += 2;
      continue;
    }
    const ULONG tQuad = culled(pipe, i + 1) ? 0 : t;
    send(pipe, i, w0, c.at(c.flat ? provoking : i), culled(pipe, i) ? 0 : t);
    send(pipe, i + 1, w1, c.at(c.flat ? provoking : i + 1), tQuad);
    send(pipe, i - 1, w0, c.at(c.flat ? provoking : i - 1), tQuad);
    send(pipe, i, w1, c.at(c.flat ? provoking : i), 0);
    i += 2;
  }
  pipe->polygonOffsetDepth = 0.0f;
}

void drawPolygonLines(PipeState* pipe, LONG first, LONG count) {
  const SliceColors c = sliceColorsOf(pipe);
  const ULONG t = lineTrigger(pipe);
  LONG groupStart = groupStartOf(pipe, first);
  Facet f;
  const LONG end = first + count;
  LONG i = groupStart != first ? first - 1 : first;
  int window = W0;
  while (i < end) {
    if (groupLength(pipe, i) != 0) groupStart = i;
    const LONG length = static_cast<LONG>(groupLength(pipe, groupStart));
    const LONG polygonLast = groupStart + length - 1;
    makeRoom(pipe);
    if (i == groupStart || i == first - 1) {
      if (groupStart + 2 > polygonLast) {
        i = polygonLast + 1;
        continue;
      }
      if (i == groupStart) restartStipple(pipe);
      selectFace(pipe, f, groupStart + 2, groupStart, groupStart + 1, groupStart + 2, length);
      if (f.mode != GL_LINE) {
        drawStreamedFilled(pipe, i, end - i);
        return;
      }
      window = i == groupStart ? W0 : static_cast<int>((i - groupStart) % 2);
      send(pipe, i, outlineWindow(pipe, window), c.at(c.flat ? groupStart : i), 0);
      ++i;
      continue;
    }
    window = 1 - window;
    // The clipped outline of a polygon's first triangle draws the edge from
    // the first vertex to the second itself. (Strips, fans and quad strips
    // already send that line with no trigger, by the mark of the routed
    // vertex after it.)
    const bool firstEdgeClipped = i == groupStart + 1 && i + 1 <= polygonLast && clipRouted(pipe, i + 1);
    const ULONG tr = culled(pipe, i) || edgeOff(pipe, i - 1) || firstEdgeClipped ? 0 : t;
    send(pipe, i, outlineWindow(pipe, window), c.at(c.flat ? groupStart : i), tr);
    if (i == polygonLast) {
      window = 1 - window;
      const ULONG closing = culled(pipe, i) || edgeOff(pipe, i) ? 0 : t;
      send(pipe, groupStart, outlineWindow(pipe, window), c.at(groupStart), closing);
    }
    ++i;
  }
  pipe->polygonOffsetDepth = 0.0f;
}

bool lineModeOnly(const PipeState* pipe) {
  return pipe->polygonModeFront == GL_LINE && (pipe->polygonModeBack == GL_LINE || !facesMayDiffer(pipe));
}

}  // namespace

void warpfOutputPolymodeARGBXYZTVert(PipeState* pipe, ULONG index, ULONG window, const float* color, ULONG trigger) {
  polymodeVertex<FORMAT_WORDS_PLAIN>(pipe, index, window, color, trigger);
}
void warpfOutputPolymodeFARGBXYZTVert(PipeState* pipe, ULONG index, ULONG window, const float* color, ULONG trigger) {
  polymodeVertex<FORMAT_WORDS_FOG>(pipe, index, window, color, trigger);
}
void warpfOutputPolymodeUVKNNNFARGBXYZTVert(PipeState* pipe, ULONG index, ULONG window, const float* color,
                                            ULONG trigger) {
  polymodeVertex<FORMAT_WORDS_TEXTURE>(pipe, index, window, color, trigger);
}

PolymodeWriterChoice warpfPolymodeWriterFor(ULONG dataWords) {
  if (dataWords == FORMAT_WORDS_TEXTURE) return &warpfOutputPolymodeUVKNNNFARGBXYZTVert;
  if (dataWords == FORMAT_WORDS_FOG) return &warpfOutputPolymodeFARGBXYZTVert;
  return &warpfOutputPolymodeARGBXYZTVert;
}

void warpfOutputTriangle(PipeState* pipe, LONG first, LONG count) { drawSeparate(pipe, first, count, 3); }
void warpfOutputQuad(PipeState* pipe, LONG first, LONG count) { drawSeparate(pipe, first, count, 4); }

void warpfOutputTriangleStrip(PipeState* pipe, LONG first, LONG count) {
  if (pipe->polygonModeFront == GL_LINE || pipe->polygonModeBack == GL_LINE)
    drawStripLines(pipe, first, count);
  else
    drawStreamedFilled(pipe, first, count);
}

void warpfOutputTriangleFan(PipeState* pipe, LONG first, LONG count) {
  if (lineModeOnly(pipe))
    drawFanLines(pipe, first, count);
  else
    drawStreamedFilled(pipe, first, count);
}

void warpfOutputQuadStrip(PipeState* pipe, LONG first, LONG count) {
  if (lineModeOnly(pipe))
    drawQuadStripLines(pipe, first, count);
  else
    drawQuadStripFilled(pipe, first, count);
}

void warpfOutputPolygon(PipeState* pipe, LONG first, LONG count) {
  if (lineModeOnly(pipe))
    drawPolygonLines(pipe, first, count);
  else
    drawStreamedFilled(pipe, first, count);
}

void warpfBeginChangedSetPolyOffset(GLContext* gc) {
  const ULONG mode = gc->validatedMode;
  auto applies = [gc](GLenum faceMode) {
    switch (faceMode) {
      case GL_FILL: return testFlag(gc, CF_POLYGON_OFFSET_FILL);
      case GL_POINT: return testFlag(gc, CF_POLYGON_OFFSET_POINT);
      default: return testFlag(gc, CF_POLYGON_OFFSET_LINE);
    }
  };
  if (mode >= PRIM_TRIANGLES && (applies(gc->polygon.frontMode) || applies(gc->polygon.backMode))) {
    setFlag(gc, CF_POLYGON_OFFSET_APPLIES);
    float units = gc->polygon.offsetUnits * POLYGON_OFFSET_UNIT;
    if (testFlag(gc, CF_PERSPECTIVE_DEPTH)) units *= gc->prepared.depthScale;
    gc->polygonOffsetScaledUnits = units;
    if (gc->polygon.offsetFactor != 0.0f)
      setFlag(gc, CF_POLYGON_OFFSET_SLOPE);
    else
      clearFlag(gc, CF_POLYGON_OFFSET_SLOPE);
    return;
  }
  clearFlag(gc, CF_POLYGON_OFFSET_APPLIES);
  clearFlag(gc, CF_POLYGON_OFFSET_SLOPE);
  gc->polygonOffsetScaledUnits = 0.0f;
}

void warpfSetPointSizeOrLineWidth(GLContext* gc) {
  FrameBufferObject* fb = gc->frameBuffer;
  if (fb == nullptr) return;
  if (gc->validatedMode == 0)
    KelSetPointSize(fb, gc->point.size, 0);
  else
    KelSetLineWidth(fb, gc->line.width, 0);
}

void warpfInstallPolygonModes() {
  SliceWriter* d = gPipelineStageSlots.polygonDrawers;
  d[PRIM_TRIANGLES - PRIM_TRIANGLES] = &warpfOutputTriangle;
  d[PRIM_TRIANGLE_STRIP - PRIM_TRIANGLES] = &warpfOutputTriangleStrip;
  d[PRIM_TRIANGLE_FAN - PRIM_TRIANGLES] = &warpfOutputTriangleFan;
  d[PRIM_QUADS - PRIM_TRIANGLES] = &warpfOutputQuad;
  d[PRIM_QUAD_STRIP - PRIM_TRIANGLES] = &warpfOutputQuadStrip;
  d[PRIM_POLYGON - PRIM_TRIANGLES] = &warpfOutputPolygon;
  gPipelineStageSlots.setPrimitiveTrigger = &warpfSetPrimitiveTrigger;
  gPipelineStageSlots.calcPolyOffset = &warpfCalcPolyOffset;
  gValidationSlots.polygonOffset = &warpfBeginChangedSetPolyOffset;
  gValidationSlots.pointSizeOrLineWidth = &warpfSetPointSizeOrLineWidth;
}
