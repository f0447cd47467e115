// Rendering contexts: creation, binding, release, deletion, list sharing and
// the extension procedures, through the display driver's escapes.
#include "oglnt/contexts.h"
#include "oglnt/escape_reply_checks.h"

#include <atomic>
#include <cstring>

#include "gdi32/gdi32.h"
#include "kernel32/kernel32.h"
#include "oglnt/accumulation.h"
#include "oglnt/attribute_stack.h"
#include "oglnt/context_defaults.h"
#include "oglnt/context_dma.h"
#include "oglnt/context_hooks.h"
#include "oglnt/cw_dispatch.h"
#include "oglnt/cw_dispatch_tables.h"
#include "oglnt/escape.h"
#include "oglnt/extension_procs.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/texture_residency.h"
#include "oglnt/list_commands.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/memory.h"
#include "oglnt/pixel_maps.h"
#include "oglnt/settings.h"
#include "oglnt/software_fragment_state.h"
#include "oglnt/texture_objects.h"
#include "oglnt/texture_shared_state.h"
#include "oglnt/thread_records.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/drawable_setters.h"
#include "oglnt/zira/pipeline_records.h"
#include "oglnt/zira/spin_lock.h"
#include "user32/user32.h"

// The entry-point table is defined by its own code; until it is linked in,
// the reference stays null.
extern const GLCLTPROCTABLE glCltProcTable __attribute__((weak));

LONG CWdContextCount = 0;
GLContextList __gl = {nullptr, nullptr};
FARPROC* pfnCallbackProcs = nullptr;
INT pfnCallbackCount = 0;
int (*gCopyContextHook)(GLContext*, GLContext*, UINT) = &__glCopyContext;

PipelineHooks gPipelineHooks = BoardPipelineHooks();
// Lists run through the list executor unless a test replaces it.
DispatchHooks gDispatchHooks = {__cw_CallList};
CWDispatchTable __glNoopTable = {};
CWDispatchTable __glcwLCompTable = {};
CWDispatchTable __glurpLCompTable = {};
bool gProcessTablesFilled = false;

namespace {
template <class F>
FARPROC extensionProc(F f) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}
}  // namespace

// Every procedure is handed out whatever the extension string says.
const GLExtProc glExtProcs[] = {
    {"glAddSwapHintRectWIN", extensionProc(&glAddSwapHintRectClient)},
    {"glNewBufferRegion", extensionProc(&glNewBufferRegion)},
    {"glDeleteBufferRegion", extensionProc(&glDeleteBufferRegion)},
    {"glReadBufferRegion", extensionProc(&glReadBufferRegion)},
    {"glDrawBufferRegion", extensionProc(&glDrawBufferRegion)},
    {"glBufferRegionEnabled", extensionProc(&glBufferRegionEnabled)},
    {"", nullptr},
};

