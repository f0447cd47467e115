// glBegin, glEnd and buffer cutting: when the vertices collected in the input
// buffer are processed. Consecutive groups of one mode share a buffer until a
// state change, a mode change, the flush limit or a command that needs the
// pipeline drained; a group longer than the buffer is cut at a primitive
// boundary and the vertices the next primitive still needs are carried into
// the next buffer.
#include <cstring>

#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/zira/pipeline_records.h"
#include "oglnt/zira/list_level_of_detail.h"
#include "oglnt/zira/pipeline_routines.h"

// Built beside this file: the display-list writer of a compiled group. Not
// linked in, it reads as null and is skipped.
void warpfProcessDLInputBuffer(GLContext* gc) __attribute__((weak));

namespace {

constexpr ULONG MODE_POINTS = GL_POINTS;
constexpr ULONG MODE_LINES = GL_LINES;
constexpr ULONG MODE_LINE_LOOP = GL_LINE_LOOP;
constexpr ULONG MODE_LINE_STRIP = GL_LINE_STRIP;
constexpr ULONG MODE_TRIANGLES = GL_TRIANGLES;
constexpr ULONG MODE_TRIANGLE_STRIP = GL_TRIANGLE_STRIP;
constexpr ULONG MODE_TRIANGLE_FAN = GL_TRIANGLE_FAN;
constexpr ULONG MODE_QUADS = GL_QUADS;
constexpr ULONG MODE_QUAD_STRIP = GL_QUAD_STRIP;
constexpr ULONG MODE_POLYGON = GL_POLYGON;

void processBuffer(GLContext* gc) { warpfInputBufferProcessing(gc); }

// Bits 0-7 of the group's first flag word take the group's length.
void writeGroupLength(GLContext* gc) {
  ULONG& word = gc->inputPointers.flagWords[gc->groupStart];
  word = (word & ~VERTEX_FLAG_GROUP_COUNT) |
         (static_cast<ULONG>(gc->vertexCount - gc->groupStart) & VERTEX_FLAG_GROUP_COUNT);
}

bool listCompiling(const GLContext* gc) { return testFlag(gc, CF_LIST_COMPILING); }

// Copies one vertex's attributes, given marks included, from index `from`
// (each attribute from `attributeFrom[k]`) to index `to`.
void copyVertex(GLContext* gc, LONG to, LONG from, const LONG attributeFrom[4]) {
  const InputPointerSet& in = gc->inputPointers;
  for (int p = 0; p < POSITION_PLANES; ++p)
    in.positionPlanes[p * VERTEX_BUFFER_CAPACITY + to] = in.positionPlanes[p * VERTEX_BUFFER_CAPACITY + from];
  auto mark = [&](ULONG* bits, LONG source) {
    if (givenBit(bits, static_cast<int>(source)))
      setGivenBit(bits, static_cast<int>(to));
    else
      clearGivenBit(bits, static_cast<int>(to));
  };
  std::memcpy(in.colors + 4 * to, in.colors + 4 * attributeFrom[0], 4 * sizeof(float));
  mark(in.colorGivenBits, attributeFrom[0]);
  for (int c = 0; c < NORMAL_PLANES; ++c)
    in.normalPlanes[c * VERTEX_BUFFER_CAPACITY + to] = in.normalPlanes[c * VERTEX_BUFFER_CAPACITY + attributeFrom[1]];
  mark(in.normalGivenBits, attributeFrom[1]);
  for (int c = 0; c < TEX_ST_PLANES; ++c)
    in.stPlanes[c * VERTEX_BUFFER_CAPACITY + to] = in.stPlanes[c * VERTEX_BUFFER_CAPACITY + attributeFrom[2]];
  mark(in.stGivenBits, attributeFrom[2]);
  for (int c = 0; c < TEX_RQ_PLANES; ++c)
    in.rqPlanes[c * VERTEX_BUFFER_CAPACITY + to] = in.rqPlanes[c * VERTEX_BUFFER_CAPACITY + attributeFrom[3]];
  mark(in.rqGivenBits, attributeFrom[3]);
}

// The attributes given at the open slot (after the last vertex), taken out of
// it with their given marks, to be put back at the open slot once it has
// moved on.
struct PendingAttributes {
  bool color, normal, st, rq;
  float colorValue[4], normalValue[NORMAL_PLANES], stValue[TEX_ST_PLANES], rqValue[TEX_RQ_PLANES];
};

PendingAttributes takePendingAttributes(GLContext* gc) {
  const InputPointerSet& in = gc->inputPointers;
  const LONG i = gc->vertexCount;
  const int bit = static_cast<int>(i);
  PendingAttributes p{};
  p.color = givenBit(in.colorGivenBits, bit);
  p.normal = givenBit(in.normalGivenBits, bit);
  p.st = givenBit(in.stGivenBits, bit);
  p.rq = givenBit(in.rqGivenBits, bit);
  std::memcpy(p.colorValue, in.colors + 4 * i, sizeof p.colorValue);
  for (int c = 0; c < NORMAL_PLANES; ++c) p.normalValue[c] = in.normalPlanes[c * VERTEX_BUFFER_CAPACITY + i];
  for (int c = 0; c < TEX_ST_PLANES; ++c) p.stValue[c] = in.stPlanes[c * VERTEX_BUFFER_CAPACITY + i];
  for (int c = 0; c < TEX_RQ_PLANES; ++c) p.rqValue[c] = in.rqPlanes[c * VERTEX_BUFFER_CAPACITY + i];
  for (ULONG* bits : {in.colorGivenBits, in.normalGivenBits, in.stGivenBits, in.rqGivenBits}) clearGivenBit(bits, bit);
  return p;
}

void putPendingAttributes(GLContext* gc, const PendingAttributes& p) {
  const InputPointerSet& in = gc->inputPointers;
  const LONG i = gc->vertexCount;
  const int bit = static_cast<int>(i);
  if (p.color) {
    std::memcpy(in.colors + 4 * i, p.colorValue, sizeof p.colorValue);
    setGivenBit(in.colorGivenBits, bit);
  }
  if (p.normal) {
    for (int c = 0; c < NORMAL_PLANES; ++c) in.normalPlanes[c * VERTEX_BUFFER_CAPACITY + i] = p.normalValue[c];
    setGivenBit(in.normalGivenBits, bit);
  }
  if (p.st) {
    for (int c = 0; c < TEX_ST_PLANES; ++c) in.stPlanes[c * VERTEX_BUFFER_CAPACITY + i] = p.stValue[c];
    setGivenBit(in.stGivenBits, bit);
  }
  if (p.rq) {
    for (int c = 0; c < TEX_RQ_PLANES; ++c) in.rqPlanes[c * VERTEX_BUFFER_CAPACITY + i] = p.rqValue[c];
    setGivenBit(in.rqGivenBits, bit);
  }
}

// The carry-over vertices of the buffer's mode, restored in slot order.
void restoreCarryOver(GLContext* gc) {
  switch (gc->bufferMode) {
    case MODE_LINE_LOOP:
    case MODE_LINE_STRIP: warpfRestoreOldVert(gc, 0); break;
    case MODE_TRIANGLE_STRIP:
    case MODE_TRIANGLE_FAN:
    case MODE_QUAD_STRIP:
    case MODE_POLYGON:
      warpfRestoreOldVert(gc, 0);
      warpfRestoreOldVert(gc, 1);
      break;
    default: break;
  }
}

// The last group of the buffer loses the vertices of an incomplete last
// primitive; its flag word keeps the length it is left with.
void trimLastGroup(GLContext* gc) {
  const LONG d = gc->vertexCount - gc->groupStart;
  LONG keep = d;
  switch (gc->bufferMode) {
    case MODE_TRIANGLE_STRIP:
    case MODE_TRIANGLE_FAN:
    case MODE_POLYGON:
      if (d <= 2) keep = 0;
      break;
    case MODE_TRIANGLES: keep = d - d % 3; break;
    case MODE_QUADS: keep = d - d % 4; break;
    case MODE_QUAD_STRIP:
      if (d <= 3)
        keep = 0;
      else
        keep = d - d % 2;
      break;
    case MODE_LINES:
      if (d < 2)
        keep = 0;
      else
        keep = d - d % 2;
      break;
    case MODE_LINE_STRIP:
    case MODE_LINE_LOOP:
      if (d < 2) keep = 0;
      break;
    default: break;
  }
  if (keep == d || d <= 0) return;
  gc->vertexCount = gc->groupStart + keep;
  writeGroupLength(gc);
}

}  // namespace

