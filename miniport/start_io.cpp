#include <cstring>

#include "miniport/board_discovery.h"
#include "miniport/dma_memory.h"
#include "miniport/registry_settings.h"
#include "miniport/requests.h"
#include "miniport/rgb640.h"
#include "miniport/zelvac.h"

namespace zelvac {

namespace {

using Handler = VP_STATUS (*)(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info);

void PutWord(PVIDEO_REQUEST_PACKET p, ULONG index, ULONG value) {
  std::memcpy(static_cast<UCHAR*>(p->OutputBuffer) + 4 * index, &value, sizeof(value));
}
ULONG GetWord(PVIDEO_REQUEST_PACKET p, ULONG index) {
  ULONG v;
  std::memcpy(&v, static_cast<const UCHAR*>(p->InputBuffer) + 4 * index, sizeof(v));
  return v;
}

VP_STATUS QueryNumAvailModes(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  BuildModeList(ext, head);
  if (p->OutputBuffer == nullptr || p->OutputBufferLength < 8) return ERROR_INSUFFICIENT_BUFFER;
  PutWord(p, 0, Head(ext, head).validModeCount);
  PutWord(p, 1, MODE_RECORD_SIZE);
  *info = 8;
  return NO_ERROR;
}

VP_STATUS ResetDevice(AdapterExtension*, ULONG, PVIDEO_REQUEST_PACKET, ULONG_PTR*) { return NO_ERROR; }

VP_STATUS SetColorRegistersRequest(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  return SetColorRegisters(Head(ext, head), p->InputBuffer, p->InputBufferLength);
}

VP_STATUS SetPowerManagement(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  return SetPowerState(Head(ext, head), p->InputBuffer, p->InputBufferLength, 2);
}

VP_STATUS GetPowerManagement(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  ULONG n = 0;
  VP_STATUS st = GetPowerState(Head(ext, head), p->OutputBuffer, p->OutputBufferLength, &n);
  *info = n;
  return st;
}

VP_STATUS MapBuffer(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  HeadExtension& h = Head(ext, head);
  MapBufferRequest in;
  std::memcpy(&in, p->InputBuffer, sizeof(in));  // before the output overwrites a shared buffer
  UserBufferRecord out{};
  std::memcpy(&out, p->OutputBuffer, sizeof(out));  // the caller's word stays as it is
  if (AllocPoolChunkToProcess(h, &out, in.owner, in.size)) {
    out.poolFlag = 1;
  } else if (AllocUserContiguousBuffer(h, &out, in.size, FALSE, h.boardClass == BOARD_CLASS_ACCEPTED)) {
    out.poolFlag = 0;
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  std::memcpy(p->OutputBuffer, &out, sizeof(out));
  ++h.mappedBufferCount;
  *info = sizeof(UserBufferRecord);
  return NO_ERROR;
}

VP_STATUS UnmapBuffer(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  HeadExtension& h = Head(ext, head);
  UserBufferRecord rec;
  std::memcpy(&rec, p->InputBuffer, sizeof(rec));
  if (!FreePoolChunkOrBuffer(h, &rec)) return ERROR_INVALID_PARAMETER;
  if (h.mappedBufferCount) --h.mappedBufferCount;
  return NO_ERROR;
}

VP_STATUS SetDisplayEnableRequest(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  SetDisplayEnable(ext, head, static_cast<const UCHAR*>(p->InputBuffer)[0]);
  return NO_ERROR;
}

VP_STATUS QueryFilter(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  PutWord(p, 0, Head(ext, head).FilterSelect);
  PutWord(p, 1, Head(ext, head).FilterWidth);
  *info = 8;
  return NO_ERROR;
}

VP_STATUS QueryHeadRecord(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  std::memcpy(p->OutputBuffer, &Head(ext, head).commandBuffer, sizeof(CommandBufferRecord));
  *info = sizeof(CommandBufferRecord);
  return NO_ERROR;
}

VP_STATUS SelectHead(AdapterExtension* ext, ULONG, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  ULONG index = GetWord(p, 0);
  if (index >= ext->header.headCount) return ERROR_INVALID_PARAMETER;
  ext->header.selectedHead = index;
  return NO_ERROR;
}

VP_STATUS QueryHeadCount(AdapterExtension* ext, ULONG, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  PutWord(p, 0, ext->header.headCount);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS QueryResetFlag(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  PutWord(p, 0, Head(ext, head).resetFlag);
  *info = 4;
  return NO_ERROR;
}

constexpr ULONG CHOSEN_APPLICATION_DEFAULT = 1088;

VP_STATUS QueryChosenApplication(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  ULONG v = 0;
  if (!ReadDeviceValue(ext, u"ChosenOpenGLApplication", 4, &v)) v = CHOSEN_APPLICATION_DEFAULT;
  Head(ext, head).boardInfo.chosenApplication = v;
  PutWord(p, 0, v);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS GetEdid(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  HeadExtension& h = Head(ext, head);
  ULONG n = 0;
  for (ULONG dac = 0; dac < DAC_COUNT; ++dac) {
    if (!h.edidPresent[dac]) continue;
    std::memcpy(static_cast<UCHAR*>(p->OutputBuffer) + n, h.edidBlock[dac], EDID_BLOCK_SIZE);
    n += EDID_BLOCK_SIZE;
  }
  *info = n;
  return NO_ERROR;
}

VP_STATUS RegisterOpenGLDriverRequest(AdapterExtension*, ULONG, PVIDEO_REQUEST_PACKET, ULONG_PTR*) {
  return static_cast<VP_STATUS>(RegisterOpenGLDriver(ChooseOpenGLDriverName()));
}

VP_STATUS DiagAllocBuffer(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  HeadExtension& h = Head(ext, head);
  ULONG size = GetWord(p, 0);
  UserBufferRecord out{};
  std::memcpy(&out, p->OutputBuffer, sizeof(out));
  if (!AllocUserContiguousBuffer(h, &out, size, FALSE, h.boardClass == BOARD_CLASS_ACCEPTED))
    return ERROR_INVALID_PARAMETER;
  out.poolFlag = 0;
  std::memcpy(p->OutputBuffer, &out, sizeof(out));
  ++h.mappedBufferCount;
  *info = sizeof(UserBufferRecord);
  return NO_ERROR;
}

VP_STATUS DiagFreeBuffer(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  HeadExtension& h = Head(ext, head);
  UserBufferRecord rec;
  std::memcpy(&rec, p->InputBuffer, sizeof(rec));
  if (!FreeUserContiguousBuffer(h, &rec)) return ERROR_INVALID_PARAMETER;
  if (h.mappedBufferCount) --h.mappedBufferCount;
  return NO_ERROR;
}

struct RequestEntry {
  ULONG code;
  ULONG minInput;
  ULONG minOutput;
  VP_STATUS shortStatus;
  Handler handler;
};

constexpr RequestEntry kRequests[] = {
#define REQUEST(code, name, minIn, minOut, shortStatus, handler) \
  {code, static_cast<ULONG>(minIn), static_cast<ULONG>(minOut), shortStatus, handler},
#include "miniport/requests.def"
#undef REQUEST
};

}  // namespace

BOOLEAN HwVidStartIO(PVOID hwDeviceExtension, PVIDEO_REQUEST_PACKET packet) {
  auto* ext = static_cast<AdapterExtension*>(hwDeviceExtension);
  ULONG_PTR info = 0;
  VP_STATUS status = ERROR_INVALID_PARAMETER;
  const ULONG head = ext->header.selectedHead < MAX_HEADS ? ext->header.selectedHead : 0;
  for (const RequestEntry& r : kRequests) {
    if (r.code != packet->IoControlCode) continue;
    if ((r.minInput && (packet->InputBuffer == nullptr || packet->InputBufferLength < r.minInput)) ||
        (r.minOutput && (packet->OutputBuffer == nullptr || packet->OutputBufferLength < r.minOutput))) {
      status = r.shortStatus;
    } else {
      status = r.handler(ext, head, packet, &info);
    }
    break;
  }
  packet->StatusBlock->Status = status;
  packet->StatusBlock->Information = info;
  return TRUE;
}

}  // namespace zelvac
