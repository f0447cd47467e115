// The exported layer-plane functions: a layer plane's description and its
// palette, each one escape to the display driver on the caller's device
// context.
#pragma once
#include "gdi32/gdi32.h"

extern "C" {
BOOL APIENTRY DrvDescribeLayerPlane(HDC dc, INT pixelFormat, INT layerPlane, UINT byteCount,
                                    LPLAYERPLANEDESCRIPTOR descriptor);
INT APIENTRY DrvGetLayerPaletteEntries(HDC dc, INT layerPlane, INT first, INT count, COLORREF* entries);
INT APIENTRY DrvSetLayerPaletteEntries(HDC dc, INT layerPlane, INT first, INT count, const COLORREF* entries);
BOOL APIENTRY DrvRealizeLayerPalette(HDC dc, INT layerPlane, BOOL realize);
}
