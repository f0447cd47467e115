// HwVidStartIO: every request is looked up in the one request table, its
// buffers checked against the table's minimum lengths, then handed to its
// handler on the caller's head. Codes without an entry end with 87.
#include "miniport/board_discovery.h"
#include "miniport/request_support.h"
#include "miniport/zelvac.h"

namespace zelvac {

namespace {

struct Route {
  RequestEntry entry;
  RequestHandler handler;
};

constexpr Route kRoutes[] = {
#define REQUEST(code, name, minIn, minOut, shortStatus, handler) \
  {{code, #name, static_cast<ULONG>(minIn), static_cast<ULONG>(minOut), shortStatus}, handler},
#include "miniport/requests.def"
#undef REQUEST
};

constexpr size_t kRouteCount = sizeof(kRoutes) / sizeof(kRoutes[0]);

constexpr auto MakeTable() {
  struct Table {
    RequestEntry rows[kRouteCount];
  } t{};
  for (size_t i = 0; i < kRouteCount; ++i) t.rows[i] = kRoutes[i].entry;
  return t;
}
constexpr auto kTable = MakeTable();

}  // namespace

const RequestEntry* RequestTable() { return kTable.rows; }
ULONG RequestCount() { return static_cast<ULONG>(kRouteCount); }

BOOLEAN HwVidStartIO(PVOID hwDeviceExtension, PVIDEO_REQUEST_PACKET packet) {
  auto* ext = static_cast<AdapterExtension*>(hwDeviceExtension);
  ULONG_PTR info = 0;
  VP_STATUS status = ERROR_INVALID_PARAMETER;
  const ULONG head = CallerHead(ext, packet);
  for (const Route& r : kRoutes) {
    if (r.entry.code != packet->IoControlCode) continue;
    // The mode count rebuilds the list first, whatever the buffer.
    if (r.entry.code == IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES) BuildModeList(ext, head);
    const bool inShort =
        r.entry.minInput && (packet->InputBuffer == nullptr || packet->InputBufferLength < r.entry.minInput);
    const bool outShort =
        r.entry.minOutput && (packet->OutputBuffer == nullptr || packet->OutputBufferLength < r.entry.minOutput);
    status = inShort || outShort ? r.entry.shortStatus : r.handler(ext, head, packet, &info);
    break;
  }
  packet->StatusBlock->Status = status;
  packet->StatusBlock->Information = info;
  return TRUE;
}

}  // namespace zelvac
