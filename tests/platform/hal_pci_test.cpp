// PCI configuration space through the HAL and through mechanism 1.
#include <gtest/gtest.h>

#include "board/board.h"
#include "hal/hal.h"
#include "hal/hal_state.h"
#include "machine/machine.h"
#include "videoport/videoport.h"

namespace {

using sim::HeadConfig;
using sim::Machine;

// Reads and writes PCI configuration space along two paths, the HAL bus data calls and the address
// and data ports of mechanism 1, and expects both to reach the same registers. Some results are
// also checked on the board's own PCI function, which bypasses the call under test. HAL slot
// numbers keep the device in the low five bits and the function above them, so device 12 function
// 1 is 44, and a bare 12 means function 0.
ULONG slotOf(ULONG device, ULONG function = 0) { return device | (function << 5); }

// Puts one board on each bus, plus a foreign device sharing the first board's device id, so a
// lookup has to tell them apart by vendor as well as by bus.
sim::MachineConfig twoBusMachine() {
  sim::PciDeviceConfig nic;
  nic.bus = 1;
  nic.slot = 4;
  nic.vendorId = 0x8086;
  nic.deviceId = 0x0304;  // another vendor's device with the board's device id
  nic.classCode = 0x020000;
  return Machine::Defaults()
      .pciBuses(2)
      .heads({HeadConfig{}, HeadConfig{}.at(1, 9).device(0x0100).bars(0xE8000000, 0xEC000000, 0xC810)})
      .pciDevice(nic);
}

TEST(HalPci, BusDataAnswersByWhatIsThere) {
  Machine m{twoBusMachine()};
  struct Case {
    const char* what;
    ULONG bus, slot;
    // Byte count returned: 4 for a full read, 2 when the bus exists but nothing answers at the
    // slot, 0 when the bus itself is missing.
    ULONG answer;
    // Device id in the high half, vendor id in the low half: 0x0304 and 0x10BA give 0x030410BA.
    uint32_t firstDword;
  } cases[] = {
      {"the model 2100 on bus 0", 0, slotOf(12), 4, 0x030410BA},
      {"the host bridge", 0, slotOf(0), 4, 0x12378086},
      {"the model 1200 on bus 1", 1, slotOf(9), 4, 0x010010BA},
      {"another vendor's 0x0304", 1, slotOf(4), 4, 0x03048086},
      {"an empty slot", 0, slotOf(5), 2, 0xFFFF},
      {"function 1 of a single-function board", 0, slotOf(12, 1), 2, 0xFFFF},
      {"a bus that does not exist", 2, slotOf(12), 0, 0},
      {"bus 7", 7, slotOf(0), 0, 0},
  };
  for (auto& c : cases) {
    // Has to start at zero: an empty slot fills only the low two bytes, giving 0x0000FFFF, and a
    // missing bus writes nothing.
    uint32_t v = 0;
    EXPECT_EQ(HalGetBusData(PCIConfiguration, c.bus, c.slot, &v, 4), c.answer) << c.what;
    EXPECT_EQ(v, c.firstDword) << c.what;
    uint32_t w = 0;
    EXPECT_EQ(HalGetBusDataByOffset(PCIConfiguration, c.bus, c.slot, &w, 0, 4), c.answer) << c.what;
  }
  uint32_t v = 0;
  EXPECT_EQ(HalGetBusData(Cmos, 0, slotOf(12), &v, 4), 0u) << "only PCI configuration space";
}

TEST(HalPci, IdentityIsReadOnlyAndTheCommandAndLatencyAreWritable) {
  Machine m;
  uint8_t header[64];
  ASSERT_EQ(HalGetBusData(PCIConfiguration, 0, 12, header, 64), 64u);
  EXPECT_EQ(header[0x08], 1) << "revision";
  EXPECT_EQ(header[0x0B], 0x03) << "display controller class";
  EXPECT_EQ(header[0x0D], 0x20) << "latency timer as the BIOS left it";
  EXPECT_EQ(header[0x2C] | header[0x2D] << 8, 0x10BA) << "subsystem vendor";

  uint16_t bogus = 0x1234;
  // The call reports two bytes written even though the vendor id keeps its value, so the return
  // value does not prove that a register changed.
  EXPECT_EQ(HalSetBusDataByOffset(PCIConfiguration, 0, 12, &bogus, 0, 2), 2u);
  uint16_t command = 0x0007;
  HalSetBusDataByOffset(PCIConfiguration, 0, 12, &command, 4, 2);
  // Little-endian, so 0x08 lands at offset 0x0C and 0x40 at 0x0D.
  uint16_t latency = 0x4008;  // cache line 8, latency 0x40
  HalSetBusDataByOffset(PCIConfiguration, 0, 12, &latency, 0x0C, 2);

  auto& f = m.part<sim::Board>().head(0).pci();
  EXPECT_EQ(f.word(0), 0x10BA);
  EXPECT_EQ(f.command(), 0x0007);
  EXPECT_EQ(f.byte(0x0D), 0x40);
  auto writes = m.part<sim::Board>().pci().configWrites();
  // The log keeps writes in order and includes the one to the read-only id.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[2].offset, 0x0Cu);
  EXPECT_EQ(writes[2].value, 0x4008u);
}

// Writing all ones leaves the address bits fixed by the region's size at zero. Mask off the flag
// bits, invert and add one: 0xFC000000 gives 0x04000000, 64 MB; 0xFFFFFFF9 without its two low
// flag bits gives 8 ports.
TEST(HalPci, BaseAddressRegistersSizeAsOnARealBoard) {
  Machine m;
  struct Case {
    uint32_t offset;
    uint32_t sized;
    uint32_t assigned;
  } cases[] = {
      {0x10, 0xFC000000, 0xE0000000},  // 64 MB memory
      {0x14, 0xFE000008, 0xE4000008},  // 32 MB prefetchable texture window
      {0x18, 0xFFFFFFF9, 0x0000C801},  // 8 I/O ports
      {0x1C, 0x00000000, 0x00000000},  // not implemented
  };
  for (auto& c : cases) {
    uint32_t original = 0, all = 0xFFFFFFFF, sized = 0, back = 0;
    HalGetBusDataByOffset(PCIConfiguration, 0, 12, &original, c.offset, 4);
    EXPECT_EQ(original, c.assigned) << std::hex << c.offset;
    HalSetBusDataByOffset(PCIConfiguration, 0, 12, &all, c.offset, 4);
    HalGetBusDataByOffset(PCIConfiguration, 0, 12, &sized, c.offset, 4);
    EXPECT_EQ(sized, c.sized) << std::hex << c.offset;
    // Puts the assigned base back, since sizing overwrote it.
    HalSetBusDataByOffset(PCIConfiguration, 0, 12, &original, c.offset, 4);
    HalGetBusDataByOffset(PCIConfiguration, 0, 12, &back, c.offset, 4);
    EXPECT_EQ(back, c.assigned) << std::hex << c.offset;
  }
}

TEST(HalPci, MechanismOneReachesTheSameSpace) {
  Machine m{twoBusMachine()};
  // Bus 1, device 9, offset 0 gives 0x80014800; the function bits, 8 to 10, stay zero.
  auto address = [](uint32_t bus, uint32_t dev, uint32_t off) {
    return CONFIG_ADDRESS_ENABLE | bus << 16 | dev << 11 | off;
  };
  auto* cf8 = reinterpret_cast<PULONG>(static_cast<uintptr_t>(CONFIG_ADDRESS_PORT));
  auto* cfc = reinterpret_cast<PULONG>(static_cast<uintptr_t>(CONFIG_DATA_PORT));

  VideoPortWritePortUlong(cf8, address(0, 12, 0));
  EXPECT_EQ(VideoPortReadPortUlong(cf8), address(0, 12, 0)) << "the latch reads back";
  EXPECT_EQ(VideoPortReadPortUlong(cfc), 0x030410BAu);
  // Two bytes into the data port selects the upper half of the latched dword, here the device id.
  EXPECT_EQ(VideoPortReadPortUshort(reinterpret_cast<PUSHORT>(uintptr_t{0xCFE})), 0x0304);

  VideoPortWritePortUlong(cf8, address(1, 9, 0));
  EXPECT_EQ(VideoPortReadPortUlong(cfc), 0x010010BAu) << "bus 1";
  // Through the ports an empty slot and a missing bus look alike, all ones, whereas the HAL calls
  // tell them apart by byte count.
  VideoPortWritePortUlong(cf8, address(0, 5, 0));
  EXPECT_EQ(VideoPortReadPortUlong(cfc), 0xFFFFFFFFu) << "empty slot";
  VideoPortWritePortUlong(cf8, address(3, 0, 0));
  EXPECT_EQ(VideoPortReadPortUlong(cfc), 0xFFFFFFFFu) << "missing bus";
  VideoPortWritePortUlong(cf8, address(0, 12, 0) & ~CONFIG_ADDRESS_ENABLE);
  EXPECT_EQ(VideoPortReadPortUlong(cfc), 0xFFFFFFFFu) << "no configuration cycle without bit 31";

  // The latency timer, written as the high byte of the word at 0x0C.
  VideoPortWritePortUlong(cf8, address(0, 12, 0x0C));
  VideoPortWritePortUshort(reinterpret_cast<PUSHORT>(uintptr_t{0xCFC}), 0x8008);
  uint8_t latency = 0;
  // Written through the ports but read through the HAL, which shows that both share one register.
  HalGetBusDataByOffset(PCIConfiguration, 0, 12, &latency, 0x0D, 1);
  EXPECT_EQ(latency, 0x80);
}

TEST(HalPci, CallsFailOnRequest) {
  Machine m;
  auto& hal = m.part<sim::Hal>();
  // Counted from arming: the first call passes, the second fails, and the third passes again.
  hal.faults().failAfter(sim::HalCall::HalGetBusData, 2);
  uint32_t v = 0;
  EXPECT_EQ(HalGetBusData(PCIConfiguration, 0, 12, &v, 4), 4u);
  EXPECT_EQ(HalGetBusData(PCIConfiguration, 0, 12, &v, 4), 0u) << "the second call fails";
  EXPECT_EQ(HalGetBusData(PCIConfiguration, 0, 12, &v, 4), 4u) << "once";
  // The failed call is counted too.
  EXPECT_EQ(hal.faults().calls(sim::HalCall::HalGetBusData), 3u);
  hal.faults().failAfter(sim::HalCall::HalSetBusDataByOffset, 1);
  uint16_t c = 7;
  EXPECT_EQ(HalSetBusDataByOffset(PCIConfiguration, 0, 12, &c, 4, 2), 0u);
  EXPECT_EQ(m.part<sim::Board>().head(0).pci().command(), 0x0003) << "nothing written";
}

}  // namespace
