// The video port as a miniport meets it: loading and find-adapter on each
// bus, the device extension and object, registry parameters, bus data,
// access-range claims, device bases, process mappings and the error log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "machine/machine.h"
#include "ntoskrnl/kernel_services.h"
#include "test_miniport.h"
#include "videoport/video_port_state.h"
#include "videoport/videoport.h"

namespace {

using sim::Machine;
using sim::VideoPortCall;

// Loads a small miniport into a simulated machine, calls the video port's functions as a driver
// would and checks both the results and the port's own records. loadDriver runs DriverEntry, which
// registers the callbacks; FindAdapter is then offered buses, and Initialize follows once one is
// accepted. Each test makes its own Machine, but the miniport's settings are static and outlive
// it, so wantBus has to be set before a load. Failures are injected with failAfter, where a count
// of 1 hits the next call.
PWSTR w(const char16_t* s) { return reinterpret_cast<PWSTR>(const_cast<char16_t*>(s)); }

// A small miniport: finds the board on the bus it is offered, reads one
// setting and asks for the 16-byte extension.
struct TestMiniport {
  static inline ULONG wantBus = 0;
  static inline ULONG lastLength = 0;
  static inline int initializeCalls = 0;
  // The fields show which callback ran: FindAdapter fills bus and setting, Initialize fills
  // marker.
  struct Extension {
    ULONG bus;
    ULONG setting;
    ULONG marker;
    ULONG spare;
  };

