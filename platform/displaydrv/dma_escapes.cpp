// The DMA escapes: handing out a thread's buffer pair, taking it back, and the
// submission of a buffer, whose packets run through the stream decoder.
#include <algorithm>

#include "displaydrv/display_driver_impl.h"
#include "displaydrv/stream_decoder.h"
#include "engine/engine_precision.h"

namespace sim {

// The settings the descriptor carries, with their defaults when absent.
constexpr uint32_t DEFAULT_TEXELS32 = 0;

int DisplayDriver::Impl::getDmaBuffers(EscapeCall& c) {
  DmaBufferPair* pair = dma.allocate(std::this_thread::get_id());
  if (pair == nullptr) return 0;
  DmaBufferDescriptor d{};
  d.bufferAClient = pair->buffers[0].client();
  d.bufferADriver = pair->buffers[0].driver();
  d.bufferBClient = pair->buffers[1].client();
  d.bufferBDriver = pair->buffers[1].driver();
  d.size = pair->buffers[0].size;
  d.submissionWord = pair->submissionWord;
  d.texels32 = setting("Default32BitTexels").value_or(DEFAULT_TEXELS32);
  d.readOnlyWord0 = config.descriptorWord9;
  d.applicationWord = setting("ChosenOpenGLApplication").value_or(APPLICATION_WORD_NONE);
  d.readOnlyWord1 = config.descriptorWord11;
  d.releaseHandle = pair->releaseHandle;
  c.answer(d);
  return 1;
}

int DisplayDriver::Impl::threadEnd(EscapeCall& c) {
  auto in = c.input<ThreadEndEscape>();
  std::vector<std::pair<int, uint32_t>> overruns;
  if (!dma.release(in.releaseHandle, &overruns)) {
    error(DisplayError::UnknownReleaseHandle);
    return 0;
  }
  for (auto [buffer, offset] : overruns)
    error(DisplayError::GuardOverrun, NO_SUBMISSION, offset, buffer == 0 ? "buffer A" : "buffer B");
  return 1;
}

int DisplayDriver::Impl::flushTextureDma(EscapeCall&) {
  // Texture packet buffers are not sent in this system; nothing is carried out.
  return 0;
}

RegisterBases DisplayDriver::Impl::bases(const DriverContext& ctx) const {
  const SharedStateRecord& s = *ctx.sharedState;
  return RegisterBases{s.contextRegisterBase, s.ancillaryBankBase + config.bankAOffset,
                       s.ancillaryBankBase + config.bankBOffset, config.bankASelect, config.bankBSelect};
}

void DisplayDriver::Impl::decodeWords(const uint32_t* words, size_t count, const DriverContext& ctx,
                                      uint32_t submission, SubmissionEntry& entry, uint32_t wordBase,
                                      bool continuesLoad) {
  if (!machine.config().engine.readPackets) return;
  DecodeResult r = decodeStream(words, count, bases(ctx), submission, continuesLoad);
  entry.packets += static_cast<uint32_t>(r.packets.size());
  entry.errors += static_cast<uint32_t>(r.issues.size());
  {
    EnginePrecision precision;
    engine.run(engineTarget(ctx), r.packets, submission);
  }
  for (auto& p : r.packets) log.packets.push_back(std::move(p));
  for (const auto& i : r.issues) error(i.error, submission, wordBase + i.wordOffset);
}

// Segment record word 0.
constexpr uint32_t SEGMENT_PRESENT = 0x80000000;     // set for every segment
constexpr uint32_t SEGMENT_LAST = 0x40000000;        // the last segment of a submission
constexpr uint32_t SEGMENT_FINISHED = 0x20000000;    // a finished entry (clear for a partial segment)
constexpr uint32_t SEGMENT_WORDS_MASK = 0x003FFFFF;  // words of the segment minus 1
constexpr size_t SEGMENT_RECORD_WORDS = 3;

// The segment list of a work-list submission: records firstSegment to
// lastSegment of the half, in order. Each record holds {count, display-driver
// address of the segment's first word, the word before it}; the segment spans
// count + 1 words from its first packet's header through the address-word slot
// after its last packet, so its packets are the word before it and its first
// count words. Every record has bit 31, exactly the last has bit 30 (and not
// bit 29); a record that breaks this, or a segment outside the buffers, is an
// error and its packets are not decoded.
void DisplayDriver::Impl::walkSegmentList(const DmaSubmitRecord& r, const DriverContext& ctx, uint32_t index,
                                          SubmissionEntry& entry) {
  if (r.byteLength != 0) error(DisplayError::BadLength, index, 0, "segment list with a byte length");
  entry.firstSegment = r.firstSegment;
  entry.lastSegment = r.lastSegment;
  // Indices are bounded by what one buffer can hold before any address is formed.
  const size_t maxRecords = config.dmaBufferSize / (SEGMENT_RECORD_WORDS * 4);
  size_t records = r.lastSegment >= r.firstSegment ? size_t{r.lastSegment} - r.firstSegment + 1 : 0;
  bool inRange = records != 0 && r.lastSegment < maxRecords && (r.segmentListClient & 3) == 0;
  ULONG_PTR first = r.segmentListClient + (inRange ? r.firstSegment * SEGMENT_RECORD_WORDS * 4 : 0);
  auto [listPair, listBuffer] = inRange ? dma.find(first, records * SEGMENT_RECORD_WORDS * 4)
                                        : std::pair<DmaBufferPair*, DmaBuffer*>{nullptr, nullptr};
  if (listBuffer == nullptr || r.segmentListDriver != r.segmentListClient + listBuffer->translation) {
    error(DisplayError::BadSegment, index, 0, "segment list outside the buffers");
    return;
  }
  const uint32_t* rec = reinterpret_cast<const uint32_t*>(first);
  uint32_t wordBase = 0;
  for (size_t k = 0; k < records; ++k, rec += SEGMENT_RECORD_WORDS) {
    const bool last = k + 1 == records;
    const uint32_t w0 = rec[0];
    if (!(w0 & SEGMENT_PRESENT) || ((w0 & SEGMENT_LAST) != 0) != last || (last && (w0 & SEGMENT_FINISHED))) {
      error(DisplayError::BadSegment, index, wordBase, "segment " + std::to_string(r.firstSegment + k) + " marks");
      continue;
    }
    const uint32_t count = w0 & SEGMENT_WORDS_MASK;
    if (count == 0) continue;  // a segment of 0 or 1 words holds no packet
    auto [segPair, segBuffer] = dma.findDriver32(rec[1]);
    ULONG_PTR start = segBuffer ? segBuffer->client() + (rec[1] - static_cast<uint32_t>(segBuffer->driver())) : 0;
    const ULONG_PTR bytes = (static_cast<ULONG_PTR>(count) + 1) * 4;
    if (segBuffer == nullptr || (rec[1] & 3) != 0 || !segBuffer->contains(start, bytes)) {
      error(DisplayError::BadSegment, index, wordBase,
            "segment " + std::to_string(r.firstSegment + k) + " outside the buffers");
      continue;
    }
    std::vector<uint32_t> stream(count + 1);
    stream[0] = rec[2];
    std::memcpy(stream.data() + 1, reinterpret_cast<const void*>(start), static_cast<size_t>(count) * 4);
    decodeWords(stream.data(), stream.size(), ctx, index, entry, wordBase, false);
    wordBase += count + 1;
    ++entry.segments;
  }
}

int DisplayDriver::Impl::submitDma(EscapeCall& c) {
  auto r = c.input<DmaSubmitRecord>();
  DriverContext* ctx = contextByRecord(r.sharedState);
  if (ctx == nullptr) {
    error(DisplayError::UnknownContext, NO_SUBMISSION, 0, "submission");
    return 0;
  }
  uint32_t index = static_cast<uint32_t>(log.submissions.size());
  SubmissionEntry entry{c.header.subFunction,
                        ctx->id,
                        reinterpret_cast<ULONG_PTR>(r.sharedState),
                        r.byteLength,
                        r.continuation,
                        r.segmentListClient != 0,
                        0,
                        0};
  size_t errorsBefore = log.errors.size();
  if (c.window == nullptr) error(DisplayError::MissingWindow, index, 0, "submission");
  DmaBufferPair* pair = dma.bySubmissionWord(r.submissionWord);
  // The record as the submission found it.
  SharedStateSnapshot snap{index, reinterpret_cast<ULONG_PTR>(r.sharedState), {}};
  std::memcpy(snap.words.data(), r.sharedState, sizeof(SharedStateRecord));
  // What the record holds pending (handed over after the previous submission)
  // and a pending clear come before this submission's packets.
  applyPendingState(*ctx, index);
  if (pair == nullptr) error(DisplayError::UnknownSubmissionWord, index, 0, std::to_string(r.submissionWord));

  if (r.segmentListClient != 0) {
    // Work-list mode: the packets lie in segments that the segment list chains.
    walkSegmentList(r, *ctx, index, entry);
  } else if (r.byteLength % 4 != 0) {
    error(DisplayError::BadLength, index, 0, std::to_string(r.byteLength));
  } else {
    // The packets run from the first address word for the byte length.
    auto [bufPair, buffer] = dma.find(r.firstAddressClient, r.byteLength);
    if (buffer == nullptr || (r.firstAddressClient & 3) != 0) {
      error(DisplayError::OutsideBuffer, index);
    } else {
      if (r.firstHeaderDriver != r.firstAddressClient + 4 + buffer->translation)
        error(DisplayError::AddressMismatch, index);
      decodeWords(reinterpret_cast<const uint32_t*>(r.firstAddressClient), r.byteLength / 4, *ctx, index, entry, 0,
                  false);
    }
  }

  // Every submission checks the guards of the pair it came from.
  if (pair != nullptr)
    for (int k = 0; k < 2; ++k)
      if (auto bad = pair->buffers[k].checkGuard())
        error(DisplayError::GuardOverrun, index, *bad, k == 0 ? "buffer A" : "buffer B");

  entry.errors = static_cast<uint32_t>(log.errors.size() - errorsBefore);
  log.submissions.push_back(entry);
  log.sharedStates.push_back(snap);
  return 1;
}

}  // namespace sim
