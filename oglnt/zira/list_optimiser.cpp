// The display-list optimiser.
//
// Every pass walks the list (or, while a copy is built, the copy: the list's
// first record points at the copy for the duration) record by record, follows
// the chunk links and ends at the list's end; the end of a copy, its
// LODEndAddr record, leads there too. The passes that rewrite Begin blocks
// compact as they walk: each record moves down to a write point, and the
// bytes that rewritten or merged blocks no longer need are given back to the
// free regions chunk by chunk.
//
// A Begin block's vertices are read and rewritten through a BlockView of its
// areas; the rewrites gather what they keep into local arrays first, so that
// a block may be written over itself.
#include "oglnt/zira/list_optimiser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "oglnt/gl_context.h"
#include "oglnt/list_memory.h"
#include "oglnt/list_records.h"
#include "oglnt/zira/global_read_only_state.h"
#include "oglnt/zira/list_vertex_blocks.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace {

// The bounds a box starts from before any vertex widens it: the floats 1e30
// and -1e30 (bits 0x7149F2CA and 0xF149F2CA).
constexpr float BOX_START_MIN = 1e30f;
constexpr float BOX_START_MAX = -1e30f;

// Group boxes: a group closes past this many vertices when its box is also a
// fair part of the list's, and always past the second count.
constexpr uint32_t GROUP_CLOSE_VERTICES = 500;
constexpr double GROUP_CLOSE_VOLUME_RATIO = 0.2;
constexpr uint32_t GROUP_CLOSE_ALWAYS_VERTICES = 2000;
// A last group needs more vertices than this for its box to count.
constexpr uint32_t GROUP_SMALL_VERTICES = 24;

// Eligibility for level-of-detail copies.
constexpr LONG LOD_MOST_RECORD_BYTES = 0x2000000;
constexpr uint32_t LOD_LEAST_VERTICES = 17;
constexpr uint32_t LOD_MOST_LISTS = 1024;
// The tolerance of copy 2 as a part of copy 1's.
constexpr float LOD_FINE_TOLERANCE_RATIO = 0.1f;
// A pass gains when it keeps fewer than this part of the vertices.
constexpr double LOD_GAIN_RATIO = 0.8;

// Line decimation: positions are scaled so that the list's box spans this
// many units in each direction; a flat extent stands in as this.
constexpr float LINE_SCALED_SPAN = 1280.0f;
constexpr float LINE_FLAT_EXTENT = 1e-10f;
constexpr float LINE_TOLERANCE_PART = 0.7f;

// Triangle strips: two facets join when their unit normals are this close.
constexpr float FACET_SIMILAR_DOT = 0.95f;
// The strip order list: an entry's vertex index, the start of a strip, and
// on a strip's first entry the exchange of its first triangle's second and
// third vertices; an unused entry.
constexpr uint32_t STRIP_INDEX_MASK = 0x3FFFFFFF;
constexpr uint32_t STRIP_START = 0x80000000;
constexpr uint32_t STRIP_EXCHANGED = 0x40000000;
constexpr uint32_t STRIP_UNUSED = 0xDEADFEFE;
constexpr int STRIP_MOST_ENTRIES = 255;
// The facing stage's group-start bit: the strip's alternation of facing
// starts with the opposite parity.
constexpr uint32_t VERTEX_STRIP_REVERSED_START = 0x100;

// Merging: a merged block holds at most this many vertices; blocks with one
// colour, material records or edge-flag words are never merged.
constexpr uint32_t MERGE_MOST_VERTICES = 105;
constexpr uint32_t MERGE_EXCLUDED_FLAGS = BLOCK_COLOR_ONE | BUFFER_MATERIALS | BUFFER_EDGE_FLAGS | BUFFER_EDGES_OFF;

// Newton steps of the reciprocal square root.
constexpr float RSQRT_STEP_A = 1.47f;
constexpr float RSQRT_STEP_B = 0.47f;
constexpr uint32_t FLOAT_EXPONENT_SHIFT = 23;
constexpr uint32_t FLOAT_EXPONENT_MASK = 0xFF;
constexpr uint32_t RSQRT_EXPONENT_SUM = 380;
constexpr uint32_t RSQRT_INDEX_SHIFT = 15;
constexpr uint32_t RSQRT_INDEX_MASK = INV_SQRT_TABLE_ENTRIES - 1;
constexpr uint32_t RSQRT_TABLE_SHIFT = 16;
constexpr uint32_t RSQRT_TABLE_MANTISSA_MASK = 0xFF;  // the table entry's 8 mantissa bits
constexpr uint32_t RSQRT_MANTISSA_SHIFT = 15;

// Blocks the rewrites can gather: no block the pipeline writes holds more.
constexpr int SCRATCH_VERTICES = VERTEX_BUFFER_CAPACITY;
constexpr int COLOR_WORDS = 4;

