// Every mode a head can offer, on every board the miniport runs: each board
// variant and strap setting, one head and two, with and without the
// monitor's EDID and with every chosen monitor of the selecting OEM. Each
// offered mode is set; its timing row must be of the mode's own timing size
// and refresh, and the DAC must be running at that row's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "miniport/board_registers.h"
#include "miniport/rgb640.h"
#include "miniport/timing_table.h"
#include "miniport_machine.h"

namespace zelvac::test {
namespace {

using sim::Machine;

struct Board {
  const char* what;
  uint8_t id;
  ULONG variant;
};
constexpr Board kBoards[] = {
    {"variant 1", BOARD_ID_VARIANT1, 1},
    {"variant 2", BOARD_ID_VARIANT2, 2},
    {"variant 3", 0x02, 3},
    {"variant 4", BOARD_ID_VARIANT4, 4},
};

// The monitor settings a mode list is built under: no selecting OEM, then
// OEMId 1 with each MonitorIndex (0 to 6 choose a row, 7 is "DDC Capable").
constexpr int kNoMonitorIndex = -1;
constexpr int kMonitorIndices[] = {kNoMonitorIndex, 0, 1, 2, 3, 4, 5, 6, 7};

// Straps 0 to 7 on variant 4. On the others 0 (12 chips) and 3 (24 chips,
// alternative layout); 1 stands for the counts without a list of their own
// (6 and 4 chips, and the settings that choose none), run as 12 chips.
std::vector<uint8_t> StrapSettings(ULONG variant) {
  if (variant == 4) return {0, 1, 2, 3, 4, 5, 6, 7};
  return {0, 1, 3};
}

MiniportMachine MachineFor(const Board& b, uint8_t straps, bool twoHeads, bool ddc) {
  sim::HeadConfig first = HeadAt(0, 12);
  first.id(b.id).strapBits(straps);
  std::vector<sim::HeadConfig> heads{first};
  if (twoHeads) {
    sim::HeadConfig second = HeadAt(0, 5, DEVICE_M1200_A);
    second.id(b.id).strapBits(straps);
    heads.push_back(second);
  }
  sim::MachineConfig cfg = Machine::Defaults().heads(heads);
  // A fast vertical sync: the mode sets wait for it in every slow variant-4
  // set-up; what they program does not depend on the frame rate.
  cfg.board.refreshHz = 2000;
  cfg.board.vsyncPulseNs = 50000;
  MiniportMachine mm(std::move(cfg));
  if (ddc) mm.set("EnableDDC", 1);
  return mm;
}

// The entries the head offers under each monitor setting: no selecting OEM,
// then OEMId 1 with each MonitorIndex.
std::set<ULONG> OfferedUnderEveryMonitorSetting(MiniportMachine& mm) {
  HeadExtension& h = mm.head(0);
  std::set<ULONG> offered;
  for (int index : kMonitorIndices) {
    if (index == kNoMonitorIndex) {
      mm.unset("OEMId").unset("MonitorIndex");
    } else {
      mm.set("OEMId", 1).set("MonitorIndex", static_cast<uint32_t>(index));
    }
    EXPECT_EQ(mm.rebuildModes(), NO_ERROR);
    for (ULONG i = 0; i < h.modeEntryCount; ++i)
      if (h.modeTable[i].valid) offered.insert(i);
  }
  mm.unset("OEMId").unset("MonitorIndex");
  EXPECT_EQ(mm.rebuildModes(), NO_ERROR);
  return offered;
}

TEST(ReachableModes, EveryOfferedModeSetsFromItsOwnTimingRowAtADacClock) {
  size_t modesSet = 0;
  for (const Board& b : kBoards) {
    for (uint8_t straps : StrapSettings(b.variant)) {
      for (bool twoHeads : {false, true}) {
        SCOPED_TRACE(testing::Message() << b.what << ", straps " << int(straps)
                                        << (twoHeads ? ", two heads" : ", one head"));
        // With the monitor's EDID and any chosen monitor the head offers a
        // part of what it offers without them (variant 4's straps reach
        // every mode table).
        std::set<ULONG> withEdid;
        if (b.variant == 4) {
          MiniportMachine mm = MachineFor(b, straps, twoHeads, true);
          mm.boot();
          ASSERT_EQ(mm.findStatus(), NO_ERROR);
          withEdid = OfferedUnderEveryMonitorSetting(mm);
        }
        MiniportMachine mm = MachineFor(b, straps, twoHeads, false);
        mm.boot();
        ASSERT_EQ(mm.findStatus(), NO_ERROR);
        ASSERT_EQ(mm.ext()->header.headCount, twoHeads ? 2u : 1u);
        HeadExtension& h = mm.head(0);
        ASSERT_EQ(h.boardInfo.boardVariant, b.variant);
        const std::set<ULONG> offered = OfferedUnderEveryMonitorSetting(mm);
        EXPECT_EQ(offered.size(), h.modeEntryCount) << "without an EDID every entry is offered";
        EXPECT_TRUE(std::includes(offered.begin(), offered.end(), withEdid.begin(), withEdid.end()));
        sim::Rgb640Dac& dac = mm.board().head(0).dac();
        for (ULONG i : offered) {
          const ModeTableEntry& e = h.modeTable[i];
          SCOPED_TRACE(testing::Message()
                       << "entry " << i << ": " << e.width << "x" << e.height << " at " << e.refresh);
          ULONG index = i;
          STATUS_BLOCK sb = mm.request(IOCTL_VIDEO_SET_CURRENT_MODE, &index, 4);
          ASSERT_EQ(sb.Status, NO_ERROR);
          ++modesSet;
          const BoardInfo& bi = h.boardInfo;
          const TimingRow* row = FindTimingRow(DriverTimingRows(), bi.timingWidth, bi.timingHeight, e.refresh);
          EXPECT_EQ(row->width, bi.timingWidth);
          EXPECT_EQ(row->height, bi.timingHeight);
          EXPECT_EQ(row->refresh, e.refresh);
          const DacClockRow* clock = FindDacClock(row->pixelClock);
          ASSERT_NE(clock, nullptr) << row->pixelClock << " MHz";
          EXPECT_EQ(dac.indexed(0x11), clock->m);
          EXPECT_EQ(dac.indexed(0x10), clock->n);
          EXPECT_EQ(dac.indexed(0x12), clock->p);
          EXPECT_EQ(dac.indexed(0x13), clock->range == 1 ? 5 : 6);
        }
      }
    }
  }
  EXPECT_GT(modesSet, 400u);
}

}  // namespace
}  // namespace zelvac::test