namespace {

GLContext sFirstContext;

constexpr const char* VENDOR_STRING = "Calderwyn";
constexpr const char* RENDERER_STRING = "Calderwyn Vistrel Technology";
constexpr const char* VERSION_STRING = "1.1 3.0";
constexpr const char* EXTENSIONS_ALL = "GL_EXT_bgra GL_WIN_swap_hint GL_KTX_buffer_region";
constexpr const char* EXTENSIONS_SWAP_HINT = "GL_EXT_bgra GL_WIN_swap_hint";
constexpr const char* EXTENSIONS_BASE = "GL_EXT_bgra";

constexpr DWORD ERROR_INVALID_HANDLE_CODE = 6;
constexpr DWORD ERROR_PROC_NOT_FOUND_CODE = 127;

GLCLTPROCTABLE sNoEntryPoints = {GL_CLT_PROC_TABLE_ENTRIES, {}};

GLContext* fromHandle(ULONG_PTR handle) { return reinterpret_cast<GLContext*>(handle); }

bool inWorkListMode(const ThreadRecord* record) {
  return record != nullptr && record->storage != nullptr && record->storage->ThreadMode == MT_MODE_WORKLIST;
}

// The context whose buffers the thread's work list holds (written under the
// list's lock: the slaves read it when they take an entry). With `only`, it
// changes only while it is that context.
void setWorkListContext(ThreadRecord* record, GLContext* gc, GLContext* only = nullptr) {
  if (record == nullptr || record->storage == nullptr) return;
  ThreadGlobalStorage* storage = record->storage;
  mtfAcquireSpinLock(&storage->WorkListSpinLock);
  if (only == nullptr || storage->workListContext == only) storage->workListContext = gc;
  mtfReleaseSpinLock(&storage->WorkListSpinLock);
}

// The creation mutex: true when this thread now holds it.
bool takeCreationMutex() {
  if (CreateContextMutex == nullptr) return false;
  const DWORD r = WaitForSingleObject(CreateContextMutex, CREATE_CONTEXT_MUTEX_WAIT_MS);
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}
void giveCreationMutex() { ReleaseMutex(CreateContextMutex); }

// The layer plane must be one the pixel format offers: 0 < p <= overlays,
// 0 < -p <= underlays.
bool layerPlaneOffered(HDC dc, int layerPlane) {
  if (layerPlane == 0) return true;
  PIXELFORMATDESCRIPTOR pfd{};
  if (DescribePixelFormat(dc, GetPixelFormat(dc), sizeof(pfd), &pfd) == 0) return true;
  const int overlays = pfd.bReserved & PFD_OVERLAY_COUNT_MASK;
  const int underlays = pfd.bReserved >> PFD_UNDERLAY_COUNT_SHIFT;
  return layerPlane > 0 ? layerPlane <= overlays : -layerPlane <= underlays;
}

void sendDelete(HDC callerDc, LONG layerPlane, ULONG driverContextId, SharedStateRecord* shared, ULONG_PTR driverWord,
                int* result) {
  DeleteContextEscape del{};
  del.layerPlane = layerPlane;
  del.driverContextId = driverContextId;
  del.sharedState = shared;
  del.driverWord = driverWord;
  HDC temporary = nullptr;
  if (CurrentThreadRecord() == nullptr) temporary = CreateDCA("display", nullptr, nullptr, nullptr);
  const int r = temporary != nullptr
                    ? oglSendSubFunction(OGLESC_DELETE_CONTEXT, temporary, &del.header, sizeof(del), nullptr, 0)
                    : oglSendSubFunction(OGLESC_DELETE_CONTEXT, callerDc, del);
  if (temporary != nullptr) DeleteDC(temporary);
  if (result != nullptr) *result = r;
}

void linkContext(GLContext* gc) {
  gc->next = nullptr;
  gc->previous = __gl.tail;
  if (__gl.tail != nullptr)
    __gl.tail->next = gc;
  else
    __gl.head = gc;
  __gl.tail = gc;
}

void unlinkContext(GLContext* gc) {
  bool linked = __gl.head == gc || gc->previous != nullptr;
  if (!linked) return;
  if (gc->previous != nullptr)
    gc->previous->next = gc->next;
  else
    __gl.head = gc->next;
  if (gc->next != nullptr)
    gc->next->previous = gc->previous;
  else
    __gl.tail = gc->previous;
  gc->next = gc->previous = nullptr;
}

void attachPipeStates(GLContext* gc) {
  ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || record->storage == nullptr) return;
  gc->pipeStates = record->storage->pipeStates;
  gc->pipeState = gc->pipeStates != nullptr ? gc->pipeStates[0] : nullptr;
}

// The calling thread's pipe states serve the context from now on: attached,
// initialised from it, the DMA windows set up and the vertex nodes built
// against its register base.
void bindPipeStates(GLContext* gc) {
  attachPipeStates(gc);
  if (gPipelineHooks.initPipeState != nullptr) gPipelineHooks.initPipeState(gc);
  __CW_InitPPBuffersTS(gc);
  if (gPipelineHooks.setupVertexNext != nullptr) gPipelineHooks.setupVertexNext(gc);
}

// A creation builds the thread's pipe states (shared by every context of the
// thread) and their vertex nodes for the new context. The context current on
// the thread meanwhile takes them back afterwards as a bind would, with
// everything validated again: otherwise its next vertices would go to the new
// context's registers.
void giveBackPipeStates(GLContext* current) {
  if (current == nullptr) return;
  bindPipeStates(current);
  current->changeFlags = CHANGE_ALL;
  if (current->pipeState != nullptr) current->pipeState->context = current;
}

// What a context leaves in the thread's buffers goes out before they serve
// another context or none: the waiting vertices are drained. Between glBegin
// and glEnd the open group is kept aside instead (it has no length yet and
// no cut to carry it on), and what the board was given goes out.
void leaveBuffers(GLContext* gc) {
  if (gc == nullptr) return;
  if (testFlag(gc, CF_IN_BEGIN)) {
    if (gPipelineHooks.park != nullptr) gPipelineHooks.park(gc);
  } else if (gPipelineHooks.drain != nullptr) {
    gPipelineHooks.drain(gc);
  }
}

