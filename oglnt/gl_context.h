// The rendering context: one GLContext per context, its address the context
// handle. The record is laid out in groups; each owner adds fields only to its
// own group. GL state is one contiguous record per glPushAttrib attribute
// group, so the attribute stack can save and restore a group word for word.
#pragma once
#include <cstdint>

#include "GL/gl.h"
#include "oglnt/buffer_records.h"
#include "oglnt/context_flags.h"
#include "oglnt/device_procs.h"
#include "oglnt/feedback_select.h"
#include "oglnt/gl_error.h"
#include "oglnt/render_conditions.h"
#include "win32/win32_types.h"

struct PipeState;
struct SharedStateRecord;
struct CWDispatchTable;
struct ListSharedState;
struct TextureSharedState;
struct ListBlock;
struct ListFreeRegion;
struct ListHeader;
struct FrameBufferClass;
struct FrameBufferObject;
struct ThreadRecord;

// ---------------------------------------------------------------------------
// The visual, from the layer-plane descriptor at creation.
struct GLVisual {
  uint8_t colorIndex;      // exactly one of colorIndex and rgba is set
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

// ---------------------------------------------------------------------------
// GL state: one record per attribute group.

struct GLCurrentState {  // GL_CURRENT_BIT
  GLfloat color[4];        // current colour
  GLfloat index;           // current colour index
  GLfloat scaledColor[4];  // the colour scaled to the colour buffer (colour-index: [0] the index)
};

struct GLPointState {  // GL_POINT_BIT
};

struct GLLineState {  // GL_LINE_BIT
};

struct GLPolygonState {  // GL_POLYGON_BIT
};

struct GLPolygonStippleState {  // GL_POLYGON_STIPPLE_BIT
  GLubyte pattern[128];    // the GL byte form: 32 rows of 4 bytes
  uint32_t boardRows[32];  // the board row-word form, first byte in the top bits
};

struct GLPixelModeState {  // GL_PIXEL_MODE_BIT
  GLfloat redScale, greenScale, blueScale, alphaScale, depthScale;
  GLfloat zoomX, zoomY;
  GLenum readBuffer;          // as requested
  GLenum readBufferResolved;  // as used
};

struct GLLightingState {  // GL_LIGHTING_BIT
};

struct GLFogState {  // GL_FOG_BIT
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

struct GLViewportState {  // GL_VIEWPORT_BIT
  GLint x, y;
  GLsizei width, height;
};

struct GLTransformState {  // GL_TRANSFORM_BIT
};

struct GLEnableState {  // GL_ENABLE_BIT: one byte per capability
  GLboolean dither;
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

struct GLEvalState {  // GL_EVAL_BIT
};

struct GLListState {  // GL_LIST_BIT
  GLuint listBase;
};

struct GLTextureState {  // GL_TEXTURE_BIT
};

struct GLScissorState {  // GL_SCISSOR_BIT
};

// State outside the attribute groups.
struct GLRenderModeState {
  GLenum renderMode;
  FeedbackRecord feedback;
  SelectRecord select;
};

// The ten pixel maps, GL_PIXEL_MAP_I_TO_I to GL_PIXEL_MAP_A_TO_A: integers
// for I_TO_I and S_TO_S, floats for the others; the context owns the arrays.
constexpr int PIXEL_MAP_COUNT = 10;
struct GLPixelMap {
  GLint size;
  void* values;
};
struct GLPixelMapState {
  GLPixelMap maps[PIXEL_MAP_COUNT];
};

struct GLPixelStoreState {  // client pixel store
  GLint packAlignment;
  GLint unpackAlignment;
};

constexpr int ATTRIBUTE_STACK_DEPTH = 16;
constexpr int TEXTURE_LEVEL_COUNT = 11;  // levels 0 to 10

// ---------------------------------------------------------------------------
struct GLContext {
  // thread binding
  PipeState** pipeStates;  // the pipe-state array of the storage last bound on
  PipeState* pipeState;    // its first entry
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
  BufferRecord* readBuffer;  // the record glReadBuffer chose
  void (*pickBufferProcs)(GLContext* gc);  // chooses the draw and read records
  void (*pickAllProcs)(GLContext* gc);     // the records' procedures, then the choice
  BufferStoreProc drawStore;               // the draw record's store procedure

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
  GLListState list;
  GLTextureState texture;
  GLScissorState scissor;
  GLRenderModeState renderMode;

  // pixel and texture state
  GLPixelStoreState pixelStore;
  GLPixelMapState pixelMaps;
  TextureSharedState* textureShared;
  LONG textureLevelCount;
  void* pixelScratch;
  ULONG pixelScratchBytes;

  // display lists
  ListSharedState* listShared;
  ListHeader* listBeingCompiled;
  ListBlock* firstListBlock;
  ListBlock* currentListBlock;
  ListFreeRegion* listFreeRegions;
  ListHeader* freeHeaders;  // the chain of unused list headers
  LONG callDepth;       // lists being executed, nested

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
  ULONG loadedStateMasks[3];  // groups carried by state packets since the last submission

  // flag words
  uint32_t contextFlags[CONTEXT_FLAG_WORDS];
  uint32_t changeFlags;
  uint32_t changeFlags2;
  GLenum glErrorCode;  // GL_NO_ERROR or the first error since glGetError last read it
  RenderPathWords renderPath;

  // vertex input: the pointer set into the current vertex input buffer

  // attribute stack
  void* attributeStack[ATTRIBUTE_STACK_DEPTH];
  void** attributeStackPointer;
};

inline bool testFlag(const GLContext* gc, ContextFlag f) { return (gc->contextFlags[f.word] & f.bit) != 0; }
inline void setFlag(GLContext* gc, ContextFlag f) { gc->contextFlags[f.word] |= f.bit; }
inline void clearFlag(GLContext* gc, ContextFlag f) { gc->contextFlags[f.word] &= ~f.bit; }
