// The display driver's swaps and buffer regions on a window's buffers: a swap
// that flips, one that copies (whole or inside the hint rectangles), and
// regions that save a rectangle of a buffer and draw it back.
#include <gtest/gtest.h>

#include "display_driver_fixture.h"

using sim::DisplayError;
using zt::withHeader;

namespace {

// Buffer types of a region.
constexpr ULONG kFrontRegion = 0, kBackRegion = 1, kDepthRegion = 2, kStencilRegion = 3;

class DisplaySwapTest : public zt::DisplayFixture {
 protected:
  void setSetting(const char* name, uint32_t value) {
    m.registry().setDword(m.config().displayDriver.deviceKey, name, value);
  }
  // Fills a buffer of the window with a word per pixel that names the pixel
  // and the buffer: tag in the top byte, then the row from the top, then the column.
  static void paint(std::vector<uint32_t>& plane, int width, uint32_t tag) {
    for (size_t i = 0; i < plane.size(); ++i)
      plane[i] = tag << 24 | static_cast<uint32_t>(i / width) << 8 | static_cast<uint32_t>(i % width);
  }
  static uint32_t word(uint32_t tag, int rowFromTop, int column) {
    return tag << 24 | static_cast<uint32_t>(rowFromTop) << 8 | static_cast<uint32_t>(column);
  }
  int swap(HDC dc, ULONG planes = 1) {
    auto in = withHeader<SwapLayerBuffersEscape>(OGLESC_SWAP_LAYER_BUFFERS);
    in.planeMask = planes;
    return send(dc, in);
  }
  int hint(HDC dc, const Context& c, LONG x, LONG y, LONG w, LONG h) {
    auto in = withHeader<SwapHintEscape>(OGLESC_SWAP_HINT_RECT);
    in.x = x;
    in.y = y;
    in.width = w;
    in.height = h;
    in.driverContextId = c.id;
    in.sharedState = c.reply.sharedState;
    return send(dc, in);
  }
  // One buffer-region escape of the context; the answer in `out`.
  int region(HDC dc, const Context& c, ULONG sub, BufferRegionEscape in, BufferRegionEscape* out = nullptr) {
    in.header = withHeader<BufferRegionEscape>(sub).header;
    in.driverContextId = c.id;
    in.sharedState = c.reply.sharedState;
    BufferRegionEscape answer{};
    const int r = send(dc, in, &answer);
    if (out != nullptr) *out = answer;
    return r;
  }
  ULONG_PTR newRegion(HDC dc, const Context& c, ULONG type) {
    BufferRegionEscape in{}, out{};
    in.bufferType = type;
    if (region(dc, c, OGLESC_NEW_BUFFER_REGION, in, &out) == 0 || out.result == 0) return 0;
    return out.region;
  }
  size_t errors(DisplayError e) const { return driver.log().errorCount(e); }
};

TEST_F(DisplaySwapTest, WithoutSwapCopyTheBuffersAreExchanged) {
  HWND w = makeWindow(0, 0, 4, 3);
  HDC dc = GetDC(w);
  sim::WindowSurface* s = driver.mutableSurface(w);
  paint(s->front, 4, 0xF0);
  paint(s->back, 4, 0xB0);
  ASSERT_EQ(swap(dc), 1);
  EXPECT_EQ(s->front[6], word(0xB0, 1, 2)) << "the drawn frame is in front";
  EXPECT_EQ(s->back[6], word(0xF0, 1, 2)) << "the old front is the new back";
  ASSERT_EQ(swap(dc), 1);
  EXPECT_EQ(s->front[11], word(0xF0, 2, 3));
}

TEST_F(DisplaySwapTest, WithSwapCopyTheBackIsCopiedAndKept) {
  setSetting("SwapCopy", 1);
  HWND w = makeWindow(0, 0, 4, 3);
  HDC dc = GetDC(w);
  sim::WindowSurface* s = driver.mutableSurface(w);
  paint(s->front, 4, 0xF0);
  paint(s->back, 4, 0xB0);
  ASSERT_EQ(swap(dc), 1);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(s->front[i], word(0xB0, i / 4, i % 4)) << i;
    EXPECT_EQ(s->back[i], word(0xB0, i / 4, i % 4)) << i;
  }
}