// A context served by the thread's buffers again takes back the group it
// kept aside.
void resumeBuffers(GLContext* gc) {
  if (gc != nullptr && gPipelineHooks.resume != nullptr) gPipelineHooks.resume(gc);
}

// The dispatch tables, in this order: the no-op table, the context's two
// immediate tables, the two list-compile tables. The process-wide tables get
// the same contents at every creation, and a thread may be compiling through
// them meanwhile, so they are filled at the first creation only.
void fillDispatchTables(GLContext* gc) {
  const bool fillProcessTables = !gProcessTablesFilled;
  if (fillProcessTables) init_Noop_ImmedTable(&__glNoopTable);
  gc->procs.fillCommonImmediate(gc->hwImmediateTable);
  gc->procs.fillHardwareImmediate(gc->hwImmediateTable);
  gc->procs.fillCommonImmediate(gc->swImmediateTable);
  gc->procs.fillSoftwareImmediate(gc->swImmediateTable);
  if (!fillProcessTables) return;
  gc->procs.fillCommonList(&__glcwLCompTable);
  gc->procs.fillHardwareList(&__glcwLCompTable);
  gc->procs.fillCommonList(&__glurpLCompTable);
  gc->procs.fillSoftwareList(&__glurpLCompTable);
  gProcessTablesFilled = true;
}

void initColorBuffer(GLContext* gc, BufferRecord* record) {
  if (gc->visual.colorIndex)
    __glInitCI(gc, record);
  else
    __glInitRGB(gc, record);
}

// Destroys what a context holds, whatever part of it was made: the
// render-path buffers and the pixel scratch buffer, the texture, attribute and
// list state, the evaluator maps, the render-path tear-downs, the host buffers, the frame-buffer
// object, the shared-state copy, the tables and the record.
void destroyContextParts(GLContext* gc) {
  unlinkContext(gc);
  freeRenderPathBuffers(gc);
  __glFree(gc, gc->pixelScratch);
  gc->pixelScratch = nullptr;
  gc->pixelScratchBytes = 0;
  __glFreeTextureState(gc);
  __glFreePixelMaps(gc);
  __glFreeAttributeState(gc);
  __glFreeListState(gc);
  warpfFreeEvaluatorState(gc);
  kelfgeneric_destroy_context(gc);
  kelfsoftrend_destroy_context(gc);
  kelfotherHW_destroy_context(gc);
  __glFreeBuffers(gc);
  __glFree(gc, gc->depthBuffer.block);  // the depth record is present even when the visual has none
  gc->depthBuffer.block = nullptr;
  FrameBufferObject* const frameBuffer = gc->frameBuffer;
  if ((gc->frameBuffer != nullptr || gc->frameBufferClass != nullptr) && gFrameBufferHooks.destroy != nullptr)
    gFrameBufferHooks.destroy(gc, gc->frameBuffer);
  gc->frameBuffer = nullptr;
  gc->frameBufferClass = nullptr;
  __glFree(gc, gc->privateSharedState);
  gc->privateSharedState = nullptr;
  ThreadRecord* record = CurrentThreadRecord();
  if (record != nullptr && record->currentContext == gc) record->currentContext = nullptr;
  // The calling thread's storage names the context no longer: neither as the
  // work-list context nor as the context of its pipe states, nor its frame
  // buffer as theirs, which the next context's first glBegin replaces.
  setWorkListContext(record, nullptr, gc);
  if (ThreadGlobalStorage* storage = record != nullptr ? record->storage : nullptr) {
    for (LONG i = 0; storage->pipeStates != nullptr && i < storage->count; ++i) {
      PipeState* pipe = storage->pipeStates[i];
      if (pipe == nullptr) continue;
      if (pipe->context == gc) pipe->context = nullptr;
      if (frameBuffer != nullptr && pipe->frameBuffer == frameBuffer) pipe->frameBuffer = nullptr;
    }
  }
  // A context deleted while current on another thread leaves that thread with none.
  if (gc->boundThread != nullptr && gc->boundThread != record) {
    GLContext* expected = gc;
    std::atomic_ref<GLContext*>(gc->boundThread->currentContext).compare_exchange_strong(expected, nullptr);
  }
  gc->boundThread = nullptr;
  __glFree(gc, gc->hwImmediateTable);
  __glFree(gc, gc->swImmediateTable);
  gc->hwImmediateTable = gc->swImmediateTable = nullptr;
  if (gc != &sFirstContext) __glFree(nullptr, gc);
}

