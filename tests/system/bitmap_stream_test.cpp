// What the board is told to draw for glBitmap, read from the display
// driver's decoded stream: the colour packet and the tile packets of a bitmap
// wholly inside the window, the points of one that crosses its edge, nothing
// for an invalid raster position, a zero-height viewport or the feedback and
// selection modes, the moves of the raster position in every case, and a
// bitmap whose tiles need more than one DMA buffer. Expected words are worked
// out by hand from the tile layout: a tile is one byte column of up to eight
// image rows, bottom row first, its top row in the last byte, at the screen
// row of its top row (rows grow downwards). The render modes, whose commands
// have no body yet, are set through the context's flag words as glRenderMode
// sets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "displaydrv/display_driver.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"

namespace {

using sim::BoardRegisterBlock;

constexpr uint32_t kVertexKind = 0x80;
constexpr uint32_t kTileControl = 0x01000872;  // the control word with no pixel skipped at the left
constexpr uint32_t kTriggerKindMask = 0x3;     // the low bits of a trigger word: what it draws
constexpr uint32_t kPointTrigger = 1;
constexpr uint32_t kTriggerRegister = 15;

float asFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

struct Session : frametest::GlSession {
  explicit Session(int w = 64, int h = 48, uint32_t dmaBytes = 0)
      : GlSession(0, 0, w, h, dmaBytes), width(w), height(h) {}
  int width, height;
  const sim::DisplayLog& log() { return machine().part<sim::DisplayDriver>().log(); }
  static GLContext* gc() { return CurrentThreadRecord()->currentContext; }
  void ortho() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  std::vector<sim::DecodedPacket> ofBlock(BoardRegisterBlock b) {
    std::vector<sim::DecodedPacket> out;
    for (const auto& p : log().packets)
      if (p.block == b) out.push_back(p);
    return out;
  }
  // The point packets: window x and y of each full packet whose trigger draws a point.
  std::vector<std::pair<float, float>> points() {
    std::vector<std::pair<float, float>> out;
    for (const auto& p : log().packets) {
      if (p.kind != kVertexKind || p.data.size() < 4 || p.firstRegister == kTriggerRegister) continue;
      const size_t n = p.data.size();
      if ((p.data.back() & kTriggerKindMask) == kPointTrigger)
        out.emplace_back(asFloat(p.data[n - 4]), asFloat(p.data[n - 3]));
    }
    return out;
  }
  std::array<float, 4> rasterPosition() {
    std::array<float, 4> v{};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, v.data());
    return v;
  }
  bool rasterValid() {
    GLboolean b = GL_FALSE;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &b);
    return b == GL_TRUE;
  }
};

// Rows of `width` pixels in memory on the default unpack alignment of 4.
int rowBytes(int width) { return ((width + 7) / 8 + 3) / 4 * 4; }

TEST(BitmapStream, ABitmapInsideIsOneColourPacketAndItsTiles) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  glColor3f(1.0f, 0.5f, 0.0f);
  glRasterPos2i(20, 10);
  // 10 x 12: two byte columns (8 pixels, then 2), two row groups (8 rows, then 4).
  const int stride = rowBytes(10);
  std::vector<GLubyte> image(static_cast<size_t>(stride * 12), 0);
  for (int r = 0; r < 12; ++r) {
    image[static_cast<size_t>(r * stride)] = static_cast<GLubyte>(0x80 | r);
    image[static_cast<size_t>(r * stride + 1)] = 0xC0;
  }
  s.log();
  glBitmap(10, 12, 0.0f, 0.0f, 11.0f, -2.0f, image.data());
  glFinish();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(s.log().errors.empty());

  const auto colours = s.ofBlock(BoardRegisterBlock::BitmapColor);
  ASSERT_EQ(colours.size(), 1u);
  // 255 x 1.0, 255 x 0.5 = 127.5 rounded up, 0: red, green, blue below alpha 0.
  EXPECT_EQ(colours[0].data[0], 0x00FF8000u);

  // GL row 10 is screen row 48 - 1 - 10 = 37: the image's bottom row.
  auto row = [](int r) { return static_cast<uint32_t>(0x80 | r); };
  const uint32_t lowGroup0 = row(0) | row(1) << 8 | row(2) << 16 | row(3) << 24;
  const uint32_t highGroup0 = row(4) | row(5) << 8 | row(6) << 16 | row(7) << 24;
  const uint32_t highGroup1 = row(8) | row(9) << 8 | row(10) << 16 | row(11) << 24;
  const uint32_t twoPixels = 0xC0C0C0C0;
  const std::vector<std::vector<uint32_t>> expected = {
      {lowGroup0, highGroup0, 30u << 16 | 20, 7u << 16 | 7, kTileControl},
      {twoPixels, twoPixels, 30u << 16 | 28, 7u << 16 | 1, kTileControl},
      {0, highGroup1, 26u << 16 | 20, 3u << 16 | 7, kTileControl},
      {0, twoPixels, 26u << 16 | 28, 3u << 16 | 1, kTileControl},
  };
  const auto tiles = s.ofBlock(BoardRegisterBlock::BitmapTile);
  ASSERT_EQ(tiles.size(), expected.size());
  for (size_t k = 0; k < tiles.size(); ++k) EXPECT_EQ(tiles[k].data, expected[k]) << "tile " << k;

  // The raster position moved by (11, -2).
  const auto p = s.rasterPosition();
  EXPECT_NEAR(p[0], 20.063f + 11.0f, 1e-4);
  EXPECT_NEAR(p[1], 10.001f - 2.0f, 1e-4);
}

