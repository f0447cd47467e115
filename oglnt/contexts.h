// The exported context functions of the driver and the creation and
// destruction steps behind them.
#pragma once
#include "kernel32/kernel32.h"
#include "oglnt/gl_clt_proc_table.h"
#include "win32/win32_types.h"

struct GLContext;

extern "C" {
BOOL APIENTRY DrvValidateVersion(ULONG version);
void APIENTRY DrvSetCallbackProcs(INT count, FARPROC* procs);
ULONG_PTR APIENTRY DrvCreateLayerContext(HDC dc, INT layerPlane);
const GLCLTPROCTABLE* APIENTRY DrvSetContext(HDC dc, ULONG_PTR context, PFN_SETPROCTABLE callback);
BOOL APIENTRY DrvReleaseContext(ULONG_PTR context);
BOOL APIENTRY DrvDeleteContext(ULONG_PTR context);
BOOL APIENTRY DrvShareLists(ULONG_PTR source, ULONG_PTR receiving);
BOOL APIENTRY DrvCopyContext(ULONG_PTR source, ULONG_PTR destination, UINT mask);
FARPROC APIENTRY DrvGetProcAddress(LPCSTR name);
}

constexpr ULONG DRV_INTERFACE_VERSION = 2;
constexpr DWORD CREATE_CONTEXT_MUTEX_WAIT_MS = 10000;
constexpr ULONG SHARED_STATE_RECORD_BYTES = 540;
constexpr ULONG LAYER_PLANE_DESCRIBE_BYTES = 32;

extern LONG CWdContextCount;
struct GLContextList {
  GLContext* head;
  GLContext* tail;
};
extern GLContextList __gl;
extern FARPROC* pfnCallbackProcs;
extern INT pfnCallbackCount;

struct GLExtProc {
  const char* name;
  FARPROC proc;
};
extern const GLExtProc glExtProcs[];

// The static first context (used when no other context lives).
GLContext* glStaticFirstContext();

GLContext* __glDrvCreateLayerContext(HDC dc, int pixelFormat, int layerPlane);
bool pffInitContextTS(GLContext* gc, HDC dc);
bool pffWEXInitContext(GLContext* gc);
BOOL pffWEXDestroyContext(GLContext* gc);

// The state copy of DrvCopyContext (__glCopyContext, the attribute stack's);
// null: every copy fails.
extern int (*gCopyContextHook)(GLContext* source, GLContext* destination, UINT mask);

// The entry-point table DrvSetContext hands over.
const GLCLTPROCTABLE* contextProcTable();
