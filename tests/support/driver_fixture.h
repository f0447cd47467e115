// A simulated machine with the OpenGL driver known to its loader, and the
// handles a test of the driver's thread set-up needs.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "displaydrv/display_driver.h"
#include "gdi32/gdi32.h"
#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"
#include "oglnt/thread_records.h"
#include "user32/user32.h"
#include "user32/window_system.h"

extern "C" BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace oglt {

constexpr const char* DRIVER_NAME = "vm2ogl";

// Waits until the condition holds; fails the test when it does not within a
// generous real-time bound (a guard against a hang, not a timing assertion).
inline bool eventually(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// The machine with the driver registered as a library the loader can map.
// forceSingleThread: the "DbgForceSingleThread" value in the board's device
// key, or absent.
inline sim::MachineConfig driverMachine(uint32_t processorMask, std::optional<uint32_t> forceSingleThread) {
  sim::MachineConfig config = sim::Machine::Defaults().processors(processorMask);
  config.inProcessModule(DRIVER_NAME, &DllInitialize);
  (void)forceSingleThread;
  return config;
}

class DriverMachine {
 public:
  explicit DriverMachine(sim::MachineConfig config, std::optional<uint32_t> forceSingleThread = std::nullopt)
      : machine(std::move(config)) {
    if (forceSingleThread)
      machine.registry().setDword(machine.config().displayDriver.deviceKey, "DbgForceSingleThread", *forceSingleThread);
  }
  DriverMachine(uint32_t mask, std::optional<uint32_t> forceSingleThread)
      : DriverMachine(driverMachine(mask, forceSingleThread), forceSingleThread) {}

  sim::Kernel32State& k32() { return machine.part<sim::Kernel32State>(); }
  sim::DisplayDriver& display() { return machine.part<sim::DisplayDriver>(); }
  sim::WindowSystem& windows() { return machine.part<sim::WindowSystem>(); }

  // Loads the driver on the calling thread (process attach).
  HMODULE load() {
    module = LoadLibraryA(DRIVER_NAME);
    return module;
  }
  // Unloads it (process detach with a null reserved argument).
  void unload() {
    if (module != nullptr) FreeLibrary(module);
    module = nullptr;
  }

  // The calling thread's records.
  static ThreadRecord* record() { return CurrentThreadRecord(); }
  static ThreadGlobalStorage* storage() { return record() != nullptr ? record()->storage : nullptr; }

  // Until the slave of the calling thread's storage reports idle.
  static bool slaveIdle() {
    ThreadGlobalStorage* s = storage();
    return s != nullptr && s->count == 2 && s->statusRecords[1].status == MT_STATUS_IDLE;
  }

  sim::Machine machine;
  HMODULE module = nullptr;
};

// Runs body on a new thread made by CreateThread and waits for it to end.
inline void onNewThread(const std::function<void()>& body) {
  struct Box {
    std::function<void()> body;
  } box{body};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        static_cast<Box*>(p)->body();
        return 0;
      },
      &box, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
}

}  // namespace oglt
