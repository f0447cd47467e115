#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/slice_colors.h"

#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/zira/dma_ping_pong.h"
#include "oglnt/zira/global_read_only_state.h"
#include "oglnt/zira/output_packets.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/prim_count.h"
#include "oglnt/zira/stage_slots.h"
#include "oglnt/zira/transform_engine.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace {

constexpr int PRIM_LINES = 1, PRIM_LINE_STRIP = 3, PRIM_TRIANGLES = 4, PRIM_QUADS = 7, PRIM_QUAD_STRIP = 8,
              PRIM_POLYGON = 9;

inline ULONG word(float f) {
  ULONG w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

inline ULONG_PTR addr(const ULONG* p) { return reinterpret_cast<ULONG_PTR>(p); }

inline ULONG groupLength(const PipeState* pipe, LONG i) {
  return pipe->inputPointers.flagWords[i] & VERTEX_FLAG_GROUP_COUNT;
}

// Where the colours of a slice come from: per vertex (stride 4) or the one
// current colour (stride 0). Stored red, green, blue, alpha.
struct ColorSource {
  const float* base;
  int stride;
  const float* at(LONG i) const { return base + static_cast<ptrdiff_t>(stride) * i; }
};

ColorSource colorSource(const PipeState* pipe) {
  if (pipe->pipeFlags[0] & PIPE0_LIGHTING) return ColorSource{pipe->litColors, COLOR_COMPONENTS};
  if (pipe->bufferFlags & BUFFER_COLOR_NONE) return ColorSource{pipe->currentColor, 0};
  return ColorSource{pipe->inputPointers.colors, COLOR_COMPONENTS};
}

// One full packet of the context's format for buffer vertex i.
inline void fullPacket(PacketWriter& out, const PipeState* pipe, LONG i, ULONG windowAddress, const float* rgba,
                       ULONG trigger) {
  const ULONG n = pipe->format.dataWords;
  ULONG* d = out.begin(windowAddress + firstRegisterOffset(n), VERTEX_PACKET_HEADER | n);
  if (n == FORMAT_WORDS_TEXTURE) {
    *d++ = word(pipe->texturePlanes[0][i]);
    *d++ = word(pipe->texturePlanes[1][i]);
    *d++ = word(pipe->texturePlanes[2][i]);
  }
  if (n >= FORMAT_WORDS_FOG) *d++ = word(pipe->fogFactors[i]);
  *d++ = word(rgba[3]);
  *d++ = word(rgba[0]);
  *d++ = word(rgba[1]);
  *d++ = word(rgba[2]);
  *d++ = word(pipe->windowPlanes[0][i]);
  *d++ = word(pipe->windowPlanes[1][i]);
  *d++ = word(pipe->windowPlanes[2][i]);
  *d = trigger;
  out.end(n);
}

inline void positionPacket(PacketWriter& out, const PipeState* pipe, LONG i, ULONG windowAddress, ULONG trigger) {
  ULONG* d = out.begin(windowAddress + firstRegisterOffset(FORMAT_WORDS_POSITION),
                       VERTEX_PACKET_HEADER | FORMAT_WORDS_POSITION);
  d[0] = word(pipe->windowPlanes[0][i]);
  d[1] = word(pipe->windowPlanes[1][i]);
  d[2] = word(pipe->windowPlanes[2][i]);
  d[3] = trigger;
  out.end(FORMAT_WORDS_POSITION);
}

// The slice as full packets, each vertex with its own colour, through the
// mode's ring laid out flat: the usual work of both writers. False (nothing
// written) when the format or the ring does not allow it.
bool fullPackets(PacketWriter& out, PipeState* pipe, LONG first, LONG count, const ColorSource& colors,
                 bool triggerMarks, GroupWalk& groups) {
  const ULONG n = pipe->format.dataWords;
  FlatRing scratch;
  const FlatRing* ring =
      flatRingFor(pipe, pipe->format.bankOffset + firstRegisterOffset(n), VERTEX_PACKET_HEADER | n, scratch);
  if (ring == nullptr) return false;
  LONG start = 0;
  if (groupLength(pipe, first) == 0) {
    ULONG groupStart = 0, remaining = 0;
    groups.find(pipe, static_cast<ULONG>(first), &groupStart, &remaining);
    start = ring->index(first - static_cast<LONG>(groupStart));
  }
  const FullPacketSlice slice{pipe, first, count, colors.base, colors.stride, ring, start, triggerMarks};
  return writeFullPackets(out, slice);
}

// The node of buffer vertex `first` in the ring of the pipe's mode: the head
// at a group start, else the head advanced by the vertex's place in its group.
VertexNode* nodeAt(const PipeState* pipe, LONG first, GroupWalk& groups) {
  VertexNode* node = pipe->ringHeads[pipe->primitiveMode];
  if (groupLength(pipe, first) != 0) return node;
  ULONG start = 0, remaining = 0;
  groups.find(pipe, static_cast<ULONG>(first), &start, &remaining);
  for (ULONG k = start; k < static_cast<ULONG>(first); ++k) node = node->next;
  return node;
}

// One ClipVertex as a full packet of the format of N data words. With SSE2
// the colour, stored red, green, blue, alpha, goes out as A R G B in one
// 16-byte move.
static_assert(offsetof(ClipVertex, alpha) == offsetof(ClipVertex, red) + 3 * sizeof(float));
template <ULONG N>
inline void clipPacket(PacketWriter& out, const PipeState* pipe, const ClipVertex* v) {
  ULONG* d = out.begin(v->windowAddress + firstRegisterOffset(N), VERTEX_PACKET_HEADER | N);
  if constexpr (N == FORMAT_WORDS_TEXTURE) {
    *d++ = word(v->u);
    *d++ = word(v->v);
    *d++ = word(v->k);
  }
  if constexpr (N >= FORMAT_WORDS_FOG) *d++ = word(v->fog);
#if defined(__SSE2__)
  constexpr int ARGB_FROM_RGBA = _MM_SHUFFLE(2, 1, 0, 3);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                   _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&v->red)), ARGB_FROM_RGBA));
  d += 4;
