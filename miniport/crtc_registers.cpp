// Timing-generator values of a timing row.
#include "miniport/crtc_registers.h"

namespace zelvac {

namespace {

// Turns one timing row into fourteen register writes, listed in the order they must go out. The
// half-rate and full-rate branches each produce the horizontal, vertical and extended bytes, plus
// f and e, the total and display in pixel clocks less the offset. The shared tail then splits f
// and e into byte pairs. Nothing here touches hardware or keeps state between calls.
constexpr uint8_t kSyncEndBit4 = 0x10;    // sync end byte bit 4
constexpr uint8_t kSyncStartBit5 = 0x20;  // sync start byte bit 5
constexpr uint8_t kSyncEndLowMask = 0x0F;
constexpr uint8_t kSyncEndAll = 0x0F;
constexpr uint32_t kSubsystemIdsKeepingSyncEndFirst = 27;
constexpr uint32_t kSubsystemIdsKeepingSyncEndLast = 79;

// Horizontal total and display with their bit 8 from the extended byte.
uint32_t HTotal(const TimingRow& r) {
  return r.timing[TB_HTOTAL] | ((r.timing[TB_EXTENDED] & TEXT_HTOTAL_8) ? 0x100u : 0u);
}
uint32_t HDisplay(const TimingRow& r) {
  return r.timing[TB_HDISPLAY] | ((r.timing[TB_EXTENDED] & TEXT_HDISPLAY_8) ? 0x100u : 0u);
}

uint8_t Byte(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }

}  // namespace

bool SlowClock(uint32_t pixelClockMHz, uint32_t pixelPipeWidth) {
  return pixelPipeWidth == 3 ? pixelClockMHz < 100 : pixelClockMHz < 50;
}

CrtcProgram ComputeCrtcProgram(const TimingRow& row, const CrtcInputs& in) {
  const uint8_t* b = row.timing;
  CrtcProgram p{};
  size_t n = 0;
  // Appends without a bounds check. Either branch adds ten writes and the tail four, which exactly
  // fills kCrtcByteWrites, so another write needs a larger array.
  auto put = [&](uint32_t reg, uint8_t value) { p.writes[n++] = CrtcByteWrite{reg, value}; };
  auto verticals = [&](bool withExtended) {
    put(CRTC_VTOTAL, b[TB_VTOTAL]);
    put(CRTC_OVERFLOW, b[TB_OVERFLOW]);
    put(CRTC_VSYNC_START, b[TB_VSYNC_START]);
    put(CRTC_VSYNC_END, b[TB_VSYNC_END]);
    put(CRTC_VDISPLAY, b[TB_VDISPLAY]);
    // The half-rate branch leaves this out because it has to rebuild the high bits from its halved
    // values.
    if (withExtended) put(CRTC_EXTENDED, b[TB_EXTENDED]);
  };

  // Signed, because a small display width can leave e below zero once the offset is taken off.
  int32_t f = 0, e = 0;
  if (in.halfRate) {
    // The generator counts two characters per clock.
    const uint32_t h = (HTotal(row) + 10) / 2;
    // A display byte of 79 gives l = 80 and a halved value of 39. With an offset of 5, e is 2 * 80
    // - 5 = 155.
    const uint32_t l = HDisplay(row) + 1;
    const uint32_t display = l / 2 - 1;
    p.offset = in.routineOffset;
    p.slow = in.slow;
    put(CRTC_HTOTAL, Byte(h - 5));
    put(CRTC_HDISPLAY, Byte(display));
    put(CRTC_HSYNC_START, Byte(b[TB_HSYNC_START] / 2));
    put(CRTC_HSYNC_END, Byte((b[TB_HSYNC_START] + b[TB_HSYNC_END]) / 2));
    verticals(false);
    // Bit 8 of display lands in bit 6 and bit 8 of h in bit 7; the vertical bits come from the row
    // unchanged. A display of 0x13F gives 0x9F, then 0x80, then 0x40.
    put(CRTC_EXTENDED, Byte(((((display / 2) & 0x80) | (h & 0x100)) / 2) | (b[TB_EXTENDED] & TEXT_VERTICAL_MASK)));
    f = static_cast<int32_t>(4 * h) - static_cast<int32_t>(p.offset);
    e = static_cast<int32_t>(2 * l) - static_cast<int32_t>(p.offset);
  } else {
    uint32_t shift = 2;
    p.offset = in.routineOffset;
    p.slow = in.slow;
    if (in.variant4) {
      const bool pipe3 = in.pixelPipeWidth == 3;
      // Variant 4 ignores the caller's slow flag and offset, and the sync end rules below use this
      // new flag.
      p.slow = SlowClock(row.pixelClock, in.pixelPipeWidth);
      p.offset = pipe3 ? (p.slow ? 16 : 10) : (p.slow ? 12 : 8);
      // A pipe wider than 4 (a depth's stride selector added in) leaves no shift.
      shift = in.pixelPipeWidth < 4 ? 4 - in.pixelPipeWidth : 0;
      // A slow clock doubles the pixel clocks per character. For a pipe of 2 the shift becomes 3
      // and the offset 12, so a total byte of 95 gives f = 99 * 8 - 12 = 780.
      if (p.slow) shift += 1;
    }
    put(CRTC_HTOTAL, b[TB_HTOTAL]);
    put(CRTC_HDISPLAY, b[TB_HDISPLAY]);
    put(CRTC_HSYNC_START, b[TB_HSYNC_START]);
    uint8_t syncEnd = b[TB_HSYNC_END];
    const bool keepsSyncEnd =
        in.pciSubsystemId >= kSubsystemIdsKeepingSyncEndFirst && in.pciSubsystemId <= kSubsystemIdsKeepingSyncEndLast;
    if (!keepsSyncEnd) {
      const bool startLacksBit5 = (b[TB_HSYNC_START] & kSyncStartBit5) == 0;
      // Keeps the low four bits, or uses 0x0F when end bit 4 is set and start bit 5 is clear. An
      // end of 0x13 becomes 0x0F with start 0x51, but 0x03 with start 0x60.
      if (p.slow && in.pixelPipeWidth == 2)
        syncEnd = ((b[TB_HSYNC_END] & kSyncEndBit4) && startLacksBit5)
                      ? kSyncEndAll
                      : static_cast<uint8_t>(b[TB_HSYNC_END] & kSyncEndLowMask);
      else if (!p.slow && in.pixelPipeWidth == 3 && startLacksBit5)
        syncEnd = 0;
    }
    put(CRTC_HSYNC_END, syncEnd);
    verticals(true);
    f = static_cast<int32_t>((HTotal(row) + 4) << shift) - static_cast<int32_t>(p.offset);
    e = static_cast<int32_t>(HDisplay(row) << shift) - static_cast<int32_t>(p.offset);
  }
  p.f = static_cast<uint32_t>(f);
  p.e = static_cast<uint32_t>(e);
  // Only the low 16 bits reach the registers: f = 780 (0x30C) is written as 0x0C and 0x03.
  put(CRTC_PIXEL_TOTAL_LOW, Byte(p.f));
  put(CRTC_PIXEL_TOTAL_HIGH, Byte(p.f >> 8));
  put(CRTC_PIXEL_DISPLAY_LOW, Byte(p.e));
  put(CRTC_PIXEL_DISPLAY_HIGH, Byte(p.e >> 8));
  return p;
}

}  // namespace zelvac
