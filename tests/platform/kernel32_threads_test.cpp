// kernel32's threads: exit codes, suspension and creation failures.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "kernel32/teb.h"
#include "machine/machine.h"

namespace {

using Op = sim::Kernel32State::Op;

struct Kernel32Threads : ::testing::Test {
  sim::Machine m{sim::Machine::Defaults()};
  // A reference into m, so m must stay declared above it: members are initialised in declaration
  // order.
  sim::Kernel32State& k32 = m.part<sim::Kernel32State>();

  // Yields until the thread is where the test needs it.
  void Until(DWORD id, sim::Kernel32State::ThreadState state) {
    while (k32.threadState(id) != state) std::this_thread::yield();
  }
  // Until polls with no deadline, so a thread that fails to stop hangs the test instead of failing
  // it.
  void UntilStopped(DWORD id) { Until(id, sim::Kernel32State::ThreadState::Stopped); }
};

// The exit code travels inside the pointer value, not behind it: a parameter holding 7 comes back
// as exit code 7, and nothing is dereferenced.
DWORD WINAPI ReturnsParameter(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }

// Its destructor is the evidence that a stack frame was unwound: if the thread ended without
// running destructors, the store would not happen.
struct Flag {
  std::atomic<bool>* set;
  ~Flag() { set->store(true); }
};
// Kept at namespace scope because the routine's single parameter already carries the exit code.
std::atomic<bool> unwound{false};

// Puts one more frame between ExitThread and the Flag, so unwinding has to pass through a caller
// and not just the frame that made the call.
void ExitFromDeepDown(DWORD code) { ExitThread(code); }

DWORD WINAPI ExitsThroughExitThread(LPVOID p) {
  Flag f{&unwound};
  ExitFromDeepDown(static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)));
  return 1;  // never reached
}

TEST_F(Kernel32Threads, ExitCodeComesFromTheRoutineOrExitThread) {
  struct Case {
    const char* shows;
    LPTHREAD_START_ROUTINE routine;
    DWORD code;
  };
  const Case cases[] = {
      {"the routine returns", ReturnsParameter, 7},
      {"ExitThread ends the thread and unwinds its frames", ExitsThroughExitThread, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    // Cleared for each case, so the value left after the loop belongs to the last case alone.
    unwound = false;
    DWORD id = 0;
    // Starting suspended makes the STILL_ACTIVE check below certain. A thread that ran at once
    // could already have ended with 7 or 9 by then.
    HANDLE h = CreateThread(nullptr, 0, c.routine, reinterpret_cast<LPVOID>(uintptr_t{c.code}), CREATE_SUSPENDED, &id);
    ASSERT_TRUE(h);
    EXPECT_NE(id, 0u);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // The 1 is the suspend count that CREATE_SUSPENDED gave; the resume takes it to 0 and the
    // thread runs.
    EXPECT_EQ(ResumeThread(h), 1u);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
    EXPECT_TRUE(CloseHandle(h));
  }
  // Holds because the ExitThread case stands last in the table. ReturnsParameter has no Flag, so
  // putting a case like it at the end would leave this false.
  EXPECT_TRUE(unwound);
  EXPECT_EQ(k32.liveThreads(), 0u);
  EXPECT_EQ(k32.openHandles(), 0u);
}

// Shared by several tests, so a test that checks the number must set it to 0 first. Its address
// also serves as a recognisable pointer in the GL slot test.
std::atomic<int> runs{0};
DWORD WINAPI CountsRun(LPVOID) {
  ++runs;
  return 0;
}

TEST_F(Kernel32Threads, SuspendCountsFollowNt) {
  runs = 0;
  HANDLE h = CreateThread(nullptr, 0, CountsRun, nullptr, CREATE_SUSPENDED, nullptr);
  ASSERT_TRUE(h);
  // Each call answers the count before it.
  EXPECT_EQ(SuspendThread(h), 1u);
  // The count goes 1, 2, 3 through the two suspends and back through 2 to 1 in the two resumes, so
  // one more resume is needed before CountsRun can start.
  EXPECT_EQ(SuspendThread(h), 2u);
  EXPECT_EQ(ResumeThread(h), 3u);
  EXPECT_EQ(ResumeThread(h), 2u);
  // A timeout of 0 asks for the state without blocking; with INFINITE the test would hang here, as
  // the thread is still suspended.
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  EXPECT_EQ(runs, 0) << "still suspended once";
  EXPECT_EQ(ResumeThread(h), 1u);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ResumeThread(h), 0u) << "resuming a running or ended thread changes nothing";
  // The thread has ended but its handle is still open, which gives ERROR_ACCESS_DENIED. Once the
  // handle is closed, the same call gives ERROR_INVALID_HANDLE instead.
  EXPECT_EQ(SuspendThread(h), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(h);
  EXPECT_EQ(SuspendThread(h), static_cast<DWORD>(-1)) << "closed handle";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Kernel32Threads, SuspendCountHasAnUpperBound) {
  HANDLE h = CreateThread(nullptr, 0, CountsRun, nullptr, CREATE_SUSPENDED, nullptr);
  // Creation already gave a count of 1, so the loop makes one call fewer than the maximum: with a
  // maximum of 127, i runs from 1 to 126 and leaves the count at 127.
  for (DWORD i = 1; i < MAXIMUM_SUSPEND_COUNT; ++i) ASSERT_EQ(SuspendThread(h), i);
  EXPECT_EQ(SuspendThread(h), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), ERROR_SIGNAL_REFUSED);
  // Starts at the maximum itself, which shows that the refused suspend left the count alone. The
  // last turn answers 1 and lets the thread run.
  for (DWORD i = MAXIMUM_SUSPEND_COUNT; i > 0; --i) ASSERT_EQ(ResumeThread(h), i);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  CloseHandle(h);
}

