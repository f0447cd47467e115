// The pixel paths' writes and reads on the simulated board: a pixel drawn as a
// point through the pipeline's output lands where it was aimed in its colour
// and one outside the drawable box is not sent; a rectangle of board colour
// words reaches the window bottom row first; a span read gives the window's
// pixels as floats.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "oglnt/board_pixel_writes.h"
#include "oglnt/buffer_records.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/output_engine.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"

namespace {

using frametest::GlSession;

constexpr int kWidth = 64, kHeight = 48;
constexpr ULONG kPointTrigger = 1;           // a point in vertex window 0
constexpr ULONG kFirstWindowOffset = 0x200;  // the first vertex window from the register base

struct Session : GlSession {
  Session() : GlSession(0, 0, kWidth, kHeight) {}
  static GLContext* gc() { return CurrentThreadRecord()->currentContext; }
  // A glBegin/glEnd pair that validates the context for points.
  static void validate() {
    glBegin(GL_POINTS);
    glEnd();
  }
  static ClipVertex pixel(float x, float y, float red, float green, float blue) {
    ClipVertex v{};
    v.x = x, v.y = y, v.z = 0.5f;
    v.red = red, v.green = green, v.blue = blue, v.alpha = 256.0f;
    v.trigger = kPointTrigger;
    v.windowAddress = gc()->registerBase + kFirstWindowOffset;
    return v;
  }
  static ULONG_PTR writePointer() { return reinterpret_cast<ULONG_PTR>(gc()->pipeState->dma.W); }
};

int litPixels(const frametest::Frame& f) {
  int n = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) n += (f.at(x, y)[0] | f.at(x, y)[1] | f.at(x, y)[2]) != 0;
  return n;
}

TEST(BoardPixelWrites, APixelIsDrawnAsAPointThroughTheOutput) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glClear(GL_COLOR_BUFFER_BIT);
  Session::validate();
  ASSERT_EQ(Session::gc()->drawStore, &_cw_StoreRGBTS);
  // Device pixels, rows from the top; colours on the pipeline scale, 256 full (102 of 255 is 102.4).
  ClipVertex v = Session::pixel(10.5f, 20.5f, 256.0f, 102.0f * 256.0f / 255.0f, 0.0f);
  Session::gc()->drawStore(Session::gc(), &v);
  glFinish();
  const frametest::Frame f = s.frame();
  EXPECT_EQ(litPixels(f), 1) << s.engineSummary();
  EXPECT_EQ(f.at(10, 20)[0], 255);
  EXPECT_EQ(f.at(10, 20)[1], 102);
  EXPECT_EQ(f.at(10, 20)[2], 0);
}

TEST(BoardPixelWrites, APixelOutsideTheDrawableBoxIsNotSent) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  Session::validate();
  const WindowBox box = Session::gc()->prepared.drawableBox;
  const struct {
    float x, y;
    bool sent;
  } rows[] = {
      {box.left, box.bottom, true},        {box.right, box.top, true},  // the edges are inside
      {box.right + 0.001f, 10.0f, false},  {box.left - 0.001f, 10.0f, false}, {10.0f, box.top + 0.001f, false},
      {10.0f, box.bottom - 0.001f, false}, {std::nanf(""), 10.0f, false},
  };
  for (const auto& r : rows) {
    ClipVertex v = Session::pixel(r.x, r.y, 256.0f, 256.0f, 256.0f);
    const ULONG_PTR before = Session::writePointer();
    _cw_StoreRGBTS(Session::gc(), &v);
    EXPECT_EQ(Session::writePointer() != before, r.sent) << r.x << ", " << r.y;
  }
  glFinish();
}

TEST(BoardPixelWrites, ARectangleOfBoardWordsStartsAtItsBottomRow) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glClear(GL_COLOR_BUFFER_BIT);
  // Three pixels a row, two rows: alpha, red, green, blue from the top byte.
  const BoardColorWord words[6] = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF000040, 0xFF000050, 0xFF000060};
  Session::gc()->changeFlags = 0;
  _cw_StoreRGBNoZ(Session::gc(), 5, 30, 3, 2, words);
  EXPECT_NE(Session::gc()->changeFlags & CHANGE_SUBMIT, 0u);
  EXPECT_EQ(Session::gc()->frameBuffer->priv->constSourceEnable, 1u) << "switched on again";
  glFinish();
  const frametest::Frame f = s.frame();
  EXPECT_EQ(f.at(5, 30)[0], 0x10) << "the first row is the bottom one";
  EXPECT_EQ(f.at(7, 30)[0], 0x30);
  EXPECT_EQ(f.at(6, 29)[2], 0x50);
  EXPECT_EQ(litPixels(f), 6);
}

TEST(BoardPixelWrites, ASpanIsReadAsFloatsOfTheWindowsPixels) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glClearColor(51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  GLContext* gc = Session::gc();
  std::vector<float> span(4 * 5, -1.0f);
  _cw_readSpan(gc, gc->readBuffer, 3, 4, 5, span.data());
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(span[4 * i + 0], 51 / 255.0f) << i;
    EXPECT_FLOAT_EQ(span[4 * i + 1], 102 / 255.0f) << i;
    EXPECT_FLOAT_EQ(span[4 * i + 2], 153 / 255.0f) << i;
  }
}

}  // namespace
