// Pixel rectangle writes (colour, pitched colour, stencil) and the board-side
// rectangle copy into the window's buffers: exactly the rectangle, clipped to
// the window, after the context's pending state. The records carry screen
// pixels; the window lies away from the screen's origin, and the cases give
// window pixels, which the record builders place on the screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "display_driver_fixture.h"
#include "unreadable_page.h"

using sim::DisplayError;

namespace {

constexpr int W = 16, H = 12;
constexpr LONG LEFT = 30, TOP = 40;  // the window's top-left pixel on the screen
constexpr uint32_t FRONT_FILL = 0x11111111, BACK_FILL = 0x22222222;
constexpr uint32_t DEPTH_FILL = 0x00345678;
constexpr uint8_t STENCIL_FILL = 3;
constexpr uint32_t CLEAR_COLOR = 0x8;

class PixelRectTest : public zt::DisplayFixture {
 protected:
  HWND w = makeWindow(LEFT, TOP, W, H);
  HDC dc = GetDC(w);
  Context c = makeContext(dc);
  SharedStateRecord& s = *c.reply.sharedState;

  PixelRectTest() {
    auto& f = surface();
    std::fill(f.front.begin(), f.front.end(), FRONT_FILL);
    std::fill(f.back.begin(), f.back.end(), BACK_FILL);
    std::fill(f.depth.begin(), f.depth.end(), DEPTH_FILL);
    std::fill(f.stencil.begin(), f.stencil.end(), STENCIL_FILL);
  }

  sim::WindowSurface& surface() { return *driver.mutableSurface(w); }
  static size_t at(int x, int y) { return static_cast<size_t>(y) * W + x; }

  // Words of a rectangle: pixel (col, row) of the memory rows (row 0 the
  // bottom) carries a value naming it.
  static std::vector<uint32_t> pattern(int width, int height, uint32_t base = 0xFF000000) {
    std::vector<uint32_t> v;
    for (int r = 0; r < height; ++r)
      for (int col = 0; col < width; ++col) v.push_back(base | static_cast<uint32_t>(r << 8 | col));
    return v;
  }

  PixelRectEscape colorRect(LONG x, LONG y, LONG width, LONG height, const std::vector<uint32_t>& words,
                            ULONG buffer = BOARD_BUFFER_FRONT) {
    auto in = zt::withHeader<PixelRectEscape>(OGLESC_WRITE_COLOR_RECT);
    in.x = LEFT + x, in.y = TOP + y, in.width = width, in.height = height;
    in.bufferWord = buffer;
    in.sharedState = c.reply.sharedState;
    in.pixels = words.data();
    return in;
  }
  PixelRectPitchedEscape pitchedRect(LONG x, LONG y, LONG width, LONG height, const std::vector<uint32_t>& words,
                                     ULONG buffer = BOARD_BUFFER_FRONT) {
    auto in = zt::withHeader<PixelRectPitchedEscape>(OGLESC_WRITE_COLOR_RECT_PITCHED);
    in.x = LEFT + x, in.y = TOP + y, in.width = width, in.height = height;
    in.pitch = width * 4;
    in.bufferWord = buffer;
    in.pixels = words.data();
    in.sharedState = c.reply.sharedState;
    return in;
  }
  CopyRectEscape copy(LONG sx, LONG sy, LONG dx, LONG dy, LONG width, LONG height, ULONG from, ULONG to) {
    auto in = zt::withHeader<CopyRectEscape>(OGLESC_COPY_RECT);
    in.sourceX = LEFT + sx, in.sourceY = TOP + sy, in.destX = LEFT + dx, in.destY = TOP + dy;
    in.width = width, in.height = height;
    in.sharedState = c.reply.sharedState;
    in.sourceBuffer = from;
    in.destBuffer = to;
    return in;
  }