// Lives on the test's stack while the thread uses it, so the test must wait for the thread to end
// before it returns.
struct Worker {
  std::atomic<int> phase{0};
  std::atomic<bool> released{false};
};

DWORD WINAPI RunsUntilReleased(LPVOID p) {
  auto* w = static_cast<Worker*>(p);
  w->phase = 1;
  // The loop makes no platform call, so a pending suspension cannot take hold here. A kernel32
  // call in the body would give the thread a place to stop before the release.
  while (!w->released) {}
  GetCurrentThreadId();  // the first platform call after the release
  w->phase = 2;
  return 0;
}

TEST_F(Kernel32Threads, ARunningThreadStopsAtItsNextPlatformCall) {
  Worker w;
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, RunsUntilReleased, &w, 0, &id);
  while (w.phase != 1) std::this_thread::yield();
  EXPECT_EQ(SuspendThread(h), 0u);
  // Must come after SuspendThread. Released first, the thread could pass its platform call and
  // finish before the suspension was pending.
  w.released = true;
  UntilStopped(id);
  // Still 1 because the thread is held in GetCurrentThreadId, ahead of the store of 2.
  EXPECT_EQ(w.phase, 1);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  EXPECT_EQ(ResumeThread(h), 1u);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(w.phase, 2);
  CloseHandle(h);
}

DWORD WINAPI TakesTheMutex(LPVOID mutex) {
  DWORD r = WaitForSingleObject(static_cast<HANDLE>(mutex), INFINITE);
  ReleaseMutex(static_cast<HANDLE>(mutex));
  return r;
}

TEST_F(Kernel32Threads, AThreadSuspendedWhileItWaitsStopsBeforeTheWaitReturns) {
  // TRUE makes the test's thread the first owner, so the new thread has to block in its wait.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, TakesTheMutex, mutex, 0, &id);
  // The thread must be inside the wait before it is suspended. If it stopped earlier, it would not
  // take the mutex, and the zero-timeout wait below would succeed.
  Until(id, sim::Kernel32State::ThreadState::Waiting);
  EXPECT_EQ(SuspendThread(h), 0u);
  EXPECT_TRUE(ReleaseMutex(mutex));
  UntilStopped(id);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT) << "it took the mutex, then stopped";
  EXPECT_EQ(ResumeThread(h), 1u);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "released when it went on";
  // The successful wait just above made the test's thread the owner again, so it has to release
  // once more.
  ReleaseMutex(mutex);
  CloseHandle(h);
  CloseHandle(mutex);
}

// Adding 100 sets the answer apart from a plain 0: a previous count of 0 gives exit code 100,
// while a failure answer of -1 would wrap to 99.
DWORD WINAPI SuspendsItself(LPVOID) { return SuspendThread(GetCurrentThread()) + 100; }

TEST_F(Kernel32Threads, AThreadThatSuspendsItselfStopsInSuspendThread) {
  DWORD id = 0;
  HANDLE h = CreateThread(nullptr, 0, SuspendsItself, nullptr, 0, &id);
  UntilStopped(id);
  EXPECT_EQ(ResumeThread(h), 1u);
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(h, &code);
  EXPECT_EQ(code, 100u) << "SuspendThread answered the count before it, 0";
  CloseHandle(h);
}

