// kernel32's environment, last error and system information.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"

namespace {

using Record = sim::Kernel32State::DiagnosticRecord;

// Checks the simulated kernel32 calls for environment variables, last error, system information,
// sleeping, debug output and ending the process. Each test builds its own sim::Machine from
// Defaults() plus the settings it needs, then makes plain Win32 calls, which name no machine and
// so act on the one alive at that moment. What those calls cannot show or change is reached
// through m.part<sim::Kernel32State>(). Calls that end the process run inside EXPECT_EXIT with a
// machine built in the child, and are judged by exit code and error output.
TEST(Kernel32Environment, BufferRulesFollowWin32) {
  sim::Machine m{sim::Machine::Defaults().environmentVariable("CW_KT_FACTOR", "1.5").environmentVariable("EMPTY", "")};
  struct Case {
    const char* shows;
    const char* name;
    DWORD size;
    DWORD answer;
    const char* buffer;  // what the buffer holds afterwards
    DWORD error;         // last error afterwards (set to 0xDEAD before)
  };
  const Case cases[] = {
      {"room for value and zero: the length", "CW_KT_FACTOR", 16, 3, "1.5", 0xDEAD},
      {"exactly the length and zero", "CW_KT_FACTOR", 4, 3, "1.5", 0xDEAD},
      {"no room for the zero: the size needed", "CW_KT_FACTOR", 3, 4, "xxxxxxx", 0xDEAD},
      {"no buffer at all: the size needed", "CW_KT_FACTOR", 0, 4, "xxxxxxx", 0xDEAD},
      {"names compare without case", "cw_kt_factor", 16, 3, "1.5", 0xDEAD},
      {"absent", "VR_CLAMP_YON_BOUNDARY", 16, 0, "xxxxxxx", ERROR_ENVVAR_NOT_FOUND},
      {"empty value: 0 with no error", "EMPTY", 16, 0, "", ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    // The sizes in the table are only what the call is told and may exceed these 8 bytes, so a
    // value added there must fit in 8 with its zero.
    char buffer[8];
    // The x's tell a buffer left alone from one that got a lone zero: an absent name keeps them,
    // an empty value turns them into "".
    std::strcpy(buffer, "xxxxxxx");
    SetLastError(0xDEAD);
    EXPECT_EQ(GetEnvironmentVariableA(c.name, buffer, c.size), c.answer);
    EXPECT_STREQ(buffer, c.buffer);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A null buffer is a size query only with size 0, which gives 3 characters + 1 zero = 4. With a
  // size claimed it is an error.
  EXPECT_EQ(GetEnvironmentVariableA("CW_KT_FACTOR", nullptr, 0), 4u);
  EXPECT_EQ(GetEnvironmentVariableA("CW_KT_FACTOR", nullptr, 8), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  auto& k32 = m.part<sim::Kernel32State>();
  k32.setEnvironmentVariable("Vr_Clamp_Yon_Boundary", "1");
  char buffer[8];
  EXPECT_EQ(GetEnvironmentVariableA("VR_CLAMP_YON_BOUNDARY", buffer, sizeof buffer), 1u);
  k32.removeEnvironmentVariable("VR_CLAMP_YON_BOUNDARY");
  EXPECT_EQ(GetEnvironmentVariableA("VR_CLAMP_YON_BOUNDARY", buffer, sizeof buffer), 0u);
}

DWORD WINAPI SetsItsOwnError(LPVOID) {
  SetLastError(ERROR_ACCESS_DENIED);
  return GetLastError();
}

TEST(Kernel32Environment, LastErrorBelongsToTheThread) {
  sim::Machine m{sim::Machine::Defaults()};
  // This value must also survive the successful thread calls below, so none of them may reset the
  // caller's last error.
  SetLastError(ERROR_INVALID_PARAMETER);
  HANDLE t = CreateThread(nullptr, 0, SetsItsOwnError, nullptr, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  CloseHandle(t);
  EXPECT_EQ(code, ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Kernel32Environment, SystemInfoReportsTheConfiguredProcessors) {
  struct Case {
    uint32_t mask;
    DWORD count;
  };
  // 0x5 has a gap: bits 0 and 2 make 2 processors, so the count follows the bits set and not the
  // highest one.
  for (const Case c : {Case{0x1, 1}, Case{0x3, 2}, Case{0x7, 3}, Case{0xF, 4}, Case{0x5, 2}}) {
    SCOPED_TRACE(c.mask);
    sim::Machine m{sim::Machine::Defaults().processors(c.mask)};
    SYSTEM_INFO info;
    // The fill makes a checked field that GetSystemInfo leaves unwritten differ from the expected
    // value.
    std::memset(&info, 0xCC, sizeof info);
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwActiveProcessorMask, c.mask);
    EXPECT_EQ(info.dwNumberOfProcessors, c.count);
    EXPECT_EQ(info.dwPageSize, 4096u);
    EXPECT_EQ(info.wProcessorArchitecture, 0u);
    EXPECT_EQ(info.dwAllocationGranularity, 0x10000u);
  }
}

TEST(Kernel32Environment, SleepAdvancesSimulatedTimeOnly) {
  sim::Machine m{sim::Machine::Defaults()};
  auto& k32 = m.part<sim::Kernel32State>();
  Sleep(0);
  Sleep(250);
  Sleep(86400000);  // a day passes at once
  EXPECT_EQ(k32.tickCount(), 250u + 86400000u);
}

TEST(Kernel32Diagnostics, DebugOutputAndABreakWithADebuggerAreRecorded) {
  sim::Machine m{sim::Machine::Defaults().debugger(true)};
  auto& k32 = m.part<sim::Kernel32State>();
  EXPECT_TRUE(IsDebuggerPresent());
  OutputDebugStringA("Entering warpfSegFaultMe on purpose to commit suicide.\n");
  // A null string leaves no record, so three calls give two entries.
  OutputDebugStringA(nullptr);
  DebugBreak();
  auto log = k32.diagnostics();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].kind, Record::Kind::DebugString);
  EXPECT_EQ(log[0].text, "Entering warpfSegFaultMe on purpose to commit suicide.\n");
  EXPECT_EQ(log[1].kind, Record::Kind::Break);
  EXPECT_EQ(k32.debugStrings().size(), 1u);
}

TEST(Kernel32Diagnostics, TheFatalCallsEndTheProcess) {
  EXPECT_EXIT(
      {
        sim::Machine m{sim::Machine::Defaults()};
        FatalAppExitA(0, "Zira Suicide in warpfSegFaultMe");
      },
      ::testing::ExitedWithCode(255), "FatalAppExitA: Zira Suicide in warpfSegFaultMe");
  // With a debugger attached the break returns and FatalExit is reached. The exit status keeps
  // only the low 8 bits: 666 & 0xFF = 154.
  EXPECT_EXIT(
      {
        sim::Machine m{sim::Machine::Defaults().debugger(true)};
        DebugBreak();
        FatalExit(666);
      },
      ::testing::ExitedWithCode(666 & 0xFF), "FatalExit\\(666\\)");
  EXPECT_EXIT(
      {
        sim::Machine m{sim::Machine::Defaults()};
        EXPECT_FALSE(IsDebuggerPresent());
        DebugBreak();
      },
      ::testing::ExitedWithCode(3), "DebugBreak with no debugger attached");
}

}  // namespace
