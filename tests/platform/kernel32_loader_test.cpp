// kernel32's loader: libraries, their entry points and thread attach and detach.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"

namespace {

using Op = sim::Kernel32State::Op;

// Drives the simulated loader through loading, freeing and export lookup, and checks which entry
// point calls result, on which thread and in what order. The recorder library and the Quiet
// routine both write debug strings, so k32.debugStrings() is one shared log, and Entry and Routine
// rebuild the exact lines to look up in it. In-process entry points are used where the result is
// read after the machine has ended or where threads need a handshake. They report through globals
// that outlive a test, so each test using them has to reset them first.
std::string Entry(DWORD reason, DWORD thread, int reserved) {
  return "entry " + std::to_string(reason) + " " + std::to_string(thread) + " " + std::to_string(reserved);
}
// The last number is 1 when a routine inside the recorder library found its thread attach already
// done; Quiet cannot know that and writes 0.
std::string Routine(DWORD thread, int attached) {
  return "routine 0 " + std::to_string(thread) + " " + std::to_string(attached);
}

// An export as the function type it has.
template <class F>
F Proc(HMODULE module, const char* name) {
  // The step through void (*)() avoids compiler warnings about casting between unlike function
  // types. A null result stays null, so callers can test it before the call.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

struct Kernel32Loader : ::testing::Test {
  // Declared before k32, which refers into it. Each test gets a new machine, so its log starts
  // empty and fixed positions can be expected.
  sim::Machine m{sim::Machine::Defaults().module("EntryRecorder", KERNEL32_ENTRY_RECORDER_PATH, "DllInitialize")};
  sim::Kernel32State& k32 = m.part<sim::Kernel32State>();

  std::vector<std::string> Log() { return k32.debugStrings(); }
  // Position of the line in the log, or -1.
  int At(const std::string& line) {
    auto log = Log();
    auto it = std::find(log.begin(), log.end(), line);
    // Only the first match is reported. A line that may occur twice, such as a second process
    // attach on the same thread, has to be counted instead.
    return it == log.end() ? -1 : static_cast<int>(it - log.begin());
  }
};

DWORD WINAPI Quiet(LPVOID) {
  char line[64];
  // The text must stay equal to Routine(id, 0), or the lookups in the log miss.
  std::snprintf(line, sizeof line, "routine 0 %lu 0", static_cast<unsigned long>(GetCurrentThreadId()));
  OutputDebugStringA(line);
  return 0;
}
// Never returns from its routine, so both its detach and its exit code have to come from
// ExitThread itself.
DWORD WINAPI Exits(LPVOID) { ExitThread(5); }

TEST_F(Kernel32Loader, ThreadsAttachAndDetachAroundTheirRoutines) {
  DWORD early = 0, late = 0, exiting = 0;
  HANDLE before = CreateThread(nullptr, 0, Quiet, nullptr, CREATE_SUSPENDED, &early);
  ResumeThread(before);
  WaitForSingleObject(before, INFINITE);  // ran and ended before the load: no entry call at all
  HANDLE alsoBefore = CreateThread(nullptr, 0, Quiet, nullptr, 0, nullptr);
  WaitForSingleObject(alsoBefore, INFINITE);
  CloseHandle(alsoBefore);

  HMODULE lib = LoadLibraryA("entryrecorder");
  ASSERT_TRUE(lib);
  const DWORD self = GetCurrentThreadId();
  HANDLE after = CreateThread(nullptr, 0, Quiet, nullptr, 0, &late);
  HANDLE exitsAfter = CreateThread(nullptr, 0, Exits, nullptr, 0, &exiting);
  WaitForSingleObject(after, INFINITE);
  WaitForSingleObject(exitsAfter, INFINITE);

  // Positions 0 and 1 hold the lines of the two Quiet threads that ended before the load.
  EXPECT_EQ(At(Entry(DLL_PROCESS_ATTACH, self, 0)), 2) << "after the two routines that ran before";
  EXPECT_EQ(At(Entry(DLL_THREAD_ATTACH, early, 0)), -1);
  EXPECT_EQ(At(Entry(DLL_THREAD_DETACH, early, 0)), -1);
  // A missing attach line would give -1 and still pass this comparison, so the EXPECT_GE below is
  // needed to prove that the line exists.
  EXPECT_LT(At(Entry(DLL_THREAD_ATTACH, late, 0)), At(Routine(late, 0)));
  EXPECT_LT(At(Routine(late, 0)), At(Entry(DLL_THREAD_DETACH, late, 0)));
  EXPECT_GE(At(Entry(DLL_THREAD_ATTACH, late, 0)), 0);
  EXPECT_GE(At(Entry(DLL_THREAD_ATTACH, exiting, 0)), 0);
  EXPECT_GE(At(Entry(DLL_THREAD_DETACH, exiting, 0)), 0) << "ExitThread runs the detach";
  DWORD code = 0;
  GetExitCodeThread(exitsAfter, &code);
  EXPECT_EQ(code, 5u);

  auto attaches = Proc<LONG (*)()>(lib, "EntryRecorderThreadAttaches");
  ASSERT_TRUE(attaches);
  // Counts the threads late and exiting; the two that ended before the load add nothing.
  EXPECT_EQ(attaches(), 2);
  for (HANDLE h : {before, after, exitsAfter}) CloseHandle(h);
}

struct Spinner {
  std::atomic<bool> running{false};
  std::atomic<bool> released{false};
};

DWORD WINAPI SpinsWithoutCalls(LPVOID p) {
  auto* s = static_cast<Spinner*>(p);
  s->running = true;
  // The loop makes no platform call, so the load has to succeed beside a thread that gives the
  // simulation no chance to hold it up.
  while (!s->released) {}
  return 0;
}

TEST_F(Kernel32Loader, AThreadRunningBeforeTheLoadGetsOnlyTheDetach) {
  Spinner s;
  DWORD id = 0;
  // The test goes on only after the routine has set running. Otherwise the thread might start
  // after the load and rightly get an attach.
  HANDLE h = CreateThread(nullptr, 0, SpinsWithoutCalls, &s, 0, &id);
  while (!s.running) std::this_thread::yield();
  ASSERT_TRUE(LoadLibraryA("entryrecorder"));
  s.released = true;
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
  EXPECT_EQ(At(Entry(DLL_THREAD_ATTACH, id, 0)), -1);
  // Position 0 is the process attach. The spinner writes no line of its own, so its detach comes
  // next.
  EXPECT_EQ(At(Entry(DLL_THREAD_DETACH, id, 0)), 1) << "every loaded library hears a thread end, as on NT";
}

TEST_F(Kernel32Loader, AThreadStartedDuringProcessAttachWaitsForIt) {
  // Has to be set before the load, because the library starts its thread while it handles the
  // process attach.
  k32.setEnvironmentVariable("ENTRY_RECORDER_START_THREAD", "1");
  HMODULE lib = LoadLibraryA("entryrecorder");
  ASSERT_TRUE(lib);
  auto started = Proc<HANDLE (*)()>(lib, "EntryRecorderStartedThread");
  ASSERT_TRUE(started);
  HANDLE slave = started();
  ASSERT_TRUE(slave);
  ASSERT_EQ(WaitForSingleObject(slave, INFINITE), WAIT_OBJECT_0);
  // Read only after the wait, when the thread's detach is in the log too. The five lines are
  // process attach, attach done, thread attach, routine and thread detach.
  auto log = Log();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], Entry(DLL_PROCESS_ATTACH, GetCurrentThreadId(), 0));
  EXPECT_EQ(log[1], "attach-done 0 " + std::to_string(GetCurrentThreadId()) + " 0");
  // Only the start of the line is compared, as the test never learns the new thread's id. Reason 2
  // is DLL_THREAD_ATTACH and 3, below, is DLL_THREAD_DETACH.
  EXPECT_EQ(log[2].substr(0, 8), "entry 2 ") << "the new thread's attach, behind the process attach";
  EXPECT_EQ(log[3].substr(0, 10), "routine 0 ");
  EXPECT_EQ(log[3].back(), '1') << "its routine found its attach done";
  EXPECT_EQ(log[4].substr(0, 8), "entry 3 ");
}

