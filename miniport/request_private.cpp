// The first private set: buffers, apertures, board information, heads,
// registry values, EDID and the OpenGL driver registration.
#include <string>

#include "miniport/board_discovery.h"
#include "miniport/dma_memory.h"
#include "miniport/mode_set.h"
#include "miniport/registry_settings.h"
#include "miniport/request_support.h"
#include "miniport/rgb640.h"
#include "ntoskrnl/ntddk.h"

namespace zelvac {

namespace {

// A buffer handed to a process: recorded, and its memory descriptor kept in
// the kernel when the caller is in user mode.
VP_STATUS HandOutBuffer(AdapterExtension* ext, ULONG head, ULONG kind, UserBufferRecord& out, PVIDEO_REQUEST_PACKET p,
                        ULONG_PTR* info) {
  HeadExtension& h = Head(ext, head);
  // The buffer is recorded before anything reaches the caller, because TakeBackBuffer only frees
  // what FindHandedOut can match. If no record can be made, the buffer is freed at once and the
  // output stays unwritten, so no process holds memory that could not be given back.
  if (!RecordHandedOut(ext, kind, head, CallingProcess(), out.memoryDescriptor, out.address, out.size)) {
    FreePoolChunkOrBuffer(h, &out);
    return ERROR_INVALID_PARAMETER;
  }
  // This must follow the recording: the record keeps the real descriptor, and TakeBackBuffer puts
  // it back before freeing. Clearing it earlier would lose it.
  if (FromUserMode()) out.memoryDescriptor = nullptr;
  std::memcpy(p->OutputBuffer, &out, sizeof(out));
  // Counts both buffer kinds of this head. QueryInfo reports it and TakeBackBuffer lowers it.
  ++h.mappedBufferCount;
  *info = sizeof(UserBufferRecord);
  return NO_ERROR;
}

// Releases a buffer the calling process was handed by a request of that kind.
VP_STATUS TakeBackBuffer(AdapterExtension* ext, ULONG head, ULONG kind, PVIDEO_REQUEST_PACKET p) {
  HeadExtension& h = Head(ext, head);
  UserBufferRecord rec = GetRecord<UserBufferRecord>(p);
  // The match needs the same kind, head, process and address. A buffer from DiagAllocBuffer
  // therefore cannot be released through UnmapBuffer, and a caller that has since selected another
  // head must switch back first.
  HandedOut* given = FindHandedOut(ext, kind, head, CallingProcess(), rec.address);
  // For buffers the detail is the size given at hand-out, so the caller must return the record
  // with its size unchanged.
  if (!given || given->detail != rec.size) return ERROR_INVALID_PARAMETER;
  // A user-mode caller never saw the descriptor; a kernel-mode one gives back what it got.
  const PVOID expected = FromUserMode() ? nullptr : given->memoryDescriptor;
  if (rec.memoryDescriptor != expected) return ERROR_INVALID_PARAMETER;
  // The free routines work from this record, so the descriptor withheld from a user-mode caller is
  // restored from the kernel's copy.
  rec.memoryDescriptor = given->memoryDescriptor;
  const BOOLEAN freed = kind == HANDED_BUFFER ? FreePoolChunkOrBuffer(h, &rec) : FreeUserContiguousBuffer(h, &rec);
  // A failed free leaves the hand-out record and the count as they were, so the buffer is still
  // known and the release can be tried again.
  if (!freed) return ERROR_INVALID_PARAMETER;
  *given = HandedOut{};
  // The count is unsigned; lowering it from 0 would wrap to 0xFFFFFFFF.
  if (h.mappedBufferCount) --h.mappedBufferCount;
  return NO_ERROR;
}

// The aperture bit and the table entries it maps.
struct ApertureBit {
  // Tested against the masks in the request and in the answer.
  ULONG bit;
  // Index into both the head's apertures and the views of the record.
  ULONG entry;
};
// MapApertures and UnmapApertures both walk this table, so a bit not listed here is ignored by
// both. AP_ENTRY_FB_WINDOW_VIEW has no row because its view is derived from the AP_ENTRY_FB_WINDOW
// mapping.
constexpr ApertureBit kApertureBits[] = {
    {APERTURE_WINDOW, AP_ENTRY_WINDOW},       {APERTURE_REGISTERS, AP_ENTRY_REGISTERS},
    {APERTURE_FB_WINDOW, AP_ENTRY_FB_WINDOW}, {APERTURE_FB, AP_ENTRY_FB},
    {APERTURE_TEXTURE, AP_ENTRY_TEXTURE},
};

}  // namespace

// A chunk from the owner's pool is tried first, and a contiguous buffer is allocated only if that
// fails. poolFlag tells the caller, and later the free routine, which of the two it was.
VP_STATUS MapBuffer(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  HeadExtension& h = Head(ext, head);
  const MapBufferRequest in = GetRecord<MapBufferRequest>(p);  // before the output overwrites a shared buffer
  UserBufferRecord out{};
  // Read now because HandOutBuffer later overwrites the whole output with the record, this word
  // included.
  std::memcpy(&out.callerWord, p->OutputBuffer, sizeof(out.callerWord));  // the caller's word stays
  if (in.size == 0) return ERROR_INVALID_PARAMETER;
  if (AllocPoolChunkToProcess(h, &out, in.owner, in.size)) {
    out.poolFlag = 1;
  } else if (AllocUserContiguousBuffer(h, &out, in.size, FALSE, h.boardClass == BOARD_CLASS_ACCEPTED)) {
    out.poolFlag = 0;
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  return HandOutBuffer(ext, head, HANDED_BUFFER, out, p, info);
}

VP_STATUS UnmapBuffer(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  return TakeBackBuffer(ext, head, HANDED_BUFFER, p);
}

VP_STATUS SetDisplayEnableRequest(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  SetDisplayEnable(ext, head, static_cast<const UCHAR*>(p->InputBuffer)[0]);
  return NO_ERROR;
}

VP_STATUS QueryFilter(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  const FilterAnswer answer{Head(ext, head).FilterSelect, Head(ext, head).FilterWidth};
  std::memcpy(p->OutputBuffer, &answer, sizeof(answer));
  *info = sizeof(answer);
  return NO_ERROR;
}

VP_STATUS QueryHeadRecord(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  CommandBufferRecord rec = Head(ext, head).commandBuffer;
  if (FromUserMode()) {  // the command buffer lives in system space: its addresses stay there
    rec.memoryDescriptor = nullptr;
    rec.address = nullptr;
  }
  std::memcpy(p->OutputBuffer, &rec, sizeof(rec));
  *info = sizeof(CommandBufferRecord);
  return NO_ERROR;
}

// Refreshes the changing fields in the head's stored boardInfo and then copies all of it. Fields
// not set here keep their earlier value, such as chosenApplication, which QueryChosenApplication
// stores.
VP_STATUS QueryInfo(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  HeadExtension& h = Head(ext, head);
  BoardInfo& b = h.boardInfo;
  b.deviceId = h.deviceId;
  // Only the low byte is the revision: 0x030000A1 gives 0xA1.
  b.revisionId = h.revisionAndClass & 0xFF;
  b.reservedBoardWord0 = 0;
  b.reservedBoardWord1 = 0;
  b.boardClass = BOARD_CLASS_ACCEPTED;
  b.mappedBufferCount = h.mappedBufferCount;
  b.attributeFlags = h.attributeFlags;
  std::memcpy(p->OutputBuffer, &b, sizeof(b));
  *info = sizeof(BoardInfo);
  return NO_ERROR;
}

VP_STATUS SelectHead(AdapterExtension* ext, ULONG, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  const ULONG index = GetWord(p, 0);
  // Indexes start at 0, so with a headCount of 2 only 0 and 1 pass.
  if (index >= ext->header.headCount) return ERROR_INVALID_PARAMETER;
  return SelectCallerHead(ext, p, index) ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

VP_STATUS QueryHeadCount(AdapterExtension* ext, ULONG, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  PutWord(p, 0, ext->header.headCount);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS MapApertures(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  const HeadExtension& h = Head(ext, head);
  // Apertures the head lacks are dropped without an error: a request of 7 on a head with mask 5
  // leaves 5. The caller learns what it got from the mask in the answer.
  const ULONG wanted = GetWord(p, 0) & h.apertureMask;
  // Zeroed so that views which are not mapped go back as null addresses instead of stale stack
  // contents.
  ApertureMapRecord out{};
  VP_STATUS status = NO_ERROR;
  for (const ApertureBit& a : kApertureBits) {
    if (!(wanted & a.bit)) continue;
    const ApertureEntry& e = h.apertures[a.entry];
    PHYSICAL_ADDRESS at{};
    at.QuadPart = e.physicalAddress;
    ULONG length = e.length;
    ULONG space = VIDEO_MEMORY_SPACE_MEMORY | VIDEO_MEMORY_SPACE_USER_MODE;
    PVOID address = nullptr;  // the calling process
    if (VideoPortMapMemory(ext, at, &length, &space, &address) != NO_ERROR) {
      // One failure does not stop the loop. Apertures mapped before or after it stay mapped and
      // are listed in the answer, even though the status returned is an error.
      status = ERROR_NOT_ENOUGH_MEMORY;
      continue;
    }
    // Here the detail is the table entry, which UnmapApertures compares. A mapping that cannot be
    // recorded is undone, since it could not be released by request later.
    if (!RecordHandedOut(ext, HANDED_APERTURE, head, CallingProcess(), nullptr, address, a.entry)) {
      VideoPortUnmapMemory(ext, address, nullptr);
      status = ERROR_NOT_ENOUGH_MEMORY;
      continue;
    }
    out.mask |= a.bit;
    out.views[a.entry] = ApertureView{e.physicalAddress, length, address};
    // The second view shares the address of the first and differs in physical address and length.
    // It has no mapping or record of its own, so unmapping the window ends both.
    if (a.entry == AP_ENTRY_FB_WINDOW)
      out.views[AP_ENTRY_FB_WINDOW_VIEW] =
          ApertureView{h.apertures[AP_ENTRY_FB_WINDOW_VIEW].physicalAddress, APERTURE2_VIEW_LENGTH, address};
  }
  out.textureMemorySize = h.textureMemorySize;
  std::memcpy(p->OutputBuffer, &out, sizeof(out));
  *info = sizeof(ApertureMapRecord);
  return status;
}

VP_STATUS UnmapApertures(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  const ApertureMapRecord in = GetRecord<ApertureMapRecord>(p);
  ULONG failed = 0;
  // Each aperture is released on its own; a failure only sets its bit, and the rest are still
  // tried.
  for (const ApertureBit& a : kApertureBits) {
    if (!(in.mask & a.bit)) continue;
    PVOID address = in.views[a.entry].address;
    HandedOut* given = FindHandedOut(ext, HANDED_APERTURE, head, CallingProcess(), address);
    // The order matters: the unmap call is reached only after the address proves to be this
    // process's mapping of this very entry. An address handed out for one aperture but sent under
    // another's bit is refused.
    if (!given || given->detail != a.entry || VideoPortUnmapMemory(ext, address, nullptr) != NO_ERROR) {
      failed |= a.bit;
      continue;
    }
    *given = HandedOut{};
  }
  PutWord(p, 0, failed);
  *info = 4;  // the one word written
  return failed ? ERROR_INVALID_PARAMETER : NO_ERROR;
}

VP_STATUS QueryResetFlag(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  PutWord(p, 0, Head(ext, head).resetFlag);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS SetRegistryValue(AdapterExtension* ext, ULONG, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  RegistryValueRecord rec = GetRecord<RegistryValueRecord>(p);
  // The name field holds 50 characters, and a NUL must be among them, because the registry call
  // below gets no length for the name.
  bool terminated = false;
  for (WCHAR c : rec.name) terminated = terminated || c == 0;
  // An empty name would address the key's unnamed value: refused with the
  // names that do not end inside the record.
  if (!terminated || rec.name[0] == 0 || rec.dataSize > REGISTRY_DATA_BYTES) return ERROR_INVALID_PARAMETER;
  return VideoPortSetRegistryParameters(ext, rec.name, rec.data, rec.dataSize);
}

VP_STATUS ToggleOnVsyncRequest(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  ToggleOnVsync(Head(ext, head), static_cast<const UCHAR*>(p->InputBuffer)[0] != 0);
  return NO_ERROR;
}

VP_STATUS QueryChosenApplication(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  ULONG v = 0;
  // A missing or unreadable value is not an error; the default answers instead.
  if (!ReadDeviceValue(ext, u"ChosenOpenGLApplication", 4, &v)) v = CHOSEN_APPLICATION_DEFAULT;
  // Kept so that later QueryInfo answers carry it too.
  Head(ext, head).boardInfo.chosenApplication = v;
  PutWord(p, 0, v);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS GetEdid(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  HeadExtension& h = Head(ext, head);
  ULONG n = 0;
  // Blocks are packed without gaps: if the first DAC has none, the next one's block starts at
  // offset 0. With no EDID at all the request still succeeds, with a length of 0.
  for (ULONG dac = 0; dac < DAC_COUNT; ++dac) {
    if (!h.edidPresent[dac]) continue;
    std::memcpy(static_cast<UCHAR*>(p->OutputBuffer) + n, h.edidBlock[dac], EDID_BLOCK_SIZE);
    n += EDID_BLOCK_SIZE;
  }
  *info = n;
  return NO_ERROR;
}

VP_STATUS QueryRegistryValue(AdapterExtension* ext, ULONG, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  // The name must end, with its NUL, inside the input.
  const ULONG chars = p->InputBufferLength / 2;
  // An odd trailing byte is left out: 7 bytes of input make 3 characters.
  std::u16string name(chars, u'\0');
  std::memcpy(name.data(), p->InputBuffer, chars * 2);
  const size_t end = name.find(u'\0');
  // An empty name is refused here for the same reason as in SetRegistryValue.
  if (end == std::u16string::npos || end == 0) return ERROR_INVALID_PARAMETER;
  name.resize(end);
  ULONG v = 0;
  if (!ReadDeviceValue(ext, name.c_str(), 4, &v)) return ERROR_INVALID_PARAMETER;
  PutWord(p, 0, v);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS RegisterOpenGLDriverRequest(AdapterExtension*, ULONG, PVIDEO_REQUEST_PACKET, ULONG_PTR*) {
  return static_cast<VP_STATUS>(RegisterOpenGLDriver(ChooseOpenGLDriverName()));
}

// The answer lies in the status and the length of 1; the output buffer is not written. The
// comparison is case-sensitive.
VP_STATUS IsScreenSaver(AdapterExtension*, ULONG, PVIDEO_REQUEST_PACKET, ULONG_PTR* info) {
  const char* image = PsGetProcessImageFileName(PsGetCurrentProcess());
  const size_t n = image ? std::strlen(image) : 0;
  // The length test keeps the pointer from going before the start of the name. For "a.scr", n is 5
  // and the comparison starts at index 1.
  if (n >= 4 && std::memcmp(image + n - 4, ".scr", 4) == 0) {
    *info = 1;
    return NO_ERROR;
  }
  return ERROR_INSUFFICIENT_BUFFER;
}

VP_STATUS DiagAllocBuffer(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  HeadExtension& h = Head(ext, head);
  const ULONG size = GetWord(p, 0);
  UserBufferRecord out{};
  std::memcpy(&out.callerWord, p->OutputBuffer, sizeof(out.callerWord));
  // The pool is not tried here, hence the fixed poolFlag of 0 below. A size of 0 is refused before
  // any allocation.
  if (size == 0 || !AllocUserContiguousBuffer(h, &out, size, FALSE, h.boardClass == BOARD_CLASS_ACCEPTED))
    return ERROR_INVALID_PARAMETER;
  out.poolFlag = 0;
  return HandOutBuffer(ext, head, HANDED_DIAG_BUFFER, out, p, info);
}

VP_STATUS DiagFreeBuffer(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  return TakeBackBuffer(ext, head, HANDED_DIAG_BUFFER, p);
}

}  // namespace zelvac