// The steps of creation after the record, its tables and visual exist.
bool buildContext(GLContext* gc, HDC dc, int layerPlane, CreateContextReply& reply) {
  // The calling thread's pipe states serve the context, which keeps the
  // register base the display driver gave it.
  attachPipeStates(gc);
  gc->registerBase = reply.registerBase;
  // The frame-buffer class, the pipeline's view of it, the DMA windows and the
  // flag words come before anything that writes packets.
  if (gFrameBufferHooks.bootClass == nullptr) return false;
  gc->frameBufferClass = gFrameBufferHooks.bootClass(gc);
  if (gc->frameBufferClass == nullptr) return false;
  if (gPipelineHooks.initFbClass != nullptr) gPipelineHooks.initFbClass(gc, gc->frameBufferClass);
  __CW_InitPPBuffersTS(gc);
  __CW_InitwarpFlags(gc);
  // The context works on a private copy of the display driver's shared record
  // and hands it over at each submission.
  gc->driverSharedState = reply.sharedState;
  gc->driverWord = reply.driverWord;
  gc->privateSharedState =
      static_cast<SharedStateRecord*>(__glMalloc(gc, sizeof(SharedStateRecord), __FILE__, __LINE__));
  if (gc->privateSharedState == nullptr) return false;
  if (reply.sharedState != nullptr)
    std::memcpy(gc->privateSharedState, reply.sharedState, sizeof(SharedStateRecord));
  else
    std::memset(gc->privateSharedState, 0, sizeof(SharedStateRecord));
  // Display lists start with one block and an empty header table.
  gc->dl.blockChain = gc->dl.currentBlock = __cw_NewBlock(gc);
  if (gc->dl.blockChain == nullptr) return false;
  gc->dl.freeRegions = nullptr;
  gc->dl.freeHeaders = __cw_NewListHeaders(gc);
  if (gc->dl.freeHeaders == nullptr) return false;
  // The frame-buffer object is built from the creation parameters of the reply.
  ULONG params[CREATE_CONTEXT_FB_PARAM_WORDS];
  std::memcpy(params, &reply.fbParams, sizeof(params));
  if (gFrameBufferHooks.create == nullptr) return false;
  gc->frameBuffer = gFrameBufferHooks.create(gc, gc->frameBufferClass, params);
  if (gc->frameBuffer == nullptr) return false;
  // The context remembers its window and layer plane.
  gc->window = WindowFromDC(dc);
  gc->layerPlane = static_cast<int8_t>(layerPlane);
  // The object draws to the main planes for layer 0 and to the overlay
  // otherwise; the object, the vertex nodes and the pipeline learn the window
  // rectangle.
  gc->windowLeft = reply.windowLeft;
  gc->windowTop = reply.windowTop;
  gc->windowWidth = reply.windowRight - reply.windowLeft;
  gc->windowHeight = reply.windowBottom - reply.windowTop;
  if (gFrameBufferHooks.setUpdateLayer != nullptr)
    gFrameBufferHooks.setUpdateLayer(gc->frameBuffer, layerPlane == 0 ? 1 : 0);
  if (gFrameBufferHooks.setGeometry != nullptr)
    gFrameBufferHooks.setGeometry(gc->frameBuffer, gc->windowLeft, gc->windowTop, gc->windowWidth, gc->windowHeight);
  if (gPipelineHooks.setupVertexNext != nullptr) gPipelineHooks.setupVertexNext(gc);
  if (gPipelineHooks.newDrawable != nullptr)
    gPipelineHooks.newDrawable(gc, gc->windowLeft, gc->windowTop, gc->windowWidth, gc->windowHeight);
  // The pixel-format procedures finish the context.
  return pffInitContextTS(gc, dc);
}

// A creation reply the context can be built from: the display driver's
// shared record, and the drawable's size and rectangle within bounds.
bool creationReplyUsable(const CreateContextReply& reply) {
  if (reply.sharedState == nullptr) return false;
  if (!drawableSizeUsable(reply.fbParams.width) || !drawableSizeUsable(reply.fbParams.height)) return false;
  return drawableRectUsable(reply.windowLeft, reply.windowTop, reply.windowRight, reply.windowBottom);
}