// ---------------------------------------------------------------------------
// Carry-over.

namespace {

// A carried vertex without an attribute of its own was drawn with the value
// completion gives it in this buffer: the last one given before it, or the
// current value when none was. In the next buffer the current value has moved
// on with this one, so the slot takes that value now and counts it as given.
// A buffer that gives the attribute to no vertex leaves the current value to
// apply, here and in the next buffer alike.
// values: the attribute's storage, vertexStride floats from one vertex to the
// next and componentStride from one component to the next.
// Whether a given array has any bit set: its used words taken together.
bool anyGiven(const ULONG* bits) {
  ULONG any = 0;
  for (int w = 0; w < GIVEN_ARRAY_USED_WORDS; ++w) any |= bits[w];
  return any != 0;
}

template <int Components>
void completeCarried(const ULONG* bits, LONG index, const float* values, LONG vertexStride, LONG componentStride,
                     const float* current, float* out, ULONG* mark) {
  if (*mark != 0) return;
  if (!anyGiven(bits)) return;
  for (int c = 0; c < Components; ++c) out[c] = current[c];
  for (LONG j = index - 1; j >= 0; --j) {
    if (!givenBit(bits, static_cast<int>(j))) continue;
    for (int c = 0; c < Components; ++c) out[c] = values[j * vertexStride + c * componentStride];
    break;
  }
  *mark = 1;
}

// r, q of a carried vertex: its own; else those completion gives it in this
// buffer, where a glTexCoord1 or glTexCoord2 (s, t given without r, q) sets
// r = 0 and q = 1 and a vertex without a texture coordinate takes the one
// before it, the first the current r, q. When no vertex gives r, q and the
// current ones are 0 and 1 or vertex 0 gives s, t, every vertex has 0 and 1,
// here and in the next buffer alike, and the slot is left unmarked.
void completeCarriedRQ(const InputPointerSet& in, LONG index, const float* current, float* rq, ULONG* mark) {
  if (*mark != 0) return;
  if (!anyGiven(in.rqGivenBits) && (isUngivenRQ(current) || givenBit(in.stGivenBits, 0))) return;
  for (int c = 0; c < TEX_RQ_PLANES; ++c) rq[c] = current[c];
  for (LONG j = index; j >= 0; --j) {
    const int bit = static_cast<int>(j);
    if (givenBit(in.rqGivenBits, bit)) {
      for (int c = 0; c < TEX_RQ_PLANES; ++c) rq[c] = in.rqPlanes[c * VERTEX_BUFFER_CAPACITY + j];
      break;
    }
    if (givenBit(in.stGivenBits, bit)) {
      for (int c = 0; c < TEX_RQ_PLANES; ++c) rq[c] = UNGIVEN_RQ[c];
      break;
    }
  }
  *mark = 1;
}

}  // namespace

