// The slave geometry thread: its thread procedure and command loop.
#pragma once
#include "win32/win32_types.h"

// The thread procedure of a slave geometry thread; the parameter is the
// ThreadGlobalStorage it joins. It ends only by MT_CMD_EXIT (or when its own
// set-up fails, after handing the storage back to one geometry thread).
DWORD WINAPI mtfSlaveThreadMainLoop(LPVOID storage);
