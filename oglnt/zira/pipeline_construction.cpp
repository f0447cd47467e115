// Pipeline construction: the pipeline defaults of a new context, the pipe
// states of a thread's storage, the vertex-node rings that give each buffer
// vertex its register window and trigger word, the trigger records of the
// polygon modes, and the drawable and screen size as the pipeline sees them.
#include <cstdint>

#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/thread_records.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/drawable_setters.h"
#include "oglnt/zira/global_read_only_state.h"
#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/output_packets.h"
#include "oglnt/zira/pipeline_records.h"
#include "oglnt/zira/evaluators.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/sqrt_tables.h"
#include "oglnt/zira/texture_coordinate_stage.h"
#include "oglnt/zira/transform_engine.h"

namespace {

// One node of a ring as tabled: window, trigger template word, flag bit 0
// and kind.
struct NodeShape {
  uint8_t window;
  uint8_t trigger;  // TriggerTemplate
  uint8_t b;
  uint8_t kind;
};
struct RingShape {
  uint8_t count;
  uint8_t repeatFrom;  // the node the last one returns to
  NodeShape nodes[14];
};

constexpr uint8_t W0 = 0, W1 = 1, W2 = 2;
constexpr uint8_t NONE = TRIGGER_NONE, POINT = TRIGGER_POINT, LINE = TRIGGER_LINE, TRI = TRIGGER_TRIANGLE;

// The ten rings, by GL primitive mode.
constexpr RingShape kRings[PRIMITIVE_MODE_COUNT] = {
    // GL_POINTS
    {2, 1, {{W0, POINT, 1, 0}, {W0, POINT, 1, 0}}},
    // GL_LINES
    {3, 1, {{W0, NONE, 0, 1}, {W1, LINE, 1, 0}, {W0, NONE, 0, 1}}},
    // GL_LINE_LOOP
    {4, 2, {{W0, NONE, 0, 0}, {W1, LINE, 1, 0}, {W0, LINE, 1, 0}, {W1, LINE, 0, 0}}},
    // GL_LINE_STRIP
    {3, 1, {{W0, NONE, 0, 0}, {W1, LINE, 0, 0}, {W0, LINE, 1, 0}}},
    // GL_TRIANGLES
    {4, 1, {{W0, NONE, 0, 2}, {W1, NONE, 0, 1}, {W2, TRI, 1, 0}, {W0, NONE, 0, 0}}},
    // GL_TRIANGLE_STRIP: a cycle of six after the first two
    {9,
     3,
     {{W0, NONE, 0, 2},
      {W1, NONE, 0, 1},
      {W2, TRI, 1, 0},
      {W0, TRI, 1, 0},
      {W1, TRI, 1, 0},
      {W2, TRI, 1, 0},
      {W0, TRI, 1, 0},
      {W1, TRI, 1, 0},
      {W2, TRI, 1, 0}}},
    // GL_TRIANGLE_FAN
    {5, 3, {{W0, NONE, 0, 2}, {W1, NONE, 0, 1}, {W2, TRI, 1, 0}, {W1, TRI, 1, 0}, {W2, TRI, 1, 0}}},
    // GL_QUADS
    {5, 1, {{W0, NONE, 0, 3}, {W1, NONE, 0, 2}, {W2, TRI, 1, 1}, {W1, TRI, 1, 0}, {W0, NONE, 0, 3}}},
    // GL_QUAD_STRIP: twelve triangle nodes, kind 1 on every second from the first
    {14,
     2,
     {{W0, NONE, 0, 3},
      {W1, NONE, 0, 2},
      {W2, TRI, 1, 1},
      {W0, TRI, 1, 0},
      {W1, TRI, 1, 1},
      {W2, TRI, 1, 0},
      {W0, TRI, 1, 1},
      {W1, TRI, 1, 0},
      {W2, TRI, 1, 1},
      {W0, TRI, 1, 0},
      {W1, TRI, 1, 1},
      {W2, TRI, 1, 0},
      {W0, TRI, 1, 1},
      {W1, TRI, 1, 0}}},
    // GL_POLYGON
    {5, 3, {{W0, NONE, 0, 0}, {W1, NONE, 0, 0}, {W2, TRI, 1, 0}, {W1, TRI, 1, 0}, {W2, TRI, 1, 0}}},
};

// The polygon-mode trigger rings: OR values and AND mask of each.
struct TriggerRingShape {
  ULONG orValue[TRIGGER_RING_RECORDS];
  ULONG andMask;
};
constexpr TriggerRingShape kTriggerRings[TRIGGER_RINGS] = {
    {{1, 5, 9}, 0xFFFFFFF0u},           // point mode
    {{0x62, 0x62, 0x62}, 0xFFFFFFF0u},  // line mode
    {{0, 0, 0}, 0xFFFFFFFFu},           // fill mode
};

// The pipe states of the calling thread's storage.
template <class F>
void forEachPipeState(F f) {
  ThreadRecord* record = CurrentThreadRecord();
  ThreadGlobalStorage* storage = record != nullptr ? record->storage : nullptr;
  if (storage == nullptr || storage->pipeStates == nullptr) return;
  for (LONG i = 0; i < storage->count; ++i)
    if (storage->pipeStates[i] != nullptr) f(storage->pipeStates[i]);
}

void buildRings(PipeState* pipe, ULONG registerBase) {
  for (int w = 0; w < VERTEX_WINDOWS; ++w) pipe->vertexWindows[w] = registerBase + VERTEX_WINDOW_OFFSET[w];
  VertexNode* node = pipe->nodes;
  for (int mode = 0; mode < PRIMITIVE_MODE_COUNT; ++mode) {
    const RingShape& ring = kRings[mode];
    for (int k = 0; k < ring.count; ++k) {
      const NodeShape& s = ring.nodes[k];
      VertexNode* next = k + 1 < ring.count ? &node[k + 1] : &node[ring.repeatFrom];
      warpfInitVertexNode(&node[k], next, pipe->vertexWindows[s.window], s.window, &pipe->triggerTemplate[s.trigger],
                          s.b, s.kind);
    }
    pipe->ringHeads[mode] = node;
    node += ring.count;
  }
  warpfInitVertexNode(node, node, pipe->vertexWindows[0], 0, &pipe->triggerTemplate[TRIGGER_NONE], 0, 0);
  pipe->singleNodeRing = node;
  forgetFlatRings(pipe);
}

void initStippleSlots(StippleSlotRecord* slots, ULONG registerBase) {
  for (int w = 0; w < VERTEX_WINDOWS; ++w) {
    slots[w].capacity = VERTEX_BUFFER_CAPACITY;
    slots[w].one0 = 1;
    slots[w].one1 = 1;
    slots[w].zero = 0;
    slots[w].windowAddress = registerBase + VERTEX_WINDOW_OFFSET[w];
  }
}

constexpr float kScaleWords[7] = {128.0f, 128.0f, 128.0f, 0.0f, 256.0f, 0.0f, 256.0f};

}  // namespace