#else
  *d++ = word(v->alpha);
  *d++ = word(v->red);
  *d++ = word(v->green);
  *d++ = word(v->blue);
#endif
  *d++ = word(v->x);
  *d++ = word(v->y);
  *d++ = word(v->z + pipe->polygonOffsetDepth);
  *d = v->trigger;
  out.end(N);
}

// Records from `first` in ring order, up to `last` (null: round the whole
// ring), each as a packet of the format of N data words.
template <ULONG N>
void clipPackets(PacketWriter& out, const PipeState* pipe, const ClipVertex* first, const ClipVertex* last) {
  const ClipVertex* r = first;
  do {
    clipPacket<N>(out, pipe, r);
    if (r == last) return;
    r = r->next;
  } while (r != first);
}

// The packets of the records in the context's format (always one of the
// three full formats).
void clipRecords(PipeState* pipe, const ClipVertex* first, const ClipVertex* last) {
  PacketWriter out{pipe->dma.W, pipe->dma.lastPacket};
  switch (pipe->format.dataWords) {
    case FORMAT_WORDS_TEXTURE: clipPackets<FORMAT_WORDS_TEXTURE>(out, pipe, first, last); break;
    case FORMAT_WORDS_FOG: clipPackets<FORMAT_WORDS_FOG>(out, pipe, first, last); break;
    default: clipPackets<FORMAT_WORDS_PLAIN>(out, pipe, first, last); break;
  }
  out.store(pipe->dma);
}

