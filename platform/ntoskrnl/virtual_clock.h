// The machine's virtual time. Nothing sleeps: every stall, wait and poll of
// the simulated hardware moves this clock on by what it would have taken.
#pragma once
#include <atomic>
#include <cstdint>

namespace sim {

class Machine;

class VirtualClock {
 public:
  explicit VirtualClock(Machine&) {}
  uint64_t nowNs() const { return now_.load(); }
  void advanceNs(uint64_t ns) { now_.fetch_add(ns); }
  void advanceUs(uint64_t us) { advanceNs(us * 1000); }

 private:
  std::atomic<uint64_t> now_{0};
};

}  // namespace sim
