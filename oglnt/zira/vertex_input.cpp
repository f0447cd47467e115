// The vertex input buffer at processing time: the pointer set aimed at a
// buffer, the given arrays made ready for the next use, completion of the
// attributes the application did not give, the current values that follow a
// buffer, and the edge-flag and material passes.
#include <cstring>

#include "oglnt/gl_context.h"
#include "oglnt/list_commands.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/pipeline_records.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/work_list.h"

// Belongs with the lighting state: appends the context's front and back material
// to the buffer's two record streams.
void __cw_SaveMaterialProperties(GLContext* gc) __attribute__((weak));

namespace {

// Words of a given array that cover indexes 0 to n (n itself included: an
// attribute given after the last vertex sits there).
int wordsCovering(LONG n) {
  const int words = static_cast<int>(n / 32) + 1;
  return words < GIVEN_ARRAY_USED_WORDS ? words : GIVEN_ARRAY_USED_WORDS;
}

enum class GivenClass { NONE, SOME, ALL };

// Classifies the given bits of vertices 0 to n-1 (n at least 1). From 31
// vertices on, the "none" test takes whole words, so a bit at index n (an
// attribute given after the last vertex) makes the class "some"; below that
// the word is masked to the vertices. Either way the values filled in are
// the same.
GivenClass classify(const ULONG* bits, LONG n) {
  const int last = static_cast<int>(n / 32);
  ULONG all = bits[last] | andMaskToClearRestOfWord[n % 32];
  for (int w = 0; w < last; ++w) all &= bits[w];
  if (all == 0xFFFFFFFFu) return GivenClass::ALL;
  ULONG any = 0;
  if (n >= 31) {
    for (int w = 0; w <= last && w < GIVEN_ARRAY_USED_WORDS; ++w) any |= bits[w];
  } else {
    any = bits[0] & ~andMaskToClearRestOfWord[n];
  }
  return any == 0 ? GivenClass::NONE : GivenClass::SOME;
}

// Walks vertices 0 to n-1 with a source that starts at the current value; a
// vertex given the attribute becomes the source, every other takes the
// source's components. Planar attributes: `components` planes of 120 floats.
void completePlanes(float* planes, int components, const ULONG* bits, LONG n, const float* current) {
  float source[4];
  for (int c = 0; c < components; ++c) source[c] = current[c];
  for (LONG i = 0; i < n; ++i) {
    if (givenBit(bits, static_cast<int>(i))) {
      for (int c = 0; c < components; ++c) source[c] = planes[c * VERTEX_BUFFER_CAPACITY + i];
    } else {
      for (int c = 0; c < components; ++c) planes[c * VERTEX_BUFFER_CAPACITY + i] = source[c];
    }
  }
}

// Completes r, q as completePlanes does, except that a vertex that gave s, t
// without r, q (glTexCoord1 or glTexCoord2) has r = 0 and q = 1 and becomes
// the source with them.
void completeRQ(float* planes, const ULONG* rqBits, const ULONG* stBits, LONG n, const float* current) {
  float source[TEX_RQ_PLANES];
  for (int c = 0; c < TEX_RQ_PLANES; ++c) source[c] = current[c];
  for (LONG i = 0; i < n; ++i) {
    const int bit = static_cast<int>(i);
    if (givenBit(rqBits, bit)) {
      for (int c = 0; c < TEX_RQ_PLANES; ++c) source[c] = planes[c * VERTEX_BUFFER_CAPACITY + i];
      continue;
    }
    if (givenBit(stBits, bit))
      for (int c = 0; c < TEX_RQ_PLANES; ++c) source[c] = UNGIVEN_RQ[c];
    for (int c = 0; c < TEX_RQ_PLANES; ++c) planes[c * VERTEX_BUFFER_CAPACITY + i] = source[c];
  }
}

// The same for the interleaved colours.
void completeColors(float* colors, const ULONG* bits, LONG n, const float* current) {
  const float* source = current;
  for (LONG i = 0; i < n; ++i) {
    float* c = colors + 4 * i;
    if (givenBit(bits, static_cast<int>(i))) {
      source = c;
    } else {
      std::memcpy(c, source, 4 * sizeof(float));
    }
  }
}

void fillPlanes(float* planes, int components, LONG n, const float* value) {
  for (int c = 0; c < components; ++c)
    for (LONG i = 0; i < n; ++i) planes[c * VERTEX_BUFFER_CAPACITY + i] = value[c];
}

bool anyBitIn(const ULONG* bits, int words) {
  ULONG any = 0;
  for (int w = 0; w < words; ++w) any |= bits[w];
  return any != 0;
}

ULONG pipeFlagWord(const GLContext* gc, int word) {
  return gc->pipeState != nullptr ? gc->pipeState->pipeFlags[word] : gc->contextFlags[word];
}

const InputPointerSet* contextInputPointers(GLContext* gc) { return &gc->inputPointers; }

// The work list reaches the buffers through its slots.
[[maybe_unused]] const bool sWorkListSlotsFilled =
    (gWorkListSlots.prepareEntryForNewData = &mtfPrepareWorkListEntryForNewData,
     gWorkListSlots.contextInputPointers = &contextInputPointers, true);

}  // namespace

