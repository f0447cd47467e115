// The rendering context: one GLContext per context, its address the context
// handle. The record is laid out in groups; each owner adds fields only to its
// own group. GL state is one contiguous record per glPushAttrib attribute
// group, so the attribute stack can save and restore a group word for word.
#pragma once
#include <cstdint>

#include "GL/gl.h"
#include "oglnt/attribute_items.h"
#include "oglnt/buffer_records.h"
#include "oglnt/context_flags.h"
#include "oglnt/device_procs.h"
#include "oglnt/feedback_select.h"
#include "oglnt/gl_error.h"
#include "oglnt/light_state.h"
#include "oglnt/list_memory.h"
#include "oglnt/pixel_conversion.h"
#include "oglnt/pixel_state.h"
#include "oglnt/raster_position.h"
#include "oglnt/render_conditions.h"
#include "oglnt/software_fragment_state.h"
#include "oglnt/texture_state.h"
#include "oglnt/zira/evaluators.h"
#include "oglnt/zira/list_optimiser.h"
#include "oglnt/zira/matrix_preparation.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/vertex_arrays.h"
#include "oglnt/zira/vertex_input_buffer.h"
#include "win32/win32_types.h"

struct PipeState;
struct SharedStateRecord;
struct CWDispatchTable;
struct ListSharedState;
struct TextureSharedState;
struct FrameBufferClass;
struct FrameBufferObject;
struct ThreadRecord;
struct MatrixRecord;

// ---------------------------------------------------------------------------
// The visual, from the layer-plane descriptor at creation.
struct GLVisual {
  uint8_t colorIndex;  // exactly one of colorIndex and rgba is set
  uint8_t rgba;
  uint8_t doubleBuffered;
  uint8_t stereo;
  uint8_t accumPresent;
  uint8_t depthPresent;
  uint8_t stencilPresent;
  uint8_t auxBuffers;
  uint8_t colorBits;
  uint8_t redBits;
  uint8_t greenBits;
  uint8_t blueBits;
  uint8_t alphaBits;
};

struct ColorBufferClear {
  GLfloat color[4];
  GLfloat index;
};

// ---------------------------------------------------------------------------
// GL state: one record per attribute group.

struct GLCurrentState {    // GL_CURRENT_BIT
  GLfloat color[4];        // current colour
  GLfloat index;           // current colour index
  GLfloat scaledColor[4];  // the colour scaled to the colour buffer (colour-index: [0] the index)
};

struct GLPointState {  // GL_POINT_BIT
  GLfloat size;        // a whole number 1 to 11
};

struct GLLineState {      // GL_LINE_BIT
  GLfloat width;          // a whole number 1 to 11
  GLint stippleRepeat;    // 1 to 255
  GLuint stipplePattern;  // 16 bits
};

struct GLPolygonState {  // GL_POLYGON_BIT
  GLenum frontMode;      // GL_POINT, GL_LINE or GL_FILL
  GLenum backMode;
  GLenum cullFace;   // GL_FRONT, GL_BACK or GL_FRONT_AND_BACK
  GLenum frontFace;  // GL_CW or GL_CCW (contextFlags word 2 CF_FRONT_FACE_CW mirrors GL_CW)
  GLfloat offsetFactor;
  GLfloat offsetUnits;
};

struct GLPolygonStippleState {  // GL_POLYGON_STIPPLE_BIT
  GLubyte pattern[128];         // the GL byte form: 32 rows of 4 bytes
  uint32_t boardRows[32];       // the board row-word form, first byte in the top bits
};

// GL_PIXEL_MODE_BIT: the pixel state records (oglnt/pixel_state.h) in this
// order, then the read buffer. A push saves the store modes with the rest,
// but no pop restores them.
struct GLPixelModeState {
  PixelTransferState transfer;
  PixelStoreModes store;
  PixelMapTable maps;
  GLenum readBuffer;          // as requested
  GLenum readBufferResolved;  // as used
};

// GLLightingState (GL_LIGHTING_BIT): oglnt/light_state.h.

struct GLFogState {  // GL_FOG_BIT
  GLenum mode;       // GL_EXP, GL_EXP2 or GL_LINEAR
  GLfloat color[4];  // red, green, blue, alpha on a 0 to 255 scale
  GLfloat density, start, end;
  GLfloat index;  // truncate(index) x 4
};

struct GLDepthState {  // GL_DEPTH_BUFFER_BIT
  GLenum func;
  GLdouble clear;
  GLboolean writeMask;
};

struct GLAccumState {  // GL_ACCUM_BUFFER_BIT
  GLfloat clear[4];
};