uint32_t word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}
float number(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

ListOpcode opcodeOf(const BYTE* r) { return static_cast<ListOpcode>(listRecordOpcode(r)); }

void startBox(float box[BOX_BOUNDS]) {
  box[BOX_MIN_X] = box[BOX_MIN_Y] = box[BOX_MIN_Z] = BOX_START_MIN;
  box[BOX_MAX_X] = box[BOX_MAX_Y] = box[BOX_MAX_Z] = BOX_START_MAX;
}

void widen(float box[BOX_BOUNDS], float x, float y, float z) {
  const float v[3] = {x, y, z};
  for (int c = 0; c < 3; ++c) {
    if (v[c] < box[BOX_MIN_X + c]) box[BOX_MIN_X + c] = v[c];
    if (v[c] > box[BOX_MAX_X + c]) box[BOX_MAX_X + c] = v[c];
  }
}

float volumeOf(const float box[BOX_BOUNDS]) {
  return (box[BOX_MAX_X] - box[BOX_MIN_X]) * (box[BOX_MAX_Y] - box[BOX_MIN_Y]) * (box[BOX_MAX_Z] - box[BOX_MIN_Z]);
}

// The areas of one Begin block.
struct BlockView {
  BYTE* record = nullptr;
  uint32_t length = 0;
  uint32_t mode = 0, n = 0, flags = 0;
  int stride = 0;
  float* planes[3] = {};      // x, y, z
  uint32_t* colors = nullptr;  // n entries (or one), null when none is stored
  float* normals = nullptr;    // three planes
  float* st = nullptr;         // two planes
  float* rq = nullptr;         // two planes
  uint32_t* flagWords = nullptr;

  bool hasColors() const { return colors != nullptr; }
  float& position(int c, uint32_t i) const { return planes[c][i]; }
};

BlockHead headOf(const BYTE* record) {
  BlockHead h;
  std::memcpy(&h, record + sizeof(ListRecordHead), sizeof h);
  return h;
}
void putHead(BYTE* record, const BlockHead& h) { std::memcpy(record + sizeof(ListRecordHead), &h, sizeof h); }

BlockView viewOf(BYTE* record) {
  BlockView v;
  const BlockHead h = headOf(record);
  v.record = record;
  v.length = listRecordLength(record);
  v.mode = h.modeAndCount >> BLOCK_MODE_SHIFT;
  v.n = h.modeAndCount & BLOCK_COUNT_MASK;
  v.flags = h.flags;
  v.stride = blockPlaneStride(static_cast<int>(v.n));
  auto* at = reinterpret_cast<uint32_t*>(record + BLOCK_PLANES_OFFSET);
  for (float*& p : v.planes) {
    p = reinterpret_cast<float*>(at);
    at += v.stride;
  }
  if ((v.flags & BUFFER_COLOR_NONE) == 0) {
    v.colors = at;
    at += COLOR_WORDS * ((v.flags & BLOCK_COLOR_ONE) != 0 ? 1 : v.n);
  }
  if ((v.flags & BUFFER_NORMAL_NONE) == 0) {
    v.normals = reinterpret_cast<float*>(at);
    at += NORMAL_PLANES * v.stride;
  }
  if ((v.flags & BUFFER_ST_NONE) == 0) {
    v.st = reinterpret_cast<float*>(at);
    at += TEX_ST_PLANES * v.stride;
  }
  if ((v.flags & BUFFER_LOOK_FURTHER) != 0 && (v.flags & BUFFER_RQ_NONE) == 0) {
    v.rq = reinterpret_cast<float*>(at);
    at += TEX_RQ_PLANES * v.stride;
  }
  v.flagWords = at;
  return v;
}

// A block's vertices as the rewrites gather them: positions, and the
// per-vertex attributes of blocks that carry them.
struct Gathered {
  uint32_t count = 0;
  float position[3][SCRATCH_VERTICES];
  uint32_t color[SCRATCH_VERTICES][COLOR_WORDS];
  float normal[NORMAL_PLANES][SCRATCH_VERTICES];
  float st[TEX_ST_PLANES][SCRATCH_VERTICES];
  float rq[TEX_RQ_PLANES][SCRATCH_VERTICES];
  uint32_t flagWord[SCRATCH_VERTICES];

  void take(const BlockView& v, uint32_t i) {
    const uint32_t k = count++;
    for (int c = 0; c < 3; ++c) position[c][k] = v.planes[c][i];
    if (v.hasColors()) std::memcpy(color[k], v.colors + COLOR_WORDS * i, sizeof color[k]);
    if (v.normals != nullptr)
      for (int c = 0; c < NORMAL_PLANES; ++c) normal[c][k] = v.normals[c * v.stride + i];
    if (v.st != nullptr)
      for (int c = 0; c < TEX_ST_PLANES; ++c) st[c][k] = v.st[c * v.stride + i];
    if (v.rq != nullptr)
      for (int c = 0; c < TEX_RQ_PLANES; ++c) rq[c][k] = v.rq[c * v.stride + i];
    flagWord[k] = v.flagWords[i];
  }
};

uint32_t roundBlockBytes(uint32_t bytes) { return (bytes + BLOCK_RECORD_ALIGNMENT - 1) & ~(BLOCK_RECORD_ALIGNMENT - 1); }

// The length of a block of k vertices with the areas the flags name and none
// of the further areas (edge flags, materials).
uint32_t plainBlockBytes(uint32_t flags, uint32_t k) {
  const auto s = static_cast<uint32_t>(blockPlaneStride(static_cast<int>(k)));
  uint32_t bytes = BLOCK_PLANES_OFFSET + 3 * 4 * s + 4 * k;
  if ((flags & BUFFER_COLOR_NONE) == 0) bytes += COLOR_WORDS * 4 * k;
  if ((flags & BUFFER_NORMAL_NONE) == 0) bytes += NORMAL_PLANES * 4 * s;
  if ((flags & BUFFER_ST_NONE) == 0) bytes += TEX_ST_PLANES * 4 * s;
  if ((flags & BUFFER_LOOK_FURTHER) != 0 && (flags & BUFFER_RQ_NONE) == 0) bytes += TEX_RQ_PLANES * 4 * s;
  return roundBlockBytes(bytes);
}

// Writes gathered vertices as the areas of a block at `record` (its header
// and head are left to the caller); the flag words are the gathered ones.
void writeGathered(BYTE* record, uint32_t flags, const Gathered& g) {
  const uint32_t k = g.count;
  const int s = blockPlaneStride(static_cast<int>(k));
  auto* out = reinterpret_cast<uint32_t*>(record + BLOCK_PLANES_OFFSET);
  auto plane = [&](const float* values) {
    for (uint32_t i = 0; i < k; ++i) out[i] = word(values[i]);
    for (int i = static_cast<int>(k); i < s; ++i) out[i] = 0;
    out += s;
  };
  for (const auto& p : g.position) plane(p);
  if ((flags & BUFFER_COLOR_NONE) == 0)
    for (uint32_t i = 0; i < k; ++i)
      for (uint32_t c : g.color[i]) *out++ = c;
  if ((flags & BUFFER_NORMAL_NONE) == 0)
    for (const auto& p : g.normal) plane(p);
  if ((flags & BUFFER_ST_NONE) == 0)
    for (const auto& p : g.st) plane(p);
  if ((flags & BUFFER_LOOK_FURTHER) != 0 && (flags & BUFFER_RQ_NONE) == 0)
    for (const auto& p : g.rq) plane(p);
  for (uint32_t i = 0; i < k; ++i) *out++ = g.flagWord[i];
  auto* const end = reinterpret_cast<uint32_t*>(record + plainBlockBytes(flags, k));
  while (out < end) *out++ = 0;
}

void setModeAndCount(BYTE* record, uint32_t mode, uint32_t k) {
  BlockHead h = headOf(record);
  h.modeAndCount = (mode << BLOCK_MODE_SHIFT) | (k & BLOCK_COUNT_MASK);
  putHead(record, h);
}
void setLength(BYTE* record, uint32_t bytes) {
  const uint32_t header = listRecordHeader(bytes, ListOpcode::Begin);
  std::memcpy(record, &header, sizeof header);
}

// The record after one in a walk: the next of its chunk, the next chunk's
// first after a link, the list's end after the end of a copy.
const BYTE* stepFrom(const BYTE* r, const ListHeader* list) {
  if (opcodeOf(r) == ListOpcode::LODEndAddr) return static_cast<const BYTE*>(list->endRecord);
  return listNextRecord(r);
}

// Calls visit(record) for every record from the list's first to its end.
template <class Visit>
void walk(ListHeader* list, Visit visit) {
  auto* r = static_cast<BYTE*>(list->firstRecord);
  auto* const end = static_cast<BYTE*>(list->endRecord);
  while (r != nullptr && r != end) {
    if (listRecordLength(r) < sizeof(ListRecordHead)) return;
    visit(r);
    r = const_cast<BYTE*>(stepFrom(r, list));
  }
}

// A Begin block moved down, its group-box word with it.
void moveBlock(BYTE* to, BYTE* from, uint32_t bytes) {
  const uint32_t word = headOf(from).groupBox;
  std::memmove(to, from, bytes);
  BlockHead h = headOf(to);
  h.groupBox = blockGroupBoxMoved(word, from, to);
  putHead(to, h);
}

// A compacting walk. rewrite(block, previous) rewrites a Begin block in place
// at the read point and answers the length it keeps, or merges it into the
// previous block written (previous is null when the record written last is
// not a Begin block of this chunk) and answers 0; merge answers the
// previous block's new length through its second argument.
struct Compaction {
  GLContext* gc;
  ListHeader* list;
  bool isList;  // the list itself, not a copy: its end and byte count follow
};

template <class Rewrite>
void compactingWalk(const Compaction& c, Rewrite rewrite) {
  auto* r = static_cast<BYTE*>(c.list->firstRecord);
  auto* const end = static_cast<BYTE*>(c.list->endRecord);
  BYTE* w = r;
  BYTE* previous = nullptr;  // the last Begin block written, at the write side
  LONG savedInChunk = 0, savedInWalk = 0;
  while (r != nullptr && r != end) {
    const uint32_t length = listRecordLength(r);
    if (length < sizeof(ListRecordHead)) return;
    const ListOpcode op = opcodeOf(r);
    if (op == ListOpcode::OverflowListChunk || op == ListOpcode::LODEndAddr) {
      BYTE* const next = const_cast<BYTE*>(stepFrom(r, c.list));
      if (w != r) std::memmove(w, r, length);
      __cw_AddFreeBlock(c.gc, w + length, savedInChunk);
      savedInWalk += savedInChunk;
      savedInChunk = 0;
      r = w = next;
      previous = nullptr;
      continue;
    }
    if (op == ListOpcode::Begin) {
      const uint32_t previousBefore = previous != nullptr ? listRecordLength(previous) : 0;
      uint32_t previousLength = previousBefore;
      const uint32_t kept = rewrite(r, previous, previousLength);
      if (kept == 0 && previous != nullptr) {
        // Merged into the previous block, which now ends at its new length.
        savedInChunk += static_cast<LONG>(previousBefore + length) - static_cast<LONG>(previousLength);
        w = previous + previousLength;
        r += length;
        continue;
      }
      if (w != r) moveBlock(w, r, kept);
      savedInChunk += static_cast<LONG>(length - kept);
      previous = w;
      w += kept;
      r += length;
      continue;
    }
    if (w != r) std::memmove(w, r, length);
    w += length;
    r += length;
    previous = nullptr;
  }
  if (r == end && w != r) {
    __cw_AddFreeBlock(c.gc, w, savedInChunk);
    savedInWalk += savedInChunk;
    if (c.isList) c.list->endRecord = w;
  }
  if (c.isList) c.list->recordBytes -= savedInWalk;
}

// ---------------------------------------------------------------------------
// Chaining list memory.

// Makes a block from __cw_FindBlock the current region, chained after the
// old one. False when none can be had.
bool chainBlock(GLContext* gc, LONG request) {
  ListBlock* block = __cw_FindBlock(gc, request);
  if (block == nullptr) return false;
  if (gc->dl.currentBlock != nullptr) gc->dl.currentBlock->next = block;
  block->next = nullptr;
  gc->dl.currentBlock = block;
  return true;
}

// Takes bytes at the current region's free part, chaining a region first
// when fewer than the bytes and a link's room remain. Null when none can be
// had.
BYTE* takeListBytes(GLContext* gc, LONG bytes) {
  const auto link = static_cast<LONG>(LIST_CHUNK_LINK_BYTES);
  ListBlock* block = gc->dl.currentBlock;
  if (block == nullptr || block->remaining - link < bytes) {
    if (!chainBlock(gc, bytes)) return nullptr;
    block = gc->dl.currentBlock;
  }
  BYTE* at = block->address;
  block->address += bytes;
  block->remaining -= bytes;
  return at;
}

// ---------------------------------------------------------------------------
// The list's box and the group boxes.

struct OpenGroup {
  float box[BOX_BOUNDS];
  uint32_t count = 0;
  bool callSeen = false;
  BYTE* firstBlock = nullptr;

  OpenGroup() { startBox(box); }
};

void setGroupBoxWord(BYTE* block, uint32_t value) {
  BlockHead h = headOf(block);
  h.groupBox = value;
  putHead(block, h);
}

void closeGroup(GLContext* gc, OpenGroup& g) {
  if (g.firstBlock != nullptr) {
    BYTE* box = g.callSeen ? nullptr : takeListBytes(gc, LOD_GROUP_BOX_BYTES);
    if (box == nullptr) {
      setGroupBoxWord(g.firstBlock, BLOCK_NO_GROUP_BOX);
    } else {
      const LodGroupBox record{LOD_GROUP_BOX_IN_USE, g.box[BOX_MIN_X], g.box[BOX_MAX_X], g.box[BOX_MIN_Y],
                               g.box[BOX_MAX_Y],     g.box[BOX_MIN_Z], g.box[BOX_MAX_Z]};
      std::memcpy(box, &record, sizeof record);
      setGroupBoxWord(g.firstBlock, blockGroupBoxWord(g.firstBlock, box));
    }
  }
  g = OpenGroup{};
}

// Records whose execution gives the pipeline vertices that no Begin block of
// the list holds: a group that holds one gets no box.
bool feedsVerticesOfItsOwn(ListOpcode op) {
  switch (op) {
    case ListOpcode::CallList:
    case ListOpcode::CallLists:
    case ListOpcode::EvalCoord1dv:
    case ListOpcode::EvalCoord1fv:
    case ListOpcode::EvalCoord2dv:
    case ListOpcode::EvalCoord2fv:
    case ListOpcode::EvalMesh1:
    case ListOpcode::EvalPoint1:
    case ListOpcode::EvalMesh2:
    case ListOpcode::EvalPoint2:
    case ListOpcode::OpModeBegin: return true;
    default: return false;
  }
}

StartListLODRecord readStart(const BYTE* r) {
  StartListLODRecord s;
  std::memcpy(&s, r, sizeof s);
  return s;
}
void writeStart(BYTE* r, const StartListLODRecord& s) { std::memcpy(r, &s, sizeof s); }

// The list's StartListLOD record: its first record, behind a chunk link when
// the first chunk had no room for it.
BYTE* startRecordOf(ListHeader* list) {
  auto* r = static_cast<BYTE*>(list->firstRecord);
  while (r != nullptr && r != list->endRecord && opcodeOf(r) == ListOpcode::OverflowListChunk)
    r = const_cast<BYTE*>(listNextRecord(r));
  if (r == nullptr || r == list->endRecord || opcodeOf(r) != ListOpcode::StartListLOD) return nullptr;
  return r;
}

// ---------------------------------------------------------------------------
}  // namespace