void warpfStoreOldVert(GLContext* gc, int slot, LONG index) {
  const InputPointerSet& in = gc->inputPointers;
  CarryOverVertex& v = gc->carryOver[slot];
  const float* p = in.positionPlanes + index;
  v.x = p[PLANE_X * VERTEX_BUFFER_CAPACITY];
  v.y = p[PLANE_Y * VERTEX_BUFFER_CAPACITY];
  v.z = p[PLANE_Z * VERTEX_BUFFER_CAPACITY];
  v.w = p[PLANE_W * VERTEX_BUFFER_CAPACITY];
  const int i = static_cast<int>(index);
  // Each attribute comes from the vertex itself when it was given one (as a
  // run of strips gives them all), else from what completion gives it.
  v.colorGiven = givenBit(in.colorGivenBits, i);
  const float* c = in.colors + 4 * index;
  float color[4] = {c[0], c[1], c[2], c[3]};
  if (v.colorGiven == 0)
    completeCarried<4>(in.colorGivenBits, index, in.colors, 4, 1, gc->currentColor, color, &v.colorGiven);
  v.red = color[0];
  v.green = color[1];
  v.blue = color[2];
  v.alpha = color[3];
  v.normalGiven = givenBit(in.normalGivenBits, i);
  const float* n = in.normalPlanes + index;
  float normal[3] = {n[NORMAL_X * VERTEX_BUFFER_CAPACITY], n[NORMAL_Y * VERTEX_BUFFER_CAPACITY],
                     n[NORMAL_Z * VERTEX_BUFFER_CAPACITY]};
  if (v.normalGiven == 0)
    completeCarried<3>(in.normalGivenBits, index, in.normalPlanes, 1, VERTEX_BUFFER_CAPACITY, gc->currentNormal, normal,
                       &v.normalGiven);
  v.normalX = normal[0];
  v.normalY = normal[1];
  v.normalZ = normal[2];
  v.stGiven = givenBit(in.stGivenBits, i);
  float st[2] = {in.stPlanes[PLANE_S * VERTEX_BUFFER_CAPACITY + index],
                 in.stPlanes[PLANE_T * VERTEX_BUFFER_CAPACITY + index]};
  if (v.stGiven == 0)
    completeCarried<2>(in.stGivenBits, index, in.stPlanes, 1, VERTEX_BUFFER_CAPACITY, gc->currentTexCoord, st,
                       &v.stGiven);
  v.s = st[0];
  v.t = st[1];
  v.rqGiven = givenBit(in.rqGivenBits, i);
  float rq[2] = {in.rqPlanes[PLANE_R * VERTEX_BUFFER_CAPACITY + index],
                 in.rqPlanes[PLANE_Q * VERTEX_BUFFER_CAPACITY + index]};
  if (v.rqGiven == 0) completeCarriedRQ(in, index, gc->currentTexCoord + 2, rq, &v.rqGiven);
  v.r = rq[0];
  v.q = rq[1];
}

