// The timing table: rows and order, the board's own rows byte for byte, every
// derived row decoded back to a sound timing with a clock the DAC can make, the
// row search and the two-head rewrite.
#include "miniport/timing_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "miniport/mode_tables.h"
#include "miniport/rgb640.h"

namespace {

using namespace zelvac;

struct Size {
  uint32_t width, height, refresh;
};

std::string Name(uint32_t w, uint32_t h, uint32_t r) {
  return std::to_string(w) + "x" + std::to_string(h) + "@" + std::to_string(r);
}

// The expected rows, in order.
const std::vector<Size> kRows = {
    {640, 480, 60},    {640, 480, 72},   {640, 480, 75},   {640, 480, 85},    {640, 480, 100},   {640, 480, 120},
    {800, 600, 60},    {800, 600, 72},   {800, 600, 75},   {800, 600, 85},    {800, 600, 100},   {800, 600, 120},
    {1024, 768, 60},   {1024, 768, 70},  {1024, 768, 75},  {1024, 768, 76},   {1024, 768, 85},   {1024, 768, 100},
    {1024, 768, 120},  {1280, 1024, 60}, {1280, 1024, 61}, {1280, 1024, 65},  {1280, 1024, 66},  {1280, 1024, 72},
    {1280, 1024, 73},  {1280, 1024, 75}, {1280, 1024, 85}, {1280, 1024, 100}, {1280, 1024, 110}, {1280, 1024, 115},
    {1280, 1024, 120}, {1600, 1024, 60}, {1600, 1200, 60}, {1600, 1200, 65},  {1600, 1200, 70},  {1600, 1200, 75},
    {1600, 1200, 85},  {1920, 1200, 75}, {1920, 1080, 60}, {1920, 1080, 72},  {640, 350, 70},    {720, 400, 70},
    {2046, 768, 60},   {2046, 768, 70},  {2046, 768, 75},  {2046, 768, 85},   {2560, 1024, 60},  {2560, 1024, 72},
    {2560, 1024, 75},  {2560, 1024, 85}, {1304, 1141, 60}};

struct Telling {
  Size size;
  uint32_t clock;
  uint8_t bytes[10];
};
const Telling kTelling[] = {
    {{640, 480, 60}, 25, {0x5F, 0x4F, 0x52, 0x1E, 0x0B, 0x26, 0xEA, 0x0C, 0xE0, 0x00}},
    {{800, 600, 60}, 40, {0x7F, 0x63, 0x69, 0x19, 0x72, 0xE0, 0x59, 0x0D, 0x58, 0x00}},
    {{1024, 768, 60}, 65, {0xA3, 0x7F, 0x83, 0x14, 0x24, 0xE7, 0x03, 0x09, 0x00, 0x00}},
    {{1280, 1024, 60}, 108, {0xCE, 0x9F, 0xA6, 0x14, 0x28, 0x00, 0x01, 0x04, 0x00, 0x0D}},
    {{1280, 1024, 75}, 135, {0xCE, 0x9F, 0xA2, 0x14, 0x28, 0x00, 0x01, 0x04, 0x00, 0x0D}},
    {{1600, 1200, 60}, 162, {0x09, 0xC7, 0xD0, 0x08, 0xE2, 0x00, 0xB1, 0x02, 0xB0, 0x8D}},
    {{1920, 1200, 75}, 245, {0x3E, 0xEF, 0xF8, 0x18, 0xE2, 0x00, 0xB3, 0x06, 0xB0, 0x8D}},
};

// The clocks of the DAC's clock table (MHz).
const uint32_t kDacClocks[] = {25,  32,  36,  40,  50,  57,  75,  79,  95,  108, 120,
                               130, 135, 158, 160, 162, 176, 189, 203, 216, 230, 245};
// Held here and also asked of the DAC code's own clock table: both must agree.
bool DacHasClock(uint32_t mhz) {
  const bool listed = std::find(std::begin(kDacClocks), std::end(kDacClocks), mhz) != std::end(kDacClocks);
  EXPECT_EQ(FindDacClock(mhz) != nullptr, listed) << mhz << " MHz";
  return listed;
}

// A timing read back from its ten bytes, independently of the encoder.
struct Decoded {
  uint32_t hTotal, hDisplay, hSyncStart, hSyncEndLow5;
  uint32_t vTotal, vDisplay, vSyncStart, vSyncEndLow4;
};
Decoded Decode(const uint8_t* b, uint32_t cw) {
  auto bit = [](uint8_t v, int n) -> uint32_t { return (v >> n) & 1; };
  Decoded d{};
  d.hTotal = ((b[0] | bit(b[9], 7) << 8) + 5) * cw;
  d.hDisplay = ((b[1] | bit(b[9], 6) << 8) + 1) * cw;
  d.hSyncStart = b[2] * cw;
  d.hSyncEndLow5 = b[3] & 0x1F;
  d.vTotal = (b[4] | bit(b[5], 0) << 8 | bit(b[5], 5) << 9 | bit(b[9], 0) << 10) + 2;
  d.vDisplay = b[8] | bit(b[5], 1) << 8 | bit(b[5], 6) << 9 | bit(b[9], 2) << 10;
  d.vSyncStart = b[6] | bit(b[5], 2) << 8 | bit(b[5], 7) << 9 | bit(b[9], 3) << 10;
  d.vSyncEndLow4 = b[7] & 0x0F;
  return d;
}

TEST(TimingTable, RowsInTheirOrderThenTheZeroRow) {
  ASSERT_EQ(kTimingTable.size(), 52u);
  ASSERT_EQ(kRows.size(), 51u);
  for (size_t i = 0; i < kRows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kTimingTable[i].width, kRows[i].width);
    EXPECT_EQ(kTimingTable[i].height, kRows[i].height);
    EXPECT_EQ(kTimingTable[i].refresh, kRows[i].refresh);
  }
  TimingRow zero{};
  EXPECT_EQ(std::memcmp(&kTimingTable[51], &zero, sizeof zero), 0);
}