// The general writer's slice node by node: flat shading's colours, or a
// format or ring the packet loops do not take (out of line: the usual slice
// goes through the packet loops).
[[gnu::noinline]] void nodeWalkSlice(PipeState* pipe, LONG first, LONG count, const ColorSource& colors,
                                     bool flatPolygon, bool flatQuads, GroupWalk& groups) {
  const ULONG* flags = pipe->inputPointers.flagWords;
  const ULONG mode = pipe->primitiveMode;
  const ULONG bank = pipe->format.bankOffset;
  const LONG last = static_cast<LONG>(pipe->vertexCount) - 1;
  PacketWriter out{pipe->dma.W, pipe->dma.lastPacket};
  LONG polygonStart = flatPolygon ? warpfFindVertexZero(pipe, first) : 0;
  VertexNode* node = nodeAt(pipe, first, groups);
  for (LONG i = first; i < first + count; ++i) {
    if (i != first && groupLength(pipe, i) != 0) {
      node = pipe->ringHeads[mode];
      polygonStart = i;
    }
    LONG source = i;
    if (flatPolygon) {
      source = polygonStart;
    } else if (flatQuads) {
      source = i + static_cast<LONG>(nodeKind(node->flags));
      if (source > last) source = last;
    }
    const ULONG trigger = (flags[i] & VERTEX_MARK_NO_TRIGGER) ? 0 : *node->trigger;
    fullPacket(out, pipe, i, node->windowAddress + bank, colors.at(source), trigger);
    node = node->next;
  }
  out.store(pipe->dma);
}

// The general writer's work for one slice, with the group walk of the
// slices before it in the buffer.
void specialSlice(PipeState* pipe, LONG first, LONG count, GroupWalk& groups) {
  if (count <= 0) return;
  const ULONG mode = pipe->primitiveMode;
  const ColorSource colors = colorSource(pipe);
  // Flat shading: a polygon sends its first vertex's colour with every
  // vertex, a quad its last vertex's (the node's kind says how far on it lies).
  const bool flat =
      (pipe->pipeFlags[0] & PIPE0_FLAT_SHADING) && (colors.stride != 0 || (pipe->pipeFlags[0] & PIPE0_LIGHTING));
  const bool flatPolygon = flat && mode == PRIM_POLYGON;
  const bool flatQuads = flat && (mode == PRIM_QUADS || mode == PRIM_QUAD_STRIP);
  if (!flatPolygon && !flatQuads) {
    PacketWriter out{pipe->dma.W, pipe->dma.lastPacket};
    if (fullPackets(out, pipe, first, count, colors, true, groups)) {
      out.store(pipe->dma);
      return;
    }
  }
  nodeWalkSlice(pipe, first, count, colors, flatPolygon, flatQuads, groups);
}

bool polygonModeOrOffset(const PipeState* pipe) {
  return (pipe->pipeFlags[0] & (PIPE0_POLYGON_MODE_NOT_FILL | PIPE0_POLYGON_OFFSET)) != 0;
}

void dropSlice(PipeState* pipe, LONG count) { pipe->droppedVertices += static_cast<ULONG>(count); }

// The writer of one slice by the active modes.
void writeSlice(PipeState* pipe, LONG first, LONG count, GroupWalk& groups) {
  const ULONG f0 = pipe->pipeFlags[0];
  const ULONG mode = pipe->primitiveMode;
  SliceWriter writer = nullptr;
  if (f0 & PIPE0_SELECTION) {
    writer = gPipelineStageSlots.selectHit;
  } else if (f0 & PIPE0_FEEDBACK) {
    writer = gPipelineStageSlots.processFeedback;
  } else if (polygonModeOrOffset(pipe)) {
    writer = &warpfOutputPolymodeVertexData;
  } else if (((f0 & (PIPE0_SPECIAL_OUTPUT | PIPE0_TWO_SIDED_DIFFERENT)) || (pipe->statusWord & STATUS_CLIP_NEEDED)) &&
             (f0 & PIPE0_LINE_STIPPLE_ACTIVE) && mode >= PRIM_LINES && mode <= PRIM_LINE_STRIP &&
             gPipelineStageSlots.lineStippleWriter != nullptr) {
    writer = gPipelineStageSlots.lineStippleWriter;
  } else {
    writer = &warpfOutputSpecialVertexData;
  }
  if (writer == nullptr)
    dropSlice(pipe, count);
  else if (writer == &warpfOutputSpecialVertexData)
    specialSlice(pipe, first, count, groups);
  else
    writer(pipe, first, count);
}

