// What the request handlers share: the handler shape, word access to the
// packet's buffers, the calling process and its records.
#pragma once
#include <cstring>

#include "miniport/requests.h"

namespace zelvac {

using RequestHandler = VP_STATUS (*)(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info);

#define REQUEST(code, name, minIn, minOut, shortStatus, handler) \
  VP_STATUS handler(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info);
#include "miniport/requests.def"
#undef REQUEST

inline void PutWord(PVIDEO_REQUEST_PACKET p, ULONG index, ULONG value) {
  std::memcpy(static_cast<UCHAR*>(p->OutputBuffer) + 4 * index, &value, sizeof(value));
}
inline ULONG GetWord(PVIDEO_REQUEST_PACKET p, ULONG index) {
  ULONG v;
  std::memcpy(&v, static_cast<const UCHAR*>(p->InputBuffer) + 4 * index, sizeof(v));
  return v;
}
template <typename T>
T GetRecord(PVIDEO_REQUEST_PACKET p) {
  T r;
  std::memcpy(&r, p->InputBuffer, sizeof(r));
  return r;
}

// The caller of the current request: its process and whether it came from
// user mode (a DeviceIoControl) or from the display driver in the kernel.
PVOID CallingProcess();
bool FromUserMode();

// The head the caller's requests act on.
ULONG CallerHead(AdapterExtension* ext, PVIDEO_REQUEST_PACKET packet);
bool SelectCallerHead(AdapterExtension* ext, PVIDEO_REQUEST_PACKET packet, ULONG head);

// Records of what a user-mode caller was handed.
bool RecordHandedOut(AdapterExtension* ext, ULONG kind, ULONG head, PVOID process, PVOID descriptor, PVOID address,
                     ULONG detail);
// The record of what the process was handed at that address, or null.
HandedOut* FindHandedOut(AdapterExtension* ext, ULONG kind, ULONG head, PVOID process, PVOID address);

// A 32-bit access inside a region of the given length.
inline bool WordInside(ULONG offset, ULONG length) {
  return offset <= length && length - offset >= 4 && (offset & 3) == 0;
}

}  // namespace zelvac
