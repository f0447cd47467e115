// The contexts driven by the system OpenGL library, as an application drives them.
#include "context_fixture.h"
#include "oglnt/driver_exports.h"
#include "oglnt/list_shared_state.h"
#include "opengl32/opengl32.h"

namespace oglt {
namespace {

class WglContextTest : public ::testing::Test {
 protected:
  WglContextTest()
      : m(sim::Machine::Defaults()
              .processors(1)
              .openglDriver(DRIVER_NAME)
              .inProcessModule(DRIVER_NAME, &DllInitialize, vm2oglContextExports())) {}
  void SetUp() override { installTestHooks(); }
  void TearDown() override {
    EXPECT_EQ(CWdContextCount, 0);
    gFrameBufferHooks = BoardFrameBufferHooks();
    gPipelineHooks = BoardPipelineHooks();
  }
  HDC window(LONG w, LONG h) {
    HWND hwnd = m.windows().createWindow(0, 0, w, h);
    HDC dc = GetDC(hwnd);
    EXPECT_TRUE(SetPixelFormat(dc, 1, nullptr));
    return dc;
  }
  DriverMachine m;
};

TEST_F(WglContextTest, CreateMakeCurrentShareAndDelete) {
  HDC dc = window(64, 48);
  HGLRC a = wglCreateContext(dc);
  ASSERT_NE(a, nullptr);
  HGLRC b = wglCreateContext(dc);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(CWdContextCount, 2);
  EXPECT_EQ(m.display().contexts().size(), 2u);
  EXPECT_TRUE(wglShareLists(a, b));
  EXPECT_TRUE(wglMakeCurrent(dc, a));
  ASSERT_NE(DriverMachine::record(), nullptr);
  ASSERT_NE(DriverMachine::record()->currentContext, nullptr);
  EXPECT_EQ(DriverMachine::record()->currentContext->dl.listShared->refCount, 2);
  EXPECT_EQ(wglGetCurrentContext(), a);
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(DriverMachine::record()->currentContext, nullptr);
  EXPECT_TRUE(wglDeleteContext(a));
  EXPECT_TRUE(wglDeleteContext(b));
  EXPECT_EQ(m.display().contexts().size(), 0u);
}

// The functions the driver exports, by name: the context functions, then the
// layer-plane and swap functions; the system library makes every context
// through DrvCreateLayerContext and swaps through DrvSwapLayerBuffers (the
// driver has no whole-window swap of its own).
TEST(DriverExports, TheContextLayerAndSwapFunctionsByName) {
  std::vector<std::string> names;
  for (const DriverExport& e : vm2oglContextExports()) {
    EXPECT_NE(e.second, nullptr) << e.first;
    names.push_back(e.first);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"DrvValidateVersion", "DrvSetCallbackProcs", "DrvCreateLayerContext",
                                             "DrvSetContext", "DrvReleaseContext", "DrvDeleteContext", "DrvShareLists",
                                             "DrvCopyContext", "DrvGetProcAddress", "DrvDescribeLayerPlane",
                                             "DrvGetLayerPaletteEntries", "DrvSetLayerPaletteEntries",
                                             "DrvRealizeLayerPalette", "DrvSwapLayerBuffers"}));
}

}  // namespace
}  // namespace oglt
