// The kernel services: strings, version, the virtual clock, contiguous
// memory, I/O space mappings, memory descriptors and user mappings, processes
// and the registry writer.
#include <gtest/gtest.h>

#include <cstring>

#include "cpu/cpu.h"
#include "cpu/cpu_state.h"
#include "machine/machine.h"
#include "ntoskrnl/kernel_services.h"
#include "ntoskrnl/ntddk.h"
#include "ntoskrnl/virtual_clock.h"

namespace {

using sim::KernelCall;
using sim::Machine;

PHYSICAL_ADDRESS below4G() {
  PHYSICAL_ADDRESS p;
  // The highest address the caller accepts, itself included, so a block may lie anywhere in the
  // first 4 GB.
  p.QuadPart = 0xFFFFFFFF;
  return p;
}

const WCHAR* w(const char16_t* s) { return reinterpret_cast<const WCHAR*>(s); }

TEST(NtoskrnlServices, AnsiToCountedUnicodeAndBack) {
  Machine m;
  ANSI_STRING a;
  RtlInitAnsiString(&a, "zelvacxogl");
  EXPECT_EQ(a.Length, 10);
  UNICODE_STRING u{};
  // TRUE asks the call to allocate the buffer: 10 characters give 20 bytes plus 2 for the NUL.
  // RtlFreeUnicodeString must release it, which the pool count below confirms.
  ASSERT_EQ(RtlAnsiStringToUnicodeString(&u, &a, TRUE), STATUS_SUCCESS);
  EXPECT_EQ(u.Length, 20) << "counted bytes, without the NUL";
  EXPECT_EQ(u.Buffer[9], 'l');
  EXPECT_EQ(u.Buffer[10], 0) << "room for the NUL is kept";
  EXPECT_EQ(u.MaximumLength, 22);
  RtlFreeUnicodeString(&u);
  EXPECT_EQ(u.Buffer, nullptr);
  auto& k = m.part<sim::Kernel>();
  EXPECT_EQ(k.livePoolBlocks(), 0u);

  k.faults().failAfter(KernelCall::RtlAnsiStringToUnicodeString, 1);
  // Zeroed first, so the null Buffer after the failure shows that no pointer to a half-made string
  // was left.
  UNICODE_STRING v{};
  EXPECT_FALSE(NT_SUCCESS(RtlAnsiStringToUnicodeString(&v, &a, TRUE)));
  EXPECT_EQ(v.Buffer, nullptr);
  EXPECT_EQ(k.livePoolBlocks(), 0u);

  WCHAR small[4];
  // With FALSE the caller's own buffer is used, and its 8 bytes cannot take the 22 that the string
  // and its NUL need.
  UNICODE_STRING s{0, sizeof(small), small};
  EXPECT_EQ(RtlAnsiStringToUnicodeString(&s, &a, FALSE), STATUS_BUFFER_OVERFLOW);
}

TEST(NtoskrnlServices, VersionFromTheConfig) {
  for (auto [major, minor] : {std::pair{4u, 0u}, std::pair{5u, 0u}}) {
    Machine m{Machine::Defaults().osVersion(major, minor)};
    // b starts at 9 because the expected minor version is 0; an untouched variable would otherwise
    // pass.
    ULONG a = 0, b = 9, build = 0;
    EXPECT_FALSE(PsGetVersion(&a, &b, &build, nullptr)) << "a free build";
    EXPECT_EQ(a, major);
    EXPECT_EQ(b, minor);
    EXPECT_EQ(build, 1381u);
  }
}

TEST(NtoskrnlServices, VirtualClockAdvancesOnStallsAndPolls) {
  Machine m;
  auto& clock = m.part<sim::VirtualClock>();
  uint64_t t0 = clock.nowNs();
  KeStallExecutionProcessor(20);
  // The stall is given in microseconds and the clock counts nanoseconds: 20 becomes 20000.
  EXPECT_EQ(clock.nowNs() - t0, 20000u);
  EXPECT_EQ(KeQueryTimeIncrement(), 100144u);

  // Waiting 200 ms by polling the tick count ends, after 200 ms of virtual time.
  LARGE_INTEGER start, now;
  KeQueryTickCount(&start);
  // Rounds up to whole ticks. One tick is 100144 units of 100 ns, so 200 ms, or 2000000 units,
  // gives 2100143 / 100144 = 20 ticks, about 200.3 ms.
  uint64_t ticks = (200 * 10000 + KeQueryTimeIncrement() - 1) / KeQueryTimeIncrement();
  int polls = 0;
  do {
    // The loop ends because reading the tick count itself moves the virtual clock. If polls took
    // no virtual time, now would stay equal to start.
    KeQueryTickCount(&now);
    ++polls;
  } while (static_cast<uint64_t>(now.QuadPart - start.QuadPart) < ticks);
  EXPECT_GE(clock.nowNs() - t0, 199000000u);
  EXPECT_LT(clock.nowNs() - t0, 230000000u);

  LARGE_INTEGER f;
  LARGE_INTEGER c0 = KeQueryPerformanceCounter(&f);
  // A stall of 1000000 microseconds is one virtual second, so the counter should advance by its
  // own frequency, here within 5 counts.
  KeStallExecutionProcessor(1000000);
  LARGE_INTEGER c1 = KeQueryPerformanceCounter(nullptr);
  EXPECT_EQ(f.QuadPart, 1193182);
  EXPECT_NEAR(static_cast<double>(c1.QuadPart - c0.QuadPart), 1193182.0, 5.0);
}

TEST(NtoskrnlServices, ContiguousMemoryHasPhysicalAddresses) {
  Machine m{Machine::Defaults().contiguousMemory(0x100000)};  // 1 MB to hand out
  auto& k = m.part<sim::Kernel>();
  // 5000 bytes take two pages of 4096, so the next block starts 0x2000 further on.
  void* a = MmAllocateContiguousMemory(5000, below4G());
  ASSERT_NE(a, nullptr);
  void* b = MmAllocateContiguousMemory(0x20000, below4G());
  ASSERT_NE(b, nullptr);
  PHYSICAL_ADDRESS pa = MmGetPhysicalAddress(a), pb = MmGetPhysicalAddress(b);
  EXPECT_EQ(pa.QuadPart, 0x01000000);
  EXPECT_EQ(pb.QuadPart, 0x01002000) << "after a's two pages";
  // An address inside a block translates too, with its offset kept: 0x01002000 + 0x10.
  EXPECT_EQ(MmGetPhysicalAddress(static_cast<uint8_t*>(b) + 0x10).QuadPart, 0x01002010);
  EXPECT_EQ(MmAllocateContiguousMemory(0x100000, below4G()), nullptr) << "more than is left";
  PHYSICAL_ADDRESS low;
  // One below the address the first block got, 0x01000000, so the limit rules out the whole range
  // even though memory is free.
  low.QuadPart = 0x00FFFFFF;
  EXPECT_EQ(MmAllocateContiguousMemory(4096, low), nullptr) << "nothing below 16 MB";
  MmFreeContiguousMemory(a);
  // One page fits in the two-page gap that a left, and the allocator uses it rather than going
  // past b.
  void* c = MmAllocateContiguousMemory(4096, below4G());
  EXPECT_EQ(MmGetPhysicalAddress(c).QuadPart, 0x01000000) << "the freed range is used again";
  k.faults().failAfter(KernelCall::MmAllocateContiguousMemory, 1);
  EXPECT_EQ(MmAllocateContiguousMemory(4096, below4G()), nullptr);
  MmFreeContiguousMemory(b);
  MmFreeContiguousMemory(c);
  EXPECT_TRUE(k.liveContiguous().empty());
  EXPECT_TRUE(k.bugChecks().empty());
  int x;
  // A stack address that the allocator did not hand out. The simulation records a bug check that
  // the test can count, and execution goes on.
  MmFreeContiguousMemory(&x);
  EXPECT_EQ(k.bugChecks().size(), 1u);
}

TEST(NtoskrnlServices, WriteCombinedMappingOfContiguousMemoryProgramsAnMtrr) {
  Machine m;
  void* block = MmAllocateContiguousMemory(0x800000, below4G());
  ASSERT_NE(block, nullptr);
  PHYSICAL_ADDRESS p = MmGetPhysicalAddress(block);
  // Maps the first 4 MB of the 8 MB block. A variable MTRR describes a power-of-two size aligned
  // to itself, which this range satisfies.
  void* view = MmMapIoSpace(p, 0x400000, MmWriteCombined);
  ASSERT_NE(view, nullptr);
  static_cast<uint32_t*>(view)[0] = 0xCAFEF00D;
  EXPECT_EQ(static_cast<uint32_t*>(block)[0], 0xCAFEF00Du) << "the same pages";
  uint64_t base = 0, mask = 0;
  // Base and mask registers alternate, so +2 and +3 are the base and mask of the second pair, and
  // +5 further down is the mask of the third.
  ASSERT_TRUE(cpu::ReadMsr(cpu::MSR_MTRR_PHYS_BASE0 + 2, &base));
  ASSERT_TRUE(cpu::ReadMsr(cpu::MSR_MTRR_PHYS_BASE0 + 3, &mask));
  // The low byte of the base register holds the memory type, and the bits from 12 up hold the
  // physical address.
  EXPECT_EQ(base & 0xFF, cpu::MTRR_TYPE_WC);
  EXPECT_EQ(base & ~0xFFFull, static_cast<uint64_t>(p.QuadPart));
  // For 4 MB the mask clears the low 22 bits of a 36-bit address: 0xFFFFFFFFF without 0x3FFFFF is
  // 0xFFFC00000. The valid bit is added to that.
  EXPECT_EQ(mask, 0xFFFC00000ull | cpu::MTRR_MASK_VALID);
  void* again = MmMapIoSpace(p, 0x400000, MmWriteCombined);
  ASSERT_TRUE(cpu::ReadMsr(cpu::MSR_MTRR_PHYS_BASE0 + 5, &mask));
  EXPECT_EQ(mask & cpu::MTRR_MASK_VALID, 0u) << "the same range takes no second pair";
  // Both views need their own unmap, although they share one MTRR pair.
  MmUnmapIoSpace(again, 0x400000);
  MmUnmapIoSpace(view, 0x400000);
  MmFreeContiguousMemory(block);
  EXPECT_TRUE(m.part<sim::Kernel>().bugChecks().empty());
}

TEST(NtoskrnlServices, MemoryDescriptorsMapIntoTheCallingProcess) {
  Machine m;
  auto& k = m.part<sim::Kernel>();
  auto* block = static_cast<uint8_t*>(MmAllocateContiguousMemory(0x40000, below4G()));
  ASSERT_NE(block, nullptr);
  // Describes the upper half of the block, so the expected addresses below carry the offset
  // 0x20000.
  PMDL mdl = IoAllocateMdl(block + 0x20000, 0x20000, FALSE, FALSE, nullptr);
  ASSERT_NE(mdl, nullptr);
  MmBuildMdlForNonPagedPool(mdl);
  EXPECT_EQ(MmGetSystemAddressForMdl(mdl), block + 0x20000);
  EXPECT_EQ(mdl->ByteCount, 0x20000u);
  auto* user = static_cast<uint8_t*>(MmMapLockedPages(mdl, UserMode));
  ASSERT_NE(user, nullptr);
  // Byte 5 of the user view is byte 0x20000 + 5 = 0x20005 of the block.
  user[5] = 0x42;
  EXPECT_EQ(block[0x20005], 0x42) << "the process sees the same memory";
  auto maps = k.userMappings();
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps[0].process, k.currentProcess());
  // A kernel-mode mapping answers the existing system address. It needs no unmap here: the single
  // unmap below belongs to the user view.
  EXPECT_EQ(MmMapLockedPages(mdl, KernelMode), block + 0x20000);
  // Taken down in reverse order: the view needs the descriptor, and the descriptor describes the
  // memory.
  MmUnmapLockedPages(user, mdl);
  IoFreeMdl(mdl);
  MmFreeContiguousMemory(block);
  EXPECT_EQ(k.liveMdls(), 0u);
  EXPECT_TRUE(k.userMappings().empty());
  EXPECT_TRUE(k.bugChecks().empty());
}