float warpfReciprocalSqrt(float x) {
  const uint32_t bits = word(x);
  const uint32_t e = (bits >> FLOAT_EXPONENT_SHIFT) & FLOAT_EXPONENT_MASK;
  const uint32_t entry = globalReadOnlyState.invSqrtTable[(bits >> RSQRT_INDEX_SHIFT) & RSQRT_INDEX_MASK];
  const uint32_t seed = (((RSQRT_EXPONENT_SUM - e) >> 1) << FLOAT_EXPONENT_SHIFT) |
                        (((entry >> RSQRT_TABLE_SHIFT) & RSQRT_TABLE_MANTISSA_MASK) << RSQRT_MANTISSA_SHIFT);
  float y = number(seed);
  for (int step = 0; step < 2; ++step) y = y * (RSQRT_STEP_A - RSQRT_STEP_B * x * y * y);
  return y;
}

void warpfGetTotalBoundingBoxForDL(GLContext* gc, ListHeader* list) {
  float* box = gc->lod.listTotalBox;
  startBox(box);
  walk(list, [&](BYTE* r) {
    if (opcodeOf(r) != ListOpcode::Begin) return;
    const BlockView v = viewOf(r);
    for (uint32_t i = 0; i < v.n; ++i) widen(box, v.planes[0][i], v.planes[1][i], v.planes[2][i]);
  });
}

