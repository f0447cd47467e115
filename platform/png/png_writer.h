// PNG files of pixel buffers and of a window's buffers (front, back, depth,
// stencil), through libpng. Built in the native builds only: the machine has
// no 32-bit libpng for the i386 build (see platform/CMakeLists.txt).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "displaydrv/window_surfaces.h"

namespace sim {

// An 8-bit RGB image, rows top to bottom, three bytes a pixel.
bool writePngRgb(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgb);

enum class SurfacePlane : uint8_t { Front, Back, Depth, Stencil };
// A plane of the window's buffers: colour as its red, green and blue bytes
// (alpha is not shown), depth as grey from black (0) to white (the far
// plane), stencil as grey in sixteen steps. False when the plane is absent
// or the file cannot be written.
bool writeSurfacePng(const WindowSurface& surface, SurfacePlane plane, const std::string& path);

}  // namespace sim
