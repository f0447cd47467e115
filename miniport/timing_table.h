// The display timings the timing generator is programmed from: one 32-byte row
// per size and refresh, ended by a zero row, and the search a mode set uses.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace zelvac {

// The ten timing bytes of a row (row offsets 20-29), CRTC style. Horizontal
// values count characters of 8 pixels (16 pixels in the double-width rows,
// which are wider than 1920); vertical values count lines.
constexpr size_t TB_HTOTAL = 0;       // offset 20: total characters - 5, bits 0-7
constexpr size_t TB_HDISPLAY = 1;     // offset 21: displayed characters - 1, bits 0-7
constexpr size_t TB_HSYNC_START = 2;  // offset 22: character where the sync starts
constexpr size_t TB_HSYNC_END = 3;    // offset 23: character where it ends, bits 0-4
constexpr size_t TB_VTOTAL = 4;       // offset 24: total lines - 2, bits 0-7
constexpr size_t TB_OVERFLOW = 5;     // offset 25: bits 8 and 9 of the vertical values
constexpr size_t TB_VSYNC_START = 6;  // offset 26: line where the sync starts, bits 0-7
constexpr size_t TB_VSYNC_END = 7;    // offset 27: line where it ends, bits 0-3
constexpr size_t TB_VDISPLAY = 8;     // offset 28: displayed lines, bits 0-7
constexpr size_t TB_EXTENDED = 9;     // offset 29: bit 10 of the vertical values, bit 8 of
                                      // the horizontal total and display
constexpr size_t kTimingByteCount = 10;
constexpr size_t kTimingByteOffset = 20;  // of the first timing byte in a row

// Bits of the overflow byte.
constexpr uint8_t TOVF_VTOTAL_8 = 0x01;    // vertical total bit 8
constexpr uint8_t TOVF_VDISPLAY_8 = 0x02;  // displayed lines bit 8
constexpr uint8_t TOVF_VSYNC_8 = 0x04;     // vertical sync start bit 8
constexpr uint8_t TOVF_VTOTAL_9 = 0x20;    // vertical total bit 9
constexpr uint8_t TOVF_VDISPLAY_9 = 0x40;  // displayed lines bit 9
constexpr uint8_t TOVF_VSYNC_9 = 0x80;     // vertical sync start bit 9
// Bits of the extended byte.
constexpr uint8_t TEXT_VTOTAL_10 = 0x01;      // vertical total bit 10
constexpr uint8_t TEXT_VDISPLAY_10 = 0x04;    // displayed lines bit 10
constexpr uint8_t TEXT_VSYNC_10 = 0x08;       // vertical sync start bit 10
constexpr uint8_t TEXT_VERTICAL_MASK = 0x3F;  // the bits the timing generator takes as they are
constexpr uint8_t TEXT_HDISPLAY_8 = 0x40;     // horizontal display bit 8
constexpr uint8_t TEXT_HTOTAL_8 = 0x80;       // horizontal total bit 8

struct TimingRow {
  uint32_t width;  // 0 in the row that ends the table
  uint32_t height;
  uint32_t refresh;     // Hz
  uint32_t pixelClock;  // MHz; the DAC must have a clock-table row for it
  uint32_t unused;      // carried in the table, not read by the miniport
  uint8_t timing[kTimingByteCount];
  uint8_t pad[2];
};
static_assert(sizeof(TimingRow) == 32);

// Timing byte n (20 to 29) of a row, numbered by its offset in the row.
constexpr uint32_t TimingByte(const TimingRow& r, uint32_t n) { return r.timing[n - kTimingByteOffset]; }

constexpr size_t kTimingRowCount = 51;
using TimingTable = std::array<TimingRow, kTimingRowCount + 1>;  // the rows and the zero row

// A timing in pixels and lines, from which the timing bytes of a row are made.
struct TimingGeometry {
  uint32_t characterWidth;  // 8, or 16 for the double-width rows
  uint32_t hDisplay, hSyncStart, hSyncEnd, hTotal;
  uint32_t vDisplay, vSyncStart, vSyncEnd, vTotal;
};

