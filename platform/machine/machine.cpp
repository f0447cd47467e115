// The simulated machine: the one current machine, its parts and their teardown.
#include "machine/machine.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace sim {

static std::atomic<Machine*> currentMachine{nullptr};

Machine::Machine(MachineConfig config) : config_(std::move(config)) {
  Machine* expected = nullptr;
  if (!currentMachine.compare_exchange_strong(expected, this)) {
    std::fprintf(stderr, "simulated machine: a second machine while one is running\n");
    std::abort();
  }
}

Machine::~Machine() {
  // Shutdown hooks may still use any part; one registered meanwhile runs too.
  for (;;) {
    std::function<void()> hook;
    {
      std::lock_guard lock(partsMutex_);
      if (shutdownHooks_.empty()) break;
      hook = std::move(shutdownHooks_.back());
      shutdownHooks_.pop_back();
    }
    hook();
  }
  // Parts go in reverse order of creation: later parts may use earlier ones.
  // A part's slot is emptied before it goes, so that it is not found there.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    auto found = parts_.find(*it);
    if (found == parts_.end()) continue;
    for (auto& f : fastParts_)
      if (f.load() == found->second.get()) f.store(nullptr);
    parts_.erase(found);
  }
  currentMachine.store(nullptr);
}

Machine& Machine::current() {
  Machine* m = currentMachine.load();
  if (!m) {
    std::fprintf(stderr, "simulated machine: a platform call with no machine running\n");
    std::abort();
  }
  return *m;
}

bool Machine::exists() { return currentMachine.load() != nullptr; }

size_t Machine::nextPartSlot() {
  static std::atomic<size_t> next{0};
  return next.fetch_add(1);
}

}  // namespace sim
