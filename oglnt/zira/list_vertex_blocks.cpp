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
// The group's material changes are handed over to the buffer as its
// glMaterial calls were, each at its vertex, and the context keeps the
// material the group ended with.
#include "oglnt/zira/list_vertex_blocks.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/list_commands.h"
#include "oglnt/list_records.h"
#include "oglnt/zira/list_level_of_detail.h"
#include "oglnt/zira/list_optimiser.h"
#include "oglnt/zira/pipeline_routines.h"

void __cw_SaveMaterialProperties(GLContext* gc) __attribute__((weak));

void* blockGroupBox(const void* record, uint32_t groupBoxWord) {
  if (groupBoxWord == BLOCK_NO_GROUP_BOX_YET || groupBoxWord == BLOCK_NO_GROUP_BOX) return nullptr;
  const auto distance = static_cast<LONG_PTR>(static_cast<int32_t>(groupBoxWord));
  return reinterpret_cast<void*>(reinterpret_cast<ULONG_PTR>(record) + static_cast<ULONG_PTR>(distance));
}

uint32_t blockGroupBoxWord(const void* record, const void* box) {
  const ULONG_PTR difference = reinterpret_cast<ULONG_PTR>(box) - reinterpret_cast<ULONG_PTR>(record);
  const auto distance = static_cast<LONG_PTR>(difference);
  if (distance < INT32_MIN || distance > INT32_MAX) return BLOCK_NO_GROUP_BOX;
  const auto word = static_cast<uint32_t>(static_cast<int32_t>(distance));
  return word == BLOCK_NO_GROUP_BOX_YET ? BLOCK_NO_GROUP_BOX : word;
}

uint32_t blockGroupBoxMoved(uint32_t groupBoxWord, const void* from, const void* to) {
  void* box = blockGroupBox(from, groupBoxWord);
  return box == nullptr ? groupBoxWord : blockGroupBoxWord(to, box);
}

namespace {

constexpr int MATERIAL_RECORD_WORDS = sizeof(MaterialChangeRecord) / sizeof(uint32_t);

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
  uint32_t words = BLOCK_PLANES_OFFSET / sizeof(uint32_t) + 3 * s;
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
  return (bytes + BLOCK_RECORD_ALIGNMENT - 1) & ~(BLOCK_RECORD_ALIGNMENT - 1);
}

void writeModeEnd(GLContext* gc) {
  __cw_AppendRecord(gc, listOpcodeBytes(ListOpcode::OpModeEnd), ListOpcode::OpModeEnd);
}

