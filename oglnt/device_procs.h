// The board layer's procedure slots of a context (DeviceProcs), the storage of
// the matrix stacks, window information and the render-path set-up.
#pragma once
#include <cstdint>

#include "GL/gl.h"
#include "win32/win32_types.h"

struct GLContext;
struct CWDispatchTable;
struct MatrixRecord;
struct PipeState;

struct WindowRect {  // left, top, width, height
  LONG x, y, width, height;
};

struct DeviceProcs {
  void (*getWindowInfo)(GLContext* gc, WindowRect* out);
  void (*getFrameBufferWords)(GLContext* gc, GLenum buffer, LONG x, LONG y, LONG width, LONG height, ULONG* out);
  void (*spare)();
  int (*releasePixelObject)(GLContext* gc, void* object);
  int (*releaseTextureLevel)(GLContext* gc, void* level);
  void (*blendHook)(GLContext* gc);
  void (*enableHook)(GLContext* gc, GLenum capability);
  void (*disableHook)(GLContext* gc, GLenum capability);
  bool (*genericInit)(GLContext* gc);
  bool (*softwareRenderingInit)(GLContext* gc);
  bool (*otherHardwareInit)(GLContext* gc);
  void (*genericDestroy)(GLContext* gc);
  void (*softwareRenderingDestroy)(GLContext* gc);
  void (*otherHardwareDestroy)(GLContext* gc);
  void (*fillCommonImmediate)(CWDispatchTable* table);    // both immediate tables
  void (*fillHardwareImmediate)(CWDispatchTable* table);  // then the hardware-path one
  void (*fillSoftwareImmediate)(CWDispatchTable* table);  // then the software-path one
  void (*fillCommonList)(CWDispatchTable* table);         // both list-compile tables
  void (*fillHardwareList)(CWDispatchTable* table);       // then __glcwLCompTable
  void (*fillSoftwareList)(CWDispatchTable* table);       // then __glurpLCompTable
};

// The three matrix stacks' storage.
enum MatrixStackIndex { MATRIX_STACK_MODELVIEW = 0, MATRIX_STACK_PROJECTION = 1, MATRIX_STACK_TEXTURE = 2 };
constexpr int MATRIX_STACK_COUNT = 3;
constexpr ULONG MATRIX_STACK_ENTRY_BYTES = 196;
constexpr ULONG kMatrixStackDepths[MATRIX_STACK_COUNT] = {32, 10, 10};

struct MatrixStackStorage {
  MatrixRecord* entries;  // the stack's entries, 196 bytes each; entry 0 is the bottom
  ULONG* words;           // one word per entry
  ULONG depth;            // matrices above the bottom one
  MatrixRecord* top;      // the top entry
};

void _cw_init_context(GLContext* gc);
void pff3dContextSwitch(GLContext* gc);

void kelfget_win_info(GLContext* gc, WindowRect* out);

// Points the board's main update location at the buffer a new context draws
// into: the back buffer of a double-buffered context, else the front one.
void kelInitFBForOpenGL(GLContext* gc);

// Board buffer codes of the rectangle read.
constexpr ULONG KEL_READ_FRONT = 2;
constexpr ULONG KEL_READ_BACK = 3;
constexpr ULONG KEL_READ_DEPTH = 4;
constexpr ULONG KEL_READ_STENCIL = 16;
// The board code a GL buffer name reads; any other value is passed on as it is.
ULONG kelfReadFormat(GLenum buffer);

// Reads width x height frame-buffer words of a rectangle in window
// coordinates, origin at the bottom left (GL row order: the first row out is
// the lowest), from the window rectangle the frame-buffer object holds.
void kelfget_fb_words(GLContext* gc, GLenum buffer, LONG x, LONG y, LONG width, LONG height, ULONG* out);
// Reads a rectangle in screen coordinates: columns x to x + width - 1, rows y
// (the first row out) up to y - height + 1, after the thread's pending DMA
// buffer has gone to the board. Never fails: what cannot be read reads as 0.
void kelfOglReadRect(GLContext* gc, LONG x, LONG y, LONG width, LONG height, ULONG buffer, ULONG* dest);
bool kelfgeneric_init_context(GLContext* gc);
bool kelfsoftrend_init_context(GLContext* gc);
bool kelfotherHW_init_context(GLContext* gc);
// The procedure that does nothing, in the first stage slot of the creating
// thread's pipe state.
void _cw_dummyproc(PipeState* pipe);
void kelfgeneric_destroy_context(GLContext* gc);
void kelfsoftrend_destroy_context(GLContext* gc);
void kelfotherHW_destroy_context(GLContext* gc);
// Frees the render-path buffers of the generic set-up: the entries and words
// of the three matrix stacks.
void freeRenderPathBuffers(GLContext* gc);
// Frees a compiled glDrawPixels object and its image copy; 0 for a null object.
int kelfhw_release_pixel_object(GLContext* gc, void* object);

// Shared-buffer procedures: nothing to allocate on this board.
int kelfAllocSharedStateBuffer(HDC dc, ULONG byteCount, void* escapeRecord);
int kelfAllocSharedTextureBuffer(void* escapeRecord);
int kelfAllocSharedPixelBuffer(void* escapeRecord);
void kelfFreeSharedBuffer();
int kelfAllocSharedDmaBuffers(void* first, void* second);
int kelfAllocSharedBitmapBuffer(void* escapeRecord);
void kelfFreeSharedThreadBuffers(void* argument);
