// The calling process of a request, the head its handle selected and what it was handed.
#include "miniport/request_support.h"
#include "ntoskrnl/ntddk.h"

namespace zelvac {

PVOID CallingProcess() { return PsGetCurrentProcess(); }
bool FromUserMode() { return ExGetPreviousMode() == UserMode; }

// A user-mode selection belongs to the handle it came through; the display
// driver's kernel-mode requests (no file object) keep the adapter's own.
ULONG CallerHead(AdapterExtension* ext, PVIDEO_REQUEST_PACKET packet) {
  ULONG head = ext->header.selectedHead;
  const PVOID file = FromUserMode() ? VideoPortGetRequestFileObject(packet) : nullptr;
  if (file)
    for (const CallerSelection& s : ext->callers.selections)
      if (s.fileObject == file) head = s.head;
  return head < ext->header.headCount && head < MAX_HEADS ? head : 0;
}

namespace {
// A closed handle's selection goes with it, so that its slot serves the next
// handle (the port tells the miniport when a file object is closed).
VOID CallerFileObjectClosed(PVOID hwDeviceExtension, PVOID fileObject) {
  auto* ext = static_cast<AdapterExtension*>(hwDeviceExtension);
  for (CallerSelection& s : ext->callers.selections)
    if (s.fileObject == fileObject) s = CallerSelection{};
}
}  // namespace

bool SelectCallerHead(AdapterExtension* ext, PVIDEO_REQUEST_PACKET packet, ULONG head) {
  const PVOID me = FromUserMode() ? VideoPortGetRequestFileObject(packet) : nullptr;
  if (!me) {
    ext->header.selectedHead = head;
    return true;
  }
  CallerSelection* free = nullptr;
  for (CallerSelection& s : ext->callers.selections) {
    if (s.fileObject == me) {
      s.head = head;
      return true;
    }
    if (!s.fileObject && !free) free = &s;
  }
  if (!free) return false;
  // Keeping state for a handle: hear of its close.
  VideoPortSetFileObjectClosedRoutine(ext, CallerFileObjectClosed);
  *free = CallerSelection{me, head};
  return true;
}

bool RecordHandedOut(AdapterExtension* ext, ULONG kind, ULONG head, PVOID process, PVOID descriptor, PVOID address,
                     ULONG detail) {
  for (HandedOut& h : ext->callers.handedOut)
    if (h.kind == 0) {
      h = HandedOut{kind, head, process, descriptor, address, detail};
      return true;
    }
  return false;
}

HandedOut* FindHandedOut(AdapterExtension* ext, ULONG kind, ULONG head, PVOID process, PVOID address) {
  for (HandedOut& h : ext->callers.handedOut)
    if (h.kind == kind && h.head == head && h.process == process && h.address == address) return &h;
  return nullptr;
}

}  // namespace zelvac
