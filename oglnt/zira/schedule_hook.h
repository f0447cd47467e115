// The geometry threads' schedule points: every place where a geometry thread
// waits for the other (a status, the done bits, a chain of segments), takes or
// retries the work list's lock, or comes back to the top of the slave's loop, and the
// two places where a thread blocks in the kernel (the slave suspending itself)
// and comes back. Without a hook installed a point costs one load.
//
// A hook installed here decides at each point which geometry thread runs on:
// a test can play any interleaving of the two threads by a script or a seed
// and play it again.
#pragma once
#include <atomic>

#include "win32/win32_types.h"

enum class SchedulePoint : int {
  SlaveLoopTop,  // the slave is about to read the command word
  Wait,          // one round of a wait for the other thread (a status, done bits, a chain, a command)
  Lock,          // the caller is about to take the work list's lock
  LockRetry,     // the work list's lock was held by the other thread
  Block,         // the caller is about to block in the kernel (the slave suspending itself)
  Unblock,       // the caller is back from blocking
  Resumed,       // the caller has just resumed the slave (ResumeThread)
  Exit,          // the caller is about to end (the slave leaving its loop)
};

// Called at every point with the point and the caller's geometry-thread index
// (0 the application thread, 1 the slave).
using ScheduleHook = void (*)(SchedulePoint point, LONG threadIndex);

// The hook in force (null: none).
extern std::atomic<ScheduleHook> gScheduleHook;

// The caller's geometry-thread index as its thread record gives it (0 for a
// thread without one).
LONG mtfScheduleThreadIndex();

inline void mtfSchedulePoint(SchedulePoint point) {
  if (ScheduleHook hook = gScheduleHook.load(std::memory_order_acquire)) hook(point, mtfScheduleThreadIndex());
}

// Whether a hook schedules the threads: waits that would block in the kernel
// until the other thread signals then wait through schedule points instead,
// so that the hook sees every step.
inline bool mtfScheduled() { return gScheduleHook.load(std::memory_order_acquire) != nullptr; }