struct GLStencilState {  // GL_STENCIL_BUFFER_BIT
  GLenum func;
  GLint reference;
  GLuint valueMask;
  GLenum fail;
  GLenum depthFail;
  GLenum depthPass;
  GLuint writeMask;
  GLint clear;
};

struct GLViewportState {        // GL_VIEWPORT_BIT
  GLfloat x, y, width, height;  // as glViewport stored them
  // The viewport transform: window = offset + scale x normalised device
  // coordinate. y scale is negative (window rows grow downwards); z maps the
  // depth range onto the depth buffer.
  GLfloat xScale, yScale, zScale;
  GLfloat xOffset, yOffset, zOffset;
  GLdouble zNear, zFar;  // the depth range as stored by glDepthRange
};

struct GLTransformState {  // GL_TRANSFORM_BIT
  GLenum matrixMode;       // GL_MODELVIEW, GL_PROJECTION or GL_TEXTURE
};

// GL_ENABLE_BIT: one byte per capability (enableBytes), 0 or 1, in this order.
constexpr int ENABLE_LIGHTS = 8;
constexpr int ENABLE_MAP_TARGETS = 9;  // the COLOR_4 to VERTEX_4 targets of each evaluator dimension
struct GLEnableState {
  GLboolean normalize;
  GLboolean lighting;
  GLboolean colorMaterial;
  GLboolean light[ENABLE_LIGHTS];
  GLboolean map1[ENABLE_MAP_TARGETS];
  GLboolean map2[ENABLE_MAP_TARGETS];
  GLboolean autoNormal;
  GLboolean texture1D;
  GLboolean texture2D;
  GLboolean texGenS, texGenT, texGenR, texGenQ;
  GLboolean alphaTest;
  GLboolean blend;
  GLboolean dither;
  GLboolean colorLogicOp;
  GLboolean indexLogicOp;
  GLboolean polygonSmooth;
  GLboolean polygonStipple;
  GLboolean cullFace;
  GLboolean depthTest;
  GLboolean lineSmooth;
  GLboolean lineStipple;
  GLboolean fog;
  GLboolean pointSmooth;
  GLboolean scissorTest;
  GLboolean stencilTest;
};

struct GLColorBufferState {  // GL_COLOR_BUFFER_BIT
  GLenum alphaFunc;
  GLfloat alphaRef;
  GLenum blendSrc;
  GLenum blendDst;
  GLenum logicOp;
  GLfloat clearColor[4];
  GLboolean redMask, greenMask, blueMask, alphaMask;
  GLuint indexWriteMask;
  GLfloat clearIndex;         // the clear index with its four fraction bits
  GLenum drawBuffer;          // as requested
  GLenum drawBufferResolved;  // as used
};

struct GLHintState {  // GL_HINT_BIT
  GLenum perspectiveCorrection;
  GLenum pointSmooth;
  GLenum lineSmooth;
  GLenum polygonSmooth;
  GLenum fog;
};

// The grids of glMapGrid1 and glMapGrid2.
struct EvalGrid1 {
  GLfloat u1, u2;
  GLint n;
};
struct EvalGrid2 {
  GLfloat u1, u2;
  GLint nu;
  GLfloat v1, v2;
  GLint nv;
};
struct GLEvalState {  // GL_EVAL_BIT (with the map enables)
  EvalGrid1 grid1;
  EvalGrid2 grid2;
};

struct GLListState {  // GL_LIST_BIT
  GLuint listBase;
};

struct GLTextureState {  // GL_TEXTURE_BIT
  TextureEnvironment env;
  TexGenBlock gen[TEX_COORDS];  // s, t, r, q
};

struct GLScissorState {  // GL_SCISSOR_BIT
  GLint x, y;            // the box's lower left corner in window coordinates
  GLsizei width, height;
};
// The scissor box's edges times the window coordinate scale.
struct ScaledScissorBounds {
  GLfloat left, right, bottom, top;
};

// State outside the attribute groups.
struct GLRenderModeState {
  GLenum renderMode;
  FeedbackRecord feedback;
  SelectRecord select;
};

constexpr int ATTRIBUTE_STACK_DEPTH = 16;
constexpr int CLIENT_ATTRIBUTE_STACK_DEPTH = 16;
constexpr int TEXTURE_LEVEL_COUNT = 11;  // levels 0 to 10

// ---------------------------------------------------------------------------
struct GLContext {
  // thread binding
  PipeState** pipeStates;     // the pipe-state array of the storage last bound on
  PipeState* pipeState;       // its first entry
  ThreadRecord* boundThread;  // the thread record the context is current on, null when none

  // visual
  GLVisual visual;