void warpfAimInputPointers(InputPointerSet* set, VertexInputBuffer* b) {
  set->flagWords = b->flagWords;
  set->positionPlanes = &b->position[0][0];
  set->colors = &b->colors[0].red;
  set->stPlanes = &b->st[0][0];
  set->rqPlanes = &b->rq[0][0];
  set->normalPlanes = &b->normal[0][0];
  set->edgeFlagValues = b->given[EDGE_FLAG_VALUES];
  set->colorGivenBits = b->given[GIVEN_COLOR];
  set->stGivenBits = b->given[GIVEN_ST];
  set->rqGivenBits = b->given[GIVEN_RQ];
  set->normalGivenBits = b->given[GIVEN_NORMAL];
  set->edgeFlagGivenBits = b->given[GIVEN_EDGE_FLAG];
  set->materialChangedBits = b->given[GIVEN_MATERIAL_CHANGED];
  set->frontMaterialWrite = b->frontMaterials;
  set->backMaterialWrite = b->backMaterials;
  set->frontMaterialArea = b->frontMaterials;
  set->backMaterialArea = b->backMaterials;
  set->capacity = VERTEX_BUFFER_CAPACITY;
}

void warpfResetGivenArrays(const InputPointerSet& set, int words) {
  ULONG* cleared[] = {set.colorGivenBits,  set.stGivenBits,       set.rqGivenBits,
                      set.normalGivenBits, set.edgeFlagGivenBits, set.materialChangedBits};
  // A buffer that came near its end, as most do, covers every word: those
  // are stored as a fixed block rather than a run of the given length.
  if (words >= GIVEN_ARRAY_USED_WORDS) {
    for (ULONG* bits : cleared)
      for (int w = 0; w < GIVEN_ARRAY_USED_WORDS; ++w) bits[w] = 0;
    for (int w = 0; w < GIVEN_ARRAY_USED_WORDS; ++w) set.edgeFlagValues[w] = 0xFFFFFFFFu;
    return;
  }
  for (ULONG* bits : cleared)
    for (int w = 0; w < words; ++w) bits[w] = 0;
  for (int w = 0; w < words; ++w) set.edgeFlagValues[w] = 0xFFFFFFFFu;
}

void mtfPrepareWorkListEntryForNewData(GLContext* gc, ThreadGlobalStorage* storage, LONG k) {
  auto* base = reinterpret_cast<char*>(storage->vertexInputBuffers);
  auto* buffer = reinterpret_cast<VertexInputBuffer*>(base + static_cast<size_t>(k) * VERTEX_INPUT_BUFFER_STRIDE);
  warpfAimInputPointers(&gc->inputPointers, buffer);
  // The words the buffer's previous use covered are at most all of them.
  warpfResetGivenArrays(gc->inputPointers, GIVEN_ARRAY_USED_WORDS);
  gc->wNotPositive = 0;
  gc->bufferStartEdgeFlag = gc->currentEdgeFlag;
}

