// Debugger output and the ways a process ends itself. Each call is recorded
// in the machine's diagnostics log; the ones that end the process also write
// what happened to stderr first, since the log ends with the process.
#include <cstdio>
#include <cstdlib>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_internal.h"

using namespace sim::k32;
using Record = sim::Kernel32State::DiagnosticRecord;

namespace {
// Process exit statuses (the low byte is what the host keeps): an unhandled
// breakpoint ends with STATUS_BREAKPOINT, FatalAppExitA with a status of its own.
constexpr int kBreakpointExitStatus = static_cast<int>(0x80000003u & 0xFF);
constexpr int kFatalAppExitStatus = 0xFF;

void Log(Impl& k, Record record) {
  std::lock_guard lock(k.mu);
  k.diagnostics.push_back(std::move(record));
}

[[noreturn]] void EndProcess(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
}  // namespace

VOID WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
  Impl& k = State();
  Checkpoint(k);
  if (!lpOutputString) return;
  Log(k, Record{Record::Kind::DebugString, lpOutputString});
}

BOOL WINAPI IsDebuggerPresent() {
  Impl& k = State();
  Checkpoint(k);
  return k.config.debuggerPresent ? TRUE : FALSE;
}

VOID WINAPI DebugBreak() {
  Impl& k = State();
  Checkpoint(k);
  Log(k, Record{Record::Kind::Break, "DebugBreak"});
  if (k.config.debuggerPresent) return;  // the debugger takes the break and lets the thread go on
  std::fprintf(stderr, "kernel32: DebugBreak with no debugger attached: the process ends\n");
  EndProcess(kBreakpointExitStatus);
}

VOID WINAPI FatalExit(int ExitCode) {
  Impl& k = State();
  Log(k, Record{Record::Kind::FatalExit, "FatalExit", ExitCode});
  std::fprintf(stderr, "kernel32: FatalExit(%d)\n", ExitCode);
  EndProcess(ExitCode);
}

VOID WINAPI FatalAppExitA(UINT uAction, LPCSTR lpMessageText) {
  Impl& k = State();
  const char* text = lpMessageText ? lpMessageText : "";
  Log(k, Record{Record::Kind::FatalAppExit, text, static_cast<int32_t>(uAction)});
  std::fprintf(stderr, "kernel32: FatalAppExitA: %s\n", text);
  EndProcess(kFatalAppExitStatus);
}
