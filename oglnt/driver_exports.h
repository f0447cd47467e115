// The driver's exports by name, as the loader offers them to the system
// OpenGL library (GetProcAddress on the driver's module).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "oglnt/contexts.h"
#include "oglnt/layer_planes.h"
#include "oglnt/swap_buffers.h"

using DriverExport = std::pair<std::string, INT_PTR (*)()>;

// Turns a driver function of whatever signature into the one pointer type that a DriverExport pair
// can hold. Only the type changes, so whoever takes the pointer from the list has to cast it back
// to the function's real signature and calling convention before calling it.
template <class F>
INT_PTR (*driverExportProc(F f))
() {
  // The step through void (*)() keeps GCC's -Wcast-function-type quiet, since that type counts as
  // a match for every function type.
  return reinterpret_cast<INT_PTR (*)()>(reinterpret_cast<void (*)()>(f));
}

// The context, layer-plane and swap functions.
inline std::vector<DriverExport> vm2oglContextExports() {
  // A new vector is built on each call. The strings are the lookup keys, so a name has to match
  // what the system library asks for letter for letter.
  return {
      {"DrvValidateVersion", driverExportProc(&DrvValidateVersion)},
      {"DrvSetCallbackProcs", driverExportProc(&DrvSetCallbackProcs)},
      {"DrvCreateLayerContext", driverExportProc(&DrvCreateLayerContext)},
      {"DrvSetContext", driverExportProc(&DrvSetContext)},
      {"DrvReleaseContext", driverExportProc(&DrvReleaseContext)},
      {"DrvDeleteContext", driverExportProc(&DrvDeleteContext)},
      {"DrvShareLists", driverExportProc(&DrvShareLists)},
      {"DrvCopyContext", driverExportProc(&DrvCopyContext)},
      {"DrvGetProcAddress", driverExportProc(&DrvGetProcAddress)},
      {"DrvDescribeLayerPlane", driverExportProc(&DrvDescribeLayerPlane)},
      {"DrvGetLayerPaletteEntries", driverExportProc(&DrvGetLayerPaletteEntries)},
      {"DrvSetLayerPaletteEntries", driverExportProc(&DrvSetLayerPaletteEntries)},
      {"DrvRealizeLayerPalette", driverExportProc(&DrvRealizeLayerPalette)},
      {"DrvSwapLayerBuffers", driverExportProc(&DrvSwapLayerBuffers)},
  };
}
