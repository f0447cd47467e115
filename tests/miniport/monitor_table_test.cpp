// The monitor table against the expected rows, and the monitor filter of the
// mode list.
#include "miniport/monitor_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "expected_monitor_rows.h"
#include "miniport/mode_tables.h"

namespace {

using namespace zelvac;

// The expected rows, held independently of the driver's table.
const auto& kRows = expected::monitorRows();

// The two size checks are ASSERTs because the loops below index by the expected sizes: a shorter
// table or row would otherwise be read past what it holds. The value checks are EXPECTs, so one
// run reports each wrong field.
TEST(MonitorTable, RowsAreTheShippedMonitors) {
  ASSERT_EQ(MonitorTable.size(), kRows.size());
  for (size_t i = 0; i < kRows.size(); ++i) {
    const MonitorRow& got = MonitorTable[i];
    SCOPED_TRACE(kRows[i].name);
    EXPECT_STREQ(got.name, kRows[i].name);
    ASSERT_EQ(got.entryCount, kRows[i].modes.size());
    for (size_t j = 0; j < kRows[i].modes.size(); ++j) {
      EXPECT_EQ(got.entries[j].width, kRows[i].modes[j].width) << j;
      EXPECT_EQ(got.entries[j].height, kRows[i].modes[j].height) << j;
      // The expected rows carry no depth, so 32 is required of every used entry here.
      EXPECT_EQ(got.entries[j].bitsPerPixel, 32) << j;
      EXPECT_EQ(got.entries[j].refreshRate, kRows[i].modes[j].refresh) << j;
    }
    // Entries past the count must have width 0. A row with three modes, for instance, is checked
    // from entry 3 up to kMonitorRowEntries.
    for (size_t j = kRows[i].modes.size(); j < kMonitorRowEntries; ++j)
      EXPECT_EQ(got.entries[j].width, 0) << "unused entry " << j;
  }
}

TEST(MonitorTable, EntriesAreSixteenBitWordsAndTheTableCopies) {
  static_assert(sizeof(MonitorMode) == 8);
  static_assert(std::is_same_v<decltype(MonitorRow::entryCount), uint16_t>);
  // The tab works on a copy whose row 7 it fills; the shared table stays.
  MonitorTableRows copy = MonitorTable;
  // The count and the entry are filled together, as in a row that really lists one mode.
  copy[kMonitorDdcCapableRow].entryCount = 1;
  copy[kMonitorDdcCapableRow].entries[0] = {1152, 864, 32, 75};
  // A count still 0 here, after the copy's went to 1, shows that the assignment duplicated the
  // rows.
  EXPECT_EQ(MonitorTable[kMonitorDdcCapableRow].entryCount, 0);
  EXPECT_TRUE(MonitorRowListsMode(copy[kMonitorDdcCapableRow], 1152, 864, 32, 75));
}

// Each refused pair differs from (1, 12) in one argument, so both conditions are tested
// separately.
TEST(MonitorFilter, AppliesOnlyToOemOneWithTwelveChips) {
  EXPECT_TRUE(MonitorFilterApplies(1, 12));
  EXPECT_FALSE(MonitorFilterApplies(1, 16));
  EXPECT_FALSE(MonitorFilterApplies(1, 24));
  EXPECT_FALSE(MonitorFilterApplies(0, 12));
  EXPECT_FALSE(MonitorFilterApplies(2, 12));
}

// Depth decides first: 16 bits is refused even for 640x480 at 75, which row 0 lists at 32. Row 7
// and indices such as 1000 keep 32-bit modes without a listing, but still refuse other depths.
TEST(MonitorFilter, KeepsWhatTheRowListsAtThirtyTwoBits) {
  struct Case {
    uint32_t index, bpp, w, h, hz;
    bool keeps;
  } cases[] = {
      {0, 32, 640, 480, 75, true},    {0, 32, 640, 480, 72, false},         {0, 32, 1280, 1024, 60, true},
      {0, 32, 1280, 1024, 85, false}, {6, 32, 1024, 768, 85, true},         {6, 32, 1024, 768, 75, false},
      {2, 32, 1280, 1024, 85, true},  {3, 32, 1280, 1024, 60, false},       {0, 16, 640, 480, 75, false},
      {0, 8, 640, 480, 75, false},    {7, 32, 1920, 1200, 75, true},        {7, 16, 640, 480, 75, false},
      {1000, 32, 640, 480, 72, true}, {0xFFFFFFFF, 32, 800, 600, 72, true}, {1000, 12, 800, 600, 60, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MonitorFilterKeeps(c.index, c.bpp, c.w, c.h, c.hz), c.keeps)
        << "row " << c.index << " " << c.w << "x" << c.h << "x" << c.bpp << "@" << c.hz;
}

// With OEM 1, MonitorIndex 6 and 12 chips, only 1024x768 at 85 and 1280x1024 at
// 85 of the 12-chip list stay.
TEST(MonitorFilter, RowSixOnTheTwelveChipList) {
  const ModeTableEntry* t = ModeTableSource(ModeTableKind::Chips12);
  std::vector<std::string> kept;
  // The list has no count; an entry with bitsPerPixel 0 ends it.
  for (size_t i = 0; t[i].bitsPerPixel != 0; ++i)
    if (MonitorFilterKeeps(6, t[i].bitsPerPixel, t[i].width, t[i].height, t[i].refresh))
      kept.push_back(std::to_string(t[i].width) + "x" + std::to_string(t[i].height) + "@" +
                     std::to_string(t[i].refresh));
  EXPECT_EQ(kept, (std::vector<std::string>{"1024x768@85", "1280x1024@85"}));
}

}  // namespace
