// Failure injection by count for a table of calls: the Nth call from now
// fails (once, or from then on), and every call is counted.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace sim {

template <class Call, size_t N>
class FaultPlan {
 public:
  // The nth call of this kind from now (1 = the next) fails; with `sticky`
  // every later one fails too. n = 0 disarms.
  void failAfter(Call call, int n, bool sticky = false) {
    std::lock_guard lock(mutex_);
    auto& e = entries_[index(call)];
    e.countdown = n;
    e.sticky = sticky && n > 0;
    e.failing = false;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_) e = Entry{};
  }
  // Counts the call; true when it is to fail.
  bool shouldFail(Call call) {
    std::lock_guard lock(mutex_);
    auto& e = entries_[index(call)];
    ++e.calls;
    if (e.failing) return true;
    if (e.countdown > 0 && --e.countdown == 0) {
      e.failing = e.sticky;
      return true;
    }
    return false;
  }
  uint32_t calls(Call call) const {
    std::lock_guard lock(mutex_);
    return entries_[index(call)].calls;
  }

 private:
  struct Entry {
    int countdown = 0;
    bool sticky = false;
    bool failing = false;
    uint32_t calls = 0;
  };
  static size_t index(Call c) { return static_cast<size_t>(c); }
  mutable std::mutex mutex_;
  std::array<Entry, N> entries_{};
};

}  // namespace sim
