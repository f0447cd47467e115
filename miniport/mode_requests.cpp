#include "miniport/mode_requests.h"

#include <cstring>

#include "miniport/board_discovery.h"
#include "miniport/mode_set.h"
#include "miniport/request_support.h"

namespace zelvac {

namespace {

constexpr ULONG kModeRecordSize = sizeof(VIDEO_MODE_INFORMATION);
static_assert(kModeRecordSize == 80);

// The head the caller's handle selected (the adapter's own for the display driver).
ULONG SelectedHead(AdapterExtension* ext, VIDEO_REQUEST_PACKET* p) { return CallerHead(ext, p); }

VP_STATUS Answer(VIDEO_REQUEST_PACKET* p, VP_STATUS status, ULONG_PTR information) {
  if (p->StatusBlock) {
    p->StatusBlock->Status = status;
    p->StatusBlock->Information = information;
  }
  return status;
}

// 12-bit modes need the second DAC.
bool OfferedInRecords(const HeadExtension& h, const ModeTableEntry& e) {
  return e.valid && e.modeRecord && (e.bitsPerPixel != 12 || h.boardInfo.secondDacPresent);
}

}  // namespace

VP_STATUS HandleQueryNumAvailModes(AdapterExtension* ext, VIDEO_REQUEST_PACKET* p) {
  const ULONG head = SelectedHead(ext, p);
  BuildModeList(ext, head);
  if (p->OutputBuffer == nullptr || p->OutputBufferLength < MODE_COUNT_ANSWER_SIZE)
    return Answer(p, ERROR_INSUFFICIENT_BUFFER, 0);
  const ULONG words[2] = {Head(ext, head).validModeCount, kModeRecordSize};
  std::memcpy(p->OutputBuffer, words, sizeof(words));
  return Answer(p, NO_ERROR, sizeof(words));
}

VP_STATUS HandleQueryAvailModes(AdapterExtension* ext, VIDEO_REQUEST_PACKET* p) {
  HeadExtension& h = Head(ext, SelectedHead(ext, p));
  const uint64_t needed = static_cast<uint64_t>(h.validModeCount) * kModeRecordSize;
  if (p->OutputBuffer == nullptr || p->OutputBufferLength < needed) return Answer(p, ERROR_INSUFFICIENT_BUFFER, 0);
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
  return Answer(p, NO_ERROR, static_cast<ULONG_PTR>(written) * kModeRecordSize);
}

VP_STATUS HandleQueryCurrentMode(AdapterExtension* ext, VIDEO_REQUEST_PACKET* p) {
  HeadExtension& h = Head(ext, SelectedHead(ext, p));
  if (h.currentModeEntry == nullptr || h.currentModeInformation == nullptr)
    return Answer(p, ERROR_INSUFFICIENT_BUFFER, 0);
  if (p->OutputBuffer == nullptr || p->OutputBufferLength < kModeRecordSize)
    return Answer(p, ERROR_INSUFFICIENT_BUFFER, 0);
  VIDEO_MODE_INFORMATION r = *static_cast<const VIDEO_MODE_INFORMATION*>(h.currentModeInformation);
  r.ModeIndex = h.currentModeEntry->index;
  r.Frequency = h.currentModeEntry->refresh;
  std::memcpy(p->OutputBuffer, &r, kModeRecordSize);
  return Answer(p, NO_ERROR, kModeRecordSize);
}

VP_STATUS HandleSetCurrentMode(AdapterExtension* ext, VIDEO_REQUEST_PACKET* p) {
  const ULONG head = SelectedHead(ext, p);
  HeadExtension& h = Head(ext, head);
  if (p->InputBuffer == nullptr || p->InputBufferLength < MODE_INDEX_SIZE)
    return Answer(p, ERROR_INSUFFICIENT_BUFFER, 0);
  ULONG index;
  std::memcpy(&index, p->InputBuffer, sizeof(index));
  if (h.modeTable == nullptr || index >= h.modeEntryCount) return Answer(p, ERROR_INVALID_PARAMETER, 0);
  ModeTableEntry& e = h.modeTable[index];
  if (!e.valid || e.modeRecord == nullptr) return Answer(p, ERROR_INVALID_PARAMETER, 0);
  if (!SetCurrentMode(ext, head, e)) return Answer(p, ERROR_INVALID_PARAMETER, 0);
  h.currentModeEntry = &e;
  h.currentModeInformation = e.modeRecord;
  return Answer(p, NO_ERROR, 0);
}

}  // namespace zelvac