  // colour and ancillary buffers
  BufferRecord frontBufferRecord;
  BufferRecord backBufferRecord;
  BufferRecord* frontBuffer;
  BufferRecord* backBuffer;  // null when single-buffered
  BufferRecord* drawBuffer;
  BufferRecord depthBuffer;
  BufferRecord stencilBuffer;
  BufferRecord accumBuffer;
  BufferRecord* readBuffer;                // the record glReadBuffer chose
  void (*pickBufferProcs)(GLContext* gc);  // chooses the draw and read records
  void (*pickAllProcs)(GLContext* gc);     // the records' procedures, then the choice
  BufferStoreProc drawStore;               // the draw record's store procedure
  // The clear value of the front and the back colour buffer: the clear colour
  // on the buffer's component scales (RGBA), or the clear index.
  ColorBufferClear frontClear;
  ColorBufferClear backClear;

  // GL state, by attribute group
  GLCurrentState current;
  GLPointState point;
  GLLineState line;
  GLPolygonState polygon;
  GLPolygonStippleState polygonStipple;
  GLPixelModeState pixelMode;
  GLLightingState lighting;
  GLFogState fog;
  GLDepthState depth;
  GLAccumState accum;
  GLStencilState stencil;
  GLViewportState viewport;
  GLTransformState transform;
  GLEnableState enable;
  GLColorBufferState colorBuffer;
  GLHintState hints;
  GLEvalState eval;
  GLTextureState texture;
  GLScissorState scissor;
  ScaledScissorBounds scaledScissor;
  GLRenderModeState renderMode;
  RasterPosition rasterPos;  // the current raster position (GL_CURRENT_BIT)
  EvaluatorState evaluators;  // the maps and basis caches

  // transform: the current matrix (the top of the current mode's stack; the
  // stacks' storage is the generic set-up's, matrixStacks), the change bit its
  // edits raise, and the depth range's direction changes since the last glClear
  MatrixRecord* currentMatrix;
  uint32_t matrixChangeBits;
  ULONG depthRangeFlips;
  // viewport and drawable as the pipeline keeps them, and the matrices and
  // bounds it prepares from the transform state
  DrawableState drawable;
  PreparedMatrices prepared;

  // pixel and texture state
  GLClientArrayState clientArrays;  // the vertex arrays' pointers and enables
  TextureSharedState* textureShared;
  LONG textureLevelCount;
  TexContextState textureTargets;  // the parameter copies and level-0 descriptions
  void* pixelScratch;
  ULONG pixelScratchBytes;
  ULONG frameCounter;  // the texture cache's frame stamp
  SfbState sfb;        // the software fragment state

  // pixel and texel element conversion: the level builder's decisions for
  // the image it is converting, read by cw_munge_kel_texel
  TexelConversionSettings texelConversion;

  // display lists: the list base, the name space, the list being compiled
  // and the context's list memory
  DLContextState dl;

  // dispatch
  CWDispatchTable* currentDispatch;
  CWDispatchTable* executeDispatch;
  CWDispatchTable* hwImmediateTable;
  CWDispatchTable* swImmediateTable;

  // strings
  const char* vendorString;
  const char* rendererString;
  const char* versionString;
  const char* extensionsString;

  // context list
  GLContext* next;
  GLContext* previous;

  // device procedures
  DeviceProcs procs;
  MatrixStackStorage matrixStacks[MATRIX_STACK_COUNT];

  // board binding
  FrameBufferClass* frameBufferClass;
  FrameBufferObject* frameBuffer;
  HWND window;
  int8_t layerPlane;  // 0 main, 1 to 15 overlays, -1 to -15 underlays
  ULONG driverContextId;
  SharedStateRecord* privateSharedState;  // the context's own copy
  SharedStateRecord* driverSharedState;   // the display driver's record
  ULONG_PTR driverWord;
  ULONG registerBase;
  LONG windowLeft, windowTop, windowWidth, windowHeight;  // the drawable as last announced
  ULONG loadedStateMasks[3];                              // groups carried by state packets since the last submission

  // flag words
  uint32_t contextFlags[CONTEXT_FLAG_WORDS];
  uint32_t changeFlags;
  uint32_t changeFlags2;
  uint32_t pipeCopyGroups;  // PIPE_COPY_*: what the next validation copies into the pipe states
  // Deferred enables: merged into contextFlags word 3 at the next validation.
  uint32_t pendingEnableValue;
  uint32_t pendingEnableMask;
  uint32_t pendingEnableChangeBits;  // change bits raised when a deferred enable takes effect
  GLenum glErrorCode;                // GL_NO_ERROR or the first error since glGetError last read it
  RenderPathWords renderPath;

