// The simulated processor: what CPUID, the control registers and the MTRRs
// answer, from the machine's CpuConfig. The MTRRs can be written (by the
// kernel when it maps memory write-combined, or by a test).
#pragma once
#include <array>
#include <cstdint>
#include <mutex>

#include "machine/machine_config.h"

namespace sim {

class Machine;

class CpuState {
 public:
  explicit CpuState(Machine& m);

  const CpuConfig& config() const { return config_; }
  MtrrPair mtrr(unsigned index) const;
  void setMtrr(unsigned index, MtrrPair pair);
  // Programs the first free variable pair as write-combining for a range whose
  // size is a power of two and whose base is aligned to it; false otherwise.
  bool programWriteCombining(uint64_t physical, uint64_t bytes);
  bool readMsr(uint32_t msr, uint64_t* value) const;
  bool writeMsr(uint32_t msr, uint64_t value);

 private:
  mutable std::mutex mutex_;
  CpuConfig config_;
  uint64_t defType_ = 0xC06;  // MTRRs and fixed ranges on, default uncached
};

}  // namespace sim
