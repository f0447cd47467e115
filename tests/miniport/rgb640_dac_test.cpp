// The RGB640 DAC: its programming at find-adapter with the waits it needs,
// the mode set-up, palette, attribute tables, colour registers and power.
#include <gtest/gtest.h>

#include <array>

#include "board/board.h"
#include "miniport/driver_attributes.h"
#include "miniport/rgb640.h"
#include "miniport_machine.h"

namespace zelvac::test {
namespace {

using sim::Machine;

// Both cases share one table of expected values, except registers 0x03 and 0x04, which trade 0x31
// and 0x32 between the variants. Each case boots its own machine, so no register value carries
// over.
TEST(Rgb640, InitialisedWithoutLosingAWrite) {
  struct Case {
    const char* what;
    uint8_t boardId;
    uint8_t reg3, reg4;
  } cases[] = {{"variant 4", 4, 0x31, 0x32}, {"variant 3 swaps 0x03 and 0x04", 0x33, 0x32, 0x31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::HeadConfig head;
    head.id(c.boardId);
    MiniportMachine mm(Machine::Defaults().heads({head}));
    mm.boot();
    sim::Rgb640Dac& dac = mm.board().head(0).dac();
    // The DAC ignores data written while it settles: the waits keep every write.
    EXPECT_EQ(dac.settleViolations(), 0u);
    // Names the index of each lost write, which the violation count alone would not tell.
    for (const auto& w : dac.writes()) EXPECT_FALSE(w.dropped) << "index 0x" << std::hex << w.index;
    // These are the values left after boot, read back by index. The table says nothing of the
    // order of the writes; the settling test looks at their timing. The values at 0x13, 0x11, 0x10
    // and 0x12 are the clock set-up that a later mode set replaces.
    const std::pair<uint32_t, uint8_t> expected[] = {
        {0x0B, 2},      {0x0E, 1},      {0x13, 5},    {0x11, 0x2B}, {0x10, 4},    {0x12, 2},    {0x02, 0x30},
        {0x03, c.reg3}, {0x04, c.reg4}, {0x05, 0x33}, {0x06, 0x10}, {0x07, 0x11}, {0x08, 0},    {0x0A, 0x47},
        {0x0D, 4},      {0x0F, 1},      {0x14, 6},    {0x15, 0x61}, {0x16, 2},    {0x17, 6},    {0x40, 0xFF},
        {0x44, 0x3F},   {0x45, 0x3F},   {0x4B, 8},    {0x70, 0x1C}, {0x71, 0x1B}, {0x72, 0xC5}, {0x73, 0x38},
        {0xF0, 0xFF},   {0xF2, 0x0F},   {0xFA, 0},
    };
    for (auto [index, value] : expected) EXPECT_EQ(dac.indexed(index), value) << "index 0x" << std::hex << index;
    EXPECT_EQ(dac.overlay(4), (std::array<uint8_t, 3>{0x11, 0x33, 0x55}));
    EXPECT_EQ(dac.overlay(6), (std::array<uint8_t, 3>{0xDD, 0xEE, 0x00}));
  }
}

// Each write that makes the DAC settle is followed by a pause long enough
// before the next indexed data.
TEST(Rgb640, WritesAfterASettlingRegisterWaitForIt) {
  MiniportMachine mm;
  mm.boot();
  const auto& writes = mm.board().head(0).dac().writes();
  // Taken from the simulated board's own configuration, so the test follows the model if its
  // settling time is changed.
  const uint64_t settle = mm.machine().config().board.dacSettleNs;
  int settling = 0;
  // Compares each write with the one after it, so the last write is left out. Writing the bound as
  // i + 1 also keeps an empty list from wrapping below zero.
  for (size_t i = 0; i + 1 < writes.size(); ++i) {
    const uint32_t x = writes[i].index;
    if (x == 0x0B || x == 0x0E || x == 0x14 || x == 0x16 || x == 0x17) {
      ++settling;
      EXPECT_GE(writes[i + 1].timeNs - writes[i].timeNs, settle) << "after index 0x" << std::hex << x;
    }
  }
  // Without this floor the test would pass if no settling register had been written at all.
  EXPECT_GE(settling, 6);  // 0x0B at the hand-over and at initialisation, 0x0E, 0x14, 0x16, 0x17
}

TEST(Rgb640, ModeSetProgramsClockPixelControlTablesAndPalette) {
  // The fields range, m, n and p are expected in registers 0x13, 0x11, 0x10 and 0x12, and
  // pixelControl in 0x0A. The slow flag and the chip count vary separately because both affect the
  // pixel control value.
  struct Case {
    const char* what;
    ULONG clock;
    bool slow, chips24, doubleBuffer;
    BOOLEAN ok;
    uint8_t range, m, n, p, pixelControl;
  } cases[] = {
      {"135 MHz", 135, false, false, false, TRUE, 6, 0x41, 0x06, 0x00, 0x47},
      {"25 MHz slow", 25, true, false, true, TRUE, 6, 0x49, 0x06, 0x06, 0x07},
      {"108 MHz, 24 chips, slow", 108, true, true, false, TRUE, 5, 0x1E, 0x03, 0x00, 0x47},
      {"108 MHz, 24 chips, byte 29 bit 7", 108, false, true, false, TRUE, 5, 0x1E, 0x03, 0x00, 0x87},
      {"43 MHz has no clock row", 43, false, false, false, FALSE, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MiniportMachine mm;
    mm.boot();
    HeadExtension& h = mm.head(0);
    // Set straight in the extension after boot, so one default board can play both chip layouts
    // and both buffer modes.
    h.boardInfo.layoutChipCount = c.chips24 ? 24 : 16;
    h.attributeFlags = c.doubleBuffer ? ATTR_DOUBLE_BUFFER : 0;
    TimingRow row{};
    row.pixelClock = c.clock;
    // The timing bytes are numbered from 20, so byte 29 is timing[9]. Its bit 7 is set in 0x8D for
    // each case, yet only the 24-chip case without the slow clock ends in 0x87; the 24-chip slow
    // case and the 16-chip one at 135 MHz give 0x47.
    row.timing[29 - 20] = 0x8D;
    sim::Rgb640Dac& dac = mm.board().head(0).dac();
    // Read before the call so that the failing case can prove the clock lookup is done before the
    // range register is written. For 43 MHz the call returns FALSE and the old value must still be
    // there.
    const uint8_t rangeBefore = dac.indexed(0x13);
    ASSERT_EQ(Rgb640SetMode(mm.ext(), 0, 6, 60, &row, c.slow), c.ok);
    if (!c.ok) {
      EXPECT_EQ(dac.indexed(0x13), rangeBefore);
      continue;
    }
    EXPECT_EQ(dac.indexed(0x13), c.range);
    EXPECT_EQ(dac.indexed(0x11), c.m);
    EXPECT_EQ(dac.indexed(0x10), c.n);
    EXPECT_EQ(dac.indexed(0x12), c.p);
    EXPECT_EQ(dac.indexed(0x0A), c.pixelControl);
    // Attribute tables, most significant byte first; variant 4 clears bit 8.
    EXPECT_EQ(dac.indexed(0x100), 0x09);
    EXPECT_EQ(dac.indexed(0x13F), 0x00);
    // Of the table bytes checked here, only this one depends on the double-buffer flag.
    EXPECT_EQ(dac.indexed(0x200), c.doubleBuffer ? 0x04 : 0x00);
    EXPECT_EQ(dac.indexed(0x202), 0x00);
    EXPECT_EQ(dac.indexed(0x203), 0x48);
    // Palette.
    using Rgb = std::array<uint8_t, 3>;
    // With double buffering the grey ramp has 16 levels in steps of 17: entry 1 is 17, entry 14 is
    // 14 * 17 = 238 and entry 15 is 255. Entry 0 is the exception and holds a colour of its own
    // instead of black.
    if (c.doubleBuffer) {
      EXPECT_EQ(dac.palette(0), (Rgb{0xAA, 0xBB, 0xCC}));
      EXPECT_EQ(dac.palette(1), (Rgb{17, 17, 17}));
      EXPECT_EQ(dac.palette(14), (Rgb{238, 238, 238}));
      EXPECT_EQ(dac.palette(15), (Rgb{0xFF, 0xFF, 0xFF}));
      EXPECT_EQ(dac.palette(1023), (Rgb{0xFF, 0xFF, 0xFF}));
    } else {
      // Without double buffering the ramp has four levels in steps of 85, so entry 3 is 255 and
      // entry 4 starts again at black. Entry 16 is already white, as is the last one, 1023.
      EXPECT_EQ(dac.palette(0), (Rgb{0, 0, 0}));
      EXPECT_EQ(dac.palette(1), (Rgb{85, 85, 85}));
      EXPECT_EQ(dac.palette(3), (Rgb{255, 255, 255}));
      EXPECT_EQ(dac.palette(4), (Rgb{0, 0, 0}));
      EXPECT_EQ(dac.palette(16), (Rgb{0xFF, 0xFF, 0xFF}));
      EXPECT_EQ(dac.palette(1023), (Rgb{0xFF, 0xFF, 0xFF}));
    }
    // Entry 1024 keeps its zeros; a load that ran one entry too far would turn it white.
    EXPECT_EQ(dac.palette(1024), (Rgb{0, 0, 0})) << "exactly 1024 entries are loaded";
  }
}

// Input record of the colour request: a 4-byte header, then 4 bytes for each entry. One entry
// therefore takes 8 bytes and four take 4 + 4 * 4 = 20, which is where the lengths in the cases
// come from.
struct Clut {
  USHORT count;
  USHORT first;
  UCHAR entries[4 * 4];
};

TEST(Rgb640, ColourRegisters) {
  // The palette reached by this request ends at entry 255: one entry at 255 fits, two starting
  // there do not. A length of 19 for four entries is one byte short, and 3 bytes do not even hold
  // the header.
  struct Case {
    const char* what;
    USHORT count, first;
    ULONG length;
    VP_STATUS status;
  } cases[] = {
      {"one entry at 255", 1, 255, 8, NO_ERROR},
      {"four entries at 10", 4, 10, 20, NO_ERROR},
      {"first entry 256", 1, 256, 8, ERROR_INVALID_PARAMETER},
      {"past the end", 2, 255, 12, ERROR_INVALID_PARAMETER},
      {"count 0", 0, 3, 8, ERROR_INVALID_PARAMETER},
      {"one byte short", 4, 10, 19, ERROR_INSUFFICIENT_BUFFER},
      {"no header", 1, 0, 3, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MiniportMachine mm;
    mm.boot();
    sim::Rgb640Dac& dac = mm.board().head(0).dac();
    Clut clut{c.count, c.first, {}};
    for (int i = 0; i < 4; ++i) {
      // Each channel has its own range, so swapped channels or a shifted entry cannot pass: entry
      // 2 is 0x12, 0x22, 0x32. The fourth byte stays 0.
      clut.entries[4 * i] = static_cast<UCHAR>(0x10 + i);
      clut.entries[4 * i + 1] = static_cast<UCHAR>(0x20 + i);
      clut.entries[4 * i + 2] = static_cast<UCHAR>(0x30 + i);
    }
    // Entry 255 is the one a refused request could still spoil: the case past the end starts
    // there, and checking the range entry by entry would write it before failing.
    const auto before = dac.palette(255);
    STATUS_BLOCK sb = mm.request(IOCTL_VIDEO_SET_COLOR_REGISTERS, &clut, c.length);
    EXPECT_EQ(sb.Status, c.status);
    if (c.status == NO_ERROR) {
      for (int i = 0; i < c.count; ++i)
        EXPECT_EQ(dac.palette(c.first + i),
                  (std::array<uint8_t, 3>{static_cast<uint8_t>(0x10 + i), static_cast<uint8_t>(0x20 + i),
                                          static_cast<uint8_t>(0x30 + i)}));
    } else {
      EXPECT_EQ(dac.palette(255), before);
    }
  }
}

TEST(Rgb640, PowerStates) {
  MiniportMachine mm;
  mm.boot();
  sim::Rgb640Dac& dac = mm.board().head(0).dac();
  auto get = [&](ULONG* state) {
    // The state word starts as 0xEEEE so that a handler that leaves it alone can be told from one
    // that reports a state. The first two words start at 0 and must be filled in even then.
    ULONG out[3] = {0, 0, 0xEEEE};
    STATUS_BLOCK sb = mm.request(IOCTL_VIDEO_GET_POWER_MANAGEMENT, nullptr, 0, out, sizeof(out));
    EXPECT_EQ(sb.Status, NO_ERROR);
    EXPECT_EQ(sb.Information, 12u);
    EXPECT_EQ(out[0], 12u);
    EXPECT_EQ(out[1], 1u);
    *state = out[2];
  };
  auto set = [&](ULONG state) {
    ULONG in[3] = {12, 1, state};
    return mm.request(IOCTL_VIDEO_SET_POWER_MANAGEMENT, in, sizeof(in)).Status;
  };
  // In VGA operation nothing is done and the state word is not written.
  ULONG state = 0;
  // Read first, because the check is that a request in VGA operation leaves the register alone,
  // whatever it holds.
  const uint8_t before = dac.indexed(0x1E);
  EXPECT_EQ(set(4), NO_ERROR);
  EXPECT_EQ(dac.indexed(0x1E), before);
  get(&state);
  EXPECT_EQ(state, 0xEEEEu);
  // Native operation.
  UCHAR on = 1;
  ASSERT_EQ(mm.request(IOCTL_BOARD_SET_DISPLAY_ENABLE, &on, 4).Status, NO_ERROR);
  // The steps run in order on one machine, each starting from the state the last one left. States
  // 2, 3 and 4 all switch the output off and are reported as 4; only state 1 switches it on again.
  // The step from 3 to 4 asks for off when it is off already.
  struct Step {
    ULONG state;
    bool off;
    uint8_t range;
    ULONG reported;
  } steps[] = {{2, true, 6, 4}, {1, false, 5, 1}, {3, true, 6, 4}, {4, true, 6, 4}, {1, false, 5, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.state);
    EXPECT_EQ(set(s.state), NO_ERROR);
    // Bit 0 of 0x1E is the off switch; the other bits are not compared.
    EXPECT_EQ((dac.indexed(0x1E) & 1) != 0, s.off);
    EXPECT_EQ(dac.indexed(0x1A), s.range);
    get(&state);
    EXPECT_EQ(state, s.reported);
  }
  // State 5 changes nothing and reports success.
  const size_t writes = dac.writes().size();
  EXPECT_EQ(set(5), NO_ERROR);
  // Counting writes is stricter than comparing registers: not even a rewrite of the same value is
  // accepted.
  EXPECT_EQ(dac.writes().size(), writes);
  EXPECT_EQ(mm.head(0).dacSelect, 0u);
  // Short records.
  ULONG shortIn[2] = {12, 1};
  // Two of the three words, 8 bytes of 12: the state itself is missing, so the request must be
  // refused.
  EXPECT_EQ(mm.request(IOCTL_VIDEO_SET_POWER_MANAGEMENT, shortIn, 8).Status, ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace
}  // namespace zelvac::test

namespace zelvac::test {
namespace {

// The signature check after a slow-clock mode set on variant-4 boards.
TEST(Rgb640, SignatureCheckNudgesTheTimingOnlyWhenItDiffers) {
  // The last two fields are the values expected in timing registers 0x380B3 and 0x380B5 after the
  // check.
  struct Case {
    const char* what;
    uint32_t boardSignature, expected;
    uint8_t b3, b5;
  } cases[] = {
      {"matching signature", 0x330DCDF0, 0x330DCDF0, 0x40, 0x20},
      {"other signature", 0x12345678, 0x330DCDF0, 0x41, 0x21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::HeadConfig head;
    // The signature the simulated DAC will report; the one the driver compares it with is set
    // separately below.
    head.dacSignature = c.boardSignature;
    MiniportMachine mm(sim::Machine::Defaults().heads({head}));
    mm.boot();
    HeadExtension& h = mm.head(0);
    // Replaced after boot, so the comparison uses the value of the case.
    h.boardInfo.dacSignature = c.expected;
    // Known starting values make the nudge visible: a mismatch adds one to each, 0x40 to 0x41 and
    // 0x20 to 0x21, and a match leaves both as they are.
    WriteTimingRegByte(h, 0x380B3, 0x40);
    WriteTimingRegByte(h, 0x380B5, 0x20);
    Rgb640CheckSync(mm.ext(), 0);
    EXPECT_EQ(mm.board().head(0).timingRegister(0x380B3), c.b3);
    EXPECT_EQ(mm.board().head(0).timingRegister(0x380B5), c.b5);
    EXPECT_EQ(mm.board().head(0).dac().indexed(0xFB) & 1, 0);  // the signature unit is stopped
    // The same value that initialisation leaves in 0xF2, so the check must end with it in place
    // whether or not the signatures agree.
    EXPECT_EQ(mm.board().head(0).dac().indexed(0xF2), 0x0F);
  }
}

}  // namespace
}  // namespace zelvac::test
