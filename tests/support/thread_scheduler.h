// Plays the two geometry threads of a storage one at a time through the
// driver's schedule points, choosing at every point which of them goes on:
// by a script of thread indexes first, then by a seeded generator. The same
// seed and script give the same interleaving, so a failing one can be played
// again (the trace of choices says what was played).
//
// Between start() and stop() exactly one of the two threads runs; the other
// waits at a schedule point, or is blocked in the kernel (the slave suspended
// by its command), in which case it takes no part in the choices until it is
// resumed and has come back. Outside start() and stop() every point passes.
//
//     zt::ThreadScheduler sched(seed);
//     ... create the machine and a context in work-list mode ...
//     sched.start(storage, machine);   // on the application thread
//     ... the scene ...
//     sched.stop();                    // before the machine goes
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/schedule_hook.h"

namespace zt {

class ThreadScheduler {
 public:
  explicit ThreadScheduler(uint32_t seed, std::vector<int> script = {}) : rng_(seed), script_(std::move(script)) {
    current() = this;
    gScheduleHook.store(&hook);
  }
  ~ThreadScheduler() {
    stop();
    gScheduleHook.store(nullptr);
    current() = nullptr;
  }
  ThreadScheduler(const ThreadScheduler&) = delete;
  ThreadScheduler& operator=(const ThreadScheduler&) = delete;

  // Takes over the calling (application) thread and the storage's slave. The
  // slave must be idle or suspended: it is woken from its wait so that it
  // comes to a point, and from then on it runs only when chosen.
  void start(ThreadGlobalStorage* storage, sim::Machine& machine) {
    std::unique_lock lock(mu_);
    kernel_ = &machine.part<sim::Kernel32State>();
    app_ = std::this_thread::get_id();
    baton_ = 0;
    arrived_[0] = arrived_[1] = false;
    blocked_[0] = blocked_[1] = false;
    gone_[0] = false;
    gone_[1] = storage->count < 2 || storage->statusRecords[1].status.load() == MT_STATUS_EXITED;
    scheduled_ = true;
    if (gone_[1]) return;
    if (storage->ThreadMode.load() == MT_MODE_SINGLE) {
      // Suspended by its command (or about to be): it comes back only when resumed.
      blocked_[1] = true;
      awaitStopped(lock);
      return;
    }
    lock.unlock();
    if (storage->commandEvent != nullptr) SetEvent(storage->commandEvent);
    lock.lock();
    changed_.wait(lock, [&] { return arrived_[1] || gone_[1]; });
  }

  // Every thread runs freely again.
  void stop() {
    std::lock_guard lock(mu_);
    scheduled_ = false;
    changed_.notify_all();
  }

  // The thread chosen at each point where a choice was made.
  std::vector<int> trace() const {
    std::lock_guard lock(mu_);
    return trace_;
  }
  // Choices where the slave was chosen.
  int slaveTurns() const {
    std::lock_guard lock(mu_);
    int n = 0;
    for (int t : trace_) n += t == 1;
    return n;
  }

 private:
  static ThreadScheduler*& current() {
    static ThreadScheduler* s = nullptr;
    return s;
  }

  static void hook(SchedulePoint point, LONG threadIndex) {
    ThreadScheduler* s = current();
    if (s != nullptr) s->at(point, threadIndex);
  }

  // The geometry thread the caller is to this scheduler: 0, 1, or -1 for a
  // thread it does not play.
  int who(LONG threadIndex) const {
    if (std::this_thread::get_id() == app_) return 0;
    return threadIndex == 1 ? 1 : -1;
  }

  void at(SchedulePoint point, LONG threadIndex) {
    std::unique_lock lock(mu_);
    const int t = who(threadIndex);
    if (t < 0) return;
    // The slave's kernel thread, known from its first point.
    if (t == 1 && slaveId_ == 0) {
      lock.unlock();
      const DWORD id = GetCurrentThreadId();
      lock.lock();
      slaveId_ = id;
    }
    if (!scheduled_) return;
    const int other = 1 - t;
    switch (point) {
      case SchedulePoint::Block:
        blocked_[t] = true;
        pass(other);
        return;
      case SchedulePoint::Exit:
        gone_[t] = true;
        pass(other);
        return;
      case SchedulePoint::Unblock:
        blocked_[t] = false;
        park(lock, t);
        return;
      case SchedulePoint::Resumed:
        // The slave was stopped in the kernel: it comes back to a point now.
        if (blocked_[other]) changed_.wait(lock, [&] { return !scheduled_ || arrived_[other] || gone_[other]; });
        return;
      default: break;
    }
    if (baton_ != t && baton_ >= 0) {
      park(lock, t);
      return;
    }
    baton_ = t;
    const bool otherReady = arrived_[other] && !blocked_[other] && !gone_[other];
    int next = t;
    if (otherReady) {
      if (step_ < script_.size())
        next = script_[step_] == other ? other : t;
      else
        next = std::uniform_int_distribution<int>(0, 1)(rng_) == 0 ? t : other;
      ++step_;
      trace_.push_back(next);
    }
    if (next == t) return;
    baton_ = next;
    changed_.notify_all();
    park(lock, t);
  }

  // Hands the turn to `other` when it can take it, else to whoever comes next.
  void pass(int other) {
    baton_ = !gone_[other] ? other : -1;
    changed_.notify_all();
  }

  // Waits at a point until it is this thread's turn.
  void park(std::unique_lock<std::mutex>& lock, int t) {
    arrived_[t] = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !scheduled_ || baton_ == t || baton_ < 0; });
    arrived_[t] = false;
    if (!scheduled_) return;
    baton_ = t;
    // A slave that has just blocked is truly stopped before this thread does
    // anything that could resume it.
    if (t == 0 && blocked_[1]) awaitStopped(lock);
  }

  void awaitStopped(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      const DWORD id = slaveId_;
      lock.unlock();
      const bool stopped = id == 0 || kernel_->threadState(id) == sim::Kernel32State::ThreadState::Stopped ||
                           kernel_->threadState(id) == sim::Kernel32State::ThreadState::Ended;
      if (!stopped) std::this_thread::yield();
      lock.lock();
      if (stopped || !scheduled_ || !blocked_[1]) return;
    }
  }

  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::mt19937 rng_;
  std::vector<int> script_;
  size_t step_ = 0;
  std::vector<int> trace_;
  bool scheduled_ = false;
  int baton_ = 0;
  bool arrived_[2] = {};
  bool blocked_[2] = {};
  bool gone_[2] = {};
  std::thread::id app_;
  DWORD slaveId_ = 0;
  sim::Kernel32State* kernel_ = nullptr;
};

}  // namespace zt
