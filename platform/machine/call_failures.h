// Failure injection shared by the stand-ins: a test arms a named platform call
// to fail on its Nth call from now (1 = the next call); the stand-in asks
// shouldFail(name) once per call and answers as the real call does when it
// fails.
#pragma once
#include <map>
#include <mutex>
#include <string>

#include "machine/machine.h"

namespace sim {

class CallFailures {
 public:
  explicit CallFailures(Machine&) {}

  void failAfter(const std::string& call, int n) {
    std::lock_guard lock(mutex_);
    countdown_[call] = n;
  }
  void disarm() {
    std::lock_guard lock(mutex_);
    countdown_.clear();
  }
  bool shouldFail(const std::string& call) {
    std::lock_guard lock(mutex_);
    auto it = countdown_.find(call);
    if (it == countdown_.end() || it->second <= 0) return false;
    if (--it->second != 0) return false;
    countdown_.erase(it);
    ++failed_[call];
    return true;
  }
  int failedCount(const std::string& call) const {
    std::lock_guard lock(mutex_);
    auto it = failed_.find(call);
    return it == failed_.end() ? 0 : it->second;
  }
  bool armed(const std::string& call) const {
    std::lock_guard lock(mutex_);
    return countdown_.count(call) != 0;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, int> countdown_;
  std::map<std::string, int> failed_;
};

// One call site's question: true when the test armed this call to fail now.
inline bool callFails(const char* call) { return Machine::current().part<CallFailures>().shouldFail(call); }

}  // namespace sim
