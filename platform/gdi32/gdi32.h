// gdi32 as the system's user-mode code calls it.
#pragma once
#include "win32/win32_types.h"

// Declares the part of the Win32 GDI interface that deals with device contexts, pixel formats and
// layer planes. The two descriptors are exchanged with callers as raw memory, so field order and
// widths are fixed, and a size assertion follows each. Their dwFlags take the PFD_ bits for a
// pixel format and the LPD_ bits for a layer plane. Format numbers passed between the functions
// count from 1, and 0 reports failure.
typedef struct tagPIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  // A shift is the position of the channel's lowest bit: red in a 5-6-5 pixel has 5 bits at shift
  // 11.
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;  // overlay planes in bits 0-3, underlay planes in bits 4-7
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR, *LPPIXELFORMATDESCRIPTOR;
// 8 bytes of header, 20 single bytes and three 4-byte masks make 40 without padding.
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

// Matches the pixel format descriptor up to cAuxBuffers, then carries a plane number and a
// transparent colour in place of the layer type and the masks.
typedef struct tagLAYERPLANEDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerPlane;
  BYTE bReserved;
  COLORREF crTransparent;
} LAYERPLANEDESCRIPTOR, *LPLAYERPLANEDESCRIPTOR;
// 8 bytes of header, 20 single bytes and the 4-byte colour make 32.
static_assert(sizeof(LAYERPLANEDESCRIPTOR) == 32);

// Pixel format flags.
constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_STEREO = 0x00000002;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr DWORD PFD_SUPPORT_GDI = 0x00000010;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr DWORD PFD_GENERIC_FORMAT = 0x00000040;
constexpr DWORD PFD_NEED_PALETTE = 0x00000080;
constexpr DWORD PFD_SWAP_EXCHANGE = 0x00000200;
constexpr DWORD PFD_SWAP_COPY = 0x00000400;
constexpr DWORD PFD_SWAP_LAYER_BUFFERS = 0x00000800;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_TYPE_COLORINDEX = 1;
constexpr BYTE PFD_MAIN_PLANE = 0;
constexpr BYTE PFD_OVERLAY_PLANE = 1;
// This is -1 held in an unsigned byte, so comparing the field with -1 would not match.
constexpr BYTE PFD_UNDERLAY_PLANE = 0xFF;

// The reserved byte of a pixel format: overlay and underlay plane counts.
constexpr BYTE PFD_OVERLAY_COUNT_MASK = 0x0F;  // bits 0-3: overlay planes
// A reserved byte of 0x21 means one overlay and two underlays.
constexpr BYTE PFD_UNDERLAY_COUNT_SHIFT = 4;   // bits 4-7: underlay planes

// Layer plane flags.
constexpr DWORD LPD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD LPD_STEREO = 0x00000002;
constexpr DWORD LPD_SUPPORT_GDI = 0x00000010;
constexpr DWORD LPD_SUPPORT_OPENGL = 0x00000020;
// From here the values part from the PFD_ set: 0x40 and 0x80 mean a generic format and a needed
// palette there, so the two sets must not be mixed.
constexpr DWORD LPD_SHARE_DEPTH = 0x00000040;
constexpr DWORD LPD_SHARE_STENCIL = 0x00000080;
constexpr DWORD LPD_SHARE_ACCUM = 0x00000100;
constexpr DWORD LPD_SWAP_EXCHANGE = 0x00000200;
constexpr DWORD LPD_SWAP_COPY = 0x00000400;
constexpr DWORD LPD_TRANSPARENT = 0x00001000;
constexpr BYTE LPD_TYPE_RGBA = 0;
constexpr BYTE LPD_TYPE_COLORINDEX = 1;

// GetDeviceCaps indices.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int VREFRESH = 116;

HDC WINAPI CreateDCA(LPCSTR lpszDriver, LPCSTR lpszDevice, LPCSTR lpszOutput, const void* lpInitData);
BOOL WINAPI DeleteDC(HDC hdc);
int WINAPI ExtEscape(HDC hdc, int nEscape, int cbInput, LPCSTR lpszInData, int cbOutput, LPSTR lpszOutData);
int WINAPI GetPixelFormat(HDC hdc);
int WINAPI DescribePixelFormat(HDC hdc, int iPixelFormat, UINT nBytes, LPPIXELFORMATDESCRIPTOR ppfd);
BOOL WINAPI SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* ppfd);
int WINAPI GetDeviceCaps(HDC hdc, int index);
