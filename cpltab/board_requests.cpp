// Display devices and the requests the tab sends on them.
#include "cpltab/board_requests.h"

#include <cstdio>
#include <cstring>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_extras.h"
#include "miniport/board_registers.h"
#include "miniport/requests.h"

namespace zelvactab {

using zelvac::BoardInfo;

namespace {

// Finds a display device of this board and sends it the miniport's requests. Device calls go
// through the slot table from Devices(), so a replaced slot takes effect for the open, control and
// close steps alike. SendBoardRequest probes for the device, sends one request and closes the
// handle, so nothing stays open between requests. An open that fails becomes null here, which lets
// callers test for null alone.
HANDLE OpenDevice(const char* name) {
  HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

BOOL Control(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
  return DeviceIoControl(device, code, in, inSize, out, outSize, returned, nullptr);
}

}  // namespace

DeviceCalls& Devices() {
  static DeviceCalls calls{OpenDevice, Control, CloseHandle};
  return calls;
}

namespace {

// Zeroes the count first, so a control call that fails without writing it leaves 0 and no stale
// value.
bool Request(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
  *returned = 0;
  return Devices().control(device, code, in, inSize, out, outSize, returned) != 0;
}

// Opens a display device of this board, sends one request, closes it.
bool SendBoardRequest(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
  HANDLE device = OpenDisplayDevice();
  if (!device) return false;
  bool ok = Request(device, code, in, inSize, out, outSize, returned);
  Devices().close(device);
  return ok;
}

}  // namespace

// A short answer is refused as well as a failed one, so deviceId is read only from a complete
// record. The handle stays open either way; closing it is the caller's job.
bool IsThisBoard(HANDLE device) {
  uint32_t zero = 0;
  BoardInfo info{};
  DWORD returned = 0;
  if (!Request(device, zelvac::IOCTL_BOARD_QUERY_INFO, &zero, sizeof zero, &info, sizeof info, &returned) ||
      returned != sizeof info)
    return false;
  switch (info.deviceId) {
    case zelvac::DEVICE_M2100:
    case zelvac::DEVICE_M1200_A:
    case zelvac::DEVICE_M1200_B:
    case zelvac::DEVICE_HEAD_0302: return true;
    default: return false;
  }
}

HANDLE OpenDisplayDevice() {
  if (!Devices().open) return nullptr;
  // The handle returned still has to be closed by the caller through Devices().close; rejected
  // ones are closed in the loop.
  for (int n = 100; n >= 0; --n) {
    char name[24];
    std::snprintf(name, sizeof name, "\\\\.\\Display%d", n);
    HANDLE h = Devices().open(name);
    if (!h) continue;
    // Another board's display device may sit at a higher number.
    if (IsThisBoard(h)) return h;
    Devices().close(h);
  }
  return nullptr;
}

bool SendRegistryValue(const char* name, const uint32_t* value) {
  zelvac::RegistryValueRecord record{};
  // The length of -1 makes the count include the terminator: "Gamma" gives 6, an empty name 1, and
  // a failed conversion 0.
  int n = MultiByteToWideChar(CP_ACP, 0, name, -1, record.name, zelvac::REGISTRY_NAME_BYTES / 2);
  // A name that does not fit the record, or an empty one, would reach the
  // device key's unnamed value: it is not sent.
  if (n <= 1) return false;
  record.nameLength = static_cast<ULONG>(n);
  std::memcpy(record.data, value, sizeof *value);
  record.dataSize = sizeof *value;
  uint32_t status = 0;
  DWORD returned = 0;
  return SendBoardRequest(zelvac::IOCTL_BOARD_SET_REGISTRY_VALUE, &record, sizeof record, &status, sizeof status,
                          &returned);
}

bool QueryBoardChipCount(uint32_t* chips) {
  uint32_t zero = 0;
  BoardInfo info{};
  DWORD returned = 0;
  if (!SendBoardRequest(zelvac::IOCTL_BOARD_QUERY_INFO, &zero, sizeof zero, &info, sizeof info, &returned))
    return false;
  *chips = info.chipCount;
  return true;
}

DWORD ReadMonitorEdid(uint8_t* edid, DWORD size) {
  uint32_t zero = 0;
  DWORD returned = 0;
  if (!SendBoardRequest(zelvac::IOCTL_BOARD_GET_EDID, &zero, sizeof zero, edid, size, &returned)) return 0;
  // Keeps the answer within the buffer, so a caller can use it as a loop bound.
  return returned <= size ? returned : size;
}

}  // namespace zelvactab
