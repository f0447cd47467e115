// The swap-hint and buffer-region procedures against the display driver: what
// each sends, what the settings let the display driver carry out, the drain
// before a region read or draw, and nothing at all without a current context.
#include <gtest/gtest.h>

#include "current_context_fixture.h"
#include "oglnt/escape_records.h"
#include "oglnt/extension_procs.h"

namespace oglt {
namespace {

// Runs the extension procedures with a context current on the fixture's window, and reads the
// outcome from the simulated display driver: its escape log, its count of live regions and the
// pixels of its window surface.
class ExtensionProcTest : public CurrentContextTest {
 protected:
  // Writes under the display driver's device key in the simulated registry. One test changes
  // values between calls with the context still current, so a changed setting has to show in the
  // very next answer.
  void setSetting(const char* name, uint32_t value) {
    m.machine.registry().setDword(m.machine.config().displayDriver.deviceKey, name, value);
  }
  // Both settings are needed: the table in RegionsAreAnsweredAsTheSettingsEnableThem shows that
  // either one alone leaves regions off.
  void enableRegions() {
    setSetting("SwapCopy", 1);
    setSetting("DualPlanes", 1);
  }
  // Reduces the escape log to its sub-function numbers in the order sent. Clear the log first, or
  // the escapes of earlier steps are included.
  std::vector<uint32_t> subFunctions() {
    std::vector<uint32_t> v;
    for (const auto& e : m.display().log().escapes) v.push_back(e.subFunction);
    return v;
  }
  // Leaves a finished triangle queued without a flush, so that a following drain has something to
  // submit.
  static void queueTriangle() {
    glBegin(GL_TRIANGLES);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.0f, 0.5f);
    glEnd();
  }
  const sim::WindowSurface& surface() { return *m.display().surface(WindowFromDC(dc)); }
};

TEST_F(ExtensionProcTest, TheSwapHintReachesTheDisplayDriverForTheContext) {
  auto hint = reinterpret_cast<PFNGLADDSWAPHINTRECTWINPROC>(
      reinterpret_cast<void (*)()>(wglGetProcAddress("glAddSwapHintRectWIN")));
  ASSERT_NE(hint, nullptr);
  hint(1, 2, 3, 4);
  const auto contexts = m.display().contexts();
  ASSERT_EQ(contexts.size(), 1u);
  ASSERT_EQ(contexts[0].swapHints.size(), 1u);
  const RECT r = contexts[0].swapHints[0];
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 2);
  // The procedure takes x, y, width and height, while the driver holds edges: 1 + 3 gives right 4,
  // and 2 + 4 gives bottom 6.
  EXPECT_EQ(r.right, 4);
  EXPECT_EQ(r.bottom, 6);
}

TEST_F(ExtensionProcTest, RegionsAreAnsweredAsTheSettingsEnableThem) {
  const struct {
    uint32_t swapCopy, dualPlanes;
    bool enabled;
  } rows[] = {{0, 0, false}, {1, 0, false}, {0, 1, false}, {1, 1, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "SwapCopy " << r.swapCopy << " DualPlanes " << r.dualPlanes);
    setSetting("SwapCopy", r.swapCopy);
    setSetting("DualPlanes", r.dualPlanes);
    EXPECT_EQ(glBufferRegionEnabled(), r.enabled ? 1u : 0u);
    const GLuint region = glNewBufferRegion(GL_KTX_BACK_REGION);
    EXPECT_EQ(region != 0, r.enabled);
    // Deleting inside the loop is what lets the count after it be zero.
    if (region != 0) glDeleteBufferRegion(region);
  }
  EXPECT_EQ(m.display().bufferRegionCount(), 0u);
  // The last row left both settings on, so the zeros from here on come from the forced answers and
  // not from the settings.
  m.display().failSubFunction(OGLESC_BUFFER_REGION_ENABLED, 1);
  EXPECT_EQ(glBufferRegionEnabled(), 0u) << "a failed escape";
  m.display().failSubFunction(OGLESC_NEW_BUFFER_REGION, 1, 1);  // success, but nothing made
  EXPECT_EQ(glNewBufferRegion(GL_KTX_BACK_REGION), 0u);
}

