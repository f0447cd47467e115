// The RGB640 through the register file: direct, indexed and short-index
// access, palette and overlay, settling, power and the signature unit.
#include <gtest/gtest.h>

#include "board/board.h"
#include "board/rgb640_dac.h"
#include "board_test_support.h"
#include "machine/machine.h"
#include "ntoskrnl/ntddk.h"

namespace {

using boardtest::MappedHead;
using sim::Machine;

// Drives the RGB640 by byte writes to the mapped board registers, then looks at the simulated DAC
// object to see what arrived. The Dac helper covers indexed access: the index goes in as two
// halves, and bytes then pass through one data register that moves the index on. The palette and
// short-index tests write the direct registers themselves. Each test builds a Machine first and a
// MappedHead on it, so no DAC state carries over.
constexpr uint32_t kDac = sim::DAC_REGISTERS;

// Keeps only a reference, so the MappedHead must outlive it.
struct Dac {
  const MappedHead& h;
  void index(uint32_t i) const {
    h.writeByte(kDac + sim::RGB640_INDEX_LOW, i & 0xFF);
    h.writeByte(kDac + sim::RGB640_INDEX_HIGH, (i >> 8) & 0xFF);
  }
  void data(uint8_t v) const { h.writeByte(kDac + sim::RGB640_INDEXED_DATA, v); }
  uint8_t readData() const { return h.read(kDac + sim::RGB640_INDEXED_DATA) & 0xFF; }
  // The comma operator guarantees that the index is in place before the data byte goes out.
  void set(uint32_t i, uint8_t v) const { index(i), data(v); }
  // A read moves the index on as a write does: get(0x42) leaves it at 0x43.
  uint8_t get(uint32_t i) const { return index(i), readData(); }
};

// The kernel stall counts in microseconds.
void waitMs(uint32_t ms) { KeStallExecutionProcessor(ms * 1000); }

TEST(DacRgb640, IndexedAccessAdvancesTheIndex) {
  Machine m;
  MappedHead h(m);
  Dac dac{h};
  dac.index(0x40);
  // Four bytes fill 0x40 to 0x43 and leave the pointer at 0x44.
  for (uint8_t v : {0xFF, 0xFE, 0xFD, 0xFC}) dac.data(v);
  auto& d = h.head->dac();
  EXPECT_EQ(d.indexed(0x40), 0xFF);
  EXPECT_EQ(d.indexed(0x43), 0xFC);
  EXPECT_EQ(d.indexPointer(), 0x44u);
  EXPECT_EQ(dac.get(0x42), 0xFD) << "read back through the data register";
  // Direct registers read as words of which the low byte counts.
  EXPECT_EQ(h.read(kDac + sim::RGB640_INDEX_LOW), 0x43u);
}

TEST(DacRgb640, PaletteAndOverlayAdvanceByColourComponent) {
  Machine m;
  MappedHead h(m);
  Dac dac{h};
  dac.index(sim::RGB640_PALETTE + 255);
  // The index counts palette entries, not bytes: it moves on after three components. Six bytes
  // from entry 255 therefore fill 255 and 256, which also takes the index past its low byte.
  for (uint8_t v : {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}) dac.data(v);
  auto& d = h.head->dac();
  EXPECT_EQ(d.palette(255), (std::array<uint8_t, 3>{0x11, 0x22, 0x33}));
  EXPECT_EQ(d.palette(256), (std::array<uint8_t, 3>{0x44, 0x55, 0x66}));
  dac.index(sim::RGB640_OVERLAY + 4);
  for (uint8_t v : {0x11, 0x33, 0x55}) dac.data(v);
  EXPECT_EQ(d.overlay(4), (std::array<uint8_t, 3>{0x11, 0x33, 0x55}));

  // The VGA palette path: write index at the DAC base, then red, green, blue.
  h.writeByte(kDac + sim::RGB640_PALETTE_WRITE_INDEX, 9);
  for (uint8_t v : {0x00, 0x00, 0xFF}) h.writeByte(kDac + sim::RGB640_PALETTE_DATA, v);
  EXPECT_EQ(d.palette(9), (std::array<uint8_t, 3>{0x00, 0x00, 0xFF}));
}

TEST(DacRgb640, DataWrittenBeforeTheDacSettlesIsLost) {
  Machine m;
  MappedHead h(m);
  Dac dac{h};
  auto& d = h.head->dac();
  struct Case {
    const char* what;
    // Writing this register may start a settling time; kept tells whether a write to 0x20 after
    // waitMs still lands.
    uint32_t settleIndex;
    uint32_t waitMs;
    bool kept;
  } cases[] = {
      {"VGA switch then no wait", 0x0B, 0, false},  {"VGA switch then 200 ms", 0x0B, 200, true},
      {"clock source then 50 ms", 0x0E, 50, false}, {"clock control 0x14 then 200 ms", 0x14, 200, true},
      {"PLL range needs no wait", 0x13, 0, true},
  };
  for (auto& c : cases) {
    // Lets any settling left by the previous row run out, so that a violation counted below
    // belongs to this row.
    waitMs(200);
    uint32_t before = d.settleViolations();
    dac.set(c.settleIndex, 1);
    waitMs(c.waitMs);
    dac.set(0x20, 0x5A);
    EXPECT_EQ(d.indexed(0x20) == 0x5A, c.kept) << c.what;
    // The counter accumulates over the rows, so only its growth is compared.
    EXPECT_EQ(d.settleViolations() - before, c.kept ? 0u : 1u) << c.what;
    dac.set(0x20, 0);
  }
}

TEST(DacRgb640, PowerRegistersThroughTheShortIndex) {
  Machine m;
  MappedHead h(m);
  // The palette write index also selects the register behind the short data port. The power
  // register is read first so that setting bit 0 keeps its other bits.
  h.writeByte(kDac + sim::RGB640_PALETTE_WRITE_INDEX, sim::RGB640_POWER);
  UCHAR v = h.read(kDac + sim::RGB640_SHORT_DATA) & 0xFF;
  h.writeByte(kDac + sim::RGB640_SHORT_DATA, v | 1);
  h.writeByte(kDac + sim::RGB640_PALETTE_WRITE_INDEX, sim::RGB640_POWER_RANGE);
  h.writeByte(kDac + sim::RGB640_SHORT_DATA, 6);
  auto& d = h.head->dac();
  EXPECT_EQ(d.indexed(sim::RGB640_POWER) & 1, 1);
  EXPECT_EQ(d.indexed(sim::RGB640_POWER_RANGE), 6);
}

TEST(DacRgb640, SignatureIsReadyOneFrameAfterTheNextSync) {
  sim::HeadConfig cfg;
  cfg.dacSignature = 0x12345678;
  Machine m{Machine::Defaults().heads({cfg})};
  MappedHead h(m);
  Dac dac{h};
  dac.set(sim::RGB640_SIGNATURE_CONTROL, 1);
  // Mask 6 picks bits 1 and 2, the status the polling loop compares with the done value.
  EXPECT_EQ(dac.get(sim::RGB640_SIGNATURE_CONTROL) & 6, 0) << "not yet";
  EXPECT_EQ(dac.get(0xFF), 0);
  int polls = 0;
  // The poll limit turns a signature that never completes into a failed assertion instead of an
  // endless loop.
  while ((dac.get(sim::RGB640_SIGNATURE_CONTROL) & 6) != sim::RGB640_SIGNATURE_DONE && polls < 0x1FFFFF) {
    KeStallExecutionProcessor(20);
    ++polls;
  }
  ASSERT_LT(polls, 0x1FFFFF);
  // Each get sets its own index, so the order in which the operands are evaluated does not matter.
  // 0xFF holds the top byte.
  uint32_t s = dac.get(0xFF) << 24 | dac.get(0xFE) << 16 | dac.get(0xFD) << 8 | dac.get(0xFC);
  EXPECT_EQ(s, 0x12345678u);
}

}  // namespace