void warpfRestoreOldVert(GLContext* gc, int slot) {
  const InputPointerSet& in = gc->inputPointers;
  const CarryOverVertex& v = gc->carryOver[slot];
  const LONG index = gc->vertexCount;
  const int i = static_cast<int>(index);
  float* p = in.positionPlanes + index;
  p[PLANE_X * VERTEX_BUFFER_CAPACITY] = v.x;
  p[PLANE_Y * VERTEX_BUFFER_CAPACITY] = v.y;
  p[PLANE_Z * VERTEX_BUFFER_CAPACITY] = v.z;
  p[PLANE_W * VERTEX_BUFFER_CAPACITY] = v.w;
  if (!(v.w > 0.0f)) gc->wNotPositive = 1;
  float* c = in.colors + 4 * index;
  c[0] = v.red;
  c[1] = v.green;
  c[2] = v.blue;
  c[3] = v.alpha;
  in.stPlanes[PLANE_S * VERTEX_BUFFER_CAPACITY + index] = v.s;
  in.stPlanes[PLANE_T * VERTEX_BUFFER_CAPACITY + index] = v.t;
  in.rqPlanes[PLANE_R * VERTEX_BUFFER_CAPACITY + index] = v.r;
  in.rqPlanes[PLANE_Q * VERTEX_BUFFER_CAPACITY + index] = v.q;
  in.normalPlanes[NORMAL_X * VERTEX_BUFFER_CAPACITY + index] = v.normalX;
  in.normalPlanes[NORMAL_Y * VERTEX_BUFFER_CAPACITY + index] = v.normalY;
  in.normalPlanes[NORMAL_Z * VERTEX_BUFFER_CAPACITY + index] = v.normalZ;
  if (v.colorGiven != 0) setGivenBit(in.colorGivenBits, i);
  if (v.normalGiven != 0) setGivenBit(in.normalGivenBits, i);
  if (v.stGiven != 0) setGivenBit(in.stGivenBits, i);
  if (v.rqGiven != 0) setGivenBit(in.rqGivenBits, i);
  in.flagWords[index + 1] = 0;
  gc->vertexCount = index + 1;
}