  // The expected plane after a write of pattern(width, height) at bottom-left
  // (x, y), clipped to the window.
  static std::vector<uint32_t> expectWrite(uint32_t fill, int x, int y, int width, int height) {
    std::vector<uint32_t> e(static_cast<size_t>(W) * H, fill);
    auto words = pattern(width, height);
    for (int r = 0; r < height; ++r)
      for (int col = 0; col < width; ++col) {
        int px = x + col, py = y - r;
        if (px >= 0 && px < W && py >= 0 && py < H) e[at(px, py)] = words[static_cast<size_t>(r) * width + col];
      }
    return e;
  }
};

// Both colour writes put exactly their rectangle into the named buffer, bottom
// row first, clipped at every window edge; the other buffer, depth and stencil
// stay as they were.
TEST_F(PixelRectTest, ColorWritesPutExactlyTheirRectangleClippedToTheWindow) {
  const struct {
    const char* what;
    int x, y, width, height;
    ULONG buffer;
  } rows[] = {
      {"inside, front", 3, 8, 5, 4, BOARD_BUFFER_FRONT},
      {"inside, back", 3, 8, 5, 4, BOARD_BUFFER_BACK},
      {"front left is front", 0, H - 1, 2, 2, BOARD_BUFFER_FRONT_LEFT},
      {"back left is back", 0, H - 1, 2, 2, BOARD_BUFFER_BACK_LEFT},
      {"clipped left and top", -2, 2, 5, 6, BOARD_BUFFER_FRONT},
      {"clipped right and bottom", W - 3, H + 2, 6, 5, BOARD_BUFFER_FRONT},
      {"wholly outside", W + 1, 3, 4, 2, BOARD_BUFFER_FRONT},
      {"height 0", 4, 4, 3, 0, BOARD_BUFFER_FRONT},
  };
  for (const auto& r : rows) {
    for (bool pitched : {false, true}) {
      SCOPED_TRACE(std::string(r.what) + (pitched ? ", pitched" : ", plain"));
      std::fill(surface().front.begin(), surface().front.end(), FRONT_FILL);
      std::fill(surface().back.begin(), surface().back.end(), BACK_FILL);
      auto words = pattern(r.width, r.height);
      int answer = pitched ? send(dc, pitchedRect(r.x, r.y, r.width, r.height, words, r.buffer))
                           : send(dc, colorRect(r.x, r.y, r.width, r.height, words, r.buffer));
      EXPECT_EQ(answer, 1);
      bool back = r.buffer == BOARD_BUFFER_BACK || r.buffer == BOARD_BUFFER_BACK_LEFT;
      EXPECT_EQ(back ? surface().back : surface().front,
                expectWrite(back ? BACK_FILL : FRONT_FILL, r.x, r.y, r.width, r.height));
      EXPECT_EQ(back ? surface().front : surface().back,
                std::vector<uint32_t>(static_cast<size_t>(W) * H, back ? FRONT_FILL : BACK_FILL));
      EXPECT_TRUE(
          std::all_of(surface().depth.begin(), surface().depth.end(), [](uint32_t d) { return d == DEPTH_FILL; }));
      EXPECT_TRUE(
          std::all_of(surface().stencil.begin(), surface().stencil.end(), [](uint8_t v) { return v == STENCIL_FILL; }));
    }
  }
  EXPECT_TRUE(driver.log().errors.empty());
}

// Front-and-back and left write both colour buffers.
TEST_F(PixelRectTest, FrontAndBackWritesBothBuffers) {
  for (ULONG buffer : {BOARD_BUFFER_FRONT_AND_BACK, BOARD_BUFFER_LEFT}) {
    SCOPED_TRACE(buffer);
    std::fill(surface().front.begin(), surface().front.end(), FRONT_FILL);
    std::fill(surface().back.begin(), surface().back.end(), BACK_FILL);
    auto words = pattern(4, 3);
    ASSERT_EQ(send(dc, colorRect(2, 5, 4, 3, words, buffer)), 1);
    EXPECT_EQ(surface().front, expectWrite(FRONT_FILL, 2, 5, 4, 3));
    EXPECT_EQ(surface().back, expectWrite(BACK_FILL, 2, 5, 4, 3));
  }
}

// The pitched form reads rows pitch bytes apart: with padding between rows it
// writes what the plain form writes from the tight rows.
TEST_F(PixelRectTest, PitchedRowsWithPaddingEqualThePlainWrite) {
  auto tight = pattern(5, 3);
  ASSERT_EQ(send(dc, colorRect(1, 6, 5, 3, tight)), 1);
  auto plain = surface().front;
  std::fill(surface().front.begin(), surface().front.end(), FRONT_FILL);
  std::vector<uint32_t> padded;
  for (int r = 0; r < 3; ++r) {
    padded.insert(padded.end(), tight.begin() + r * 5, tight.begin() + r * 5 + 5);
    padded.insert(padded.end(), {0xDEADBEEF, 0xDEADBEEF});
  }
  auto in = pitchedRect(1, 6, 5, 3, padded);
  in.pitch = 7 * 4;
  ASSERT_EQ(send(dc, in), 1);
  EXPECT_EQ(surface().front, plain);
  // A pitch shorter than a row is refused.
  in.pitch = 4 * 4;
  EXPECT_EQ(send(dc, in), 0);
  EXPECT_EQ(errors(DisplayError::BadRectangle), 1u);
}

// The stencil write takes bits 28-31 of each word into the stencil plane and
// touches no colour or depth pixel.
TEST_F(PixelRectTest, StencilWriteTouchesOnlyTheStencilPlane) {
  std::vector<uint32_t> words;
  for (uint32_t k = 0; k < 6; ++k) words.push_back(((k + 8) << BOARD_STENCIL_SHIFT) | 0x0ABCDEF0);
  auto in = zt::withHeader<StencilRectEscape>(OGLESC_WRITE_STENCIL_RECT);
  in.x = LEFT + W - 2, in.y = TOP + 1, in.width = 3, in.height = 2;  // the rightmost column falls outside
  in.sharedState = c.reply.sharedState;
  in.words = words.data();
  ASSERT_EQ(send(dc, in), 1);
  std::vector<uint8_t> expect(static_cast<size_t>(W) * H, STENCIL_FILL);
  expect[at(W - 2, 1)] = 8, expect[at(W - 1, 1)] = 9;  // bottom row of the words at row 1
  expect[at(W - 2, 0)] = 11, expect[at(W - 1, 0)] = 12;
  EXPECT_EQ(surface().stencil, expect);
  EXPECT_EQ(surface().front, std::vector<uint32_t>(static_cast<size_t>(W) * H, FRONT_FILL));
  EXPECT_EQ(surface().back, std::vector<uint32_t>(static_cast<size_t>(W) * H, BACK_FILL));
  EXPECT_TRUE(std::all_of(surface().depth.begin(), surface().depth.end(), [](uint32_t d) { return d == DEPTH_FILL; }));
  // A window without stencil planes: nothing written, 0.
  surface().hasStencil = false;
  EXPECT_EQ(send(dc, in), 0);
}

// The copy reads the source rectangle (top-left positions) and writes the
// destination, clipped to the window.
TEST_F(PixelRectTest, CopyFrontToBack) {
  auto& f = surface();
  for (size_t k = 0; k < f.front.size(); ++k) f.front[k] = 0xFF000000 | static_cast<uint32_t>(k);
  auto front = f.front;
  ASSERT_EQ(send(dc, copy(2, 3, 10, 8, 4, 6, BOARD_BUFFER_FRONT, BOARD_BUFFER_BACK)), 1);
  std::vector<uint32_t> expect(static_cast<size_t>(W) * H, BACK_FILL);
  for (int r = 0; r < 6; ++r)
    for (int col = 0; col < 4; ++col)
      if (8 + r < H) expect[at(10 + col, 8 + r)] = front[at(2 + col, 3 + r)];
  EXPECT_EQ(f.back, expect);
  EXPECT_EQ(f.front, front);
  EXPECT_TRUE(driver.log().errors.empty());
}

// Source and destination overlapping in one buffer: the destination gets the
// source as it was before the copy, in either direction.
TEST_F(PixelRectTest, OverlappingCopyWithinOneBufferActsAsThroughATemporary) {
  const struct {
    const char* what;
    int sx, sy, dx, dy;
  } rows[] = {{"down and right", 2, 2, 4, 3}, {"up and left", 4, 3, 2, 2}, {"same place", 3, 3, 3, 3}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto& f = surface();
    for (size_t k = 0; k < f.back.size(); ++k) f.back[k] = 0xFF000000 | static_cast<uint32_t>(k);
    auto before = f.back;
    ASSERT_EQ(send(dc, copy(r.sx, r.sy, r.dx, r.dy, 6, 5, BOARD_BUFFER_BACK, BOARD_BUFFER_BACK)), 1);
    auto expect = before;
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 6; ++col) expect[at(r.dx + col, r.dy + row)] = before[at(r.sx + col, r.sy + row)];
    EXPECT_EQ(f.back, expect);
  }
}

