// The system OpenGL library's window-system functions (wgl) as applications
// call them. The OpenGL 1.1 commands themselves are declared in GL/gl.h.
#pragma once
#include "GL/gl.h"
#include "gdi32/gdi32.h"
#include "kernel32/kernel32.h"
#include "win32/win32_types.h"

// Planes of wglSwapLayerBuffers: the main plane, overlays 1-15, underlays 1-15.
constexpr UINT WGL_SWAP_MAIN_PLANE = 0x00000001;
constexpr UINT WGL_SWAP_OVERLAY1 = 0x00000002;
constexpr UINT WGL_SWAP_UNDERLAY1 = 0x00010000;

// Errors the library reports beyond the common ones.
constexpr DWORD ERROR_BAD_DRIVER_LEVEL = 119;
constexpr DWORD ERROR_BUSY = 170;

extern "C" {
HGLRC WINAPI wglCreateContext(HDC dc);
HGLRC WINAPI wglCreateLayerContext(HDC dc, int layerPlane);
BOOL WINAPI wglDeleteContext(HGLRC context);
BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context);
HGLRC WINAPI wglGetCurrentContext();
HDC WINAPI wglGetCurrentDC();
BOOL WINAPI wglShareLists(HGLRC source, HGLRC receiving);
BOOL WINAPI wglCopyContext(HGLRC source, HGLRC destination, UINT mask);
FARPROC WINAPI wglGetProcAddress(LPCSTR name);
BOOL WINAPI wglDescribeLayerPlane(HDC dc, int pixelFormat, int layerPlane, UINT byteCount,
                                  LPLAYERPLANEDESCRIPTOR descriptor);
int WINAPI wglSetLayerPaletteEntries(HDC dc, int layerPlane, int first, int count, const COLORREF* entries);
int WINAPI wglGetLayerPaletteEntries(HDC dc, int layerPlane, int first, int count, COLORREF* entries);
BOOL WINAPI wglRealizeLayerPalette(HDC dc, int layerPlane, BOOL realize);
BOOL WINAPI wglSwapLayerBuffers(HDC dc, UINT planes);
BOOL WINAPI SwapBuffers(HDC dc);
}
