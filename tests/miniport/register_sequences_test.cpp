// Register sequences read back from the simulated board: the head
// initialisation's writes in order, the VGA hand-over both ways, the
// diagnostic kick and mask test, the PCI header save, the model-1200 texture
// probe, the routine chosen with the board variant, routine C's bank bit,
// the alternative-layout pixel read and a refused device 0x0300. Expected
// words are written out by hand from the board's register sequences.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "miniport/mode_set.h"
#include "miniport_machine.h"

namespace {

using namespace zelvac;
using namespace zelvac::test;
using sim::Machine;
using Writes = std::vector<std::pair<uint32_t, uint32_t>>;  // {offset, value}

// The 32-bit register writes among `offsets`, in order.
Writes WritesTo(const sim::BoardHead& head, const std::vector<uint32_t>& offsets) {
  // Writes of other widths are dropped. The break keeps one log entry from being copied twice if
  // an offset is listed twice.
  Writes out;
  for (const auto& w : head.registerWrites())
    if (w.width == 4)
      for (uint32_t o : offsets)
        if (w.offset == o) {
          out.push_back({w.offset, w.value});
          break;
        }
  return out;
}

// The expected list is put together in the order the hardware must see: the optional reset, the
// common reset, nineteen cleared registers and the closing set-up.
TEST(HeadInitialisation, WritesTheEngineRegistersInOrder) {
  struct Case {
    const char* what;
    uint32_t classCode;
    bool resetsFirst;  // a head that is not the boot display gets the extra reset
  };
  const Case cases[] = {{"the boot display", 0x030000, false}, {"another display controller", 0x038000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::HeadConfig head = HeadAt(0, 12);
    head.pciClass(c.classCode);
    MiniportMachine mm(Machine::Defaults().heads({head}));
    ASSERT_EQ(mm.boot(), 0u);
    // The engine registers of the sequence (0x1030, 0x1038 and 0x103C among
    // the nineteen command registers).
    std::vector<uint32_t> offsets = {0x41C, 0x424, 0x430, 0x634, 0x610, 0x42C};
    // 0x1000 to 0x1048 in steps of 4 is 0x48 / 4 + 1 = 19 registers.
    for (uint32_t r = 0x1000; r <= 0x1048; r += 4) offsets.push_back(r);
    Writes expected;
    if (c.resetsFirst) expected = {{0x41C, 0}, {0x41C, 0xFFFFFFFF}, {0x430, 0x100000}};
    const Writes rest = {{0x424, 0}, {0x41C, 0}, {0x41C, 0xFFFFFFFF}, {0x103C, 1}, {0x103C, 0}};
    expected.insert(expected.end(), rest.begin(), rest.end());
    // This pass also zeroes 0x1030, 0x1038 and 0x103C. The first two get their real values in the
    // tail, so a tail written before the clearing would be lost.
    for (uint32_t r = 0x1000; r <= 0x1048; r += 4) expected.push_back({r, 0});
    // The command buffer's address is known only once the machine has booted, so this list can't
    // be a constant outside the loop.
    const Writes tail = {{0x634, 0x55},
                         {0x610, 0xFFFFFFAA},
                         {0x634, 0},
                         {0x42C, 0x80000000},
                         {0x1030, mm.head(0).commandBuffer.physicalAddress},
                         {0x1038, 8}};
    expected.insert(expected.end(), tail.begin(), tail.end());
    Writes got = WritesTo(mm.board().head(0), offsets);
    // Boot may write these registers again later, so only the beginning is compared. The size
    // check comes first because resize would pad a short log with {0, 0} pairs and hide its real
    // length.
    ASSERT_GE(got.size(), expected.size());
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
    // That makes 30 writes for the boot display and 33 with the extra reset; the sum guards the
    // hand-built list itself.
    EXPECT_EQ(expected.size(), (c.resetsFirst ? 3u : 0u) + 5u + 19u + 6u);
  }
}

// The hand-over is tested as a round trip: what the first request changes in the VGA registers,
// the second must put back.
TEST(VgaHandOver, ResetsTheSequencerAndPutsTheMiscellaneousRegisterBack) {
  MiniportMachine mm;
  ASSERT_EQ(mm.boot(), 0u);
  sim::BoardHead& b = mm.board().head(0);
  const uint8_t miscAtBoot = 0x67;  // text mode 3 as the BIOS left it
  ASSERT_EQ(b.miscOutput(), miscAtBoot);
  UCHAR on = 1;
  ASSERT_EQ(mm.request(IOCTL_BOARD_SET_DISPLAY_ENABLE, &on, 4).Status, NO_ERROR);
  // In sequencer register 0, a clear bit holds the reset: 1 leaves the synchronous one asserted,
  // and 3 further down releases both.
  EXPECT_EQ(b.sequencer(0), 1) << "synchronous reset";
  EXPECT_NE(b.sequencer(1) & 0x20, 0) << "screen off";
  EXPECT_EQ(b.miscOutput(), 8);
  // The window leaves its usual place at 0xA0000 while the native display runs, and returns there
  // afterwards.
  EXPECT_EQ(b.vgaWindowBase(), 0x100000u);
  EXPECT_EQ(b.boardControl() & 0xFF, mm.head(0).nativeControlValue & 0xFF);
  UCHAR off = 0;
  ASSERT_EQ(mm.request(IOCTL_BOARD_SET_DISPLAY_ENABLE, &off, 4).Status, NO_ERROR);
  EXPECT_EQ(b.sequencer(0), 3) << "running again";
  EXPECT_EQ(b.sequencer(1) & 0x20, 0) << "screen on";
  EXPECT_EQ(b.miscOutput(), miscAtBoot);
  EXPECT_EQ(b.vgaWindowBase(), 0xA0000u);
  EXPECT_EQ(b.timingRegister(0x380A9), 0);
}

TEST(DiagnosticRequests, TheKickGivesTheEngineItsWordsBeforeTheStart) {
  MiniportMachine mm;
  ASSERT_EQ(mm.boot(), 0u);
  // The log already holds the boot's writes; remembering its length lets the test look at this
  // request alone.
  const size_t before = mm.board().head(0).registerWrites().size();
  ULONG in[4] = {0x11111111, 0x22222222, 0x33333333, 0};
  ASSERT_EQ(mm.request(IOCTL_BOARD_DIAG_KICK_COMMAND_BUFFER, in, sizeof in).Status, NO_ERROR);
  Writes got;
  const auto& all = mm.board().head(0).registerWrites();
  for (size_t i = before; i < all.size(); ++i) got.push_back({all[i].offset, all[i].value});
  // The buffer address goes first and the third input word last, at 0x101C, which is the start.
  // The order matters because the engine must have its address and both other words by then.
  const Writes expected = {{0x1030, mm.head(0).commandBuffer.physicalAddress},
                           {0x1020, 0x11111111},
                           {0x1024, 0x22222222},
                           {0x101C, 0x33333333}};
  ASSERT_GE(got.size(), expected.size());
  // Writes that follow the start are not this test's concern, so they are cut off.
  got.resize(expected.size());
  EXPECT_EQ(got, expected);
}

// Test word i lies at offset 4 * i, so words 7 to 15 span 0x1C to 0x3C. A repeat count of 2 runs
// the nine writes twice, giving 18.
TEST(DiagnosticRequests, TheMaskTestWritesTestWordsSevenToFifteen) {
  MiniportMachine mm;
  ASSERT_EQ(mm.boot(), 0u);
  const size_t before = mm.board().head(0).registerWrites().size();
  ULONG repeat = 2;
  ASSERT_EQ(mm.request(IOCTL_BOARD_DIAG_REGISTER_MASK_TEST, &repeat, 4).Status, NO_ERROR);
  // Mask i ANDed with i in both halves: 1023 & 0x70007 = 7, ..., 0x7FFF &
  // 0xC000C = 0xC, 0xFFFFFF & 0xE000E = 0xE000E, 28 & 0xF000F = 0xC.
  const Writes once = {{0x1C, 7},   {0x20, 8},   {0x24, 9},       {0x28, 10}, {0x2C, 11},
                       {0x30, 0xC}, {0x34, 0xD}, {0x38, 0xE000E}, {0x3C, 0xC}};
  Writes expected = once;
  expected.insert(expected.end(), once.begin(), once.end());
  Writes got;
  const auto& all = mm.board().head(0).registerWrites();
  for (size_t i = before; i < all.size(); ++i) got.push_back({all[i].offset, all[i].value});
  // The whole log is compared, unlike in the kick test: a single additional write by the request
  // fails it.
  EXPECT_EQ(got, expected);
}

// Command 0x40 has the PCI I/O and memory decode bits clear, so the board answers at no
// half-written base address while the header goes in. The saved command must therefore follow as a
// separate write.
TEST(DiagnosticRequests, SaveModeTwoWritesTheHeaderWithCommand0x40ThenTheCommand) {
  MiniportMachine mm;
  ASSERT_EQ(mm.boot(), 0u);
  auto& pci = mm.board().pci();
  const size_t before = pci.configWrites().size();
  ULONG mode = 2;
  ASSERT_EQ(mm.request(IOCTL_BOARD_DIAG_SAVE_PCI_CONFIG, &mode, 4).Status, NO_ERROR);
  const auto writes = pci.configWrites();
  ASSERT_GT(writes.size(), before);
  const SavedPciHeader& saved = mm.ext()->header.savedPciHeaders[0];
  // The 28-byte header from offset 0 with the command word 0x40, then the
  // saved command word alone.
  bool header = false;
  // Starting at `before` doubles as "not found": the later check demands a greater index, which
  // also means that something was written ahead of the command word.
  size_t last = before;
  for (size_t i = before; i < writes.size(); ++i) {
    // Twenty-eight bytes cover offsets 0 to 27, which takes in the command word at 4 and the first
    // three base addresses at 16, 20 and 24.
    if (writes[i].offset == 0 && writes[i].length == 28) header = true;
    if (writes[i].offset == 4 && writes[i].length == 2) last = i;
  }
  EXPECT_TRUE(header);
  ASSERT_GT(last, before);
  EXPECT_EQ(writes[last].value & 0xFFFF, saved.command);
  EXPECT_EQ(last, writes.size() - 1) << "the command word comes last";
  uint16_t command = 0;
  // Reading the word back from configuration space shows the state the board is left in, not just
  // what was sent to it.
  ASSERT_EQ(pci.getData(0, 12, &command, 4, 2), 2u);
  EXPECT_EQ(command, saved.command);
}

// Finding the memory size means writing test words into it. The two words are planted before the
// boot and must survive it, while the size must still come out as 16 MB.
TEST(TextureProbe, AModel1200KeepsTheWordsItProbesOver) {
  sim::HeadConfig first = HeadAt(0, 12), second = HeadAt(0, 10, DEVICE_M1200_A);
  second.pciClass(0x038000);
  MiniportMachine mm(Machine::Defaults().heads({first, second}));
  // Words the second head's texture memory holds before the driver starts.
  const uint64_t window = mm.board().head(1).config().textureWindowBase;
  mm.board().head(1).writeMemory(window + 0, 4, 0x12345678);
  mm.board().head(1).writeMemory(window + 4, 4, 0x9ABCDEF0);
  ASSERT_EQ(mm.boot(), 0u);
  ASSERT_EQ(mm.ext()->header.headCount, 2u);
  EXPECT_EQ(mm.head(1).textureMemorySize, 16u << 20);
  EXPECT_EQ(mm.board().head(1).readMemory(window + 0, 4), 0x12345678u);
  EXPECT_EQ(mm.board().head(1).readMemory(window + 4, 4), 0x9ABCDEF0u);
}

// The straps stay 0, so the board id alone makes the difference between the cases. Two ids, 0xFF
// and 0x07, share routine B.
TEST(BoardVariant, ChoosesTheSetTimingRoutineBeforeAnyModeSet) {
  struct Case {
    uint8_t boardId;
    SetTimingRoutine routine;
  };
  const Case cases[] = {{0x00, SetTimingA}, {0xFF, SetTimingB}, {0x07, SetTimingB}, {0x04, SetTimingC}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.boardId));
    sim::HeadConfig head = HeadAt(0, 12);
    head.id(c.boardId).strapBits(0);
    MiniportMachine mm(Machine::Defaults().heads({head}));
    ASSERT_EQ(mm.boot(), 0u);
    // No mode has been set yet, so the routine can't come from a mode set.
    EXPECT_EQ(mm.head(0).currentModeEntry, nullptr);
    EXPECT_EQ(mm.head(0).setTiming, c.routine);
  }
}