  // The context is the address of the ULONG to fill. A value under four bytes is refused before
  // the copy, so the destination keeps what it had; from a longer one only the first four bytes
  // are taken.
  static VP_STATUS CopyValue(PVOID, PVOID context, PWSTR, PVOID data, ULONG length) {
    if (length < 4) return ERROR_INVALID_PARAMETER;
    std::memcpy(context, data, 4);
    return NO_ERROR;
  }
  static VP_STATUS FindAdapter(PVOID ext, PVOID, PWSTR, PVIDEO_PORT_CONFIG_INFO info, PUCHAR again) {
    auto* e = static_cast<Extension*>(ext);
    // Noted before the bus is judged, so the length is recorded even when the adapter is not
    // found.
    lastLength = info->Length;
    *again = FALSE;
    // This status sends the port on to the next bus.
    if (info->SystemIoBusNumber != wantBus) return ERROR_DEV_NOT_EXIST;
    e->bus = info->SystemIoBusNumber;
    // The default goes in first because the callback does not run for an absent value. The status
    // of the query is ignored, so a missing setting does not stop the adapter from being found.
    e->setting = 7;
    VideoPortGetRegistryParameters(ext, w(u"Setting"), FALSE, CopyValue, &e->setting);
    return NO_ERROR;
  }
  static BOOLEAN Initialize(PVOID ext) {
    ++initializeCalls;
    static_cast<Extension*>(ext)->marker = 0x1234;
    return TRUE;
  }
  static BOOLEAN StartIo(PVOID, PVIDEO_REQUEST_PACKET vrp) {
    vrp->StatusBlock->Status = vrp->IoControlCode == 1 ? NO_ERROR : ERROR_INVALID_PARAMETER;
    // Echoes the caller's buffer length, so a request with 12 bytes of output has to report 12.
    vrp->StatusBlock->Information = vrp->OutputBufferLength;
    return TRUE;
  }
  static ULONG DriverEntry(PVOID driverObject, PVOID registryPath) {
    return zt::RegisterTestMiniport(driverObject, registryPath, FindAdapter, Initialize, StartIo, sizeof(Extension));
  }
};

TEST(VideoPortPort, FindAdapterIsOfferedEachBusUntilItFinds) {
  struct Case {
    const char* what;
    ULONG buses, wantBus;
    bool found;
    // When the adapter is found the port makes wantBus + 1 calls: buses 0, 1 and 2 are offered and
    // bus 3 is not. When it is not found, each bus is offered once.
    size_t calls;
  } cases[] = {
      {"found on bus 0", 1, 0, true, 1}, {"found on bus 2 of 4", 4, 2, true, 3}, {"never found", 2, 5, false, 2}};
  for (auto& c : cases) {
    Machine m{Machine::Defaults().pciBuses(c.buses)};
    TestMiniport::wantBus = c.wantBus;
    // The counter is static, so without this reset calls from the previous case would be counted
    // too.
    TestMiniport::initializeCalls = 0;
    auto& vp = m.part<sim::VideoPort>();
    ULONG status = vp.loadDriver(TestMiniport::DriverEntry);
    EXPECT_EQ(status == 0, c.found) << c.what;
    EXPECT_EQ(vp.findAdapterCalls().size(), c.calls) << c.what;
    EXPECT_EQ(vp.adapterStarted(), c.found) << c.what;
    EXPECT_EQ(TestMiniport::initializeCalls, c.found ? 1 : 0) << c.what;
    if (c.found) {
      auto* e = static_cast<TestMiniport::Extension*>(vp.extension());
      EXPECT_EQ(e->bus, c.wantBus);
      EXPECT_EQ(e->marker, 0x1234u);
      EXPECT_EQ(e->setting, 7u) << "absent: the callback was not called";
      PDEVICE_OBJECT dev = vp.driverObject()->DeviceObject;
      ASSERT_NE(dev, nullptr);
      EXPECT_TRUE(dev->Flags & DO_EXCLUSIVE);
      EXPECT_EQ(dev->DeviceExtension, vp.extension());
      STATUS_BLOCK sb = vp.request(1, nullptr, 0, nullptr, 12);
      EXPECT_EQ(sb.Status, NO_ERROR);
      EXPECT_EQ(sb.Information, 12u);
    } else {
      // A failed search must leave no device object behind.
      EXPECT_EQ(vp.driverObject()->DeviceObject, nullptr);
    }
  }
}

TEST(VideoPortPort, ConfigurationRecordLength) {
  // A length of 0 stands for the real size of the structure; 71 is handed to the miniport as it
  // is.
  for (ULONG length : {0u, 71u}) {
    Machine m{Machine::Defaults().configInfoLength(length)};
    TestMiniport::wantBus = 0;
    m.part<sim::VideoPort>().loadDriver(TestMiniport::DriverEntry);
    EXPECT_EQ(TestMiniport::lastLength, length ? length : sizeof(VIDEO_PORT_CONFIG_INFO));
  }
}

TEST(VideoPortPort, RegistryParametersOfTheDeviceKey) {
  Machine m;
  auto& vp = m.part<sim::VideoPort>();
  TestMiniport::wantBus = 0;
  m.registry().createKey(vp.deviceKey());
  // Written before the load, since FindAdapter reads the setting during it; 42 then replaces the
  // default 7.
  m.registry().setDword(vp.deviceKey(), "Setting", 42);
  vp.loadDriver(TestMiniport::DriverEntry);
  auto* e = static_cast<TestMiniport::Extension*>(vp.extension());
  EXPECT_EQ(e->setting, 42u);

  // Stays 0 through both failed reads, which shows that the callback was not run for either.
  ULONG v = 0;
  EXPECT_EQ(VideoPortGetRegistryParameters(e, w(u"Missing"), FALSE, TestMiniport::CopyValue, &v),
            ERROR_INVALID_PARAMETER);
  vp.faults().failAfter(VideoPortCall::VideoPortGetRegistryParameters, 1);
  EXPECT_EQ(VideoPortGetRegistryParameters(e, w(u"Setting"), FALSE, TestMiniport::CopyValue, &v),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(v, 0u);

  char16_t chip[] = u"Vistrel M2";
  EXPECT_EQ(VideoPortSetRegistryParameters(e, w(u"HardwareInformation.ChipType"), chip, sizeof(chip)), NO_ERROR);
  auto stored = m.registry().value(vp.deviceKey(), "HardwareInformation.ChipType");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, sim::REG_BINARY);
  // Ten characters and the terminator, two bytes each, make 22: the value is stored byte for byte,
  // terminator included.
  EXPECT_EQ(stored->data.size(), 22u);
  auto writes = vp.registryWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].name, "HardwareInformation.ChipType");
  // This fault sits in the registry and not in the port, so the write fails one layer down.
  // Neither the value nor a record of the write may remain.
  m.faults().failAfter(sim::RegistryCall::Write, 1);
  EXPECT_NE(VideoPortSetRegistryParameters(e, w(u"X"), chip, sizeof(chip)), NO_ERROR);
  EXPECT_FALSE(m.registry().value(vp.deviceKey(), "X"));
  EXPECT_EQ(vp.registryWrites().size(), 1u);
  // The unnamed value and a name the registry cannot hold are refused.
  EXPECT_EQ(VideoPortSetRegistryParameters(e, w(u""), chip, sizeof(chip)), ERROR_INVALID_PARAMETER);
  // Registry value names hold at most 16383 characters, so this is one too long.
  std::u16string longName(16384, u'N');
  EXPECT_EQ(VideoPortSetRegistryParameters(e, w(longName.c_str()), chip, sizeof(chip)), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(m.registry().value(vp.deviceKey(), ""));
  EXPECT_EQ(vp.registryWrites().size(), 1u);
}

