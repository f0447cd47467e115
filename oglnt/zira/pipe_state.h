// The pipe state: what one geometry thread runs the stages with. Its groups
// are filled by validation (the context's state copied in), by buffer
// processing (the per-buffer values) and by the stages themselves; here also
// the records it holds: the stage-routine table, the vertex-node rings that
// give every buffer vertex its register window and trigger word, the trigger
// records of the polygon modes and the stipple slot records.
#pragma once
#include <cstdint>

#include "GL/gl.h"
#include "oglnt/feedback_select.h"
#include "oglnt/zira/dma_ping_pong.h"
#include "oglnt/zira/flat_ring.h"
#include "oglnt/zira/lighting_records.h"
#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/vertex_input_buffer.h"
#include "win32/win32_types.h"

struct GLContext;
struct ThreadGlobalStorage;
struct FrameBufferObject;
struct PipeState;

// GL primitive modes as the pipeline counts them.
constexpr int PRIMITIVE_MODE_COUNT = 10;  // GL_POINTS (0) to GL_POLYGON (9)
// The polygon-mode value that stands for each primitive mode's class.
constexpr ULONG kPrimitiveClass[PRIMITIVE_MODE_COUNT] = {GL_POINT, GL_LINE, GL_LINE, GL_LINE, GL_FILL,
                                                         GL_FILL,  GL_FILL, GL_FILL, GL_FILL, GL_FILL};

// ---------------------------------------------------------------------------
// Stage routines.

using StageRoutine = void (*)(PipeState* pipe);
// A lighting routine: lit colours for buffer vertices first to first + count - 1.
using LightingRoutine = void (*)(PipeState* pipe, LONG first, LONG count);
struct PipeTexGenBlock;
// A texture-generation routine: the coordinate (0-3 for s, t, r, q) of the
// vertices first to first + count - 1 from its generation block.
using TexGenRoutine = void (*)(PipeState* pipe, const PipeTexGenBlock* block, int coordinate, LONG first, LONG count);
// The polygon-mode vertex writer: one full vertex packet for buffer vertex
// `index` into the window at `windowAddress`, colour from `color` (R, G, B, A).
using PolymodeVertexWriter = void (*)(PipeState* pipe, ULONG index, ULONG windowAddress, const float* color,
                                      ULONG trigger);

// Twelve slots, in the context and copied into every pipe state. Validation
// chooses the variants; the supervisor calls them through these slots.
struct StageRoutineTable {
  StageRoutine empty;                   // 0
  TexGenRoutine textureGeneration[4];   // 1-4: generation of s, t, r, q
  StageRoutine unused5;                 // 5
  StageRoutine transformNoTests;        // 6: warpfPerspTrivIn or warpfOrthoTrivIn
  StageRoutine transformTrivialAccept;  // 7: warpfPerspTrivAcc or warpfOrthoTrivAcc
  LightingRoutine lightsColors;         // 8: lighting with per-vertex colours (warpfStandardLightsColorsIn)
  LightingRoutine lights;               // 9: lighting with the current colour (warpfStandardLights)
  PolymodeVertexWriter polymodeVertex;  // 10: the polygon-mode writer of the hardware vertex format
  StageRoutine unused11;                // 11: never set
};
#if defined(__i386__)
static_assert(sizeof(StageRoutineTable) == 12 * 4);
#endif

// ---------------------------------------------------------------------------
// Trigger template words: the word each vertex packet ends with.

enum TriggerTemplate : int {
  TRIGGER_NONE = 0,      // 0: the vertex starts no board step
  TRIGGER_POINT = 1,     // 1
  TRIGGER_POINT_W1 = 2,  // 5 (kept, never pointed at)
  TRIGGER_POINT_W2 = 3,  // 9 (kept, never pointed at)
  TRIGGER_LINE = 4,      // 0x62
  TRIGGER_LINE_W1 = 5,   // 0x66 (kept, never pointed at)
  TRIGGER_LINE_W2 = 6,   // 0x6A (kept, never pointed at)
  TRIGGER_TRIANGLE = 7,  // 3
  TRIGGER_TEMPLATE_COUNT = 8,
};
constexpr ULONG TRIGGER_PERSPECTIVE = 0x10;  // set in every word but the first with a perspective projection
constexpr ULONG kTriggerTemplateDefaults[TRIGGER_TEMPLATE_COUNT] = {0, 1, 5, 9, 0x62, 0x66, 0x6A, 3};