TEST(BitmapStream, EmptyTilesSendNothingAndThePositionStillMoves) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  glRasterPos2i(5, 5);
  const std::vector<GLubyte> blank(static_cast<size_t>(rowBytes(16) * 16), 0);
  glBitmap(16, 16, 0.0f, 0.0f, 3.0f, 4.0f, blank.data());
  glFinish();
  EXPECT_EQ(s.ofBlock(BoardRegisterBlock::BitmapColor).size(), 1u);
  EXPECT_TRUE(s.ofBlock(BoardRegisterBlock::BitmapTile).empty());
  const auto p = s.rasterPosition();
  EXPECT_NEAR(p[0], 8.063f, 1e-4);
  EXPECT_NEAR(p[1], 9.001f, 1e-4);
}

// An invalid raster position: nothing drawn and no move. A zero-height
// viewport keeps the raster position valid but makes the bitmap's place not
// a number: nothing drawn, and the position moves. In feedback and
// selection modes nothing is drawn and the position moves.
TEST(BitmapStream, NothingDrawnWhereNothingCanBe) {
  const std::vector<GLubyte> ones(static_cast<size_t>(rowBytes(8) * 8), 0xFF);
  {
    SCOPED_TRACE("invalid raster position");
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho();
    glRasterPos2i(-5, 5);
    ASSERT_FALSE(s.rasterValid());
    const auto before = s.rasterPosition();
    glBitmap(8, 8, 0.0f, 0.0f, 10.0f, 10.0f, ones.data());
    glFinish();
    EXPECT_TRUE(s.ofBlock(BoardRegisterBlock::BitmapColor).empty());
    EXPECT_TRUE(s.ofBlock(BoardRegisterBlock::BitmapTile).empty());
    EXPECT_EQ(s.rasterPosition(), before);
  }
  {
    SCOPED_TRACE("zero-height viewport");
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho();
    glViewport(0, 0, 64, 0);
    glRasterPos2i(10, 0);
    ASSERT_TRUE(s.rasterValid());
    const auto before = s.rasterPosition();
    glBitmap(8, 8, 0.0f, 0.0f, 5.0f, 3.0f, ones.data());
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(s.ofBlock(BoardRegisterBlock::BitmapColor).empty());
    EXPECT_TRUE(s.ofBlock(BoardRegisterBlock::BitmapTile).empty());
    EXPECT_TRUE(s.points().empty());
    const auto after = s.rasterPosition();
    EXPECT_NEAR(after[0], before[0] + 5.0f, 1e-4);
    EXPECT_NEAR(after[1], before[1] + 3.0f, 1e-4);
  }
  for (const ContextFlag mode : {CF_FEEDBACK, CF_SELECTION}) {
    SCOPED_TRACE(mode.bit == CF_FEEDBACK.bit ? "feedback mode" : "selection mode");
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho();
    glRasterPos2i(10, 10);
    setFlag(Session::gc(), mode);
    glBitmap(8, 8, 0.0f, 0.0f, 2.0f, 1.0f, ones.data());
    clearFlag(Session::gc(), mode);
    glFinish();
    EXPECT_TRUE(s.ofBlock(BoardRegisterBlock::BitmapColor).empty());
    EXPECT_TRUE(s.ofBlock(BoardRegisterBlock::BitmapTile).empty());
    const auto p = s.rasterPosition();
    EXPECT_NEAR(p[0], 12.063f, 1e-4);
    EXPECT_NEAR(p[1], 11.001f, 1e-4);
  }
}