// Hints are in window coordinates from the lower-left corner: on a window of
// 6 x 4, the hint (1, 0, 2, 1) is the bottom row's columns 1 and 2, which is
// row 3 from the top.
TEST_F(DisplaySwapTest, HintsLimitTheCopyToTheirRectanglesUntilTheSwap) {
  setSetting("SwapCopy", 1);
  HWND w = makeWindow(40, 30, 6, 4);  // away from the screen's origin: hints are window pixels
  HDC dc = GetDC(w);
  auto c = makeContext(dc);
  sim::WindowSurface* s = driver.mutableSurface(w);
  paint(s->front, 6, 0xF0);
  paint(s->back, 6, 0xB0);
  ASSERT_EQ(hint(dc, c, 1, 0, 2, 1), 1);
  ASSERT_EQ(hint(dc, c, 4, 2, 5, 5), 1);  // reaches past the top right: clipped to columns 4-5, rows 0-1 from the top
  ASSERT_EQ(swap(dc), 1);
  const auto copied = [](int row, int col) { return (row == 3 && (col == 1 || col == 2)) || (row <= 1 && col >= 4); };
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 6; ++col)
      EXPECT_EQ(s->front[row * 6 + col], word(copied(row, col) ? 0xB0 : 0xF0, row, col)) << row << "," << col;
  EXPECT_TRUE(driver.contexts()[0].swapHints.empty()) << "a swap takes the hints";
  // The next swap has no hints: the whole back buffer is copied.
  ASSERT_EQ(swap(dc), 1);
  EXPECT_EQ(s->front[0], word(0xB0, 0, 0));
  EXPECT_EQ(s->front[23], word(0xB0, 3, 5));
}

TEST_F(DisplaySwapTest, WhatASwapLeavesAlone) {
  HWND single = makeWindow(0, 0, 4, 4, 4);  // format 4 is single-buffered
  HWND overlay = makeWindow(10, 10, 4, 4, 8);
  HWND none = windows.createWindow(20, 20, 4, 4);
  sim::WindowSurface* s = driver.mutableSurface(single);
  ASSERT_FALSE(s->doubleBuffered);
  s->front[3] = 0x12345678;
  EXPECT_EQ(swap(GetDC(single)), 1);
  EXPECT_EQ(s->front[3], 0x12345678u) << "a single-buffered window shows what was drawn";
  sim::WindowSurface* o = driver.mutableSurface(overlay);
  o->back[0] = 0xB;
  o->front[0] = 0xF;
  EXPECT_EQ(swap(GetDC(overlay), 0x2), 1) << "the overlay plane alone: nothing to swap";
  EXPECT_EQ(o->front[0], 0xFu);
  EXPECT_EQ(swap(GetDC(none)), 0) << "a window without buffers cannot swap";
  EXPECT_EQ(errors(DisplayError::BadPixelFormat), 1u);
}

