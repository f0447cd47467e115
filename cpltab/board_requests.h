// The display device the tab sends the miniport's requests on, and the
// requests themselves. The records and codes are the miniport's own
// (miniport/requests.h); only this file's source sees them, since the
// kernel's declarations do not mix with advapi32's. The device calls go
// through one slot table (kernel32's calls by default).
#pragma once
#include <cstddef>
#include <cstdint>

#include "win32/win32_types.h"

namespace zelvactab {

// How the tab reaches a display device.
struct DeviceCalls {
  HANDLE (*open)(const char* name);  // null when it does not open
  BOOL (*control)(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
  BOOL (*close)(HANDLE device);
};
// kernel32's CreateFileA, DeviceIoControl and CloseHandle unless replaced.
DeviceCalls& Devices();

// True when the device answers the board-information request as this board.
bool IsThisBoard(HANDLE device);
// "\\.\Display100" down to "\\.\Display0": the first that opens and is
// this board, or null.
HANDLE OpenDisplayDevice();

// IOCTL_BOARD_SET_REGISTRY_VALUE: the ANSI name converted to UTF-16, four
// data bytes. True when the miniport stored it; an empty name or one of more
// than 49 characters is not sent and answers false.
bool SendRegistryValue(const char* name, const uint32_t* value);
// IOCTL_BOARD_QUERY_INFO: the 3D-RAM chip count; false when the request failed.
bool QueryBoardChipCount(uint32_t* chips);
// IOCTL_BOARD_GET_EDID into a buffer of `size` bytes (1024 as the tab asks);
// the bytes answered, 0 when the request failed.
DWORD ReadMonitorEdid(uint8_t* edid, DWORD size);
constexpr DWORD kEdidBufferSize = 1024;

}  // namespace zelvactab
