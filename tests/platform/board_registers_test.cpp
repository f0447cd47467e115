// Register and port accesses reach the head that decodes them.
#include <gtest/gtest.h>

#include "board/board.h"
#include "board_test_support.h"
#include "hal/hal.h"
#include "machine/machine.h"
#include "ntoskrnl/ntddk.h"
#include "ntoskrnl/virtual_clock.h"
#include "videoport/videoport.h"

namespace {

using boardtest::MappedHead;
using sim::HeadConfig;
using sim::Machine;

TEST(BoardRegisters, WritesReachTheRegisterFileAndAreLogged) {
  Machine m;
  MappedHead h(m);
  h.write(0x41C, 0xFFFFFFFF);
  h.write(0x1030, 0x01234000);
  // A one-byte write, which the head keeps among its timing registers. It shares the log with the
  // 32-bit writes and is told apart there by its width.
  h.writeByte(0x380BF, 1);
  EXPECT_EQ(h.head->reg(0x41C), 0xFFFFFFFFu);
  EXPECT_EQ(h.read(0x1030), 0x01234000u);
  EXPECT_EQ(h.head->timingRegister(0x380BF), 1);
  auto& log = h.head->registerWrites();
  // Three writes give three entries in the order made. The read of 0x1030 above added none.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].offset, 0x41Cu);
  EXPECT_EQ(log[2].offset, 0x380BFu);
  EXPECT_EQ(log[2].width, 1u);
}

TEST(BoardRegisters, TheLogKeepsItsFirstWritesAndCountsTheRestWhichStillTakeEffect) {
  sim::MachineConfig config = Machine::Defaults();
  config.board.registerLogLimit = 4;
  Machine m{config};
  MappedHead h(m);
  // With a limit of 4, the values 1 to 4 are logged while 5 and 6 are only counted. The register
  // still ends at 6.
  for (uint32_t v = 1; v <= 6; ++v) h.write(0x41C, v);
  EXPECT_EQ(h.head->reg(0x41C), 6u);
  ASSERT_EQ(h.head->registerWrites().size(), 4u);
  EXPECT_EQ(h.head->registerWrites()[3].value, 4u);
  EXPECT_EQ(h.head->unloggedRegisterWrites(), 2u);
  // Forgetting empties the log and also resets the count of unlogged writes, so the next write is
  // logged again.
  h.head->forgetWrites();
  h.write(0x41C, 7);
  EXPECT_EQ(h.head->registerWrites().size(), 1u);
  EXPECT_EQ(h.head->unloggedRegisterWrites(), 0u);
}

TEST(BoardRegisters, BoardIdStrapsAndScratchAnswerFromTheConfig) {
  struct Case {
    const char* what;
    HeadConfig head;
    uint8_t id, straps;
    // What 0x634 should read after 0x55 is written to it and 0xFFFFFFAA to 0x610. A working
    // register keeps its 0x55; the broken one answers with the value of the later write.
    uint32_t scratch;
  } cases[] = {
      {"the default board", HeadConfig{}, 4, 0x01, 0x55},
      {"a variant-2 board", HeadConfig{}.id(0xFF).strapBits(0x03), 0xFF, 0x03, 0x55},
      {"a broken scratch register", HeadConfig{}.brokenScratch(), 4, 0x01, 0xFFFFFFAA},
  };
  for (auto& c : cases) {
    Machine m{Machine::Defaults().heads({c.head})};
    MappedHead h(m);
    EXPECT_EQ(h.readByte(0x380B3), 0xFF) << c.what << ": not latched yet";
    // The id is latched by writing 0, waiting 10 ms and writing 1. It can be read only after a
    // further wait, here 200 ms, and until then the register reads 0xFF. The stalls are given in
    // microseconds.
    h.writeByte(0x380BF, 0);
    KeStallExecutionProcessor(10000);
    h.writeByte(0x380BF, 1);
    EXPECT_EQ(h.readByte(0x380B3), 0xFF) << c.what << ": not settled yet";
    KeStallExecutionProcessor(200000);
    EXPECT_EQ(h.readByte(0x380B3), c.id) << c.what;
    // The variant-2 board's real id is 0xFF, the same as an unlatched read, so its straps of 0x03
    // are what show that the latch took place.
    EXPECT_EQ(h.readByte(0x380BE), c.straps) << c.what;
    h.write(0x634, 0x55);
    // A different pattern goes to another register before the read, so a 0x55 that comes back must
    // have been held by 0x634 itself.
    h.write(0x610, 0xFFFFFFAA);
    EXPECT_EQ(h.read(0x634), c.scratch) << c.what;
  }
}

TEST(BoardRegisters, TwoHeadsDecodeTheirOwnBars) {
  Machine m{Machine::Defaults().pciBuses(3).heads({HeadConfig{}, HeadConfig{}.at(2, 3).device(0x0101)})};
  auto& board = m.part<sim::Board>();
  // The BIOS gave the second board its own ranges and left it without VGA decoding.
  EXPECT_EQ(board.head(1).pci().barBase(0), 0xE8000000u);
  EXPECT_EQ(board.head(1).pci().barBase(1), 0xEC000000u);
  EXPECT_EQ(board.head(1).pci().barBase(2), 0xC810u);
  EXPECT_TRUE(board.head(0).answersVga());
  EXPECT_FALSE(board.head(1).answersVga());
  EXPECT_EQ(board.head(1).pci().command() & sim::PCI_COMMAND_IO, 0);
  // Both heads are mapped at once and written at the same offset with different values. If their
  // ranges overlapped, the second write would replace the first.
  MappedHead a(m, 0), b(m, 1);
  a.write(0x600, 1);
  b.write(0x600, 2);
  EXPECT_EQ(a.head->reg(0x600), 1u);
  EXPECT_EQ(b.head->reg(0x600), 2u);
}

TEST(BoardRegisters, MemoryDecodingOffAnswersAllOnes) {
  Machine m;
  MappedHead h(m);
  h.write(0x600, 5);
  uint16_t command = 0;  // decoding off
  // This writes two bytes at offset 4 of the configuration space, the PCI command register. Bit 1
  // enables memory decoding, so 0 turns it off and 0x0002 turns it on again.
  HalSetBusDataByOffset(PCIConfiguration, 0, 12, &command, 4, 2);
  // The mapping is still there, but the board no longer claims the address, and the read comes
  // back as all ones.
  EXPECT_EQ(h.read(0x600), 0xFFFFFFFFu);
  h.write(0x600, 6);
  command = 0x0002;
  HalSetBusDataByOffset(PCIConfiguration, 0, 12, &command, 4, 2);
  EXPECT_EQ(h.read(0x600), 5u) << "the write while decoding was off was lost";
}

TEST(BoardRegisters, TextureMemoryAnswersTheFourProbes) {
  // The probe the board is made for: marker at the probe offset, 0 at offset
  // 4, read back; the first probe that keeps the marker tells the size.
  const struct {
    uint32_t offset;
    uint32_t megs;
  } probes[] = {{0x2000, 32}, {0x1001000, 16}, {0x1000, 8}, {0, 4}};
  // The last size, 0, stands for no texture memory: no probe keeps its marker, and found has to
  // stay 0.
  for (uint32_t megs : {32u, 16u, 8u, 4u, 0u}) {
    Machine m{Machine::Defaults().heads({HeadConfig{}.textureMegs(megs)})};
    MappedHead h(m);
    uint32_t found = 0;
    for (auto& p : probes) {
      // The order matters. The zero written after the marker must not disturb it, which holds even
      // for the probe at offset 0 because the zero goes to the next word. Probes run from the
      // largest size down, and the loop stops at the first hit.
      h.writeTexture(p.offset, 0xFEEDFACE);
      h.writeTexture(4, 0);
      if (h.readTexture(p.offset) == 0xFEEDFACE) {
        found = p.megs;
        break;
      }
    }
    EXPECT_EQ(found, megs);
  }
}

TEST(BoardRegisters, VerticalSyncFollowsTheVirtualClock) {
  Machine m;
  MappedHead h(m);
  auto& clock = m.part<sim::VirtualClock>();
  // The polling loops below do nothing but read the status register, so the reads themselves have
  // to move the virtual clock on. Both loops share one counter, and a sync bit that never changes
  // ends in a failed check instead of an endless loop.
  uint64_t start = clock.nowNs();
  // Wait for the sync bit to go high, then low, as the miniport polls it.
  int reads = 0;
  while (!(h.read(0x420) & sim::ENGINE_STATUS_VSYNC) && reads < 0x1FFFFF) ++reads;
  while ((h.read(0x420) & sim::ENGINE_STATUS_VSYNC) && reads < 0x1FFFFF) ++reads;
  EXPECT_LT(reads, 0x1FFFFF);
  EXPECT_GE(clock.nowNs() - start, 500000u) << "at least the sync pulse went by";
  // One frame at 60 Hz lasts 16666667 ns. The wait for the pulse and the pulse itself together
  // have to fit into two of them.
  EXPECT_LE(clock.nowNs() - start, 2 * 16666667u) << "within two frames at 60 Hz";
}

TEST(BoardRegisters, PortsAnswerTheirNumberAndReachTheBoardAndVga) {
  Machine m;
  // For I/O space the returned pointer is the port number itself. Port 0 therefore gives a null
  // pointer, which here is a valid base and not a failure.
  auto* ports = static_cast<uint8_t*>(VideoPortGetDeviceBase(nullptr, boardtest::phys(0), 0xD000, 1));
  EXPECT_EQ(ports, nullptr) << "the port base of port 0 is the number 0";
  auto* index = static_cast<uint8_t*>(VideoPortGetDeviceBase(nullptr, boardtest::phys(0xC800), 8, 1));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(index), 0xC800u);
  // The board's ports work as a pair: the register index goes to 0xC800 and its data to 0xC804.
  // index is a byte pointer, so adding 4 moves four ports.
  VideoPortWritePortUlong(reinterpret_cast<PULONG>(index), sim::BOARD_INDEX_VGA_WINDOW);
  VideoPortWritePortUlong(reinterpret_cast<PULONG>(index + 4), 0x100000);
  auto& head = m.part<sim::Board>().head(0);
  EXPECT_EQ(head.vgaWindowBase(), 0x100000u);

