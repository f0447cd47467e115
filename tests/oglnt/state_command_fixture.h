// A context made current on the test's thread with the board's own
// frame-buffer object behind it, for the tests of the state commands: they
// read what a command stored, the change bits and attribute items it raised
// and the register sources it handed to the frame-buffer object.
#pragma once
#include <vector>

#include "context_fixture.h"
#include "oglnt/driver_exports.h"
#include "oglnt/gl_entry_points.h"
#include "oglnt/kel/frame_buffer_object.h"

namespace oglt {

// Pixel formats of the display (rows of the pixel-format table).
constexpr int FORMAT_DOUBLE_STENCIL = 1;
constexpr int FORMAT_DOUBLE_NO_STENCIL = 2;
constexpr int FORMAT_SINGLE_STENCIL = 4;
constexpr int FORMAT_INDEX_DOUBLE = 6;
constexpr int FORMAT_DOUBLE_OVERLAY = 8;

class StateCommandTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    gFrameBufferHooks = BoardFrameBufferHooks();
    gPipelineHooks = BoardPipelineHooks();
  }
  void TearDown() override {
    for (ULONG_PTR h : contexts_) {
      DrvReleaseContext(h);
      DrvDeleteContext(h);
    }
    ContextTest::TearDown();
  }
  // A context of the format (1-based) current on a 64 x 48 window; layer 0
  // is the main planes.
  GLContext* current(int format = FORMAT_DOUBLE_STENCIL, int layer = 0) {
    HDC dc = window(0, 0, 64, 48, format);
    ULONG_PTR h = DrvCreateLayerContext(dc, layer);
    EXPECT_NE(h, 0u);
    if (h == 0) return nullptr;
    contexts_.push_back(h);
    EXPECT_NE(DrvSetContext(dc, h, nullptr), nullptr);
    gc_ = ctx(h);
    return gc_;
  }
  // Forgets the change bits, the attribute items and the frame-buffer
  // object's dirty bits raised so far.
  void settle() {
    gc_->changeFlags = 0;
    for (uint32_t& w : gc_->itemPushMasks) w = 0;
    for (ULONG& w : gc_->frameBuffer->fbDirtyFlags) w = 0;
  }
  bool itemMarked(int item) const { return (gc_->itemPushMasks[item - 1] & gc_->pushLevelBit) != 0; }
  int itemsMarked() const {
    int n = 0;
    for (uint32_t w : gc_->itemPushMasks) n += w != 0;
    return n;
  }
  ULONG dirtyOr() const {
    const ULONG* d = gc_->frameBuffer->fbDirtyFlags;
    return d[0] | d[1] | d[2] | d[3];
  }
  FrameBufferObject* fb() const { return gc_->frameBuffer; }
  bool condition(int primitiveClass, uint32_t condition) const {
    return (gc_->renderPath.RenderConditions[primitiveClass] >> condition & 1u) != 0;
  }

  GLContext* gc_ = nullptr;
  std::vector<ULONG_PTR> contexts_;
};

}  // namespace oglt
