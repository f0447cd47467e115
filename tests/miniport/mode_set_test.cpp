// The mode set: the board configuration, the timing generator, the DAC and
// the set-timing routine of each variant, read back from the simulated board
// after IOCTL_VIDEO_SET_CURRENT_MODE; the current-mode request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "miniport/board_discovery.h"
#include "miniport/board_services.h"
#include "miniport/crtc_registers.h"
#include "miniport/mode_set.h"
#include "miniport/rgb640.h"
#include "miniport/timing_table.h"
#include "miniport_machine.h"

namespace {

using namespace zelvac;
using namespace zelvac::test;
using sim::Machine;

struct Answer {
  VP_STATUS status;
  ULONG_PTR information;
};

Answer SetMode(MiniportMachine& mm, ULONG index, ULONG inLength = 4) {
  const STATUS_BLOCK sb = mm.request(IOCTL_VIDEO_SET_CURRENT_MODE, &index, inLength);
  return {sb.Status, sb.Information};
}

Answer CurrentMode(MiniportMachine& mm, VIDEO_MODE_INFORMATION* out, ULONG length = 80) {
  const STATUS_BLOCK sb = mm.request(IOCTL_VIDEO_QUERY_CURRENT_MODE, nullptr, 0, out, length);
  return {sb.Status, sb.Information};
}

MiniportMachine BoardOf(uint8_t boardId, uint8_t straps) {
  sim::HeadConfig head = HeadAt(0, 12);
  head.id(boardId).strapBits(straps);
  return MiniportMachine(Machine::Defaults().heads({head}));
}

using Bytes = std::vector<std::pair<uint32_t, uint8_t>>;

struct ModeSetCase {
  const char* what;
  uint8_t boardId, straps;
  uint32_t swapSync, mask;
  ULONG entry;                 // index in the head's mode table
  uint32_t frameBufferConfig;  // aperture 1 offset 0x600
  uint32_t dac33, dac34;       // offsets 0x604 and 0x608
  uint8_t reg8, pixelControl;  // DAC indexed registers 0x08 and 0x0A
  ULONG bankCount, layoutChips, pipeWidth;
  Bytes timing;  // timing-generator byte registers
};

// Worked by hand from the timing rows 1280x1024 at 60 (108 MHz; CE 9F A6 14 28
// 00 01 04 00 0D) and 800x600 at 60 (40 MHz; 7F 63 69 19 72 E0 59 0D 58 00).
const ModeSetCase kCases[] = {
    {"12 chips, variant 1 (routine A, a = 5): 1280x1024 at 60",
     0x00,
     0,
     1,
     141,
     7,
     0x81001802,
     0x0F008000,
     0x4A722060,
     0,
     0x47,
     8,
     12,
     2,
     {{0x38080, 0xCE},
      {0x38081, 0x9F},
      {0x38084, 0xA6},
      {0x38085, 0x14},
      {0x38086, 0x28},
      {0x38087, 0x00},
      {0x38090, 0x01},
      {0x38091, 0x04},
      {0x38092, 0x00},
      {0x3809E, 0x0D},
      {0x380B3, 0x43},
      {0x380B4, 0x03},
      {0x380B5, 0x77},
      {0x380B6, 0x02},
      {0x380B0, 0x00}}},
    {"24 chips alternative, variant 2 (routine B, half rate, a = 10): 1280x1024 at 60",
     0xFF,
     3,
     0,
     143,
     5,
     0x81001403,
     0x47008000,
     0x6A722060,
     1,
     0x47,
     4,
     24,
     3,
     {{0x38080, 0x67},
      {0x38081, 0x4F},
      {0x38084, 0x53},
      {0x38085, 0x5D},
      {0x38086, 0x28},
      {0x38087, 0x00},
      {0x38090, 0x01},
      {0x38091, 0x04},
      {0x38092, 0x00},
      {0x3809E, 0x0D},
      {0x380B3, 0xA6},
      {0x380B4, 0x01},
      {0x380B5, 0x36},
      {0x380B6, 0x01},
      {0x380B0, 0x52}}},
    {"16 chips, variant 4 (routine C, a = 8): 1280x1024 at 60",
     0x04,
     1,
     0,
     141,
     7,
     0x81001802,
     0x0F008000,
     0x4A722060,
     0,
     0x47,
     8,
     16,
     2,
     {{0x38080, 0xCE},
      {0x38081, 0x9F},
      {0x38084, 0xA6},
      {0x38085, 0x14},
      {0x38086, 0x28},
      {0x3809E, 0x0D},
      {0x380B3, 0x40},
      {0x380B4, 0x03},
      {0x380B5, 0x74},
      {0x380B6, 0x02},
      {0x380A9, 0x04},
      {0x380B0, 0x40}}},
    // Slow clock: shift 3, a = 12, the sync end folded to its low bits; the
    // signature check raises 0x380B3 and 0x380B5 by one.
    {"16 chips, variant 4 (routine C, slow): 800x600 at 60",
     0x04,
     1,
     0,
     141,
     2,
     0x81001502,
     0xC9008000,
     0x4A722060,
     0,
     0x07,
     5,
     16,
     2,
     {{0x38080, 0x7F},
      {0x38081, 0x63},
      {0x38084, 0x69},
      {0x38085, 0x09},
      {0x38086, 0x72},
      {0x38087, 0xE0},
      {0x38090, 0x59},
      {0x38091, 0x0D},
      {0x38092, 0x58},
      {0x3809E, 0x00},
      {0x380B3, 0x0D},
      {0x380B4, 0x04},
      {0x380B5, 0x0D},
      {0x380B6, 0x03},
      {0x380A9, 0x05},
      {0x380B0, 0x40}}},
};

TEST(ModeSet, BoardTimingAndDacAsWorkedOut) {
  for (const ModeSetCase& c : kCases) {
    SCOPED_TRACE(c.what);
    MiniportMachine mm = BoardOf(c.boardId, c.straps);
    mm.set("SwapSync", c.swapSync).set("UserConfigurationMask", c.mask);
    mm.boot();
    ASSERT_EQ(mm.findStatus(), NO_ERROR);
    ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
    HeadExtension& h = mm.head(0);
    ASSERT_EQ(h.modeTable[c.entry].valid, 1u);
    const Answer a = SetMode(mm, c.entry);
    ASSERT_EQ(a.status, NO_ERROR);
    EXPECT_EQ(a.information, 0u);
    sim::BoardHead& board = mm.board().head(0);
    EXPECT_EQ(board.reg(0x600), c.frameBufferConfig);
    EXPECT_EQ(board.reg(0x604), c.dac33);
    EXPECT_EQ(board.reg(0x608), c.dac34);
    EXPECT_EQ(board.dac().indexed(0x08), c.reg8);
    EXPECT_EQ(board.dac().indexed(0x0A), c.pixelControl);
    for (auto [reg, value] : c.timing) EXPECT_EQ(board.timingRegister(reg), value) << "register 0x" << std::hex << reg;
    EXPECT_EQ(h.boardInfo.bankCount, c.bankCount);
    EXPECT_EQ(h.boardInfo.layoutChipCount, c.layoutChips);
    EXPECT_EQ(h.boardInfo.pixelPipeWidth, c.pipeWidth);
    EXPECT_EQ(h.boardInfo.word27, 4u);
    EXPECT_EQ(h.boardInfo.word28, 1u);
    // BoardInfo's shadow words hold the first timing registers; the words
    // after them keep the mode's values.
    const auto* shadow = reinterpret_cast<const uint8_t*>(h.boardInfo.timingShadow);
    EXPECT_EQ(shadow[0], board.timingRegister(0x38080));
    EXPECT_EQ(shadow[0x1E], board.timingRegister(0x3809E));
    EXPECT_EQ(h.timingRegShadow[0x33], board.timingRegister(0x380B3));
    EXPECT_NE(h.boardInfo.perKindConstant, 0u);
    EXPECT_EQ(h.boardInfo.dacSignature, c.entry == 2 ? 0x29AEECEDu : 0x330DCDF0u);
  }
}

TEST(ModeSet, Variant4ClearsTheScreenAndLoadsTheRamControlBlockWhenSlow) {
  MiniportMachine mm = BoardOf(0x04, 1);
  mm.boot();
  ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
  sim::BoardHead& board = mm.board().head(0);
  ASSERT_EQ(SetMode(mm, 7).status, NO_ERROR);  // 1280x1024 at 60: not slow
  EXPECT_EQ(board.reg(0x62C), ((1024u - 3) << 16) | (1280u - 3));
  EXPECT_EQ(board.reg(0x628), 0x10001u);
  EXPECT_EQ(board.reg(0x64C), 0x9040832u);
  EXPECT_EQ(board.boardControl(), 0xF03u);     // native value 3 kept to 0x33, then the reset pulse
  ASSERT_EQ(SetMode(mm, 2).status, NO_ERROR);  // 800x600 at 60: slow
  EXPECT_EQ(board.reg(0x610), 0xF0u);
  EXPECT_EQ(board.reg(0x614), 0xF00F00u);
  EXPECT_EQ(board.reg(0x624), 0xF0F0F0F0u);
  EXPECT_EQ(board.reg(0x628), 0x100010u);
  EXPECT_EQ(board.reg(0x62C), 0x3F003Fu);
  EXPECT_EQ(board.reg(0x64C), 0x10408B2u);
  EXPECT_EQ(board.reg(0x600), 0x81001502u);  // restored after the control block
  const uint64_t window = board.config().memoryBase + APERTURE2_OFFSET;
  EXPECT_EQ(board.readMemory(window + 0x3FE710, 4), 0x3030303u);
  EXPECT_EQ(board.readMemory(window + 0x3FE72C, 4), 0x33300000u);
  EXPECT_EQ(board.readMemory(window + 0x3FE738, 4), 256u);
  // The window was mapped only for the block.
  EXPECT_EQ(mm.head(0).apertures[AP_ENTRY_FB_WINDOW].kernelAddress, nullptr);
}

// The first mode set moves the head to native operation; it stays there.
TEST(ModeSet, FirstModeSetGoesNative) {
  MiniportMachine mm;
  mm.boot();
  ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
  HeadExtension& h = mm.head(0);
  EXPECT_EQ(h.decodeState, DECODE_VGA);
  ASSERT_EQ(SetMode(mm, 7).status, NO_ERROR);
  EXPECT_EQ(h.decodeState, DECODE_NATIVE);
  EXPECT_EQ(mm.board().head(0).vgaWindowBase(), VGA_WINDOW_NATIVE);
  ASSERT_EQ(SetMode(mm, 4).status, NO_ERROR);
  EXPECT_EQ(h.decodeState, DECODE_NATIVE);
}

// The display driver's own sequence sets a mode without asking for native
// operation first: power requests then act on the DAC and the reset hands
// the head back to VGA.
TEST(ModeSet, AfterTheFirstModeSetPowerRequestsActAndTheResetReturnsToVga) {
  MiniportMachine mm;
  mm.boot();
  ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
  ASSERT_EQ(SetMode(mm, 7).status, NO_ERROR);
  sim::Rgb640Dac& dac = mm.board().head(0).dac();
  ULONG off[3] = {12, 1, POWER_STATE_OFF};
  ASSERT_EQ(mm.request(IOCTL_VIDEO_SET_POWER_MANAGEMENT, off, sizeof(off)).Status, NO_ERROR);
  EXPECT_EQ(dac.indexed(0x1E) & 1, 1);
  EXPECT_EQ(dac.indexed(0x1A), 6);
  ULONG got[3] = {0, 0, 0xEEEE};
  STATUS_BLOCK sb = mm.request(IOCTL_VIDEO_GET_POWER_MANAGEMENT, nullptr, 0, got, sizeof(got));
  EXPECT_EQ(sb.Status, NO_ERROR);
  EXPECT_EQ(sb.Information, 12u);
  EXPECT_EQ(got[2], POWER_STATE_OFF);
  ULONG on[3] = {12, 1, POWER_STATE_ON};
  ASSERT_EQ(mm.request(IOCTL_VIDEO_SET_POWER_MANAGEMENT, on, sizeof(on)).Status, NO_ERROR);
  EXPECT_EQ(dac.indexed(0x1E) & 1, 0);
  EXPECT_EQ(dac.indexed(0x1A), 5);
  EXPECT_EQ(mm.port().resetHardware(), TRUE);
  EXPECT_EQ(mm.head(0).decodeState, DECODE_VGA);
  EXPECT_EQ(mm.board().head(0).vgaWindowBase(), 0xA0000u);
}

// A refresh without a row of its own takes the row of that size with the
// highest lower refresh: 1280x1024 at 70 is timed from the 66 Hz row.
TEST(ModeSet, TimingRowOfTheNearestLowerRefresh) {
  MiniportMachine mm = BoardOf(0x00, 0);
  mm.boot();
  ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
  HeadExtension& h = mm.head(0);
  h.modeTable[8].refresh = 70;  // the 65 Hz entry asks for 70
  ASSERT_EQ(SetMode(mm, 8).status, NO_ERROR);
  h.modeTable[8].refresh = 65;
  const TimingRow* row66 = nullptr;
  for (const TimingRow& r : kTimingTable)
    if (r.width == 1280 && r.height == 1024 && r.refresh == 66) row66 = &r;
  ASSERT_NE(row66, nullptr);
  CrtcInputs in{};
  in.pixelPipeWidth = 2;
  in.routineOffset = 5;
  in.pciSubsystemId = 1;
  const CrtcProgram expected = ComputeCrtcProgram(*row66, in);
  sim::BoardHead& board = mm.board().head(0);
  for (const CrtcByteWrite& w : expected.writes)
    EXPECT_EQ(board.timingRegister(w.reg), w.value) << "register 0x" << std::hex << w.reg;
  const DacClockRow* clock = FindDacClock(row66->pixelClock);
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(board.dac().indexed(0x11), clock->m);
  EXPECT_EQ(board.dac().indexed(0x10), clock->n);
  EXPECT_EQ(board.dac().indexed(0x12), clock->p);
}

TEST(ModeSet, RefusedIndicesShortInputAndAClockTheDacLacks) {
  MiniportMachine mm;
  mm.set("UserConfigurationMask", 0x40);  // every entry invalid
  mm.boot();
  ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
  HeadExtension& h = mm.head(0);
  EXPECT_EQ(SetMode(mm, 0).status, ERROR_INVALID_PARAMETER);  // not valid
  mm.set("UserConfigurationMask", 141);
  ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
  EXPECT_EQ(SetMode(mm, h.modeEntryCount).status, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetMode(mm, 0xFFFFFFFF).status, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(SetMode(mm, 0, 3).status, ERROR_INSUFFICIENT_BUFFER);
  VIDEO_MODE_INFORMATION m{};
  EXPECT_EQ(CurrentMode(mm, &m).status, ERROR_INSUFFICIENT_BUFFER);  // nothing set yet
  // A row whose clock the DAC table lacks fails the set; nothing becomes current.
  TimingRow* rows = DriverTimingRows();
  TimingRow* row = nullptr;
  for (TimingRow* r = rows; r->width; ++r)
    if (r->width == 1280 && r->height == 1024 && r->refresh == 60) row = r;
  ASSERT_NE(row, nullptr);
  const ULONG saved = row->pixelClock;
  row->pixelClock = 43;
  EXPECT_EQ(SetMode(mm, 7).status, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(h.currentModeEntry, nullptr);
  row->pixelClock = saved;
  ASSERT_EQ(SetMode(mm, 10).status, NO_ERROR);
  Answer a = CurrentMode(mm, &m, 79);
  EXPECT_EQ(a.status, ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(a.information, 0u);
  a = CurrentMode(mm, &m);
  EXPECT_EQ(a.status, NO_ERROR);
  EXPECT_EQ(a.information, 80u);
  EXPECT_EQ(m.ModeIndex, 10u);
  EXPECT_EQ(m.Frequency, 75u);
  EXPECT_EQ(m.VisScreenWidth, 1280u);
  EXPECT_EQ(m.VisScreenHeight, 1024u);
}

// Modes a 24-chip board lays out on 16 chips (800x600, 640x480): the bank
// layout of 16 chips, the pixel class of 24; 640 wide clears bit 27 of the
// second DAC word.
TEST(ModeSet, TwentyFourChipBoardLaysSmallModesOnSixteenChips) {
  struct Case {
    const char* what;
    ULONG entry;
    uint32_t frameBufferConfig, dac33, dac34;
  } cases[] = {
      {"800x600 at 72", 1, 0x81001502, 0xC9008000, 0x4A722060},
      {"640x480 at 85", 0, 0x81001402, 0xC7008000, 0x42722060},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MiniportMachine mm = BoardOf(0x04, 3);
    mm.boot();
    ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
    ASSERT_EQ(SetMode(mm, c.entry).status, NO_ERROR);
    sim::BoardHead& board = mm.board().head(0);
    EXPECT_EQ(board.reg(0x600), c.frameBufferConfig);
    EXPECT_EQ(board.reg(0x604), c.dac33);
    EXPECT_EQ(board.reg(0x608), c.dac34);
    const BoardInfo& bi = mm.head(0).boardInfo;
    EXPECT_EQ(bi.layoutChipCount, 16u);
    EXPECT_EQ(bi.interleave[0], 4u);
    EXPECT_EQ(bi.chipCount, 24u);
  }
}

// Every entry of every mode table is timed from a row of its own size and
// refresh whose clock the DAC has; with two heads the double-width modes set
// each head's half.
TEST(ModeSet, EveryOfferedModeHasItsTimingRowAndClock) {
  const ModeTableEntry* tables[] = {kModeTable12Chip, kModeTable16Chip, kModeTable24Chip, kModeTableTwoHead};
  for (const ModeTableEntry* t : tables) {
    for (const ModeTableEntry* e = t; e->bitsPerPixel; ++e) {
      const ModeKindWords& k = LookupModeKind(e->kind);
      const TimingRow* row = FindTimingRow(kTimingTable.data(), k.timingWidth, k.timingHeight, e->refresh);
      SCOPED_TRACE(testing::Message() << e->width << "x" << e->height << " at " << e->refresh);
      EXPECT_EQ(row->width, k.timingWidth);
      EXPECT_EQ(row->height, k.timingHeight);
      EXPECT_EQ(row->refresh, e->refresh);
      EXPECT_NE(FindDacClock(row->pixelClock), nullptr);
    }
  }
  MiniportMachine mm(Machine::Defaults().heads({HeadAt(0, 12), HeadAt(0, 5, DEVICE_M1200_A)}));
  mm.boot();
  ASSERT_EQ(mm.ext()->header.headCount, 2u);
  ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
  HeadExtension& h = mm.head(0);
  for (ULONG i = 0; i < h.modeEntryCount; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(h.modeTable[i].valid, 1u);
    ASSERT_EQ(SetMode(mm, i).status, NO_ERROR);
    EXPECT_EQ(h.boardInfo.layoutKind, h.modeTable[i].kind >= 81 ? 3u : 0u);
    EXPECT_LE(h.boardInfo.timingWidth, 1280u);
  }
  // The 2046x768 rows answer for 2048x768 once two heads ran a mode set.
  const TimingRow* row = FindTimingRow(DriverTimingRows(), 2048, 768, 70);
  EXPECT_EQ(row->width, 2048u);
  EXPECT_EQ(row->refresh, 70u);
}

TEST(ModeSet, ToggleOnVsyncSetsAndClearsBit5) {
  MiniportMachine mm;
  mm.boot();
  ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
  ASSERT_EQ(SetMode(mm, 7).status, NO_ERROR);
  HeadExtension& h = mm.head(0);
  sim::BoardHead& board = mm.board().head(0);
  const uint8_t before = board.timingRegister(0x380A9);
  ToggleOnVsync(h, TRUE);
  EXPECT_EQ(board.timingRegister(0x380A9), before | 0x20);
  ToggleOnVsync(h, FALSE);
  EXPECT_EQ(board.timingRegister(0x380A9), before & ~0x20);
}

// The frame-buffer window of the slow variant-4 set-up cannot be mapped: the
// error is logged, the control block is skipped and nothing stays mapped.
TEST(ModeSet, SlowSetUpWithoutItsWindowLeavesNothingMapped) {
  MiniportMachine mm = BoardOf(0x04, 1);
  mm.set("LogErrors", 1);
  mm.boot();
  ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
  const size_t basesBefore = mm.memoryBases();
  mm.port().faults().failAfter(sim::VideoPortCall::VideoPortGetDeviceBase, 1);
  EXPECT_EQ(SetMode(mm, 2).status, NO_ERROR);
  mm.port().faults().clear();
  EXPECT_EQ(mm.memoryBases(), basesBefore);
  EXPECT_EQ(mm.head(0).apertures[AP_ENTRY_FB_WINDOW].kernelAddress, nullptr);
  const auto ids = mm.loggedIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), LOG_APERTURE_MAP_FAILED), ids.end());
  const uint64_t window = mm.board().head(0).config().memoryBase + APERTURE2_OFFSET;
  EXPECT_NE(mm.board().head(0).readMemory(window + 0x3FE710, 4), 0x3030303u);
}

// The selected head is the one set; a model 1200 head gets its own DAC word
// and no timing-reset pulse.
TEST(ModeSet, SecondHeadModel1200) {
  MiniportMachine mm(Machine::Defaults().heads({HeadAt(0, 12), HeadAt(0, 5, DEVICE_M1200_A)}));
  mm.boot();
  ASSERT_EQ(mm.ext()->header.headCount, 2u);
  mm.ext()->header.selectedHead = 1;
  ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
  ASSERT_EQ(SetMode(mm, 4).status, NO_ERROR);  // 1280x1024 at 60
  sim::BoardHead& board = mm.board().head(1);
  EXPECT_EQ(board.reg(0x600), 0x81001802u);
  EXPECT_EQ(board.reg(0x604), 0x0F008000u);
  EXPECT_EQ(board.reg(0x608), 0x42721040u);
  EXPECT_EQ(mm.head(1).currentModeEntry, &mm.head(1).modeTable[4]);
  EXPECT_EQ(mm.head(0).currentModeEntry, nullptr);
  EXPECT_EQ(mm.head(1).decodeState, DECODE_NATIVE);
}

}  // namespace
