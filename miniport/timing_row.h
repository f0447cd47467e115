// A row of the display timing table (32 bytes).
#pragma once
#include "videoport/videoport.h"

namespace zelvac {

struct TimingRow {
  ULONG width;
  ULONG height;
  ULONG refresh;     // Hz
  ULONG pixelClock;  // MHz
  ULONG unused;      // not read
  UCHAR timing[10];  // timing bytes 20 to 29 of the row
  UCHAR pad[2];
};
static_assert(sizeof(TimingRow) == 32);

// Timing byte numbers as the row gives them (byte 20 is timing[0]).
constexpr ULONG TimingByte(const TimingRow& r, ULONG n) { return r.timing[n - 20]; }

}  // namespace zelvac
