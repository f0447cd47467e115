// Display devices and the requests the tab sends on them.
#include "cpltab/board_requests.h"

#include <cstdio>

namespace zelvactab {

DeviceCalls& Devices() {
  static DeviceCalls calls{};
  return calls;
}

HANDLE OpenDisplayDevice() {
  if (!Devices().open) return nullptr;
  for (int n = 100; n >= 0; --n) {
    char name[24];
    std::snprintf(name, sizeof name, "\\\\.\\Display%d", n);
    if (HANDLE h = Devices().open(name)) return h;
  }
  return nullptr;
}

bool SendBoardRequest(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize) {
  HANDLE device = OpenDisplayDevice();
  if (!device) return false;
  DWORD returned = 0;
  BOOL ok = Devices().control(device, code, in, inSize, out, outSize, &returned);
  Devices().close(device);
  return ok != 0;
}

}  // namespace zelvactab
