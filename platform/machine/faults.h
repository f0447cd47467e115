// Failure injection for the whole machine, one interface for every stand-in:
// a test arms a call to fail on its Nth call from now (1 = the next), once or
// from then on; the stand-in asks shouldFail(call) once per call and answers
// as the real call does when it fails. Every call asked about is counted.
//
// A call is named by a value of a stand-in's enum of calls (KernelCall,
// HalCall, VideoPortCall, WindowCall, Kernel32State::Op, DeviceIo::Op) or, for
// the stand-ins that keep no enum, by its platform function name.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>

namespace sim {

class Faults {
 public:
  // The nth call from now (1 = the next) fails; with `sticky` every later one
  // fails too. n = 0 disarms the call.
  template <class Call>
  void failAfter(Call call, int n, bool sticky = false) {
    std::lock_guard lock(mutex_);
    Entry& e = entries_[key(call)];
    e.countdown = n;
    e.sticky = sticky && n > 0;
    e.failing = false;
  }
  // Disarms every call and forgets every count.
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }
  // Counts the call; true when it is to fail now.
  template <class Call>
  bool shouldFail(Call call) {
    std::lock_guard lock(mutex_);
    Entry& e = entries_[key(call)];
    ++e.calls;
    if (!e.failing && !(e.countdown > 0 && --e.countdown == 0)) return false;
    e.failing = e.sticky;
    ++e.failed;
    return true;
  }
  // Calls asked about since the machine started or the last clear().
  template <class Call>
  uint64_t calls(Call call) const {
    return find(call).calls;
  }
  // Calls that failed on request.
  template <class Call>
  uint64_t failed(Call call) const {
    return find(call).failed;
  }
  // True while a failure of the call is still to come.
  template <class Call>
  bool armed(Call call) const {
    const Entry e = find(call);
    return e.failing || e.countdown > 0;
  }

 private:
  struct Entry {
    int countdown = 0;
    bool sticky = false;
    bool failing = false;
    uint64_t calls = 0;
    uint64_t failed = 0;
  };
  // Enum calls are keyed by their type and value; named calls by their name.
  using Key = std::pair<std::type_index, std::string>;
  template <class Call>
  static Key key(Call call) {
    if constexpr (std::is_enum_v<Call>)
      return {typeid(Call), std::to_string(static_cast<long long>(call))};
    else
      return {typeid(std::string), std::string(call)};
  }
  template <class Call>
  Entry find(Call call) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key(call));
    return it == entries_.end() ? Entry{} : it->second;
  }
  mutable std::mutex mutex_;
  std::map<Key, Entry> entries_;
};

}  // namespace sim
