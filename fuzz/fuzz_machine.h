// The one simulated machine a fuzz target runs every input on: the miniport
// booted on the board, the OpenGL driver loaded into the process, a window
// with a pixel format. Booting takes far longer than an input, so it happens
// once per process; each target checks after every input that the machine is
// as consistent as before it and aborts (a finding) when it is not.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "displaydrv/display_driver.h"
#include "gdi32/gdi32.h"
#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"
#include "miniport/adapter_extension.h"
#include "miniport/requests.h"
#include "miniport/zelvac.h"
#include "ntoskrnl/kernel_services.h"
#include "oglnt/contexts.h"
#include "oglnt/escape.h"
#include "oglnt/thread_records.h"
#include "user32/user32.h"
#include "user32/window_system.h"
#include "videoport/video_port_state.h"

extern "C" BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace zfuzz {

// A broken invariant: printed, then the process aborts so that libFuzzer
// keeps the input that led to it.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz: inconsistent machine: %s\n", what.c_str());
  std::abort();
}
inline void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

// Reads the input front to back; past its end every read gives zeros.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  size_t left() const { return at_ < size_ ? size_ - at_ : 0; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
  uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }
  // Up to n bytes (fewer at the end of the input).
  std::vector<uint8_t> bytes(size_t n) {
    n = std::min(n, left());
    std::vector<uint8_t> v(data_ + at_, data_ + at_ + n);
    at_ += n;
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

inline constexpr const char* DRIVER_NAME = "vm2ogl";
inline constexpr LONG WINDOW_X = 16, WINDOW_Y = 24, WINDOW_W = 64, WINDOW_H = 48;

// A mode set (and the sync check after it) waits for several vertical syncs, each a poll of the engine
// status per register access: a fast refresh (10 kHz with a 10 us pulse) keeps
// the edges the driver waits for, a few hundred polls apart instead of tens of
// thousands.
inline sim::MachineConfig fastSyncMachine() {
  sim::MachineConfig config = sim::Machine::Defaults().processors(0x1);
  config.board.refreshHz = 10000;
  config.board.vsyncPulseNs = 10000;
  return config;
}

class FuzzMachine {
 public:
  explicit FuzzMachine(sim::MachineConfig config = sim::Machine::Defaults().processors(0x1))
      : machine(config.inProcessModule(DRIVER_NAME, &DllInitialize)) {
    check(port().loadDriver(DriverEntry) == 0, "the miniport boots");
    check(LoadLibraryA(DRIVER_NAME) != nullptr, "the OpenGL driver loads");
    window = windows().createWindow(WINDOW_X, WINDOW_Y, WINDOW_W, WINDOW_H);
    dc = GetDC(window);
    check(SetPixelFormat(dc, 1, nullptr), "the window takes pixel format 1");
  }

  sim::VideoPort& port() { return machine.part<sim::VideoPort>(); }
  sim::Kernel& kernel() { return machine.part<sim::Kernel>(); }
  sim::Kernel32State& k32() { return machine.part<sim::Kernel32State>(); }
  sim::DisplayDriver& display() { return machine.part<sim::DisplayDriver>(); }
  sim::WindowSystem& windows() { return machine.part<sim::WindowSystem>(); }
  sim::Board& board() { return machine.part<sim::Board>(); }
  sim::RegistryStore& registry() { return machine.registry(); }

  // The logs kept for tests grow with every input: forgotten between inputs.
  void forgetLogs() {
    board().forgetWrites();
    display().clearLog();
  }
  zelvac::AdapterExtension* ext() { return static_cast<zelvac::AdapterExtension*>(port().extension()); }
  std::string deviceKey() { return port().deviceKey(); }

  // A context's whole life on the window as the system OpenGL library leads
  // it; true when every step succeeded.
  bool contextLife() {
    const ULONG_PTR h = DrvCreateLayerContext(dc, 0);
    if (h == 0) return false;
    const bool bound = DrvSetContext(dc, h, nullptr) != nullptr;
    DrvReleaseContext(h);
    const bool deleted = DrvDeleteContext(h) == TRUE;
    return bound && deleted;
  }

  // The display driver keeps a context whose deletion failed: given back by
  // hand, as the next boot would.
  void deleteWhatTheDisplayDriverKept() {
    for (const sim::DriverContextView& v : display().contexts()) {
      DeleteContextEscape del{};
      del.layerPlane = v.layer;
      del.driverContextId = v.id;
      del.sharedState = reinterpret_cast<SharedStateRecord*>(v.sharedState);
      del.driverWord = v.driverWord;
      oglSendSubFunction(OGLESC_DELETE_CONTEXT, nullptr, del);
    }
  }

  // What a finished context life must leave, whatever went wrong in it.
  void checkNoContextLeft(size_t heapBlocks) {
    check(CWdContextCount == 0, "no context of the OpenGL driver lives");
    check(CurrentThreadRecord() != nullptr && CurrentThreadRecord()->currentContext == nullptr,
          "no context is current");
    check(k32().liveBlocks() == heapBlocks, "the OpenGL driver's heap blocks are all given back");
    check(display().contexts().empty(), "the display driver keeps no context");
    check(kernel().bugChecks().empty(), "the kernel did not stop");
  }

  sim::Machine machine;
  HWND window = nullptr;
  HDC dc = nullptr;
};

// The machine of the process, made at the first input.
template <class M = FuzzMachine>
M& machine() {
  static M* m = new M();  // lives until the process ends, as the fuzzer's does
  return *m;
}

}  // namespace zfuzz