// The visual from a layer-plane or pixel-format descriptor (same fields).
template <class D>
void fillVisual(GLVisual& v, const D& d) {
  v.colorIndex = d.iPixelType != LPD_TYPE_RGBA;
  v.rgba = !v.colorIndex;
  v.doubleBuffered = (d.dwFlags & LPD_DOUBLEBUFFER) != 0;
  v.stereo = (d.dwFlags & LPD_STEREO) != 0;
  v.accumPresent = d.cAccumBits != 0;
  v.depthPresent = d.cDepthBits != 0;
  v.stencilPresent = d.cStencilBits != 0;
  v.auxBuffers = d.cAuxBuffers;
  v.colorBits = d.cColorBits;
  v.redBits = d.cRedBits;
  v.greenBits = d.cGreenBits;
  v.blueBits = d.cBlueBits;
  v.alphaBits = d.cAlphaBits;
}

}  // namespace

GLContext* glStaticFirstContext() { return &sFirstContext; }

const GLCLTPROCTABLE* contextProcTable() { return &glCltProcTable != nullptr ? &glCltProcTable : &sNoEntryPoints; }

BOOL APIENTRY DrvValidateVersion(ULONG version) { return version == DRV_INTERFACE_VERSION ? TRUE : FALSE; }

void APIENTRY DrvSetCallbackProcs(INT count, FARPROC* procs) {
  pfnCallbackCount = count;
  pfnCallbackProcs = procs;
}

GLContext* __glDrvCreateLayerContext(HDC dc, int pixelFormat, int layerPlane) {
  GLContext* gc = nullptr;
  if (CWdContextCount == 0) {
    std::memset(&sFirstContext, 0, sizeof(GLContext));
    gc = &sFirstContext;
  } else {
    gc = static_cast<GLContext*>(__glCalloc(nullptr, 1, sizeof(GLContext)));
    if (gc == nullptr) return nullptr;
  }
  gc->hwImmediateTable = static_cast<CWDispatchTable*>(__glCalloc(gc, 1, sizeof(CWDispatchTable)));
  gc->swImmediateTable = static_cast<CWDispatchTable*>(__glCalloc(gc, 1, sizeof(CWDispatchTable)));
  bool ok = gc->hwImmediateTable != nullptr && gc->swImmediateTable != nullptr;
  if (ok) {
    DescribeLayerPlaneEscape in{};
    in.pixelFormat = pixelFormat;
    in.layerPlane = layerPlane;
    in.byteCount = LAYER_PLANE_DESCRIBE_BYTES;
    DescribeLayerPlaneReply reply{};
    const int r = oglSendSubFunction(OGLESC_DESCRIBE_LAYER_PLANE, dc, in, reply);
    if (oglEscapeSucceeded(OGLESC_DESCRIBE_LAYER_PLANE, r)) {
      fillVisual(gc->visual, reply.descriptor);
    } else {
      // No layer descriptor (the main plane has none at every display
      // driver): the visual comes from the pixel format itself.
      PIXELFORMATDESCRIPTOR pfd{};
      ok = DescribePixelFormat(dc, pixelFormat, sizeof(pfd), &pfd) != 0;
      if (ok) fillVisual(gc->visual, pfd);
    }
    // A colour-index buffer keeps one byte per element: a wider index is no
    // visual this driver can draw in.
    if (ok && gc->visual.colorIndex && gc->visual.colorBits > COLOR_INDEX_BITS_MAX) ok = false;
  }
  if (!ok) {
    destroyContextParts(gc);
    return nullptr;
  }
  return gc;
}