void warpfLoadBoundingBoxForDL(GLContext* gc, ListHeader* list) {
  ListLodState& lod = gc->lod;
  const double volume = volumeOf(lod.listTotalBox);
  startBox(lod.currentGroupBox);
  lod.listVertexCount = 0;
  OpenGroup group;
  BYTE* start = nullptr;
  walk(list, [&](BYTE* r) {
    const ListOpcode op = opcodeOf(r);
    if (feedsVerticesOfItsOwn(op)) {
      group.callSeen = true;
    } else if (op == ListOpcode::Begin) {
      if (group.firstBlock == nullptr) group.firstBlock = r;
      const BlockView v = viewOf(r);
      group.count += v.n;
      lod.listVertexCount += v.n;
      for (uint32_t i = 0; i < v.n; ++i) {
        widen(group.box, v.planes[0][i], v.planes[1][i], v.planes[2][i]);
        widen(lod.currentGroupBox, v.planes[0][i], v.planes[1][i], v.planes[2][i]);
      }
      const double ratio = static_cast<double>(volumeOf(group.box)) / volume;
      if ((group.count > GROUP_CLOSE_VERTICES && ratio > GROUP_CLOSE_VOLUME_RATIO) ||
          group.count > GROUP_CLOSE_ALWAYS_VERTICES)
        closeGroup(gc, group);
    } else if (op == ListOpcode::StartListLOD) {
      start = r;
    } else if (op == ListOpcode::EndListLOD && start != nullptr) {
      StartListLODRecord s = readStart(start);
      if (group.count > GROUP_SMALL_VERTICES) {
        const float* b = lod.currentGroupBox;
        const float box[6] = {b[BOX_MIN_X], b[BOX_MAX_X], b[BOX_MIN_Y], b[BOX_MAX_Y], b[BOX_MIN_Z], b[BOX_MAX_Z]};
        std::memcpy(s.box, box, sizeof box);
        s.optimiserState = 0;
      } else {
        s.optimiserState = LOD_STATE_NO_COPIES_KEPT;
      }
      writeStart(start, s);
      startBox(lod.currentGroupBox);
    }
  });
  if (group.firstBlock == nullptr) return;
  if (!group.callSeen && group.count > GROUP_SMALL_VERTICES)
    closeGroup(gc, group);
  else
    setGroupBoxWord(group.firstBlock, BLOCK_NO_GROUP_BOX);
}