// The edge flag in effect after the group; the bytes behind it are written 0.
void writeEdgeFlag(GLContext* gc) {
  void* r = __cw_AppendRecord(gc, sizeof(EdgeFlagvRecord), ListOpcode::EdgeFlagv);
  if (r == nullptr) return;
  EdgeFlagvRecord record{};
  record.header = listRecordWord(r);
  record.flag = gc->currentEdgeFlag;
  std::memcpy(r, &record, sizeof record);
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
  if (auto* record = static_cast<uint32_t*>(__cw_AppendRecord(gc, bytes, ListOpcode::Begin))) {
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
    // A buffer that is drawn as well (compile and execute) keeps the records
    // of its changes, and its processing appends the material in effect
    // again; one that is only recorded starts its streams afresh and no
    // longer holds material changes.
    const bool drawnToo = testFlag(gc, CF_LIST_COMPILE_AND_EXECUTE);
    const LONG kept = drawnToo ? layout.materialRecords - 1 : 0;
    in.frontMaterialWrite = in.frontMaterialArea + kept;
    in.backMaterialWrite = in.backMaterialArea + kept;
    if (!drawnToo) gc->bufferFlags &= ~BUFFER_MATERIALS;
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

bool blockBit(const uint32_t* bits, LONG i) { return ((bits[i / 32] >> (i % 32)) & 1u) != 0; }

// The colour-material components of a face that the current colour
// replaces, kept from the context's material: glMaterial cannot change them
// while colour material is on, so the group cannot have changed them either.
void keepTrackedComponents(const GLContext* gc, MaterialChangeRecord faces[2]) {
  if (!testFlag(gc, CF_COLOR_MATERIAL)) return;
  using Colour = float(MaterialChangeRecord::*)[4];
  static constexpr Colour kComponents[MATERIAL_COMPONENTS_PER_FACE] = {
      &MaterialChangeRecord::ambient, &MaterialChangeRecord::diffuse, &MaterialChangeRecord::specular,
      &MaterialChangeRecord::emission};
  const MaterialChangeRecord* current[2] = {&gc->lighting.front, &gc->lighting.back};
  for (ULONG index : gc->lighting.colorMaterialIndices) {
    const ULONG face = index / MATERIAL_COMPONENTS_PER_FACE;
    const Colour part = kComponents[index % MATERIAL_COMPONENTS_PER_FACE];
    if (face < 2) std::memcpy(faces[face].*part, current[face]->*part, sizeof(faces[face].*part));
  }
}

// The material a run of the block lights with becomes the context's, with
// the change bits glMaterial raises for what differs.
void takeRunMaterial(GLContext* gc, MaterialChangeRecord faces[2]) {
  keepTrackedComponents(gc, faces);
  MaterialChangeRecord* current[2] = {&gc->lighting.front, &gc->lighting.back};
  const ULONG shininessChange[2] = {CHANGE_FRONT_SHININESS, CHANGE_BACK_SHININESS};
  for (int f = 0; f < 2; ++f) {
    if (std::memcmp(current[f]->specular, faces[f].specular, sizeof faces[f].specular) != 0)
      gc->changeFlags |= CHANGE_LIGHTING;
    if (current[f]->shininess != faces[f].shininess) gc->changeFlags |= shininessChange[f];
    *current[f] = faces[f];
  }
  gc->changeFlags |= CHANGE_MATERIAL;
}

// The block's material part replayed into the buffer from slot c on, as the
// group's glMaterial calls were handed over: each vertex where the material
// changed is marked, the material in effect before it saved (except at the
// buffer's first slot), and the run's material made the context's. Record
// pair r is the material of run r, run 0 starting at the block's first vertex
// and every other run at a change. When the first vertex has no change, the
// first pair is the material the group began with when it was compiled: the
// context's own material stands for it at replay, so the vertices before the
// first change light with the current material. The context ends with the
// last pair, the material the group left in effect.
void replayMaterials(GLContext* gc, const uint32_t* part, LONG c, LONG n, int w) {
  const uint32_t* changed = part;
  const uint32_t records = part[w];
  const uint32_t* front = part + w + 1;
  LONG runs = 1;
  for (LONG i = 1; i <= n; ++i)
    if (blockBit(changed, i)) ++runs;
  // A material part whose record count does not match its changes is not
  // replayed: the block lights with the current material.
  if (static_cast<LONG>(records) != runs) return;
  const uint32_t* back = front + records * MATERIAL_RECORD_WORDS;
  InputPointerSet& in = gc->inputPointers;
  LONG run = 0;
  for (LONG i = 0; i <= n; ++i) {
    if (!blockBit(changed, i)) continue;
    const int v = static_cast<int>(c + i);
    if (!givenBit(in.materialChangedBits, v)) {
      setGivenBit(in.materialChangedBits, v);
      gc->bufferFlags |= BUFFER_MATERIALS;
      if (v != 0 && &__cw_SaveMaterialProperties != nullptr) __cw_SaveMaterialProperties(gc);
    }
    if (i > 0) ++run;
    MaterialChangeRecord faces[2];
    std::memcpy(&faces[0], front + run * MATERIAL_RECORD_WORDS, sizeof faces[0]);
    std::memcpy(&faces[1], back + run * MATERIAL_RECORD_WORDS, sizeof faces[1]);
    takeRunMaterial(gc, faces);
  }
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
}

// The group-box word of a block: a box becomes the box in force and is
// tested at the next validation, no box stops the test, and 0 keeps what is
// in force. A new box whose bits differ from those in force raises the box
// change, so that the vertices waiting in the buffer are processed under the
// bits of their own group first.
void installGroupBox(GLContext* gc, const void* record, uint32_t word) {
  if (word == BLOCK_NO_GROUP_BOX_YET) return;
  LodGroupBox box{};
  const void* at = blockGroupBox(record, word);
  if (at != nullptr) std::memcpy(&box, at, sizeof box);
  if (at == nullptr || box.flag == 0) {
    gc->dl.execFlags &= ~(LIST_EXEC_BOX_INSIDE | LIST_EXEC_BOX_OUTSIDE);
    clearFlag(gc, CF_BOX_TEST_REQUEST);
    return;
  }
  float* g = gc->lod.currentGroupBox;
  g[BOX_MIN_X] = box.xMin;
  g[BOX_MAX_X] = box.xMax;
  g[BOX_MIN_Y] = box.yMin;
  g[BOX_MAX_Y] = box.yMax;
  g[BOX_MIN_Z] = box.zMin;
  g[BOX_MAX_Z] = box.zMax;
  setFlag(gc, CF_BOX_TEST_REQUEST);
  const ULONG inForce = gc->dl.execFlags & (LIST_EXEC_BOX_INSIDE | LIST_EXEC_BOX_OUTSIDE);
  if (warpfGroupBoxBits(gc) != inForce) gc->changeFlags |= CHANGE_GROUP_BOX;
}

// Where the last of the groups in n flag words begins: the groups follow one
// another by the lengths in their first flag words.
LONG lastGroupStart(const ULONG* flagWords, LONG n) {
  LONG last = 0;
  for (LONG g = 0; g < n;) {
    const auto length = static_cast<LONG>(flagWords[g] & VERTEX_FLAG_GROUP_COUNT);
    if (length == 0) break;
    last = g;
    g += length;
  }
  return last;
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

  installGroupBox(gc, block - 1, head->groupBox);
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
  if ((flags & (BUFFER_EDGE_FLAGS | BUFFER_EDGES_OFF)) != 0) from += 2 * w;
  if ((flags & BUFFER_MATERIALS) != 0) replayMaterials(gc, from, c, n, w);

  gc->vertexCount = c + n;
  // A merged block holds several groups, each with its length in its first
  // flag word. The buffer's last group is the block's last one: when the
  // buffer is processed it alone loses the vertices of an incomplete last
  // primitive, and the groups before it keep theirs, as the same groups
  // given at once keep them.
  gc->groupStart = c + lastGroupStart(in.flagWords + c, n);
  // The group closes as glEnd closes one, but the block is whole already:
  // trimmed, and a loop closed. As after glEnd, the next vertex outside a
  // group goes to the overflow, which takes it back.
  clearFlag(gc, CF_IN_BEGIN);
  gc->vertexRoom = gc->vertexCount;
  gc->lastEdgeFlagIndex = 0;
}
