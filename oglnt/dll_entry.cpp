// The library's entry point: thread set-up on process and thread attach,
// tear-down on thread and process detach.
#include "kernel32/kernel32.h"
#include "oglnt/thread_records.h"

extern "C" BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH: mtfResetProcessWords(); return GLInitializeThread(MT_INIT_PROCESS_ATTACH);
    case DLL_THREAD_ATTACH: return GLInitializeThread(MT_INIT_THREAD_ATTACH);
    case DLL_PROCESS_DETACH:
    case DLL_THREAD_DETACH: {
      // Unloading (not the process ending): no call reaches the library after
      // this, so the process-wide mutex handle goes too.
      struct CloseAtUnload {
        bool unloading;
        ~CloseAtUnload() {
          if (unloading) mtfCloseProcessWords();
        }
      } closeAtUnload{reason == DLL_PROCESS_DETACH && reserved == nullptr};
      ThreadRecord* record = CurrentThreadRecord();
      if (record == nullptr) return TRUE;
      InterlockedDecrement(&CWdThreadAttachCount);
      if (record->threadIndex == 0) {
        // At a process detach that is part of the process ending (reserved not
        // null) the other threads have already ended: nothing to tell them.
        const bool processEnding = reason == DLL_PROCESS_DETACH && reserved != nullptr;
        ThreadGlobalStorage* storage = record->storage;
        if (processEnding || mtfSlaveExitHandshake(storage)) {
          mtfMasterThreadFinish(reason);
        } else {
          // The thread's own tear-down (its DMA buffers live in the storage)
          // comes before the hand-over: from then on the slave may free the
          // storage at any moment.
          mtfThreadFinish();
          if (!mtfLeaveStorageToSlaves(storage)) mtfFreeThreadGlobalStorage(storage);
        }
      } else {
        // A slave whose thread is already ending: tear down and report exited
        // (the thread ends by itself, so it is not ended from inside its detach).
        mtfSlaveThreadTearDown(record->storage);
      }
      return TRUE;
    }
  }
  return FALSE;
}