// A source partly outside the window copies only the pixels it has.
TEST_F(PixelRectTest, CopyFromPartlyOutsideTheWindowCopiesWhatExists) {
  auto& f = surface();
  for (size_t k = 0; k < f.front.size(); ++k) f.front[k] = 0xFF000000 | static_cast<uint32_t>(k);
  auto front = f.front;
  ASSERT_EQ(send(dc, copy(-2, -1, 0, 5, 4, 3, BOARD_BUFFER_FRONT, BOARD_BUFFER_BACK)), 1);
  std::vector<uint32_t> expect(static_cast<size_t>(W) * H, BACK_FILL);
  for (int r = 1; r < 3; ++r)
    for (int col = 2; col < 4; ++col) expect[at(col, 5 + r)] = front[at(col - 2, r - 1)];
  EXPECT_EQ(f.back, expect);
}

// Buffers the window does not keep (right, auxiliary, back of a single-buffered
// window) answer 0 and change nothing.
TEST_F(PixelRectTest, BuffersTheWindowDoesNotHaveAnswerZero) {
  auto words = pattern(2, 2);
  for (ULONG buffer :
       {BOARD_BUFFER_RIGHT, BOARD_BUFFER_FRONT_RIGHT, BOARD_BUFFER_BACK_RIGHT, BOARD_BUFFER_NONE, ULONG{1}}) {
    SCOPED_TRACE(buffer);
    EXPECT_EQ(send(dc, colorRect(1, 1, 2, 2, words, buffer)), 0);
    EXPECT_EQ(send(dc, pitchedRect(1, 1, 2, 2, words, buffer)), 0);
    EXPECT_EQ(send(dc, copy(0, 0, 4, 4, 2, 2, BOARD_BUFFER_FRONT, buffer)), 0);
    EXPECT_EQ(send(dc, copy(0, 0, 4, 4, 2, 2, buffer, BOARD_BUFFER_FRONT)), 0);
  }
  surface().doubleBuffered = false;
  surface().back.clear();
  EXPECT_EQ(send(dc, colorRect(1, 1, 2, 2, words, BOARD_BUFFER_BACK)), 0);
  EXPECT_EQ(send(dc, copy(0, 0, 4, 4, 2, 2, BOARD_BUFFER_FRONT, BOARD_BUFFER_BACK)), 0);
  EXPECT_EQ(surface().front, std::vector<uint32_t>(static_cast<size_t>(W) * H, FRONT_FILL));
  EXPECT_TRUE(driver.log().errors.empty());
}