// A front-buffer region saves a rectangle and draws it back where it was or
// elsewhere; the rectangle is in window coordinates from the lower-left.
TEST_F(DisplaySwapTest, RegionsSaveAndRestoreAWindowsPixels) {
  setSetting("SwapCopy", 1);
  setSetting("DualPlanes", 1);
  HWND w = makeWindow(40, 30, 8, 6);  // away from the screen's origin: rectangles are window pixels
  HDC dc = GetDC(w);
  auto c = makeContext(dc);
  BufferRegionEscape out{};
  ASSERT_EQ(region(dc, c, OGLESC_BUFFER_REGION_ENABLED, {}, &out), 1);
  EXPECT_EQ(out.result, 1u);
  const ULONG_PTR front = newRegion(dc, c, kFrontRegion);
  ASSERT_NE(front, 0u);
  sim::WindowSurface* s = driver.mutableSurface(w);
  paint(s->front, 8, 0xF0);

  BufferRegionEscape rect{};
  rect.region = front;
  rect.x = 2;  // columns 2-4, rows 1-2 from the bottom: rows 4 and 3 from the top
  rect.y = 1;
  rect.width = 3;
  rect.height = 2;
  rect.destX = 2;  // drawn back where it was
  rect.destY = 1;
  ASSERT_EQ(region(dc, c, OGLESC_READ_BUFFER_REGION, rect), 1);
  std::fill(s->front.begin(), s->front.end(), 0u);
  ASSERT_EQ(region(dc, c, OGLESC_DRAW_BUFFER_REGION, rect), 1);
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 8; ++col) {
      const bool saved = (row == 3 || row == 4) && col >= 2 && col <= 4;
      EXPECT_EQ(s->front[row * 8 + col], saved ? word(0xF0, row, col) : 0u) << row << "," << col;
    }

  // A piece of the saved rectangle (its top right pixel, window (4, 2)) drawn at
  // (0, 5), the top left pixel of the window.
  std::fill(s->front.begin(), s->front.end(), 0u);
  BufferRegionEscape part = rect;
  part.x = 4;
  part.y = 2;
  part.width = 2;  // the column right of it was never saved and is not drawn
  part.height = 1;
  part.destX = 0;
  part.destY = 5;
  ASSERT_EQ(region(dc, c, OGLESC_DRAW_BUFFER_REGION, part), 1);
  EXPECT_EQ(s->front[0], word(0xF0, 3, 4));
  EXPECT_EQ(s->front[1], 0u);

  ASSERT_EQ(region(dc, c, OGLESC_DELETE_BUFFER_REGION, rect), 1);
  EXPECT_EQ(driver.bufferRegionCount(), 0u);
  EXPECT_EQ(region(dc, c, OGLESC_DRAW_BUFFER_REGION, rect), 0) << "a deleted region";
  EXPECT_EQ(errors(DisplayError::UnknownRegion), 1u);
}

TEST_F(DisplaySwapTest, DepthAndStencilRegions) {
  setSetting("SwapCopy", 1);
  setSetting("DualPlanes", 1);
  HWND w = makeWindow(0, 0, 4, 4);  // format 1: depth and stencil
  HDC dc = GetDC(w);
  auto c = makeContext(dc);
  sim::WindowSurface* s = driver.mutableSurface(w);
  const ULONG_PTR depth = newRegion(dc, c, kDepthRegion);
  const ULONG_PTR stencil = newRegion(dc, c, kStencilRegion);
  ASSERT_NE(depth, 0u);
  ASSERT_NE(stencil, 0u);
  EXPECT_NE(depth, stencil);
  s->depth[12] = 0x123456;  // window (0, 0)
  s->stencil[12] = 9;
  BufferRegionEscape rect{};
  rect.width = 1;
  rect.height = 1;
  rect.region = depth;
  ASSERT_EQ(region(dc, c, OGLESC_READ_BUFFER_REGION, rect), 1);
  rect.region = stencil;
  ASSERT_EQ(region(dc, c, OGLESC_READ_BUFFER_REGION, rect), 1);
  s->depth[12] = 0;
  s->stencil[12] = 0;
  rect.destX = 3;  // to window (3, 3): the top right pixel
  rect.destY = 3;
  ASSERT_EQ(region(dc, c, OGLESC_DRAW_BUFFER_REGION, rect), 1);
  rect.region = depth;
  ASSERT_EQ(region(dc, c, OGLESC_DRAW_BUFFER_REGION, rect), 1);
  EXPECT_EQ(s->depth[3], 0x123456u);
  EXPECT_EQ(s->stencil[3], 9u);
  EXPECT_EQ(s->front[3], 0u) << "a depth region draws into the depth buffer only";
}

