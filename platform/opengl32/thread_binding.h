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
  ~ThreadBinding() { ThreadEnding(); }
  // The thread ends: its current context is current nowhere from now on.
  void ThreadEnding();
};

// In the static thread-local block of the library, which applications load at
// their start: every OpenGL command reads it at a fixed offset from the
// thread pointer.
extern thread_local ThreadBinding threadBinding [[gnu::tls_model("initial-exec")]];
// The generation of the machine now running, 0 when none.
extern std::atomic<uint64_t> liveGeneration;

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
