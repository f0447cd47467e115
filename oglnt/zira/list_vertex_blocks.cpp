// The writer and the executor of display-list vertex blocks.
//
// The writer classifies each attribute of the buffer as none, all or some
// given (colours also as one, for a long block whose first vertex alone gave
// a colour), and copies the planes of the present attributes; a vertex
// without a value of a "some" attribute holds the not-given mark.
//
// The executor gives the block's vertices back to the open vertex input
// buffer as one group of the block's mode, with the given marks the group had
// when it was compiled, so that buffer processing completes, draws and
// drains them exactly as it does the same group given by immediate calls
// (consecutive blocks of one mode share a buffer as consecutive groups do).
#include "oglnt/zira/list_vertex_blocks.h"

#include <cstring>

#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/zira/pipeline_routines.h"

void __cw_SaveMaterialProperties(GLContext* gc) __attribute__((weak));

namespace {

constexpr int MATERIAL_RECORD_WORDS = sizeof(MaterialChangeRecord) / sizeof(uint32_t);
constexpr uint32_t RECORD_ALIGNMENT = 16;

enum class Given { NONE, SOME, ALL };

Given classOf(const ULONG* bits, LONG n) {
  bool any = false, all = true;
  for (LONG i = 0; i < n; ++i) {
    const bool g = givenBit(bits, static_cast<int>(i));
    any = any || g;
    all = all && g;
  }
  return all ? Given::ALL : any ? Given::SOME : Given::NONE;
}

bool anyBit(const ULONG* bits, int words) {
  for (int w = 0; w < words; ++w)
    if (bits[w] != 0) return true;
  return false;
}

uint32_t floatWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

float wordFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

// Room for a record of `bytes` in the list being compiled: its header word is
// written and the address of the header returned, or null when no chunk can
// be had (nothing is then written). A record that does not fit the current
// chunk with room for a chunk link behind it goes to a fresh chunk, behind a
// link record in the old one whose unused tail returns to the free regions.
uint32_t* reserveRecord(GLContext* gc, uint32_t bytes, uint32_t opcode) {
  ListHeader* list = gc->listBeingCompiled;
  ListBlock* block = gc->currentListBlock;
  BYTE* at = gc->listWritePointer;
  if (list == nullptr || block == nullptr || at == nullptr) return nullptr;
  BYTE* start = at;
  if (!(static_cast<LONG>(block->bytesLeft) - static_cast<LONG>(LIST_CHUNK_LINK_ROOM) > static_cast<LONG>(bytes))) {
    // A chunk that another writer left with less room than a link takes no
    // link: the record is not written.
    if (block->bytesLeft < LIST_OVERFLOW_CHUNK_BYTES) return nullptr;
    ListBlock* next = __cw_NewBlock(gc);
    if (next == nullptr) return nullptr;
    const uint32_t linkHeader = listRecordHeader(LIST_OVERFLOW_CHUNK_BYTES, LIST_OP_OVERFLOW_CHUNK);
    std::memcpy(at, &linkHeader, sizeof linkHeader);
    std::memcpy(at + sizeof linkHeader, &next->data, sizeof next->data);
    const ULONG tail = block->bytesLeft - LIST_OVERFLOW_CHUNK_BYTES;
    if (tail > 0) __cw_AddFreeBlock(gc, at + LIST_OVERFLOW_CHUNK_BYTES, tail);
    block->bytesLeft = 0;
    block->next = next;
    next->next = nullptr;
    gc->currentListBlock = block = next;
    list->multiChunk = 1;
    at = next->data;
  }
  auto* header = reinterpret_cast<uint32_t*>(at);
  *header = listRecordHeader(bytes, opcode);
  block->bytesLeft -= bytes;
  list->recordBytes += static_cast<LONG>(bytes);
  if (list->firstRecord == nullptr) list->firstRecord = start;
  list->endRecord = at + bytes;
  gc->listWritePointer = at + bytes;
  return header;
}

// The plane of one attribute component, copied for n vertices: the value of
// a vertex without the attribute becomes the not-given mark when marks is set.
uint32_t* writePlane(uint32_t* out, const float* plane, const ULONG* bits, LONG n, int stride, bool marks) {
  for (LONG i = 0; i < n; ++i)
    out[i] = marks && !givenBit(bits, static_cast<int>(i)) ? BLOCK_NOT_GIVEN : floatWord(plane[i]);
  return out + stride;
}

uint32_t* writePlanes(uint32_t* out, const float* planes, int components, const ULONG* bits, LONG n, int stride,
                      Given given) {
  if (given == Given::NONE) return out;
  for (int c = 0; c < components; ++c)
    out = writePlane(out, planes + c * VERTEX_BUFFER_CAPACITY, bits, n, stride, given == Given::SOME);
  return out;
}

// The classes of the buffer's attributes as block flags.
struct BlockLayout {
  ULONG flags = 0;
  Given color = Given::NONE, normal = Given::NONE, st = Given::NONE, rq = Given::NONE;
  bool oneColor = false, edgeFlags = false, edgesOff = false, materials = false, rqPart = false;
  LONG materialRecords = 0;
};

BlockLayout classify(GLContext* gc, LONG n) {
  const InputPointerSet& in = gc->inputPointers;
  const int words = blockBitWords(static_cast<int>(n));
  BlockLayout b;
  b.color = classOf(in.colorGivenBits, n);
  b.normal = classOf(in.normalGivenBits, n);
  b.st = classOf(in.stGivenBits, n);
  b.rq = classOf(in.rqGivenBits, n);
  if (b.color == Given::SOME && n >= BLOCK_ONE_COLOR_MINIMUM && givenBit(in.colorGivenBits, 0)) {
    bool onlyFirst = true;
    for (LONG i = 1; i < n && onlyFirst; ++i) onlyFirst = !givenBit(in.colorGivenBits, static_cast<int>(i));
    b.oneColor = onlyFirst;
  }
  b.flags |= b.oneColor               ? BLOCK_COLOR_ONE
             : b.color == Given::ALL  ? BUFFER_COLOR_ALL
             : b.color == Given::SOME ? BUFFER_COLOR_SOME
                                      : BUFFER_COLOR_NONE;
  b.flags |= b.normal == Given::ALL    ? BUFFER_NORMAL_ALL
             : b.normal == Given::SOME ? BUFFER_NORMAL_SOME
                                       : BUFFER_NORMAL_NONE;
  b.flags |= b.st == Given::ALL ? BUFFER_ST_ALL : b.st == Given::SOME ? BUFFER_ST_SOME : BUFFER_ST_NONE;
  b.edgeFlags = anyBit(in.edgeFlagGivenBits, words);
  b.materials = anyBit(in.materialChangedBits, words);
  if (b.edgeFlags || b.materials || b.rq != Given::NONE || gc->currentEdgeFlag == 0) {
    b.flags |= BUFFER_LOOK_FURTHER;
    b.rqPart = b.rq != Given::NONE;
    b.flags |= b.rq == Given::ALL ? BUFFER_RQ_ALL : b.rq == Given::SOME ? BUFFER_RQ_SOME : BUFFER_RQ_NONE;
    if (b.materials) b.flags |= BUFFER_MATERIALS;
    if (b.edgeFlags)
      b.flags |= BUFFER_EDGE_FLAGS;
    else if (gc->currentEdgeFlag == 0) {
      b.flags |= BUFFER_EDGES_OFF;
      b.edgesOff = true;
    }
  } else {
    b.flags |= BUFFER_RQ_NONE;
  }
  return b;
}

uint32_t blockBytes(const BlockLayout& b, LONG n) {
  const uint32_t s = static_cast<uint32_t>(blockPlaneStride(static_cast<int>(n)));
  const uint32_t w = static_cast<uint32_t>(blockBitWords(static_cast<int>(n)));
  uint32_t words = 1 + 3 + 3 * s;
  if (b.oneColor)
    words += 4;
  else if (b.color != Given::NONE)
    words += 4 * static_cast<uint32_t>(n);
  if (b.normal != Given::NONE) words += 3 * s;
  if (b.st != Given::NONE) words += 2 * s;
  if (b.rqPart) words += 2 * s;
  words += static_cast<uint32_t>(n);
  if (b.edgeFlags || b.edgesOff) words += 2 * w;
  if (b.materials) words += w + 1 + 2 * MATERIAL_RECORD_WORDS * static_cast<uint32_t>(b.materialRecords);
  const uint32_t bytes = words * sizeof(uint32_t);
  return (bytes + RECORD_ALIGNMENT - 1) & ~(RECORD_ALIGNMENT - 1);
}

void writeModeEnd(GLContext* gc) { reserveRecord(gc, LIST_MODE_END_BYTES, LIST_OP_MODE_END); }

void writeEdgeFlag(GLContext* gc) {
  uint32_t* r = reserveRecord(gc, LIST_EDGE_FLAG_RECORD_BYTES, LIST_OP_EDGE_FLAG);
  if (r == nullptr) return;
  r[1] = 0;
  std::memcpy(&r[1], &gc->currentEdgeFlag, sizeof gc->currentEdgeFlag);
}

}  // namespace