TEST(TimingTable, RowLayoutIsThirtyTwoBytes) {
  EXPECT_EQ(sizeof(TimingRow), 32u);
  EXPECT_EQ(offsetof(TimingRow, pixelClock), 12u);
  EXPECT_EQ(offsetof(TimingRow, unused), 16u);
  EXPECT_EQ(offsetof(TimingRow, timing), kTimingByteOffset);
}

TEST(TimingTable, BoardRowsAreExact) {
  for (const Telling& t : kTelling) {
    SCOPED_TRACE(Name(t.size.width, t.size.height, t.size.refresh));
    const TimingRow* r = FindTimingRow(kTimingTable.data(), t.size.width, t.size.height, t.size.refresh);
    ASSERT_EQ(r->width, t.size.width);
    ASSERT_EQ(r->refresh, t.size.refresh);
    EXPECT_EQ(r->pixelClock, t.clock);
    EXPECT_EQ(std::memcmp(r->timing, t.bytes, 10), 0);
  }
}

// The encoder reproduces the board's rows from their timings, so the derived
// rows are in the same form.
TEST(TimingTable, EncoderMakesTheBoardRowsFromTheirTimings) {
  struct Case {
    const char* what;
    TimingGeometry g;
    uint8_t bytes[10];
  } cases[] = {
      {"640x480@60",
       {8, 640, 656, 752, 800, 480, 490, 492, 525},
       {0x5F, 0x4F, 0x52, 0x1E, 0x0B, 0x26, 0xEA, 0x0C, 0xE0, 0x00}},
      {"800x600@60",
       {8, 800, 840, 968, 1056, 600, 601, 605, 628},
       {0x7F, 0x63, 0x69, 0x19, 0x72, 0xE0, 0x59, 0x0D, 0x58, 0x00}},
      {"1024x768@60",
       {8, 1024, 1048, 1184, 1344, 768, 771, 777, 806},
       {0xA3, 0x7F, 0x83, 0x14, 0x24, 0xE7, 0x03, 0x09, 0x00, 0x00}},
      {"1280x1024@60",
       {8, 1280, 1328, 1440, 1688, 1024, 1025, 1028, 1066},
       {0xCE, 0x9F, 0xA6, 0x14, 0x28, 0x00, 0x01, 0x04, 0x00, 0x0D}},
      {"1280x1024@75",
       {8, 1280, 1296, 1440, 1688, 1024, 1025, 1028, 1066},
       {0xCE, 0x9F, 0xA2, 0x14, 0x28, 0x00, 0x01, 0x04, 0x00, 0x0D}},
      {"1600x1200@60",
       {8, 1600, 1664, 1856, 2160, 1200, 1201, 1202, 1252},
       {0x09, 0xC7, 0xD0, 0x08, 0xE2, 0x00, 0xB1, 0x02, 0xB0, 0x8D}},
      {"1920x1200@75",
       {8, 1920, 1984, 2240, 2584, 1200, 1203, 1206, 1252},
       {0x3E, 0xEF, 0xF8, 0x18, 0xE2, 0x00, 0xB3, 0x06, 0xB0, 0x8D}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto b = timing_table_detail::Encode(c.g);
    EXPECT_EQ(std::memcmp(b.data(), c.bytes, 10), 0);
  }
}

// Every row decodes to a timing whose display is the row's size (2046 runs a
// 2048-pixel timing), whose syncs sit inside the blanking, and whose refresh at
// the row's clock is within 2% of the row's refresh.
TEST(TimingTable, EveryRowIsASoundTimingAtItsClock) {
  for (size_t i = 0; i < kTimingRowCount; ++i) {
    const TimingRow& r = kTimingTable[i];
    SCOPED_TRACE(Name(r.width, r.height, r.refresh));
    const uint32_t cw = r.width > 1920 ? 16 : 8;
    const Decoded d = Decode(r.timing, cw);
    EXPECT_EQ(d.hDisplay, r.width == 2046 ? 2048u : r.width);
    EXPECT_EQ(d.vDisplay, r.height);
    EXPECT_GT(d.hSyncStart, d.hDisplay);
    // The sync end is kept as its low five bits: the first such character past the start.
    uint32_t endChar = d.hSyncStart / cw + 1;
    while ((endChar & 0x1F) != d.hSyncEndLow5) ++endChar;
    EXPECT_LT(endChar * cw, d.hTotal);
    uint32_t endLine = d.vSyncStart + 1;
    while ((endLine & 0x0F) != d.vSyncEndLow4) ++endLine;
    EXPECT_GT(d.vSyncStart, d.vDisplay);
    EXPECT_LT(endLine, d.vTotal);
    const double hz = r.pixelClock * 1e6 / (double(d.hTotal) * d.vTotal);
    EXPECT_NEAR(hz, r.refresh, r.refresh * 0.02) << "clock " << r.pixelClock;
    EXPECT_EQ(r.pad[0], 0);
    EXPECT_EQ(r.pad[1], 0);
  }
}

TEST(TimingTable, UnreadWordIsSeventyFiveBesideAFewLowRows) {
  for (size_t i = 0; i < kTimingRowCount; ++i) {
    const TimingRow& r = kTimingTable[i];
    SCOPED_TRACE(Name(r.width, r.height, r.refresh));
    if (r.width == 800 || r.width == 1024)
      EXPECT_TRUE(r.unused == 60 || r.unused == 65 || r.unused == 70 || r.unused == 73 || r.unused == 75);
    else
      EXPECT_EQ(r.unused, 75u);
  }
}

// Two rows carry a clock the DAC cannot make: the board's own 1024x768 at 60 Hz
// (65 MHz) and 640x480 at 100 Hz (43 MHz); no mode table reaches either. Every
// other row's clock has a row in the DAC's clock table.
TEST(TimingTable, EveryClockIsOneTheDacMakes) {
  std::vector<std::string> without;
  for (size_t i = 0; i < kTimingRowCount; ++i) {
    const TimingRow& r = kTimingTable[i];
    if (!DacHasClock(r.pixelClock))
      without.push_back(Name(r.width, r.height, r.refresh) + " " + std::to_string(r.pixelClock));
  }
  EXPECT_EQ(without, (std::vector<std::string>{"640x480@100 43", "1024x768@60 65"}));
}

// Every entry of every mode table, at its mode kind's timing size, finds its own
// row (exact size and refresh) with a clock the DAC makes, on one head and, for
// the two-head list, after the two-head rewrite.
TEST(TimingTable, EveryReachableModeHasItsRowAndADacClock) {
  TimingTable twoHeads = kTimingTable;
  RewriteTimingRowsForTwoHeads(twoHeads.data());
  for (ModeTableKind kind :
       {ModeTableKind::Chips12, ModeTableKind::Chips16, ModeTableKind::Chips24, ModeTableKind::TwoHead}) {
    const TimingRow* rows = kind == ModeTableKind::TwoHead ? twoHeads.data() : kTimingTable.data();
    const ModeTableEntry* t = ModeTableSource(kind);
    for (size_t i = 0; t[i].bitsPerPixel != 0; ++i) {
      const ModeKindSetup s = ResolveModeKind(t[i].kind, 12, t[i].refresh);
      SCOPED_TRACE(Name(t[i].width, t[i].height, t[i].refresh) + " kind " + std::to_string(t[i].kind));
      const TimingRow* r = FindTimingRow(rows, s.timingWidth, s.timingHeight, t[i].refresh);
      EXPECT_EQ(r->width, s.timingWidth);
      EXPECT_EQ(r->height, s.timingHeight);
      EXPECT_EQ(r->refresh, t[i].refresh);
      EXPECT_TRUE(DacHasClock(r->pixelClock)) << r->pixelClock;
    }
  }
}

TEST(TimingTable, FindTimingRowCases) {
  const TimingRow* t = kTimingTable.data();
  struct Case {
    const char* what;
    uint32_t w, h, refresh;
    size_t row;
  } cases[] = {
      {"exact", 1280, 1024, 75, 25},
      {"exact first row", 640, 480, 60, 0},
      {"highest refresh below: 70 finds 66", 1280, 1024, 70, 22},
      {"below: 1024x768 at 74 finds 70", 1024, 768, 74, 13},
      {"above every row finds the highest", 1600, 1200, 200, 36},
      {"below every row of the size: row 0", 1280, 1024, 50, 0},
      {"no such size: row 0", 1152, 864, 75, 0},
      {"2048x768 before the rewrite: row 0", 2048, 768, 70, 0},
      {"2046x768 one head", 2046, 768, 75, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FindTimingRow(t, c.w, c.h, c.refresh) - t, static_cast<ptrdiff_t>(c.row));
  }
}

TEST(TimingTable, FindTimingRowTakesTheFirstOfEqualRefreshes) {
  TimingRow rows[6] = {};
  rows[0] = {640, 480, 60, 25, 75, {1}, {}};
  rows[1] = {800, 600, 56, 36, 75, {2}, {}};
  rows[2] = {800, 600, 70, 50, 75, {3}, {}};
  rows[3] = {800, 600, 56, 36, 75, {4}, {}};
  rows[4] = {800, 600, 70, 50, 75, {5}, {}};
  EXPECT_EQ(FindTimingRow(rows, 800, 600, 72), &rows[2]);
  EXPECT_EQ(FindTimingRow(rows, 800, 600, 70), &rows[2]);
  EXPECT_EQ(FindTimingRow(rows, 800, 600, 60), &rows[1]);
  EXPECT_EQ(FindTimingRow(rows, 800, 600, 50), &rows[0]);
  EXPECT_EQ(FindTimingRow(rows + 5, 800, 600, 70), rows + 5) << "an empty table answers its zero row";
}

TEST(TimingTable, DriverCopyResetsToTheShippedTable) {
  TimingRow* rows = DriverTimingRows();
  RewriteTimingRowsForTwoHeads(rows);
  EXPECT_EQ(FindTimingRow(rows, 2048, 768, 75)->width, 2048u);
  ResetDriverTimingTable();
  EXPECT_EQ(DriverTimingRows(), rows);
  EXPECT_EQ(std::memcmp(rows, kTimingTable.data(), sizeof kTimingTable), 0);
  EXPECT_EQ(TimingByte(rows[0], 20), 0x5Fu);
  EXPECT_EQ(TimingByte(rows[0], 29), 0x00u);
  EXPECT_EQ(TimingByte(rows[0], 28), 0xE0u);
}

TEST(TimingTable, TwoHeadsRewriteThe2046RowsOnce) {
  TimingTable t = kTimingTable;
  RewriteTimingRowsForTwoHeads(t.data());
  for (uint32_t refresh : {60u, 70u, 75u, 85u}) {
    const TimingRow* r = FindTimingRow(t.data(), 2048, 768, refresh);
    EXPECT_EQ(r->width, 2048u);
    EXPECT_EQ(r->refresh, refresh);
    EXPECT_EQ(FindTimingRow(t.data(), 2046, 768, refresh), t.data());
  }
  TimingTable again = t;
  RewriteTimingRowsForTwoHeads(again.data());
  EXPECT_EQ(std::memcmp(again.data(), t.data(), sizeof t), 0);
  // Only the width of those four rows changed.
  size_t changed = 0;
  for (size_t i = 0; i < t.size(); ++i)
    if (std::memcmp(&t[i], &kTimingTable[i], sizeof(TimingRow)) != 0) {
      ++changed;
      TimingRow r = t[i];
      r.width = 2046;
      EXPECT_EQ(std::memcmp(&r, &kTimingTable[i], sizeof r), 0);
    }
  EXPECT_EQ(changed, 4u);
}

}  // namespace