void warpfCopyVertIn(GLContext* gc, LONG to, LONG from, int takePending) {
  const InputPointerSet& in = gc->inputPointers;
  LONG attributeFrom[4] = {from, from, from, from};
  if (takePending != 0) {
    const int next = static_cast<int>(from + 1);
    const ULONG* bits[4] = {in.colorGivenBits, in.normalGivenBits, in.stGivenBits, in.rqGivenBits};
    for (int k = 0; k < 4; ++k)
      if (givenBit(bits[k], next)) attributeFrom[k] = from + 1;
  }
  copyVertex(gc, to, from, attributeFrom);
  in.flagWords[to + 1] = 0;
  gc->vertexCount += 1;
}

void warpfPrepareNextPartialBuffer(GLContext* gc) { restoreCarryOver(gc); }

// ---------------------------------------------------------------------------
// A context left between glBegin and glEnd.

namespace {

// The buffer a pointer set is aimed at: its flag words come first.
VertexInputBuffer* aimedBuffer(const InputPointerSet& in) { return reinterpret_cast<VertexInputBuffer*>(in.flagWords); }

}  // namespace

void warpfParkOpenGroup(GLContext* gc) {
  const InputPointerSet& in = gc->inputPointers;
  if (in.flagWords == nullptr || gc->parkedGroup.held) return;
  // The open group has no length yet and may have no cut to carry it on:
  // the buffer is kept whole, the groups ended before it included, and the
  // context's words that describe it stay as they are.
  std::memcpy(&gc->parkedGroup.buffer, aimedBuffer(in), sizeof(VertexInputBuffer));
  gc->parkedGroup.frontMaterials = static_cast<LONG>(in.frontMaterialWrite - in.frontMaterialArea);
  gc->parkedGroup.backMaterials = static_cast<LONG>(in.backMaterialWrite - in.backMaterialArea);
  gc->parkedGroup.held = true;
  // The thread's buffer serves the next context as a processed one would.
  warpfResetGivenArrays(in, GIVEN_ARRAY_USED_WORDS);
}

void warpfResumeParkedGroup(GLContext* gc) {
  InputPointerSet& in = gc->inputPointers;
  if (!gc->parkedGroup.held || in.flagWords == nullptr) return;
  std::memcpy(aimedBuffer(in), &gc->parkedGroup.buffer, sizeof(VertexInputBuffer));
  in.frontMaterialWrite = in.frontMaterialArea + gc->parkedGroup.frontMaterials;
  in.backMaterialWrite = in.backMaterialArea + gc->parkedGroup.backMaterials;
  gc->parkedGroup.held = false;
  // Another context may have validated the thread's pipe states meanwhile:
  // the group's vertices are processed only with them validated for it, as
  // its glBegin left them.
  warpfBegin(gc, gc->bufferMode);
}

// ---------------------------------------------------------------------------
// The cut decision.

int warpfFinishOffPartialBuffer(GLContext* gc) {
  const LONG d = gc->vertexCount - gc->groupStart;
  const LONG last = gc->vertexCount - 1;
  const bool evenStrip = d >= 3 && d % 2 == 0;
  switch (gc->bufferMode) {
    case MODE_POINTS: return 1;
    case MODE_LINES: return d % 2 == 0 ? 1 : 0;
    case MODE_LINE_LOOP:
      if (d < 2) return 0;
      warpfStoreOldVert(gc, 0, last);
      if (!testFlag(gc, CF_LOOP_START_SAVED)) {
        warpfStoreOldVert(gc, 1, gc->groupStart);
        setFlag(gc, CF_LOOP_START_SAVED);
      }
      return 1;
    case MODE_LINE_STRIP:
      if (d < 2) return 0;
      warpfStoreOldVert(gc, 0, last);
      return 1;
    case MODE_TRIANGLES: return d % 3 == 0 ? 1 : 0;
    case MODE_QUADS: return d % 4 == 0 ? 1 : 0;
    case MODE_TRIANGLE_STRIP:
    case MODE_QUAD_STRIP:
      if (!evenStrip) return 0;
      warpfStoreOldVert(gc, 0, last - 1);
      warpfStoreOldVert(gc, 1, last);
      return 1;
    case MODE_TRIANGLE_FAN:
    case MODE_POLYGON:
      if (!evenStrip) return 0;
      warpfStoreOldVert(gc, 0, gc->groupStart);
      warpfStoreOldVert(gc, 1, last);
      return 1;
    default: return 1;
  }
}