// ---------------------------------------------------------------------------
// Vertex nodes: one ring per primitive mode walks the board's three vertex
// register windows and gives each vertex the trigger of the primitive it
// completes.

constexpr ULONG VERTEX_WINDOW_OFFSET[3] = {0x200, 0x240, 0x280};  // from the register base
constexpr ULONG VERTEX_WINDOW_BANK = 0x100;                       // the second bank of windows
constexpr int VERTEX_WINDOWS = 3;

constexpr ULONG NODE_FLAG_B = 0x1;     // flag bit 0
constexpr ULONG NODE_KIND_SHIFT = 20;  // the two-bit kind in bits 20-21
constexpr ULONG NODE_KIND_MASK = 0x3u << NODE_KIND_SHIFT;
inline ULONG nodeKind(ULONG flags) { return (flags & NODE_KIND_MASK) >> NODE_KIND_SHIFT; }

struct VertexNode {
  VertexNode* next;     // next node of its ring
  ULONG windowAddress;  // register base + 0x200, + 0x240 or + 0x280
  ULONG vertexIndex;    // 0, 1 or 2: the window's number
  ULONG* trigger;       // one of the pipe state's trigger template words
  ULONG flags;          // NODE_FLAG_B and the kind
};
#if defined(__i386__)
static_assert(sizeof(VertexNode) == 20);
#endif

// A mode's ring laid out flat, kept by the pipe state from slice to slice. It
// holds while the mode's head, the address offset and header it was laid out
// with and the pipe's trigger words are those it was made from; the nodes
// themselves change only when the rings are built anew, which forgets it.
struct KeptFlatRing {
  FlatRing ring;
  const VertexNode* head;  // null while nothing is kept
  ULONG addressOffset;
  ULONG header;
  ULONG triggers[TRIGGER_TEMPLATE_COUNT];
};

// Nodes of the ten rings and the one-node ring beside them.
constexpr int VERTEX_NODE_COUNT = 2 + 3 + 4 + 3 + 4 + 9 + 5 + 5 + 14 + 5 + 1;

// ---------------------------------------------------------------------------
// Trigger records: the rings of the polygon modes (point, line, fill), three
// records each, OR value and AND mask applied to a vertex's trigger word.

struct TriggerRecord {
  ULONG orValue;
  ULONG andMask;
  TriggerRecord* next;
  TriggerRecord* previous;
};
#if defined(__i386__)
static_assert(sizeof(TriggerRecord) == 16);
#endif
enum TriggerRing : int { TRIGGER_RING_POINT = 0, TRIGGER_RING_LINE = 1, TRIGGER_RING_FILL = 2, TRIGGER_RINGS = 3 };
constexpr int TRIGGER_RING_RECORDS = 3;

// ---------------------------------------------------------------------------
// Stipple slot records: one per vertex register window, for the stippled
// polygon-mode output. Four words it fills per vertex, then 120, 1, 1, 0 and
// the window's address.
struct StippleSlotRecord {
  ULONG vertexWords[4];
  ULONG capacity;  // 120
  ULONG one0;      // 1
  ULONG one1;      // 1
  ULONG zero;      // 0
  ULONG windowAddress;
};
#if defined(__i386__)
static_assert(sizeof(StippleSlotRecord) == 9 * 4);
#endif

