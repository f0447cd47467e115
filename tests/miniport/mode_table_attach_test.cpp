// Find-adapter attaches each head's mode table from its memory straps and the
// head count, and a loaded driver starts from the tables as shipped.
#include <gtest/gtest.h>

#include <cstring>

#include "miniport/mode_tables.h"
#include "miniport/timing_table.h"
#include "miniport_machine.h"

namespace {

using namespace zelvac;
using namespace zelvac::test;
using sim::Machine;

TEST(ModeTableAttach, OneHeadByStraps) {
  struct Case {
    const char* what;
    uint8_t boardId, straps;
    // Held as a function, not an address, so the driver's table is asked for only after the boot
    // and compared by identity: an equal copy elsewhere would not pass.
    ModeTableEntry* (*table)();
    uint32_t entries, span;
  } cases[] = {
      {"variant 4, 16 chips", 4, 1, ModeTable16Chips, 12, 0x3000000},
      {"variant 4, 24 chips", 4, 3, ModeTable24Chips, 12, 0x3000000},
      {"variant 4, 8 chips: the 12-chip list", 4, 2, ModeTable12Chips, 12, 0},
      {"variant 1, 12 chips", 0, 0, ModeTable12Chips, 12, 0x3000000},
      {"variant 1, 24 chips alternative", 0, 3, ModeTable24Chips, 12, 0x3000000},
      {"variant 3, no count", 0x33, 5, ModeTable12Chips, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::HeadConfig head;
    head.id(c.boardId).strapBits(c.straps);
    MiniportMachine mm(Machine::Defaults().heads({head}));
    mm.boot();
    // The fields below are filled by find-adapter, so a failed find ends the test here. Eight
    // chips and no count at all still get the 12-chip list, but with a span of 0.
    ASSERT_EQ(mm.findStatus(), NO_ERROR);
    HeadExtension& h = mm.head(0);
    EXPECT_EQ(h.modeTable, c.table());
    EXPECT_EQ(h.modeEntryCount, c.entries);
    EXPECT_EQ(h.frameBufferSpan, c.span);
    EXPECT_EQ(h.frameBufferConfigTable, FrameBufferConfigTable());
  }
}

// The heads differ in straps and model, yet both must point at the one two-head table: the head
// count outranks the chip count. Since they share the storage, a write to an entry through one
// head is seen through the other.
TEST(ModeTableAttach, TwoHeadsUseTheTwoHeadList) {
  MiniportMachine mm(Machine::Defaults().heads({HeadAt(0, 12), HeadAt(0, 5, DEVICE_M1200_A)}));
  mm.boot();
  ASSERT_EQ(mm.ext()->header.headCount, 2u);
  for (ULONG i = 0; i < 2; ++i) {
    EXPECT_EQ(mm.head(i).modeTable, ModeTableTwoHeads()) << i;
    EXPECT_EQ(mm.head(i).modeEntryCount, 18u) << i;
  }
}

TEST(ModeTableAttach, ALoadedDriverStartsFromTheShippedTables) {
  {
    // The inner scope ends this machine before the second one starts. The driver's tables outlive
    // it, so both changes below are still there when the second boot begins, and only a reset
    // during that boot can undo them.
    MiniportMachine mm;
    mm.boot();
    ModeTableEntry* t = mm.head(0).modeTable;
    ASSERT_NE(t, nullptr);
    t[0].width = 1;  // a table damaged by the earlier load
    RewriteTimingRowsForTwoHeads(DriverTimingRows());
  }
  MiniportMachine again;
  again.boot();
  ModeTableEntry* t = again.head(0).modeTable;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(ModeTableLength(t), 12u);
  EXPECT_EQ(std::memcmp(DriverTimingRows(), kTimingTable.data(), sizeof kTimingTable), 0);
  // The two-head rewrite above makes the 2046-wide rows answer for 2048. Finding 2046 again shows
  // that the rewrite did not carry over to a one-head boot.
  EXPECT_EQ(FindTimingRow(DriverTimingRows(), 2046, 768, 60)->width, 2046u);
  // The entries are the shipped ones again; only what this boot's build fills differs.
  const ModeTableEntry* shipped = ModeTableSource(ModeTableKindFor(again.head(0).boardInfo.chipCount, 1));
  // A byte compare would fail here, because the boot has numbered the entries: the shipped index
  // is 0 throughout, while the loaded one equals the position.
  for (uint32_t i = 0; i < ModeTableLength(t); ++i) {
    EXPECT_EQ(t[i].width, shipped[i].width);
    EXPECT_EQ(t[i].refresh, shipped[i].refresh);
    EXPECT_EQ(t[i].kind, shipped[i].kind);
    EXPECT_EQ(t[i].index, i);
  }
}

}  // namespace