bool pffInitContextTS(GLContext* gc, HDC) {
  const LONG width = gc->windowWidth;
  const LONG height = gc->windowHeight;
  linkContext(gc);
  gc->currentDispatch = gc->executeDispatch = gc->hwImmediateTable;
  setFlag(gc, CF_IMMEDIATE_TABLE_CURRENT);
  // Colour buffers.
  gc->frontBuffer = &gc->frontBufferRecord;
  initColorBuffer(gc, gc->frontBuffer);
  if (gc->visual.doubleBuffered) {
    gc->backBuffer = &gc->backBufferRecord;
    initColorBuffer(gc, gc->backBuffer);
  }
  gc->drawBuffer = gc->visual.doubleBuffered ? gc->backBuffer : gc->frontBuffer;
  // Ancillary buffers.
  if (gc->visual.accumPresent) __glInitAccum64(gc, &gc->accumBuffer);
  if (gc->visual.depthPresent) {
    gc->depthBuffer.context = gc;
    gc->depthBuffer.elementSize = 3;  // 24-bit depth elements
    gc->depthBuffer.writeMask = 0xFFFFFF;
  }
  if (gc->visual.stencilPresent) {
    BufferRecord& s = gc->stencilBuffer;
    s.context = gc;
    s.elementSize = 1;
    s.writeMask = 0xFF;
    if (!__glResizeBuffer(gc, &s, width, height)) return false;
    s.rowLength = width;
    if (s.block != nullptr) std::memset(s.block, 0, s.allocatedBytes);
  }
  __glSoftResetContext(gc);
  if (!pffWEXInitContext(gc)) return false;
  cwSelectRenderPath(gc);
  __CW_ScreenSizeTS(gc, gc->privateSharedState->screenWidth, gc->privateSharedState->screenHeight);
  __glimcw_ViewportTS(gc, 0, 0, width, height);
  ffSetWidthAndHeight(gc, width, height);
  ffSetViewport(gc, 0, 0);
  gc->dl.listShared = __glCreateListSharedState(gc);
  if (gc->dl.listShared == nullptr) return false;
  // Texture objects: a context whose texture tables could not be had is not made.
  if (gc->textureTargets.currentRecords == nullptr) return false;
  if (__glCreateTextureSharedState(gc) == nullptr) return false;
  kelInitFBForOpenGL(gc);
  return true;
}

bool pffWEXInitContext(GLContext* gc) {
  _cw_init_context(gc);
  if (gc->pipeState != nullptr) gc->pipeState->context = gc;
  gc->vendorString = VENDOR_STRING;
  gc->rendererString = RENDERER_STRING;
  gc->versionString = VERSION_STRING;
  gc->extensionsString = bSwapCopy != 0 ? (bDualPlanes != 0 ? EXTENSIONS_ALL : EXTENSIONS_SWAP_HINT) : EXTENSIONS_BASE;
  gc->pixelScratch = nullptr;
  gc->pixelScratchBytes = 0;
  fillDispatchTables(gc);
  if (!gc->procs.genericInit(gc)) return false;
  if (!gc->procs.softwareRenderingInit(gc)) return false;
  return gc->procs.otherHardwareInit(gc);
}

BOOL pffWEXDestroyContext(GLContext* gc) {
  destroyContextParts(gc);
  return TRUE;
}

ULONG_PTR APIENTRY DrvCreateLayerContext(HDC dc, INT layerPlane) {
  // A thread that never called the driver is set up now.
  if (CurrentThreadRecord() == nullptr && GLInitializeThread(MT_INIT_THREAD_ATTACH) == 0) return 0;
  ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr) return 0;
  // Only a layer plane the pixel format offers gets a context.
  if (!layerPlaneOffered(dc, layerPlane)) return 0;
  GLContext* current = record->currentContext;
  // The new context takes the thread's buffers and pipe states as a bind
  // would: the current context's waiting vertices go out first, as they do
  // before a bind, or they would be lost with the buffers' given bits. An
  // open group is kept aside and taken back whatever becomes of the creation.
  leaveBuffers(current);
  struct ResumeCurrent {
    GLContext* gc;
    ~ResumeCurrent() { resumeBuffers(gc); }
  } resumeCurrent{current};
  // The slave geometry threads finish what they run before the records change.
  if (inWorkListMode(record)) mtfWaitForSlaveThreadStatus(record->storage, MT_STATUS_IDLE);
  // Creations are serialised; one that cannot take the creation mutex does not
  // go on unserialised.
  if (!takeCreationMutex()) return 0;
  // The display driver creates its side first: the shared record buffer, then
  // the context itself.
  CreateContextEscape in{};
  in.deviceContext = dc;
  in.pixelFormat = GetPixelFormat(dc);
  in.layerPlane = layerPlane;
  CreateContextReply reply{};
  if (kelfAllocSharedStateBuffer(record->ownDc, SHARED_STATE_RECORD_BYTES, &in) == 0) {
    giveCreationMutex();
    return 0;
  }
  const int r = oglSendSubFunction(OGLESC_CREATE_CONTEXT, dc, in, reply);
  if (!oglEscapeSucceeded(OGLESC_CREATE_CONTEXT, r)) {
    giveCreationMutex();
    return 0;
  }
  // A success whose reply names no shared record, or sizes no drawable has,
  // made no usable context: the display driver's side is deleted again.
  if (!creationReplyUsable(reply)) {
    if (reply.sharedState != nullptr) sendDelete(dc, layerPlane, 0, reply.sharedState, reply.driverWord, nullptr);
    giveCreationMutex();
    return 0;
  }
  // The settings are read again for every context.
  ConfigureEnvironment();
  ReadDebugRegistry();
  // The context record, its tables and state; on failure everything built so
  // far goes, the display driver's side included.
  GLContext* gc = __glDrvCreateLayerContext(dc, in.pixelFormat, layerPlane);
  if (gc == nullptr || !buildContext(gc, dc, layerPlane, reply)) {
    if (gc != nullptr) destroyContextParts(gc);
    sendDelete(dc, layerPlane, 0, reply.sharedState, reply.driverWord, nullptr);
    if (gc != nullptr) giveBackPipeStates(current);
    giveCreationMutex();
    return 0;
  }
  // The context counts as created.
  ++CWdContextCount;
  giveBackPipeStates(current);
  giveCreationMutex();
  return reinterpret_cast<ULONG_PTR>(gc);
}