  // Port 0x3C4 selects the sequencer register that 0x3C5 then reads and writes. The selection
  // stays at 1 for both accesses, and setting bit 0x20 keeps the other clocking bits as they were.
  VideoPortWritePortUchar(reinterpret_cast<PUCHAR>(uintptr_t{0x3C4}), 1);
  UCHAR clocking = VideoPortReadPortUchar(reinterpret_cast<PUCHAR>(uintptr_t{0x3C5}));
  VideoPortWritePortUchar(reinterpret_cast<PUCHAR>(uintptr_t{0x3C5}), clocking | 0x20);
  EXPECT_EQ(head.sequencer(1), clocking | 0x20) << "screen off";
  // VGA reads the miscellaneous output register at 0x3CC but writes it at 0x3C2, so the two
  // accesses use different ports.
  EXPECT_EQ(VideoPortReadPortUchar(reinterpret_cast<PUCHAR>(uintptr_t{0x3CC})), 0x67);
  VideoPortWritePortUchar(reinterpret_cast<PUCHAR>(uintptr_t{0x3C2}), 8);
  EXPECT_EQ(head.miscOutput(), 8);
  VideoPortFreeDeviceBase(nullptr, index);
  VideoPortFreeDeviceBase(nullptr, ports);
}

TEST(BoardRegisters, VgaPortsGoQuietWhenIoDecodingIsOff) {
  Machine m;
  // Bits 1 and 2 are set and bit 0, I/O decoding, is clear. Port 0x3CC then reads 0xFF where the
  // port test above gets 0x67.
  uint16_t command = 0x0006;  // memory and mastering only
  HalSetBusDataByOffset(PCIConfiguration, 0, 12, &command, 4, 2);
  EXPECT_EQ(VideoPortReadPortUchar(reinterpret_cast<PUCHAR>(uintptr_t{0x3CC})), 0xFF);
}

