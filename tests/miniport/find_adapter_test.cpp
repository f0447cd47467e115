// Finding the heads of the board on the PCI bus.
#include <gtest/gtest.h>

#include <algorithm>

#include "board/board.h"
#include "hal/hal_state.h"
#include "miniport/board_discovery.h"
#include "miniport/board_services.h"
#include "miniport_machine.h"

namespace zelvac::test {
namespace {

using sim::HeadConfig;
using sim::Machine;

// Boots a simulated machine through MiniportMachine and checks what find-adapter leaves behind:
// its status, the heads recorded in the extension, the claimed ranges, the mappings and the error
// log. Each test sets the PCI heads, registry values and injected faults first, since boot() is
// what runs the miniport, and reads the state afterwards. A successful run keeps five claims and
// two mappings per head, while a refused one must give back what it took. In both cases the board
// has to end in VGA operation with no bug check. The last test covers the callbacks handed to the
// video port.
bool Logged(MiniportMachine& mm, ULONG id) {
  auto ids = mm.loggedIds();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(FindAdapter, OneModel2100Head) {
  MiniportMachine mm;
  EXPECT_EQ(mm.boot(), 0u);
  EXPECT_EQ(mm.findStatus(), NO_ERROR);
  AdapterExtension* ext = mm.ext();
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->header.headCount, 1u);
  EXPECT_EQ(ext->header.findHead, 0u);
  EXPECT_EQ(ext->header.selectedHead, 0u);
  // Access ranges 1 to 5 are claimed: the five apertures of head 0.
  auto claims = mm.port().claims();
  ASSERT_EQ(claims.size(), 5u);
  EXPECT_EQ(claims[0].RangeStart.QuadPart, 0xE0000000);  // the machine's default head
  EXPECT_EQ(claims[0].RangeLength, 0x5000u);
  EXPECT_EQ(claims[1].RangeStart.QuadPart, 0xE0800000);
  EXPECT_EQ(claims[1].RangeLength, 0x40100u);
  EXPECT_EQ(claims[2].RangeStart.QuadPart, 0xE0C00000);
  EXPECT_EQ(claims[3].RangeStart.QuadPart, 0xE1000000);
  EXPECT_EQ(claims[3].RangeLength, 0x2A00000u);
  EXPECT_EQ(claims[4].RangeStart.QuadPart, 0xE4000000);
  EXPECT_EQ(claims[4].RangeLength, 0x2000000u);
  // Apertures 0 and 1 stay mapped, nothing else; the head is back in VGA operation.
  EXPECT_EQ(mm.memoryBases(), 2u);
  // The two mappings counted above are the window and the registers. The frame buffer's range
  // stays claimed, but its kernel address must be null again once find-adapter returns.
  HeadExtension& h = mm.head(0);
  EXPECT_NE(h.apertures[AP_ENTRY_WINDOW].kernelAddress, nullptr);
  EXPECT_NE(h.apertures[AP_ENTRY_REGISTERS].kernelAddress, nullptr);
  EXPECT_EQ(h.apertures[AP_ENTRY_FB].kernelAddress, nullptr);
  EXPECT_EQ(h.decodeState, DECODE_VGA);
  EXPECT_EQ(h.deviceId, DEVICE_M2100);
  EXPECT_EQ(h.vendorId, BOARD_VENDOR_ID);
  EXPECT_EQ(h.boardInfo.revisionId, 1u);
  EXPECT_EQ(h.boardInfo.boardClass, 1u);
  EXPECT_EQ(h.boardInfo.dacKind, DAC_KIND_IBM640);
  // Bus mastering was added to the command word.
  EXPECT_TRUE(mm.board().head(0).pci().command() & 0x4);
  // With DO_EXCLUSIVE set, the I/O manager would allow just one open handle on the device at a
  // time, so the flag has to be clear for several callers to hold the display open together.
  EXPECT_EQ(mm.port().driverObject()->DeviceObject->Flags & DO_EXCLUSIVE, 0u);
  EXPECT_NE(mm.port().driverObject()->DriverUnload, nullptr);
  // A size of zero tells the video port that there is no hardware state to save or restore.
  EXPECT_EQ(mm.port().lastConfigInfo().HardwareStateSize, 0u);
  EXPECT_TRUE(mm.kernel().bugChecks().empty());
}

// One board population and the outcome expected of it. The heads are listed as they sit on the
// board, while head0Device and head1Device give the order in the extension, which may differ. The
// count, device and slot columns are compared just for rows that expect NO_ERROR, and head1Device
// just when headCount is above 1.
struct DiscoveryCase {
  const char* what;
  std::vector<HeadConfig> heads;
  VP_STATUS status;
  ULONG headCount;
  uint16_t head0Device, head1Device;
  uint32_t head0Slot;
};

std::vector<DiscoveryCase> DiscoveryCases() {
  // Keeps the position and device id of a board head and changes the vendor alone, so a row built
  // with it fails if discovery matches on the device id without the vendor.
  auto other = [](uint32_t bus, uint32_t slot, uint16_t device) {
    HeadConfig h = HeadAt(bus, slot, device);
    return h.vendor(0x1234);
  };
  // The rows fix the rule that a 2100 becomes head 0 wherever it sits. In the row with a 1200 on a
  // lower bus, the 2100 is at bus 2, slot 5 and the 1200 at bus 0, slot 9, yet head 0 is the 2100
  // and head0Slot is 5. A 1200 is accepted as a second head but cannot carry the adapter alone.
  // The refused ids are tried both alone and in slot 20 ahead of a good 2100 in slot 12, to show
  // that they do not end the search.
  return {
      {"a 2100 alone", {HeadAt(0, 12)}, NO_ERROR, 1, DEVICE_M2100, 0, 12},
      {"a 1200 in a lower slot than the 2100",
       {HeadAt(0, 12), HeadAt(0, 3, DEVICE_M1200_A)},
       NO_ERROR,
       2,
       DEVICE_M2100,
       DEVICE_M1200_A,
       12},
      {"a 1200 found before the 2100 (higher slot)",
       {HeadAt(0, 3), HeadAt(0, 14, DEVICE_M1200_B)},
       NO_ERROR,
       2,
       DEVICE_M2100,
       DEVICE_M1200_B,
       3},
      {"a 1200 on a lower bus",
       {HeadAt(2, 5), HeadAt(0, 9, DEVICE_M1200_A)},
       NO_ERROR,
       2,
       DEVICE_M2100,
       DEVICE_M1200_A,
       5},
      {"a 2100 and a 1200 on bus 1",
       {HeadAt(0, 12), HeadAt(1, 4, DEVICE_M1200_B)},
       NO_ERROR,
       2,
       DEVICE_M2100,
       DEVICE_M1200_B,
       12},
      {"two 2100s", {HeadAt(0, 12), HeadAt(0, 11)}, NO_ERROR, 2, DEVICE_M2100, DEVICE_M2100, 12},
      {"a 1200 alone", {HeadAt(0, 12, DEVICE_M1200_A)}, ERROR_DEV_NOT_EXIST, 1, DEVICE_M1200_A, 0, 12},
      {"nothing of the family", {}, ERROR_DEV_NOT_EXIST, 0, 0, 0, 0},
      {"0x0102 alone", {HeadAt(0, 12, DEVICE_M1200_C)}, ERROR_DEV_NOT_EXIST, 0, 0, 0, 0},
      {"0x0301 alone", {HeadAt(0, 12, DEVICE_REFUSED_0301)}, ERROR_DEV_NOT_EXIST, 0, 0, 0, 0},
      {"0x0308 alone", {HeadAt(0, 12, DEVICE_REFUSED_0308)}, ERROR_DEV_NOT_EXIST, 0, 0, 0, 0},
      {"0x0300 alone", {HeadAt(0, 12, DEVICE_REFUSED_0300)}, ERROR_DEV_NOT_EXIST, 0, 0, 0, 0},
      {"0x0102 found before a 2100 is passed over",
       {HeadAt(0, 20, DEVICE_M1200_C), HeadAt(0, 12)},
       NO_ERROR,
       1,
       DEVICE_M2100,
       0,
       12},
      {"0x0301 found before a 2100 is passed over",
       {HeadAt(0, 20, DEVICE_REFUSED_0301), HeadAt(0, 12)},
       NO_ERROR,
       1,
       DEVICE_M2100,
       0,
       12},
      {"0x0308 found before a 2100 is passed over",
       {HeadAt(0, 20, DEVICE_REFUSED_0308), HeadAt(0, 12)},
       NO_ERROR,
       1,
       DEVICE_M2100,
       0,
       12},
      {"0x0300 found before a 2100 is passed over",
       {HeadAt(0, 20, DEVICE_REFUSED_0300), HeadAt(0, 12)},
       NO_ERROR,
       1,
       DEVICE_M2100,
       0,
       12},
      {"another vendor's 0x0304 is not the board", {other(0, 12, DEVICE_M2100)}, ERROR_DEV_NOT_EXIST, 0, 0, 0, 0},
      {"another vendor's 0x0304 before the board",
       {other(0, 20, DEVICE_M2100), HeadAt(0, 12)},
       NO_ERROR,
       1,
       DEVICE_M2100,
       0,
       12},
      {"a 2100 whose scratch test fails", {HeadAt(0, 12).brokenScratch()}, ERROR_DEV_NOT_EXIST, 1, DEVICE_M2100, 0, 12},
      {"a second 2100 whose scratch test fails is dropped",
       {HeadAt(0, 12), HeadAt(0, 8).brokenScratch()},
       NO_ERROR,
       1,
       DEVICE_M2100,
       0,
       12},
  };
}

TEST(FindAdapter, DiscoveryTable) {
  for (const DiscoveryCase& c : DiscoveryCases()) {
    SCOPED_TRACE(c.what);
    // Three buses give numbers 0 to 2, which the row with its 2100 on bus 2 needs.
    sim::MachineConfig cfg = Machine::Defaults().heads(c.heads).pciBuses(3);
    MiniportMachine mm(cfg);
    // The result of boot() is left unchecked because many rows expect the adapter to be refused.
    // The status comes from the find-adapter call itself, so the next line first makes sure that
    // such a call took place.
    mm.boot();
    ASSERT_FALSE(mm.port().findAdapterCalls().empty());
    EXPECT_EQ(mm.findStatus(), c.status);
    AdapterExtension* ext = mm.ext();
    if (c.status == NO_ERROR) {
      ASSERT_NE(ext, nullptr);
      EXPECT_EQ(ext->header.headCount, c.headCount);
      EXPECT_EQ(mm.head(0).deviceId, c.head0Device);
      EXPECT_EQ(mm.head(0).slot, c.head0Slot);
      // Five apertures for each head make 10 claims for two heads. A second head that was dropped
      // for its scratch test must therefore show up as 5 here, with none of its own ranges still
      // claimed.
      if (c.headCount > 1) {
        EXPECT_EQ(mm.head(1).deviceId, c.head1Device);
        EXPECT_EQ(mm.port().claims().size(), 10u);
      } else {
        EXPECT_EQ(mm.port().claims().size(), 5u);
      }
    } else {
      // A refused adapter leaves nothing claimed, mapped or allocated behind.
      EXPECT_TRUE(mm.port().claims().empty());
      // Refusal can come late, as with a 2100 whose scratch test fails, so these checks cover
      // undoing work already done as well as never starting it.
      EXPECT_TRUE(mm.memoryBases() == 0);
      EXPECT_TRUE(mm.kernel().liveContiguous().empty());
      EXPECT_EQ(mm.kernel().liveMdls(), 0u);
    }
    // Every head of the board is left in VGA operation.
    for (size_t i = 0; i < mm.board().headCount(); ++i)
      EXPECT_EQ(mm.board().head(i).vgaWindowBase(), 0xA0000u) << "board head " << i;
    EXPECT_TRUE(mm.kernel().bugChecks().empty());
  }
}

// Puts the second head on another bus than the first, so that code using head 0's bus number or
// slot for head 1 would reach the wrong configuration space.
TEST(FindAdapter, TwoHeadsEachOnTheirOwnBus) {
  MiniportMachine mm(Machine::Defaults().heads({HeadAt(0, 12), HeadAt(2, 6, DEVICE_M1200_A)}).pciBuses(3));
  mm.boot();
  ASSERT_EQ(mm.findStatus(), NO_ERROR);
  EXPECT_EQ(mm.head(1).busNumber, 2u);
  EXPECT_EQ(mm.head(1).slot, 6u);
  // Bus mastering went to the second head's own configuration space.
  EXPECT_TRUE(mm.board().head(1).pci().command() & 0x4);
  EXPECT_EQ(mm.ext()->header.savedPciHeaders[1].deviceId, DEVICE_M1200_A);
  // Both heads have apertures 0 and 1 mapped.
  EXPECT_EQ(mm.memoryBases(), 4u);
  EXPECT_EQ(mm.writtenString("HardwareInformation.ChipType"), "Vistrel M1");
}

// Pins the shortest configuration record accepted: 72 bytes pass, and 71, one byte less, are
// refused as an invalid parameter.
TEST(FindAdapter, ConfigurationRecordLength) {
  struct Case {
    uint32_t length;
    VP_STATUS status;
  } cases[] = {{71, ERROR_INVALID_PARAMETER}, {72, NO_ERROR}};
  for (const Case& c : cases) {
    MiniportMachine mm(Machine::Defaults().configInfoLength(c.length));
    mm.boot();
    EXPECT_EQ(mm.findStatus(), c.status) << c.length;
  }
}

// Calls the find routine directly, without boot(), since the bus number in the configuration
// record is what is being tested. The machine is still constructed, as its board shows whether the
// routine touched any hardware.
TEST(FindAdapter, OnNt4OnlyBusZeroGoesOn) {
  MiniportMachine mm;
  static AdapterExtension ext;
  // A static object is zeroed just once per process, so clearing it here keeps the test valid when
  // it is repeated in the same run.
  std::memset(&ext, 0, sizeof(ext));
  VIDEO_PORT_CONFIG_INFO config{};
  config.Length = MIN_CONFIG_INFO_LENGTH;
  config.AdapterInterfaceType = PCIBus;
  config.SystemIoBusNumber = 1;
  // Starts as TRUE so that the FALSE expected below proves the routine wrote it. Left at TRUE, it
  // would ask the video port to call find-adapter again.
  UCHAR again = TRUE;
  EXPECT_EQ(HwVidFindAdapter(&ext, nullptr, nullptr, &config, &again), ERROR_DEV_NOT_EXIST);
  EXPECT_EQ(again, FALSE);
  // The refusal must come before the first register or configuration write, because nothing would
  // restore the board afterwards.
  EXPECT_TRUE(mm.board().head(0).registerWrites().empty());
  EXPECT_TRUE(mm.board().pci().configWrites().empty());
}

// Both rows use the same board, with a refused 0x0300 in slot 20 ahead of a good 2100, so the
// refusal happens each time and the setting decides only whether it is logged.
TEST(FindAdapter, ErrorLogFollowsLogErrors) {
  struct Case {
    const char* what;
    bool logErrors;
  } cases[] = {{"LogErrors 1", true}, {"LogErrors absent", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MiniportMachine mm(Machine::Defaults().heads({HeadAt(0, 20, DEVICE_REFUSED_0300), HeadAt(0, 12)}));
    if (c.logErrors) mm.set("LogErrors", 1);
    mm.boot();
    EXPECT_EQ(mm.findStatus(), NO_ERROR);
    EXPECT_EQ(Logged(mm, LOG_DEVICE_0300_REFUSED), c.logErrors);
    if (c.logErrors) {
      // Exactly one entry: the 2100 that comes up adds nothing to the log.
      ASSERT_EQ(mm.port().errorLog().size(), 1u);
      EXPECT_EQ(mm.port().errorLog()[0].errorCode, 55);
    } else {
      EXPECT_TRUE(mm.port().errorLog().empty());
    }
  }
}

// Each row breaks one platform call on a fresh machine and expects both the returned status and
// the matching log id, followed by a full cleanup.
TEST(FindAdapter, FailuresLoggedAndReported) {
  struct Case {
    const char* what;
    // Sets the row's fault on the machine it is given. It has to run before boot(), because the
    // calls it counts are made during boot.
    std::function<void(MiniportMachine&)> arm;
    VP_STATUS status;
    ULONG logged;
  };
  // The number passed to failAfter is the call that fails, counted from 1. The aperture row uses
  // 3, so two device bases have already been mapped and must be released when the third is
  // refused.
  const Case cases[] = {
      {"subsystem ids unreadable",
       [](MiniportMachine& mm) {
         mm.machine().part<sim::Hal>().faults().failAfter(sim::HalCall::HalGetBusDataByOffset, 1);
       },
       ERROR_INVALID_PARAMETER, LOG_SUBSYSTEM_READ_FAILED},
      {"bus mastering not written",
       [](MiniportMachine& mm) {
         mm.machine().part<sim::Hal>().faults().failAfter(sim::HalCall::HalSetBusDataByOffset, 1);
       },
       ERROR_INVALID_PARAMETER, LOG_BUS_MASTER_WRITE_FAILED},
      {"an aperture not mapped",
       [](MiniportMachine& mm) { mm.port().faults().failAfter(sim::VideoPortCall::VideoPortGetDeviceBase, 3); },
       ERROR_INVALID_PARAMETER, LOG_APERTURE_MAP_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MiniportMachine mm;
    mm.set("LogErrors", 1);
    c.arm(mm);
    mm.boot();
    EXPECT_EQ(mm.findStatus(), c.status);
    EXPECT_TRUE(Logged(mm, c.logged));
    EXPECT_TRUE(mm.port().claims().empty());
    EXPECT_TRUE(mm.memoryBases() == 0);
    EXPECT_TRUE(mm.kernel().liveContiguous().empty());
    EXPECT_EQ(mm.board().head(0).vgaWindowBase(), 0xA0000u);
  }
}

// A second head with an unrecognised chip type is handled differently from one that fails its
// scratch test: it stays in headCount, but its deviceId is 0. Code that walks the heads must not
// take the count as proof that each one has a device id.
TEST(FindAdapter, SecondHeadWithoutChipTypeIsLoggedAndKept) {
  MiniportMachine mm(Machine::Defaults().heads({HeadAt(0, 12), HeadAt(0, 7, DEVICE_HEAD_0302)}));
  mm.set("LogErrors", 1);
  mm.boot();
  EXPECT_EQ(mm.findStatus(), NO_ERROR);
  EXPECT_EQ(mm.ext()->header.headCount, 2u);
  EXPECT_EQ(mm.head(1).deviceId, 0u);
  EXPECT_TRUE(Logged(mm, LOG_NO_CHIP_TYPE));
}

// Every mapping failing in turn: find-adapter either succeeds or leaves
// nothing mapped, claimed or allocated.
TEST(FindAdapter, EveryDeviceBaseFailureLeavesNothingBehind) {
  // A count beyond the calls actually made never fires, and such a run ends in the success branch.
  // Which counts fail is not asserted, only that each run ends in one of the two complete states.
  for (int n = 1; n <= 16; ++n) {
    SCOPED_TRACE(n);
    MiniportMachine mm(Machine::Defaults().heads({HeadAt(0, 12), HeadAt(0, 4, DEVICE_M1200_A)}));
    mm.port().faults().failAfter(sim::VideoPortCall::VideoPortGetDeviceBase, n);
    mm.boot();
    if (mm.findStatus() != NO_ERROR) {
      EXPECT_TRUE(mm.port().claims().empty());
      EXPECT_TRUE(mm.memoryBases() == 0);
      EXPECT_TRUE(mm.kernel().liveContiguous().empty());
      EXPECT_EQ(mm.kernel().liveMdls(), 0u);
    } else {
      // Two heads with two mappings each; fewer would mean that a failed mapping had been passed
      // over as success.
      EXPECT_EQ(mm.memoryBases(), 4u);
    }
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(mm.board().head(i).vgaWindowBase(), 0xA0000u);
    EXPECT_TRUE(mm.kernel().bugChecks().empty());
  }
}

// Contiguous memory running out never fails find-adapter: the pool and the
// command buffer are optional.
TEST(FindAdapter, ContiguousMemoryFailuresAreNotFatal) {
  // Failing from call n onward shows the order of the allocations. At n = 1 there is neither pool
  // nor command buffer, at n = 2 the pool is ready but the buffer is missing, and at n = 3 both
  // exist. Swapping the two allocations would break these expectations.
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    MiniportMachine mm;
    mm.kernel().faults().failAfter(sim::KernelCall::MmAllocateContiguousMemory, n, true);
    mm.boot();
    EXPECT_EQ(mm.findStatus(), NO_ERROR);
    HeadExtension& h = mm.head(0);
    EXPECT_EQ(h.wcPool.ready != 0, n > 1);
    EXPECT_EQ(h.commandWritePointer != nullptr, n > 2);
  }
}

}  // namespace
}  // namespace zelvac::test

namespace zelvac::test {
namespace {

// Every kernel, video port (registry writes among them) and HAL call the
// miniport makes, failing at find-adapter at every count, once and from that
// count on: either the adapter comes up, or nothing it took is left.
TEST(FindAdapter, EveryPlatformCallFailingInTurn) {
  // Hides which simulator a call belongs to, so that one loop can drive all three: fail sets the
  // fault at call n, alone or from there on, and calls tells how often the call was made.
  struct Arm {
    std::string name;
    std::function<void(MiniportMachine&, int, bool)> fail;
    std::function<uint64_t(MiniportMachine&)> calls;
  };
  std::vector<Arm> arms;
  // Running up to Count brings in calls added to the enum later without a change here. The lambdas
  // capture the call by value because they outlive this loop's variable.
  for (size_t c = 0; c < static_cast<size_t>(sim::KernelCall::Count); ++c) {
    auto call = static_cast<sim::KernelCall>(c);
    arms.push_back({sim::kernelCallName(call),
                    [call](MiniportMachine& mm, int n, bool on) { mm.kernel().faults().failAfter(call, n, on); },
                    [call](MiniportMachine& mm) { return mm.kernel().faults().calls(call); }});
  }
  for (size_t c = 0; c < static_cast<size_t>(sim::VideoPortCall::Count); ++c) {
    auto call = static_cast<sim::VideoPortCall>(c);
    // The index in this name is also what claimsFail compares against below, so the two spellings
    // have to stay the same.
    arms.push_back({"video port call " + std::to_string(c),
                    [call](MiniportMachine& mm, int n, bool on) { mm.port().faults().failAfter(call, n, on); },
                    [call](MiniportMachine& mm) { return mm.port().faults().calls(call); }});
  }
  for (size_t c = 0; c < static_cast<size_t>(sim::HalCall::Count); ++c) {
    auto call = static_cast<sim::HalCall>(c);
    arms.push_back(
        {"HAL call " + std::to_string(c),
         [call](MiniportMachine& mm, int n, bool on) { mm.machine().part<sim::Hal>().faults().failAfter(call, n, on); },
         [call](MiniportMachine& mm) { return mm.machine().part<sim::Hal>().faults().calls(call); }});
  }
  for (const Arm& arm : arms) {
    // How often a boot without failures makes the call: every one of those fails in turn.
    uint64_t made = 0;
    {
      MiniportMachine clean;
      clean.boot();
      made = arm.calls(clean);
    }
    // The claims are given back by claiming nothing: while every claim fails,
    // the last one made stays.
    const bool claimsFail =
        arm.name ==
        "video port call " + std::to_string(static_cast<int>(sim::VideoPortCall::VideoPortVerifyAccessRanges));
    // A call that a clean boot never makes gives made = 0 and is skipped. Otherwise each count
    // costs two boots, one for each setting of onward.
    for (int n = 1; n <= static_cast<int>(made); ++n) {
      for (bool onward : {false, true}) {
        SCOPED_TRACE(testing::Message() << arm.name << " failing at call " << n << (onward ? " and on" : ""));
        MiniportMachine mm;
        arm.fail(mm, n, onward);
        mm.boot();
        if (mm.findStatus() != NO_ERROR) {
          // Only the combination of claims failing and going on failing is excused. After a single
          // failure the releasing call works again, so the claims must be gone.
          if (!(claimsFail && onward)) {
            EXPECT_TRUE(mm.port().claims().empty());
          }
          EXPECT_TRUE(mm.kernel().liveContiguous().empty());
          EXPECT_EQ(mm.kernel().liveMdls(), 0u);
          EXPECT_EQ(mm.memoryBases(), 0u);
        }
        // From here on the checks apply to success as well: no pool block may stay allocated,
        // whether or not the adapter came up.
        EXPECT_EQ(mm.kernel().livePoolBlocks(), 0u);
        EXPECT_EQ(mm.board().head(0).vgaWindowBase(), 0xA0000u);
        EXPECT_TRUE(mm.kernel().bugChecks().empty());
      }
    }
  }
}

}  // namespace
}  // namespace zelvac::test

namespace zelvac::test {
namespace {

// Compares the initialization data received by the video port with the miniport's entry points.
// The null interrupt and timer entries are part of the contract too: neither callback is offered.
TEST(DriverEntry, RegistersTheCallbacksWithTheVideoPort) {
  MiniportMachine mm;
  ASSERT_EQ(mm.boot(), 0u);
  const VIDEO_HW_INITIALIZATION_DATA& d = mm.port().initData();
  EXPECT_EQ(d.HwInitDataSize, sizeof(VIDEO_HW_INITIALIZATION_DATA));
  EXPECT_EQ(d.AdapterInterfaceType, PCIBus);
  EXPECT_EQ(d.HwFindAdapter, &HwVidFindAdapter);
  EXPECT_EQ(d.HwInitialize, &HwVidInitialize);
  EXPECT_EQ(d.HwStartIO, &HwVidStartIO);
  EXPECT_EQ(d.HwResetHw, &HwVidResetHw);
  EXPECT_EQ(d.HwInterrupt, nullptr);
  EXPECT_EQ(d.HwTimer, nullptr);
  // The video port allocates the per-adapter storage from this size, so it has to follow
  // AdapterExtension whenever that type grows.
  EXPECT_EQ(d.HwDeviceExtensionSize, sizeof(AdapterExtension));
  EXPECT_EQ(d.StartingDeviceNumber, 0u);
  EXPECT_EQ(mm.port().hwContext(), mm.port().driverObject());
  EXPECT_TRUE(mm.port().adapterStarted());
  mm.port().unloadDriver();  // the unload routine does nothing
  EXPECT_TRUE(mm.kernel().bugChecks().empty());
}

}  // namespace
}  // namespace zelvac::test
