// The simulated machine that hosts every stand-in: one per test or demo run.
// Constructing it makes it the machine the platform functions act on;
// destroying it tears every stand-in down again.
//
// Stand-ins keep their state in parts: classes constructed from the machine on
// first use (T(Machine&)), destroyed in reverse order of creation.
#pragma once
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "machine/faults.h"
#include "machine/machine_config.h"
#include "registry/registry_store.h"

namespace sim {

class Machine {
 public:
  static MachineConfig Defaults() { return MachineConfig{}; }

  explicit Machine(MachineConfig config = Defaults());
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The machine the platform functions act on; aborts when none exists.
  static Machine& current();
  static bool exists();

  const MachineConfig& config() const { return config_; }

  // Work that must run while every part still exists, first thing in the
  // destructor (the process ending: other threads stop, libraries detach).
  // Hooks run in reverse order of registration.
  void atShutdown(std::function<void()> hook) {
    std::lock_guard lock(partsMutex_);
    shutdownHooks_.push_back(std::move(hook));
  }
  RegistryStore& registry() { return registry_; }
  // The one failure-injection interface of every stand-in.
  Faults& faults() { return faults_; }

  // Every platform call finds its part here: a part made once is found again
  // through a slot of its type without the lock (the stand-ins call this for
  // every register access).
  template <class T>
  T& part() {
    const size_t slot = partSlot<T>();
    if (slot < kFastParts)
      if (void* p = fastParts_[slot].load(std::memory_order_acquire)) return *static_cast<T*>(p);
    std::lock_guard lock(partsMutex_);
    auto it = parts_.find(typeid(T));
    T* p = nullptr;
    if (it != parts_.end()) {
      p = static_cast<T*>(it->second.get());
    } else {
      p = new T(*this);
      parts_.emplace(typeid(T), Holder(p, [](void* q) { delete static_cast<T*>(q); }));
      order_.push_back(typeid(T));
    }
    if (slot < kFastParts) fastParts_[slot].store(p, std::memory_order_release);
    return *p;
  }

 private:
  static constexpr size_t kFastParts = 64;
  static size_t nextPartSlot();
  template <class T>
  static size_t partSlot() {
    static const size_t slot = nextPartSlot();
    return slot;
  }
  std::array<std::atomic<void*>, kFastParts> fastParts_{};

  using Holder = std::unique_ptr<void, void (*)(void*)>;
  MachineConfig config_;
  Faults faults_;
  RegistryStore registry_{&faults_};
  std::recursive_mutex partsMutex_;
  std::unordered_map<std::type_index, Holder> parts_;
  std::vector<std::type_index> order_;
  std::vector<std::function<void()>> shutdownHooks_;
};

// The current machine's failure injection, and one call site's question: true
// when the test armed this call to fail now.
inline Faults& faults() { return Machine::current().faults(); }
template <class Call>
bool callFails(Call call) {
  return faults().shouldFail(call);
}

}  // namespace sim
