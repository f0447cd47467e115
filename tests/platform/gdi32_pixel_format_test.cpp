// Pixel formats as an application finds them through gdi32.
#include <gtest/gtest.h>

#include <cstring>

#include "gdi32/gdi32.h"
#include "gdi32/pixel_format_table.h"
#include "machine/machine.h"
#include "user32/user32.h"
#include "user32/window_system.h"

namespace {

// Holds the gdi32 pixel format calls to a table of nine expected formats. The table drives the
// describe test row by row, while the other tests cover a short buffer, the one format a window
// may hold, and the overlay plane descriptor. Each test gets its own fixture and so its own
// simulated machine, which means windows and armed faults never carry over to the next test.
struct FormatCase {
  // One-based index passed to DescribePixelFormat; 0 and 10 lie just outside the table and must be
  // refused.
  int format;
  BYTE type;
  bool doubleBuffered;
  BYTE colorBits, accumBits, depthBits, stencilBits;
  int overlays;
};

// What an application choosing a format finds, format by format.
constexpr FormatCase kFormats[] = {
    {1, PFD_TYPE_RGBA, true, 32, 64, 24, 4, 0},  // the full RGBA format
    {2, PFD_TYPE_RGBA, true, 32, 64, 24, 0, 0},
    {3, PFD_TYPE_RGBA, true, 32, 0, 0, 0, 0},
    {4, PFD_TYPE_RGBA, false, 32, 64, 24, 4, 0},  // single-buffered
    {5, PFD_TYPE_RGBA, false, 32, 0, 24, 0, 0},
    {6, PFD_TYPE_COLORINDEX, true, 8, 0, 24, 4, 0},  // colour index
    {7, PFD_TYPE_COLORINDEX, false, 8, 0, 24, 0, 0},
    {8, PFD_TYPE_RGBA, true, 32, 64, 24, 4, 1},  // with one overlay plane
    {9, PFD_TYPE_RGBA, false, 32, 0, 24, 0, 1},
};

class PixelFormatTest : public ::testing::Test {
 protected:
  sim::Machine m;
  // Must stay declared after m, because members initialise in declaration order and this one is
  // looked up in m.
  sim::WindowSystem& ws = m.part<sim::WindowSystem>();
};

TEST_F(PixelFormatTest, DescribesEveryFormatOfTheTable) {
  HDC dc = GetDC(nullptr);
  // With no buffer the call only reports the highest index, 9; successful calls below return that
  // same number, not the format asked for.
  ASSERT_EQ(DescribePixelFormat(dc, 1, 0, nullptr), static_cast<int>(std::size(kFormats)));
  for (const auto& c : kFormats) {
    SCOPED_TRACE(c.format);
    // Cleared for each row so that values left from the previous format cannot satisfy a check.
    PIXELFORMATDESCRIPTOR p{};
    ASSERT_EQ(DescribePixelFormat(dc, c.format, sizeof p, &p), static_cast<int>(std::size(kFormats)));
    EXPECT_EQ(p.nSize, sizeof p);
    EXPECT_EQ(p.nVersion, 1);
    EXPECT_TRUE(p.dwFlags & PFD_DRAW_TO_WINDOW);
    EXPECT_TRUE(p.dwFlags & PFD_SUPPORT_OPENGL);
    EXPECT_EQ((p.dwFlags & PFD_DOUBLEBUFFER) != 0, c.doubleBuffered);
    EXPECT_EQ(p.iPixelType, c.type);
    EXPECT_EQ(p.cColorBits, c.colorBits);
    EXPECT_EQ(p.cAccumBits, c.accumBits);
    EXPECT_EQ(p.cDepthBits, c.depthBits);
    EXPECT_EQ(p.cStencilBits, c.stencilBits);
    EXPECT_EQ(p.bReserved & PFD_OVERLAY_COUNT_MASK, c.overlays);
    EXPECT_EQ(p.bReserved >> PFD_UNDERLAY_COUNT_SHIFT, 0);  // the board has no underlays
    if (c.type == PFD_TYPE_RGBA) {
      // Board colour words hold alpha, red, green, blue from the top byte down.
      EXPECT_EQ(p.cRedBits, 8);
      EXPECT_EQ(p.cRedShift, 16);
      EXPECT_EQ(p.cGreenShift, 8);
      EXPECT_EQ(p.cBlueShift, 0);
      EXPECT_EQ(p.cAlphaShift, 24);
    }
    // Only formats 8 and 9 have an overlay, so only they may describe plane 1.
    EXPECT_EQ(sim::layerPlaneDescriptor(c.format, 1).has_value(), c.overlays > 0);
  }
  PIXELFORMATDESCRIPTOR p{};
  EXPECT_EQ(DescribePixelFormat(dc, 0, sizeof p, &p), 0);
  EXPECT_EQ(DescribePixelFormat(dc, static_cast<int>(std::size(kFormats)) + 1, sizeof p, &p), 0);
  ReleaseDC(nullptr, dc);
}

TEST_F(PixelFormatTest, ShortBufferGetsOnlyItsBytes) {
  HDC dc = GetDC(nullptr);
  PIXELFORMATDESCRIPTOR p;
  // The fill pattern marks bytes the call leaves alone.
  std::memset(&p, 0xEE, sizeof p);
  // Eight bytes cover nSize, nVersion and dwFlags; cColorBits sits at offset 9. nSize still
  // reports the full structure.
  ASSERT_GT(DescribePixelFormat(dc, 1, 8, &p), 0);
  EXPECT_EQ(p.nSize, sizeof p);
  EXPECT_EQ(p.cColorBits, 0xEE);  // beyond the 8 bytes asked for
  ReleaseDC(nullptr, dc);
}

TEST_F(PixelFormatTest, SetOncePerWindowAndReadBackThroughAnyOfItsDCs) {
  HWND w = ws.createWindow(0, 0, 100, 100);
  HDC a = GetDC(w);
  EXPECT_EQ(GetPixelFormat(a), 0);
  // Refused indexes must not use up the window's single choice: setting 8 afterwards still
  // succeeds.
  EXPECT_FALSE(SetPixelFormat(a, 0, nullptr));
  EXPECT_FALSE(SetPixelFormat(a, 99, nullptr));
  ASSERT_TRUE(SetPixelFormat(a, 8, nullptr));
  HDC b = GetDC(w);
  EXPECT_EQ(GetPixelFormat(b), 8);
  EXPECT_TRUE(SetPixelFormat(b, 8, nullptr));   // the same format again
  EXPECT_FALSE(SetPixelFormat(b, 1, nullptr));  // a window's format cannot change
  EXPECT_EQ(GetPixelFormat(b), 8);
  HDC display = CreateDCA("display", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetPixelFormat(display), 0);
  EXPECT_FALSE(SetPixelFormat(display, 1, nullptr));  // no window to hold it
  // The count starts when the fault is armed, so earlier calls don't matter and the very next
  // SetPixelFormat fails, once.
  sim::faults().failAfter(sim::WindowCall::SetPixelFormat, 1);
  HWND v = ws.createWindow(0, 0, 10, 10);
  HDC c = GetDC(v);
  EXPECT_FALSE(SetPixelFormat(c, 1, nullptr));
  EXPECT_EQ(GetPixelFormat(c), 0);  // a failed call set nothing
  EXPECT_TRUE(SetPixelFormat(c, 1, nullptr));
  // A failed read returns 0, the same as "no format set", yet the stored format survives for the
  // next read.
  sim::faults().failAfter(sim::WindowCall::GetPixelFormat, 1);
  EXPECT_EQ(GetPixelFormat(c), 0);
  EXPECT_EQ(GetPixelFormat(c), 1);
}

TEST_F(PixelFormatTest, OverlayPlaneIsAnEightBitIndexPlane) {
  auto l = sim::layerPlaneDescriptor(8, 1);
  ASSERT_TRUE(l.has_value());
  EXPECT_EQ(l->nSize, sizeof(LAYERPLANEDESCRIPTOR));
  EXPECT_EQ(l->iPixelType, LPD_TYPE_COLORINDEX);
  EXPECT_EQ(l->cColorBits, 8);
  EXPECT_EQ(l->iLayerPlane, 1);
  EXPECT_TRUE(l->dwFlags & LPD_SUPPORT_OPENGL);
  EXPECT_TRUE(l->dwFlags & LPD_TRANSPARENT);
  // Format 8 has just the one overlay: plane 2 is past it, negative planes would be underlays, and
  // 0 is the main plane.
  EXPECT_FALSE(sim::layerPlaneDescriptor(8, 2).has_value());
  EXPECT_FALSE(sim::layerPlaneDescriptor(8, -1).has_value());
  EXPECT_FALSE(sim::layerPlaneDescriptor(8, 0).has_value());
  EXPECT_FALSE(sim::layerPlaneDescriptor(1, 1).has_value());
}

}  // namespace
