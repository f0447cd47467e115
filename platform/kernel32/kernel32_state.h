// The simulated machine's kernel32: the part that keeps the local heap, the
// handles, threads and mutexes, the loaded libraries, the environment and the
// debug log. The Win32 functions of kernel32.h act on it; a test reaches it by
//     auto& k32 = machine.part<sim::Kernel32State>();
// to make calls fail, count what is alive and read what was logged.
//
// Suspension: a thread whose suspend count is above 0 stops at its next call
// into the platform (every kernel32 function except the Interlocked family,
// which are processor instructions on the real system, and whatever other
// stand-ins route through Kernel32Checkpoint). It blocks there, without
// spinning, until its count falls back to 0; blocking calls (waits, Sleep)
// check again before they return. A thread that suspends itself stops inside
// SuspendThread.
//
// Shutdown: when the machine is destroyed, every thread made by CreateThread is
// ended at its next platform call (blocked waits and suspended threads wake to
// end), without DLL_THREAD_DETACH, as threads end when an NT process exits;
// then each library still loaded gets DLL_PROCESS_DETACH with a non-null
// reserved argument on the destroying thread, and then is unmapped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine_config.h"

namespace sim {

class Machine;

namespace k32 {
struct Impl;
}

class Kernel32State {
 public:
  explicit Kernel32State(Machine& machine);
  ~Kernel32State();
  Kernel32State(const Kernel32State&) = delete;
  Kernel32State& operator=(const Kernel32State&) = delete;

  // Calls a test can make fail through the machine's faults(), each counted there.
  enum class Op {
    Allocation,      // LocalAlloc and LocalReAlloc
    ThreadCreation,  // CreateThread
    MutexCreation,   // CreateMutexA
    Wait,            // WaitForSingleObject: a finite wait times out, an INFINITE one fails
    LibraryLoad,     // LoadLibraryA of a library not yet loaded
    EventCreation,   // CreateEventA
  };

  // The local heap: blocks and bytes alive.
  size_t liveBlocks() const;
  size_t liveBytes() const;

  // Threads made by CreateThread that have not ended, and open handles.
  size_t liveThreads() const;
  size_t openHandles() const;
  // Where a thread of this machine is right now, for tests that must know
  // before they act (no sleeping on a guess).
  enum class ThreadState { Unknown, Running, Waiting, Stopped, Ended };
  ThreadState threadState(uint32_t threadId) const;

  // Milliseconds of simulated time: Sleep and timed-out waits advance it.
  uint64_t tickCount() const;

  // The environment GetEnvironmentVariableA reads (names compare without case).
  void setEnvironmentVariable(const std::string& name, const std::string& value);
  void removeEnvironmentVariable(const std::string& name);

  // Libraries: one more LoadLibraryA can map, and the names now loaded.
  void addModule(ModuleConfig module);
  std::vector<std::string> loadedModules() const;

  // What the diagnostics functions recorded, in call order.
  struct DiagnosticRecord {
    enum class Kind { DebugString, Break, FatalExit, FatalAppExit };
    Kind kind;
    std::string text;  // the string or message
    int32_t code = 0;  // FatalExit's code, FatalAppExitA's action
  };
  std::vector<DiagnosticRecord> diagnostics() const;
  std::vector<std::string> debugStrings() const;  // OutputDebugStringA texts only

  k32::Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<k32::Impl> impl_;
};

// The suspension point of the platform: other stand-ins call it first thing in
// each of their entry points so that a suspended thread stops there too. Does
// nothing when no machine runs.
void Kernel32Checkpoint();

}  // namespace sim