const GLCLTPROCTABLE* APIENTRY DrvSetContext(HDC dc, ULONG_PTR handle, PFN_SETPROCTABLE) {
  GLContext* gc = fromHandle(handle);
  if (CurrentThreadRecord() == nullptr && GLInitializeThread(MT_INIT_THREAD_ATTACH) == 0) return nullptr;
  ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || gc == nullptr) return nullptr;
  GLContext* previous = record->currentContext;
  // The old context's waiting vertices and DMA go out on its own device
  // context before anything changes; an open group of it is kept aside.
  leaveBuffers(previous);
  // The bind comes first: a failed bind leaves the thread and the context as they were.
  BindContextEscape in{};
  in.deviceContext = dc;
  in.context = gc;
  in.driverContextId = gc->driverContextId;
  in.sharedState = gc->driverSharedState;
  BindContextReply reply{};
  const int r = oglSendSubFunction(OGLESC_BIND_CONTEXT, dc, in, reply);
  if (!oglEscapeSucceeded(OGLESC_BIND_CONTEXT, r)) {
    resumeBuffers(previous);
    return nullptr;
  }
  // A drawable no window has is a failed bind: the display driver lets the
  // context go again and the thread stays as it was.
  if (!drawableRectUsable(reply.drawableLeft, reply.drawableTop, reply.drawableRight, reply.drawableBottom)) {
    ReleaseContextEscape release{};
    release.context = gc;
    release.layerPlane = gc->layerPlane;
    release.driverContextId = reply.driverContextId;
    release.sharedState = gc->driverSharedState;
    oglSendSubFunction(OGLESC_RELEASE_CONTEXT, nullptr, release);
    resumeBuffers(previous);
    return nullptr;
  }
  mtfSetCurrentHdc(nullptr, dc);
  setWorkListContext(record, gc);
  gc->window = WindowFromDC(dc);
  gc->driverContextId = reply.driverContextId;
  if (previous != gc) bindPipeStates(gc);
  // A context that was current on another thread is no longer current there.
  if (gc->boundThread != nullptr && gc->boundThread != record) {
    GLContext* expected = gc;
    std::atomic_ref<GLContext*>(gc->boundThread->currentContext).compare_exchange_strong(expected, nullptr);
  }
  if (previous != nullptr && previous != gc) previous->boundThread = nullptr;
  pff3dContextSwitch(gc);
  gc->windowLeft = reply.drawableLeft;
  gc->windowTop = reply.drawableTop;
  gc->windowWidth = reply.drawableRight - reply.drawableLeft;
  gc->windowHeight = reply.drawableBottom - reply.drawableTop;
  if (gPipelineHooks.drawable != nullptr)
    gPipelineHooks.drawable(gc, gc->windowLeft, gc->windowTop, gc->windowWidth, gc->windowHeight);
  if (gc->frameBuffer != nullptr) {
    if (gFrameBufferHooks.setUpdateLayer != nullptr)
      gFrameBufferHooks.setUpdateLayer(gc->frameBuffer, gc->layerPlane == 0 ? 1 : 0);
    if (gFrameBufferHooks.setGeometry != nullptr)
      gFrameBufferHooks.setGeometry(gc->frameBuffer, gc->windowLeft, gc->windowTop, gc->windowWidth, gc->windowHeight);
  }
  // A group the context kept aside when it was left goes on now.
  resumeBuffers(gc);
  return contextProcTable();
}

