// The board's IBM RGB640 DAC as the register file presents it.
#include "board/rgb640_dac.h"

#include "ntoskrnl/virtual_clock.h"

namespace sim {

namespace {
// The VGA switch, the clock source select and the clock-control registers
// restart the DAC's internal clocks; the DAC then needs time to settle.
constexpr uint32_t kSettlingRegisters[] = {RGB640_VGA_CONTROL, 0x0E, 0x14, 0x16, 0x17};
}  // namespace

bool Rgb640Dac::startsSettling(uint32_t index) {
  for (uint32_t r : kSettlingRegisters)
    if (r == index) return true;
  return false;
}

bool Rgb640Dac::settling() const { return clock_.nowNs() < settleUntil_; }

// Adds up the dropped flags in the write log, so the count restarts after forgetWrites.
uint32_t Rgb640Dac::settleViolations() const {
  uint32_t n = 0;
  for (auto& w : writes_) n += w.dropped;
  return n;
}

bool Rgb640Dac::signatureDone() const {
  // The signature covers the frame that starts at the first vertical sync
  // after the run bit was set; it is ready at the sync after that frame.
  if (!signatureRunning_ || timing_.frameNs == 0) return false;
  // The division rounds down to the last sync and the +1 moves to the next. With 100 ns frames and
  // a start at 250, the first sync is 300 and the signature is ready at 400.
  uint64_t firstSync = (signatureStart_ / timing_.frameNs + 1) * timing_.frameNs;
  return clock_.nowNs() >= firstSync + timing_.frameNs;
}

// Looks without side effects: a colour entry gives its first component, and the signature
// registers give what was stored, not the computed state readIndexed returns.
uint8_t Rgb640Dac::indexed(uint32_t index) const {
  if (index >= RGB640_OVERLAY && index < RGB640_OVERLAY + RGB640_OVERLAY_ENTRIES)
    return overlay_[index - RGB640_OVERLAY][0];
  if (index >= RGB640_PALETTE && index < RGB640_PALETTE + RGB640_PALETTE_ENTRIES)
    return palette_[index - RGB640_PALETTE][0];
  return index < low_.size() ? low_[index] : 0;
}

// Palette and overlay are adjacent (0x4000 + 2048 = 0x4800), so one range test covers both. There
// the index moves on after three accesses; elsewhere each access moves it, wrapping from 0xFFFF to
// 0.
void Rgb640Dac::advance() {
  if (index_ >= RGB640_PALETTE && index_ < RGB640_OVERLAY + RGB640_OVERLAY_ENTRIES) {
    if (++component_ < 3) return;
    component_ = 0;
  }
  index_ = (index_ + 1) & 0xFFFF;
}

uint8_t Rgb640Dac::readIndexed(uint32_t index) {
  if (index >= RGB640_OVERLAY && index < RGB640_OVERLAY + RGB640_OVERLAY_ENTRIES)
    return overlay_[index - RGB640_OVERLAY][component_];
  if (index >= RGB640_PALETTE && index < RGB640_PALETTE + RGB640_PALETTE_ENTRIES)
    return palette_[index - RGB640_PALETTE][component_];
  // The run bit is read as stored, while the done bit is worked out from the clock at each read.
  if (index == RGB640_SIGNATURE_CONTROL) return (low_[index] & 1) | (signatureDone() ? RGB640_SIGNATURE_DONE : 0);
  // Byte lanes of the 32-bit signature: 0xFC gives bits 0-7, 0xFD bits 8-15. They read 0 until the
  // signature is done.
  if (index >= RGB640_SIGNATURE_BYTE0 && index <= 0xFF)
    return signatureDone() ? (timing_.signature >> (8 * (index - RGB640_SIGNATURE_BYTE0))) & 0xFF : 0;
  return index < low_.size() ? low_[index] : 0;
}

void Rgb640Dac::writeIndexed(uint32_t index, uint8_t value) {
  // Sampled before the write takes effect, so a write that itself starts settling still lands and
  // the ones after it are lost. Dropped writes are logged too.
  bool dropped = settling();
  writes_.push_back(IndexedWrite{index, value, clock_.nowNs(), dropped});
  if (dropped) return;
  if (index >= RGB640_OVERLAY && index < RGB640_OVERLAY + RGB640_OVERLAY_ENTRIES) {
    overlay_[index - RGB640_OVERLAY][component_] = value;
  } else if (index >= RGB640_PALETTE && index < RGB640_PALETTE + RGB640_PALETTE_ENTRIES) {
    palette_[index - RGB640_PALETTE][component_] = value;
  } else if (index < low_.size()) {
    low_[index] = value;
    if (index == RGB640_SIGNATURE_CONTROL) {
      // Each write to this register restarts the measurement, even if the run bit was already set.
      signatureRunning_ = value & 1;
      signatureStart_ = clock_.nowNs();
    }
  }
  if (startsSettling(index)) settleUntil_ = clock_.nowNs() + timing_.settleNs;
}

uint8_t Rgb640Dac::readDirect(uint32_t offset) {
  switch (offset) {
    case RGB640_PALETTE_DATA: {
      uint8_t v = palette_[vgaEntry_][vgaComponent_];
      // The direct path keeps its own entry and component, apart from the indexed pair, and wraps
      // at 256, so it reaches the first 256 of the 2048 entries.
      if (++vgaComponent_ == 3) vgaComponent_ = 0, vgaEntry_ = (vgaEntry_ + 1) & 0xFF;
      return v;
    }
    case RGB640_INDEXED_DATA: {
      uint8_t v = readIndexed(index_);
      advance();
      return v;
    }
    case RGB640_SHORT_DATA: return readIndexed(direct_[0]);
    case RGB640_INDEX_LOW: return index_ & 0xFF;
    case RGB640_INDEX_HIGH: return (index_ >> 8) & 0xFF;
    default: return offset / 4 < direct_.size() ? direct_[offset / 4] : 0;
  }
}

void Rgb640Dac::writeDirect(uint32_t offset, uint8_t value) {
  switch (offset) {
    // Either index register sets the same entry and restarts at the first component. The write
    // index is also kept in direct_[0], which the short data register uses as its index.
    case RGB640_PALETTE_WRITE_INDEX:
    case RGB640_PALETTE_READ_INDEX:
      direct_[offset / 4] = value;
      vgaEntry_ = value;
      vgaComponent_ = 0;
      return;
    case RGB640_PALETTE_DATA:
      palette_[vgaEntry_][vgaComponent_] = value;
      if (++vgaComponent_ == 3) vgaComponent_ = 0, vgaEntry_ = (vgaEntry_ + 1) & 0xFF;
      return;
    // Changing either half of the index restarts the component count, so a half-finished colour
    // does not shift the next one.
    case RGB640_INDEX_LOW:
      index_ = (index_ & 0xFF00) | value;
      component_ = 0;
      direct_[offset / 4] = value;
      return;
    case RGB640_INDEX_HIGH:
      index_ = (index_ & 0x00FF) | (uint32_t(value) << 8);
      component_ = 0;
      direct_[offset / 4] = value;
      return;
    case RGB640_INDEXED_DATA:
      // The index advances even when the write is dropped, so later data still goes to its
      // intended address.
      writeIndexed(index_, value);
      advance();
      return;
    case RGB640_SHORT_DATA: writeIndexed(direct_[0], value); return;
    default:
      if (offset / 4 < direct_.size()) direct_[offset / 4] = value;
  }
}

}  // namespace sim
