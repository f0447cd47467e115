// Request codes the miniport serves and the records that cross with them.
#pragma once
#include "miniport/adapter_extension.h"

namespace zelvac {

// Private codes: device type 0x23, buffered transfer, any access.
constexpr ULONG BoardRequestCode(ULONG function) { return (0x23u << 16) | (function << 2); }

#define REQUEST(code, name, minIn, minOut, shortStatus, handler) constexpr ULONG name = code;
#include "miniport/requests.def"
#undef REQUEST

// Input of IOCTL_BOARD_MAP_BUFFER.
struct MapBufferRequest {
  ULONG callerWord;
  ULONG owner;
  ULONG size;
  ULONG poolReference;  // not handed back: kernel addresses stay in the kernel
};
static_assert(sizeof(MapBufferRequest) == 16);

constexpr ULONG MODE_RECORD_SIZE = 80;  // VIDEO_MODE_INFORMATION

}  // namespace zelvac