struct Ids {
  DWORD id;
  HANDLE thread;
  HANDLE process;
  DWORD processId;
  void* slot;
};

DWORD WINAPI ReportsIds(LPVOID p) {
  auto* ids = static_cast<Ids*>(p);
  ids->id = GetCurrentThreadId();
  ids->thread = GetCurrentThread();
  ids->process = GetCurrentProcess();
  ids->processId = GetCurrentProcessId();
  // Read before the slot is overwritten in the next statement, so it records what a new thread
  // starts with.
  ids->slot = TebGetGlSlot();
  TebSetGlSlot(ids);
  return 0;
}

TEST_F(Kernel32Threads, IdentitiesPseudoHandlesAndTheGlSlotArePerThread) {
  Ids ids{};
  // Marks the test thread's own slot. If the slot were shared, the new thread would report this
  // pointer, and the later read here would find &ids.
  TebSetGlSlot(&runs);
  DWORD created = 0;
  HANDLE h = CreateThread(nullptr, 0, ReportsIds, &ids, 0, &created);
  // Besides ending the thread, this wait makes the plain, non-atomic fields of ids ready to read.
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
  EXPECT_EQ(ids.id, created);
  EXPECT_NE(ids.id, GetCurrentThreadId());
  EXPECT_EQ(GetCurrentThreadId(), GetCurrentThreadId());
  EXPECT_EQ(ids.thread, reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)));
  EXPECT_EQ(ids.process, reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)));
  EXPECT_EQ(ids.processId, m.config().kernel32.processId);
  EXPECT_EQ(ids.slot, nullptr) << "a new thread's slot starts empty";
  EXPECT_EQ(TebGetGlSlot(), &runs);
  TebSetGlSlot(nullptr);
  EXPECT_TRUE(CloseHandle(GetCurrentThread())) << "closing a pseudo-handle is harmless";
}

TEST_F(Kernel32Threads, ThreadCreationFailsByCount) {
  // Counts creations from here: the first succeeds, the second fails and the third succeeds again.
  sim::faults().failAfter(Op::ThreadCreation, 2);
  HANDLE first = CreateThread(nullptr, 0, CountsRun, nullptr, 0, nullptr);
  SetLastError(ERROR_SUCCESS);
  DWORD id = 12345;
  HANDLE second = CreateThread(nullptr, 0, CountsRun, nullptr, 0, &id);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(id, 12345u) << "no id for a thread that was not made";
  HANDLE third = CreateThread(nullptr, 0, CountsRun, nullptr, 0, nullptr);
  ASSERT_TRUE(first && third);
  WaitForSingleObject(first, INFINITE);
  WaitForSingleObject(third, INFINITE);
  CloseHandle(first);
  CloseHandle(third);
  EXPECT_EQ(k32.openHandles(), 0u);
  EXPECT_FALSE(CloseHandle(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Kernel32Threads, ExitThreadOnAThreadTheMachineDidNotMakeIsReported) {
  // The death test runs its statement in a child process, so the test program survives. The
  // calling thread there was not started by CreateThread.
  EXPECT_DEATH(ExitThread(0), "ExitThread on a thread that CreateThread did not make");
}

TEST(Kernel32Shutdown, EndsThreadsThatWaitSleepOrAreSuspended) {
  // Static storage lets the lambdas use it without a capture, which they need in order to convert
  // to plain thread routines.
  static std::atomic<int> passed{0};
  passed = 0;
  {
    // The inner scope ends the machine's life before passed is read, so its destruction has to
    // deal with three threads that are still live.
    sim::Machine m{sim::Machine::Defaults()};
    HANDLE held = CreateMutexA(nullptr, TRUE, nullptr);
    auto waits = [](LPVOID p) -> DWORD {
      WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
      // Reached only if the wait returns, so the count stays 0 when shutdown ends the thread
      // inside the wait.
      ++passed;
      return 0;
    };
    auto sleeps = [](LPVOID) -> DWORD {
      Sleep(INFINITE);
      ++passed;
      return 0;
    };
    auto suspended = [](LPVOID) -> DWORD {
      ++passed;
      return 0;
    };
    HANDLE a = CreateThread(nullptr, 0, waits, held, 0, nullptr);
    HANDLE b = CreateThread(nullptr, 0, sleeps, nullptr, 0, nullptr);
    HANDLE c = CreateThread(nullptr, 0, suspended, nullptr, CREATE_SUSPENDED, nullptr);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(m.part<sim::Kernel32State>().liveThreads(), 3u);
  }
  EXPECT_EQ(passed, 0) << "each thread ended where it stood";
}

}  // namespace