namespace {

// Whether the list may get level-of-detail copies: geometry alone, not too
// long, enough vertices, not too many lists tried, and copies not switched off.
bool mayHaveCopies(const GLContext* gc, ListHeader* list) {
  bool geometryOnly = true;
  walk(list, [&](BYTE* r) {
    switch (opcodeOf(r)) {
      case ListOpcode::Begin:
      case ListOpcode::AlignmentChunk:
      case ListOpcode::StartListLOD:
      case ListOpcode::EndListLOD:
      case ListOpcode::OverflowListChunk: break;
      default: geometryOnly = false;
    }
  });
  return geometryOnly && list->recordBytes <= LOD_MOST_RECORD_BYTES && gc->lod.listVertexCount >= LOD_LEAST_VERTICES &&
         gc->lod.lodListCount < LOD_MOST_LISTS && globalReadOnlyState.opcSupport == 0;
}

// ---------------------------------------------------------------------------
// Line decimation.

struct Scaled {
  float x, y, z;
};
Scaled minus(const Scaled& a, const Scaled& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Scaled& a, const Scaled& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Scaled times(const Scaled& a, float f) { return {a.x * f, a.y * f, a.z * f}; }

bool lineBlockQualifies(const BlockView& v) {
  const uint32_t positionsOnly = BUFFER_COLOR_NONE | BUFFER_NORMAL_NONE | BUFFER_ST_NONE;
  return (v.mode == GL_LINE_LOOP || v.mode == GL_LINE_STRIP) && (v.flags & positionsOnly) == positionsOnly &&
         (v.flags & BUFFER_LOOK_FURTHER) == 0 && v.n <= SCRATCH_VERTICES;
}

}  // namespace

// The keep mask of one qualifying line block: in a space where the list's
// box spans 1280 units, a run of vertices is dropped while each of them lies
// within the tolerance of the line from the run's anchor to its candidate.
void warpfCompressOneLineStripFindMask(GLContext* gc, const BlockView& v, uint32_t* mask) {
  const uint32_t n = v.n;
  for (uint32_t i = 0; i < n; ++i) mask[i] = 1;
  if (n < 3) return;
  const float* box = gc->lod.listTotalBox;
  float scale[3];
  for (int c = 0; c < 3; ++c) {
    float extent = box[BOX_MAX_X + c] - box[BOX_MIN_X + c];
    if (extent == 0.0f) extent = LINE_FLAT_EXTENT;
    scale[c] = (1.0f / extent) * LINE_SCALED_SPAN;
  }
  auto P = [&](uint32_t i) {
    return Scaled{v.planes[0][i] * scale[0], v.planes[1][i] * scale[1], v.planes[2][i] * scale[2]};
  };
  const float t = LINE_TOLERANCE_PART * gc->lod.lodTolerance;
  uint32_t a = 0, i = 2;
  bool lastAccepted = false;
  while (i < n) {
    const Scaled d = minus(P(i), P(a));
    const float d2 = dot(d, d);
    // An anchor that coincides with the candidate spans no line: the
    // distance of a vertex from it is its distance from the candidate.
    const bool noLine = d2 == 0.0f;
    const Scaled u = noLine ? Scaled{0, 0, 0} : times(d, warpfReciprocalSqrt(d2));
    bool failed = false;
    for (uint32_t j = a + 1; j < i && !failed; ++j) {
      const Scaled w = minus(P(i), P(j));
      const float L = std::sqrt(dot(w, w));
      if (L == 0.0f) {
        failed = true;
        break;
      }
      float D = L;
      if (!noLine) {
        float c = dot(u, times(w, 1.0f / L));
        if (c > 1.0f) c = 1.0f;
        float rest = 1.0f - c * c;
        if (!(rest > 0.0f)) rest = 0.0f;
        D = std::sqrt(rest) * L;
      }
      if (D > t) failed = true;
    }
    if (!failed) {
      lastAccepted = true;
      ++i;
    } else {
      for (uint32_t k = a + 1; k + 2 <= i; ++k) mask[k] = 0;
      a = i - 1;
      ++i;
      lastAccepted = false;
    }
  }
  if (lastAccepted)
    for (uint32_t k = a + 1; k + 2 <= n; ++k) mask[k] = 0;
}

// Rewrites a qualifying line block to its kept vertices; answers its length.
uint32_t warpfCompressOneLineStripMoveData(GLContext*, const BlockView& v, const uint32_t* mask) {
  static thread_local Gathered g;
  g.count = 0;
  for (uint32_t i = 0; i < v.n; ++i)
    if (mask[i] != 0) g.take(v, i);
  const uint32_t k = g.count;
  for (uint32_t i = 0; i < k; ++i) g.flagWord[i] = i == 0 ? k : 0;
  const uint32_t bytes = plainBlockBytes(v.flags, k);
  writeGathered(v.record, v.flags, g);
  setModeAndCount(v.record, v.mode, k);
  if (k < v.n) {
    setLength(v.record, bytes);
    return bytes;
  }
  return v.length;
}

bool warpfCompressLineStrips(GLContext* gc, ListHeader* list) {
  uint64_t before = 0, after = 0;
  bool anyBlock = false;
  compactingWalk(Compaction{gc, list, false}, [&](BYTE* r, BYTE*, uint32_t&) -> uint32_t {
    const BlockView v = viewOf(r);
    anyBlock = true;
    before += v.n;
    if (!lineBlockQualifies(v)) {
      after += v.n;
      return v.length;
    }
    uint32_t mask[SCRATCH_VERTICES];
    warpfCompressOneLineStripFindMask(gc, v, mask);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < v.n; ++i) kept += mask[i];
    after += kept;
    return warpfCompressOneLineStripMoveData(gc, v, mask);
  });
  return anyBlock && static_cast<double>(after) < LOD_GAIN_RATIO * static_cast<double>(before);
}