// Sets the first valid 1280x1024 mode of head 0 (kind 6, which keeps all
// 24 chips in its layout).
VP_STATUS SetFirstMode(MiniportMachine& mm) {
  // The counts start at zero, so a failed count query leaves an empty list and ends in
  // ERROR_INVALID_PARAMETER instead of a read of missing entries. The same status comes back when
  // no 1280x1024 mode is offered.
  ULONG counts[2] = {};
  mm.request(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, counts, sizeof counts);
  std::vector<VIDEO_MODE_INFORMATION> modes(counts[0]);
  if (modes.empty()) return ERROR_INVALID_PARAMETER;
  mm.request(IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, modes.data(), counts[0] * sizeof(VIDEO_MODE_INFORMATION));
  for (const VIDEO_MODE_INFORMATION& m : modes)
    if (m.VisScreenWidth == 1280 && m.VisScreenHeight == 1024) {
      // The mode is set by the index the driver reports, not by its position in the returned list.
      ULONG index = m.ModeIndex;
      return mm.request(IOCTL_VIDEO_SET_CURRENT_MODE, &index, 4).Status;
    }
  return ERROR_INVALID_PARAMETER;
}

TEST(RoutineC, TheAlternativeTwentyFourChipLayoutAddsBit2ToBothControlValues) {
  sim::HeadConfig head = HeadAt(0, 12);
  head.id(4).strapBits(7);  // variant 4: 24 chips, alternative layout
  MiniportMachine mm(Machine::Defaults().heads({head}));
  ASSERT_EQ(mm.boot(), 0u);
  ASSERT_EQ(mm.head(0).boardInfo.memoryLayout, 0x20000000u);
  // The value is taken before the mode set because that is the step which adds the bit.
  const ULONG vgaBefore = mm.head(0).vgaControlValue;
  ASSERT_EQ(SetFirstMode(mm), NO_ERROR);
  // The bank bit belongs to the 24-chip layout, so a mode that ran with fewer chips would make the
  // checks below meaningless.
  ASSERT_EQ(mm.head(0).boardInfo.layoutChipCount, 24u) << "the first mode keeps 24 chips";
  EXPECT_EQ(mm.head(0).nativeControlValue & 0x04, 0x04u);
  EXPECT_EQ(mm.head(0).vgaControlValue, vgaBefore | 0x04);
  UCHAR off = 0;
  ASSERT_EQ(mm.request(IOCTL_BOARD_SET_DISPLAY_ENABLE, &off, 4).Status, NO_ERROR);
  EXPECT_EQ(mm.board().head(0).boardControl(), vgaBefore | 0x04) << "the VGA value keeps the layout's bank bit";
}

