// The exported swap: what the current context queued for its window reaches
// the board before the swap, and nothing is sent first for another window.
#include <gtest/gtest.h>

#include "current_context_fixture.h"
#include "oglnt/escape_records.h"
#include "oglnt/swap_buffers.h"

namespace oglt {
namespace {

class SwapBuffersTest : public CurrentContextTest {
 protected:
  std::vector<uint32_t> subFunctions() {
    std::vector<uint32_t> v;
    for (const auto& e : m.display().log().escapes) v.push_back(e.subFunction);
    return v;
  }
  static void queueTriangle() {
    glBegin(GL_TRIANGLES);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.0f, 0.5f);
    glEnd();
  }
  uint64_t triangles() { return m.display().engineLog().count(sim::PrimitiveKind::Triangle); }
};

TEST_F(SwapBuffersTest, WhatTheContextQueuedIsDrawnBeforeTheSwap) {
  queueTriangle();
  m.display().clearLog();
  const uint64_t before = triangles();
  ASSERT_TRUE(DrvSwapLayerBuffers(dc, WGL_SWAP_MAIN_PLANE));
  EXPECT_EQ(triangles(), before + 1) << "the triangle reached the board";
  const std::vector<uint32_t> subs = subFunctions();
  ASSERT_GE(subs.size(), 2u);
  EXPECT_EQ(subs.front(), OGLESC_SUBMIT_DMA) << "the DMA buffer goes out first";
  EXPECT_EQ(subs.back(), OGLESC_SWAP_LAYER_BUFFERS);
}

TEST_F(SwapBuffersTest, AnotherWindowsSwapSendsNothingFirst) {
  HWND other = m.windows().createWindow(100, 100, 16, 16);
  HDC otherDc = GetDC(other);
  ASSERT_TRUE(SetPixelFormat(otherDc, 1, nullptr));
  queueTriangle();
  m.display().clearLog();
  const uint64_t before = triangles();
  EXPECT_TRUE(DrvSwapLayerBuffers(otherDc, WGL_SWAP_MAIN_PLANE));
  EXPECT_EQ(subFunctions(), std::vector<uint32_t>{OGLESC_SWAP_LAYER_BUFFERS});
  EXPECT_EQ(triangles(), before) << "the triangle still waits";
  glFinish();
  EXPECT_EQ(triangles(), before + 1);
  ReleaseDC(other, otherDc);
}

// The system library's SwapBuffers reaches the driver's swap (the driver has
// no whole-window swap of its own) and so drains as well.
TEST_F(SwapBuffersTest, TheSystemLibrarySwapsThroughTheDriver) {
  queueTriangle();
  m.display().clearLog();
  ASSERT_TRUE(SwapBuffers(dc));
  const std::vector<uint32_t> subs = subFunctions();
  ASSERT_FALSE(subs.empty());
  EXPECT_EQ(subs.front(), OGLESC_SUBMIT_DMA);
  EXPECT_EQ(subs.back(), OGLESC_SWAP_LAYER_BUFFERS);
}

}  // namespace
}  // namespace oglt
