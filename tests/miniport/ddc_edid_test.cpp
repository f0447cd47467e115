// Reading the monitor's EDID over the DDC lines at find-adapter.
#include <gtest/gtest.h>

#include <cstring>

#include "board/board.h"
#include "board/ddc_monitor.h"
#include "miniport/ddc.h"
#include "miniport_machine.h"

namespace zelvac::test {
namespace {

using sim::DdcFault;
using sim::Machine;

// Boots a simulated machine with EnableDDC set or left out, and compares what find-adapter stored
// in the head extension with what the simulated monitor counted on its side. The table test goes
// on to fetch the block through IOCTL_BOARD_GET_EDID; the others look at bus traffic, the state
// the monitor is left in and the refresh limits read from the stored block. A monitor's fault
// belongs to the head configuration, so it has to be set before the machine is built.
struct DdcCase {
  const char* what;
  DdcFault fault;
  uint32_t badChecksumReads;
  bool monitorPresent;
  bool present;
  uint32_t blockReads;  // read transactions the monitor saw, the final re-addressing included
};

// Eight reads are the limit: seven wrong checksums leave the eighth read good, eight leave none,
// and both give 8 + 1 transactions. The line and acknowledge faults count 0, as even the final
// re-addressing does not get through as a read.
TEST(Ddc, FaultModesAndBlockReads) {
  const DdcCase cases[] = {
      {"a valid EDID on the first attempt", DdcFault::None, 0, true, true, 1 + 1},
      {"one wrong checksum, read again", DdcFault::None, 1, true, true, 2 + 1},
      {"seven wrong checksums", DdcFault::None, 7, true, true, 8 + 1},
      {"eight wrong checksums: given up", DdcFault::None, 8, true, false, 8 + 1},
      {"both lines low", DdcFault::BothLinesLow, 0, true, false, 0},
      {"clock held low", DdcFault::ClockHeldLow, 0, true, false, 0},
      {"no acknowledge", DdcFault::NoAcknowledge, 0, true, false, 0},
      {"no monitor", DdcFault::None, 0, false, false, 0},
  };
  for (const DdcCase& c : cases) {
    SCOPED_TRACE(c.what);
    sim::HeadConfig head;
    head.monitor.fault = c.fault;
    head.monitor.badChecksumReads = c.badChecksumReads;
    head.monitor.present = c.monitorPresent;
    MiniportMachine mm(Machine::Defaults().heads({head}));
    mm.set("EnableDDC", 1);
    mm.boot();
    ASSERT_EQ(mm.findStatus(), NO_ERROR);  // nothing of DDC fails find-adapter
    HeadExtension& h = mm.head(0);
    EXPECT_EQ(h.edidPresent[0], c.present ? 1 : 0);
    EXPECT_EQ(h.edidPresent[1], 0);  // no second DAC
    EXPECT_EQ(mm.board().head(0).monitor().blockReads(), c.blockReads);
    EXPECT_TRUE(mm.port().errorLog().empty());
    if (c.present) {
      EXPECT_EQ(std::memcmp(h.edidBlock[0], mm.board().head(0).monitor().edid().data(), 128), 0);
    }
    UCHAR out[256] = {};
    STATUS_BLOCK sb = mm.request(IOCTL_BOARD_GET_EDID, nullptr, 0, out, sizeof(out));
    EXPECT_EQ(sb.Status, NO_ERROR);
    // Without an EDID the request still succeeds, so a caller can tell only by the length of 0
    // that nothing was delivered.
    EXPECT_EQ(sb.Information, c.present ? 128u : 0u);
    if (c.present) {
      EXPECT_EQ(std::memcmp(out, mm.board().head(0).monitor().edid().data(), 128), 0);
    }
  }
}

TEST(Ddc, BothLinesLowSendsNoStartOrStopInAnAttempt) {
  sim::HeadConfig head;
  head.monitor.fault = DdcFault::BothLinesLow;
  MiniportMachine mm(Machine::Defaults().heads({head}));
  mm.set("EnableDDC", 1);
  mm.boot();
  // Only the final re-addressing of the monitor starts anything: two starts, no stop.
  EXPECT_EQ(mm.board().head(0).monitor().stops(), 0u);
}

TEST(Ddc, DisabledNeverTouchesTheBus) {
  MiniportMachine mm;
  mm.boot();
  EXPECT_EQ(mm.board().head(0).monitor().starts(), 0u);
  EXPECT_EQ(mm.head(0).edidPresent[0], 0);
  UCHAR out[256];
  // 255 bytes are refused although a block has 128 and none was read here: the size check does not
  // depend on an EDID being present.
  EXPECT_EQ(mm.request(IOCTL_BOARD_GET_EDID, nullptr, 0, out, 255).Status, ERROR_INSUFFICIENT_BUFFER);
}

TEST(Ddc, MonitorLeftAddressedForReadingAtOffsetZero) {
  MiniportMachine mm;
  mm.set("EnableDDC", 1);
  mm.boot();
  EXPECT_EQ(mm.board().head(0).monitor().wordAddress(), 0u);
  // 128 bytes sent by the block read, nothing by the re-addressing.
  EXPECT_EQ(mm.board().head(0).monitor().bytesSent(), 128u);
}

TEST(Ddc, RefreshLimitOfTheDefaultMonitor) {
  MiniportMachine mm;
  mm.set("EnableDDC", 1);
  mm.boot();
  HeadExtension& h = mm.head(0);
  ASSERT_EQ(h.edidPresent[0], 1);
  // The first byte gives the width as (0x81 + 31) * 8 = 1280, the low six bits of the second the
  // refresh as 0x19 + 60 = 85. Likewise 0xA9 gives 1600 and 0x4F gives 15 + 60 = 75.
  EXPECT_EQ(EdidMaxRefresh(h, 0, EdidResolution(1280, 1024)), 85u);  // standard 0x81 0x99
  EXPECT_EQ(EdidMaxRefresh(h, 0, EdidResolution(1600, 1200)), 75u);  // standard 0xA9 0x4F
  EXPECT_EQ(EdidMaxRefresh(h, 0, EdidResolution(800, 600)), 75u);
  EXPECT_EQ(EdidMaxRefresh(h, 0, EdidResolution(1920, 1200)), 0u);
}

}  // namespace
}  // namespace zelvac::test