// ---------------------------------------------------------------------------
// Pipe flag word 0 bits the supervisor steers by (copies of contextFlags).
constexpr ULONG PIPE0_TEXTURE_REPLACE = 0x1;  // the texture replaces the colour: lit colours carry only alpha
constexpr ULONG PIPE0_SPECIAL_OUTPUT = 0x2;   // the general writer is needed (flat quads and polygons, ...)
constexpr ULONG PIPE0_POLYGON_OFFSET = 0x4;
constexpr ULONG PIPE0_LIGHTING = 0x8;
constexpr ULONG PIPE0_NORMALIZE = 0x10;
constexpr ULONG PIPE0_CULL_FACE = 0x20;
constexpr ULONG PIPE0_COLOR_MATERIAL = 0x40;
constexpr ULONG PIPE0_RUNS_BY_GROUP = 0x100;  // output runs end at every Begin/End group
constexpr ULONG PIPE0_FOG = 0x200;
constexpr ULONG PIPE0_LINE_STIPPLE_ACTIVE = 0x400;
constexpr ULONG PIPE0_PERSPECTIVE = 0x800;
constexpr ULONG PIPE0_RESET_COUNTERS = 0x4000;
constexpr ULONG PIPE0_FACING_NEEDED = 0x10000;
constexpr ULONG PIPE0_POLYGON_MODE_NOT_FILL = 0x100000;
constexpr ULONG PIPE0_FLAT_SHADING = 0x200000;
constexpr ULONG PIPE0_SELECTION = 0x400000;
constexpr ULONG PIPE0_FEEDBACK = 0x800000;
constexpr ULONG PIPE0_TWO_SIDED = 0x8000000;
constexpr ULONG PIPE0_TWO_SIDED_DIFFERENT = 0x10000000;  // facet directions are computed
constexpr ULONG PIPE0_TWO_SIDED_EQUAL = 0x80000000;      // normals are turned to the front face
constexpr ULONG PIPE0_ANTIALIASING = 0x2000000;          // the board smooths the current primitive kind
constexpr ULONG PIPE1_POINT_SMOOTH = 0x4;
constexpr ULONG PIPE1_LINE_SMOOTH = 0x8;
constexpr ULONG PIPE1_POLYGON_SMOOTH = 0x10;
constexpr ULONG PIPE1_TEXGEN_ST_DIRECT = 0x20;  // generated s and t go straight to U and V
constexpr ULONG PIPE1_COLOR_MATERIAL_BOTH = 0x40;
constexpr ULONG PIPE1_VERTEX_NODES = 0x800;           // also: the texture needs a per-vertex level-of-detail factor
constexpr ULONG PIPE1_OFFSET_POINT = 0x1000;          // polygon offset enabled for point mode
constexpr ULONG PIPE1_OFFSET_LINE = 0x2000;           // for line mode
constexpr ULONG PIPE1_OFFSET_FILL = 0x4000;           // for fill mode
constexpr ULONG PIPE1_OFFSET_SLOPE = 0x8000;          // the offset factor is not 0
constexpr ULONG PIPE1_STIPPLE_RESTART = 0x10000000;   // restart the line stipple before the next line
constexpr ULONG PIPE1_HARDWARE_STIPPLE = 0x20000000;  // the board stipples
constexpr ULONG PIPE2_TEXTURE_MATRIX_IDENTITY = 0x800;
constexpr ULONG PIPE2_TEXTURE_2D = 0x1000;
constexpr ULONG PIPE2_TEXGEN = 0x2000;
constexpr ULONG PIPE2_TEXGEN_SPHERE_S = 0x8000;
constexpr ULONG PIPE2_TEXGEN_SPHERE_T = 0x10000;
constexpr ULONG PIPE2_NEW_FEEDBACK_BUFFER = 0x20000;  // the feedback write position restarts
constexpr ULONG PIPE2_FRONT_FACE_CW = 0x40000;        // glFrontFace(GL_CW)
constexpr ULONG PIPE2_TEXGEN_GENERAL = 0x20000000;
constexpr ULONG PIPE3_TEXTURING_ACTIVE = 0x1;

