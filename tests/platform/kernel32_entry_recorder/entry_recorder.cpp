// A library for the loader tests: its entry point writes one debug string per
// call, "entry <reason> <thread id> <reserved non-null>", so that a test reads
// the order of attach and detach across threads from the machine's log.
// Environment switches (read at process attach):
//   ENTRY_RECORDER_ATTACH=refuse   process attach returns FALSE
//   ENTRY_RECORDER_START_THREAD=1  process attach starts a thread, as a driver
//                                  starts its slave, and lingers before it returns
#include <cstdio>
#include <cstring>

#include "kernel32/kernel32.h"

namespace {

LONG threadAttaches = 0;
HANDLE startedThread = nullptr;
thread_local bool attachedHere = false;

void Record(const char* what, DWORD value, int flag) {
  char line[96];
  std::snprintf(line, sizeof line, "%s %lu %lu %d", what, static_cast<unsigned long>(value),
                static_cast<unsigned long>(GetCurrentThreadId()), flag);
  OutputDebugStringA(line);
}

bool Switch(const char* name, const char* value) {
  char buffer[16];
  DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer && std::strcmp(buffer, value) == 0;
}

// The started thread's routine: it relies on its own thread attach having run.
DWORD WINAPI StartedRoutine(LPVOID) {
  Record("routine", 0, attachedHere ? 1 : 0);
  return 0;
}

}  // namespace

extern "C" BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved) {
  Record("entry", reason, reserved != nullptr);
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      if (Switch("ENTRY_RECORDER_ATTACH", "refuse")) return FALSE;
      if (Switch("ENTRY_RECORDER_START_THREAD", "1")) {
        startedThread = CreateThread(nullptr, 0, StartedRoutine, nullptr, 0, nullptr);
        // Give the new thread every chance to run ahead if nothing held it.
        for (int i = 0; i < 200; ++i) Sleep(0);
        Record("attach-done", 0, 0);
      }
      return TRUE;
    case DLL_THREAD_ATTACH:
      InterlockedIncrement(&threadAttaches);
      attachedHere = true;
      return TRUE;
    default: return TRUE;
  }
}

extern "C" LONG EntryRecorderThreadAttaches() { return threadAttaches; }
extern "C" HANDLE EntryRecorderStartedThread() { return startedThread; }