// A bitmap that crosses the window's bottom edge is drawn point by point: the
// rows on the window's rows, every set bit one point.
TEST(BitmapStream, ABitmapAcrossTheBottomEdgeIsDrawnPointByPoint) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  glRasterPos2i(10, 1);
  // 8 x 4 with its origin 2 rows up: image rows on GL rows -1, 0, 1, 2.
  std::vector<GLubyte> image(static_cast<size_t>(rowBytes(8) * 4), 0);
  for (int r = 0; r < 4; ++r) image[static_cast<size_t>(r * rowBytes(8))] = 0xA5;  // 4 pixels a row
  glBitmap(8, 4, 0.0f, 2.0f, 0.0f, 0.0f, image.data());
  glFinish();
  EXPECT_TRUE(s.log().errors.empty());
  EXPECT_TRUE(s.ofBlock(BoardRegisterBlock::BitmapTile).empty());
  std::vector<std::pair<float, float>> expected;
  for (int glRow = 0; glRow <= 2; ++glRow)
    for (int p : {0, 2, 5, 7}) expected.emplace_back(10.0f + p, static_cast<float>(48 - 1 - glRow));
  auto got = s.points();
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

// The unpack modes decide how glBitmap reads its image: skipped rows and the
// alignment move the rows the tiles take, LSB first reverses each byte, and a
// row length or skipped pixels send even a bitmap wholly inside the window
// point by point.
TEST(BitmapStream, TheUnpackModesChooseTheRowsTheBitOrderAndThePath) {
  struct Store {
    GLenum pname;
    GLint value;
  };
  const struct {
    const char* what;
    std::vector<Store> modes;
    GLsizei width, height;
    std::vector<GLubyte> image;
    std::vector<uint32_t> tileRows;  // D0 and D1 of the one tile, or empty for the point path
    std::vector<int> pointColumns;   // the point path: the columns of the set bits of the one row
  } cases[] = {
      // Client rows 0xFF (skipped), 0x01, 0x03: the image rows 0x80 and 0xC0
      // in the tile's last two bytes.
      {"a skipped row, alignment 1, LSB first",
       {{GL_UNPACK_SKIP_ROWS, 1}, {GL_UNPACK_ALIGNMENT, 1}, {GL_UNPACK_LSB_FIRST, 1}},
       8,
       2,
       {0xFF, 0x01, 0x03},
       {0, 0xC0800000u},
       {}},
      // Rows 8 bytes apart: the second row is byte 8.
      {"alignment 8",
       {{GL_UNPACK_ALIGNMENT, 8}},
       8,
       2,
       {0x0F, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xF0},
       {0, 0xF00F0000u},
       {}},
      {"row length 32 for a 16-pixel row",
       {{GL_UNPACK_ROW_LENGTH, 32}},
       16,
       1,
       {0x81, 0x40, 0xFF, 0xFF},
       {},
       {0, 7, 9}},
      // Skipping 3 pixels: the row is bits 3 to 10 of 0x19 0x1F, 11001000.
      {"three skipped pixels",
       {{GL_UNPACK_SKIP_PIXELS, 3}, {GL_UNPACK_ALIGNMENT, 1}},
       8,
       1,
       {0x19, 0x1F},
       {},
       {0, 1, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho();
    for (const Store& m : c.modes) glPixelStorei(m.pname, m.value);
    glRasterPos2i(20, 10);
    glBitmap(c.width, c.height, 0.0f, 0.0f, 0.0f, 0.0f, c.image.data());
    glFinish();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(s.log().errors.empty());
    const auto tiles = s.ofBlock(BoardRegisterBlock::BitmapTile);
    if (!c.tileRows.empty()) {
      ASSERT_EQ(tiles.size(), 1u);
      // GL row 10 is screen row 37, the bottom row; the tile's top row is 38 - height.
      const uint32_t top = 38u - static_cast<uint32_t>(c.height);
      const std::vector<uint32_t> expected = {c.tileRows[0], c.tileRows[1], top << 16 | 20,
                                              static_cast<uint32_t>(c.height - 1) << 16 | 7, kTileControl};
      EXPECT_EQ(tiles[0].data, expected);
      EXPECT_TRUE(s.points().empty());
      continue;
    }
    EXPECT_TRUE(tiles.empty()) << "wholly inside, yet point by point";
    std::vector<std::pair<float, float>> expected;
    for (int p : c.pointColumns) expected.emplace_back(20.0f + p, 37.0f);
    auto got = s.points();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
  }
}

// A bitmap of more tiles than one DMA buffer holds: the packets never pass
// the buffer's limit, each buffer that goes on with the bitmap starts with
// its colour again, and every pixel is drawn.
TEST(BitmapStream, ALargeBitmapGoesOnAcrossBuffers) {
  constexpr int kW = 248, kH = 240;
  Session s(256, 256, 8192);
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(0.0f, 1.0f, 1.0f);
  glRasterPos2i(4, 8);
  const std::vector<GLubyte> ones(static_cast<size_t>(rowBytes(kW) * kH), 0xFF);
  glBitmap(kW, kH, 0.0f, 0.0f, 0.0f, 0.0f, ones.data());
  glFinish();
  EXPECT_TRUE(s.log().errors.empty()) << sim::displayErrorName(s.log().errors.front().error);

  const auto tiles = s.ofBlock(BoardRegisterBlock::BitmapTile);
  EXPECT_EQ(tiles.size(), static_cast<size_t>((kW / 8) * (kH / 8)));
  std::vector<uint32_t> tileSubmissions;
  for (const auto& t : tiles)
    if (tileSubmissions.empty() || tileSubmissions.back() != t.submission) tileSubmissions.push_back(t.submission);
  EXPECT_GT(tileSubmissions.size(), 2u) << "the bitmap needs several buffers";
  for (uint32_t sub : tileSubmissions) {
    const sim::DecodedPacket* first = nullptr;
    for (const auto& p : s.log().packets)
      if (p.submission == sub &&
          (p.block == BoardRegisterBlock::BitmapColor || p.block == BoardRegisterBlock::BitmapTile)) {
        first = &p;
        break;
      }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->block, BoardRegisterBlock::BitmapColor) << "submission " << sub;
  }

  const frametest::Frame f = s.frame();
  ASSERT_EQ(f.width, 256);
  int lit = 0, outside = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const uint8_t* c = f.at(x, y);
      const int glRow = f.height - 1 - y;
      const bool in = x >= 4 && x < 4 + kW && glRow >= 8 && glRow < 8 + kH;
      if (in)
        lit += c[0] == 0 && c[1] == 255 && c[2] == 255;
      else
        outside += (c[0] | c[1] | c[2]) != 0;
    }
  EXPECT_EQ(lit, kW * kH);
  EXPECT_EQ(outside, 0);
}