void warpfCompleteAttributes(GLContext* gc) {
  const InputPointerSet& in = gc->inputPointers;
  const LONG n = gc->vertexCount;
  ULONG flags = 0;
  if (n <= 0) {
    gc->bufferFlags = flags;
    return;
  }
  const bool lighting = (pipeFlagWord(gc, CONTEXT_FLAG_WORD_0) & PIPE0_LIGHTING) != 0;
  const bool texturing = (pipeFlagWord(gc, CONTEXT_FLAG_WORD_3) & PIPE3_TEXTURING_ACTIVE) != 0;

  switch (classify(in.colorGivenBits, n)) {
    case GivenClass::ALL: flags |= BUFFER_COLOR_ALL; break;
    case GivenClass::SOME:
      completeColors(in.colors, in.colorGivenBits, n, gc->currentColor);
      flags |= BUFFER_COLOR_SOME | BUFFER_COLOR_ALL;
      break;
    case GivenClass::NONE: flags |= BUFFER_COLOR_NONE; break;
  }
  switch (classify(in.normalGivenBits, n)) {
    case GivenClass::ALL: flags |= BUFFER_NORMAL_ALL; break;
    case GivenClass::SOME:
      completePlanes(in.normalPlanes, NORMAL_PLANES, in.normalGivenBits, n, gc->currentNormal);
      flags |= BUFFER_NORMAL_SOME | BUFFER_NORMAL_ALL;
      break;
    case GivenClass::NONE:
      if (lighting) {
        fillPlanes(in.normalPlanes, NORMAL_PLANES, n, gc->currentNormal);
        flags |= BUFFER_NORMAL_ALL;
      } else {
        flags |= BUFFER_NORMAL_NONE;
      }
      break;
  }
  switch (classify(in.stGivenBits, n)) {
    case GivenClass::ALL: flags |= BUFFER_ST_ALL; break;
    case GivenClass::SOME:
      completePlanes(in.stPlanes, TEX_ST_PLANES, in.stGivenBits, n, gc->currentTexCoord);
      flags |= BUFFER_ST_SOME | BUFFER_ST_ALL;
      break;
    case GivenClass::NONE:
      if (texturing) {
        fillPlanes(in.stPlanes, TEX_ST_PLANES, n, gc->currentTexCoord);
        flags |= BUFFER_ST_ALL;
      } else {
        flags |= BUFFER_ST_NONE;
      }
      break;
  }

  flags |= BUFFER_RQ_NONE;
  const int words = wordsCovering(n);
  const bool edgeFlagsGiven = anyBitIn(in.edgeFlagGivenBits, words);
  const bool materialsGiven = anyBitIn(in.materialChangedBits, words);
  const bool rqGiven = anyBitIn(in.rqGivenBits, words);
  // Without r, q given, the vertices before the first texture coordinate take
  // the current r, q and those from a glTexCoord1 or glTexCoord2 on take 0
  // and 1. When the current r, q are 0 and 1, or vertex 0 gives s, t, every
  // vertex has r = 0 and q = 1 and the planes are not read; otherwise they
  // are completed.
  const bool currentRQApplies = !isUngivenRQ(gc->currentTexCoord + 2) && !givenBit(in.stGivenBits, 0);
  if (edgeFlagsGiven || materialsGiven || rqGiven || currentRQApplies || gc->currentEdgeFlag == 0) {
    flags |= BUFFER_LOOK_FURTHER;
    if (materialsGiven) {
      flags |= BUFFER_MATERIALS;
      warpfMaterialsProcessing(gc, n);
    }
    if (edgeFlagsGiven) {
      flags |= BUFFER_EDGE_FLAGS;
      warpfEdgeFlagsProcessing(in.edgeFlagValues, in.edgeFlagGivenBits, &gc->firstEdgeFlagIndex, n);
      // The vertices before the first given flag have the flag that was
      // current when the buffer began, which an earlier buffer may have
      // turned off.
      if (gc->bufferStartEdgeFlag == 0) {
        for (LONG i = 0; i < gc->firstEdgeFlagIndex && i < n; ++i) {
          clearGivenBit(in.edgeFlagValues, static_cast<int>(i));
          setGivenBit(in.edgeFlagGivenBits, static_cast<int>(i));
        }
      }
    } else if (gc->currentEdgeFlag == 0) {
      flags |= BUFFER_EDGES_OFF;
    }
    const GivenClass rq = classify(in.rqGivenBits, n);
    if (rq == GivenClass::ALL) {
      flags = (flags & ~BUFFER_RQ_NONE) | BUFFER_RQ_ALL;
    } else if (rq == GivenClass::SOME || currentRQApplies) {
      completeRQ(in.rqPlanes, in.rqGivenBits, in.stGivenBits, n, gc->currentTexCoord + 2);
      flags = (flags & ~BUFFER_RQ_NONE) | BUFFER_RQ_SOME | BUFFER_RQ_ALL;
    }
  }
  if (gc->wNotPositive != 0) flags |= BUFFER_W_NOT_POSITIVE;
  // Vertices of a display-list group whose box the group-box test placed.
  if (gc->dl.execFlags & LIST_EXEC_BOX_INSIDE) flags |= BUFFER_KNOWN_INSIDE;
  if (gc->dl.execFlags & LIST_EXEC_BOX_OUTSIDE) flags |= BUFFER_KNOWN_OUTSIDE;
  gc->bufferFlags = flags;
}

