// The geometry threads' schedule hook.
#include "oglnt/zira/schedule_hook.h"

#include "oglnt/thread_records.h"

// Holds the process-wide hook, null until one is stored, and finds the caller's thread index.
std::atomic<ScheduleHook> gScheduleHook{nullptr};

LONG mtfScheduleThreadIndex() {
  const ThreadRecord* record = CurrentThreadRecord();
  return record != nullptr ? record->threadIndex : 0;
}
