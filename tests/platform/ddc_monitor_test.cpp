// The monitor's DDC2B EEPROM read bit by bit through the board control
// register, with every fault mode; and the EDID built from a description.
#include <gtest/gtest.h>

#include "board/board.h"
#include "board/ddc_monitor.h"
#include "board_test_support.h"
#include "machine/machine.h"
#include "ntoskrnl/ntddk.h"
#include "ntoskrnl/virtual_clock.h"

namespace {

using boardtest::MappedHead;
using sim::DdcFault;
using sim::HeadConfig;
using sim::Machine;
using sim::MonitorConfig;

// A bus master driving the lines as a DDC2B host does: every line change a
// register write and 20 us, clock waits of at most 1600 polls.
struct Master {
  const MappedHead& h;
  // Register bit on which the data line is read back; some boards use 8.
  int dataBit = 11;
  static constexpr uint32_t kControl = sim::REG_BOARD_CONTROL;

  // Data high adds 0x90 and clock high 0x40 to 0xF20: lines(0, 1) writes 0xF60 and lines(1, 1)
  // writes 0xFF0.
  void lines(bool d, bool c) {
    h.write(kControl, 0xF20 | (d ? 0x90 : 0) | (c ? 0x40 : 0));
    KeStallExecutionProcessor(20);
  }
  // Writes 0xFFF before reading, so the levels seen are not held low by this side's last line
  // state. The clock comes back on bit 10.
  void sample(bool& d, bool& c) {
    h.write(kControl, 0xFFF);
    ULONG v = h.read(kControl);
    c = (v >> 10) & 1;
    d = (v >> dataBit) & 1;
  }
  // Repeats the value of lines(d, 1), which keeps the data line steady while the clock is polled.
  // Returns 2 if the clock stays low for all 1600 polls, 32 ms.
  int waitClock(bool d) {
    for (int i = 0; i < 1600; ++i) {
      h.write(kControl, d ? 0xFF0 : 0xF60);
      bool c = (h.read(kControl) >> 10) & 1;
      KeStallExecutionProcessor(20);
      if (c) return 0;
    }
    return 2;
  }
  // Data falls while the clock is high, which is the start condition; both lines end low, ready
  // for the first bit.
  void start() { lines(1, 1), lines(0, 1), lines(0, 0); }
  // The reverse: data rises while the clock is high.
  void stop() { lines(0, 0), lines(0, 1), lines(1, 1); }
  // Sends the top bit first and changes data only while the clock is low, since a change under a
  // high clock would read as a start or stop. Returns 0, 2 for a stuck clock or 3 for no
  // acknowledge.
  int writeByte(uint8_t b) {
    for (int i = 7; i >= 0; --i) {
      bool bit = (b >> i) & 1;
      lines(bit, 0), lines(bit, 1);
      if (int s = waitClock(bit)) return s;
      lines(bit, 1), lines(bit, 0);
    }
    // The ninth clock: data is released so that the monitor can pull it low to acknowledge.
    lines(1, 0), lines(1, 1);
    if (int s = waitClock(1)) return s;
    bool d, c;
    sample(d, c);
    lines(1, 1), lines(1, 0);
    return d ? 3 : 0;
  }
  // Data stays released for eight clocks while the monitor drives it; each sample shifts in from
  // the right, top bit first.
  int readByte(uint8_t& out, bool ack) {
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
      lines(1, 1);
      if (int s = waitClock(1)) return s;
      bool d, c;
      sample(d, c);
      lines(1, 0);
      v = static_cast<uint8_t>(v << 1 | d);
    }
    out = v;
    if (ack) {
      // Holds data low through the ninth clock to ask for another byte, then releases it for the
      // monitor.
      lines(0, 0), lines(0, 1);
      if (int s = waitClock(0)) return s;
      lines(0, 0), lines(1, 0);
    } else {
      lines(1, 0), lines(1, 1);
      if (int s = waitClock(1)) return s;
      lines(1, 0);
    }
    return 0;
  }
  // Returns 0 or the first error: 1 when both lines are low before any start, otherwise the status
  // of the byte that failed.
  int readBlock(uint8_t* block) {
    lines(1, 1);
    bool d, c;
    sample(d, c);
    if (!d && !c) return 1;
    start();
    int s = writeByte(0xA0);
    // Sets the word address to 0, so a retry begins at the first byte again. The second start then
    // turns the transfer round for reading with 0xA1.
    if (!s) s = writeByte(0);
    if (!s) start(), s = writeByte(0xA1);
    // The last byte is not acknowledged, which tells the monitor to let go of the data line before
    // the stop.
    for (int i = 0; !s && i < 128; ++i) s = readByte(block[i], i != 127);
    stop();
    return s;
  }
  // Up to 8 attempts; the attempt that gave a good block (1-8), or 0.
  int readEdid(uint8_t* block, int* lastStatus) {
    // Clocks with data low, then lets data rise under a high clock, which is a stop: the bus is
    // idle before the first attempt.
    lines(0, 0), lines(0, 1), lines(0, 0), lines(0, 1), lines(1, 1);
    KeStallExecutionProcessor(100);
    for (int attempt = 1; attempt <= 8; ++attempt) {
      *lastStatus = readBlock(block);
      // A transfer error skips the content check. A block that arrives but fails the check leaves
      // the status at 0, so a result of 0 with status 0 means bad contents.
      if (*lastStatus) continue;
      static const uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
      uint8_t sum = 0;
      for (int i = 0; i < 128; ++i) sum = static_cast<uint8_t>(sum + block[i]);
      if (std::equal(header, header + 8, block) && sum == 0) return attempt;
    }
    return 0;
  }
};