// A run of c vertices from `start`, cut into slices that fit before the hard
// limit.
void writeRun(PipeState* pipe, LONG start, LONG c, GroupWalk& groups) {
  const ULONG n = pipe->format.dataWords;
  LONG e = c, d = start;
  while (e > 0) {
    if (addr(pipe->dma.W) >= pipe->dma.hardLimit) {
      if (!warpfFlushMidBuffer(pipe)) {
        dropSlice(pipe, e);
        return;
      }
      continue;
    }
    // The slice may take `room` = left / (4n + 8) + 2 vertices. The whole rest
    // fits when e - 1 packets fit in what is left, the usual case, known
    // without the division.
    const ULONG_PTR left = pipe->dma.hardLimit - addr(pipe->dma.W);
    const ULONG_PTR packetBytes = 4 * n + 8;
    LONG m = e;
    if (static_cast<ULONG_PTR>(e - 1) * packetBytes > left) {
      const LONG room = static_cast<LONG>(left / packetBytes + 2);
      if (polygonModeOrOffset(pipe)) {
        // The polygon-mode drawers cannot be cut in the middle: the whole run
        // goes into a fresh buffer.
        if (!warpfFlushMidBuffer(pipe)) {
          dropSlice(pipe, e);
          return;
        }
      } else {
        m = room;
      }
    }
    writeSlice(pipe, d, m, groups);
    e -= m;
    d += m;
  }
}

// In two-pass two-sided lighting the run's deciding facet picks the colours.
void chooseRunColors(PipeState* pipe, LONG index, GroupWalk& groups) {
  pipe->litColors = &pipe->litColorsFront[0][0];
  if (!(pipe->pipeFlags[0] & PIPE0_TWO_SIDED_DIFFERENT)) return;
  const ULONG mode = pipe->primitiveMode;
  LONG facet;
  if (groupLength(pipe, index) != 0 || mode == PRIM_TRIANGLES || mode == PRIM_QUADS) {
    facet = index + 2;
  } else {
    ULONG g = 0, remaining = 0;
    groups.find(pipe, static_cast<ULONG>(index), &g, &remaining);
    facet = static_cast<ULONG>(index) - g == 1 ? index + 1 : index;
  }
  if (facet >= static_cast<LONG>(pipe->vertexCount)) facet = static_cast<LONG>(pipe->vertexCount) - 1;
  if (pipe->inputPointers.flagWords[facet] & VERTEX_BACK_FACING) pipe->litColors = &pipe->litColorsBack[0][0];
}

}  // namespace

// A full buffer mid-primitive: the writers raise the mark, the submission
// carries the continuation flag, and the other buffer of the pair goes on.
bool warpfFlushMidBuffer(PipeState* pipe) {
  if (pipe->dmaLink == nullptr) return false;
  pipe->dma.flags3 |= CF2_MID_BUFFER_FLUSH;
  warpfFlushPingPongBuffers(pipe->dma, *pipe->dmaLink, FLUSH_MID_BUFFER);
  return true;
}

LONG warpfFindVertexZero(const PipeState* pipe, LONG index) {
  const LONG count = static_cast<LONG>(pipe->vertexCount);
  LONG start = 0, position = 0;
  while (position <= index && position < count) {
    const ULONG length = groupLength(pipe, position);
    if (length == 0) break;
    start = position;
    position += static_cast<LONG>(length);
  }
  return start;
}