// ---------------------------------------------------------------------------
// Triangle strips.

bool warpfCheckVertexMatches(GLContext*, const BlockView& v, uint32_t i, uint32_t j) {
  for (int c = 0; c < 3; ++c)
    if (word(v.planes[c][i]) != word(v.planes[c][j])) return false;
  if (v.hasColors() && std::memcmp(v.colors + COLOR_WORDS * i, v.colors + COLOR_WORDS * j, COLOR_WORDS * 4) != 0)
    return false;
  if (v.normals != nullptr)
    for (int c = 0; c < NORMAL_PLANES; ++c)
      if (word(v.normals[c * v.stride + i]) != word(v.normals[c * v.stride + j])) return false;
  if (v.st != nullptr)
    for (int c = 0; c < TEX_ST_PLANES; ++c)
      if (word(v.st[c * v.stride + i]) != word(v.st[c * v.stride + j])) return false;
  return true;
}

namespace {

Scaled pointOf(const BlockView& v, uint32_t i) { return {v.planes[0][i], v.planes[1][i], v.planes[2][i]}; }

Scaled unitNormal(const BlockView& v, const uint32_t t[3]) {
  const Scaled A = pointOf(v, t[0]), B = pointOf(v, t[1]), C = pointOf(v, t[2]);
  const Scaled e = minus(A, B), f = minus(A, C);
  const Scaled n{e.y * f.z - e.z * f.y, e.z * f.x - e.x * f.z, e.x * f.y - e.y * f.x};
  return times(n, warpfReciprocalSqrt(dot(n, n)));
}

}  // namespace

bool warpfCheckFacetsForSimilarNormals(GLContext*, const BlockView& v, const uint32_t T[3], const uint32_t N[3]) {
  return dot(unitNormal(v, T), unitNormal(v, N)) > FACET_SIMILAR_DOT;
}

namespace {

// The shared edge of T and N, running the opposite way in the two; a is
// the position of T's free vertex, b of N's.
bool sharedEdge(GLContext* gc, const BlockView& v, const uint32_t T[3], const uint32_t N[3], int& a, int& b) {
  int match[3] = {-1, -1, -1};  // the first N vertex each T vertex matches
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3 && match[i] < 0; ++j)
      if (warpfCheckVertexMatches(gc, v, T[i], N[j])) match[i] = j;
  bool taken[3] = {false, false, false};
  int matched = 0;
  for (int i = 0; i < 3; ++i)
    if (match[i] >= 0) {
      taken[match[i]] = true;
      ++matched;
    }
  if (matched != 2) return false;
  auto is = [&](int ti, int nj) { return match[ti] == nj; };
  // Rows: T's free vertex, then for each N vertex j that may be free, the
  // two matches that make the edge run the other way.
  struct Row {
    int free;     // a
    int nFree;    // b
    int t1, n1;   // T[t1] ~ N[n1]
    int t2, n2;   // T[t2] ~ N[n2]
  };
  static constexpr Row kRows[] = {
      {2, 0, 0, 2, 1, 1}, {2, 1, 0, 0, 1, 2}, {2, 2, 0, 1, 1, 0},  // T0 and T1 matched
      {1, 0, 2, 2, 0, 1}, {1, 1, 2, 0, 0, 2}, {1, 2, 2, 1, 0, 0},  // T0, not T1
      {0, 0, 1, 2, 2, 1}, {0, 1, 1, 0, 2, 2}, {0, 2, 1, 1, 2, 0},  // not T0
  };
  const int group = match[0] >= 0 && match[1] >= 0 ? 0 : match[0] >= 0 ? 1 : 2;
  for (int k = 0; k < 3; ++k) {
    const Row& row = kRows[3 * group + k];
    if (!taken[row.nFree] && is(row.t1, row.n1) && is(row.t2, row.n2)) {
      a = row.free;
      b = row.nFree;
      return true;
    }
  }
  return false;
}

bool triangleBlockQualifies(const BlockView& v) {
  const uint32_t partial = BUFFER_COLOR_SOME | BUFFER_NORMAL_SOME | BUFFER_ST_SOME;
  return v.mode == GL_TRIANGLES && (v.flags & (BUFFER_LOOK_FURTHER | BLOCK_COLOR_ONE | partial)) == 0 && v.n >= 3 &&
         v.n % 3 == 0 && v.n <= SCRATCH_VERTICES;
}

}  // namespace