// A clear the context queued is performed before the write, so the written
// pixels survive it; the pending register groups are loaded too.
TEST_F(PixelRectTest, PendingClearIsPerformedBeforeTheWrite) {
  s.clearRequest = SSR_CLEAR_PARTIAL;
  s.clearMask = CLEAR_COLOR;
  s.clearColor = 0xFF00FF00;
  s.clearWriteMask = 0xFFFFFFFF;
  s.clearLeft = LEFT, s.clearTop = TOP, s.clearRight = LEFT + W, s.clearBottom = TOP + H;  // the window, on the screen
  s.mainUpdateLocation = BOARD_BUFFER_FRONT;
  auto words = pattern(3, 2);
  ASSERT_EQ(send(dc, colorRect(4, 6, 3, 2, words)), 1);
  EXPECT_EQ(surface().front, expectWrite(0xFF00FF00, 4, 6, 3, 2));
  EXPECT_EQ(s.clearRequest, 0u);
  EXPECT_EQ(driver.boardClears().size(), 1u);
}

// Records one byte short are refused before anything is done; an unknown
// shared-state record and bad rectangles are logged and answered 0.
TEST_F(PixelRectTest, ShortRecordsUnknownContextsAndBadRectanglesAreRefused) {
  auto words = pattern(2, 2);
  auto plain = colorRect(1, 1, 2, 2, words);
  auto pitched = pitchedRect(1, 1, 2, 2, words);
  auto stencil = zt::withHeader<StencilRectEscape>(OGLESC_WRITE_STENCIL_RECT);
  stencil.width = 2, stencil.height = 2, stencil.sharedState = c.reply.sharedState, stencil.words = words.data();
  auto cp = copy(0, 0, 2, 2, 2, 2, BOARD_BUFFER_FRONT, BOARD_BUFFER_BACK);
  const struct {
    const char* what;
    const void* record;
    int size;
  } records[] = {{"write", &plain, sizeof plain},
                 {"pitched", &pitched, sizeof pitched},
                 {"stencil", &stencil, sizeof stencil},
                 {"copy", &cp, sizeof cp}};
  for (const auto& r : records) {
    SCOPED_TRACE(r.what);
    driver.clearLog();
    EXPECT_EQ(ExtEscape(dc, OPENGL_CMD, r.size - 1, static_cast<LPCSTR>(r.record), 0, nullptr), 0);
    EXPECT_EQ(errors(DisplayError::BadInputSize), 1u);
  }
  EXPECT_EQ(surface().front, std::vector<uint32_t>(static_cast<size_t>(W) * H, FRONT_FILL));
  EXPECT_EQ(surface().back, std::vector<uint32_t>(static_cast<size_t>(W) * H, BACK_FILL));

  SharedStateRecord stranger{};
  plain.sharedState = pitched.sharedState = stencil.sharedState = cp.sharedState = &stranger;
  driver.clearLog();
  EXPECT_EQ(send(dc, plain), 0);
  EXPECT_EQ(send(dc, pitched), 0);
  EXPECT_EQ(send(dc, stencil), 0);
  EXPECT_EQ(send(dc, cp), 0);
  EXPECT_EQ(errors(DisplayError::UnknownContext), 4u);

  driver.clearLog();
  auto bad = colorRect(1, 1, -1, 2, words);
  EXPECT_EQ(send(dc, bad), 0);
  bad = colorRect(1, 1, 2, 2, words);
  bad.pixels = nullptr;
  EXPECT_EQ(send(dc, bad), 0);
  auto badCopy = copy(0, 0, 2, 2, 2, -3, BOARD_BUFFER_FRONT, BOARD_BUFFER_BACK);
  EXPECT_EQ(send(dc, badCopy), 0);
  EXPECT_EQ(errors(DisplayError::BadRectangle), 3u);
  EXPECT_EQ(surface().front, std::vector<uint32_t>(static_cast<size_t>(W) * H, FRONT_FILL));
}