BOOL APIENTRY DrvReleaseContext(ULONG_PTR handle) {
  GLContext* gc = fromHandle(handle);
  ThreadRecord* record = CurrentThreadRecord();
  if (gc == nullptr) return TRUE;
  if (record != nullptr && record->currentContext == gc) leaveBuffers(gc);
  mtfSetCurrentHdc(nullptr, nullptr);
  if (record != nullptr && record->currentContext == gc) {
    record->currentContext = nullptr;
    gc->boundThread = nullptr;
  }
  ReleaseContextEscape in{};
  in.context = gc;
  in.layerPlane = gc->layerPlane;
  in.driverContextId = gc->driverContextId;
  in.sharedState = gc->driverSharedState;
  const int r = oglSendSubFunction(OGLESC_RELEASE_CONTEXT, nullptr, in);
  if (oglEscapeSucceeded(OGLESC_RELEASE_CONTEXT, r)) gc->driverContextId = 0;
  return TRUE;
}

BOOL APIENTRY DrvDeleteContext(ULONG_PTR handle) {
  GLContext* gc = fromHandle(handle);
  if (gc == nullptr) return FALSE;
  ThreadRecord* record = CurrentThreadRecord();
  // An open group is kept aside, not drawn half, and goes with the context.
  if (record != nullptr && record->currentContext == gc) leaveBuffers(gc);
  // The list holds nothing of it now; no slave may take the freed context.
  setWorkListContext(record, nullptr, gc);
  int r = 0;
  sendDelete(nullptr, gc->layerPlane, gc->driverContextId, gc->driverSharedState, gc->driverWord, &r);
  const bool held = takeCreationMutex();
  pffWEXDestroyContext(gc);
  --CWdContextCount;
  if (held) giveCreationMutex();
  return oglEscapeSucceeded(OGLESC_DELETE_CONTEXT, r) ? TRUE : FALSE;
}

BOOL APIENTRY DrvShareLists(ULONG_PTR sourceHandle, ULONG_PTR receivingHandle) {
  GLContext* source = fromHandle(sourceHandle);
  GLContext* receiving = fromHandle(receivingHandle);
  if (source == nullptr || receiving == nullptr || source == receiving) return FALSE;
  const ListSharedState* lists = receiving->dl.listShared;
  const TextureSharedState* textures = receiving->textureShared;
  if (lists != nullptr && (lists->refCount != 1 || lists->usedRanges != nullptr)) return FALSE;
  // A texture space is untouched while no texture object has been named in it.
  if (textures != nullptr && (textures->contextCount != 1 || textures->nameTable != nullptr)) return FALSE;
  if (source->textureShared == nullptr) return FALSE;
  __glFreeTexObjItemState(receiving);
  receiving->textureShared = __glShareTextureSharedState1(source, receiving);
  if (receiving->textureShared == nullptr) {
    // The source's space could not take it: back to an empty space of its own.
    __glCreateTextureSharedState(receiving);
    return FALSE;
  }
  // The receiving context's own, empty list name space goes; its list memory
  // stays. The textures it holds in board memory go with it, and their board
  // memory is given back.
  if (ListSharedState* own = receiving->dl.listShared) {
    CW_FreeTextureCache(receiving, own);
    receiving->dl.listShared = nullptr;
    __glFree(receiving, own);
  }
  receiving->dl.listShared = __glShareListSharedState(source);
  return receiving->dl.listShared != nullptr ? TRUE : FALSE;
}

BOOL APIENTRY DrvCopyContext(ULONG_PTR source, ULONG_PTR destination, UINT mask) {
  if (gCopyContextHook == nullptr) return FALSE;
  return gCopyContextHook(fromHandle(source), fromHandle(destination), mask) >= 0 ? TRUE : FALSE;
}

FARPROC APIENTRY DrvGetProcAddress(LPCSTR name) {
  ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || record->currentContext == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE_CODE);
    return nullptr;
  }
  if (name != nullptr)
    for (const GLExtProc* p = glExtProcs; p->name[0] != '\0'; ++p)
      if (std::strcmp(p->name, name) == 0) return p->proc;
  SetLastError(ERROR_PROC_NOT_FOUND_CODE);
  return nullptr;
}
