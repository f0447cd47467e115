// The context's pixel state: the transfer values with the zoom pair, the pack
// and unpack store modes, and the ten pixel maps. The context keeps the three
// records one after the other, followed by its read buffer, as the attribute
// stack's pixel-mode group. pixel_state.cpp holds the bodies of glPixelStore,
// glPixelTransfer and glPixelZoom, pixel_maps.cpp those of glPixelMap.
#pragma once
#include "GL/gl.h"
#include "win32/win32_types.h"

struct GLContext;

// The transfer values a pixel passes through on its way between client
// memory and the frame buffer or a texture, and the zoom factors.
struct PixelTransferState {
  GLfloat redScale, greenScale, blueScale, alphaScale, depthScale;  // 1.0
  GLfloat redBias, greenBias, blueBias, alphaBias, depthBias;       // 0.0
  GLfloat zoomX, zoomY;                                             // 1.0, set by glPixelZoom
  GLint indexShift;
  GLint indexOffset;
  GLboolean mapColor;    // GL_MAP_COLOR
  GLboolean mapStencil;  // GL_MAP_STENCIL
};

// How an image is laid out in client memory, for one direction.
struct PixelStoreSet {
  GLboolean swapBytes;  // the bytes of 2- and 4-byte elements are reversed
  GLboolean lsbFirst;   // a bitmap byte's first pixel is bit 0, not bit 7
  GLint rowLength;      // pixel groups per row; 0 means the image width
  GLint skipRows;
  GLint skipPixels;
  GLint alignment;  // each row starts on a multiple of this many bytes: 1, 2, 4 or 8
};
// The pack set (images written to client memory) first, then the unpack set.
struct PixelStoreModes {
  PixelStoreSet pack;
  PixelStoreSet unpack;
};

// The ten pixel maps by GL name, GL_PIXEL_MAP_I_TO_I to GL_PIXEL_MAP_A_TO_A:
// 32-bit integers for I_TO_I and S_TO_S, 32-bit floats for the eight others.
// The context owns the value arrays.
constexpr int PIXEL_MAP_COUNT = 10;
constexpr GLsizei PIXEL_MAP_MAX_SIZE = 65536;  // values a map may hold
struct GLPixelMap {
  GLint size;  // values held, 1 to PIXEL_MAP_MAX_SIZE
  void* values;
};
struct PixelMapTable {
  GLPixelMap map[PIXEL_MAP_COUNT];  // map m is entry m - GL_PIXEL_MAP_I_TO_I
};

#if defined(__i386__)
static_assert(sizeof(PixelTransferState) == 60);
static_assert(sizeof(PixelStoreSet) == 20);
static_assert(sizeof(PixelStoreModes) == 40);
static_assert(sizeof(PixelMapTable) == 80);
#endif

// A float pixel-state value as an integer: the nearest one, halves away from
// zero (2.5 gives 3, -1.5 gives -2). A value beyond the integer range gives
// the range's end and a value that is not a number gives 0, so that the
// conversion stays defined.
GLint roundPixelValue(GLfloat value);
