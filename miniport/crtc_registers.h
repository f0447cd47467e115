// The timing-generator byte values of a timing row: what a mode set writes to
// the byte registers 0x38080 to 0x380B6 from the row's ten timing bytes, for the
// half-rate layout (24 chips on a board other than variant 4) and the full-rate
// one. Pure arithmetic: the caller writes each value through the register
// shadow, in the order given.
#pragma once
#include <cstddef>
#include <cstdint>

#include "miniport/timing_table.h"

namespace zelvac {

// Timing-generator byte registers of aperture 1.
constexpr uint32_t CRTC_HTOTAL = 0x38080;
constexpr uint32_t CRTC_HDISPLAY = 0x38081;
constexpr uint32_t CRTC_HSYNC_START = 0x38084;
constexpr uint32_t CRTC_HSYNC_END = 0x38085;
constexpr uint32_t CRTC_VTOTAL = 0x38086;
constexpr uint32_t CRTC_OVERFLOW = 0x38087;
constexpr uint32_t CRTC_VSYNC_START = 0x38090;
constexpr uint32_t CRTC_VSYNC_END = 0x38091;
constexpr uint32_t CRTC_VDISPLAY = 0x38092;
constexpr uint32_t CRTC_EXTENDED = 0x3809E;
constexpr uint32_t CRTC_PIXEL_TOTAL_LOW = 0x380B3;     // f: total in pixel clocks less a, bits 0-7
constexpr uint32_t CRTC_PIXEL_TOTAL_HIGH = 0x380B4;    // f, bits 8-15
constexpr uint32_t CRTC_PIXEL_DISPLAY_LOW = 0x380B5;   // e: display in pixel clocks less a, bits 0-7
constexpr uint32_t CRTC_PIXEL_DISPLAY_HIGH = 0x380B6;  // e, bits 8-15

struct CrtcInputs {
  bool halfRate;  // layout on 24 chips and a variant other than 4
  bool variant4;
  uint32_t pixelPipeWidth;  // BoardInfo word 24 as the mode set leaves it
  uint32_t routineOffset;   // a: 5 (routine A), 10 or 6 (routine B); variant 4 computes its own
  uint32_t pciSubsystemId;
  bool slow;  // the caller's slow flag (variant 4 computes its own)
};

struct CrtcByteWrite {
  uint32_t reg;
  uint8_t value;
};

constexpr size_t kCrtcByteWrites = 14;
struct CrtcProgram {
  CrtcByteWrite writes[kCrtcByteWrites];  // in the order they are written
  uint32_t f, e;                          // before they are split into bytes
  uint32_t offset;                        // the a that was used
  bool slow;                              // the slow flag after the computation
};

// The full-rate variant-4 slow rule: below 100 MHz with a pixel pipe of 3,
// else below 50 MHz.
bool SlowClock(uint32_t pixelClockMHz, uint32_t pixelPipeWidth);

CrtcProgram ComputeCrtcProgram(const TimingRow& row, const CrtcInputs& in);

}  // namespace zelvac