// The bitmap colour is the raster colour, which never leaves [0, 1]: a lit
// colour above 1 packs as full intensity, not wrapped.
TEST(BitmapStream, TheBitmapColourIsClamped) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  glEnable(GL_LIGHTING);
  const GLfloat bright[] = {3.0f, 1.5f, 0.5f, 1.0f};
  const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, bright);
  glMaterialfv(GL_FRONT, GL_AMBIENT, white);
  glRasterPos2i(10, 10);
  const std::vector<GLubyte> ones(static_cast<size_t>(rowBytes(8) * 8), 0xFF);
  glBitmap(8, 8, 0.0f, 0.0f, 0.0f, 0.0f, ones.data());
  glFinish();
  const auto colours = s.ofBlock(BoardRegisterBlock::BitmapColor);
  ASSERT_EQ(colours.size(), 1u);
  EXPECT_EQ(colours[0].data[0], 0x00FFFF80u);  // 255, 255, 0.5 x 255 = 127.5 rounded up
}

// In feedback mode each glBitmap writes the bitmap token and the raster
// position as it stood before its move; in selection mode a valid raster
// position records a hit at its window depth, an invalid one none.
TEST(BitmapStream, FeedbackAndSelectionOfTheRasterPosition) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho();
  const std::vector<GLubyte> ones(static_cast<size_t>(rowBytes(8) * 8), 0xFF);
  GLfloat values[32] = {};
  glFeedbackBuffer(32, GL_3D_COLOR, values);
  glRenderMode(GL_FEEDBACK);
  glColor3f(1.0f, 0.5f, 0.25f);
  glRasterPos3f(10, 20, 0.5f);
  glBitmap(8, 8, 0.0f, 0.0f, 5.0f, 0.0f, ones.data());
  glBitmap(8, 8, 0.0f, 0.0f, 5.0f, 0.0f, ones.data());
  ASSERT_EQ(glRenderMode(GL_RENDER), 16);
  // Window z of object z 0.5 with glOrtho's near -1 and far 1: 0.5 - 0.5 / 2.
  const float expected[16] = {1796.0f, 10, 20, 0.25f, 1, 0.5f, 0.25f, 1, 1796.0f, 15, 20, 0.25f, 1, 0.5f, 0.25f, 1};
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(values[k], expected[k], 5e-3) << "value " << k;
  EXPECT_TRUE(s.ofBlock(BoardRegisterBlock::BitmapColor).empty());
  EXPECT_TRUE(s.ofBlock(BoardRegisterBlock::BitmapTile).empty());

  GLuint hits[8] = {};
  glSelectBuffer(8, hits);
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(7);
  glRasterPos3f(10, 20, 0.5f);
  glRasterPos3f(10, 20, -1.5f);  // behind the far plane: no hit
  glBitmap(8, 8, 0.0f, 0.0f, 1.0f, 0.0f, ones.data());
  ASSERT_EQ(glRenderMode(GL_RENDER), 1);
  const GLuint depth = static_cast<GLuint>(0.25 * 4294966784.0);
  EXPECT_EQ(hits[0], 1u);
  EXPECT_EQ(hits[1], depth);
  EXPECT_EQ(hits[2], depth);
  EXPECT_EQ(hits[3], 7u);
  EXPECT_TRUE(s.ofBlock(BoardRegisterBlock::BitmapTile).empty());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
