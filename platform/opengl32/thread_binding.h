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

struct ThreadBinding {
  uint64_t generation = 0;  // the machine the binding belongs to
  HGLRC context = nullptr;
  HDC dc = nullptr;
  const GLCLTPROCTABLE* table = nullptr;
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
// did not start, or one that was terminated). Called where a context becomes
// current.
void WatchThreadEnd();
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
    b.table = nullptr;
    b.driverValue = nullptr;
    b.currentOn = nullptr;
  }
  return b;
}

// The table the calling thread's OpenGL commands go through; null with no
// current context, and then a command does nothing.
inline const GLCLTPROCTABLE* CurrentProcTable() {
  const ThreadBinding& b = threadBinding;
  return b.generation == liveGeneration.load(std::memory_order_relaxed) ? b.table : nullptr;
}

// What a command with a result answers when no context is current.
template <class R>
R NoResult() {
  if constexpr (!std::is_void_v<R>) return R{};
}

}  // namespace opengl32
