// The HAL's state on the simulated machine: failure injection for its calls.
#pragma once
#include <cstdint>

#include "machine/machine.h"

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
  explicit Hal(Machine& m) : faults_(m.faults()) {}
  // The machine's failure injection, which these calls ask.
  Faults& faults() { return faults_; }

 private:
  Faults& faults_;
};

}  // namespace sim
