// kernel32's mutexes and waits.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"

namespace {

using Op = sim::Kernel32State::Op;

// Exercises the simulated mutexes, events, waits and interlocked calls from several machine
// threads. Mutexes are owned by threads, so OnOtherThread runs a small routine to its end on a new
// thread and returns its exit code, which carries the wait result or the last error. Steps made
// that way are strictly in sequence, whereas the hand-off and contention tests let threads
// overlap. Time-outs pass on the simulated clock, and failures are armed through sim::faults() for
// each kind of operation. k32 refers into m, so m has to stay declared first.
struct Kernel32Sync : ::testing::Test {
  sim::Machine m{sim::Machine::Defaults()};
  sim::Kernel32State& k32 = m.part<sim::Kernel32State>();

  // Runs the routine on a machine thread to its end; its exit code.
  DWORD OnOtherThread(LPTHREAD_START_ROUTINE routine, void* parameter) {
    HANDLE h = CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    CloseHandle(h);
    return code;
  }
};

// Does not release what it gets. A successful poll ends the thread as owner and leaves the mutex
// abandoned, which the named mutex test relies on.
DWORD WINAPI PollsOnce(LPVOID mutex) { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); }
DWORD WINAPI Releases(LPVOID mutex) {
  // The last error belongs to the thread, so it has to be read here and carried out as the exit
  // code.
  return ReleaseMutex(static_cast<HANDLE>(mutex)) ? ERROR_SUCCESS : GetLastError();
}

TEST_F(Kernel32Sync, NamedMutexesAreSharedByName) {
  HANDLE first = CreateMutexA(nullptr, FALSE, "KelCreateContextMutex");
  ASSERT_TRUE(first);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateMutexA(nullptr, FALSE, "KelCreateContextMutex");
  ASSERT_TRUE(second);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_NE(first, second) << "a new handle to the same mutex";
  // The different case makes a separate mutex, which is why the later poll on it succeeds while
  // the first is held.
  HANDLE other = CreateMutexA(nullptr, FALSE, "kelcreatecontextmutex");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "names compare with case";

  ASSERT_EQ(WaitForSingleObject(first, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(OnOtherThread(PollsOnce, second), WAIT_TIMEOUT) << "held through the other handle";
  EXPECT_EQ(OnOtherThread(PollsOnce, other), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(second)) << "ownership belongs to the mutex, not the handle";
  EXPECT_EQ(OnOtherThread(PollsOnce, first), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_ABANDONED) << "the poller ended holding it";
  EXPECT_TRUE(ReleaseMutex(first));
  // The mutex lives as long as any handle to it. All three are closed so that the creation below
  // finds the name free and reports no ERROR_ALREADY_EXISTS.
  for (HANDLE h : {first, second, other}) EXPECT_TRUE(CloseHandle(h));

  HANDLE again = CreateMutexA(nullptr, TRUE, "KelCreateContextMutex");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "the last handle closed ended the mutex";
  EXPECT_TRUE(ReleaseMutex(again));
  CloseHandle(again);
}

TEST_F(Kernel32Sync, OwnershipIsRecursiveAndOnlyTheOwnerReleases) {
  // Created as owned, which is level 1. The two waits raise it to 3 and two releases bring it back
  // to 1, so another thread still times out until the third.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
  ASSERT_TRUE(mutex);
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  // The refused release must not lower the level either, or the count of releases below would no
  // longer come out.
  EXPECT_EQ(OnOtherThread(Releases, mutex), ERROR_NOT_OWNER);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(OnOtherThread(PollsOnce, mutex), WAIT_TIMEOUT) << "one level still held";
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  EXPECT_FALSE(ReleaseMutex(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(mutex);
}

struct Handoff {
  HANDLE mutex;
  std::atomic<bool> got{false};
};

DWORD WINAPI TakesAndKeeps(LPVOID p) {
  auto* h = static_cast<Handoff*>(p);
  DWORD r = WaitForSingleObject(h->mutex, INFINITE);
  // Set while the mutex is held, so got can become true only after the owner has let go.
  h->got = true;
  ReleaseMutex(h->mutex);
  return r;
}

TEST_F(Kernel32Sync, AWaiterBlocksUntilTheOwnerReleases) {
  Handoff h{CreateMutexA(nullptr, TRUE, nullptr)};
  HANDLE t = CreateThread(nullptr, 0, TakesAndKeeps, &h, 0, nullptr);
  // Holds however the threads are scheduled: whether or not the routine has started, it cannot end
  // while this thread owns the mutex.
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(h.got);
  EXPECT_TRUE(ReleaseMutex(h.mutex));
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  // Starts at 1 because WAIT_OBJECT_0 is 0, so a code that was never written would be noticed.
  DWORD code = 1;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, WAIT_OBJECT_0);
  EXPECT_TRUE(h.got);
  CloseHandle(t);
  CloseHandle(h.mutex);
}

TEST_F(Kernel32Sync, WaitsAndCreationFailByCount) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "KelCreateContextMutex");
  const uint64_t tick = k32.tickCount();
  // A count of 2 lets the first wait through and fails the second, which then reports a time-out
  // although the mutex is free.
  sim::faults().failAfter(Op::Wait, 2);
  EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_OBJECT_0);
  ReleaseMutex(mutex);
  EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_TIMEOUT);
  EXPECT_EQ(k32.tickCount(), tick + 10000) << "the time-out passed on the simulated clock";
  EXPECT_FALSE(ReleaseMutex(mutex)) << "a timed-out wait owns nothing";
  sim::faults().failAfter(Op::Wait, 1);
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_FAILED) << "an endless wait cannot time out";

  sim::faults().failAfter(Op::MutexCreation, 1);
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "KelCreateContextMutex"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // The failed creation left no handle behind; the one open handle is the mutex from the start of
  // the test.
  EXPECT_EQ(k32.openHandles(), 1u);
  CloseHandle(mutex);
}