void warpfProcessDLInputBuffer(GLContext* gc) {
  if (testFlag(gc, CF_EVAL_IN_COMPILED_GROUP)) {
    writeModeEnd(gc);
    return;
  }
  InputPointerSet& in = gc->inputPointers;
  // A loop closed at glEnd ends with its first vertex again (the one a cut
  // saved, or vertex 0).
  if (gc->bufferMode == GL_LINE_LOOP && (gc->bufferState & CUT_AWAITED) == 0) {
    if (testFlag(gc, CF_LOOP_START_SAVED)) {
      warpfRestoreOldVert(gc, 1);
      clearFlag(gc, CF_LOOP_START_SAVED);
    } else if (gc->vertexCount >= 2) {
      warpfCopyVertIn(gc, gc->vertexCount, 0, 0);
    }
  }
  const LONG n = gc->vertexCount;
  if (n <= 0) return;
  const int s = blockPlaneStride(static_cast<int>(n));
  const int w = blockBitWords(static_cast<int>(n));

  BlockLayout layout = classify(gc, n);
  if (layout.materials) {
    if (&__cw_SaveMaterialProperties != nullptr) __cw_SaveMaterialProperties(gc);
    layout.materialRecords = static_cast<LONG>(in.frontMaterialWrite - in.frontMaterialArea);
  }
  if (layout.edgeFlags) warpfEdgeFlagsProcessing(in.edgeFlagValues, in.edgeFlagGivenBits, &gc->firstEdgeFlagIndex, n);

  const uint32_t bytes = blockBytes(layout, n);
  if (uint32_t* record = reserveRecord(gc, bytes, LIST_OP_BEGIN_BLOCK)) {
    auto* head = reinterpret_cast<BlockHead*>(record + 1);
    head->modeAndCount =
        (static_cast<uint32_t>(gc->bufferMode) << BLOCK_MODE_SHIFT) | (static_cast<uint32_t>(n) & BLOCK_COUNT_MASK);
    head->flags = layout.flags;
    head->groupBox = BLOCK_NO_GROUP_BOX_YET;
    uint32_t* out = reinterpret_cast<uint32_t*>(head + 1);
    for (int p = PLANE_X; p <= PLANE_Z; ++p)
      out = writePlane(out, in.positionPlanes + p * VERTEX_BUFFER_CAPACITY, nullptr, n, s, false);
    if (layout.oneColor) {
      for (int c = 0; c < 4; ++c) *out++ = floatWord(in.colors[c]);
    } else if (layout.color != Given::NONE) {
      for (LONG i = 0; i < n; ++i) {
        const bool given = givenBit(in.colorGivenBits, static_cast<int>(i));
        for (int c = 0; c < 4; ++c) *out++ = given ? floatWord(in.colors[4 * i + c]) : BLOCK_NOT_GIVEN;
      }
    }
    out = writePlanes(out, in.normalPlanes, NORMAL_PLANES, in.normalGivenBits, n, s, layout.normal);
    out = writePlanes(out, in.stPlanes, TEX_ST_PLANES, in.stGivenBits, n, s, layout.st);
    if (layout.rqPart) out = writePlanes(out, in.rqPlanes, TEX_RQ_PLANES, in.rqGivenBits, n, s, layout.rq);
    for (LONG i = 0; i < n; ++i) out[i] = in.flagWords[i];
    out[0] = (out[0] & ~VERTEX_FLAG_GROUP_COUNT) | (static_cast<uint32_t>(n) & VERTEX_FLAG_GROUP_COUNT);
    out += n;
    if (layout.edgeFlags || layout.edgesOff) {
      for (int k = 0; k < w; ++k) *out++ = in.edgeFlagValues[k];
      for (int k = 0; k < w; ++k) *out++ = in.edgeFlagGivenBits[k];
    }
    if (layout.materials) {
      for (int k = 0; k < w; ++k) *out++ = in.materialChangedBits[k];
      *out++ = static_cast<uint32_t>(layout.materialRecords);
      const size_t recordBytes = static_cast<size_t>(layout.materialRecords) * sizeof(MaterialChangeRecord);
      std::memcpy(out, in.frontMaterialArea, recordBytes);
      out += layout.materialRecords * MATERIAL_RECORD_WORDS;
      std::memcpy(out, in.backMaterialArea, recordBytes);
    }
  }
  if (layout.materials) {
    in.frontMaterialWrite = in.frontMaterialArea;
    in.backMaterialWrite = in.backMaterialArea;
  }
  // Executing the list leaves the current edge flag as it was at compile time.
  if (layout.edgeFlags) writeEdgeFlag(gc);
  if (!testFlag(gc, CF_LIST_COMPILE_AND_EXECUTE))
    warpfResetGivenArrays(in, w < GIVEN_ARRAY_USED_WORDS ? w : GIVEN_ARRAY_USED_WORDS);
  gc->lastEdgeFlagIndex = 0;
}

