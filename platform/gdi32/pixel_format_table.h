// The display's pixel formats and their layer planes, from pixel_formats.def.
#pragma once
#include <optional>

#include "gdi32/gdi32.h"

namespace sim {

int pixelFormatCount();
// Format n (1-based, as DescribePixelFormat numbers them); null out of range.
const PIXELFORMATDESCRIPTOR* pixelFormatDescriptor(int format);
int overlayPlanes(const PIXELFORMATDESCRIPTOR& pfd);
int underlayPlanes(const PIXELFORMATDESCRIPTOR& pfd);
// The descriptor of layer plane `layer` (positive: overlay, negative: underlay,
// 0: the main plane) of a format; nothing when the format has no such plane.
std::optional<LAYERPLANEDESCRIPTOR> layerPlaneDescriptor(int format, int layer);

}  // namespace sim
