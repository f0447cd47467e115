// The timing table.
//
// Seven rows are the board's own (Given, bytes as the board's table holds
// them); of these, 1024x768 at 60 runs at 65 MHz, a clock the DAC's table does
// not have, so that mode cannot be set (no mode table offers it). Every other row is Derived from a standard monitor timing and encoded
// by the same rule at compile time:
//   - the VESA DMT timing where VESA defines the size at that refresh (640x350
//     and 720x400 take the VGA timings), otherwise the VESA GTF timing with its
//     default parameters;
//   - the pixel clock is the clock of the DAC's clock table nearest to the
//     standard one (the DAC cannot make any other), and the horizontal total is
//     refitted in whole characters so the refresh at that clock comes nearest
//     the row's nominal refresh; display, sync start and sync width stay
//     (640x480 at 100 alone keeps its standard 43 MHz, which the DAC cannot
//     make: no mode table reaches that row, and setting it fails);
//   - the double-width rows (2046x768 and 2560x1024) are the timing of half the
//     width with every horizontal value doubled, counted in 16-pixel
//     characters, at twice the clock; 2046x768 runs a 2048-pixel timing.
// Each Derived row's comment gives its source, the standard clock and the
// refresh the row really produces.
#include "miniport/timing_table.h"

namespace zelvac {

using timing_table_detail::Derived;
using timing_table_detail::Given;

extern constexpr TimingTable kTimingTable = {{
    Given(640, 480, 60, 25, 75, {0x5F, 0x4F, 0x52, 0x1E, 0x0B, 0x26, 0xEA, 0x0C, 0xE0, 0x00}),
    // DMT 31.500 MHz, 71.89 Hz
    Derived(640, 480, 72, 32, 75, {8, 640, 664, 704, 856, 480, 489, 492, 520}),
    // DMT 31.500 MHz, 74.77 Hz
    Derived(640, 480, 75, 32, 75, {8, 640, 656, 720, 856, 480, 481, 484, 500}),
    // DMT 36.000 MHz, 85.01 Hz
    Derived(640, 480, 85, 36, 75, {8, 640, 696, 752, 832, 480, 481, 484, 509}),
    // GTF 43.163 MHz, 99.62 Hz; the DAC has no 43 MHz clock, so this mode cannot be set
    Derived(640, 480, 100, 43, 75, {8, 640, 680, 744, 848, 480, 481, 484, 509}),
    // GTF 52.406 MHz, 120.16 Hz
    Derived(640, 480, 120, 50, 75, {8, 640, 680, 744, 808, 480, 481, 484, 515}),
    Given(800, 600, 60, 40, 60, {0x7F, 0x63, 0x69, 0x19, 0x72, 0xE0, 0x59, 0x0D, 0x58, 0x00}),
    // DMT 50.000 MHz, 72.19 Hz
    Derived(800, 600, 72, 50, 73, {8, 800, 856, 976, 1040, 600, 637, 643, 666}),
    // DMT 49.500 MHz, 75.19 Hz
    Derived(800, 600, 75, 50, 75, {8, 800, 816, 896, 1064, 600, 601, 604, 625}),
    // DMT 56.250 MHz, 84.90 Hz
    Derived(800, 600, 85, 57, 75, {8, 800, 832, 896, 1064, 600, 601, 604, 631}),
    // GTF 68.179 MHz, 100.28 Hz
    Derived(800, 600, 100, 75, 75, {8, 800, 848, 936, 1176, 600, 601, 604, 636}),
    // GTF 83.950 MHz, 119.98 Hz
    Derived(800, 600, 120, 79, 75, {8, 800, 856, 944, 1024, 600, 601, 604, 643}),
    Given(1024, 768, 60, 65, 65, {0xA3, 0x7F, 0x83, 0x14, 0x24, 0xE7, 0x03, 0x09, 0x00, 0x00}),
    // DMT 75.000 MHz, 70.07 Hz
    Derived(1024, 768, 70, 75, 70, {8, 1024, 1048, 1184, 1328, 768, 771, 777, 806}),
    // DMT 78.750 MHz, 74.81 Hz
    Derived(1024, 768, 75, 79, 75, {8, 1024, 1040, 1136, 1320, 768, 769, 772, 800}),
    // GTF 82.998 MHz, 75.91 Hz
    Derived(1024, 768, 76, 79, 75, {8, 1024, 1080, 1192, 1296, 768, 769, 772, 803}),
    // DMT 94.500 MHz, 84.95 Hz
    Derived(1024, 768, 85, 95, 75, {8, 1024, 1072, 1168, 1384, 768, 769, 772, 808}),
    // GTF 113.309 MHz, 99.91 Hz
    Derived(1024, 768, 100, 108, 75, {8, 1024, 1096, 1208, 1328, 768, 769, 772, 814}),
    // GTF 139.054 MHz, 119.91 Hz
    Derived(1024, 768, 120, 135, 75, {8, 1024, 1104, 1216, 1368, 768, 769, 772, 823}),
    Given(1280, 1024, 60, 108, 75, {0xCE, 0x9F, 0xA6, 0x14, 0x28, 0x00, 0x01, 0x04, 0x00, 0x0D}),
    // GTF 110.802 MHz, 60.88 Hz
    Derived(1280, 1024, 61, 108, 75, {8, 1280, 1360, 1496, 1672, 1024, 1025, 1028, 1061}),
    // GTF 119.396 MHz, 65.03 Hz
    Derived(1280, 1024, 65, 120, 75, {8, 1280, 1368, 1504, 1736, 1024, 1025, 1028, 1063}),
    // GTF 121.347 MHz, 65.88 Hz
    Derived(1280, 1024, 66, 120, 75, {8, 1280, 1368, 1504, 1712, 1024, 1025, 1028, 1064}),
    // GTF 132.752 MHz, 71.89 Hz
    Derived(1280, 1024, 72, 135, 75, {8, 1280, 1368, 1504, 1760, 1024, 1025, 1028, 1067}),
    // GTF 134.722 MHz, 73.15 Hz
    Derived(1280, 1024, 73, 135, 75, {8, 1280, 1368, 1504, 1728, 1024, 1025, 1028, 1068}),
    Given(1280, 1024, 75, 135, 75, {0xCE, 0x9F, 0xA2, 0x14, 0x28, 0x00, 0x01, 0x04, 0x00, 0x0D}),
    // DMT 157.500 MHz, 84.90 Hz
    Derived(1280, 1024, 85, 158, 75, {8, 1280, 1344, 1504, 1736, 1024, 1025, 1028, 1072}),
    // GTF 190.960 MHz, 99.88 Hz
    Derived(1280, 1024, 100, 189, 75, {8, 1280, 1376, 1520, 1744, 1024, 1025, 1028, 1085}),
    // GTF 211.218 MHz, 109.99 Hz
    Derived(1280, 1024, 110, 216, 75, {8, 1280, 1376, 1520, 1800, 1024, 1025, 1028, 1091}),
    // GTF 223.439 MHz, 114.76 Hz
    Derived(1280, 1024, 115, 230, 75, {8, 1280, 1384, 1528, 1832, 1024, 1025, 1028, 1094}),
    // GTF 233.793 MHz, 120.22 Hz
    Derived(1280, 1024, 120, 230, 75, {8, 1280, 1384, 1528, 1744, 1024, 1025, 1028, 1097}),
    // GTF 136.358 MHz, 60.07 Hz
    Derived(1600, 1024, 60, 135, 75, {8, 1600, 1704, 1872, 2120, 1024, 1025, 1028, 1060}),
    Given(1600, 1200, 60, 162, 75, {0x09, 0xC7, 0xD0, 0x08, 0xE2, 0x00, 0xB1, 0x02, 0xB0, 0x8D}),
    // DMT 175.500 MHz, 64.94 Hz
    Derived(1600, 1200, 65, 176, 75, {8, 1600, 1664, 1856, 2168, 1200, 1201, 1204, 1250}),
    // DMT 189.000 MHz, 70.00 Hz
    Derived(1600, 1200, 70, 189, 75, {8, 1600, 1664, 1856, 2160, 1200, 1201, 1204, 1250}),
    // DMT 202.500 MHz, 74.91 Hz
    Derived(1600, 1200, 75, 203, 75, {8, 1600, 1664, 1856, 2168, 1200, 1201, 1204, 1250}),
    // DMT 229.500 MHz, 84.87 Hz
    Derived(1600, 1200, 85, 230, 75, {8, 1600, 1664, 1856, 2168, 1200, 1201, 1204, 1250}),
    Given(1920, 1200, 75, 245, 75, {0x3E, 0xEF, 0xF8, 0x18, 0xE2, 0x00, 0xB3, 0x06, 0xB0, 0x8D}),
    // GTF 172.798 MHz, 59.99 Hz
    Derived(1920, 1080, 60, 176, 75, {8, 1920, 2040, 2248, 2624, 1080, 1081, 1084, 1118}),
    // GTF 211.436 MHz, 72.01 Hz; sync moved 16 pixels earlier to start below character 256
    Derived(1920, 1080, 72, 216, 75, {8, 1920, 2040, 2248, 2664, 1080, 1081, 1084, 1126}),
    // VGA 25.175 MHz, 70.30 Hz
    Derived(640, 350, 70, 25, 75, {8, 640, 656, 752, 792, 350, 387, 389, 449}),
    // VGA 28.322 MHz in 8-pixel characters; 25 MHz leaves no room for the blanking, 70.15 Hz
    Derived(720, 400, 70, 32, 75, {8, 720, 736, 840, 1016, 400, 412, 414, 449}),
    // DMT 130.000 MHz, 60.00 Hz
    Derived(2046, 768, 60, 130, 75, {16, 2048, 2096, 2368, 2688, 768, 771, 777, 806}),
    // DMT 150.000 MHz, 70.01 Hz
    Derived(2046, 768, 70, 158, 75, {16, 2048, 2096, 2368, 2800, 768, 771, 777, 806}),
    // DMT 157.500 MHz, 74.81 Hz
    Derived(2046, 768, 75, 158, 75, {16, 2048, 2080, 2272, 2640, 768, 769, 772, 800}),
    // DMT 189.000 MHz, 85.00 Hz
    Derived(2046, 768, 85, 189, 75, {16, 2048, 2144, 2336, 2752, 768, 769, 772, 808}),
    // DMT 216.000 MHz, 60.02 Hz
    Derived(2560, 1024, 60, 216, 75, {16, 2560, 2656, 2880, 3376, 1024, 1025, 1028, 1066}),
    // GTF 265.504 MHz, 72.12 Hz
    Derived(2560, 1024, 72, 245, 75, {16, 2560, 2736, 3008, 3184, 1024, 1025, 1028, 1067}),
    // DMT 270.000 MHz, 74.81 Hz
    Derived(2560, 1024, 75, 245, 75, {16, 2560, 2592, 2880, 3072, 1024, 1025, 1028, 1066}),
    // DMT 315.000 MHz is past the DAC; reduced blanking (CVT-RB shape), 84.98 Hz
    Derived(2560, 1024, 85, 245, 75, {16, 2560, 2608, 2640, 2720, 1024, 1027, 1034, 1060}),
    // GTF 124.147 MHz, 59.91 Hz
    Derived(1304, 1141, 60, 120, 75, {8, 1304, 1384, 1528, 1696, 1141, 1142, 1145, 1181}),
    TimingRow{},
}};

const TimingRow* FindTimingRow(const TimingRow* rows, uint32_t timingWidth, uint32_t timingHeight,
                               uint32_t refreshRate) {
  const TimingRow* below = nullptr;
  for (const TimingRow* r = rows; r->width != 0; ++r) {
    if (r->width != timingWidth || r->height != timingHeight) continue;
    if (r->refresh == refreshRate) return r;
    if (r->refresh < refreshRate && (below == nullptr || r->refresh > below->refresh)) below = r;
  }
  return below != nullptr ? below : rows;
}

namespace {
TimingTable& DriverTimingTable() {
  static TimingTable table = kTimingTable;
  return table;
}
}  // namespace

TimingRow* DriverTimingRows() { return DriverTimingTable().data(); }

void ResetDriverTimingTable() { DriverTimingTable() = kTimingTable; }

void RewriteTimingRowsForTwoHeads(TimingRow* rows) {
  for (TimingRow* r = rows; r->width != 0; ++r)
    if (r->width == 2046 && r->height == 768) r->width = 2048;
}

}  // namespace zelvac
