// Every call of the kernel, video port and HAL tables fails when asked to,
// exactly once, and works again after.
#include <gtest/gtest.h>

#include <functional>

#include "hal/hal.h"
#include "hal/hal_state.h"
#include "machine/machine.h"
#include "ntoskrnl/kernel_services.h"
#include "videoport/video_port_state.h"
#include "videoport/videoport.h"

namespace {

using sim::Machine;

// Changes the pointer's type and copies nothing, so the result lives as long as the literal passed
// in.
const WCHAR* w(const char16_t* s) { return reinterpret_cast<const WCHAR*>(s); }

PHYSICAL_ADDRESS phys(uint64_t a) {
  PHYSICAL_ADDRESS p;
  p.QuadPart = static_cast<LONGLONG>(a);
  return p;
}

// One call made the way a driver makes it; true when it succeeded. It undoes
// what it made.
using Attempt = std::function<bool()>;

// The attempt must reach the named call, because the walk arms a fault for that call and expects
// the attempt to turn false.
struct KernelCase {
  sim::KernelCall call;
  Attempt attempt;
};

std::vector<KernelCase> kernelCases() {
  // Static, so the lambda below can use it without capturing and it outlives this function, which
  // returns before the lambda runs.
  static char text[] = "zelvac";
  return {
      {sim::KernelCall::RtlAnsiStringToUnicodeString,
       [] {
         ANSI_STRING a;
         RtlInitAnsiString(&a, text);
         UNICODE_STRING u{};
         bool ok = NT_SUCCESS(RtlAnsiStringToUnicodeString(&u, &a, TRUE));
         // The TRUE above made the call allocate the buffer. It is freed on success alone, as a
         // failed conversion leaves nothing to free, and a missed free would show up in
         // livePoolBlocks.
         if (ok) RtlFreeUnicodeString(&u);
         return ok;
       }},
      {sim::KernelCall::MmAllocateContiguousMemory,
       [] {
         void* p = MmAllocateContiguousMemory(4096, phys(0xFFFFFFFF));
         if (p) MmFreeContiguousMemory(p);
         return p != nullptr;
       }},
      {sim::KernelCall::MmGetPhysicalAddress,
       [] {
         void* p = MmAllocateContiguousMemory(4096, phys(0xFFFFFFFF));
         // Failure shows as address 0. The block came from a different call that the fault does
         // not touch, so it is valid and is freed either way.
         bool ok = MmGetPhysicalAddress(p).QuadPart != 0;
         MmFreeContiguousMemory(p);
         return ok;
       }},
      {sim::KernelCall::MmMapIoSpace,
       [] {
         void* v = MmMapIoSpace(phys(0xE0800000), 0x1000, MmNonCached);
         if (v) MmUnmapIoSpace(v, 0x1000);
         return v != nullptr;
       }},
      {sim::KernelCall::IoAllocateMdl,
       [] {
         static char buffer[64];
         PMDL m = IoAllocateMdl(buffer, 64, FALSE, FALSE, nullptr);
         if (m) IoFreeMdl(m);
         return m != nullptr;
       }},
      {sim::KernelCall::MmMapLockedPages,
       [] {
         void* p = MmAllocateContiguousMemory(4096, phys(0xFFFFFFFF));
         PMDL m = IoAllocateMdl(p, 4096, FALSE, FALSE, nullptr);
         MmBuildMdlForNonPagedPool(m);
         // The allocation and the descriptor are other calls than the one under test, so they
         // succeed even while the fault is armed. Whatever was made is undone in reverse order:
         // mapping, descriptor, memory.
         void* u = MmMapLockedPages(m, UserMode);
         if (u) MmUnmapLockedPages(u, m);
         IoFreeMdl(m);
         MmFreeContiguousMemory(p);
         return u != nullptr;
       }},
      {sim::KernelCall::RtlWriteRegistryValue,
       [] {
         ULONG one = 1;
         // Needs the service key that the test creates beforehand; 4 is the size of the ULONG
         // being written.
         return NT_SUCCESS(RtlWriteRegistryValue(RTL_REGISTRY_SERVICES, w(u"zelvac"), w(u"Probe"), REG_DWORD, &one, 4));
       }},
      {sim::KernelCall::RtlCheckRegistryKey,
       [] { return NT_SUCCESS(RtlCheckRegistryKey(RTL_REGISTRY_SERVICES, w(u"zelvac"))); }},
  };
}

TEST(NtoskrnlFaultWalk, EveryKernelCallFailsOnRequest) {
  auto cases = kernelCases();
  // Ties the list to the enumeration: a call added before Count without a case here stops the
  // test.
  ASSERT_EQ(cases.size(), static_cast<size_t>(sim::KernelCall::Count)) << "one case per call of the table";
  for (auto& c : cases) {
    Machine m;
    // The two registry cases address this key relative to the services root. Without it their
    // first attempt would fail before any fault was armed.
    m.registry().createKey("\\Registry\\Machine\\System\\CurrentControlSet\\Services\\zelvac");
    auto& k = m.part<sim::Kernel>();
    const char* name = sim::kernelCallName(c.call);
    EXPECT_TRUE(c.attempt()) << name;
    // A count of 1 means the next call of this kind. The attempt before it shows the call works,
    // the one after it takes the fault, and the third shows that the fault is spent.
    k.faults().failAfter(c.call, 1);
    EXPECT_FALSE(c.attempt()) << name;
    EXPECT_TRUE(c.attempt()) << name << " works again";
    // These checks follow three attempts, one of them failed, so they catch both an attempt that
    // forgot to undo its work and a failing call that left something allocated.
    EXPECT_EQ(k.livePoolBlocks(), 0u) << name;
    EXPECT_TRUE(k.liveContiguous().empty()) << name;
    EXPECT_EQ(k.liveMdls(), 0u) << name;
    EXPECT_TRUE(k.bugChecks().empty()) << name;
  }
}

TEST(NtoskrnlFaultWalk, EveryVideoPortAndHalCallFailsOnRequest) {
  using V = sim::VideoPortCall;
  // A writable array, since PWSTR points to non-const characters.
  static char16_t name[] = u"Probe";
  PWSTR probe = reinterpret_cast<PWSTR>(name);
  // The port driver hands a registry value to a callback instead of returning it. This one stores
  // the value in the ULONG that the caller passed as context.
  auto copy = [](PVOID, PVOID ctx, PWSTR, PVOID data, ULONG) -> VP_STATUS {
    *static_cast<ULONG*>(ctx) = *static_cast<ULONG*>(data);
    return NO_ERROR;
  };
  struct Case {
    V call;
    Attempt attempt;
  } cases[] = {
      {V::VideoPortGetRegistryParameters,
       [&] {
         ULONG v = 0;
         // NO_ERROR is not enough: v must also have become 5, the value the loop seeds, which
         // proves that the callback ran.
         return VideoPortGetRegistryParameters(nullptr, probe, FALSE, copy, &v) == NO_ERROR && v == 5;
       }},
      {V::VideoPortSetRegistryParameters,
       [&] {
         ULONG five = 5;
         return VideoPortSetRegistryParameters(nullptr, probe, &five, 4) == NO_ERROR;
       }},
      {V::VideoPortGetBusData,
       [] {
         ULONG id;
         // Bus data calls answer the number of bytes moved, so success means 4 here and 1 for the
         // single-byte write in the next case.
         return VideoPortGetBusData(nullptr, PCIConfiguration, 12, &id, 0, 4) == 4;
       }},
      {V::VideoPortSetBusData,
       [] {
         UCHAR latency = 0x40;
         // Offset 0x0D in PCI configuration space is the latency timer, a single byte.
         return VideoPortSetBusData(nullptr, PCIConfiguration, 12, &latency, 0x0D, 1) == 1;
       }},
      {V::VideoPortVerifyAccessRanges,
       [] {
         VIDEO_ACCESS_RANGE r{};
         r.RangeStart = phys(0xE0000000);
         r.RangeLength = 0x5000;
         bool ok = VideoPortVerifyAccessRanges(nullptr, 1, &r) == NO_ERROR;
         // Verifying zero ranges gives up the claim, which the later check of claims() relies on.
         // An armed fault has already been used by the call above, so this one goes through.
         VideoPortVerifyAccessRanges(nullptr, 0, nullptr);
         return ok;
       }},
      {V::VideoPortGetDeviceBase,
       [] {
         PVOID b = VideoPortGetDeviceBase(nullptr, phys(0xE0000000), 0x5000, 0);
         if (b) VideoPortFreeDeviceBase(nullptr, b);
         return b != nullptr;
       }},
      {V::VideoPortMapMemory,
       [] {
         ULONG length = 0x1000, space = VIDEO_MEMORY_SPACE_USER_MODE;
         PVOID address = nullptr;
         bool ok = VideoPortMapMemory(nullptr, phys(0xE1000000), &length, &space, &address) == NO_ERROR;
         if (ok) VideoPortUnmapMemory(nullptr, address, nullptr);
         return ok;
       }},
      {V::VideoPortUnmapMemory,
       [] {
         ULONG length = 0x1000, space = VIDEO_MEMORY_SPACE_USER_MODE;
         PVOID address = nullptr;
         // Mapping is a different call from the one under test, so it works even while the unmap
         // fault is armed.
         VideoPortMapMemory(nullptr, phys(0xE1000000), &length, &space, &address);
         bool ok = VideoPortUnmapMemory(nullptr, address, nullptr) == NO_ERROR;
         if (!ok) {
           // A failed unmap leaves the mapping in place. The faults are cleared and the unmap
           // repeated, or processMappings() would not be empty at the end of the turn.
           sim::Machine::current().part<sim::VideoPort>().faults().clear();
           VideoPortUnmapMemory(nullptr, address, nullptr);
         }
         return ok;
       }},
  };
  ASSERT_EQ(std::size(cases), static_cast<size_t>(V::Count));
  for (auto& c : cases) {
    Machine m;
    auto& vp = m.part<sim::VideoPort>();
    // Seeds the value that the registry read expects to find, anew for each machine.
    m.registry().setDword(vp.deviceKey(), "Probe", 5);
    EXPECT_TRUE(c.attempt()) << static_cast<int>(c.call);
    vp.faults().failAfter(c.call, 1);
    EXPECT_FALSE(c.attempt()) << static_cast<int>(c.call);
    EXPECT_TRUE(c.attempt()) << static_cast<int>(c.call);
    EXPECT_TRUE(vp.processMappings().empty());
    EXPECT_TRUE(vp.deviceBases().empty());
    EXPECT_TRUE(vp.claims().empty());
  }

  using H = sim::HalCall;
  struct HalCase {
    H call;
    Attempt attempt;
  } hal[] = {
      {H::HalGetBusData,
       [] {
         ULONG v;
         return HalGetBusData(PCIConfiguration, 0, 12, &v, 4) == 4;
       }},
      {H::HalSetBusData,
       [] {
         uint8_t header[4];
         HalGetBusData(PCIConfiguration, 0, 12, header, 4);
         // Writes back the same four bytes it has just read, so the attempt leaves the device's
         // configuration as it was.
         return HalSetBusData(PCIConfiguration, 0, 12, header, 4) == 4;
       }},
      {H::HalGetBusDataByOffset,
       [] {
         ULONG v;
         return HalGetBusDataByOffset(PCIConfiguration, 0, 12, &v, 8, 4) == 4;
       }},
      {H::HalSetBusDataByOffset,
       [] {
         UCHAR l = 0x40;
         return HalSetBusDataByOffset(PCIConfiguration, 0, 12, &l, 0x0D, 1) == 1;
       }},
  };
  // As with the other tables, a HAL call added to the enumeration needs a case here.
  ASSERT_EQ(std::size(hal), static_cast<size_t>(H::Count));
  for (auto& c : hal) {
    Machine m;
    auto& h = m.part<sim::Hal>();
    EXPECT_TRUE(c.attempt());
    h.faults().failAfter(c.call, 1);
    // No check for leftovers follows, because these attempts read and write configuration space
    // and allocate nothing.
    EXPECT_FALSE(c.attempt()) << static_cast<int>(c.call);
    EXPECT_TRUE(c.attempt());
  }
}

}  // namespace