namespace {

// The windows of the mode's ring that the buffer's vertices before index end
// have reached, one bit per window number: every group starts at the ring's
// head and walks it, so a group of n vertices reaches the ring's first n
// windows.
ULONG windowsReached(const PipeState* pipe, ULONG mode, LONG end) {
  const VertexNode* head = pipe->ringHeads[mode];
  ULONG reached = 0;
  LONG g = 0;
  while (g < end) {
    const LONG length = static_cast<LONG>(groupLength(pipe, g));
    if (length == 0) break;
    const VertexNode* node = head;
    for (LONG k = 0; k < length && g + k < end; ++k, node = node->next) {
      const ULONG bit = 1u << node->vertexIndex;
      if ((reached & bit) != 0) break;  // the ring has come round
      reached |= bit;
    }
    g += length;
  }
  return reached;
}

}  // namespace

void warpfOutputSpecialVertexData(PipeState* pipe, LONG first, LONG count) {
  GroupWalk groups;
  specialSlice(pipe, first, count, groups);
}

void warpfOutputFastVertexData(PipeState* pipe, LONG first, LONG count) {
  if (count <= 0) return;
  const ULONG mode = pipe->primitiveMode;
  const ULONG bank = pipe->format.bankOffset;
  const ColorSource colors = colorSource(pipe);
  // One colour for the whole buffer (no colour given, no lighting, no texture
  // or fog words): once the colour has reached the three windows, a vertex
  // needs only its position. With lighting on the lit colours differ from
  // vertex to vertex, so every vertex sends its own.
  const bool oneColor = colors.stride == 0 && pipe->format.dataWords == FORMAT_WORDS_PLAIN;
  const bool snapStrip = oneColor && mode == PRIM_LINE_STRIP && (pipe->bufferFlags & BUFFER_LIST_BLOCK) &&
                         globalReadOnlyState.opcSupport == 0;

  PacketWriter out{pipe->dma.W, pipe->dma.lastPacket};
  GroupWalk groups;
  if (!oneColor && fullPackets(out, pipe, first, count, colors, false, groups)) {
    out.store(pipe->dma);
    return;
  }
  VertexNode* node = nodeAt(pipe, first, groups);
  LONG groupStart = first;
  if (groupLength(pipe, first) == 0) groupStart = warpfFindVertexZero(pipe, first);
  ULONG lastX = LINE_STRIP_SNAP_START, lastY = LINE_STRIP_SNAP_START;
  // The colour reaches the windows with the buffer's first vertices. Groups
  // too short to walk the ring (a line strip of one vertex, which draws
  // nothing) leave windows without it, so a later vertex whose window no
  // vertex before it reached sends its colour too; past its first three
  // vertices (two on a line strip) a group walks windows it has reached.
  ULONG reached = 0;
  bool reachedKnown = false;
  auto firstToReach = [&](LONG i, const VertexNode* n) {
    if (!reachedKnown) {
      reached = windowsReached(pipe, mode, i);
      reachedKnown = true;
    }
    const ULONG bit = 1u << n->vertexIndex;
    const bool fresh = (reached & bit) == 0;
    reached |= bit;
    return fresh;
  };
  for (LONG i = first; i < first + count; ++i) {
    if (i != first && groupLength(pipe, i) != 0) {
      node = pipe->ringHeads[mode];
      groupStart = i;
      lastX = lastY = LINE_STRIP_SNAP_START;
    }
    const LONG inGroup = i - groupStart;
    if (!oneColor) {
      fullPacket(out, pipe, i, node->windowAddress + bank, colors.at(i), *node->trigger);
    } else if (snapStrip) {
      const ULONG sx = word(pipe->windowPlanes[0][i] + LINE_STRIP_SNAP);
      const ULONG sy = word(pipe->windowPlanes[1][i] + LINE_STRIP_SNAP);
      if (inGroup < 2 && (groupStart <= 1 || firstToReach(i, node))) {
        fullPacket(out, pipe, i, node->windowAddress + bank, colors.at(i), *node->trigger);
      } else if (sx != lastX || sy != lastY) {
        positionPacket(out, pipe, i, node->windowAddress, *node->trigger);
      } else {
        continue;  // the same pixel as the vertex sent last: dropped, the node stays
      }
      lastX = sx;
      lastY = sy;
    } else if (inGroup < 3 && (groupStart <= 2 || firstToReach(i, node))) {
      fullPacket(out, pipe, i, node->windowAddress + bank, colors.at(i), *node->trigger);
    } else {
      positionPacket(out, pipe, i, node->windowAddress, *node->trigger);
    }
    node = node->next;
  }
  out.store(pipe->dma);
}