struct PixelRead {
  ULONG x, y, size;
};

// The result starts at 0, so a request that returns no data gives a pixel of 0 beside its status.
std::pair<VP_STATUS, ULONG> ReadPixel(MiniportMachine& mm, PixelRead r) {
  ULONG in[3] = {r.x, r.y, r.size};
  ULONG out = 0;
  VP_STATUS st = mm.request(IOCTL_BOARD_DIAG_READ_PIXEL, in, sizeof in, &out, 4).Status;
  return {st, out};
}

// In this layout, neighbouring groups of columns lie in different banks. A read must therefore
// select the bank in two registers, fetch the pixel and restore both, or later accesses would go
// to the wrong bank.
TEST(AlternativeLayout, APixelReadSteersTheBankAndPutsItBack) {
  sim::HeadConfig head = HeadAt(0, 12);
  head.id(4).strapBits(7);
  MiniportMachine mm(Machine::Defaults().heads({head}));
  ASSERT_EQ(mm.boot(), 0u);
  ASSERT_EQ(SetFirstMode(mm), NO_ERROR);
  const BoardInfo& bi = mm.head(0).boardInfo;
  // This is the width of one bank in pixels, so column 0 falls in the even bank and column
  // bankWidth in the odd one.
  const ULONG bankWidth = 2 * bi.interleave[3];
  ASSERT_GT(bankWidth, 0u);
  sim::BoardHead& b = mm.board().head(0);
  // The register as it reads (its DDC line bits read the lines' levels).
  const uint32_t control = b.readMemory(b.config().memoryBase + 0x800000 + 0x40000, 4);
  const uint8_t a9 = b.timingRegister(0x380A9);
  // The pixel one bank to the right lies in the odd bank.
  const uint64_t fb = b.config().memoryBase + 0x1000000;
  // The odd bank begins 0x2000000 bytes into the frame buffer. Pixels take 4 bytes, so with a
  // bankWidth of 64 the word would lie 256 bytes further on.
  b.writeMemory(fb + 0x2000000 + 4 * bankWidth, 4, 0xCAFEF00D);
  // The position is taken after planting the pixel, so that the log examined holds the read's own
  // writes.
  const size_t before = b.registerWrites().size();
  auto [st, v] = ReadPixel(mm, {bankWidth, 0, 4});
  ASSERT_EQ(st, NO_ERROR);
  EXPECT_EQ(v, 0xCAFEF00Du);
  std::vector<uint32_t> controlWrites;
  std::vector<uint32_t> bankWrites;
  for (size_t i = before; i < b.registerWrites().size(); ++i) {
    const auto& w = b.registerWrites()[i];
    if (w.offset == 0x40000) controlWrites.push_back(w.value);
    if (w.offset == 0x380A9) bankWrites.push_back(w.value);
  }
  // Exactly two writes are allowed, select and restore. They can be equal if the mode set already
  // left 0x04 on, which is why the even-bank read at the end matters: it has to change the bit.
  EXPECT_EQ(controlWrites, (std::vector<uint32_t>{control | 0x04, control}));
  EXPECT_EQ(bankWrites, (std::vector<uint32_t>{static_cast<uint32_t>(a9 | 0x10), a9}));
  EXPECT_EQ(b.boardControl(), control) << "as it read before";
  EXPECT_EQ(b.timingRegister(0x380A9), a9);
  // The even bank clears the bits for the read.
  const size_t second = b.registerWrites().size();
  ASSERT_EQ(ReadPixel(mm, {0, 0, 4}).first, NO_ERROR);
  EXPECT_EQ(b.registerWrites()[second].offset, 0x40000u);
  EXPECT_EQ(b.registerWrites()[second].value, control & ~0x04u);
}

