// The display's pixel formats and their layer planes, from pixel_formats.def.
#include "gdi32/pixel_format_table.h"

#include <iterator>

namespace sim {

namespace {

// Builds the table of pixel formats at compile time and makes layer plane descriptors from it on
// request. Each PIXEL_FORMAT row of the definition list becomes one call of this function, so a
// row's values must follow the parameter order. The plane counts are packed into the reserved byte
// here and unpacked by overlayPlanes and underlayPlanes, which layerPlaneDescriptor uses to decide
// whether a plane exists.
constexpr PIXELFORMATDESCRIPTOR makeFormat(DWORD flags, BYTE type, BYTE colorBits, BYTE red, BYTE redShift, BYTE green,
                                           BYTE greenShift, BYTE blue, BYTE blueShift, BYTE alpha, BYTE alphaShift,
                                           BYTE accum, BYTE accumRed, BYTE accumGreen, BYTE accumBlue, BYTE accumAlpha,
                                           BYTE depth, BYTE stencil, BYTE overlays, BYTE underlays) {
  PIXELFORMATDESCRIPTOR p{};
  p.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  p.nVersion = 1;
  p.dwFlags = flags;
  p.iPixelType = type;
  p.cColorBits = colorBits;
  p.cRedBits = red;
  p.cRedShift = redShift;
  p.cGreenBits = green;
  p.cGreenShift = greenShift;
  p.cBlueBits = blue;
  p.cBlueShift = blueShift;
  p.cAlphaBits = alpha;
  p.cAlphaShift = alphaShift;
  p.cAccumBits = accum;
  p.cAccumRedBits = accumRed;
  p.cAccumGreenBits = accumGreen;
  p.cAccumBlueBits = accumBlue;
  p.cAccumAlphaBits = accumAlpha;
  p.cDepthBits = depth;
  p.cStencilBits = stencil;
  p.cAuxBuffers = 0;
  p.iLayerType = PFD_MAIN_PLANE;
  // One overlay and two underlays give 0x01 | 0x20 = 0x21. Each count has four bits, so 15 is the
  // largest it can hold.
  p.bReserved = static_cast<BYTE>((overlays & PFD_OVERLAY_COUNT_MASK) | (underlays << PFD_UNDERLAY_COUNT_SHIFT));
  return p;
}

// A row's position is its format number less one, so inserting or moving a row renumbers the
// formats after it.
constexpr PIXELFORMATDESCRIPTOR kFormats[] = {
#define PIXEL_FORMAT(...) makeFormat(__VA_ARGS__),
#include "gdi32/pixel_formats.def"
#undef PIXEL_FORMAT
};

// The overlay plane: one 8-bit colour-index plane, single-buffered, index 0
// transparent, sharing the main plane's depth and stencil.
constexpr LAYERPLANEDESCRIPTOR overlayPlane(int layer) {
  LAYERPLANEDESCRIPTOR l{};
  l.nSize = sizeof(LAYERPLANEDESCRIPTOR);
  l.nVersion = 1;
  l.dwFlags = LPD_SUPPORT_OPENGL | LPD_TRANSPARENT | LPD_SHARE_DEPTH | LPD_SHARE_STENCIL;
  l.iPixelType = LPD_TYPE_COLORINDEX;
  l.cColorBits = 8;
  l.iLayerPlane = static_cast<BYTE>(layer);
  l.crTransparent = 0;
  return l;
}

}  // namespace

int pixelFormatCount() { return static_cast<int>(std::size(kFormats)); }

const PIXELFORMATDESCRIPTOR* pixelFormatDescriptor(int format) {
  // Format numbers start at 1, so 0 is refused and format 1 is entry 0.
  if (format < 1 || format > pixelFormatCount()) return nullptr;
  return &kFormats[format - 1];
}

int overlayPlanes(const PIXELFORMATDESCRIPTOR& pfd) { return pfd.bReserved & PFD_OVERLAY_COUNT_MASK; }
// The byte is unsigned and the count fills its top four bits, so the shift needs no mask.
int underlayPlanes(const PIXELFORMATDESCRIPTOR& pfd) { return pfd.bReserved >> PFD_UNDERLAY_COUNT_SHIFT; }

std::optional<LAYERPLANEDESCRIPTOR> layerPlaneDescriptor(int format, int layer) {
  const PIXELFORMATDESCRIPTOR* pfd = pixelFormatDescriptor(format);
  if (pfd == nullptr || layer <= 0) return std::nullopt;  // the main plane is described by the pixel format
  // Overlays are numbered from 1 up to the count: with one overlay, layer 1 passes and layer 2
  // gives nothing.
  if (layer > overlayPlanes(*pfd)) return std::nullopt;
  return overlayPlane(layer);
}

}  // namespace sim
