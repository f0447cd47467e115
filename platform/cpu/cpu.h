// The processor instructions a kernel driver of this system executes, behind
// small functions that the simulated processor answers (machine_config.h,
// CpuConfig): CPUID, the control registers and the model-specific registers.
#pragma once
#include <cstdint>

namespace cpu {

struct CpuidResult {
  uint32_t eax;
  uint32_t ebx;
  uint32_t ecx;
  uint32_t edx;
};

constexpr uint32_t CPUID_LEAF_FEATURES = 1;
constexpr uint32_t CPUID_EDX_MTRR = 1u << 12;  // memory-type range registers
constexpr uint32_t CPUID_EDX_FXSR = 1u << 24;  // FXSAVE/FXRSTOR
constexpr uint32_t CPUID_EDX_SSE = 1u << 25;   // streaming SIMD extensions

constexpr uint32_t CR0_EM = 1u << 2;      // floating point is emulated
constexpr uint32_t CR4_OSFXSR = 1u << 9;  // the system saves SSE state

constexpr uint32_t MSR_MTRR_CAP = 0xFE;
constexpr uint32_t MSR_MTRR_PHYS_BASE0 = 0x200;  // base of pair n at 0x200 + 2n, mask one above
constexpr uint32_t MSR_MTRR_DEF_TYPE = 0x2FF;
constexpr uint64_t MTRR_MASK_VALID = 1u << 11;  // the pair is in use
constexpr uint8_t MTRR_TYPE_UC = 0;
constexpr uint8_t MTRR_TYPE_WC = 1;  // write-combining
constexpr uint8_t MTRR_TYPE_WB = 6;  // write-back

CpuidResult Cpuid(uint32_t leaf);
uint32_t ReadCr0();
uint32_t ReadCr4();
// Reads a model-specific register; false (a #GP on the real processor) for one
// the processor does not have.
bool ReadMsr(uint32_t msr, uint64_t* value);
bool WriteMsr(uint32_t msr, uint64_t value);

}  // namespace cpu