TEST(NtoskrnlServices, DescriptorAndMappingFailuresLeaveNothingBehind) {
  struct Case {
    const char* what;
    KernelCall call;
  } cases[] = {{"no descriptor", KernelCall::IoAllocateMdl},
               {"no user mapping", KernelCall::MmMapLockedPages},
               {"no contiguous memory", KernelCall::MmAllocateContiguousMemory}};
  for (auto& c : cases) {
    Machine m;
    auto& k = m.part<sim::Kernel>();
    k.faults().failAfter(c.call, 1);
    // The buffer sequence a driver follows, undoing what it made on failure.
    void* mem = MmAllocateContiguousMemory(0x8000, below4G());
    // Each step runs only if the one before it succeeded, so whichever call fails, user ends as
    // null and the clean-up frees just what was made.
    PMDL mdl = mem ? IoAllocateMdl(mem, 0x8000, FALSE, FALSE, nullptr) : nullptr;
    if (mdl) MmBuildMdlForNonPagedPool(mdl);
    void* user = mdl ? MmMapLockedPages(mdl, UserMode) : nullptr;
    EXPECT_EQ(user, nullptr) << c.what;
    if (mdl) IoFreeMdl(mdl);
    if (mem) MmFreeContiguousMemory(mem);
    EXPECT_EQ(k.liveMdls(), 0u) << c.what;
    EXPECT_TRUE(k.liveContiguous().empty()) << c.what;
    EXPECT_TRUE(k.userMappings().empty()) << c.what;
    // One call exactly: the sequence reached the faulty step and did not try it again.
    EXPECT_EQ(k.faults().calls(c.call), 1u) << c.what;
  }
  Machine m;
  auto& k = m.part<sim::Kernel>();
  int x;
  // MmBuildMdlForNonPagedPool is left out, so the descriptor has no pages to map. The mapping then
  // answers null and records one bug check.
  PMDL unbuilt = IoAllocateMdl(&x, 4, FALSE, FALSE, nullptr);
  EXPECT_EQ(MmMapLockedPages(unbuilt, UserMode), nullptr) << "a descriptor without pages";
  EXPECT_EQ(k.bugChecks().size(), 1u);
  IoFreeMdl(unbuilt);
}

