// The work list's spin lock: a word that holds 0xFF when free and 0 when held.
#pragma once
#include <atomic>

#include "oglnt/zira/pipeline_records.h"
#include "oglnt/zira/schedule_hook.h"

inline void mtfAcquireSpinLock(std::atomic<LONG>* lock) {
  mtfSchedulePoint(SchedulePoint::Lock);
  for (;;) {
    LONG expected = WORK_LIST_LOCK_FREE;
    if (lock->compare_exchange_weak(expected, WORK_LIST_LOCK_HELD, std::memory_order_acquire)) return;
    // Held by the other geometry thread.
    if (expected == WORK_LIST_LOCK_HELD) mtfSchedulePoint(SchedulePoint::LockRetry);
  }
}

inline void mtfReleaseSpinLock(std::atomic<LONG>* lock) {
  LONG expected = WORK_LIST_LOCK_HELD;
  lock->compare_exchange_strong(expected, WORK_LIST_LOCK_FREE, std::memory_order_release);
}
