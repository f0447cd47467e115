// The exported layer-plane functions. Describing a plane and reading or
// setting its palette set the thread up first when it never called the
// driver; realising a palette needs no thread record.
#include "oglnt/layer_planes.h"

#include <algorithm>
#include <cstring>

#include "oglnt/escape.h"
#include "oglnt/thread_records.h"

namespace {

// A thread that never called the driver is set up now; false when that fails.
bool threadReady() { return CurrentThreadRecord() != nullptr || GLInitializeThread(MT_INIT_THREAD_ATTACH) != 0; }

}  // namespace

BOOL APIENTRY DrvDescribeLayerPlane(HDC dc, INT pixelFormat, INT layerPlane, UINT byteCount,
                                    LPLAYERPLANEDESCRIPTOR descriptor) {
  if (!threadReady()) return FALSE;
  DescribeLayerPlaneEscape in{};
  in.pixelFormat = pixelFormat;
  in.layerPlane = layerPlane;
  in.byteCount = byteCount;
  DescribeLayerPlaneReply reply{};
  const int r = oglSendSubFunction(OGLESC_DESCRIBE_LAYER_PLANE, dc, in, reply);
  if (!oglEscapeSucceeded(OGLESC_DESCRIBE_LAYER_PLANE, r)) return FALSE;
  // The caller's record takes at most what it asked for and at most the
  // descriptor itself.
  if (descriptor != nullptr)
    std::memcpy(descriptor, &reply.descriptor, std::min<size_t>(byteCount, sizeof reply.descriptor));
  return TRUE;
}

INT APIENTRY DrvGetLayerPaletteEntries(HDC dc, INT layerPlane, INT first, INT count, COLORREF* entries) {
  // Nothing is asked for (a count of 0 or less) or there is nowhere to put it.
  if (count <= 0 || entries == nullptr) return 0;
  if (!threadReady()) return 0;
  GetLayerPaletteEscape in{};
  in.layerPlane = layerPlane;
  in.firstEntry = static_cast<ULONG>(first);
  in.entryCount = static_cast<ULONG>(count);
  GetLayerPaletteReply reply{};
  const int r = oglSendSubFunction(OGLESC_GET_LAYER_PALETTE, dc, in, reply);
  if (!oglEscapeSucceeded(OGLESC_GET_LAYER_PALETTE, r)) return 0;
  const int n = std::min({r, static_cast<int>(count), LAYER_PALETTE_SLOTS});
  std::copy_n(reply.entries, n, entries);
  return n;
}

INT APIENTRY DrvSetLayerPaletteEntries(HDC dc, INT layerPlane, INT first, INT count, const COLORREF* entries) {
  if (count <= 0 || entries == nullptr) return 0;
  if (!threadReady()) return 0;
  SetLayerPaletteEscape in{};
  in.layerPlane = layerPlane;
  in.firstEntry = static_cast<ULONG>(first);
  const int n = std::min(static_cast<int>(count), LAYER_PALETTE_SLOTS);
  in.entryCount = static_cast<ULONG>(n);
  std::copy_n(entries, n, in.entries);
  return oglSendSubFunction(OGLESC_SET_LAYER_PALETTE, dc, in);
}

BOOL APIENTRY DrvRealizeLayerPalette(HDC dc, INT layerPlane, BOOL realize) {
  RealizeLayerPaletteEscape in{};
  in.layerPlane = layerPlane;
  in.realize = static_cast<ULONG>(realize);
  const int r = oglSendSubFunction(OGLESC_REALIZE_LAYER_PALETTE, dc, in);
  return oglEscapeSucceeded(OGLESC_REALIZE_LAYER_PALETTE, r) ? TRUE : FALSE;
}