TEST(VideoPortPort, BusDataActsOnTheAdaptersBus) {
  Machine m{Machine::Defaults().pciBuses(3).heads({sim::HeadConfig{}.at(2, 7)})};
  TestMiniport::wantBus = 2;
  auto& vp = m.part<sim::VideoPort>();
  ASSERT_EQ(vp.loadDriver(TestMiniport::DriverEntry), 0u);
  uint32_t id = 0;
  // The call names slot 7 but no bus; the port takes bus 2 from the adapter that the extension
  // belongs to.
  EXPECT_EQ(VideoPortGetBusData(vp.extension(), PCIConfiguration, 7, &id, 0, 4), 4u);
  // PCI keeps the vendor id in the low half of this word and the device id in the high half.
  EXPECT_EQ(id, 0x030410BAu);
  uint8_t latency = 0x40;
  EXPECT_EQ(VideoPortSetBusData(vp.extension(), PCIConfiguration, 7, &latency, 0x0D, 1), 1u);
  // Read from the board itself, so the write is shown to reach the device and not just the port.
  EXPECT_EQ(m.part<sim::Board>().head(0).pci().byte(0x0D), 0x40);
  vp.faults().failAfter(VideoPortCall::VideoPortGetBusData, 1);
  EXPECT_EQ(VideoPortGetBusData(vp.extension(), PCIConfiguration, 7, &id, 0, 4), 0u);
}