TEST_F(Kernel32Loader, ReferencesCountAndTheLastFreeDetaches) {
  HMODULE a = LoadLibraryA("entryrecorder");
  // Directory, case and extension are all ignored in matching, so this load only adds a reference
  // and makes no entry call.
  HMODULE b = LoadLibraryA("C:\\WINNT\\System32\\EntryRecorder.DLL");
  ASSERT_TRUE(a);
  EXPECT_EQ(a, b) << "one library whatever the spelling";
  EXPECT_EQ(GetModuleHandleA("ENTRYRECORDER.dll"), a);
  EXPECT_EQ(k32.loadedModules(), std::vector<std::string>{"entryrecorder"});
  HANDLE t = CreateThread(nullptr, 0, Quiet, nullptr, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  auto attaches = Proc<LONG (*)()>(a, "EntryRecorderThreadAttaches");
  ASSERT_TRUE(attaches);
  EXPECT_EQ(attaches(), 1);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(At(Entry(DLL_PROCESS_DETACH, GetCurrentThreadId(), 0)), -1) << "one reference left";
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(At(Entry(DLL_PROCESS_DETACH, GetCurrentThreadId(), 0)), 4);
  EXPECT_EQ(GetModuleHandleA("entryrecorder"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // The handle went stale with the last reference, so both freeing it and looking up an export
  // through it must be refused.
  EXPECT_FALSE(FreeLibrary(a));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetProcAddress(a, "EntryRecorderThreadAttaches"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  HMODULE again = LoadLibraryA("entryrecorder");
  ASSERT_TRUE(again);
  auto log = Log();
  // The log outlives the unload, so it holds the first attach as well as the new one.
  EXPECT_EQ(std::count(log.begin(), log.end(), Entry(DLL_PROCESS_ATTACH, GetCurrentThreadId(), 0)), 2);
  // The old pointer led into the unloaded library, so the export must be looked up again before
  // the call.
  attaches = Proc<LONG (*)()>(again, "EntryRecorderThreadAttaches");
  ASSERT_TRUE(attaches);
  EXPECT_EQ(attaches(), 0) << "mapped afresh";
  FreeLibrary(again);
}

TEST_F(Kernel32Loader, ARefusedAttachUnloadsAndFails) {
  k32.setEnvironmentVariable("ENTRY_RECORDER_ATTACH", "refuse");
  EXPECT_EQ(LoadLibraryA("entryrecorder"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
  const DWORD self = GetCurrentThreadId();
  // A refused process attach is still followed by a process detach, with reserved null as for an
  // unload, before the load reports failure.
  EXPECT_EQ(Log(), (std::vector<std::string>{Entry(DLL_PROCESS_ATTACH, self, 0), Entry(DLL_PROCESS_DETACH, self, 0)}));
  EXPECT_TRUE(k32.loadedModules().empty());
  HANDLE t = CreateThread(nullptr, 0, Quiet, nullptr, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  // The two lines from the refused load plus the one that Quiet writes.
  EXPECT_EQ(Log().size(), 3u) << "no attach or detach for a library that is not loaded";
}

TEST_F(Kernel32Loader, LookupsFailCleanly) {
  struct Case {
    const char* shows;
    const char* name;
    bool injected;
    DWORD error;
  };
  const Case cases[] = {
      {"not in the machine's list", "opengl32", false, ERROR_MOD_NOT_FOUND},
      {"no name", "", false, ERROR_INVALID_PARAMETER},
      {"the load made to fail", "entryrecorder", true, ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    // Armed just before its own load, so the count of 1 falls on that call and not on an earlier
    // case.
    if (c.injected) sim::faults().failAfter(Op::LibraryLoad, 1);
    EXPECT_EQ(LoadLibraryA(c.name), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // None of the three failures got as far as an entry point, the injected one included.
  EXPECT_TRUE(Log().empty());
  HMODULE lib = LoadLibraryA("entryrecorder");
  ASSERT_TRUE(lib);
  EXPECT_EQ(GetProcAddress(lib, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // A small integer in place of the name pointer stands for an ordinal. It must be refused by its
  // value, since reading address 1 as a string would crash.
  EXPECT_EQ(GetProcAddress(lib, reinterpret_cast<LPCSTR>(uintptr_t{1})), nullptr) << "ordinal";
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(GetModuleHandleA(nullptr));
}

// An entry inside the test, for what can only be seen after the machine ends.
std::vector<std::pair<DWORD, bool>> inProcessCalls;
BOOL WINAPI InProcessEntry(HINSTANCE, DWORD reason, LPVOID reserved) {
  // At process detach, reserved is null for an unload and non-null for the end of the process, so
  // this flag tells the two apart.
  inProcessCalls.emplace_back(reason, reserved != nullptr);
  return TRUE;
}
INT_PTR WINAPI Answer() { return 42; }

TEST(Kernel32LoaderShutdown, LibrariesStillLoadedHearTheProcessEnd) {
  inProcessCalls.clear();
  {
    // The inner scope ends the machine while the driver is still loaded, as nothing frees it. The
    // last entry call is made only then, so the list is compared after the scope.
    sim::Machine m{sim::Machine::Defaults().inProcessModule("driver", InProcessEntry, {{"Answer", Answer}})};
    HMODULE h = LoadLibraryA("driver.dll");
    ASSERT_TRUE(h);
    auto answer = GetProcAddress(h, "Answer");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer(), 42);
    HANDLE t = CreateThread(nullptr, 0, Quiet, nullptr, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
  }
  EXPECT_EQ(inProcessCalls, (std::vector<std::pair<DWORD, bool>>{{DLL_PROCESS_ATTACH, false},
                                                                 {DLL_THREAD_ATTACH, false},
                                                                 {DLL_THREAD_DETACH, false},
                                                                 {DLL_PROCESS_DETACH, true}}));
}

}  // namespace

namespace {

// A driver in miniature: process attach starts a slave thread; the slave idles
// with Sleep(0), or suspends itself, until told to exit; process detach by
// unloading tells it, resumes it if it is suspended, and polls its status
// without any platform call while the loader lock is held.
struct MiniDriver {
  std::atomic<LONG> command{0};  // 1 suspend, 2 exit
  std::atomic<LONG> status{0};   // 1 idle, 4 suspended, 5 exited
  std::atomic<int> slaveAttaches{0};
  std::atomic<int> detachesAtProcessEnd{0};
  HANDLE slave = nullptr;
  DWORD slaveId = 0;
} mini;

DWORD WINAPI MiniSlave(LPVOID) {
  for (;;) {
    switch (mini.command.load()) {
      case 1:
        // Set before the suspension, because a suspended thread can no longer report it. A 4 can
        // therefore be seen shortly before the thread really stops.
        mini.status = 4;
        SuspendThread(GetCurrentThread());  // whoever resumes it sets the next command first
        break;
      // The status has to be set before ExitThread, which does not return. MiniEntry polls it
      // under the loader lock, and the thread's own detach needs that lock, so waiting there for
      // the thread's end would deadlock.
      case 2: mini.status = 5; ExitThread(0);
      default: mini.status = 1; Sleep(0);
    }
  }
}

BOOL WINAPI MiniEntry(HINSTANCE, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      mini.slave = CreateThread(nullptr, 0, MiniSlave, nullptr, 0, &mini.slaveId);
      return mini.slave != nullptr;
    case DLL_THREAD_ATTACH:
      // The id is already filled in here: CreateThread stores it during process attach, and the
      // new thread's attach waits until that is over.
      if (GetCurrentThreadId() == mini.slaveId) ++mini.slaveAttaches;
      return TRUE;
    case DLL_PROCESS_DETACH:
      if (reserved) {
        ++mini.detachesAtProcessEnd;  // the process ends: the slave is gone already
        return TRUE;
      }
      // Must come before the resume. The slave reads the command again when it wakes, and with 1
      // still there it would suspend itself once more and leave the loop below spinning forever.
      mini.command = 2;
      if (mini.status == 4) ResumeThread(mini.slave);
      while (mini.status != 5) {}
      return TRUE;
    default: return TRUE;
  }
}

struct Kernel32MiniDriver : ::testing::TestWithParam<bool> {
  void SetUp() override {
    // mini is shared by all runs of both tests. slave and slaveId need no reset, as the next
    // process attach overwrites them.
    mini.command = 0;
    mini.status = 0;
    mini.slaveAttaches = 0;
    mini.detachesAtProcessEnd = 0;
  }
};

TEST_P(Kernel32MiniDriver, UnloadingEndsTheSlaveThroughItsExitHandshake) {
  const bool suspendFirst = GetParam();
  sim::Machine m{sim::Machine::Defaults().inProcessModule("razazevor", MiniEntry)};
  auto& k32 = m.part<sim::Kernel32State>();
  HMODULE driver = LoadLibraryA("razazevor");
  ASSERT_TRUE(driver);
  while (mini.status != 1) std::this_thread::yield();
  // Status 1 is set only in the slave's own loop, so the attach count is final once it has been
  // seen.
  EXPECT_EQ(mini.slaveAttaches, 1) << "the slave passed its thread attach first";
  if (suspendFirst) {
    // The test waits for the thread state and not for status 4, which is set a moment too early. A
    // resume falling into that gap would be lost and the unload would never finish.
    mini.command = 1;
    while (k32.threadState(mini.slaveId) != sim::Kernel32State::ThreadState::Stopped) std::this_thread::yield();
  }
  EXPECT_TRUE(FreeLibrary(driver));
  // FreeLibrary may return while the slave is still inside ExitThread, as status 5 is set before
  // that call. The exit code and the live thread count are settled only after this wait.
  EXPECT_EQ(WaitForSingleObject(mini.slave, INFINITE), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(mini.slave, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(mini.slave);
  EXPECT_EQ(k32.liveThreads(), 0u);
  EXPECT_TRUE(k32.loadedModules().empty());
}

TEST_P(Kernel32MiniDriver, AtProcessEndTheSlaveIsEndedBeforeTheDetach) {
  const bool suspendFirst = GetParam();
  {
    sim::Machine m{sim::Machine::Defaults().inProcessModule("razazevor", MiniEntry)};
    auto& k32 = m.part<sim::Kernel32State>();
    ASSERT_TRUE(LoadLibraryA("razazevor"));
    while (mini.status != 1) std::this_thread::yield();
    if (suspendFirst) {
      mini.command = 1;
      while (k32.threadState(mini.slaveId) != sim::Kernel32State::ThreadState::Stopped) std::this_thread::yield();
    }
  }
  // Exactly one detach with reserved set. MiniEntry returned before its polling loop, which could
  // not end with the slave gone.
  EXPECT_EQ(mini.detachesAtProcessEnd, 1);
  EXPECT_NE(mini.status, 5) << "the slave never saw an exit command";
}

INSTANTIATE_TEST_SUITE_P(IdleOrSuspended, Kernel32MiniDriver, ::testing::Bool());

}  // namespace

namespace {

std::atomic<int> quietThreadCalls{0};
BOOL WINAPI QuietEntry(HINSTANCE self, DWORD reason, LPVOID) {
  // The result doubles as the attach result, so a failure here would refuse the load and stop the
  // test at its first assertion.
  if (reason == DLL_PROCESS_ATTACH) return DisableThreadLibraryCalls(self);
  if (reason == DLL_THREAD_ATTACH || reason == DLL_THREAD_DETACH) ++quietThreadCalls;
  return TRUE;
}
std::atomic<int> loudThreadCalls{0};
BOOL WINAPI LoudEntry(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_THREAD_ATTACH || reason == DLL_THREAD_DETACH) ++loudThreadCalls;
  return TRUE;
}

TEST(Kernel32LoaderThreadCalls, DisabledForOneLibraryOnly) {
  sim::Machine m{sim::Machine::Defaults().inProcessModule("quiet", QuietEntry).inProcessModule("loud", LoudEntry)};
  // The counters outlive a test run, so they are cleared before either library is loaded.
  quietThreadCalls = loudThreadCalls = 0;
  HMODULE quiet = LoadLibraryA("quiet");
  ASSERT_TRUE(quiet);
  ASSERT_TRUE(LoadLibraryA("loud"));
  HANDLE t = CreateThread(nullptr, 0, Quiet, nullptr, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(quietThreadCalls, 0);
  // One attach and one detach for the single thread.
  EXPECT_EQ(loudThreadCalls, 2);
  // The program's own module is refused, and so is an address that is no module at all.
  EXPECT_FALSE(DisableThreadLibraryCalls(GetModuleHandleA(nullptr)));
  EXPECT_FALSE(DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(&m)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