void warpfInitVertexNode(VertexNode* node, VertexNode* next, ULONG windowAddress, ULONG vertexIndex, ULONG* trigger,
                         ULONG flagBit, ULONG kind) {
  node->next = next;
  node->windowAddress = windowAddress;
  node->vertexIndex = vertexIndex;
  node->trigger = trigger;
  node->flags = flagBit != 0 ? node->flags | NODE_FLAG_B : node->flags & ~NODE_FLAG_B;
  node->flags |= (kind << NODE_KIND_SHIFT) & NODE_KIND_MASK;
}

void warpfCopyTriggerRings(const TriggerRecord (*from)[TRIGGER_RING_RECORDS],
                           TriggerRecord (*to)[TRIGGER_RING_RECORDS]) {
  for (int r = 0; r < TRIGGER_RINGS; ++r) {
    for (int k = 0; k < TRIGGER_RING_RECORDS; ++k) {
      to[r][k].orValue = from[r][k].orValue;
      to[r][k].andMask = from[r][k].andMask;
      to[r][k].next = &to[r][(k + 1) % TRIGGER_RING_RECORDS];
      to[r][k].previous = &to[r][(k + TRIGGER_RING_RECORDS - 1) % TRIGGER_RING_RECORDS];
    }
  }
}

void warpfInitPolymodeTriggerCommands(GLContext* gc) {
  for (int r = 0; r < TRIGGER_RINGS; ++r)
    for (int k = 0; k < TRIGGER_RING_RECORDS; ++k) {
      gc->triggerRings[r][k].orValue = kTriggerRings[r].orValue[k];
      gc->triggerRings[r][k].andMask = kTriggerRings[r].andMask;
    }
  warpfCopyTriggerRings(gc->triggerRings, gc->triggerRings);
}

