// The mode requests of the display driver: the mode count, the mode records,
// the current mode and the mode set, on the head of the caller.
#include <cstring>

#include "miniport/board_discovery.h"
#include "miniport/mode_set.h"
#include "miniport/request_support.h"

namespace zelvac {

namespace {

constexpr ULONG kModeRecordSize = sizeof(VIDEO_MODE_INFORMATION);

// 12-bit modes need the second DAC.
bool OfferedInRecords(const HeadExtension& h, const ModeTableEntry& e) {
  return e.valid && e.modeRecord && (e.bitsPerPixel != 12 || h.boardInfo.secondDacPresent);
}

}  // namespace

// The request table's entry has rebuilt the head's mode list already.
VP_STATUS QueryNumAvailModes(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  const VideoNumModes answer{Head(ext, head).validModeCount, kModeRecordSize};
  std::memcpy(p->OutputBuffer, &answer, sizeof(answer));
  *info = sizeof(answer);
  return NO_ERROR;
}

// Every offered mode's record, each with its entry's index and refresh; the
// output must hold them all.
VP_STATUS QueryAvailModes(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  HeadExtension& h = Head(ext, head);
  const uint64_t needed = static_cast<uint64_t>(h.validModeCount) * kModeRecordSize;
  if (p->OutputBuffer == nullptr || p->OutputBufferLength < needed) return ERROR_INSUFFICIENT_BUFFER;
  auto* out = static_cast<UCHAR*>(p->OutputBuffer);
  ULONG written = 0;
  for (ULONG i = 0; h.modeTable && i < h.modeEntryCount && written < h.validModeCount; ++i) {
    const ModeTableEntry& e = h.modeTable[i];
    if (!OfferedInRecords(h, e)) continue;
    VIDEO_MODE_INFORMATION r = *e.modeRecord;
    r.ModeIndex = e.index;
    r.Frequency = e.refresh;
    std::memcpy(out + written * kModeRecordSize, &r, kModeRecordSize);
    ++written;
  }
  *info = static_cast<ULONG_PTR>(written) * kModeRecordSize;
  return NO_ERROR;
}

// Before any mode set there is no current mode to answer.
VP_STATUS QueryCurrentMode(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  HeadExtension& h = Head(ext, head);
  if (h.currentModeEntry == nullptr || h.currentModeInformation == nullptr) return ERROR_INSUFFICIENT_BUFFER;
  VIDEO_MODE_INFORMATION r = *static_cast<const VIDEO_MODE_INFORMATION*>(h.currentModeInformation);
  r.ModeIndex = h.currentModeEntry->index;
  r.Frequency = h.currentModeEntry->refresh;
  std::memcpy(p->OutputBuffer, &r, kModeRecordSize);
  *info = kModeRecordSize;
  return NO_ERROR;
}

VP_STATUS SetCurrentMode(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  HeadExtension& h = Head(ext, head);
  const ULONG index = GetRecord<VideoModeRequest>(p).requestedMode;
  if (h.modeTable == nullptr || index >= h.modeEntryCount) return ERROR_INVALID_PARAMETER;
  ModeTableEntry& e = h.modeTable[index];
  if (!e.valid || e.modeRecord == nullptr) return ERROR_INVALID_PARAMETER;
  if (!SetCurrentMode(ext, head, e)) return ERROR_INVALID_PARAMETER;
  h.currentModeEntry = &e;
  h.currentModeInformation = e.modeRecord;
  return NO_ERROR;
}

}  // namespace zelvac
