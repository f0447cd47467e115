// Threads as the NT loader runs them: a new thread first passes every loaded
// library's entry with DLL_THREAD_ATTACH (behind the loader lock, so behind an
// attach that is running), then runs its routine; when the routine returns or
// calls ExitThread, DLL_THREAD_DETACH runs on the thread and it ends with its
// exit code. Suspend counts follow NT; see kernel32_state.h for where a
// suspended thread stops.
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_internal.h"

namespace sim::k32 {
namespace {

// The thread a handle names (the pseudo-handle names the caller), or null.
std::shared_ptr<ThreadObject> ThreadByHandleLocked(Impl& k, HANDLE h) {
  if (IsCurrentThreadPseudo(h)) return k.threads.at(Self(k).id);
  auto it = k.handles.find(reinterpret_cast<uintptr_t>(h));
  if (it == k.handles.end()) return nullptr;
  auto* t = std::get_if<std::shared_ptr<ThreadObject>>(&it->second);
  return t ? *t : nullptr;
}

// The thread has ended: its exit code is set, the mutexes it still owned are
// abandoned, and every waiter looks again.
void FinishThread(Impl& k, ThreadObject& t, DWORD exitCode) {
  std::lock_guard lock(k.mu);
  for (auto& weak : k.mutexes)
    if (auto m = weak.lock(); m && m->owner == t.id) {
      m->owner = 0;
      m->recursion = 0;
      m->abandoned = true;
    }
  t.exitCode = exitCode;
  t.finished = true;
  k.changed.notify_all();
}

void ThreadMain(Impl* k, ThreadObject* t) {
  BindThread(*k, t);
  DWORD exitCode = 0;
  bool terminated = false;
  try {
    Checkpoint(*k);  // a thread created suspended waits here for ResumeThread
    LoaderThreadAttach(*k);
    exitCode = t->routine(t->parameter);
  } catch (const ThreadExit& e) {
    exitCode = e.code;
  } catch (const ThreadTerminated&) {
    terminated = true;
  }
  if (!terminated) {
    try {
      LoaderThreadDetach(*k, exitCode);
    } catch (const ThreadTerminated&) {}
  }
  FinishThread(*k, *t, exitCode);
}

// Threads that have ended are joined so that their stacks go back.
void ReapEnded(Impl& k) {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(k.mu);
    for (auto it = k.created.begin(); it != k.created.end();) {
      if ((*it)->finished) {
        ended.push_back(std::move((*it)->host));
        it = k.created.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& t : ended)
    if (t.joinable()) t.join();
}

}  // namespace
}  // namespace sim::k32

using namespace sim::k32;

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                           LPDWORD lpThreadId) {
  Impl& k = State();
  Checkpoint(k);
  ReapEnded(k);
  if (!lpStartAddress) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::unique_lock lock(k.mu);
  if (k.injectLocked(sim::Kernel32State::Op::ThreadCreation) || k.terminating) {
    lock.unlock();
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto t = std::make_shared<ThreadObject>();
  t->id = k.nextThreadId;
  k.nextThreadId += 4;
  t->createdHere = true;
  t->routine = lpStartAddress;
  t->parameter = lpParameter;
  t->suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;
  try {
    t->host = std::thread(ThreadMain, &k, t.get());
  } catch (const std::system_error&) {
    lock.unlock();
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  k.threads.emplace(t->id, t);
  k.created.push_back(t);
  HANDLE h = k.newHandleLocked(t);
  if (lpThreadId) *lpThreadId = t->id;
  return h;
}

VOID WINAPI ExitThread(DWORD dwExitCode) {
  Impl& k = State();
  if (!Self(k).createdHere) {
    std::fprintf(stderr, "kernel32: ExitThread on a thread that CreateThread did not make\n");
    std::fflush(stderr);
    std::abort();
  }
  throw ThreadExit{dwExitCode};
}

DWORD WINAPI SuspendThread(HANDLE hThread) {
  Impl& k = State();
  Checkpoint(k);
  std::unique_lock lock(k.mu);
  auto t = ThreadByHandleLocked(k, hThread);
  if (!t) {
    lock.unlock();
    SetError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  if (t->finished) {
    lock.unlock();
    SetError(ERROR_ACCESS_DENIED);
    return static_cast<DWORD>(-1);
  }
  LONG previous = t->suspendCount.load();
  if (previous >= static_cast<LONG>(MAXIMUM_SUSPEND_COUNT)) {
    lock.unlock();
    SetError(ERROR_SIGNAL_REFUSED);
    return static_cast<DWORD>(-1);
  }
  t->suspendCount.store(previous + 1);
  // A thread that suspends itself stops here until resumed.
  if (t.get() == &Self(k)) CheckpointLocked(k, lock);
  return static_cast<DWORD>(previous);
}

DWORD WINAPI ResumeThread(HANDLE hThread) {
  Impl& k = State();
  Checkpoint(k);
  std::unique_lock lock(k.mu);
  auto t = ThreadByHandleLocked(k, hThread);
  if (!t) {
    lock.unlock();
    SetError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  LONG previous = t->suspendCount.load();
  if (previous > 0) {
    t->suspendCount.store(previous - 1);
    if (previous == 1) k.changed.notify_all();
  }
  return static_cast<DWORD>(previous);
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  Impl& k = State();
  Checkpoint(k);
  std::unique_lock lock(k.mu);
  auto t = ThreadByHandleLocked(k, hThread);
  if (!t || !lpExitCode) {
    lock.unlock();
    SetError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *lpExitCode = t->exitCode;
  return TRUE;
}

VOID WINAPI Sleep(DWORD dwMilliseconds) {
  Impl& k = State();
  Checkpoint(k);
  if (dwMilliseconds == INFINITE) {
    // Nothing wakes such a sleeper but the end of the machine.
    std::unique_lock lock(k.mu);
    for (;;) {
      CheckpointLocked(k, lock);
      if (k.terminating) return;
      Self(k).waiting = true;
      k.changed.wait(lock);
      Self(k).waiting = false;
    }
  }
  // Simulated time passes at once; the processor goes to the other threads.
  k.tick += dwMilliseconds;
  std::this_thread::yield();
  Checkpoint(k);
}

HANDLE WINAPI GetCurrentThread() {
  Checkpoint(State());
  return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
}

DWORD WINAPI GetCurrentThreadId() {
  Impl& k = State();
  Checkpoint(k);
  return Self(k).id;
}

HANDLE WINAPI GetCurrentProcess() {
  Checkpoint(State());
  return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

DWORD WINAPI GetCurrentProcessId() {
  Impl& k = State();
  Checkpoint(k);
  return k.config.processId;
}