// The second layout is switched on by hand, in the driver's record and in register 0x600 alike, so
// that the driver and the board agree before pixels are read.
TEST(AlternativeLayout, TheSecondLayoutRewritesTheFrameBufferConfigurationAndStopsAtRow1023) {
  sim::HeadConfig head = HeadAt(0, 12);
  head.id(4).strapBits(7);
  MiniportMachine mm(Machine::Defaults().heads({head}));
  ASSERT_EQ(mm.boot(), 0u);
  ASSERT_EQ(SetFirstMode(mm), NO_ERROR);
  constexpr ULONG kSecondLayout = 0x40;
  mm.head(0).boardInfo.layoutFlags1 = kSecondLayout;
  sim::BoardHead& b = mm.board().head(0);
  const uint32_t layout = b.reg(0x600) | kSecondLayout;
  ULONG set[2] = {0x600, layout};
  ASSERT_EQ(mm.request(IOCTL_BOARD_DIAG_WRITE_REGISTER, set, sizeof set).Status, NO_ERROR);
  const size_t before = b.registerWrites().size();
  // A row past the limit is no error: the request succeeds and returns the marker 0xDEADBEEF
  // without touching a register.
  EXPECT_EQ(ReadPixel(mm, {0, 1024, 4}), (std::pair<VP_STATUS, ULONG>{NO_ERROR, 0xDEADBEEF}));
  EXPECT_EQ(b.registerWrites().size(), before) << "row 1024 is not read";
  ASSERT_EQ(ReadPixel(mm, {0, 1023, 4}).first, NO_ERROR);
  std::vector<uint32_t> layoutWrites;
  for (size_t i = before; i < b.registerWrites().size(); ++i)
    if (b.registerWrites()[i].offset == 0x600) layoutWrites.push_back(b.registerWrites()[i].value);
  // Bit 0x40 is taken out for the read and put back afterwards, so the register ends as it began.
  EXPECT_EQ(layoutWrites, (std::vector<uint32_t>{layout & ~kSecondLayout, layout}));
  // A 16-bit pixel of the same row is read without the rewrite.
  const size_t third = b.registerWrites().size();
  // Only the pixel size differs from the read before, 2 bytes instead of 4, so the size is what
  // decides whether the register is rewritten.
  ASSERT_EQ(ReadPixel(mm, {0, 1023, 2}).first, NO_ERROR);
  for (size_t i = third; i < b.registerWrites().size(); ++i) EXPECT_NE(b.registerWrites()[i].offset, 0x600u);
}