// The strip order list of a qualifying triangle block; answers its
// number of entries.
uint32_t warpfCompressTrianglesToTriStripsFindMask(GLContext* gc, const BlockView& v, uint32_t* list) {
  for (int e = 0; e < STRIP_MOST_ENTRIES; ++e) list[e] = STRIP_UNUSED;
  uint32_t count = 0;
  auto put = [&](uint32_t value) {
    if (count < STRIP_MOST_ENTRIES) list[count++] = value;
  };
  uint32_t T[3] = {0, 1, 2};
  bool pending = true;
  uint32_t o = 1, p = 0, pivot = 0, added = 0, addedBefore = 0;
  uint32_t stripFirst = 0, second = 1, third = 2;
  bool exchanged = false;
  const uint32_t n = v.n;
  for (uint32_t f = 3; f + 3 <= n; f += 3) {
    const uint32_t N[3] = {f, f + 1, f + 2};
    int a = 0, b = 0;
    bool join = sharedEdge(gc, v, T, N, a, b) && warpfCheckFacetsForSimilarNormals(gc, v, T, N);
    if (join && o == 1) {
      pivot = T[(a + 2) % 3];
      stripFirst = count;
      second = count + 1;
      third = count + 2;
      exchanged = false;
    }
    if (join && o == 2) {
      if (warpfCheckVertexMatches(gc, v, pivot, N[(b + 1) % 3])) {
        p = 0;
      } else {
        std::swap(list[second], list[third]);
        exchanged = true;
        p = 1;
      }
    }
    if (join && o >= 3) join = warpfCheckVertexMatches(gc, v, addedBefore, N[(b + 1 + p) % 3]);
    addedBefore = added;
    added = f + static_cast<uint32_t>(b);
    p ^= 1;
    if (join) {
      if (pending) {
        put(T[a] | STRIP_START);
        put(T[(a + 1) % 3]);
        put(T[(a + 2) % 3]);
      }
      if (o == 2 && exchanged) list[stripFirst] |= STRIP_EXCHANGED;
      put(f + static_cast<uint32_t>(b));
      pending = false;
      ++o;
    } else {
      if (pending) {
        put(T[0] | STRIP_START);
        put(T[1]);
        put(T[2]);
      }
      pending = true;
      o = 1;
    }
    std::memcpy(T, N, sizeof T);
  }
  if (pending) {
    put(T[0] | STRIP_START);
    put(T[1]);
    put(T[2]);
  }
  return count;
}

// Rewrites a block in the order of its strip list; answers its length.
uint32_t warpfCompressTrianglesToTriStripsMoveData(GLContext*, const BlockView& v, const uint32_t* list, uint32_t k) {
  static thread_local Gathered g;
  g.count = 0;
  for (uint32_t e = 0; e < k; ++e) g.take(v, list[e] & STRIP_INDEX_MASK);
  // Each strip's first vertex holds the strip's length.
  for (uint32_t e = 0; e < k;) {
    uint32_t end = e + 1;
    while (end < k && (list[end] & STRIP_START) == 0) ++end;
    g.flagWord[e] = (end - e) | ((list[e] & STRIP_EXCHANGED) != 0 ? VERTEX_STRIP_REVERSED_START : 0);
    for (uint32_t i = e + 1; i < end; ++i) g.flagWord[i] = 0;
    e = end;
  }
  const uint32_t bytes = plainBlockBytes(v.flags, k);
  writeGathered(v.record, v.flags, g);
  setModeAndCount(v.record, GL_TRIANGLE_STRIP, k);
  if (k != v.n) {
    setLength(v.record, bytes);
    return bytes;
  }
  return v.length;
}

namespace {

// Whether the strips end with a vertex equal to the block's last one: the
// current values after the block are those of its last vertex, and a copy
// must leave them as the list does.
bool endsAsBefore(GLContext* gc, const BlockView& v, const uint32_t* list, uint32_t k) {
  return k > 0 && warpfCheckVertexMatches(gc, v, list[k - 1] & STRIP_INDEX_MASK, v.n - 1);
}

}  // namespace

bool warpfCompressTriangles(GLContext* gc, ListHeader* list) {
  uint64_t before = 0, after = 0;
  bool anyBlock = false;
  compactingWalk(Compaction{gc, list, false}, [&](BYTE* r, BYTE*, uint32_t&) -> uint32_t {
    const BlockView v = viewOf(r);
    anyBlock = true;
    before += v.n;
    uint32_t strips[STRIP_MOST_ENTRIES];
    const uint32_t k = triangleBlockQualifies(v) ? warpfCompressTrianglesToTriStripsFindMask(gc, v, strips) : 0;
    if (k == 0 || !endsAsBefore(gc, v, strips, k)) {
      after += v.n;
      return v.length;
    }
    after += k;
    return warpfCompressTrianglesToTriStripsMoveData(gc, v, strips, k);
  });
  return anyBlock && static_cast<double>(after) < LOD_GAIN_RATIO * static_cast<double>(before);
}

// ---------------------------------------------------------------------------
// Merging.

// Appends a block to the previous one; answers the merged block's length
// through newLength.
void warpfCombineTwoBeginBlocks(GLContext*, const BlockView& block, const BlockView& previous, uint32_t& newLength) {
  static thread_local Gathered g;
  g.count = 0;
  for (uint32_t i = 0; i < previous.n; ++i) g.take(previous, i);
  for (uint32_t i = 0; i < block.n; ++i) g.take(block, i);
  newLength = plainBlockBytes(previous.flags, g.count);
  writeGathered(previous.record, previous.flags, g);
  setModeAndCount(previous.record, previous.mode, g.count);
  setLength(previous.record, newLength);
}

void warpfGlomMEBlocks(GLContext* gc, ListHeader* list) {
  // A copy has no StartListLOD record of its own.
  const bool isList = startRecordOf(list) != nullptr;
  compactingWalk(Compaction{gc, list, isList}, [&](BYTE* r, BYTE* previous, uint32_t& previousLength) -> uint32_t {
    const BlockView v = viewOf(r);
    if (previous == nullptr || headOf(r).groupBox != BLOCK_NO_GROUP_BOX_YET) return v.length;
    const BlockView p = viewOf(previous);
    const bool fits = p.mode == v.mode && p.flags == v.flags && p.n + v.n <= MERGE_MOST_VERTICES &&
                      (v.flags & MERGE_EXCLUDED_FLAGS) == 0 && p.n + v.n <= SCRATCH_VERTICES;
    if (!fits) return v.length;
    warpfCombineTwoBeginBlocks(gc, v, p, previousLength);
    return 0;
  });
}