namespace timing_table_detail {
// Reached only when a timing does not fit its bytes: fails the constant
// evaluation of the table.
inline void TimingDoesNotFit() {}

constexpr std::array<uint8_t, kTimingByteCount> Encode(const TimingGeometry& g) {
  const uint32_t cw = g.characterWidth;
  if (cw == 0 || g.hDisplay % cw || g.hSyncStart % cw || g.hSyncEnd % cw || g.hTotal % cw) TimingDoesNotFit();
  const uint32_t ht = g.hTotal / cw - 5, hd = g.hDisplay / cw - 1;
  const uint32_t hss = g.hSyncStart / cw, hse = g.hSyncEnd / cw;
  const uint32_t vt = g.vTotal - 2, vd = g.vDisplay, vss = g.vSyncStart, vse = g.vSyncEnd;
  if (ht > 0x1FF || hd > 0x1FF || hss > 0xFF || hse - hss > 32 || hse <= hss) TimingDoesNotFit();
  if (vt > 0x7FF || vd > 0x7FF || vss > 0x7FF || vse - vss > 16 || vse <= vss) TimingDoesNotFit();
  if (!(g.hDisplay < g.hSyncStart && g.hSyncEnd < g.hTotal && g.vDisplay < g.vSyncStart && g.vSyncEnd < g.vTotal))
    TimingDoesNotFit();
  auto bit = [](uint32_t v, int n, uint8_t flag) -> uint8_t { return ((v >> n) & 1) ? flag : 0; };
  std::array<uint8_t, kTimingByteCount> b{};
  b[TB_HTOTAL] = static_cast<uint8_t>(ht);
  b[TB_HDISPLAY] = static_cast<uint8_t>(hd);
  b[TB_HSYNC_START] = static_cast<uint8_t>(hss);
  b[TB_HSYNC_END] = static_cast<uint8_t>(hse & 0x1F);
  b[TB_VTOTAL] = static_cast<uint8_t>(vt);
  b[TB_OVERFLOW] = bit(vt, 8, TOVF_VTOTAL_8) | bit(vd, 8, TOVF_VDISPLAY_8) | bit(vss, 8, TOVF_VSYNC_8) |
                   bit(vt, 9, TOVF_VTOTAL_9) | bit(vd, 9, TOVF_VDISPLAY_9) | bit(vss, 9, TOVF_VSYNC_9);
  b[TB_VSYNC_START] = static_cast<uint8_t>(vss);
  b[TB_VSYNC_END] = static_cast<uint8_t>(vse & 0x0F);
  b[TB_VDISPLAY] = static_cast<uint8_t>(vd);
  b[TB_EXTENDED] = bit(vt, 10, TEXT_VTOTAL_10) | bit(vd, 10, TEXT_VDISPLAY_10) | bit(vss, 10, TEXT_VSYNC_10) |
                   bit(hd, 8, TEXT_HDISPLAY_8) | bit(ht, 8, TEXT_HTOTAL_8);
  return b;
}

// A row whose timing bytes are given as the board's own table holds them.
constexpr TimingRow Given(uint32_t w, uint32_t h, uint32_t hz, uint32_t mhz, uint32_t word,
                          std::array<uint8_t, kTimingByteCount> bytes) {
  TimingRow r{w, h, hz, mhz, word, {}, {}};
  for (size_t i = 0; i < kTimingByteCount; ++i) r.timing[i] = bytes[i];
  return r;
}

// A row made from a standard timing (see timing_table.cpp for the rule).
constexpr TimingRow Derived(uint32_t w, uint32_t h, uint32_t hz, uint32_t mhz, uint32_t word, const TimingGeometry& g) {
  return Given(w, h, hz, mhz, word, Encode(g));
}
}  // namespace timing_table_detail

// The table as the driver ships it. Rows, in order: 640x480 at 60, 72, 75, 85,
// 100, 120; 800x600 at 60, 72, 75, 85, 100, 120; 1024x768 at 60, 70, 75, 76, 85,
// 100, 120; 1280x1024 at 60, 61, 65, 66, 72, 73, 75, 85, 100, 110, 115, 120;
// 1600x1024 at 60; 1600x1200 at 60, 65, 70, 75, 85; 1920x1200 at 75; 1920x1080 at
// 60, 72; 640x350 at 70; 720x400 at 70; 2046x768 at 60, 70, 75, 85; 2560x1024 at
// 60, 72, 75, 85; 1304x1141 at 60; then the zero row.
extern const TimingTable kTimingTable;

// The row for a timing size and refresh: the first exact match; else, among the
// rows of that size, the one with the highest refresh below the asked one (the
// first of equals); else the table's first row. `rows` ends with a zero row.
const TimingRow* FindTimingRow(const TimingRow* rows, uint32_t timingWidth, uint32_t timingHeight,
                               uint32_t refreshRate);

// The loaded driver's working copy (the mode set rewrites it for two heads).
TimingRow* DriverTimingRows();
void ResetDriverTimingTable();  // back to the table as shipped (driver entry)

// Two heads: the 2046x768 rows answer for 2048x768 (each head's half of a
// double-width desktop). Rewrites the widths in place; running it again changes
// nothing.
void RewriteTimingRowsForTwoHeads(TimingRow* rows);

}  // namespace zelvac