TEST(Kernel32SyncLimits, AFiniteWaitNothingSatisfiesTimesOut) {
  sim::MachineConfig config = sim::Machine::Defaults();
  config.kernel32.finiteWaitRealLimitMs = 1;
  sim::Machine m{config};
  // This thread owns the mutex and never releases it, so nothing can satisfy the other thread's
  // wait.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
  // The lambda captures nothing, as only then does it convert to a thread routine. The mutex
  // therefore travels as the parameter.
  auto waits = [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), 10000); };
  HANDLE t = CreateThread(nullptr, 0, waits, mutex, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, WAIT_TIMEOUT);
  // The clock shows the full 10000 that the wait asked for, whatever the limit of 1 configured
  // above.
  EXPECT_EQ(m.part<sim::Kernel32State>().tickCount(), 10000u);
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT) << "a running thread is not signalled";
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(uintptr_t{0x1234}), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Kernel32Interlocked, ReturnValues) {
  // Increment and decrement return the new value, exchange and compare-exchange the old one. v
  // goes 5, 6, 5, stays 5 on the failed compare, then becomes 9, -1 and 0.
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 5) << "no match: unchanged";
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedExchange(&v, -1), 9);
  EXPECT_EQ(InterlockedIncrement(&v), 0);
}

// Four machine threads count under contention: one word by interlocked
// increment, one plain word under a spin lock of the system's kind (0xFF free,
// 0 held), taken and released by compare-exchange.
struct Contended {
  LONG counter = 0;
  LONG lock = 0xFF;
  LONG guarded = 0;
};
constexpr int kRounds = 2000;

DWORD WINAPI Contends(LPVOID p) {
  auto* c = static_cast<Contended*>(p);
  for (int i = 0; i < kRounds; ++i) {
    InterlockedIncrement(&c->counter);
    // Only the thread that gets 0xFF back has changed the word from free to held; the others get 0
    // and try again.
    while (InterlockedCompareExchange(&c->lock, 0, 0xFF) != 0xFF) {}
    // A plain read and write. Without the lock two threads could read the same value, and one of
    // the increments would be lost.
    c->guarded = c->guarded + 1;
    InterlockedCompareExchange(&c->lock, 0xFF, 0);
  }
  return 0;
}

TEST(Kernel32Interlocked, CountsStayExactUnderContention) {
  sim::Machine m{sim::Machine::Defaults().processors(0xF)};
  Contended c;
  std::vector<HANDLE> threads;
  // Created suspended so that all four exist before the first one runs. Otherwise an early thread
  // could finish its rounds with nobody to contend with.
  for (int i = 0; i < 4; ++i) threads.push_back(CreateThread(nullptr, 0, Contends, &c, CREATE_SUSPENDED, nullptr));
  for (HANDLE h : threads) ResumeThread(h);
  for (HANDLE h : threads) {
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    CloseHandle(h);
  }
  // Four threads with 2000 rounds each make 8000; a single lost update would show.
  EXPECT_EQ(c.counter, 4 * kRounds);
  EXPECT_EQ(c.guarded, 4 * kRounds);
  EXPECT_EQ(c.lock, 0xFF);
}

}  // namespace

namespace {

DWORD WINAPI Sets(LPVOID event) { return SetEvent(static_cast<HANDLE>(event)) ? ERROR_SUCCESS : GetLastError(); }

// An auto-reset event is taken by one wait; a manual-reset one stays
// signalled until reset; a set from another thread ends an endless wait.
TEST_F(Kernel32Sync, EventsAreTakenOrStaySignalledByTheirKind) {
  HANDLE autoReset = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  ASSERT_TRUE(autoReset);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT) << "the wait took it";
  // The setting thread has ended before the next wait begins, so the signal must be kept until a
  // wait takes it.
  EXPECT_EQ(OnOtherThread(Sets, autoReset), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(autoReset, INFINITE), WAIT_OBJECT_0);

  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0) << "stays signalled";
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  for (HANDLE h : {autoReset, manual}) EXPECT_TRUE(CloseHandle(h));
  // The handle was closed just above, so it must now be refused like an unknown one.
  EXPECT_FALSE(SetEvent(manual));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Kernel32Sync, EventCreationFailsOnRequestAndForANamedEvent) {
  // Named events are refused as a parameter error, before any failure has been armed.
  EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "Named"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  sim::faults().failAfter(Op::EventCreation, 1);
  EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // Taken after both failed creations, so the check at the end measures only the handle made
  // below.
  const size_t handles = k32.openHandles();
  // A count of 0 makes no call fail, as the creation that follows succeeds.
  sim::faults().failAfter(Op::EventCreation, 0);
  HANDLE h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_TRUE(h);
  EXPECT_EQ(k32.openHandles(), handles + 1);
  CloseHandle(h);
}

}  // namespace