TEST(PciScan, ARefusedDevice0300IsRecordedWithBoardClassTwo) {
  // Scanned from device 31 down: the model 2100 becomes head 0, the device
  // 0x0300 after it is recorded in the place of head 1 and refused.
  sim::HeadConfig refused = HeadAt(0, 12, DEVICE_REFUSED_0300);
  // The class is that of a display controller which is not the boot display; the refusal thus
  // rests on the device id.
  refused.pciClass(0x038000);
  MiniportMachine mm(Machine::Defaults().heads({HeadAt(0, 20), refused}));
  mm.set("LogErrors", 1);
  ASSERT_EQ(mm.boot(), 0u);
  // The count stays at 1 although the next slot is filled, so code that walks the heads by
  // headCount does not reach the refused board.
  ASSERT_EQ(mm.ext()->header.headCount, 1u);
  EXPECT_EQ(mm.head(0).boardClass, BOARD_CLASS_ACCEPTED);
  EXPECT_EQ(mm.head(1).deviceId, DEVICE_REFUSED_0300);
  EXPECT_EQ(mm.head(1).vendorId, BOARD_VENDOR_ID);
  EXPECT_EQ(mm.head(1).boardClass, BOARD_CLASS_REFUSED);
  // LogErrors was set before the boot, and the refusal must leave exactly one entry in the log.
  EXPECT_EQ(mm.loggedIds(), (std::vector<ULONG>{0xE5000048}));
}

}  // namespace
