// The HAL's state on the simulated machine: failure injection for its calls.
#pragma once
#include <cstdint>

#include "ntoskrnl/fault_plan.h"

namespace sim {

class Machine;

enum class HalCall : uint8_t {
#define HAL_CALL(name) name,
#include "hal/hal_calls.def"
#undef HAL_CALL
  Count
};

class Hal {
 public:
  explicit Hal(Machine&) {}
  FaultPlan<HalCall, static_cast<size_t>(HalCall::Count)>& faults() { return faults_; }

 private:
  FaultPlan<HalCall, static_cast<size_t>(HalCall::Count)> faults_;
};

}  // namespace sim