// ---------------------------------------------------------------------------
// Validation, drain, glBegin, glEnd, overflow.

void warpfBegin(GLContext* gc, ULONG mode) {
  if (gc->pendingEnableMask == 0 && gc->changeFlags == 0 && mode == gc->validatedMode) return;
  gc->changeFlags &= ~CHANGE_GROUP_BOX;
  uint32_t& word3 = gc->contextFlags[CONTEXT_FLAG_WORD_3];
  if (((gc->pendingEnableValue ^ word3) & gc->pendingEnableMask) != 0) gc->changeFlags |= gc->pendingEnableChangeBits;
  word3 = (word3 & ~gc->pendingEnableMask) | (gc->pendingEnableValue & gc->pendingEnableMask);
  gc->pendingEnableMask = 0;
  if (gc->changeFlags != 0 || mode != gc->validatedMode) warpfBeginChanged(gc, mode);
  warpfCheckBoundingBoxTrivialAccept(gc);
}

void warpfProcessVertDataImmediate(GLContext* gc, ULONG mode) {
  gc->bufferState &= ~CUT_AWAITED;
  if (gc->vertexCount > 0) trimLastGroup(gc);
  processBuffer(gc);
  warpfBegin(gc, mode);
  gc->bufferState &= ~BUFFER_CONTINUED;
  gc->vertexCount = 0;
  gc->vertexRoom = 0;
  // Vertices given outside glBegin/glEnd after the drain form a group from
  // the buffer's start: a group start left behind would lie past them.
  gc->groupStart = 0;
}

void warpfBeginForceProcessing(GLContext* gc, ULONG mode) {
  warpfProcessVertDataImmediate(gc, mode);
  gc->bufferMode = mode;
  gc->groupStart = gc->vertexCount;
  gc->vertexRoom = VERTEX_BUFFER_ROOM;
  gc->inputPointers.flagWords[gc->vertexCount] = 0;
}

void warpfBeginTimeProcessing(GLContext* gc, GLenum mode) {
  if (mode != gc->bufferMode && mode > MODE_POLYGON) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  setFlag(gc, CF_IN_BEGIN);
  if (listCompiling(gc)) {
    gc->vertexCount = 0;
    gc->groupStart = 0;
    gc->bufferMode = mode;
  } else {
    const bool enablePending =
        ((gc->pendingEnableValue ^ gc->contextFlags[CONTEXT_FLAG_WORD_3]) & gc->pendingEnableMask) != 0;
    if (enablePending || gc->changeFlags != 0 || gc->vertexCount > gc->beginFlushLimit || mode != gc->bufferMode) {
      warpfProcessVertDataImmediate(gc, mode);
      gc->vertexCount = 0;
      gc->bufferMode = mode;
    }
    gc->groupStart = gc->vertexCount;
  }
  gc->vertexRoom = VERTEX_BUFFER_ROOM;
  gc->inputPointers.flagWords[gc->vertexCount] = 0;
}