namespace {

// Copies the values of one planar attribute for n vertices from the block
// to the buffer's slots from c on, and marks them given; with marks a
// not-given value is left alone.
const uint32_t* readPlanes(const uint32_t* from, float* planes, int components, ULONG* bits, LONG c, LONG n, int stride,
                           bool marks) {
  for (int k = 0; k < components; ++k, from += stride)
    for (LONG i = 0; i < n; ++i) {
      if (marks && from[i] == BLOCK_NOT_GIVEN) continue;
      planes[k * VERTEX_BUFFER_CAPACITY + c + i] = wordFloat(from[i]);
      setGivenBit(bits, static_cast<int>(c + i));
    }
  return from;
}

void copyBits(ULONG* to, const uint32_t* from, LONG c, LONG n) {
  for (LONG i = 0; i < n; ++i) {
    const bool on = (from[i / 32] >> (i % 32)) & 1u;
    if (on)
      setGivenBit(to, static_cast<int>(c + i));
    else
      clearGivenBit(to, static_cast<int>(c + i));
  }
}

}  // namespace

void warpfProcessDLBeginBlock(GLContext* gc, const uint32_t* block) {
  const auto* head = reinterpret_cast<const BlockHead*>(block);
  const ULONG mode = head->modeAndCount >> BLOCK_MODE_SHIFT;
  const LONG n = static_cast<LONG>(head->modeAndCount & BLOCK_COUNT_MASK);
  const ULONG flags = head->flags;
  if (n <= 0 || n > VERTEX_BUFFER_MOST) return;
  const int s = blockPlaneStride(static_cast<int>(n));
  const int w = blockBitWords(static_cast<int>(n));

  // The group opens as glBegin opens one; a buffer without room for the
  // whole block is drained first.
  warpfBeginTimeProcessing(gc, static_cast<GLenum>(mode));
  if (!testFlag(gc, CF_IN_BEGIN)) return;
  if (gc->vertexCount + n > VERTEX_BUFFER_MOST) {
    clearFlag(gc, CF_IN_BEGIN);
    warpfBeginForceProcessing(gc, mode);
    setFlag(gc, CF_IN_BEGIN);
  }
  const InputPointerSet& in = gc->inputPointers;
  const LONG c = gc->vertexCount;

  const uint32_t* from = reinterpret_cast<const uint32_t*>(head + 1);
  for (int p = PLANE_X; p <= PLANE_Z; ++p, from += s)
    for (LONG i = 0; i < n; ++i) in.positionPlanes[p * VERTEX_BUFFER_CAPACITY + c + i] = wordFloat(from[i]);
  for (LONG i = 0; i < n; ++i) in.positionPlanes[PLANE_W * VERTEX_BUFFER_CAPACITY + c + i] = 1.0f;

  if ((flags & BLOCK_COLOR_ONE) != 0) {
    for (int k = 0; k < 4; ++k) in.colors[4 * c + k] = wordFloat(from[k]);
    setGivenBit(in.colorGivenBits, static_cast<int>(c));
    from += 4;
  } else if ((flags & BUFFER_COLOR_NONE) == 0) {
    for (LONG i = 0; i < n; ++i, from += 4) {
      if ((flags & BUFFER_COLOR_SOME) != 0 && from[0] == BLOCK_NOT_GIVEN) continue;
      for (int k = 0; k < 4; ++k) in.colors[4 * (c + i) + k] = wordFloat(from[k]);
      setGivenBit(in.colorGivenBits, static_cast<int>(c + i));
    }
  }
  if ((flags & BUFFER_NORMAL_NONE) == 0)
    from = readPlanes(from, in.normalPlanes, NORMAL_PLANES, in.normalGivenBits, c, n, s,
                      (flags & BUFFER_NORMAL_SOME) != 0);
  if ((flags & BUFFER_ST_NONE) == 0)
    from = readPlanes(from, in.stPlanes, TEX_ST_PLANES, in.stGivenBits, c, n, s, (flags & BUFFER_ST_SOME) != 0);
  if ((flags & BUFFER_LOOK_FURTHER) != 0 && (flags & BUFFER_RQ_NONE) == 0)
    from = readPlanes(from, in.rqPlanes, TEX_RQ_PLANES, in.rqGivenBits, c, n, s, (flags & BUFFER_RQ_SOME) != 0);

  for (LONG i = 0; i < n; ++i) in.flagWords[c + i] = from[i];
  in.flagWords[c + n] = 0;
  from += n;
  if ((flags & BUFFER_EDGE_FLAGS) != 0) {
    copyBits(in.edgeFlagValues, from, c, n);
    copyBits(in.edgeFlagGivenBits, from + w, c, n);
  }

  gc->vertexCount = c + n;
  // The group closes as glEnd closes one, but the block is whole already:
  // trimmed, and a loop closed.
  clearFlag(gc, CF_IN_BEGIN);
  gc->lastEdgeFlagIndex = 0;
}