TEST(DdcMonitor, EdidHoldsTheDescriptionWithAGoodChecksum) {
  sim::EdidDescription d;
  auto e = sim::buildEdid(d);
  const uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_TRUE(std::equal(header, header + 8, e.begin()));
  uint8_t sum = 0;
  for (uint8_t b : e) sum = static_cast<uint8_t>(sum + b);
  EXPECT_EQ(sum, 0);
  // "BRT": 00010 10010 10100.
  EXPECT_EQ(e[8] << 8 | e[9], (2 << 10) | (18 << 5) | 20);
  EXPECT_EQ(e[10] | e[11] << 8, 0x2110);
  // The year is stored as an offset from 1990.
  EXPECT_EQ(e[17], 8) << "1998";
  EXPECT_EQ(e[35], 0x2F);
  EXPECT_EQ(e[36], 0xCF);
  EXPECT_EQ(e[38], 0x81);
  // The detailed timing: 1280 x 1024, blanking 408 and 42, 135 MHz.
  const uint8_t* t = &e[54];
  // The pixel clock is in units of 10 kHz, low byte first.
  EXPECT_EQ(t[0] | t[1] << 8, 13500);
  // The high nibble of byte 4 holds bits 8 to 11, so multiplying by 16 puts it in place: 0x50 * 16
  // = 0x500 = 1280.
  EXPECT_EQ(t[2] + (t[4] & 0xF0) * 16, 1280);
  EXPECT_EQ(t[3] + (t[4] & 0x0F) * 256, 408);
  EXPECT_EQ(t[5] + (t[7] & 0xF0) * 16, 1024);
  EXPECT_EQ(t[6] + (t[7] & 0x0F) * 256, 42);
  // Then the name and the range limits, monitor descriptors with clock 0.
  EXPECT_EQ(e[72] | e[73] << 8, 0);
  EXPECT_EQ(e[72 + 3], 0xFC);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e[72 + 5]), 7), "BRT P21");
  EXPECT_EQ(e[90 + 3], 0xFD);
  // The maximum vertical rate in Hz.
  EXPECT_EQ(e[90 + 6], 160);
}