// ---------------------------------------------------------------------------
// A level-of-detail copy.

void warpfCreateLODForDL(GLContext* gc, ListHeader* list, int copy) {
  ListLodState& lod = gc->lod;
  BYTE* const start = startRecordOf(list);
  const auto link = static_cast<LONG>(LIST_CHUNK_LINK_BYTES);
  const auto endBytes = static_cast<LONG>(sizeof(LODEndAddrRecord));
  LONG toCopy = list->recordBytes;
  auto failed = [&] {
    // No memory for the rest of the copy: what was written stays unused in
    // the context's list memory, and the list keeps no copy of this number.
    if (start != nullptr) {
      StartListLODRecord s = readStart(start);
      s.copy[copy - 1] = nullptr;
      writeStart(start, s);
    }
    lod.lodState = LOD_STATE_NO_COPIES_KEPT;
  };
  if (start == nullptr) return;
  ListBlock* block = gc->dl.currentBlock;
  if ((block == nullptr || block->remaining - link < static_cast<LONG>(sizeof(uint32_t)) + endBytes) &&
      !chainBlock(gc, static_cast<LONG>(sizeof(uint32_t)) + endBytes))
    return failed();
  block = gc->dl.currentBlock;
  // One word before the copy is left unused.
  block->address += sizeof(uint32_t);
  block->remaining -= sizeof(uint32_t);
  BYTE* const first = block->address;
  {
    StartListLODRecord s = readStart(start);
    s.copy[copy - 1] = first;
    writeStart(start, s);
  }
  bool ok = true;
  walk(list, [&](BYTE* r) {
    if (!ok) return;
    const ListOpcode op = opcodeOf(r);
    if (op == ListOpcode::OverflowListChunk || op == ListOpcode::StartListLOD) return;
    const uint32_t length = listRecordLength(r);
    ListBlock* b = gc->dl.currentBlock;
    if (static_cast<LONG>(length) + endBytes > b->remaining - link) {
      BYTE* const at = b->address;
      __cw_AddFreeBlock(gc, at + link, b->remaining - link);
      b->remaining = 0;
      if (!chainBlock(gc, std::min<LONG>(std::max<LONG>(toCopy, static_cast<LONG>(length)) + endBytes,
                                         static_cast<LONG>(LIST_RECORD_MOST_BYTES)))) {
        ok = false;
        return;
      }
      const OverflowListChunkRecord chunk{listRecordHeader(LIST_CHUNK_LINK_BYTES, ListOpcode::OverflowListChunk),
                                          gc->dl.currentBlock->address};
      std::memcpy(at, &chunk, sizeof chunk);
      b = gc->dl.currentBlock;
    }
    std::memcpy(b->address, r, length);
    if (op == ListOpcode::Begin) {
      BlockHead h = headOf(b->address);
      h.groupBox = blockGroupBoxMoved(h.groupBox, r, b->address);
      putHead(b->address, h);
    }
    b->address += length;
    b->remaining -= static_cast<LONG>(length);
    toCopy -= static_cast<LONG>(length);
  });
  if (!ok) return failed();
  ListBlock* b = gc->dl.currentBlock;
  const LODEndAddrRecord end{listRecordHeader(sizeof(LODEndAddrRecord), ListOpcode::LODEndAddr), list->name};
  std::memcpy(b->address, &end, sizeof end);
  b->address += sizeof end;
  b->remaining -= endBytes;
  if (b->remaining < link) chainBlock(gc, endBytes);

  void* const listFirst = list->firstRecord;
  list->firstRecord = first;
  const bool linesGained = warpfCompressLineStrips(gc, list);
  const bool trianglesGained = warpfCompressTriangles(gc, list);
  if (!linesGained && !trianglesGained) {
    lod.lodState = LOD_STATE_NO_COPIES_KEPT;
  } else {
    lod.lodState = linesGained ? LOD_STATE_TWO_COPIES : LOD_STATE_COPY_1_ALONE;
    warpfGlomMEBlocks(gc, list);
  }
  list->firstRecord = listFirst;
}

void warpfSetLODForTheseMEBlocks(GLContext* gc, ListHeader* list) {
  BYTE* const start = startRecordOf(list);
  if (start == nullptr) return;
  StartListLODRecord s = readStart(start);
  if (s.optimiserState == static_cast<uint32_t>(LOD_STATE_NO_COPIES_KEPT) && gc->lod.lodState == LOD_STATE_TWO_COPIES)
    gc->lod.lodState = LOD_STATE_NO_COPIES_KEPT;
  else
    s.optimiserState = static_cast<uint32_t>(gc->lod.lodState);
  writeStart(start, s);
}

void warpfOptimizeDisplayListEngine(GLContext* gc, ListHeader* list) {
  if (list == nullptr || list->firstRecord == nullptr || list->firstRecord == list->endRecord) return;
  ListLodState& lod = gc->lod;
  warpfGetTotalBoundingBoxForDL(gc, list);
  warpfLoadBoundingBoxForDL(gc, list);
  const bool eligible = mayHaveCopies(gc, list);
  lod.lodState = LOD_STATE_NOT_TRIED;
  if (eligible) {
    ++lod.lodListCount;
    lod.lodTolerance = lod.lodFactor;
    warpfCreateLODForDL(gc, list, LIST_LOD_COPY_1);
    if (lod.lodState == LOD_STATE_TWO_COPIES) {
      lod.lodTolerance = lod.lodFactor * LOD_FINE_TOLERANCE_RATIO;
      warpfCreateLODForDL(gc, list, LIST_LOD_COPY_2);
    }
  }
  warpfGlomMEBlocks(gc, list);
  warpfSetLODForTheseMEBlocks(gc, list);
  if (lod.lodState == LOD_STATE_NO_COPIES_KEPT) {
    __cw_FreeDLBlock(gc, list, LIST_LOD_COPY_1);
    __cw_FreeDLBlock(gc, list, LIST_LOD_COPY_2);
  }
}
