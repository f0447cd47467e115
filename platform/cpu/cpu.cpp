// The processor instructions a kernel driver executes, answered by the
// simulated processor.
#include "cpu/cpu.h"

#include <cstring>

#include "cpu/cpu_state.h"
#include "machine/machine.h"

namespace sim {

namespace {
// Keeps the MTRR pairs and the default-type register behind one mutex and answers the driver-level
// functions at the end from them. Those functions look up the CpuState of the current Machine on
// each call, so that machine must exist first. A range set by programWriteCombining can be read
// back with ReadMsr, since both use the same pairs.
constexpr uint64_t kPhysMask36 = 0xFFFFFF000ull;  // address bits 12-35
}

// Clears the feature bit when the registers are absent, so CPUID does not announce what readMsr
// and writeMsr refuse.
CpuState::CpuState(Machine& m) : config_(m.config().cpu) {
  if (!config_.hasMtrrs) config_.featuresEdx &= ~cpu::CPUID_EDX_MTRR;
}

MtrrPair CpuState::mtrr(unsigned index) const {
  std::lock_guard lock(mutex_);
  return config_.mtrrs.at(index);
}

void CpuState::setMtrr(unsigned index, MtrrPair pair) {
  std::lock_guard lock(mutex_);
  config_.mtrrs.at(index) = pair;
}

// For 16 MiB at 0xE0000000 the pair becomes base 0xE0000001 and mask 0xFFF000800. A size of zero
// fails the 4096 test, and an exact match takes up no second pair.
bool CpuState::programWriteCombining(uint64_t physical, uint64_t bytes) {
  if (!config_.hasMtrrs || bytes < 4096 || (bytes & (bytes - 1)) || (physical & (bytes - 1))) return false;
  const MtrrPair wanted{(physical & kPhysMask36) | cpu::MTRR_TYPE_WC,
                        (~(bytes - 1) & kPhysMask36) | cpu::MTRR_MASK_VALID};
  std::lock_guard lock(mutex_);
  for (auto& p : config_.mtrrs)
    if (p.base == wanted.base && p.mask == wanted.mask) return true;  // already covered
  for (auto& p : config_.mtrrs)
    if (!(p.mask & cpu::MTRR_MASK_VALID)) {
      p = wanted;
      return true;
    }
  return false;
}

bool CpuState::readMsr(uint32_t msr, uint64_t* value) const {
  if (!config_.hasMtrrs) return false;
  std::lock_guard lock(mutex_);
  if (msr == cpu::MSR_MTRR_CAP) {
    *value = config_.mtrrCap;
    return true;
  }
  if (msr == cpu::MSR_MTRR_DEF_TYPE) {
    *value = defType_;
    return true;
  }
  if (msr >= cpu::MSR_MTRR_PHYS_BASE0 && msr < cpu::MSR_MTRR_PHYS_BASE0 + 16) {
    // Even numbers are bases, odd ones masks: 0x203 is 3 past the start, so 3 / 2 gives pair 1 and
    // the low bit picks its mask.
    const MtrrPair& p = config_.mtrrs[(msr - cpu::MSR_MTRR_PHYS_BASE0) / 2];
    *value = (msr & 1) ? p.mask : p.base;
    return true;
  }
  return false;
}

bool CpuState::writeMsr(uint32_t msr, uint64_t value) {
  if (!config_.hasMtrrs) return false;
  std::lock_guard lock(mutex_);
  if (msr == cpu::MSR_MTRR_DEF_TYPE) {
    defType_ = value;
    return true;
  }
  if (msr >= cpu::MSR_MTRR_PHYS_BASE0 && msr < cpu::MSR_MTRR_PHYS_BASE0 + 16) {
    MtrrPair& p = config_.mtrrs[(msr - cpu::MSR_MTRR_PHYS_BASE0) / 2];
    ((msr & 1) ? p.mask : p.base) = value;
    return true;
  }
  // The capability register ends up here too: it can be read but not written.
  return false;
}

}  // namespace sim

namespace cpu {

static sim::CpuState& state() { return sim::Machine::current().part<sim::CpuState>(); }

CpuidResult Cpuid(uint32_t leaf) {
  const sim::CpuConfig& c = state().config();
  CpuidResult r{};
  if (leaf == 0) {
    r.eax = 2;
    // The vendor text goes out in the order EBX, EDX, ECX, and a name shorter than 12 bytes is
    // filled up with zeros.
    char v[12] = {};
    std::memcpy(v, c.vendor.data(), c.vendor.size() < 12 ? c.vendor.size() : 12);
    std::memcpy(&r.ebx, v, 4);
    std::memcpy(&r.edx, v + 4, 4);
    std::memcpy(&r.ecx, v + 8, 4);
  } else if (leaf == CPUID_LEAF_FEATURES) {
    r.eax = c.signature;
    r.edx = c.featuresEdx;
  }
  return r;
}

uint32_t ReadCr0() { return state().config().cr0; }
uint32_t ReadCr4() { return state().config().cr4; }
bool ReadMsr(uint32_t msr, uint64_t* value) { return state().readMsr(msr, value); }
bool WriteMsr(uint32_t msr, uint64_t value) { return state().writeMsr(msr, value); }

}  // namespace cpu