TEST(DdcMonitor, BitBangedReadOfEveryMonitor) {
  struct Case {
    const char* what;
    MonitorConfig monitor;
    bool present;
    int attempt;  // that succeeds, 0 for none
    // Status of the final attempt. With no monitor it is 3, because nothing pulls data low to
    // acknowledge.
    int lastStatus;
    uint32_t blockReads;
    bool anyStart;
  } cases[] = {
      {"a DDC2B monitor", MonitorConfig{}, true, 1, 0, 1, true},
      {"both lines low", MonitorConfig{}.withFault(DdcFault::BothLinesLow), true, 0, 1, 0, false},
      {"clock held low", MonitorConfig{}.withFault(DdcFault::ClockHeldLow), true, 0, 2, 0, false},
      {"no acknowledge", MonitorConfig{}.withFault(DdcFault::NoAcknowledge), true, 0, 3, 0, true},
      {"no monitor", MonitorConfig{}, false, 0, 3, 0, true},
      {"checksum wrong for 3 reads", MonitorConfig{}.checksumWrongFor(3), true, 4, 0, 4, true},
      {"checksum wrong for 8 reads", MonitorConfig{}.checksumWrongFor(8), true, 0, 0, 8, true},
  };
  for (auto& c : cases) {
    HeadConfig head;
    head.monitor = c.monitor;
    // Set after the monitor is copied in, as the copy would overwrite it.
    head.monitor.present = c.present;
    Machine m{Machine::Defaults().heads({head})};
    MappedHead h(m);
    Master master{h};
    uint8_t block[128] = {};
    int status = -1;
    uint64_t t0 = m.part<sim::VirtualClock>().nowNs();
    EXPECT_EQ(master.readEdid(block, &status), c.attempt) << c.what;
    EXPECT_EQ(status, c.lastStatus) << c.what;
    auto& mon = h.head->monitor();
    EXPECT_EQ(mon.blockReads(), c.blockReads) << c.what;
    EXPECT_EQ(mon.starts() > 0, c.anyStart) << c.what;
    if (c.attempt) {
      EXPECT_TRUE(std::equal(block, block + 128, mon.edid().begin())) << c.what;
    }
    // Eight attempts of 1600 polls at 20000 ns make at least 256 ms of virtual time.
    if (c.lastStatus == 2) {
      // Every attempt waited its 1600 polls of 20 us.
      EXPECT_GE(m.part<sim::VirtualClock>().nowNs() - t0, 8ull * 1600 * 20000) << c.what;
    }
  }
}

TEST(DdcMonitor, DataLineOnBit8OnTwelveChipBoardsOutsideSlot0) {
  struct Case {
    const char* what;
    HeadConfig head;
    int bit;
  } cases[] = {
      {"16 chips in slot 12", HeadConfig{}, 11},
      {"12 chips in slot 12", HeadConfig{}.strapBits(0x00), 8},
      {"12 chips in slot 0", HeadConfig{}.strapBits(0x00).at(0, 0), 11},
  };
  for (auto& c : cases) {
    Machine m{Machine::Defaults().heads({c.head})};
    MappedHead h(m);
    EXPECT_EQ(h.head->ddcDataBit(), c.bit) << c.what;
    // The master must sample the bit the board uses, or it would never see the monitor's
    // acknowledge.
    Master master{h, c.bit};
    uint8_t block[128];
    int status;
    EXPECT_EQ(master.readEdid(block, &status), 1) << c.what;
  }
}

TEST(DdcMonitor, LeftAddressedForReadingAfterARestore) {
  Machine m;
  MappedHead h(m);
  Master master{h};
  // Start, 0xA0, 0x00, start, 0xA1 and nothing more: no stop.
  master.start();
  EXPECT_EQ(master.writeByte(0xA0), 0);
  EXPECT_EQ(master.writeByte(0x00), 0);
  master.start();
  EXPECT_EQ(master.writeByte(0xA1), 0);
  auto& mon = h.head->monitor();
  EXPECT_EQ(mon.stops(), 0u);
  // The address bytes moved no data yet, so the next byte read is byte 0 of the EDID.
  EXPECT_EQ(mon.wordAddress(), 0);
  uint8_t b;
  EXPECT_EQ(master.readByte(b, false), 0);
  EXPECT_EQ(b, 0x00) << "the first header byte";
}

}  // namespace
