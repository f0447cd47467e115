// What the simulated processor answers to CPUID, CR0, CR4 and the MTRRs.
#include <gtest/gtest.h>

#include "cpu/cpu.h"
#include "machine/machine.h"

namespace {

using sim::Machine;

// Builds a simulated machine from a configuration and reads back what the processor functions
// report while it exists: feature bits, control registers, vendor string and MTRRs. The cpu calls
// take no machine argument, so a Machine must be constructed before them. Each test, and each
// table row here, has its own.
TEST(CpuRegisters, FeatureBitsAndControlRegistersFollowTheConfig) {
  struct Case {
    const char* what;
    sim::MachineConfig config;
    // The expected answers: EM is bit 2 of CR0, which 0x8001003F sets, and OSFXSR is bit 9 of CR4,
    // which 0x90 leaves clear.
    bool sse, em, osfxsr;
  } cases[] = {
      {"a Pentium III under NT 4 SP4", Machine::Defaults(), true, false, true},
      {"a Pentium II", Machine::Defaults().sse(false), false, false, true},
      {"emulated floating point", Machine::Defaults().cr0(0x8001003F), true, true, true},
      {"SSE state not saved", Machine::Defaults().cr4(0x90), true, false, false},
  };
  for (auto& c : cases) {
    Machine m{c.config};
    EXPECT_EQ((cpu::Cpuid(1).edx & cpu::CPUID_EDX_SSE) != 0, c.sse) << c.what;
    EXPECT_EQ((cpu::ReadCr0() & cpu::CR0_EM) != 0, c.em) << c.what;
    EXPECT_EQ((cpu::ReadCr4() & cpu::CR4_OSFXSR) != 0, c.osfxsr) << c.what;
  }
  Machine m;
  auto v = cpu::Cpuid(0);
  // Leaf 0 spells the vendor in the order EBX, EDX, ECX. The registers hold no terminator, hence
  // the explicit length of 4.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&v.ebx), 4) + std::string(reinterpret_cast<char*>(&v.edx), 4) +
                std::string(reinterpret_cast<char*>(&v.ecx), 4),
            "GenuineIntel");
}

TEST(CpuRegisters, MtrrPairsReadAndWrite) {
  // Pair n sits at 0x200 + 2n (base) and 0x201 + 2n (mask), so pair 3 is read back at 0x206.
  Machine m{Machine::Defaults().mtrr(3, 0xE0000001, 0xFFC000800ull)};
  uint64_t base, mask;
  ASSERT_TRUE(cpu::ReadMsr(0x200, &base));
  ASSERT_TRUE(cpu::ReadMsr(0x201, &mask));
  EXPECT_EQ(base, 0x6u) << "write-back from 0";
  // Bit 11 is the valid flag; the rest gives 0x1000000000 - 0xFF8000000 = 0x8000000 bytes.
  EXPECT_EQ(mask, 0xFF8000800ull) << "128 MB, valid";
  ASSERT_TRUE(cpu::ReadMsr(0x206, &base));
  EXPECT_EQ(base, 0xE0000001u);
  // 0x20F is the mask of pair 7, the last one, so 0x210 must be refused.
  EXPECT_TRUE(cpu::WriteMsr(0x20F, 0x800));
  ASSERT_TRUE(cpu::ReadMsr(0x20F, &mask));
  EXPECT_EQ(mask, 0x800u);
  EXPECT_FALSE(cpu::ReadMsr(0x210, &base)) << "there are eight pairs";
  ASSERT_TRUE(cpu::ReadMsr(cpu::MSR_MTRR_CAP, &base));
  EXPECT_EQ(base & 0xFF, 8u);
}

TEST(CpuRegisters, AProcessorWithoutMtrrsRefusesTheRegisters) {
  Machine m{Machine::Defaults().noMtrrs()};
  uint64_t v;
  EXPECT_FALSE(cpu::ReadMsr(0x200, &v));
  EXPECT_EQ(cpu::Cpuid(1).edx & cpu::CPUID_EDX_MTRR, 0u);
}

}  // namespace
