// What the kernel32 stand-in's sources share: the objects behind handles, the
// machine-wide state and the per-thread view of it. Not for the system's code.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"

namespace sim::k32 {

// Thrown by ExitThread and caught where the thread began: the routine's frames
// unwind (locks held in them are released) and the thread detach runs.
struct ThreadExit {
  DWORD code;
};
// Thrown at a platform call of a CreateThread thread while the machine shuts
// down: the thread ends at once, with no detach.
struct ThreadTerminated {};

struct ThreadObject {
  DWORD id = 0;
  bool createdHere = false;  // made by CreateThread (else a thread that just called in)
  LPTHREAD_START_ROUTINE routine = nullptr;
  LPVOID parameter = nullptr;
  std::atomic<LONG> suspendCount{0};  // written under Impl::mu, read without it
  DWORD exitCode = STILL_ACTIVE;      // under Impl::mu
  bool finished = false;              // under Impl::mu
  bool stopped = false;               // parked at a checkpoint by its suspend count; under Impl::mu
  bool waiting = false;               // blocked in a wait or an endless Sleep; under Impl::mu
  std::thread host;
};

struct MutexObject {
  std::string name;  // empty: unnamed
  DWORD owner = 0;   // thread id, 0 when free
  uint32_t recursion = 0;
  bool abandoned = false;  // its owner ended holding it
};

// An event: signalled until reset (manual reset), or until one wait takes it
// (auto reset).
struct EventObject {
  bool manualReset = false;
  bool signalled = false;
};

using ObjectRef =
    std::variant<std::shared_ptr<ThreadObject>, std::shared_ptr<MutexObject>, std::shared_ptr<EventObject>>;

struct HeapBlock {
  SIZE_T size;      // what the caller asked for
  SIZE_T capacity;  // what was allocated: it can grow in place up to this
};

struct Module {
  std::string name;         // normalised
  void* library = nullptr;  // dlopen handle; null for an in-process module
  PDLL_ENTRY entry = nullptr;
  std::vector<std::pair<std::string, FARPROC>> exports;  // in-process modules
  uint32_t references = 0;
  bool attached = false;    // DLL_PROCESS_ATTACH has returned TRUE
  bool threadCalls = true;  // hears DLL_THREAD_ATTACH and DETACH (DisableThreadLibraryCalls clears it)
};

struct Impl {
  Impl(Machine& machine, const Kernel32Config& config);

  Machine& machine;
  const Kernel32Config config;
  const uint64_t serial;  // tells this machine from an earlier one on the same thread

  // Everything below but the loader is guarded by mu; changed is notified on
  // every event a blocked thread may wait for (release, resume, thread end,
  // shutdown).
  mutable std::mutex mu;
  std::condition_variable changed;

  // Counts one call of the kind in the machine's faults; true when the test
  // asked it to fail.
  bool injectLocked(Kernel32State::Op op);

  std::unordered_map<void*, HeapBlock> blocks;
  size_t liveBytes = 0;

  std::unordered_map<uintptr_t, ObjectRef> handles;
  uintptr_t nextHandle = 0x40;
  HANDLE newHandleLocked(ObjectRef object);

  std::unordered_map<DWORD, std::shared_ptr<ThreadObject>> threads;  // every known thread
  std::vector<std::shared_ptr<ThreadObject>> created;                // CreateThread's, to join
  DWORD nextThreadId = 0x100;
  std::map<std::string, std::weak_ptr<MutexObject>> namedMutexes;  // names are case-sensitive
  std::vector<std::weak_ptr<MutexObject>> mutexes;                 // all, to abandon at thread end

  bool terminating = false;
  std::atomic<bool> terminatingFlag{false};
  std::thread::id terminator;

  // The loader lock serialises every entry call. Taken before mu, never after.
  std::recursive_mutex loaderLock;
  std::vector<std::unique_ptr<Module>> modules;  // load order; under loaderLock
  std::vector<void*> retired;                    // unloaded libraries left mapped while threads run
  std::vector<ModuleConfig> known;               // under loaderLock
  Module processModule;                          // GetModuleHandleA(NULL)

  std::map<std::string, std::string> environment;  // keys upper-cased

  std::vector<Kernel32State::DiagnosticRecord> diagnostics;
  std::atomic<uint64_t> tick{0};

  void shutdown();
};

// The current machine's kernel32 state.
Impl& State();
// Makes the calling thread the given one of this machine (a CreateThread thread).
void BindThread(Impl& k, ThreadObject* self);
// The calling thread as this machine knows it (adopted on first call).
ThreadObject& Self(Impl& k);
// Blocks while the caller is suspended; ends a CreateThread thread at shutdown.
void Checkpoint(Impl& k);
// Same, with mu already held by lock.
void CheckpointLocked(Impl& k, std::unique_lock<std::mutex>& lock);
void SetError(DWORD code);
DWORD CurrentError();
std::string UpperCased(std::string s);
bool IsCurrentThreadPseudo(HANDLE h);
bool IsCurrentProcessPseudo(HANDLE h);

// Loader hooks of a thread's life, run on that thread.
void LoaderThreadAttach(Impl& k);
void LoaderThreadDetach(Impl& k, DWORD& exitCode);
// Process detach of every loaded library at shutdown, then unmapping.
void LoaderProcessEnd(Impl& k);
// Unmaps retired libraries when no CreateThread thread still runs.
void LoaderReapRetired(Impl& k);

}  // namespace sim::k32