TEST(NtoskrnlServices, TheCurrentProcessAndItsImageName) {
  Machine m{Machine::Defaults().imageName("ssflwbox.scr")};
  EXPECT_STREQ(PsGetProcessImageFileName(PsGetCurrentProcess()), "ssflwbox.scr");
  auto& k = m.part<sim::Kernel>();
  // Creating a process does not make it the current one; setCurrentProcess does that. The
  // 25-character name is then reported cut to its first 15.
  sim::SimProcess* p = k.createProcess("averyveryverylongname.exe");
  k.setCurrentProcess(p);
  EXPECT_STREQ(PsGetProcessImageFileName(PsGetCurrentProcess()), "averyveryverylo") << "15 characters";
}

TEST(NtoskrnlServices, RegistryWritesBelowTheRelativeRoots) {
  Machine m;
  auto& reg = m.registry();
  const std::string nt = "\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers";
  // The first argument selects a root, here the Windows NT CurrentVersion key, and the path is
  // taken relative to it. That is why creating the full path in nt below makes this same lookup
  // succeed.
  EXPECT_EQ(RtlCheckRegistryKey(RTL_REGISTRY_WINDOWS_NT, w(u"OpenGLDrivers")), STATUS_OBJECT_NAME_NOT_FOUND);
  // An array rather than a pointer, so sizeof(name) covers the text and its NUL: 11 characters of
  // 2 bytes make the 22 checked below.
  char16_t name[] = u"zelvacxogl";
  EXPECT_FALSE(NT_SUCCESS(
      RtlWriteRegistryValue(RTL_REGISTRY_WINDOWS_NT, w(u"OpenGLDrivers"), w(u"zelvac"), REG_SZ, name, sizeof(name))))
      << "the key must exist";
  reg.createKey(nt);
  EXPECT_EQ(RtlCheckRegistryKey(RTL_REGISTRY_WINDOWS_NT, w(u"OpenGLDrivers")), STATUS_SUCCESS);
  EXPECT_EQ(
      RtlWriteRegistryValue(RTL_REGISTRY_WINDOWS_NT, w(u"OpenGLDrivers"), w(u"zelvac"), REG_SZ, name, sizeof(name)),
      STATUS_SUCCESS);
  auto v = reg.value(nt, "zelvac");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, sim::REG_SZ);
  EXPECT_EQ(v->data.size(), 22u) << "the name with its NUL";

  auto& k = m.part<sim::Kernel>();
  // This fault sits in the kernel service, while the one after it sits in the registry's own
  // write. In both cases the caller sees a failure status and no value "other" appears.
  k.faults().failAfter(KernelCall::RtlWriteRegistryValue, 1);
  EXPECT_FALSE(NT_SUCCESS(
      RtlWriteRegistryValue(RTL_REGISTRY_WINDOWS_NT, w(u"OpenGLDrivers"), w(u"other"), REG_SZ, name, sizeof(name))));
  EXPECT_FALSE(reg.value(nt, "other"));
  sim::faults().failAfter(sim::RegistryCall::Write, 1);
  EXPECT_FALSE(NT_SUCCESS(RtlWriteRegistryValue(
      RTL_REGISTRY_ABSOLUTE, w(u"\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers"),
      w(u"other"), REG_SZ, name, sizeof(name))));
  EXPECT_FALSE(reg.value(nt, "other"));
}

}  // namespace
