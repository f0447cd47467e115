// The walk over every allocation of a piece of work failing in turn: the nth
// local-heap allocation fails (n = 1, 2, ...) while the work runs once, until
// a run succeeds. The test checks after each run that what failed left nothing
// behind.
#pragma once
#include <cstdint>

#include "kernel32/kernel32_state.h"
#include "machine/machine.h"

namespace zt {

// Runs `attempt` (true when the work succeeded) with allocation n failing, then
// `check(n, succeeded)`, for n = 1 up to `limit` - 1 or the first success.
// Answers the n of the successful run, 0 when every run failed.
template <class Attempt, class Check>
uint32_t WalkAllocationFailures(uint32_t limit, Attempt attempt, Check check) {
  using Op = sim::Kernel32State::Op;
  for (uint32_t n = 1; n < limit; ++n) {
    sim::faults().failAfter(Op::Allocation, n);
    const bool succeeded = attempt();
    sim::faults().failAfter(Op::Allocation, 0);
    check(n, succeeded);
    if (succeeded) return n;
  }
  return 0;
}

}  // namespace zt