// Pipe status word bits.
constexpr ULONG STATUS_CLIP_NEEDED = 0x1;
constexpr ULONG STATUS_ALL_CULLED = 0x2;
constexpr ULONG STATUS_MIXED_FACING = 0x4;
constexpr ULONG STATUS_STIPPLE_POLYGON_LINE = 0x8;
constexpr ULONG STATUS_NORMALS_IN_WORK_ARRAY = 0x10;

// A run-list word: the vertices to process (bits 0-7), to output as one run
// (bits 8-15) and to skip (bits 24-31) from its index on; a word of 0 at the
// end of the runs.
constexpr ULONG RUN_PROCESS_MASK = 0xFF;
constexpr int RUN_OUTPUT_SHIFT = 8;
constexpr int RUN_SKIP_SHIFT = 24;
inline ULONG runOutputCount(ULONG run) { return (run >> RUN_OUTPUT_SHIFT) & 0xFF; }
inline ULONG runSkipCount(ULONG run) { return run >> RUN_SKIP_SHIFT; }
inline ULONG runWord(ULONG process, ULONG output, ULONG skip) {
  return process | output << RUN_OUTPUT_SHIFT | skip << RUN_SKIP_SHIFT;
}

// A material run word: one per buffer vertex; a run of one material starts
// with its length (the vertices to the next material event) and the change
// mark, and the lighting stage writes the distance left where it cuts.
constexpr ULONG MATERIAL_RUN_LENGTH = 0xFF;
constexpr ULONG MATERIAL_RUN_CHANGE = 0x1000000;  // the run takes the next record pair of the streams

// A lighting run-list word (two-pass two-sided lighting): runs of vertices
// used and not used by front facets (bits 0-7, 8-15), used and not used by
// back facets (bits 16-23, 24-31), from its index on.
constexpr int LIGHT_RUN_FRONT_UNUSED_SHIFT = 8;
constexpr int LIGHT_RUN_BACK_USED_SHIFT = 16;
constexpr int LIGHT_RUN_BACK_UNUSED_SHIFT = 24;

// The clipper's pool: a triangle's three own records and one new record for
// each plane that cuts it (six view planes, six user planes); a line takes two.
constexpr int CLIP_POOL_OWN = 3;
constexpr int CLIP_POOL_NEW = 12;
constexpr int CLIP_POOL_RECORDS = CLIP_POOL_OWN + CLIP_POOL_NEW;

// A clip coordinate record: one per buffer vertex.
struct ClipCoordinate {
  float x, y, z, w;
};

// A user clip plane of the pipe's table: enabled word, then a, b, c, d.
struct UserClipPlane {
  ULONG enabled;
  float plane[4];
};
constexpr int USER_CLIP_PLANES = 6;

// Clip bounds then the w accept range.
enum ClipBound : int {
  CLIP_MIN_X = 0,
  CLIP_MAX_X,
  CLIP_MIN_Y,
  CLIP_MAX_Y,
  CLIP_MIN_Z,
  CLIP_MAX_Z,
  CLIP_MIN_W,
  CLIP_MAX_W,
  CLIP_BOUND_COUNT
};

// One coordinate's texture generation as the texture stage reads it.
struct PipeTexGenBlock {
  ULONG mode;               // GL_EYE_LINEAR, GL_OBJECT_LINEAR or GL_SPHERE_MAP
  float objectPlane[4];     // the object-linear plane
  float eyePlane[4];        // the eye plane as the application gave it
  float eyePlaneEye[4];     // that plane in eye coordinates
  float eyePlaneObject[4];  // the eye plane applying to object coordinates
};

// The texture-coordinate output planes.
enum TextureOutputPlane : int { TEXTURE_U = 0, TEXTURE_V = 1, TEXTURE_K = 2, TEXTURE_OUTPUT_PLANES = 3 };

// The hardware vertex format.
struct HardwareVertexFormat {
  ULONG packetWords;  // data words plus the address and header words
  ULONG dataWords;    // 8, 9 or 12
  ULONG bankOffset;   // the register-window bank offset: 0x100 or 0
};

