// Each thread's current rendering context in the system OpenGL library and the
// procedure table its OpenGL commands go through. The table is the one the
// driver's DrvSetContext returned when the context was made current.
#pragma once
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "oglnt/gl_clt_proc_table.h"
#include "win32/win32_types.h"

namespace opengl32 {

// The table of a thread with no current context: every command returns at
// once, answering 0.
extern const GLCLTPROCTABLE noContextProcTable;

struct ThreadBinding {
  uint64_t generation = 0;  // the machine the binding belongs to
  HGLRC context = nullptr;
  HDC dc = nullptr;
  // The table the thread's commands go through: the driver's while a context
  // is current, else the no-context table, never null. When the machine
  // ends, every thread's binding is given the no-context table
  // (ForgetMachineTables), so that a command reads the table alone, with no
  // test of the machine or the context.
  std::atomic<const GLCLTPROCTABLE*> table{&noContextProcTable};
  void* driverValue = nullptr;                    // the driver's own per-thread value (its callbacks)
  std::atomic<const void*>* currentOn = nullptr;  // the current context's owner word
  // The thread ends: its current context is current nowhere from now on.
  void ThreadEnding();
};
static_assert(std::is_trivially_destructible_v<ThreadBinding>);

// In the static thread-local block of the library, which applications load at
// their start: every OpenGL command reads it at a fixed offset from the
// thread pointer. Its value at a thread's start is constant and it has no
// destructor, so a command reads it without a first-use check; the thread's
// end is watched by WatchThreadEnd.
extern constinit thread_local ThreadBinding threadBinding [[gnu::tls_model("initial-exec")]];

// Makes sure the calling thread's binding is given up when the thread ends,
// also when it ends without the library's thread detach (a thread the loader
// did not start, or one that was terminated), and that the machine's end
// reaches it. Called where a context becomes current.
void WatchThreadEnd();
// The machine ends: every thread that made a context current is left with the
// no-context table.
void ForgetMachineTables();
// The generation of the machine now running, 0 when none. The library's
// own: its commands read it directly, not through the global offset table.
extern std::atomic<uint64_t> liveGeneration [[gnu::visibility("hidden")]];

// The calling thread's binding, cleared first when it belongs to a machine that
// no longer runs.
inline ThreadBinding& CurrentBinding() {
  ThreadBinding& b = threadBinding;
  if (b.generation != liveGeneration.load(std::memory_order_relaxed)) {
    b.generation = liveGeneration.load(std::memory_order_relaxed);
    b.context = nullptr;
    b.dc = nullptr;
    b.table.store(&noContextProcTable, std::memory_order_relaxed);
    b.driverValue = nullptr;
    b.currentOn = nullptr;
  }
  return b;
}

// The table the calling thread's OpenGL commands go through: with no current
// context the no-context table, whose commands do nothing.
inline const GLCLTPROCTABLE* CurrentProcTable() { return threadBinding.table.load(std::memory_order_relaxed); }

// What a command with a result answers when no context is current.
template <class R>
R NoResult() {
  if constexpr (!std::is_void_v<R>) return R{};
}

}  // namespace opengl32
