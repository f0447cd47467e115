// The simulated machine's system OpenGL library: the OpenGL driver it loaded,
// the rendering contexts it handed out and which thread each is current on.
// The wgl functions act on it; a test reaches it by
//     auto& gl = machine.part<sim::OpenGL32State>();
// to see what was loaded and what lives.
//
// The library makes itself a module of the machine's loader before it loads
// the driver, so that a thread's end (DLL_THREAD_DETACH) gives up the
// thread's current context before the thread's handle is signalled.
//
// The driver is loaded at the first call that needs it. The display driver
// names the value (escape OPENGL_GETINFO on the caller's device context); the
// OpenGLDrivers key of the registry holds, under that value, the driver's
// module name, which the miniport writes. While either is missing the
// machine's default driver is loaded. A failed load is not remembered: the
// next call tries again.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "opengl32/icd_interface.h"

namespace sim {

class Machine;

class OpenGL32State {
 public:
  explicit OpenGL32State(Machine& machine);
  ~OpenGL32State();
  OpenGL32State(const OpenGL32State&) = delete;
  OpenGL32State& operator=(const OpenGL32State&) = delete;

  // The key the driver's name is read from.
  static constexpr const char* kOpenGLDriversKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers";

  // The name the driver for a device context's display is loaded under now
  // (the registered name or the default).
  std::string driverName(HDC dc) const;
  // The name the loaded driver was loaded under; empty until one is loaded.
  std::string loadedDriverName() const;
  bool driverLoaded() const;

  // Contexts handed out and not deleted; contexts current on some thread.
  size_t liveContexts() const;
  size_t currentContexts() const;
  // The driver's handle of a context of this library; 0 for an unknown handle.
  DHGLRC driverContext(HGLRC context) const;

  // The one instance of this machine; identifies which machine's binding a
  // thread holds.
  uint64_t generation() const { return generation_; }

  // -- used by the wgl functions --
  struct Driver {
    HMODULE module = nullptr;
    PFN_DrvValidateVersion validateVersion = nullptr;
    PFN_DrvSetCallbackProcs setCallbackProcs = nullptr;
    PFN_DrvCreateContext createContext = nullptr;
    PFN_DrvCreateLayerContext createLayerContext = nullptr;
    PFN_DrvSetContext setContext = nullptr;
    PFN_DrvReleaseContext releaseContext = nullptr;
    PFN_DrvDeleteContext deleteContext = nullptr;
    PFN_DrvShareLists shareLists = nullptr;
    PFN_DrvCopyContext copyContext = nullptr;
    PFN_DrvGetProcAddress getProcAddress = nullptr;
    PFN_DrvDescribeLayerPlane describeLayerPlane = nullptr;
    PFN_DrvSetLayerPaletteEntries setLayerPaletteEntries = nullptr;
    PFN_DrvGetLayerPaletteEntries getLayerPaletteEntries = nullptr;
    PFN_DrvRealizeLayerPalette realizeLayerPalette = nullptr;
    PFN_DrvSwapLayerBuffers swapLayerBuffers = nullptr;
    PFN_DrvSwapBuffers swapBuffers = nullptr;
  };
  // The loaded driver, loading it first when needed for the display of the
  // device context; null (last error set) when it cannot be loaded.
  const Driver* driver(HDC dc = nullptr);

  // One context handed out: the driver's handle and the thread it is current
  // on (a token of that thread's binding; null when current nowhere). Only
  // that thread clears the word, also while it ends, without the lock.
  struct Context {
    DHGLRC driverContext = 0;
    std::atomic<const void*> currentOn{nullptr};
  };
  std::recursive_mutex& mutex() { return mutex_; }
  HGLRC addContext(DHGLRC driverContext);  // null when the record cannot be allocated
  Context* findContext(HGLRC context);     // null for an unknown handle
  void removeContext(HGLRC context);

 private:
  bool loadDriver(HDC dc);

  Machine& machine_;
  const uint64_t generation_;
  mutable std::recursive_mutex mutex_;
  Driver driver_;
  bool loaded_ = false;
  bool selfRegistered_ = false;  // the library is a module of the loader, for thread detach
  bool selfLoaded_ = false;
  std::string loadedName_;
  std::map<HGLRC, Context*> contexts_;  // records in the local heap
  uintptr_t nextHandle_ = 0x10000;
};

}  // namespace sim
