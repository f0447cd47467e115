// The two geometry threads on the whole machine: when validation chooses
// single-thread or work-list mode, what a wait for the slave waits for, and
// where an idle slave waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/schedule_hook.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"
#include "tests/support/thread_scheduler.h"
#include "user32/user32.h"

namespace {

using frametest::GeometryThreads;
using frametest::Gl;
using frametest::GlSession;

constexpr int kWidth = 64, kHeight = 48;

// Waits until the condition holds; false when it does not within a generous
// real-time bound (a guard against a hang, not a timing assertion).
bool eventually(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

ThreadGlobalStorage* storage() { return CurrentThreadRecord()->storage; }

void ortho(const Gl& gl) {
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(0, kWidth, 0, kHeight, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
}

void triangles(const Gl& gl, int count) {
  gl.Begin(GL_TRIANGLES);
  for (int i = 0; i < 3 * count; ++i) gl.Vertex2f(2.0f + float((i * 13) % 60), 2.0f + float((i * 7) % 44));
  gl.End();
}

// A context created while buffers wait on the list: the creation waits until
// the slave is done with them. A status the slave reported before the work
// was queued does not answer that wait: the slave has not moved yet (the
// script keeps it waiting until the application thread is inside the wait).
TEST(WorkListThreads, AContextCreatedWhileEntriesWaitFindsThemDone) {
  zt::ThreadScheduler scheduler(7, std::vector<int>(2000, 0));
  GlSession session(0, 0, kWidth, kHeight, 0, 1, GeometryThreads::WorkList);
  ASSERT_TRUE(session.ready()) << session.why();
  const Gl gl = GlSession::systemLibrary();
  ortho(gl);
  triangles(gl, 2);
  gl.Finish();
  ThreadGlobalStorage* s = storage();
  ASSERT_EQ(s->ThreadMode.load(), MT_MODE_WORKLIST);
  scheduler.start(s, session.machine());
  for (int g = 0; g < 3; ++g) triangles(gl, 60);
  const LONG queued = s->putIndex;
  ASSERT_GT(queued, s->takeIndex) << "the buffers wait on the list";
  HDC dc = GetDC(session.window());
  HGLRC rc = wglCreateContext(dc);
  EXPECT_NE(rc, nullptr);
  for (LONG k = 0; k < queued; ++k) {
    const LONG state = s->entries[k].state.load();
    EXPECT_TRUE(state == WLE_DONE || state == WLE_FREE) << "entry " << k << " state " << state;
  }
  EXPECT_GT(scheduler.slaveTurns(), 0);
  scheduler.stop();
  if (rc != nullptr) wglDeleteContext(rc);
  ReleaseDC(session.window(), dc);
}

// A polygon mode other than fill: the buffers are processed at once on the
// application thread (the slave is suspended), and the work list comes back
// when both modes are fill again. The context's flag stands for the polygon
// modes as validation finds them, set here without glPolygonMode; a viewport
// change brings the validation that chooses the mode.
TEST(WorkListThreads, APolygonModeOtherThanFillIsProcessedOnTheApplicationThread) {
  GlSession session(0, 0, kWidth, kHeight, 0, 1, GeometryThreads::WorkList);
  ASSERT_TRUE(session.ready()) << session.why();
  const Gl gl = GlSession::systemLibrary();
  ThreadGlobalStorage* s = storage();
  GLContext* gc = CurrentThreadRecord()->currentContext;
  ortho(gl);
  triangles(gl, 2);
  gl.Finish();
  ASSERT_EQ(s->ThreadMode.load(), MT_MODE_WORKLIST);
  setFlag(gc, CF_POLYGON_MODE_NOT_FILL);
  gl.Viewport(0, 0, kWidth / 2, kHeight / 2);
  triangles(gl, 2);
  gl.Finish();
  EXPECT_EQ(s->ThreadMode.load(), MT_MODE_SINGLE);
  EXPECT_EQ(s->statusRecords[1].status.load(), MT_STATUS_SUSPENDED);
  clearFlag(gc, CF_POLYGON_MODE_NOT_FILL);
  gl.Viewport(0, 0, kWidth, kHeight);
  triangles(gl, 2);
  gl.Finish();
  EXPECT_EQ(s->ThreadMode.load(), MT_MODE_WORKLIST);
  EXPECT_NE(s->statusRecords[1].status.load(), MT_STATUS_SUSPENDED);
}

DWORD WINAPI waitForEvent(LPVOID event) {
  WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 0;
}

// Another application thread attached to the process: the next validation
// processes on the application thread alone; once it has gone, the work list
// is used again.
TEST(WorkListThreads, ASecondApplicationThreadSwitchesToSingleMode) {
  GlSession session(0, 0, kWidth, kHeight, 0, 1, GeometryThreads::WorkList);
  ASSERT_TRUE(session.ready()) << session.why();
  const Gl gl = GlSession::systemLibrary();
  ThreadGlobalStorage* s = storage();
  ortho(gl);
  triangles(gl, 2);
  gl.Finish();
  ASSERT_EQ(s->ThreadMode.load(), MT_MODE_WORKLIST);
  auto attachedNow = [] { return InterlockedCompareExchange(&CWdThreadAttachCount, 0, 0); };
  const LONG attached = attachedNow();
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(go, nullptr);
  HANDLE other = CreateThread(nullptr, 0, waitForEvent, go, 0, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(eventually([&] { return attachedNow() == attached + 1; }));
  gl.Viewport(0, 0, kWidth / 2, kHeight / 2);
  triangles(gl, 2);
  gl.Finish();
  EXPECT_EQ(s->ThreadMode.load(), MT_MODE_SINGLE);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(other, INFINITE), WAIT_OBJECT_0);
  CloseHandle(other);
  CloseHandle(go);
  gl.Viewport(0, 0, kWidth, kHeight);
  triangles(gl, 2);
  gl.Finish();
  EXPECT_EQ(s->ThreadMode.load(), MT_MODE_WORKLIST);
}

std::atomic<DWORD> gSlaveThreadId{0};

// An idle slave does not poll for the life of the process: it blocks in the
// kernel, and the next command wakes it.
TEST(WorkListThreads, AnIdleSlaveBlocksUntilTheNextCommand) {
  gSlaveThreadId = 0;
  // The slave's kernel thread, from its first schedule point.
  gScheduleHook = [](SchedulePoint, LONG index) {
    if (index == 1 && gSlaveThreadId.load() == 0) gSlaveThreadId = GetCurrentThreadId();
  };
  GlSession session(0, 0, kWidth, kHeight, 0, 1, GeometryThreads::WorkList);
  ASSERT_TRUE(session.ready()) << session.why();
  const Gl gl = GlSession::systemLibrary();
  ortho(gl);
  triangles(gl, 2);
  gl.Finish();
  ASSERT_TRUE(eventually([] { return gSlaveThreadId.load() != 0; }));
  gScheduleHook = nullptr;
  sim::Kernel32State& k32 = session.machine().part<sim::Kernel32State>();
  const DWORD slave = gSlaveThreadId;
  auto blocked = [&] { return k32.threadState(slave) == sim::Kernel32State::ThreadState::Waiting; };
  ASSERT_TRUE(eventually(blocked));
  // Work wakes it: it answers the commands that follow.
  ThreadGlobalStorage* s = storage();
  for (int g = 0; g < 4; ++g) triangles(gl, 50);
  gl.Finish();
  const LONG last = s->commandSequence.load();
  EXPECT_TRUE(eventually([&] { return s->statusRecords[1].commandEcho.load() == last; }));
  EXPECT_TRUE(eventually(blocked));
}

}  // namespace
