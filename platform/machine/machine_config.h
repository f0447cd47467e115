// What a simulated machine is made of. A test or the demo starts from
// Machine::Defaults() and changes what it needs:
//     Machine m{Machine::Defaults().processors(0x3)};
// Each stand-in owns its own section below; a section lists every knob of the
// simulation with the value chosen for the default machine and why.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "win32/win32_types.h"

namespace sim {

// A library the loader can map: LoadLibraryA finds it by name (compared without
// case, directory or ".dll"). Either a real shared library (path, entry symbol)
// or an entry function and exports inside the test itself.
struct ModuleConfig {
  std::string name;         // e.g. "razazevor"
  std::string path;         // shared library file; empty for an in-process module
  std::string entrySymbol;  // e.g. "DllInitialize"; empty: the library has no entry
  BOOL (*entry)(HINSTANCE, DWORD, LPVOID) = nullptr;                // in-process entry
  std::vector<std::pair<std::string, INT_PTR (*)()>> exports = {};  // in-process exports
};

// kernel32 and the processors as user mode sees them.
struct Kernel32Config {
  uint32_t activeProcessorMask = 0x1;  // one processor: the common workstation of the time
  uint32_t pageSize = 4096;
  uint32_t processId = 0x5C;     // any non-zero multiple of 4, as NT hands out
  bool debuggerPresent = false;  // IsDebuggerPresent; DebugBreak returns only with one
  // A finite wait that nothing satisfies blocks for real up to its time-out but
  // no longer than this; long enough for a slow emulated peer to release, short
  // enough that a test that deadlocks fails quickly.
  uint32_t finiteWaitRealLimitMs = 5000;
  // At shutdown the machine's threads must end within this real time (each
  // stops at its next platform call); one that does not is reported and the
  // process aborts rather than run on against a dead machine.
  uint32_t shutdownJoinLimitMs = 20000;
  std::vector<ModuleConfig> modules;  // what LoadLibraryA can load
  std::vector<std::pair<std::string, std::string>> environment;  // GetEnvironmentVariableA
};

// The screen and the window system (gdi32/user32).
struct ScreenConfig {
  int32_t width = 1280;  // the board's default desktop
  int32_t height = 1024;
};

// The system OpenGL library (opengl32).
struct OpenGL32Config {
  // The value of the registry's OpenGLDrivers key that names this display's
  // OpenGL driver: the miniport registers the driver under its service name.
  std::string displayDriverName = "zelvac";
  // The driver loaded while that value is absent (before the miniport
  // registered it): the name the miniport gives a processor without usable SSE,
  // which every processor runs.
  std::string defaultDriver = "razazevor";
};

struct MachineConfig {
  Kernel32Config kernel32;
  ScreenConfig screen;
  OpenGL32Config opengl32;

  MachineConfig& processors(uint32_t mask) {
    kernel32.activeProcessorMask = mask;
    return *this;
  }
  MachineConfig& module(std::string name, std::string path, std::string entrySymbol) {
    kernel32.modules.push_back(ModuleConfig{std::move(name), std::move(path), std::move(entrySymbol)});
    return *this;
  }
  MachineConfig& inProcessModule(std::string name, BOOL (*entry)(HINSTANCE, DWORD, LPVOID),
                                 std::vector<std::pair<std::string, INT_PTR (*)()>> exports = {}) {
    kernel32.modules.push_back(ModuleConfig{std::move(name), {}, {}, entry, std::move(exports)});
    return *this;
  }
  MachineConfig& environmentVariable(std::string name, std::string value) {
    kernel32.environment.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  MachineConfig& debugger(bool present) {
    kernel32.debuggerPresent = present;
    return *this;
  }
  MachineConfig& openglDriver(std::string name) {
    opengl32.defaultDriver = std::move(name);
    return *this;
  }
  MachineConfig& screenSize(int32_t w, int32_t h) {
    screen.width = w;
    screen.height = h;
    return *this;
  }
};

}  // namespace sim