TEST_F(DisplaySwapTest, RegionsNeedTheSettingsAndTheBuffer) {
  const struct {
    uint32_t swapCopy, dualPlanes;
    bool enabled;
  } rows[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {1, 1, true}};
  HWND w = makeWindow(0, 0, 4, 4, 3);  // format 3: double-buffered, no depth or stencil
  HDC dc = GetDC(w);
  auto c = makeContext(dc);
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "SwapCopy " << r.swapCopy << " DualPlanes " << r.dualPlanes);
    setSetting("SwapCopy", r.swapCopy);
    setSetting("DualPlanes", r.dualPlanes);
    BufferRegionEscape out{};
    ASSERT_EQ(region(dc, c, OGLESC_BUFFER_REGION_ENABLED, {}, &out), 1);
    EXPECT_EQ(out.result, r.enabled ? 1u : 0u);
    const ULONG_PTR back = newRegion(dc, c, kBackRegion);
    EXPECT_EQ(back != 0, r.enabled);
    if (back != 0) {
      BufferRegionEscape del{};
      del.region = back;
      EXPECT_EQ(region(dc, c, OGLESC_DELETE_BUFFER_REGION, del), 1);
    }
  }
  EXPECT_EQ(newRegion(dc, c, kDepthRegion), 0u) << "the window has no depth buffer";
  BufferRegionEscape bad{}, out{};
  bad.bufferType = 4;
  EXPECT_EQ(region(dc, c, OGLESC_NEW_BUFFER_REGION, bad, &out), 0);
  EXPECT_EQ(out.region, 0u);
  EXPECT_EQ(errors(DisplayError::BadRegionType), 1u);
  EXPECT_EQ(driver.bufferRegionCount(), 0u);
}

TEST_F(DisplaySwapTest, RegionRequestsAreChecked) {
  setSetting("SwapCopy", 1);
  setSetting("DualPlanes", 1);
  HWND w = makeWindow(0, 0, 16, 16);
  HDC dc = GetDC(w);
  auto a = makeContext(dc);
  auto b = makeContext(dc);
  const ULONG_PTR r = newRegion(dc, a, kFrontRegion);
  ASSERT_NE(r, 0u);
  const struct {
    LONG x, y, width, height;
    int result;
    const char* shows;
  } rows[] = {
      {0, 0, -1, 4, 0, "negative width"},
      {0, 0, 4, -1, 0, "negative height"},
      {0, 0, 8193, 1, 0, "wider than any screen"},
      {INT32_MAX, INT32_MAX, 8, 8, 1, "x + width passes the largest LONG: nothing inside, nothing read"},
      {-4, -4, 8, 8, 1, "partly outside the window"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shows);
    BufferRegionEscape in{};
    in.region = r;
    in.x = row.x;
    in.y = row.y;
    in.width = row.width;
    in.height = row.height;
    EXPECT_EQ(region(dc, a, OGLESC_READ_BUFFER_REGION, in), row.result);
    EXPECT_EQ(region(dc, a, OGLESC_DRAW_BUFFER_REGION, in), row.result);
  }
  EXPECT_EQ(errors(DisplayError::BadRectangle), 6u);
  BufferRegionEscape in{};
  in.region = r;
  EXPECT_EQ(region(dc, b, OGLESC_DELETE_BUFFER_REGION, in), 0) << "another context's region";
  in.region = r + 1;
  EXPECT_EQ(region(dc, a, OGLESC_DELETE_BUFFER_REGION, in), 0) << "never made";
  EXPECT_EQ(errors(DisplayError::UnknownRegion), 2u);
  Context stranger = a;
  ++stranger.id;
  EXPECT_EQ(newRegion(dc, stranger, kFrontRegion), 0u);
  EXPECT_EQ(errors(DisplayError::UnknownContext), 1u);

  // Deleting the context deletes its regions.
  EXPECT_EQ(driver.bufferRegionCount(), 1u);
  auto del = withHeader<DeleteContextEscape>(OGLESC_DELETE_CONTEXT);
  del.driverContextId = a.id;
  del.sharedState = a.reply.sharedState;
  del.driverWord = a.reply.driverWord;
  HDC own = CreateDCA("display", nullptr, nullptr, nullptr);
  EXPECT_EQ(send(own, del), 1);
  EXPECT_EQ(driver.bufferRegionCount(), 0u);
  DeleteDC(own);
}

}  // namespace
