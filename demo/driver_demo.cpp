// The OpenGL driver's start: the loader maps it into the process, its entry
// sets up the thread records, it reads the settings, and the escapes that
// crossed to the display driver are shown.
#include <cstdio>

#include "demo_sections.h"
#include "displaydrv/display_driver.h"
#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "oglnt/escape_records.h"
#include "oglnt/settings.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/global_read_only_state.h"
#include "user32/window_system.h"

// Walks the OpenGL driver through one life on the simulated machine and prints what each stage
// leaves behind. The section clears the display driver's log, registers the driver as a module and
// loads it. The loading thread and then a second thread each print the thread record they find for
// themselves. The settings are then read and listed, the driver is unloaded, and the log shows the
// escapes of the whole run. Both the loader and the display driver belong to the machine that
// other sections use too, so the log has to be cleared before the load.
extern "C" BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace {

const char* modeName(LONG mode) {
  switch (mode) {
    case MT_MODE_SINGLE: return "single";
    case MT_MODE_WORKLIST: return "work list";
    case MT_MODE_ONE_THREAD: return "one thread";
  }
  return "none";
}

// The escape code is tested first; only an entry that is neither of the two plain escapes is
// looked up by its sub-function. The lookup gives null for a number without a row, which becomes a
// fixed text.
const char* escapeName(const sim::EscapeLogEntry& e) {
  if (e.escape == QUERY_REGISTRY_ULONG) return "QUERY_REGISTRY_ULONG";
  if (e.escape == OPENGL_GETINFO) return "OPENGL_GETINFO";
  const SubFunctionInfo* row = findSubFunction(e.subFunction);
  return row != nullptr ? row->name : "(unknown sub-function)";
}

// Reports on the thread that calls it, so it has to run on the thread in question.
void printStorage(const char* who) {
  const ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || record->storage == nullptr) {
    std::printf("  %s: no thread record\n", who);
    return;
  }
  const ThreadGlobalStorage* s = record->storage;
  // The storage holds an array of descriptors, and the thread index in the record picks this
  // thread's own.
  const DmaBufferDescriptor& d = s->dmaDescriptors[record->threadIndex];
  std::printf("  %s: thread index %d, %d geometry thread(s), %d work-list entries, mode %s\n", who,
              static_cast<int>(record->threadIndex), static_cast<int>(s->count), static_cast<int>(s->capacity),
              modeName(s->ThreadMode));
  std::printf("    DMA buffers: %u bytes each after the segment-list half, submission word 0x%x, application word %u\n",
              d.size, d.submissionWord, d.applicationWord);
}

DWORD WINAPI secondThread(LPVOID) {
  printStorage("second application thread");
  return 0;
}

void driverSection(sim::Machine& machine) {
  auto& k32 = machine.part<sim::Kernel32State>();
  auto& display = machine.part<sim::DisplayDriver>();
  display.clearLog();
  // The module must be known to the simulated kernel before LoadLibraryA asks for it by the same
  // name.
  k32.addModule(sim::ModuleConfig{"vm2ogl", {}, {}, &DllInitialize});

  HMODULE driver = LoadLibraryA("vm2ogl");
  if (driver == nullptr) {
    std::printf("  the loader refused the driver (error %u)\n", static_cast<unsigned>(GetLastError()));
    return;
  }
  std::printf("  vm2ogl loaded; DbgForceSingleThread = %u\n", bForceSingleThread);
  printStorage("loading thread");

  HANDLE thread = CreateThread(nullptr, 0, secondThread, nullptr, 0, nullptr);
  if (thread != nullptr) {
    // The wait keeps the driver loaded until the second thread has ended, and keeps its output
    // ahead of the settings.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }

  ConfigureEnvironment();
  ReadDebugRegistry();
  std::printf("  settings:");
  // Each row points at the word that holds its setting, so the values are printed only after both
  // readers have run.
  for (int i = 0; i < kSettingCount; ++i) std::printf(" %s=%u", kSettings[i].name, *kSettings[i].word);
  std::printf("\n");

  FreeLibrary(driver);
  // Counted after the unload, so a number above zero means pairs that the unload did not give
  // back.
  std::printf("  vm2ogl unloaded; DMA buffer pairs still held by the display driver: %zu\n", display.dmaPairCount());

  std::printf("  escapes that crossed to the display driver:\n");
  for (const sim::EscapeLogEntry& e : display.log().escapes) {
    std::printf("    %4d %-28s sub %2u flags %u on %-7s in %4d out %4d -> %d\n", e.escape, escapeName(e), e.subFunction,
                e.flags, sim::dcKindName(e.dcKind), e.inSize, e.outSize, e.result);
  }
}

demo::RegisterSection registerDriver(100, "OpenGL driver: load, thread set-up, settings, escapes", driverSection);

}  // namespace
