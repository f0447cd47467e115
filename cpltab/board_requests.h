// The tab's side of the miniport's requests: the codes it sends, the record
// of a registry write, and the device it sends them on. The device calls go
// through one slot table so that the tab reaches the display device through
// kernel32's CreateFileA/DeviceIoControl once kernel32 carries them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "win32/win32_types.h"

namespace zelvactab {

constexpr DWORD IOCTL_BOARD_QUERY_INFO = 0x2324DC;
constexpr DWORD IOCTL_BOARD_SET_REGISTRY_VALUE = 0x232508;
constexpr DWORD IOCTL_BOARD_GET_EDID = 0x232514;

// The tab's copy of the miniport's registry-write record, until the
// miniport's request records are shared with the tab.
struct RegistryValueRecord {
  WCHAR valueName[50];  // NUL-terminated, at most 49 characters
  uint32_t nameLength;  // characters with the NUL; not used by the miniport
  uint8_t data[100];
  uint32_t dataSize;    // at most 100
};
static_assert(sizeof(RegistryValueRecord) == 208);

constexpr DWORD kBoardInfoSize = 212;
constexpr size_t kBoardInfoChipCountWord = 13;  // 3D-RAM chips
constexpr DWORD kEdidBufferSize = 1024;

// How the tab reaches a display device.
struct DeviceCalls {
  HANDLE (*open)(const char* name);  // null when it does not open
  BOOL (*control)(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
  BOOL (*close)(HANDLE device);
};
// Null slots: no display device opens.
DeviceCalls& Devices();

// "\\.\Display100" down to "\\.\Display0": the first that opens, or null.
HANDLE OpenDisplayDevice();
// Opens a display device, sends one request, closes it.
bool SendBoardRequest(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize);

}  // namespace zelvactab
