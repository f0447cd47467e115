// Fatal internal errors of the pipeline library. None of the driver's
// operations reaches them; they end the process.
#pragma once

struct GLContext;

// Ends the process on purpose: a debug message, then with a debugger attached
// a break into it and exit code 666, otherwise the application-exit box.
[[noreturn]] void warpfSegFaultMe();

// Format a message and end the process.
[[noreturn]] void warpfSetError(GLContext* gc, const char* format, ...);
[[noreturn]] void warpfImplementationError(GLContext* gc, const char* format, ...);

void warpfNop();