void __CW_setupVertexNext(GLContext* gc) {
  forEachPipeState([gc](PipeState* pipe) { buildRings(pipe, gc->registerBase); });
  warpfInitPolymodeTriggerCommands(gc);
  warpfMakeInverseSqrtLookupTable(gc);
  warpfBuildFastSqrtTable(gc);
}

void __CW_InitPipeStateTS(GLContext* gc, PipeState* pipe) {
  pipe->stages = gc->stageRoutines;
  ThreadRecord* record = CurrentThreadRecord();
  if (record != nullptr && record->storage != nullptr && record->storage->vertexInputBuffers != nullptr) {
    warpfAimInputPointers(&gc->inputPointers, record->storage->vertexInputBuffers);
    pipe->inputPointers = gc->inputPointers;
    pipe->capacity = VERTEX_BUFFER_CAPACITY;
  }
  for (int w = 0; w < VERTEX_WINDOWS; ++w) pipe->stippleSlots[w] = gc->stippleSlots[w];
  pipe->context = gc;
  if (record != nullptr && record->storage != nullptr) pipe->storage = record->storage;
  pipe->litColors = &pipe->litColorsFront[0][0];
  for (int k = 0; k < 7; ++k) pipe->scaleWords[k] = kScaleWords[k];
  warpfInitPipeLighting(pipe);
}

void __CW_InitFbClassTS(GLContext* gc, FrameBufferClass* fbClass) { gc->frameBufferClass = fbClass; }

