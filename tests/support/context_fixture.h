// A machine with the driver loaded on the test's thread, a stand-in
// frame-buffer object behind the context hooks, and windows with pixel formats.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "driver_fixture.h"
#include "gdi32/gdi32.h"
#include "oglnt/context_hooks.h"
#include "oglnt/contexts.h"
#include "oglnt/gl_context.h"
#include "oglnt/memory.h"
#include "user32/user32.h"

namespace oglt {

// What the frame-buffer hooks saw.
struct FrameBufferProbe {
  int created = 0;
  int destroyed = 0;
  int realized = 0;
  // All ones until the hook runs, which tells "not called" from a stored 0.
  ULONG updateLayer = 0xFFFFFFFF;
  ULONG updateLocation = 0xFFFFFFFF;
  LONG geometry[4] = {};
  ULONG firstParam = 0;
};
// Shared by the captureless hook lambdas, which can reach only globals; installTestHooks resets it
// for each test.
inline FrameBufferProbe gProbe;
inline std::vector<GLContext*> gDrained;

struct TestFrameBuffer {
  ULONG words[4];
};

inline void installTestHooks() {
  gProbe = FrameBufferProbe{};
  gDrained.clear();
  gFrameBufferHooks.bootClass = [](GLContext*) { return reinterpret_cast<FrameBufferClass*>(&gProbe); };
  gFrameBufferHooks.create = [](GLContext* gc, FrameBufferClass*, ULONG* params) {
    // Taken from the driver's own allocator, so a failing allocation makes creation answer null,
    // and the created count then stays unchanged.
    auto* fb = static_cast<TestFrameBuffer*>(__glMalloc(gc, sizeof(TestFrameBuffer), __FILE__, __LINE__));
    if (fb != nullptr) {
      ++gProbe.created;
      gProbe.firstParam = params[0];
    }
    return reinterpret_cast<FrameBufferObject*>(fb);
  };
  gFrameBufferHooks.destroy = [](GLContext* gc, FrameBufferObject* fb) {
    if (fb == nullptr) return;  // the class alone
    ++gProbe.destroyed;
    __glFree(gc, fb);
  };
  gFrameBufferHooks.setUpdateLayer = [](FrameBufferObject*, ULONG main) { gProbe.updateLayer = main; };
  gFrameBufferHooks.setGeometry = [](FrameBufferObject*, LONG l, LONG t, LONG w, LONG h) {
    gProbe.geometry[0] = l;
    gProbe.geometry[1] = t;
    gProbe.geometry[2] = w;
    gProbe.geometry[3] = h;
  };
  gFrameBufferHooks.realizeAll = [](FrameBufferObject*) { ++gProbe.realized; };
  gFrameBufferHooks.setUpdateLoc = [](FrameBufferObject*, ULONG location) { gProbe.updateLocation = location; };
  // Clears every pipeline hook first, leaving drain as the only one set explicitly.
  gPipelineHooks = PipelineHooks{};
  gPipelineHooks.drain = [](GLContext* gc) { gDrained.push_back(gc); };
}

class ContextTest : public ::testing::Test {
 protected:
  explicit ContextTest(uint32_t mask = 1, std::optional<uint32_t> forceSingleThread = std::nullopt)
      : m(mask, forceSingleThread) {}
  void SetUp() override {
    installTestHooks();
    ASSERT_NE(m.load(), nullptr);
  }
  void TearDown() override {
    // Each test has to delete its contexts before it ends, as this count is checked before the
    // driver is unloaded.
    EXPECT_EQ(CWdContextCount, 0);
    m.unload();
    gFrameBufferHooks = BoardFrameBufferHooks();
    gPipelineHooks = BoardPipelineHooks();
  }

  // A window with the pixel format (1-based) and a device context of it.
  HDC window(LONG x, LONG y, LONG w, LONG h, int format = 1) {
    HWND hwnd = m.windows().createWindow(x, y, w, h);
    HDC dc = GetDC(hwnd);
    EXPECT_TRUE(SetPixelFormat(dc, format, nullptr));
    // The device context is returned unreleased; the caller can get the window back with
    // WindowFromDC.
    return dc;
  }
  // A context handle is the address of its record, so a cast is enough.
  static GLContext* ctx(ULONG_PTR h) { return reinterpret_cast<GLContext*>(h); }
  size_t liveBlocks() { return m.k32().liveBlocks(); }
  size_t driverContexts() { return m.display().contexts().size(); }

  DriverMachine m;
};

}  // namespace oglt
