// The calling process of a request, the head it selected and what it was handed.
#include "miniport/request_support.h"
#include "ntoskrnl/ntddk.h"

namespace zelvac {

PVOID CallingProcess() { return PsGetCurrentProcess(); }
bool FromUserMode() { return ExGetPreviousMode() == UserMode; }

ULONG CallerHead(AdapterExtension* ext) {
  ULONG head = ext->header.selectedHead;
  if (FromUserMode()) {
    const PVOID me = CallingProcess();
    for (const CallerSelection& s : ext->callers.selections)
      if (s.process == me) head = s.head;
  }
  return head < ext->header.headCount && head < MAX_HEADS ? head : 0;
}

bool SelectCallerHead(AdapterExtension* ext, ULONG head) {
  if (!FromUserMode()) {
    ext->header.selectedHead = head;
    return true;
  }
  const PVOID me = CallingProcess();
  CallerSelection* free = nullptr;
  for (CallerSelection& s : ext->callers.selections) {
    if (s.process == me) {
      s.head = head;
      return true;
    }
    if (!s.process && !free) free = &s;
  }
  if (!free) return false;
  *free = CallerSelection{me, head};
  return true;
}

bool RecordHandedOut(AdapterExtension* ext, ULONG kind, ULONG head, PVOID process, PVOID descriptor,
                     PVOID address, ULONG detail) {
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