constexpr size_t PIPE_STATE_ALIGNMENT = 16;

struct PipeState {
  // identity
  GLContext* context;            // owning context
  ThreadGlobalStorage* storage;  // owning storage
  LONG threadIndex;
  LONG pipeNumber;  // interlocked increment of CWdPipeStateHandle

  // copies of the context's four flag words and the validated mode
  ULONG pipeFlags[4];
  ULONG primitiveMode;

  // per-buffer values
  InputPointerSet inputPointers;
  ULONG capacity;
  ULONG vertexCount;
  ULONG bufferFlags;  // the buffer flag word
  float currentColor[4];
  float currentST[2];
  float currentRQ[2];
  float currentNormal[3];
  ULONG statusWord;  // the pipe status word
  ULONG andOutcode;  // the buffer AND-outcode
  ULONG runList[VERTEX_BUFFER_CAPACITY + 1];
  ULONG materialRuns[VERTEX_BUFFER_CAPACITY + 1];   // the material run words
  ULONG lightingRuns[VERTEX_BUFFER_CAPACITY + 1];   // the lighting run list (two-pass two-sided lighting)
  VertexNode* vertexNodes[VERTEX_BUFFER_CAPACITY];  // the per-vertex node table
  MaterialChangeRecord* frontMaterialStream;        // where the lighting stage takes the next record pair
  MaterialChangeRecord* backMaterialStream;

  // work arrays
  float windowPlanes[3][VERTEX_BUFFER_CAPACITY];  // window x, window y, window depth
  ClipCoordinate clipCoordinates[VERTEX_BUFFER_CAPACITY];
  float workNormals[NORMAL_PLANES][VERTEX_BUFFER_CAPACITY];
  float litColorsFront[VERTEX_BUFFER_CAPACITY][4];
  float litColorsBack[VERTEX_BUFFER_CAPACITY][4];
  float* litColors;                                                    // the lit-colour pointer the writers read
  float texGenPlanes[4][VERTEX_BUFFER_CAPACITY];                       // generated s, t, r, q
  float texturePlanes[TEXTURE_OUTPUT_PLANES][VERTEX_BUFFER_CAPACITY];  // U, V, K of the texture stage
  float fogFactors[VERTEX_BUFFER_CAPACITY];                            // F of the fog stage

  // matrices
  float modelView[16];
  float composite[16];  // object to window coordinates
  float inverseModelView[16];
  float textureMatrix[16];
  float modelViewScale;  // the model-view scale word

  // viewport and drawable
  float viewportOffset[3];
  float drawableLeft, drawableTop;
  float clipBounds[CLIP_BOUND_COUNT];  // then the w accept range
  float depthScale, depthOffset;       // perspective window depth = W * scale + offset
  float viewportRect[8];               // left, right, bottom, top, 0, depth maximum, 0, 0
  float facingReference[4];
  float polygonOffsetFactor, polygonOffsetUnits, polygonOffsetScaledUnits;
  float polygonOffsetDepth;  // added to the depth of a clipped vertex; 0 when no offset applies

  // lighting: the light model and the viewer in lighting space, the light
  // list, the eight lights, the two faces' materials and the colour-material
  // slots (validation fills them; the lighting stage changes only the
  // materials, the pointers and the specular tables during a buffer)
  float lightModelAmbient[4];
  float ambientSum[3];
  float viewerDirection[3];
  float viewerPosition[4];
  ULONG localViewer;  // 0: infinite viewer
  ULONG firstLight;   // number of the first enabled light, or LIGHT_LIST_END
  PipeLightRecord lights[MAX_LIGHTS];
  PipeMaterialRecord frontMaterial;
  PipeMaterialRecord backMaterial;
  PipeMaterialRecord* currentMaterial;  // the front record, or the back record during the back pass
  ColorMaterialSlot colorMaterialFront[COLOR_MATERIAL_PAIR];
  ColorMaterialSlot colorMaterialBack[COLOR_MATERIAL_PAIR];
  ColorMaterialSlot colorMaterialCurrent[COLOR_MATERIAL_PAIR];
  const float* normals;  // the normals the lighting routines read: the input planes or the work array

