// The window system: windows, device contexts and failing calls.
#include <gtest/gtest.h>

#include <functional>

#include "gdi32/gdi32.h"
#include "machine/machine.h"
#include "user32/user32.h"
#include "user32/window_system.h"

using sim::DcKind;
using sim::WindowCall;

namespace {

// Exercises the simulated window system from both sides: the tests create, move and destroy
// windows through the simulator's own object, then look at the result through the Win32 calls a
// program would make. Both act on the one machine the fixture builds for each test, so a handle
// from one side is valid on the other. Each test ends by checking that no device context is left
// live.
class WindowSystemTest : public ::testing::Test {
 protected:
  sim::Machine m{sim::Machine::Defaults().screenSize(1600, 1200)};
  sim::WindowSystem& ws = m.part<sim::WindowSystem>();
};

TEST_F(WindowSystemTest, WindowsMoveResizeAndMapToTheirDeviceContexts) {
  HWND a = ws.createWindow(10, 20, 300, 200);
  HWND b = ws.createWindow(0, 0, 64, 48);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a, b);
  HDC dcA = GetDC(a);
  HDC dcB = GetDC(b);
  ASSERT_NE(dcA, nullptr);
  EXPECT_EQ(WindowFromDC(dcA), a);
  EXPECT_EQ(WindowFromDC(dcB), b);

  RECT r{};
  ASSERT_TRUE(GetClientRect(a, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 200);
  EXPECT_EQ(ws.windowRect(a)->left, 10);
  // The bottom edge is exclusive: top 20 plus height 200.
  EXPECT_EQ(ws.windowRect(a)->bottom, 220);

  ASSERT_TRUE(ws.moveWindow(a, 100, 50, 640, 480));
  ASSERT_TRUE(GetClientRect(a, &r));
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 480);
  EXPECT_EQ(ws.windowRect(a)->left, 100);
  EXPECT_EQ(ws.windowRect(a)->top, 50);
  EXPECT_EQ(WindowFromDC(dcA), a);  // the DC follows its window

  EXPECT_EQ(ReleaseDC(a, dcA), 1);
  EXPECT_EQ(WindowFromDC(dcA), nullptr);
  EXPECT_EQ(ReleaseDC(a, dcA), 0);  // released twice

  ASSERT_TRUE(ws.destroyWindow(b));
  EXPECT_FALSE(ws.isWindow(b));
  EXPECT_EQ(WindowFromDC(dcB), nullptr);  // its DCs went with it
  EXPECT_FALSE(GetClientRect(b, &r));
  EXPECT_EQ(GetDC(b), nullptr);
  EXPECT_FALSE(ws.moveWindow(b, 0, 0, 1, 1));
  // One device context was released by hand, the other went with its window, so neither may still
  // be counted.
  EXPECT_EQ(ws.liveDcCount(), 0u);
  EXPECT_EQ(ws.createWindow(0, 0, -1, 10), nullptr);
}

TEST_F(WindowSystemTest, DisplayAndScreenDeviceContexts) {
  HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(ws.dc(display)->kind, DcKind::Display);
  EXPECT_EQ(WindowFromDC(display), nullptr);
  EXPECT_EQ(CreateDCA("printer", nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(ReleaseDC(nullptr, display), 0);  // made by CreateDCA: deleted, not released

  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(ws.dc(screen)->kind, DcKind::Screen);
  EXPECT_EQ(WindowFromDC(screen), nullptr);
  // The screen's size comes from the fixture's machine configuration.
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1600);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 1200);
  EXPECT_EQ(GetDeviceCaps(display, BITSPIXEL), 32);
  EXPECT_FALSE(DeleteDC(screen));  // a GetDC device context is released

  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_TRUE(DeleteDC(display));
  EXPECT_FALSE(DeleteDC(display));
  EXPECT_EQ(ws.liveDcCount(), 0u);
}

// Each call fails on the Nth time and works again afterwards, leaving nothing behind.
TEST_F(WindowSystemTest, EveryCallFailsOnRequestByCount) {
  HWND w = ws.createWindow(0, 0, 32, 32);
  struct Case {
    WindowCall call;
    std::function<bool()> succeeds;  // makes the call once; true on success
  };
  // Held through the whole loop, so the live count is 1 after each case, and more would mean that
  // a case leaked.
  HDC keep = GetDC(w);
  const Case cases[] = {
      {WindowCall::CreateDCA,
       [] {
         HDC d = CreateDCA("display", nullptr, nullptr, nullptr);
         // The null test comes first, so a failed creation makes no DeleteDC call.
         return d != nullptr && DeleteDC(d);
       }},
      {WindowCall::GetDC,
       [&] {
         HDC d = GetDC(w);
         return d != nullptr && ReleaseDC(w, d) == 1;
       }},
      {WindowCall::WindowFromDC, [&] { return WindowFromDC(keep) == w; }},
      {WindowCall::GetClientRect,
       [&] {
         RECT r;
         return GetClientRect(w, &r) == TRUE;
       }},
      {WindowCall::ExtEscape, [&] { return ExtEscape(keep, 0x7777, 0, nullptr, 0, nullptr) == 0; }},
      {WindowCall::DescribePixelFormat, [&] { return DescribePixelFormat(keep, 1, 0, nullptr) > 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(sim::windowCallName(c.call));
    // A count of 2 lets the first call through, fails the second and is then used up, so the third
    // works again.
    sim::faults().failAfter(c.call, 2);
    EXPECT_TRUE(c.succeeds());
    EXPECT_FALSE(c.succeeds());
    EXPECT_TRUE(c.succeeds());
    EXPECT_EQ(ws.liveDcCount(), 1u);
  }
  sim::faults().failAfter(WindowCall::ReleaseDC, 1);
  // The failed release must leave the device context live, or the retry on the next line could not
  // return 1.
  EXPECT_EQ(ReleaseDC(w, keep), 0);
  EXPECT_EQ(ReleaseDC(w, keep), 1);
  HDC d = CreateDCA("display", nullptr, nullptr, nullptr);
  sim::faults().failAfter(WindowCall::DeleteDC, 1);
  EXPECT_FALSE(DeleteDC(d));
  EXPECT_TRUE(DeleteDC(d));
  EXPECT_EQ(ws.liveDcCount(), 0u);
}

}  // namespace
