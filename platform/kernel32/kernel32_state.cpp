// The kernel32 part of the machine: its state, the per-thread view of it, the
// suspension point and the shutdown that ends the machine's threads.
#include "kernel32/kernel32_state.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "kernel32/kernel32_internal.h"
#include "machine/machine.h"

namespace sim {
namespace k32 {

namespace {

// Publishes the current machine's kernel32 state and ties each calling thread to it. State finds
// the machine's state, Self adopts a thread on its first call, and Checkpoint parks the thread
// while suspended or ends it at shutdown. Shutdown raises the terminating flags, wakes the blocked
// threads, waits for those made by CreateThread, joins them, and only then runs the loader's
// process detach. The public queries copy or count under the lock that guards the data.
std::atomic<Kernel32State*> currentState{nullptr};
std::atomic<uint64_t> nextSerial{1};

// The calling thread's view of the current machine; stale when serial differs.
struct ThreadView {
  // Machine serials start at 1, so a fresh view matches no machine and Self adopts the thread.
  uint64_t serial = 0;
  ThreadObject* self = nullptr;
  DWORD lastError = ERROR_SUCCESS;
};
thread_local ThreadView view;

}  // namespace

std::string UpperCased(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

Impl::Impl(Machine& m, const Kernel32Config& c) : machine(m), config(c), serial(nextSerial++) {
  // Lookups ignore case because the keys are upper-cased here and in the setters; of two names
  // differing only in case, the later value wins.
  for (const auto& [name, value] : config.environment) environment[UpperCased(name)] = value;
  known = config.modules;
  processModule.name = "";
  processModule.references = 1;
  processModule.attached = true;
}

bool Impl::injectLocked(Kernel32State::Op op) { return machine.faults().shouldFail(op); }

HANDLE Impl::newHandleLocked(ObjectRef object) {
  // The caller holds mu. Values run 0x40, 0x44 and so on without reuse, so a closed handle does
  // not come to name a newer object.
  uintptr_t value = nextHandle;
  nextHandle += 4;
  handles.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

Impl& State() {
  // Acquire pairs with the constructor's release store, so a thread that sees the pointer also
  // sees a built impl_.
  Kernel32State* s = currentState.load(std::memory_order_acquire);
  if (!s) s = &Machine::current().part<Kernel32State>();
  return s->impl();
}

void BindThread(Impl& k, ThreadObject* self) {
  // The view does not own the thread object; something else, such as the threads map, must keep it
  // alive.
  view.serial = k.serial;
  view.self = self;
  view.lastError = ERROR_SUCCESS;
}

ThreadObject& Self(Impl& k) {
  // A view left from an earlier machine has another serial, so its old pointer is not followed.
  // Adoption locks mu, so a thread not yet bound must not get here holding it. createdHere stays
  // false, which keeps adopted threads out of the shutdown wait.
  if (view.serial == k.serial) return *view.self;
  std::lock_guard lock(k.mu);
  auto t = std::make_shared<ThreadObject>();
  t->id = k.nextThreadId;
  k.nextThreadId += 4;
  k.threads.emplace(t->id, t);
  BindThread(k, t.get());
  return *t;
}

void CheckpointLocked(Impl& k, std::unique_lock<std::mutex>& lock) {
  ThreadObject& me = *view.self;
  for (;;) {
    // Tested before the suspend count, so a suspended thread also ends at shutdown instead of
    // staying parked.
    if (k.terminating && me.createdHere) throw ThreadTerminated{};
    // A thread that merely called in is never held at shutdown: it may be the
    // one tearing the machine down.
    if (me.suspendCount.load() == 0 || k.terminating) return;
    me.stopped = true;
    // The wait releases mu. Since changed is notified for many events, the loop tests both
    // conditions again after each wake.
    k.changed.wait(lock);
    me.stopped = false;
  }
}

void Checkpoint(Impl& k) {
  ThreadObject& me = Self(k);
  // The usual case takes no lock; when either atomic says otherwise, the decision is made again
  // under mu.
  if (me.suspendCount.load(std::memory_order_acquire) == 0 && !k.terminatingFlag.load(std::memory_order_acquire))
    return;
  std::unique_lock lock(k.mu);
  CheckpointLocked(k, lock);
}

void SetError(DWORD code) {
  // Binding comes first because it resets the last error, which would wipe a code stored before
  // it.
  Self(State());
  view.lastError = code;
}

DWORD CurrentError() {
  Self(State());
  return view.lastError;
}

// Issued handles are multiples of 4, so they cannot equal the pseudo handles -2 and -1.
bool IsCurrentThreadPseudo(HANDLE h) { return h == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }
bool IsCurrentProcessPseudo(HANDLE h) { return h == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

void Impl::shutdown() {
  std::vector<std::thread> hosts;
  {
    std::unique_lock lock(mu);
    // Both the machine's shutdown hook and the destructor call this; whichever comes second
    // returns here.
    if (terminating) return;
    terminating = true;
    terminator = std::this_thread::get_id();
    terminatingFlag.store(true);
    changed.notify_all();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(config.shutdownJoinLimitMs);
    auto allEnded = [&] { return std::all_of(created.begin(), created.end(), [](auto& t) { return t->finished; }); };
    // Waiting releases mu so that threads can mark themselves finished. Past the deadline the
    // process aborts, as joining a thread that never ends would block forever.
    if (!changed.wait_until(lock, deadline, allEnded)) {
      for (auto& t : created)
        if (!t->finished)
          std::fprintf(stderr, "kernel32: thread %lu did not stop at shutdown (it makes no platform call)\n",
                       static_cast<unsigned long>(t->id));
      std::fflush(stderr);
      std::abort();
    }
    // The host threads are moved out so that the joins run without mu, which an ending thread may
    // still need.
    for (auto& t : created) hosts.push_back(std::move(t->host));
    created.clear();
  }
  for (auto& h : hosts)
    if (h.joinable()) h.join();
  // Runs with mu free, because the loader lock must be taken before mu, and after the joins, so no
  // CreateThread thread is still running.
  LoaderProcessEnd(*this);
}

}  // namespace k32

using k32::Impl;

Kernel32State::Kernel32State(Machine& machine) : impl_(std::make_unique<Impl>(machine, machine.config().kernel32)) {
  k32::currentState.store(this, std::memory_order_release);
  machine.atShutdown([this] { impl_->shutdown(); });
}

Kernel32State::~Kernel32State() {
  impl_->shutdown();
  // The process is gone: what it left on the heap goes with it.
  for (auto& [p, block] : impl_->blocks) std::free(p);
  impl_->blocks.clear();
  Kernel32State* self = this;
  // Clears the pointer only if it still names this object; a newer machine's state stays
  // published.
  k32::currentState.compare_exchange_strong(self, nullptr);
}

size_t Kernel32State::liveBlocks() const {
  std::lock_guard lock(impl_->mu);
  return impl_->blocks.size();
}

size_t Kernel32State::liveBytes() const {
  std::lock_guard lock(impl_->mu);
  return impl_->liveBytes;
}

size_t Kernel32State::liveThreads() const {
  std::lock_guard lock(impl_->mu);
  // Counts only CreateThread's threads, not adopted ones.
  return std::count_if(impl_->created.begin(), impl_->created.end(), [](auto& t) { return !t->finished; });
}

size_t Kernel32State::openHandles() const {
  std::lock_guard lock(impl_->mu);
  return impl_->handles.size();
}

Kernel32State::ThreadState Kernel32State::threadState(uint32_t threadId) const {
  std::lock_guard lock(impl_->mu);
  auto it = impl_->threads.find(threadId);
  if (it == impl_->threads.end()) return ThreadState::Unknown;
  const k32::ThreadObject& t = *it->second;
  // The order matters: an ended thread reads as Ended whatever its other flags say. One that is
  // suspended but has not reached a checkpoint is not yet Stopped.
  if (t.finished) return ThreadState::Ended;
  if (t.stopped) return ThreadState::Stopped;
  if (t.waiting) return ThreadState::Waiting;
  return ThreadState::Running;
}

uint64_t Kernel32State::tickCount() const { return impl_->tick.load(); }

void Kernel32State::setEnvironmentVariable(const std::string& name, const std::string& value) {
  std::lock_guard lock(impl_->mu);
  impl_->environment[k32::UpperCased(name)] = value;
}

void Kernel32State::removeEnvironmentVariable(const std::string& name) {
  std::lock_guard lock(impl_->mu);
  impl_->environment.erase(k32::UpperCased(name));
}

void Kernel32State::addModule(ModuleConfig module) {
  // The module lists belong to the loader lock, not to mu.
  std::lock_guard lock(impl_->loaderLock);
  impl_->known.push_back(std::move(module));
}

std::vector<std::string> Kernel32State::loadedModules() const {
  std::lock_guard lock(impl_->loaderLock);
  std::vector<std::string> names;
  for (auto& m : impl_->modules) names.push_back(m->name);
  return names;
}

std::vector<Kernel32State::DiagnosticRecord> Kernel32State::diagnostics() const {
  std::lock_guard lock(impl_->mu);
  return impl_->diagnostics;
}

std::vector<std::string> Kernel32State::debugStrings() const {
  std::lock_guard lock(impl_->mu);
  std::vector<std::string> texts;
  for (auto& r : impl_->diagnostics)
    if (r.kind == DiagnosticRecord::Kind::DebugString) texts.push_back(r.text);
  return texts;
}

void Kernel32Checkpoint() {
  // Without a machine there is nothing to suspend or end the caller, and State would have no
  // machine to ask.
  if (!Machine::exists()) return;
  k32::Checkpoint(k32::State());
}

}  // namespace sim