void __CW_InitTS(GLContext* gc) {
  // Every buffer of the storage starts with its given bits clear and its
  // edge flags set.
  ThreadRecord* record = CurrentThreadRecord();
  ThreadGlobalStorage* storage = record != nullptr ? record->storage : nullptr;
  if (storage != nullptr && storage->vertexInputBuffers != nullptr) {
    auto* base = reinterpret_cast<char*>(storage->vertexInputBuffers);
    for (LONG k = 0; k < storage->capacity; ++k) {
      InputPointerSet set{};
      warpfAimInputPointers(&set, reinterpret_cast<VertexInputBuffer*>(base + k * VERTEX_INPUT_BUFFER_STRIDE));
      warpfResetGivenArrays(set, GIVEN_ARRAY_USED_WORDS);
    }
  }
  gc->vertexRoom = 0;
  gc->vertexCount = 0;
  gc->groupStart = 0;
  gc->bufferMode = GL_POINTS;
  gc->bufferState = 0;
  gc->wNotPositive = 0;

  // The drawable and the screen, the viewport and the depth range; the yon
  // clamp of the perspective depth from the environment.
  initDrawableDefaults(gc);
  gc->prepared.yonClamp = yonClampFromEnvironment();
  globalReadOnlyState.lodFactor = warpfLodFactorFromEnvironment();
  // The display lists' level-of-detail factor, and no list tried for copies yet.
  gc->lod.lodFactor = 1.0f;
  gc->lod.lodListCount = 0;

  // Current values.
  for (int c = 0; c < 4; ++c) gc->currentColor[c] = COLOR_SCALE;
  gc->currentNormal[0] = 0.0f;
  gc->currentNormal[1] = 0.0f;
  gc->currentNormal[2] = 1.0f;
  gc->currentTexCoord[0] = gc->currentTexCoord[1] = gc->currentTexCoord[2] = 0.0f;
  gc->currentTexCoord[3] = 1.0f;
  gc->currentEdgeFlag = 1;
  gc->bufferStartEdgeFlag = 1;
  gc->lastEdgeFlagIndex = 0;
  gc->firstEdgeFlagIndex = 0;

  // The evaluator maps, grids and basis caches.
  warpfInitEvaluatorState(gc);

  // The client arrays: none enabled; each described as GL describes it at
  // the start, four (normal three, edge flag and index one) tightly packed
  // floats at no address.
  GLClientArrayState& arrays = gc->clientArrays;
  gc->enabledArrayMask = 0;
  for (int a = 0; a < CLIENT_ARRAY_COUNT; ++a) {
    ClientArrayDescriptor& d = arrays.arrays[a];
    d.pointer = nullptr;
    d.type = GL_FLOAT;
    d.size = a == ARRAY_NORMAL ? 3 : (a == ARRAY_EDGE_FLAG || a == ARRAY_INDEX) ? 1 : 4;
    d.elementStride = d.size;
    d.stride = 0;
  }
  arrays.arrays[ARRAY_EDGE_FLAG].type = GL_UNSIGNED_BYTE;

  // Pipeline words.
  gc->changeFlags = CHANGE_ALL;
  gc->glErrorCode = GL_NO_ERROR;
  gc->validatedMode = 0;
  gc->beginFlushLimit = BEGIN_FLUSH_LIMIT;
  for (uint32_t& w : gc->itemPushMasks) w = 0;
  gc->pushLevelBit = 1;
  for (int k = 0; k < TRIGGER_TEMPLATE_COUNT; ++k) gc->triggerTemplate[k] = kTriggerTemplateDefaults[k];
  initStippleSlots(gc->stippleSlots, gc->registerBase);
  gc->stageRoutines = StageRoutineTable{};
  gc->stageRoutines.transformNoTests = &warpfPerspTrivIn;
  gc->stageRoutines.transformTrivialAccept = &warpfPerspTrivAcc;
  gc->stageRoutines.lightsColors = &warpfStandardLightsColorsIn;
  gc->stageRoutines.lights = &warpfStandardLights;
  warpfInitPolymodeTriggerCommands(gc);
  warpfInitLightingState(gc);

  forEachPipeState([gc](PipeState* pipe) { __CW_InitPipeStateTS(gc, pipe); });
}

void __CW_ClipPlaneTS(GLContext* gc, GLenum plane, const GLdouble* equation) {
  if (plane < GL_CLIP_PLANE0 || plane >= GL_CLIP_PLANE0 + USER_CLIP_PLANES) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  gc->changeFlags |= CHANGE_CLIP_PLANES;
  markAttributeItem(gc, ITEM_CLIP_PLANES);
  // The plane in eye coordinates: the equation times the inverse model-view.
  const MatrixRecord* modelView = gc->matrixStacks[MATRIX_STACK_MODELVIEW].top;
  if (modelView == nullptr) return;  // a context whose transform state was never set up
  float inverse[MATRIX_ELEMENTS];
  warpfInvertMatrixAffine(gc, modelView->matrix, inverse);
  UserClipPlane& p = gc->userClipPlanes[plane - GL_CLIP_PLANE0];
  for (int j = 0; j < 4; ++j) {
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) sum += equation[i] * inverse[4 * j + i];
    p.plane[j] = static_cast<float>(sum);
  }
}
