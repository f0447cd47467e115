// The slave geometry thread: its thread procedure and command loop.
#include "oglnt/zira/slave_thread.h"

#include "kernel32/kernel32.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/schedule_hook.h"
#include "oglnt/zira/spin_lock.h"
#include "oglnt/zira/work_list.h"
#include "user32/user32.h"

namespace {

// Rounds of Sleep(0) an idle slave polls the command word for before it blocks
// on the storage's event: a command that follows at once (the next buffer of a
// draw) is seen without a trip through the kernel's wait.
constexpr int SLAVE_IDLE_POLLS = 64;

// Reports a status answering command number `command`; once the owner has
// left the storage to this slave the word keeps saying so until the slave
// exits. The echo goes first: a waiter that sees the status with this echo
// knows the report is this command's.
void report(ThreadGlobalStorage* storage, LONG index, LONG status, LONG command) {
  SlaveStatus& s = storage->statusRecords[index];
  s.commandEcho.store(command);
  std::atomic<LONG>& word = s.status;
  LONG now = word.load();
  while (now != MT_STATUS_STORAGE_LEFT && !word.compare_exchange_weak(now, status)) {}
}

// Waits until a new command is written (the command word or its number
// changes): polls briefly, then blocks on the storage's event. While a
// schedule hook runs the threads the wait polls through schedule points.
void awaitCommandChange(ThreadGlobalStorage* storage, LONG command, LONG sequence) {
  auto changed = [&] { return storage->SlaveCommand.load() != command || storage->commandSequence.load() != sequence; };
  for (int polls = 0; !changed(); ++polls) {
    if (polls < SLAVE_IDLE_POLLS || storage->commandEvent == nullptr || mtfScheduled()) {
      mtfSchedulePoint(SchedulePoint::Wait);
      Sleep(0);
      continue;
    }
    // The event is set after every command written: one set between the
    // test above and this wait leaves it signalled, and the wait returns.
    if (WaitForSingleObject(storage->commandEvent, INFINITE) == WAIT_FAILED) Sleep(0);
  }
}

// A slave that could not join the storage has no DMA buffers and must not be
// handed work: the storage goes on with one geometry thread, and the slave's
// status says it has exited, so that no wait for it hangs.
[[noreturn]] void abandonStorage(ThreadGlobalStorage* storage) {
  mtfThreadFinish();
  mtfAcquireSpinLock(&storage->WorkListSpinLock);
  storage->ThreadMode = MT_MODE_ONE_THREAD;
  mtfReleaseSpinLock(&storage->WorkListSpinLock);
  mtfReportSlaveExited(storage, 1);
  ExitThread(0);
}

// Gives back the device context the slave holds to the window it was taken
// for. The window is kept with the device context: looking it up again could
// fail and leave the device context taken for good.
void giveBackDc(HWND& heldWindow) {
  ThreadRecord* record = CurrentThreadRecord();
  if (record->currentDc != nullptr) ReleaseDC(heldWindow, record->currentDc);
  record->currentDc = nullptr;
  heldWindow = nullptr;
}

// MT_CMD_NEW_DC: give back the device context the slave holds and take one for
// the window of the hand-over device context. When the window is not known
// the hand-over fails and the slave holds none: GetDC of no window would give
// it the screen's.
void takeHandoverDc(HDC handover, HWND& heldWindow) {
  giveBackDc(heldWindow);
  if (handover == nullptr) return;
  HWND window = WindowFromDC(handover);
  if (window == nullptr) return;
  HDC dc = GetDC(window);
  if (dc == nullptr) return;
  CurrentThreadRecord()->currentDc = dc;
  heldWindow = window;
}

}  // namespace

DWORD WINAPI mtfSlaveThreadMainLoop(LPVOID parameter) {
  auto* storage = static_cast<ThreadGlobalStorage*>(parameter);
  // Thread attach gave this thread a set-up of its own: undo it, then join the
  // storage the thread was started for.
  mtfMasterThreadFinish(DLL_THREAD_DETACH);
  if (!mtfInitializeThread(storage)) abandonStorage(storage);
  const LONG index = CurrentThreadRecord()->threadIndex;
  HWND heldWindow = nullptr;  // the window of the device context the slave holds

  for (;;) {
    mtfSchedulePoint(SchedulePoint::SlaveLoopTop);
    mtfAcquireSpinLock(&storage->WorkListSpinLock);
    const LONG command = storage->SlaveCommand;
    const LONG sequence = storage->commandSequence;
    switch (command) {
      case MT_CMD_IDLE:
        mtfReleaseSpinLock(&storage->WorkListSpinLock);
        report(storage, index, MT_STATUS_IDLE, sequence);
        awaitCommandChange(storage, command, sequence);
        break;
      case MT_CMD_WORK: {
        // Take the next queued entry and run it; the status says working
        // before the lock is let go, so that a wait for idle cannot pass a
        // slave that is about to write packets.
        const GeometryThreadView self = mtfGeometryThread(storage, index);
        if (storage->takeIndex < storage->putIndex && self.window != nullptr) {
          report(storage, index, MT_STATUS_WORKING, sequence);
          mtExecuteWorkListEntry(storage->workListContext, self, storage, storage->takeIndex);
          mtfReleaseSpinLock(&storage->WorkListSpinLock);
          break;
        }
        // None left (or no pipe to run them on: the drain runs them).
        storage->SlaveCommand = MT_CMD_IDLE;
        mtfReleaseSpinLock(&storage->WorkListSpinLock);
        report(storage, index, MT_STATUS_IDLE, sequence);
        break;
      }
      case MT_CMD_SUSPEND:
        mtfReleaseSpinLock(&storage->WorkListSpinLock);
        report(storage, index, MT_STATUS_SUSPENDED, sequence);
        mtfSchedulePoint(SchedulePoint::Block);
        SuspendThread(storage->threadHandles[index]);
        mtfSchedulePoint(SchedulePoint::Unblock);
        break;
      case MT_CMD_EXIT:
        mtfReleaseSpinLock(&storage->WorkListSpinLock);
        giveBackDc(heldWindow);
        mtfSchedulePoint(SchedulePoint::Exit);
        mtfDestroySlaveThread(storage);
      case MT_CMD_NEW_DC: {
        const HDC handover = storage->handoverDc;
        mtfReleaseSpinLock(&storage->WorkListSpinLock);
        // A hand-over the slave could not take leaves it without a device
        // context, as a failed GetDC does: it runs no entries, the drain does.
        takeHandoverDc(handover, heldWindow);
        report(storage, index, MT_STATUS_NEW_DC, sequence);
        awaitCommandChange(storage, command, sequence);
        break;
      }
      case MT_CMD_REPORT:
        mtfReleaseSpinLock(&storage->WorkListSpinLock);
        report(storage, index, MT_STATUS_REPORTED, sequence);
        awaitCommandChange(storage, command, sequence);
        break;
      default:  // no command: ignored
        mtfReleaseSpinLock(&storage->WorkListSpinLock);
        awaitCommandChange(storage, command, sequence);
        break;
    }
  }
}