  // vertex input: the pointer set into the current vertex input buffer and
  // the words that decide when its vertices are processed
  InputPointerSet inputPointers;
  LONG vertexCount;      // vertices stored; the slot the next vertex and its attributes go to
  LONG vertexRoom;       // VERTEX_BUFFER_ROOM from glBegin until the buffer is drained, then 0
  LONG groupStart;       // first vertex of the open group
  ULONG bufferMode;      // primitive mode (0-9) of the buffer's vertices
  ULONG bufferState;     // BUFFER_CONTINUED, CUT_AWAITED
  ULONG validatedMode;   // the mode the pipe states were last validated for
  LONG beginFlushLimit;  // BEGIN_FLUSH_LIMIT, set at creation
  CarryOverVertex carryOver[CARRY_OVER_SLOTS];
  float currentColor[4];     // red, green, blue, alpha scaled by COLOR_SCALE
  float currentTexCoord[4];  // s, t, r, q
  float currentNormal[3];
  UCHAR currentEdgeFlag;    // the flag byte last given: 0 off, anything else on
  LONG lastEdgeFlagIndex;   // slot of the last glEdgeFlag in the current buffer
  LONG firstEdgeFlagIndex;  // first vertex with a given edge flag, from the edge-flag pass
  ULONG bufferFlags;        // the buffer flag word of the buffer being processed
  // The current edge flag when the current buffer began: the flag of its
  // vertices before its first glEdgeFlag.
  UCHAR bufferStartEdgeFlag;
  // Set by glVertex4 when it keeps a vertex whose w is not positive; the
  // buffer then carries BUFFER_W_NOT_POSITIVE.
  ULONG wNotPositive;
  // The buffer of a context left between glBegin and glEnd (made not
  // current, or another context made or bound on its thread), kept whole
  // with the material records written so far: the thread's buffers serve
  // the contexts that come after it. It goes back into the buffer the
  // context is aimed at when the context is bound again, so that the open
  // group goes on and glEnd draws it whole.
  struct {
    bool held;
    LONG frontMaterials, backMaterials;  // records written in each area
    VertexInputBuffer buffer;
  } parkedGroup;
  // The stage routines, vertex format and trigger template words every pipe
  // state copies at validation, and the polygon-mode trigger rings.
  StageRoutineTable stageRoutines;
  HardwareVertexFormat vertexFormat;
  ULONG triggerTemplate[TRIGGER_TEMPLATE_COUNT];
  TriggerRecord triggerRings[TRIGGER_RINGS][TRIGGER_RING_RECORDS];
  StippleSlotRecord stippleSlots[VERTEX_WINDOWS];
  // The fog terms validation derives: the eye distance of a window depth z is
  // |(z - depthOffset) x depthScale|; reciprocalRange is 1 / (end - start).
  struct {
    float depthOffset, depthScale, reciprocalRange;
  } fogSetup;
  // Polygon offset units as the pipeline adds them to window depth.
  float polygonOffsetScaledUnits;
  // The six user clip planes in eye coordinates, each with its enable word,
  // and the table validation builds from them: the enabled planes first, in
  // object coordinates, ended by the first entry whose enable word is 0.
  UserClipPlane userClipPlanes[USER_CLIP_PLANES];
  // The lighting space, the viewer and the light list of the last validation
  // that saw lighting enabled.
  LightingSetup lightingSetup;
  UserClipPlane userPlaneTable[USER_CLIP_PLANES];
  ULONG userPlaneCount;

  // attribute stack
  void* attributeStack[ATTRIBUTE_STACK_DEPTH];
  void** attributeStackPointer;
  // The bit of the current attribute-stack level, and per item the levels at
  // which the item changed (attribute_items.h numbers the items).
  uint32_t pushLevelBit;
  uint32_t itemPushMasks[ATTRIBUTE_ITEM_COUNT];
  // client attribute stack: the levels pushed, each record made at the
  // level's first use (client_attribute_stack.h)
  void* clientAttributeStack[CLIENT_ATTRIBUTE_STACK_DEPTH];
  LONG clientAttributeDepth;

  // capabilities kept beside the enable bytes
  uint32_t clipPlaneMask;     // bit i while user clip plane i is enabled
  uint32_t texGenEnables;     // TEXGEN_ENABLE_*, and the feedback-needs-texture bit
  uint32_t enabledArrayMask;  // the client arrays enabled (ARRAY_ENABLE_*)

  // display-list level of detail: the optimiser's words for the list it
  // optimises, the level-of-detail factor and the group box in force while
  // a list runs
  ListLodState lod;
};

inline bool testFlag(const GLContext* gc, ContextFlag f) { return (gc->contextFlags[f.word] & f.bit) != 0; }
inline void setFlag(GLContext* gc, ContextFlag f) { gc->contextFlags[f.word] |= f.bit; }
inline void clearFlag(GLContext* gc, ContextFlag f) { gc->contextFlags[f.word] &= ~f.bit; }
