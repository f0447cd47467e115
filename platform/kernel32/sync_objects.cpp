// Mutexes, events, waits, handles and the interlocked operations. Mutexes are owned
// by a thread and recursive as on NT; a named one is shared by every
// CreateMutexA of its name. Waits block on the machine's condition variable:
// INFINITE until the object is signalled, a finite time-out for real at most
// Kernel32Config::finiteWaitRealLimitMs (the simulated clock advances by the
// whole time-out when it expires).
#include <atomic>
#include <chrono>
#include <cstring>

#include "kernel32/device_io.h"
#include "kernel32/kernel32.h"
#include "kernel32/kernel32_internal.h"

namespace sim::k32 {
namespace {

constexpr size_t kMaxObjectName = 260;  // MAX_PATH, the object manager's limit here

// Takes the object for the caller when it is signalled: the wait result, or
// WAIT_TIMEOUT when it is not.
DWORD TryTakeLocked(const ObjectRef& object, ThreadObject& me) {
  if (auto* m = std::get_if<std::shared_ptr<MutexObject>>(&object)) {
    MutexObject& mutex = **m;
    if (mutex.owner == me.id) {
      ++mutex.recursion;
      return WAIT_OBJECT_0;
    }
    if (mutex.owner != 0) return WAIT_TIMEOUT;
    mutex.owner = me.id;
    mutex.recursion = 1;
    if (mutex.abandoned) {
      mutex.abandoned = false;
      return WAIT_ABANDONED;
    }
    return WAIT_OBJECT_0;
  }
  if (auto* e = std::get_if<std::shared_ptr<EventObject>>(&object)) {
    EventObject& event = **e;
    if (!event.signalled) return WAIT_TIMEOUT;
    if (!event.manualReset) event.signalled = false;
    return WAIT_OBJECT_0;
  }
  auto& thread = *std::get<std::shared_ptr<ThreadObject>>(object);
  return thread.finished ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// The event a handle names, or null.
EventObject* EventByHandleLocked(Impl& k, HANDLE h) {
  auto it = k.handles.find(reinterpret_cast<uintptr_t>(h));
  if (it == k.handles.end()) return nullptr;
  auto* e = std::get_if<std::shared_ptr<EventObject>>(&it->second);
  return e != nullptr ? e->get() : nullptr;
}

// Sets or clears an event's signalled state; waiters look again when it is set.
BOOL SignalEvent(HANDLE hEvent, bool signalled) {
  Impl& k = State();
  Checkpoint(k);
  std::unique_lock lock(k.mu);
  EventObject* event = EventByHandleLocked(k, hEvent);
  if (event == nullptr) {
    lock.unlock();
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->signalled = signalled;
  if (signalled) k.changed.notify_all();
  return TRUE;
}

std::atomic_ref<LONG> Word(LONG volatile* p) { return std::atomic_ref<LONG>(*const_cast<LONG*>(p)); }

}  // namespace
}  // namespace sim::k32

using namespace sim::k32;

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName) {
  Impl& k = State();
  Checkpoint(k);
  ThreadObject& me = Self(k);
  if (lpName && std::strlen(lpName) > kMaxObjectName) {
    SetError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  std::unique_lock lock(k.mu);
  if (k.injectLocked(sim::Kernel32State::Op::MutexCreation)) {
    lock.unlock();
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpName && *lpName) {
    auto it = k.namedMutexes.find(lpName);
    if (it != k.namedMutexes.end()) {
      if (auto existing = it->second.lock()) {
        // Another handle to the same mutex; the initial-owner request is ignored.
        HANDLE h = k.newHandleLocked(existing);
        lock.unlock();
        SetError(ERROR_ALREADY_EXISTS);
        return h;
      }
    }
  }
  auto mutex = std::make_shared<MutexObject>();
  if (lpName) mutex->name = lpName;
  if (bInitialOwner) {
    mutex->owner = me.id;
    mutex->recursion = 1;
  }
  if (!mutex->name.empty()) k.namedMutexes[mutex->name] = mutex;
  std::erase_if(k.mutexes, [](auto& w) { return w.expired(); });
  k.mutexes.push_back(mutex);
  HANDLE h = k.newHandleLocked(mutex);
  lock.unlock();
  SetError(ERROR_SUCCESS);
  return h;
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  Impl& k = State();
  Checkpoint(k);
  ThreadObject& me = Self(k);
  std::unique_lock lock(k.mu);
  auto it = k.handles.find(reinterpret_cast<uintptr_t>(hMutex));
  auto* m = it == k.handles.end() ? nullptr : std::get_if<std::shared_ptr<MutexObject>>(&it->second);
  if (!m) {
    lock.unlock();
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  MutexObject& mutex = **m;
  if (mutex.owner != me.id) {
    lock.unlock();
    SetError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--mutex.recursion == 0) {
    mutex.owner = 0;
    k.changed.notify_all();
  }
  return TRUE;
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  Impl& k = State();
  Checkpoint(k);
  if (lpName != nullptr) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::unique_lock lock(k.mu);
  if (k.injectLocked(sim::Kernel32State::Op::EventCreation)) {
    lock.unlock();
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto event = std::make_shared<EventObject>();
  event->manualReset = bManualReset != FALSE;
  event->signalled = bInitialState != FALSE;
  HANDLE h = k.newHandleLocked(event);
  lock.unlock();
  SetError(ERROR_SUCCESS);
  return h;
}

BOOL WINAPI SetEvent(HANDLE hEvent) { return SignalEvent(hEvent, true); }

BOOL WINAPI ResetEvent(HANDLE hEvent) { return SignalEvent(hEvent, false); }

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  Impl& k = State();
  Checkpoint(k);
  ThreadObject& me = Self(k);
  std::unique_lock lock(k.mu);
  const bool failing = k.injectLocked(sim::Kernel32State::Op::Wait);
  ObjectRef object;
  bool never = false;  // the caller's own thread or process: not signalled while it runs
  if (IsCurrentThreadPseudo(hHandle) || IsCurrentProcessPseudo(hHandle)) {
    never = true;
  } else {
    auto it = k.handles.find(reinterpret_cast<uintptr_t>(hHandle));
    if (it == k.handles.end()) {
      lock.unlock();
      SetError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    object = it->second;  // a handle closed meanwhile keeps its object alive here
  }
  if (failing) {
    lock.unlock();
    if (dwMilliseconds == INFINITE) {
      SetError(ERROR_NOT_ENOUGH_MEMORY);
      return WAIT_FAILED;
    }
    k.tick += dwMilliseconds;
    return WAIT_TIMEOUT;
  }
  const auto limit = std::min<DWORD>(dwMilliseconds, k.config.finiteWaitRealLimitMs);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
  DWORD result;
  for (;;) {
    result = never ? WAIT_TIMEOUT : TryTakeLocked(object, me);
    if (result != WAIT_TIMEOUT) break;
    if (k.terminating && me.createdHere) throw ThreadTerminated{};
    if (dwMilliseconds == 0) break;
    me.waiting = true;
    const bool expired = dwMilliseconds == INFINITE ? (k.changed.wait(lock), false)
                                                    : k.changed.wait_until(lock, deadline) == std::cv_status::timeout;
    me.waiting = false;
    if (expired) {
      result = never ? WAIT_TIMEOUT : TryTakeLocked(object, me);
      if (result == WAIT_TIMEOUT) k.tick += dwMilliseconds;
      break;
    }
  }
  CheckpointLocked(k, lock);  // suspended while it waited: it stops before returning
  return result;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
  Impl& k = State();
  Checkpoint(k);
  if (IsCurrentThreadPseudo(hObject) || IsCurrentProcessPseudo(hObject)) return TRUE;
  if (sim::CloseDeviceHandle(hObject)) return TRUE;  // a device opened by CreateFileA
  std::unique_lock lock(k.mu);
  if (k.handles.erase(reinterpret_cast<uintptr_t>(hObject)) == 0) {
    lock.unlock();
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

LONG WINAPI InterlockedIncrement(LONG volatile* lpAddend) { return Word(lpAddend).fetch_add(1) + 1; }

LONG WINAPI InterlockedDecrement(LONG volatile* lpAddend) { return Word(lpAddend).fetch_sub(1) - 1; }

LONG WINAPI InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand) {
  Word(Destination).compare_exchange_strong(Comperand, Exchange);
  return Comperand;
}

LONG WINAPI InterlockedExchange(LONG volatile* Target, LONG Value) { return Word(Target).exchange(Value); }