  // texturing: the generation enables and blocks, and the level-0 sizes of
  // the texture that applies (log2 width and height)
  ULONG texGenEnables;
  PipeTexGenBlock texGen[4];
  LONG textureLog2Width, textureLog2Height;

  // user clip planes
  ULONG clipPlaneCount;
  UserClipPlane userPlanes[USER_CLIP_PLANES];

  // rasterisation
  ULONG polygonModeFront, polygonModeBack;
  ULONG cullFaceMode, frontFace;
  ULONG zeroAreaBackFacing;  // "3DStudioMaxSupport": a facet of zero area faces back whatever the winding
  float lineWidth, pointSize;
  ULONG lineStipplePattern, lineStippleRepeat;
  // The line stipple's position in its pattern: the bit index and the length
  // consumed of that bit's run (hardware stipple: the length drawn so far
  // along the major axis). Kept from segment to segment and buffer to buffer.
  ULONG stippleBitIndex;
  float stippleConsumed;
  // Stippled polygon outlines: the buffer vertex and colour last given to
  // each vertex window.
  LONG stippleWindowVertex[VERTEX_WINDOWS];
  const float* stippleWindowColor[VERTEX_WINDOWS];

  // fog: mode, end and 1 / (end - start), density, and the depth offset and
  // scale that turn a window depth into an eye distance
  ULONG fogMode;
  float fogEnd, fogReciprocalRange, fogDensity;
  float fogDepthOffset, fogDepthScale;
  UCHAR currentEdgeFlag;
  ULONG lastEdgeFlagIndex, firstEdgeFlagIndex;

  // vertex format
  HardwareVertexFormat format;

  // board addressing
  ULONG registerBase;
  ULONG vertexWindows[VERTEX_WINDOWS];  // register base + 0x200, + 0x240, + 0x280
  VertexNode nodes[VERTEX_NODE_COUNT];  // the rings' nodes
  VertexNode* ringHeads[PRIMITIVE_MODE_COUNT];
  VertexNode* singleNodeRing;  // one node on window 0, no trigger
  ULONG triggerTemplate[TRIGGER_TEMPLATE_COUNT];
  KeptFlatRing keptRings[PRIMITIVE_MODE_COUNT];  // the packet loops' flat rings
  TriggerRecord triggerRings[TRIGGER_RINGS][TRIGGER_RING_RECORDS];
  StippleSlotRecord stippleSlots[VERTEX_WINDOWS];

  // output: the window on the geometry thread's DMA buffer pair; unarmed (W
  // null) until a context sets it up on this thread
  DmaWindow dma;
  DmaContextLink* dmaLink;  // what the writers submit a full buffer through (set by whoever runs the stages)
  FrameBufferObject* frameBuffer;
  // What the stages could not send while a writer of their own is missing:
  // the vertices of slices and of clipped primitives without a writer.
  ULONG droppedVertices;

  // clipping: the pool of one clipped primitive's records and the record a
  // fan's centre is restored to window 0 with
  ClipVertex clipPool[CLIP_POOL_RECORDS];
  ClipVertex restoreRecord;

  // feedback and selection: the pipe's own copies of the context's records
  // (refreshed at validation) and the records the output writers write
  // through
  FeedbackRecord feedback;
  SelectRecord select;
  FeedbackRecord* feedbackRecord;
  SelectRecord* selectRecord;
  // The buffer vertices of the primitive the clip engine is cutting (a
  // line's two, a triangle's three), for the writers that go back to them.
  LONG clipSource[3];
  LONG clipProvoking;  // the vertex whose colour a flat-shaded one carries

  // stage routines
  StageRoutineTable stages;

  // scale words: 128.0 three times, then 0, 256.0, 0, 256.0
  float scaleWords[7];
};