// The context draws into the back buffer: a region saves a rectangle of it
// and draws it back over a later clear. The rectangle is in window
// coordinates from the lower-left corner of the 64 x 48 window.
TEST_F(ExtensionProcTest, ARegionSavesAndRestoresTheWindowsPixels) {
  enableRegions();
  const GLuint region = glNewBufferRegion(GL_KTX_BACK_REGION);
  ASSERT_NE(region, 0u);
  // kColour drops the top byte of a stored pixel, which is no part of the colour compared.
  constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kColour = 0xFFFFFF;
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glReadBufferRegion(region, 8, 4, 16, 10);  // the clear reaches the board first
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Source and destination corner are both (8, 4), so the saved red lands exactly where it was
  // read.
  glDrawBufferRegion(region, 8, 4, 16, 10, 8, 4);
  glFinish();
  const sim::WindowSurface& s = surface();
  for (int row = 0; row < 48; ++row)
    for (int col = 0; col < 64; ++col) {
      // The surface is stored from the top row down. The region's y of 4 to 13 is therefore rows
      // 43 to 34, and its columns are 8 to 23.
      const int y = 47 - row;  // from the bottom
      const bool restored = col >= 8 && col < 24 && y >= 4 && y < 14;
      ASSERT_EQ(s.back[row * 64 + col] & kColour, restored ? kRed : kBlue) << col << "," << y;
    }
  glDeleteBufferRegion(region);
  EXPECT_EQ(m.display().bufferRegionCount(), 0u);
}

TEST_F(ExtensionProcTest, ARegionReadOrDrawDrainsFirst) {
  enableRegions();
  const GLuint region = glNewBufferRegion(GL_KTX_FRONT_REGION);
  ASSERT_NE(region, 0u);
  const struct {
    const char* shows;
    void (*call)(GLuint);
    std::vector<uint32_t> after;  // what follows the submission
  } rows[] = {
      {"a read", [](GLuint r) { glReadBufferRegion(r, 0, 0, 4, 4); }, {OGLESC_READ_BUFFER_REGION}},
      {"a draw", [](GLuint r) { glDrawBufferRegion(r, 0, 0, 4, 4, 2, 2); }, {OGLESC_DRAW_BUFFER_REGION}},
      {"a draw of width 0: drained, not sent", [](GLuint r) { glDrawBufferRegion(r, 0, 0, 0, 4, 2, 2); }, {}},
      {"a draw of height 0: drained, not sent", [](GLuint r) { glDrawBufferRegion(r, 0, 0, 4, 0, 2, 2); }, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.shows);
    queueTriangle();
    // Cleared after the triangle is queued, so the log holds just what the region call itself
    // causes.
    m.display().clearLog();
    r.call(region);
    // The submission has to come first: an escape that overtook the queued triangle would copy or
    // overwrite pixels before the triangle was drawn.
    std::vector<uint32_t> expect{OGLESC_SUBMIT_DMA};
    expect.insert(expect.end(), r.after.begin(), r.after.end());
    EXPECT_EQ(subFunctions(), expect);
  }
  glDeleteBufferRegion(region);
}

TEST_F(ExtensionProcTest, WithoutACurrentContextEachDoesNothing) {
  enableRegions();
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  // Regions are enabled above and the log is emptied after the context is let go, so neither the
  // settings nor the escapes of unbinding can explain the results below.
  m.display().clearLog();
  glAddSwapHintRectClient(0, 0, 4, 4);
  EXPECT_EQ(glNewBufferRegion(GL_KTX_FRONT_REGION), 0u);
  glDeleteBufferRegion(1);
  glReadBufferRegion(1, 0, 0, 4, 4);
  glDrawBufferRegion(1, 0, 0, 4, 4, 0, 0);
  EXPECT_EQ(glBufferRegionEnabled(), 0u);
  EXPECT_TRUE(m.display().log().escapes.empty());
}

}  // namespace
}  // namespace oglt
