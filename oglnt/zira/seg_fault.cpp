// Fatal internal errors of the pipeline library.
#include "oglnt/zira/seg_fault.h"

#include <cstdarg>
#include <cstdio>

#include "kernel32/kernel32.h"

namespace {

// Both formatted errors share one helper that never returns: it sends the text to the debugger
// output before the exit box shows it.
constexpr int FATAL_EXIT_CODE = 666;
constexpr int ERROR_MESSAGE_BYTES = 2000;

[[noreturn]] void endWithMessage(const char* format, va_list args) {
  char message[ERROR_MESSAGE_BYTES];
  // Longer text is cut to 1999 characters plus the terminating null.
  std::vsnprintf(message, sizeof message, format, args);
  OutputDebugStringA(message);
  FatalAppExitA(0, message);
}

}  // namespace

void warpfSegFaultMe() {
  OutputDebugStringA("Entering warpfSegFaultMe on purpose to commit suicide.\n");
  if (IsDebuggerPresent()) {
    DebugBreak();
    // Reached when the debugger resumes past the break, so the process still ends.
    FatalExit(FATAL_EXIT_CODE);
  }
  FatalAppExitA(0, "Zira Suicide in warpfSegFaultMe");
}

void warpfSetError(GLContext*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  endWithMessage(format, args);
}

void warpfImplementationError(GLContext*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  endWithMessage(format, args);
}

void warpfNop() {}