TEST(VideoPortPort, AccessRangesAreClaimedAndReleased) {
  Machine m;
  auto& vp = m.part<sim::VideoPort>();
  VIDEO_ACCESS_RANGE ranges[2] = {};
  ranges[0].RangeStart.QuadPart = 0xCF8;
  ranges[0].RangeLength = 8;
  ranges[0].RangeInIoSpace = 1;
  ranges[0].RangeShareable = 1;
  ranges[1].RangeStart.QuadPart = 0xE0800000;
  ranges[1].RangeLength = 0x40100;
  EXPECT_EQ(VideoPortVerifyAccessRanges(nullptr, 2, ranges), NO_ERROR);
  EXPECT_EQ(vp.claims().size(), 2u);
  // A call with no ranges gives up those claimed before.
  EXPECT_EQ(VideoPortVerifyAccessRanges(nullptr, 0, nullptr), NO_ERROR);
  EXPECT_TRUE(vp.claims().empty());

  VIDEO_ACCESS_RANGE other = ranges[1];
  vp.claimForOtherDriver(other);
  // Only the second range collides with the other driver, yet the first is not kept either.
  EXPECT_EQ(VideoPortVerifyAccessRanges(nullptr, 2, ranges), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(vp.claims().empty()) << "a refused claim claims nothing";
  vp.faults().failAfter(VideoPortCall::VideoPortVerifyAccessRanges, 1);
  EXPECT_EQ(VideoPortVerifyAccessRanges(nullptr, 1, ranges), ERROR_INVALID_PARAMETER);
}

TEST(VideoPortPort, DeviceBasesAndProcessMappings) {
  Machine m;
  auto& vp = m.part<sim::VideoPort>();
  PHYSICAL_ADDRESS p;
  p.QuadPart = 0xE0800000;
  void* regs = VideoPortGetDeviceBase(nullptr, p, 0x40100, 0);
  ASSERT_NE(regs, nullptr);
  EXPECT_EQ(vp.deviceBases().size(), 1u);
  vp.faults().failAfter(VideoPortCall::VideoPortGetDeviceBase, 1);
  EXPECT_EQ(VideoPortGetDeviceBase(nullptr, p, 0x5000, 0), nullptr);
  VideoPortFreeDeviceBase(nullptr, regs);
  // Freeing the one good base empties the list, so the failed call before it left no entry.
  EXPECT_TRUE(vp.deviceBases().empty());

  // The frame-buffer aperture mapped into a client: plain memory the board shows.
  auto& k = m.part<sim::Kernel>();
  sim::SimProcess* client = k.createProcess("3dsmax.exe");
  p.QuadPart = 0xE1000000;
  ULONG length = 0x2A00000, space = VIDEO_MEMORY_SPACE_USER_MODE;
  // The address argument works both ways: it brings in the handle of the process to map into and
  // takes back the mapped address.
  PVOID address = k.handleOf(client);
  ASSERT_EQ(VideoPortMapMemory(nullptr, p, &length, &space, &address), NO_ERROR);
  static_cast<uint32_t*>(address)[3] = 0x00FF00FF;
  auto& head = m.part<sim::Board>().head(0);
  // Element 3 of a 32-bit array is 12 bytes in, so the client's write shows at 0xE1000000 + 0xC.
  EXPECT_EQ(head.readMemory(0xE100000C, 4), 0x00FF00FFu);
  auto maps = vp.processMappings();
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0].process, client);
  EXPECT_EQ(VideoPortUnmapMemory(nullptr, address, k.handleOf(client)), NO_ERROR);
  // The first call removed the mapping, so a second one for the same address is refused.
  EXPECT_EQ(VideoPortUnmapMemory(nullptr, address, k.handleOf(client)), ERROR_INVALID_PARAMETER);
  vp.faults().failAfter(VideoPortCall::VideoPortMapMemory, 1);
  address = nullptr;
  EXPECT_EQ(VideoPortMapMemory(nullptr, p, &length, &space, &address), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(vp.processMappings().empty());
}

TEST(VideoPortPort, BasesLeftMappedGoWithTheMachine) {
  // Both mappings are left in place when the machine goes. The second round maps the same physical
  // address again, so it fails if the first machine left something behind that blocks it.
  for (int round = 0; round < 2; ++round) {
    Machine m;
    m.part<sim::VideoPort>();  // the port first, as a driver load makes it
    PHYSICAL_ADDRESS p;
    p.QuadPart = 0xE0800000;
    ASSERT_NE(VideoPortGetDeviceBase(nullptr, p, 0x40100, 0), nullptr);
    ASSERT_NE(MmMapIoSpace(p, 0x1000, MmNonCached), nullptr);
  }
}

TEST(VideoPortPort, ErrorLogAndStall) {
  Machine m;
  auto& vp = m.part<sim::VideoPort>();
  VideoPortLogError(nullptr, nullptr, ERROR_DEV_NOT_EXIST, 0xE5000048);
  auto log = vp.errorLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].errorCode, 55);
  EXPECT_EQ(log[0].uniqueId, 0xE5000048u);
  uint8_t a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 9, 4};
  // The result is the number of equal bytes before the first difference: the third byte differs,
  // so it is 2 although the fourth matches again.
  EXPECT_EQ(VideoPortCompareMemory(a, b, 4), 2u);
}

}  // namespace
