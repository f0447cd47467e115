// The standard video requests the display driver needs.
#include "miniport/board_discovery.h"
#include "miniport/request_support.h"
#include "miniport/rgb640.h"

namespace zelvac {

// The mode requests are in mode_requests.cpp.

VP_STATUS ResetDevice(AdapterExtension*, ULONG, PVIDEO_REQUEST_PACKET, ULONG_PTR*) { return NO_ERROR; }

VP_STATUS SetColorRegistersRequest(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  // The entry count in the header is the caller's word, so the real length of the input is passed
  // with it.
  return SetColorRegisters(Head(ext, head), p->InputBuffer, p->InputBufferLength);
}

VP_STATUS SetPowerManagement(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  SetPowerState(Head(ext, head), GetRecord<VideoPowerManagement>(p));
  return NO_ERROR;
}

VP_STATUS GetPowerManagement(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  *info = GetPowerState(Head(ext, head), p->OutputBuffer);
  return NO_ERROR;
}

// A view of the frame buffer (aperture 3) mapped into the given process.
VP_STATUS ShareVideoMemory(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  const HeadExtension& h = Head(ext, head);
  const VideoShareMemory in = GetRecord<VideoShareMemory>(p);
  // With a length of 0x1000 and an offset of 0xF00, 0x100 bytes remain, so a size of 0x200 is
  // refused. The offset is tested first, which keeps the subtraction from wrapping.
  const ApertureEntry& fb = h.apertures[AP_ENTRY_FB];
  // The view must lie inside the aperture; offset + size is never formed.
  if (in.viewOffset > fb.length || in.viewSize > fb.length - in.viewOffset || in.viewSize == 0)
    return ERROR_INVALID_PARAMETER;
  PHYSICAL_ADDRESS at{};
  // Widened before the addition so that the sum is not cut to 32 bits.
  at.QuadPart = static_cast<LONGLONG>(fb.physicalAddress) + in.viewOffset;
  ULONG length = in.viewSize;
  ULONG space = VIDEO_MEMORY_SPACE_MEMORY | VIDEO_MEMORY_SPACE_USER_MODE;
  // In and out: VideoPortMapMemory takes the target process handle here and replaces it with the
  // mapped address.
  PVOID address = in.processHandle;
  VP_STATUS st = VideoPortMapMemory(ext, at, &length, &space, &address);
  if (st != NO_ERROR) return st;
  // Recorded under the handle the caller passed, not under CallingProcess, so UnshareVideoMemory
  // must be given the same handle value. Without a record the view is unmapped again.
  if (!RecordHandedOut(ext, HANDED_SHARED_VIEW, head, in.processHandle, nullptr, address, length)) {
    VideoPortUnmapMemory(ext, address, in.processHandle);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  VideoShareMemoryInformation out{in.viewOffset, length, address};
  std::memcpy(p->OutputBuffer, &out, sizeof(out));
  *info = sizeof(out);
  return NO_ERROR;
}

VP_STATUS UnshareVideoMemory(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  const VideoShareMemory in = GetRecord<VideoShareMemory>(p);
  HandedOut* rec = FindHandedOut(ext, HANDED_SHARED_VIEW, head, in.processHandle, in.requestedAddress);
  if (!rec) return ERROR_INVALID_PARAMETER;
  VP_STATUS st = VideoPortUnmapMemory(ext, in.requestedAddress, in.processHandle);
  // The record is cleared only once the view is gone; after a failed unmap the caller can try
  // again.
  if (st == NO_ERROR) *rec = HandedOut{};
  return st;
}

}  // namespace zelvac