void warpfEndTimeProcessing(GLContext* gc) {
  if (!testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  clearFlag(gc, CF_IN_BEGIN);
  const LONG d = gc->vertexCount - gc->groupStart;
  switch (gc->bufferMode) {
    case MODE_TRIANGLE_STRIP:
    case MODE_TRIANGLE_FAN:
    case MODE_POLYGON:
      if (d <= 2) gc->vertexCount = gc->groupStart;
      break;
    case MODE_QUADS: gc->vertexCount -= gc->vertexCount % 4; break;
    case MODE_QUAD_STRIP:
      if (d != 0 && d <= 3)
        gc->vertexCount = gc->groupStart;
      else if (gc->vertexCount % 2 != 0)
        gc->vertexCount -= 1;
      break;
    default: break;
  }
  if (listCompiling(gc)) {
    gc->bufferState &= ~CUT_AWAITED;
    warpfBegin(gc, gc->bufferMode);
    if (&warpfProcessDLInputBuffer != nullptr) warpfProcessDLInputBuffer(gc);
    if (testFlag(gc, CF_LIST_COMPILE_AND_EXECUTE)) {
      writeGroupLength(gc);
      processBuffer(gc);
    }
    gc->vertexCount = 0;
    gc->vertexRoom = 0;
    gc->bufferState &= ~BUFFER_CONTINUED;
    clearFlag(gc, CF_EVAL_IN_COMPILED_GROUP);
    clearFlag(gc, CF_LOOP_START_SAVED);  // a compiled loop's cut saved its start for no immediate loop
    return;
  }
  if (gc->bufferMode == MODE_LINE_LOOP) {
    if ((gc->bufferState & CUT_AWAITED) == 0) {
      // The stored loop ends with its first vertex again. A loop of fewer
      // than two vertices draws nothing and gets no closing vertex. The
      // attributes given after the last vertex wait in the slot the closing
      // vertex takes: they move on to the slot after it.
      const PendingAttributes pending = takePendingAttributes(gc);
      if (testFlag(gc, CF_LOOP_START_SAVED)) {
        warpfRestoreOldVert(gc, 1);
      } else if (gc->vertexCount - gc->groupStart >= 2) {
        warpfCopyVertIn(gc, gc->vertexCount, gc->groupStart, 0);
      }
      putPendingAttributes(gc, pending);
    }
    // The saved start belongs to this loop alone, closed or not.
    clearFlag(gc, CF_LOOP_START_SAVED);
  }
  writeGroupLength(gc);
  // The buffer stays open for the groups that follow, but the next vertex
  // outside a group goes to the overflow, which takes it back.
  gc->vertexRoom = gc->vertexCount;
}

namespace {

// A polygon cut across buffers becomes pieces that share its first vertex:
// the chord between the pieces is no edge of the polygon. The last vertex of
// the piece that ends gets its edge flag off (its closing edge is the chord)
// and so does the shared first vertex of the next piece (its first edge is
// the chord); the vertex carried after it keeps the flag in force.
void markEdgeFlag(GLContext* gc, LONG i, bool on) {
  const InputPointerSet& in = gc->inputPointers;
  setGivenBit(in.edgeFlagGivenBits, static_cast<int>(i));
  if (on)
    setGivenBit(in.edgeFlagValues, static_cast<int>(i));
  else
    clearGivenBit(in.edgeFlagValues, static_cast<int>(i));
}
void closePolygonPiece(GLContext* gc) {
  if (gc->bufferMode == MODE_POLYGON && gc->vertexCount > 0) markEdgeFlag(gc, gc->vertexCount - 1, false);
}
void openPolygonPiece(GLContext* gc) {
  if (gc->bufferMode != MODE_POLYGON || gc->vertexCount < CARRY_OVER_SLOTS) return;
  markEdgeFlag(gc, 0, false);
  markEdgeFlag(gc, 1, gc->currentEdgeFlag != 0);
}

}  // namespace

void warpfOverflowInputBufferProcessing(GLContext* gc) {
  if (!testFlag(gc, CF_IN_BEGIN)) {
    // A vertex outside glBegin/glEnd (GL leaves its effect undefined) belongs
    // to no group: it is taken back, so that the stages never meet vertices
    // without a group's length. Attributes given before it stay in its slot
    // and become the current values as any given after a group's last vertex.
    gc->vertexCount -= 1;
    return;
  }
  gc->bufferState |= CUT_AWAITED;
  if (listCompiling(gc)) {
    if (warpfFinishOffPartialBuffer(gc) == 0) return;
    if (&warpfProcessDLInputBuffer != nullptr) warpfProcessDLInputBuffer(gc);
    if (testFlag(gc, CF_LIST_COMPILE_AND_EXECUTE)) {
      writeGroupLength(gc);
      processBuffer(gc);
    }
  } else {
    writeGroupLength(gc);
    if (warpfFinishOffPartialBuffer(gc) == 0) return;
    closePolygonPiece(gc);
    processBuffer(gc);
  }
  gc->vertexCount = 0;
  gc->inputPointers.flagWords[0] = 0;
  gc->bufferState |= BUFFER_CONTINUED;
  gc->groupStart = 0;
  restoreCarryOver(gc);
  if (!listCompiling(gc)) openPolygonPiece(gc);
  gc->bufferState &= ~CUT_AWAITED;
}
