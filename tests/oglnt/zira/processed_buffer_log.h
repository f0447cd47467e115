// A log of the buffers handed over for processing, kept by the test
// executable's own buffer processing: it completes the attributes as the
// pipeline does, records what a buffer holds, lets the current values follow
// it and resets it, without running any stage. Also a machine with the driver
// and a window whose context is current on the test's thread.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "driver_fixture.h"
#include "oglnt/driver_exports.h"
#include "oglnt/gl_context.h"
#include "opengl32/opengl32.h"

namespace oglt {

struct ProcessedBuffer {
  ULONG mode = 0;
  ULONG flags = 0;                              // the buffer flag word after completion
  bool continued = false;                       // the buffer was cut in the middle of a group
  std::vector<std::array<float, 4>> positions;  // x, y, z, w
  std::vector<std::array<float, 4>> colors;     // red, green, blue, alpha (scaled by 256)
  std::vector<std::array<float, 3>> normals;
  std::vector<std::array<float, 2>> st;
  std::vector<std::array<float, 2>> rq;
  std::vector<bool> edgeFlags;  // the edge-flag values after the edge-flag pass
  std::vector<ULONG> groups;    // the group lengths from the flag words
};

// Every buffer processed since the last clear, the empty ones included.
std::vector<ProcessedBuffer>& processedBuffers();
// The buffers that held vertices.
std::vector<ProcessedBuffer> drawnBuffers();
// Validations that reached the propagation step, with their modes.
std::vector<ULONG>& validations();

class VertexInputTest : public ::testing::Test {
 protected:
  VertexInputTest()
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
    processedBuffers().clear();
    validations().clear();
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
