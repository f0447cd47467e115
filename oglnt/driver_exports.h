// The driver's exports by name, as the loader offers them to the system
// OpenGL library (GetProcAddress on the driver's module).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "oglnt/contexts.h"

using DriverExport = std::pair<std::string, INT_PTR (*)()>;

template <class F>
INT_PTR (*driverExportProc(F f))
() {
  return reinterpret_cast<INT_PTR (*)()>(reinterpret_cast<void (*)()>(f));
}

// The context functions; the layer-plane and swap exports join them where they are built.
inline std::vector<DriverExport> vm2oglContextExports() {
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
  };
}