// Words the process cannot read refuse every kind of write, even when only
// the last row is unreadable: the rows before it do not land either.
TEST_F(PixelRectTest, WordsTheProcessCannotReadAreRefusedAndWriteNothing) {
  zt::UnreadablePage page;
  ASSERT_TRUE(page.ok());
  const std::vector<uint32_t> shape(3 * 3);
  const uint32_t* lastRowUnreadable = page.wordsEndingUnreadable(2 * 3, 0xFF00FF00);
  const auto* allUnreadable = static_cast<const uint32_t*>(page.unreadable());
  for (const uint32_t* words : {lastRowUnreadable, allUnreadable}) {
    auto plain = colorRect(2, 5, 3, 3, shape);
    auto pitched = pitchedRect(2, 5, 3, 3, shape);
    auto stencil = zt::withHeader<StencilRectEscape>(OGLESC_WRITE_STENCIL_RECT);
    stencil.x = LEFT + 2, stencil.y = TOP + 5, stencil.width = 3, stencil.height = 3;
    stencil.sharedState = c.reply.sharedState;
    plain.pixels = pitched.pixels = stencil.words = words;
    driver.clearLog();
    EXPECT_EQ(send(dc, plain), 0);
    EXPECT_EQ(send(dc, pitched), 0);
    EXPECT_EQ(send(dc, stencil), 0);
    EXPECT_EQ(errors(DisplayError::UnreadableClientMemory), 3u);
  }
  EXPECT_EQ(surface().front, std::vector<uint32_t>(static_cast<size_t>(W) * H, FRONT_FILL));
  EXPECT_EQ(surface().stencil, std::vector<uint8_t>(static_cast<size_t>(W) * H, STENCIL_FILL));

  // The two readable rows just before the boundary land.
  auto plain = colorRect(2, 5, 3, 2, shape);
  plain.pixels = lastRowUnreadable;
  driver.clearLog();
  EXPECT_EQ(send(dc, plain), 1);
  EXPECT_EQ(surface().front[at(2, 5)], 0xFF00FF00u);
  EXPECT_EQ(surface().front[at(4, 4)], 0xFF00FF00u);
  EXPECT_EQ(surface().front[at(2, 3)], FRONT_FILL);
  EXPECT_EQ(errors(DisplayError::UnreadableClientMemory), 0u);
}

}  // namespace