TEST(BoardRegisters, TheEngineReleasesTheCommandLockOrHangs) {
  for (bool completes : {true, false}) {
    HeadConfig cfg;
    cfg.engineCompletes = completes;
    Machine m{Machine::Defaults().heads({cfg})};
    MappedHead h(m);
    // Keeping the buffer below 4 GB lets its physical address fit the 32-bit register, so the cast
    // to ULONG below loses nothing.
    PHYSICAL_ADDRESS highest = boardtest::phys(0xFFFFFFFF);
    auto* buffer = static_cast<uint32_t*>(MmAllocateContiguousMemory(32768, highest));
    ASSERT_NE(buffer, nullptr);
    // The first word serves as the lock. It is set to all ones before the start, and an engine
    // that completes clears it to 0, while one that hangs leaves it alone.
    buffer[0] = 0xFFFFFFFF;
    // The engine is given the physical address of the buffer, and it has to be in place before the
    // write to 0x101C starts the work.
    h.write(0x1030, static_cast<ULONG>(MmGetPhysicalAddress(buffer).QuadPart));
    h.write(0x101C, 1);
    EXPECT_EQ(buffer[0], completes ? 0u : 0xFFFFFFFFu);
    EXPECT_EQ(h.read(0x420) & sim::ENGINE_STATUS_BUSY, completes ? 0u : 1u);
    // In the hanging case this write clears the busy bit that is still set. In the other case the
    // bit is already 0 and stays so.
    h.write(0x103C, 1);
    EXPECT_EQ(h.read(0x420) & sim::ENGINE_STATUS_BUSY, 0u) << "the engine reset stops it";
    MmFreeContiguousMemory(buffer);
  }
}

}  // namespace
