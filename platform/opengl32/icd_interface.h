// The interface between the system OpenGL library and an installable client
// driver: the functions the driver exports (looked up by name with
// GetProcAddress) and the callbacks the library hands it.
#pragma once
#include "GL/gl.h"
#include "gdi32/gdi32.h"
#include "kernel32/kernel32.h"
#include "oglnt/gl_clt_proc_table.h"
#include "win32/win32_types.h"

// The driver's handle of a rendering context.
typedef ULONG_PTR DHGLRC;

// The interface version the library offers to DrvValidateVersion.
constexpr ULONG ICD_INTERFACE_VERSION = 2;

// Callbacks the library gives the driver through DrvSetCallbackProcs, in this
// order: keep and read one value per thread, and translate the library's
// context handle into the driver's.
typedef void(APIENTRY* PFN_SETCURRENTVALUE)(void* value);
typedef void*(APIENTRY* PFN_GETCURRENTVALUE)();
typedef DHGLRC(APIENTRY* PFN_GETDHGLRC)(HGLRC context);
constexpr INT ICD_CALLBACK_COUNT = 3;

// The callback of DrvSetContext, PFN_SETPROCTABLE, is declared with the
// procedure table.

// The driver's exports.
typedef BOOL(APIENTRY* PFN_DrvValidateVersion)(ULONG version);
typedef void(APIENTRY* PFN_DrvSetCallbackProcs)(INT count, FARPROC* procs);
typedef DHGLRC(APIENTRY* PFN_DrvCreateContext)(HDC dc);
typedef DHGLRC(APIENTRY* PFN_DrvCreateLayerContext)(HDC dc, INT layerPlane);
typedef const GLCLTPROCTABLE*(APIENTRY* PFN_DrvSetContext)(HDC dc, DHGLRC context, PFN_SETPROCTABLE callback);
typedef BOOL(APIENTRY* PFN_DrvReleaseContext)(DHGLRC context);
typedef BOOL(APIENTRY* PFN_DrvDeleteContext)(DHGLRC context);
typedef BOOL(APIENTRY* PFN_DrvShareLists)(DHGLRC source, DHGLRC receiving);
typedef BOOL(APIENTRY* PFN_DrvCopyContext)(DHGLRC source, DHGLRC destination, UINT mask);
typedef FARPROC(APIENTRY* PFN_DrvGetProcAddress)(LPCSTR name);
typedef BOOL(APIENTRY* PFN_DrvDescribeLayerPlane)(HDC dc, INT pixelFormat, INT layerPlane, UINT byteCount,
                                                  LPLAYERPLANEDESCRIPTOR descriptor);
typedef INT(APIENTRY* PFN_DrvSetLayerPaletteEntries)(HDC dc, INT layerPlane, INT first, INT count,
                                                     const COLORREF* entries);
typedef INT(APIENTRY* PFN_DrvGetLayerPaletteEntries)(HDC dc, INT layerPlane, INT first, INT count, COLORREF* entries);
typedef BOOL(APIENTRY* PFN_DrvRealizeLayerPalette)(HDC dc, INT layerPlane, BOOL realize);
typedef BOOL(APIENTRY* PFN_DrvSwapLayerBuffers)(HDC dc, UINT planes);
typedef BOOL(APIENTRY* PFN_DrvSwapBuffers)(HDC dc);