void warpfOutputPolymodeVertexData(PipeState* pipe, LONG first, LONG count) {
  const ULONG mode = pipe->primitiveMode;
  if (mode < PRIM_TRIANGLES || mode > PRIM_POLYGON) return;
  SliceWriter drawer = gPipelineStageSlots.polygonDrawers[mode - PRIM_TRIANGLES];
  if (drawer == nullptr) {
    dropSlice(pipe, count);
    return;
  }
  FrameBufferObject* fb = pipe->frameBuffer;
  const ULONG antialiasing = fb != nullptr ? fb->antialiasingEnable : 0;
  const float lineWidth = fb != nullptr ? fb->primitiveSize : 0.0f;
  drawer(pipe, first, count);
  if (fb != nullptr && (fb->antialiasingEnable != antialiasing || fb->primitiveSize != lineWidth)) {
    warpfFlushMidBuffer(pipe);
    KelSetAntialiasingEnable(fb, antialiasing, 1);
    KelSetLineWidth(fb, lineWidth, 1);
  }
}

void warpfOutputClip(PipeState* pipe, const ClipVertex* v) { clipRecords(pipe, v, v); }

void outputClipRing(PipeState* pipe, const ClipVertex* ring) { clipRecords(pipe, ring, nullptr); }

void warpfOutputEngine(PipeState* pipe) {
  const LONG count = static_cast<LONG>(pipe->vertexCount);
  pipe->litColors = &pipe->litColorsFront[0][0];
  if (pipe->dma.W == nullptr) {  // no DMA buffers on this thread: nothing can be sent
    dropSlice(pipe, count);
    return;
  }
  const ULONG n = pipe->format.dataWords;
  const ULONG_PTR need = static_cast<ULONG_PTR>(static_cast<LONG_PTR>(4) * (count - 5) * static_cast<LONG>(n + 2));
  const ULONG special = PIPE0_TWO_SIDED_DIFFERENT | PIPE0_SELECTION | PIPE0_FEEDBACK | PIPE0_SPECIAL_OUTPUT;
  if (addr(pipe->dma.W) + need < pipe->dma.hardLimit && !(pipe->pipeFlags[0] & special) &&
      !(pipe->statusWord & STATUS_CLIP_NEEDED)) {
    warpfOutputFastVertexData(pipe, 0, count);
    pipe->litColors = &pipe->litColorsFront[0][0];
    return;
  }
  // The runs go forward through the buffer: each one's group walk goes on
  // from where the one before it stopped.
  GroupWalk groups;
  LONG i = 0;
  while (i < count) {
    const ULONG run = pipe->runList[i];
    const LONG c = static_cast<LONG>(runOutputCount(run));
    const LONG s = static_cast<LONG>(runSkipCount(run));
    if (c != 0) {
      chooseRunColors(pipe, i, groups);
      writeRun(pipe, i, c, groups);
      i += c;
      pipe->litColors = &pipe->litColorsFront[0][0];
    } else if (s != 0) {
      i += s;
    } else {
      if ((pipe->inputPointers.flagWords[i] & VERTEX_MARK_CLIP_LAST) && gPipelineStageSlots.clipEngine != nullptr)
        gPipelineStageSlots.clipEngine(pipe, i);
      ++i;
    }
  }
  pipe->litColors = &pipe->litColorsFront[0][0];
}