void warpfUpdateCurrentValues(GLContext* gc) {
  const InputPointerSet& in = gc->inputPointers;
  const LONG n = gc->vertexCount;
  const ULONG flags = gc->bufferFlags;
  const int at = static_cast<int>(n);
  // Given after the last vertex: that value; else, completed over every
  // vertex: the last vertex's; else the current value stays.
  auto follow = [&](const ULONG* bits, ULONG allBit, auto take) {
    if (givenBit(bits, at))
      take(n);
    else if (n > 0 && (flags & allBit) != 0)
      take(n - 1);
  };
  follow(in.colorGivenBits, BUFFER_COLOR_ALL,
         [&](LONG i) { std::memcpy(gc->currentColor, in.colors + 4 * i, 4 * sizeof(float)); });
  follow(in.normalGivenBits, BUFFER_NORMAL_ALL, [&](LONG i) {
    for (int c = 0; c < NORMAL_PLANES; ++c) gc->currentNormal[c] = in.normalPlanes[c * VERTEX_BUFFER_CAPACITY + i];
  });
  follow(in.stGivenBits, BUFFER_ST_ALL, [&](LONG i) {
    for (int c = 0; c < TEX_ST_PLANES; ++c) gc->currentTexCoord[c] = in.stPlanes[c * VERTEX_BUFFER_CAPACITY + i];
  });
  // r, q given after the last vertex become current; a glTexCoord1 or
  // glTexCoord2 there makes 0 and 1 current; else the last vertex's r, q do,
  // which are 0 and 1 in a buffer whose r, q planes are left unread.
  float* currentRQ = gc->currentTexCoord + 2;
  auto takeRQ = [&](LONG i) {
    for (int c = 0; c < TEX_RQ_PLANES; ++c) currentRQ[c] = in.rqPlanes[c * VERTEX_BUFFER_CAPACITY + i];
  };
  if (givenBit(in.rqGivenBits, at))
    takeRQ(n);
  else if (givenBit(in.stGivenBits, at) || (n > 0 && (flags & BUFFER_RQ_ALL) == 0))
    for (int c = 0; c < TEX_RQ_PLANES; ++c) currentRQ[c] = UNGIVEN_RQ[c];
  else if (n > 0)
    takeRQ(n - 1);
}

void warpfResetBufferForNextUse(GLContext* gc) {
  warpfResetGivenArrays(gc->inputPointers, wordsCovering(gc->vertexCount));
  gc->lastEdgeFlagIndex = 0;
  gc->wNotPositive = 0;
  gc->bufferStartEdgeFlag = gc->currentEdgeFlag;
}

void warpfEdgeFlagsProcessing(ULONG* values, ULONG* given, LONG* firstOut, LONG count) {
  LONG end = count < VERTEX_BUFFER_CAPACITY - 1 ? count : VERTEX_BUFFER_CAPACITY - 1;
  bool first = true;
  bool off = false;  // the last given flag was 0
  for (LONG i = 0; i <= end; ++i) {
    const int word = static_cast<int>(i >> 5);
    // A word with no given bit at or above this index: nothing to find in it.
    if (!off && (given[word] & andMaskToClearRestOfWord[i & 31]) == 0) {
      i = (static_cast<LONG>(word) + 1) * 32 - 1;
      continue;
    }
    if (givenBit(given, static_cast<int>(i))) {
      if (first) {
        *firstOut = i;
        first = false;
      }
      off = !givenBit(values, static_cast<int>(i));
    } else if (off && i < count) {
      clearGivenBit(values, static_cast<int>(i));
      setGivenBit(given, static_cast<int>(i));
    }
  }
}

void warpfMaterialsProcessing(GLContext* gc, LONG count) {
  PipeState* pipe = gc->pipeState;
  InputPointerSet& in = gc->inputPointers;
  if (pipe == nullptr) return;
  LONG end = count < VERTEX_BUFFER_CAPACITY - 1 ? count : VERTEX_BUFFER_CAPACITY - 1;
  // A run begins at 0 and at every index whose material changed; its first
  // word holds its length with the change mark.
  LONG runStart = 0;
  for (LONG i = 0; i <= end; ++i) pipe->materialRuns[i] = 0;
  for (LONG i = 1; i <= end; ++i) {
    if (!givenBit(in.materialChangedBits, static_cast<int>(i))) continue;
    pipe->materialRuns[runStart] = static_cast<ULONG>(i - runStart) | MATERIAL_RUN_CHANGE;
    runStart = i;
  }
  pipe->materialRuns[runStart] = static_cast<ULONG>(count - runStart) | MATERIAL_RUN_CHANGE;
  // The material now in effect applies to the last run.
  if (&__cw_SaveMaterialProperties != nullptr) __cw_SaveMaterialProperties(gc);
  pipe->frontMaterialStream = in.frontMaterialArea;
  pipe->backMaterialStream = in.backMaterialArea;
  in.frontMaterialWrite = in.frontMaterialArea;
  in.backMaterialWrite = in.backMaterialArea;
}
