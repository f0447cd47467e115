// A simulated machine with the OpenGL driver loaded in process and known to
// the system OpenGL library, one 64 x 48 window with pixel format 1, and a
// context made current on it through wglCreateContext and wglMakeCurrent: the
// base of the tests that call the driver's entry points and read the context
// record they change. A derived fixture's SetUp calls this one first and
// returns when it failed.
#pragma once
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "oglnt/driver_exports.h"
#include "oglnt/gl_context.h"
#include "opengl32/opengl32.h"

namespace oglt {

class CurrentContextTest : public ::testing::Test {
 protected:
  CurrentContextTest()
      : m(sim::Machine::Defaults()
              .processors(1)
              .openglDriver(DRIVER_NAME)
              .inProcessModule(DRIVER_NAME, &DllInitialize, vm2oglContextExports())) {}
  void SetUp() override {
    HWND hwnd = m.windows().createWindow(0, 0, 64, 48);
    dc = GetDC(hwnd);
    ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
    rc = wglCreateContext(dc);
    ASSERT_NE(rc, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, rc));
    gc = DriverMachine::record()->currentContext;
    ASSERT_NE(gc, nullptr);
  }
  void TearDown() override {
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(rc));
  }
  DriverMachine m;
  HDC dc = nullptr;
  HGLRC rc = nullptr;
  GLContext* gc = nullptr;
};

}  // namespace oglt
