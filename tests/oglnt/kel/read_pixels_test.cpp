// glReadPixels on a live context whose frame-buffer read procedure is a
// stand-in board: it answers each request from a word function of the
// pixel's position and logs the requests. Shown here: the argument errors in
// their order (and that every call drains the pipeline first), the chunks of
// at most 2048 words, the colour words as every type on each colour path
// (the values worked out by hand), depth and stencil words, the pack modes
// and a failed allocation.
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "kernel32/kernel32_state.h"
#include "machine/machine.h"
#include "oglnt/kel/read_pixels.h"
#include "oglnt/zira/matrix_preparation.h"
#include "tests/oglnt/state_command_fixture.h"

namespace oglt {
namespace {

// Board colour words by their bytes, and depth/stencil words by their fields.
constexpr ULONG colourWord(ULONG a, ULONG r, ULONG g, ULONG b) { return a << 24 | r << 16 | g << 8 | b; }
// Stencil goes into bits 28 to 31 and depth into bits 0 to 23, with bits 24 to 27 left zero:
// depthWord(0x123456, 10) is 0xA0123456. Neither argument is masked, so a depth must stay below
// 2^24 and a stencil below 16.
constexpr ULONG depthWord(ULONG depth24, ULONG stencil4) { return stencil4 << 28 | depth24; }
constexpr ULONG WHITE = colourWord(255, 255, 255, 255);
constexpr ULONG DEPTH_ONE = depthWord((1u << 24) - 1, 0);

// One call of the read procedure. The defaulted equality compares whole request lists, so a test
// that compares them checks the number and order of the calls as well as their rectangles.
struct ReadRequest {
  GLenum buffer;
  LONG x, y, width, rows;
  bool operator==(const ReadRequest&) const = default;
};

class ReadPixelsTest : public StateCommandTest {
 protected:
  void SetUp() override {
    StateCommandTest::SetUp();
    // standIn() writes through gc_, so a context has to be current before it runs.
    ASSERT_NE(current(), nullptr);
    standIn();
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp stopped at a failed assertion, hence the null
    // checks. The saved word goes back before the base class tears down, while the context can
    // still be reached through gc_.
    if (gc_ != nullptr && gc_->driverSharedState != nullptr) gc_->driverSharedState->ancillaryBankBase = keptWord32_;
    StateCommandTest::TearDown();
  }
  // Puts the stand-in read procedure in the current context's slot. The
  // simulated display driver's shared state asks for the general colour path
  // (its word 32 is not 0); the tests clear the word so that the identity
  // transfer takes the blazing path and any other the direct one, and set it
  // where they show the general path.
  void standIn() {
    ASSERT_NE(gc_->driverSharedState, nullptr);
    // The word must be saved before generalPath(false) overwrites it, because TearDown restores
    // from this copy.
    keptWord32_ = gc_->driverSharedState->ancillaryBankBase;
    generalPath(false);
    sRequests.clear();
    sWord = [](GLenum, LONG, LONG) { return WHITE; };
    // The lambda captures nothing and reaches its data through the static members. It fills `out`
    // row by row with no gaps, width x rows words in total, and asks sWord for the absolute
    // position: in a request at x 3, y 5, the word at index 0 belongs to pixel (3, 5). sWord must
    // hold a function, since calling an empty std::function throws.
    gc_->procs.getFrameBufferWords = [](GLContext*, GLenum buffer, LONG x, LONG y, LONG width, LONG rows,
                                        ULONG* out) {
      sRequests.push_back({buffer, x, y, width, rows});
      for (LONG r = 0; r < rows; ++r)
        for (LONG c = 0; c < width; ++c) out[r * width + c] = sWord(buffer, x + c, y + r);
    };
  }
  // Reads into a client buffer of `bytes` bytes that starts filled with 0xEE.
  std::vector<uint8_t> read(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, size_t bytes) {
    // glReadPixels is never told the size of the client buffer, so `bytes` must cover the image
    // with its row padding and skips. The fill shows which bytes a read left alone, so tests that
    // check for untouched bytes should not expect 0xEE as pixel data.
    std::vector<uint8_t> out(bytes, 0xEE);
    glcltReadPixels(x, y, w, h, format, type, out.data());
    return out;
  }
  // Copies the bytes out, which avoids alignment and aliasing trouble in a byte vector. `element`
  // counts in units of T, so at<GLushort>(b, 3) takes bytes 6 and 7. There is no bounds check.
  template <class T>
  static T at(const std::vector<uint8_t>& b, size_t element) {
    T v;
    std::memcpy(&v, b.data() + element * sizeof(T), sizeof(T));
    return v;
  }
  void generalPath(bool on) { gc_->driverSharedState->ancillaryBankBase = on ? 1 : 0; }
  ULONG keptWord32_ = 0;
  // These are static so that the captureless read procedure can use them. They therefore outlive a
  // single test, and standIn() resets both for the next one.
  static inline std::vector<ReadRequest> sRequests;
  static inline std::function<ULONG(GLenum, LONG, LONG)> sWord;
};

// ---------------------------------------------------------------------------
// Arguments.

TEST_F(ReadPixelsTest, ArgumentErrorsInTheirOrderReadNothingAndDrainFirst) {
  struct Case {
    const char* what;
    GLsizei width, height;
    GLenum format, type;
    GLenum error;
  };
  const Case cases[] = {
      {"negative width", -1, 1, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
      {"negative height before a bad format", 1, -1, GL_INTENSITY, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
      {"zero width: no error", 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, GL_NO_ERROR},
      {"zero height before a bad format: no error", 1, 0, GL_INTENSITY, GL_UNSIGNED_BYTE, GL_NO_ERROR},
      {"colour index in RGBA mode", 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, GL_INVALID_OPERATION},
      {"a format that reads nothing", 1, 1, GL_INTENSITY, GL_UNSIGNED_BYTE, GL_INVALID_ENUM},
      {"bitmap type in RGBA mode", 1, 1, GL_RGBA, GL_BITMAP, GL_INVALID_OPERATION},
      {"type 0x1407", 1, 1, GL_RGBA, GL_2_BYTES, GL_INVALID_ENUM},
      {"a bad format before a bad type", 1, 1, GL_INTENSITY, GL_2_BYTES, GL_INVALID_ENUM},
  };
  for (const Case& c : cases) {
    // A point waits in the input buffer until something drains it.
    glcltBegin(GL_POINTS);
    glcltVertex2f(1.0f, 1.0f);
    glcltEnd();
    // Without this check the last expectation of the loop could pass with nothing drained, simply
    // because no vertex had been waiting.
    ASSERT_GT(gc_->vertexCount, 0) << c.what;
    sRequests.clear();
    const std::vector<uint8_t> out = read(0, 0, c.width, c.height, c.format, c.type, 16);
    // glGetError also clears the recorded error, so each case starts without one from the case
    // before.
    EXPECT_EQ(glcltGetError(), c.error) << c.what;
    EXPECT_TRUE(sRequests.empty()) << c.what;
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE)) << c.what;
    EXPECT_EQ(gc_->vertexCount, 0) << c.what << ": the pipeline is drained first";
  }
}

TEST_F(ReadPixelsTest, DepthAndStencilNeedTheirBuffers) {
  ASSERT_NE(current(FORMAT_DOUBLE_NO_STENCIL), nullptr);
  // Another context is current now, and the read procedure is stored per context, so it has to be
  // installed again.
  standIn();
  read(0, 0, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 4);
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  const uint8_t kept = gc_->visual.depthPresent;
  // Clearing the field makes the context look as if it had no depth buffer. It is put back right
  // after the read, ahead of the expectations, so the changed visual lasts for that one call.
  gc_->visual.depthPresent = 0;
  read(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, 4);
  gc_->visual.depthPresent = kept;
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_TRUE(sRequests.empty());
}

TEST_F(ReadPixelsTest, InsideBeginEndIsAnInvalidOperation) {
  glcltBegin(GL_POINTS);
  read(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4);
  // The error is fetched only after glEnd, because glGetError is itself not allowed between
  // glBegin and glEnd.
  glcltEnd();
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_TRUE(sRequests.empty());
}

TEST_F(ReadPixelsTest, ColourIndexModeTakesColourIndexesAndBitmaps) {
  ASSERT_NE(current(FORMAT_INDEX_DOUBLE), nullptr);
  standIn();
  read(0, 0, 2, 2, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, 8);
  // Eight one-bit pixels fill one byte, and the default pack alignment of 4 pads the row to the 4
  // bytes given here.
  read(0, 0, 8, 1, GL_COLOR_INDEX, GL_BITMAP, 4);
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(sRequests.size(), 2u);
}

TEST_F(ReadPixelsTest, AFailedImageAllocationIsOutOfMemoryAndLeavesTheClientAlone) {
  // The fault is armed just around the read, so that it hits the image allocation and not the
  // calls that follow. The expectations also fix the order: the allocation fails before the board
  // is asked for a word or the client buffer is written.
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);
  const std::vector<uint8_t> out = read(0, 0, 10, 10, GL_RGBA, GL_UNSIGNED_BYTE, 400);
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
  EXPECT_TRUE(sRequests.empty());
  EXPECT_EQ(out, std::vector<uint8_t>(400, 0xEE));
}

// ---------------------------------------------------------------------------
// Chunks.

TEST_F(ReadPixelsTest, ChunksHoldAtMost2048WordsOfWholeRows) {
  struct Case {
    const char* what;
    GLsizei width, height;
    std::vector<ReadRequest> requests;  // at x 3, y 5
  };
  // A chunk takes as many whole rows as fit: 2048 / 100 is 20 rows (2000 words), since 21 would
  // need 2100. When a single row is wider than 2048 it is split, so 3000 becomes 2048 words at x 3
  // and 952 at x 2051, and the next row starts again at x 3.
  const Case cases[] = {
      {"100 x 30: 20 rows, then 10", 100, 30, {{GL_BACK, 3, 5, 100, 20}, {GL_BACK, 3, 25, 100, 10}}},
      {"2048 wide: one row each", 2048, 3,
       {{GL_BACK, 3, 5, 2048, 1}, {GL_BACK, 3, 6, 2048, 1}, {GL_BACK, 3, 7, 2048, 1}}},
      {"a small read: one chunk", 4, 4, {{GL_BACK, 3, 5, 4, 4}}},
      {"3000 wide: each row in pieces that fit", 3000, 2,
       {{GL_BACK, 3, 5, 2048, 1}, {GL_BACK, 2051, 5, 952, 1}, {GL_BACK, 3, 6, 2048, 1}, {GL_BACK, 2051, 6, 952, 1}}},
  };
  // Each pixel's red byte tells its column, its green byte its row.
  sWord = [](GLenum, LONG x, LONG y) { return colourWord(255, static_cast<ULONG>(x) & 0xFF, static_cast<ULONG>(y), 0); };
  for (const Case& c : cases) {
    sRequests.clear();
    const size_t pixels = static_cast<size_t>(c.width) * c.height;
    // Four bytes a pixel keep each row a multiple of the default alignment of 4, so there is no
    // padding and pixel p starts at byte 4 x p.
    const std::vector<uint8_t> out = read(3, 5, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels * 4);
    EXPECT_EQ(sRequests, c.requests) << c.what;
    // A sample of the pixels is enough here. The step 37 divides none of the widths, so in the
    // larger reads the samples fall in changing columns instead of running down one.
    for (size_t p = 0; p < pixels; p += 37) {
      const size_t column = p % c.width, row = p / c.width;
      // Pixel 111 of the 100-wide read is column 11 of row 1, so its red byte is 14 and its green
      // byte 6. Red wraps at 256, as in sWord: column 253 gives 0. Green needs no mask, since the
      // largest row expected is 5 + 29.
      EXPECT_EQ(out[4 * p], (3 + column) & 0xFF) << c.what << " pixel " << p;
      EXPECT_EQ(out[4 * p + 1], 5 + row) << c.what << " pixel " << p;
    }
    EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
  }
}

TEST_F(ReadPixelsTest, TheReadBufferChoosesTheBoardBuffer) {
  const struct {
    GLenum readBuffer, board;
  } cases[] = {{GL_FRONT, GL_FRONT}, {GL_FRONT_LEFT, GL_FRONT}, {GL_LEFT, GL_BACK},
               {GL_BACK, GL_BACK},   {GL_BACK_LEFT, GL_BACK}};
  for (const auto& c : cases) {
    glcltReadBuffer(GL_BACK);  // GL_LEFT follows the buffer read before
    glcltReadBuffer(c.readBuffer);
    sRequests.clear();
    read(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4);
    // This has to be fatal, because the next line indexes the list.
    ASSERT_EQ(sRequests.size(), 1u);
    EXPECT_EQ(sRequests[0].buffer, c.board) << c.readBuffer;
  }
  // For depth and stencil the format picks the board buffer, whatever the read buffer was last set
  // to.
  sRequests.clear();
  read(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, 4);
  read(0, 0, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 4);
  ASSERT_EQ(sRequests.size(), 2u);
  EXPECT_EQ(sRequests[0].buffer, static_cast<GLenum>(GL_DEPTH));
  EXPECT_EQ(sRequests[1].buffer, static_cast<GLenum>(GL_STENCIL));
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---------------------------------------------------------------------------
// Colour words.

TEST_F(ReadPixelsTest, AWhitePixelAsEveryTypeWithTheIdentityTransfer) {
  // The shifts of the 8-bit component: 255 >> 1, 255 << 7, 255 << 8 and so on.
  struct Case {
    GLenum type;
    size_t bytes;
    // 64 bits hold both the signed results and 4278190080, which does not fit a 32-bit signed
    // integer.
    int64_t want;  // each of the four elements
  };
  const Case cases[] = {
      {GL_UNSIGNED_BYTE, 1, 255},        {GL_BYTE, 1, 127},
      {GL_UNSIGNED_SHORT, 2, 65280},     {GL_SHORT, 2, 32640},
      {GL_UNSIGNED_INT, 4, 4278190080},  {GL_INT, 4, 2139095040},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> out = read(0, 0, 1, 1, GL_RGBA, c.type, 4 * c.bytes);
    for (size_t k = 0; k < 4; ++k) {
      int64_t v = 0;
      // The element must be read back with the signedness and size of the requested type before it
      // is widened, or the comparison with `want` would mean nothing.
      switch (c.type) {
        case GL_UNSIGNED_BYTE: v = at<GLubyte>(out, k); break;
        case GL_BYTE: v = at<GLbyte>(out, k); break;
        case GL_UNSIGNED_SHORT: v = at<GLushort>(out, k); break;
        case GL_SHORT: v = at<GLshort>(out, k); break;
        case GL_UNSIGNED_INT: v = at<GLuint>(out, k); break;
        case GL_INT: v = at<GLint>(out, k); break;
      }
      EXPECT_EQ(v, c.want) << c.type << " element " << k;
    }
  }
  const std::vector<uint8_t> f = read(0, 0, 1, 1, GL_RGBA, GL_FLOAT, 16);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(at<GLfloat>(f, k), 1.0f);
}

TEST_F(ReadPixelsTest, ComponentOrdersOfTheColourFormats) {
  // Four different bytes, so that two components exchanged by mistake cannot go unnoticed.
  sWord = [](GLenum, LONG, LONG) { return colourWord(0x80, 0x11, 0x22, 0x33); };
  // Alpha comes from the board word only when the visual has alpha bits; with none it would read
  // 255 instead of 0x80.
  gc_->visual.alphaBits = 8;
  struct Case {
    GLenum format;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {GL_RED, {0x11}},
      {GL_GREEN, {0x22}},
      {GL_BLUE, {0x33}},
      {GL_ALPHA, {0x80}},
      {GL_RGB, {0x11, 0x22, 0x33}},
      {GL_RGBA, {0x11, 0x22, 0x33, 0x80}},
      {GL_BGR_EXT, {0x33, 0x22, 0x11}},
      {GL_BGRA_EXT, {0x33, 0x22, 0x11, 0x80}},
  };
  // With the identity transfer (the blazing path) and with map colour on
  // through maps that give each byte's own value back (the direct path), the
  // bytes are the same.
  for (bool direct : {false, true}) {
    // The direct pass has to come second, because the maps and GL_MAP_COLOR stay set once they are
    // switched on.
    if (direct) {
      std::vector<GLfloat> ramp(256);
      for (int i = 0; i < 256; ++i) ramp[i] = static_cast<GLfloat>(i / 255.0);
      // The loop relies on the four map names R_TO_R to A_TO_A having consecutive values. Entry i
      // holds i / 255, so byte 0x80 (128) looks up 128 / 255 and comes out as 128 again.
      for (GLenum m = GL_PIXEL_MAP_R_TO_R; m <= GL_PIXEL_MAP_A_TO_A; ++m) glcltPixelMapfv(m, 256, ramp.data());
      glcltPixelTransferi(GL_MAP_COLOR, GL_TRUE);
    }
    for (const Case& c : cases) {
      const std::vector<uint8_t> out = read(0, 0, 1, 1, c.format, GL_UNSIGNED_BYTE, 4);
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.bytes.size()), c.bytes)
          << c.format << (direct ? " direct" : " blazing");
    }
  }
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ReadPixelsTest, ABufferWithoutAlphaBitsReadsAlpha255) {
  sWord = [](GLenum, LONG, LONG) { return colourWord(0x12, 0x40, 0x40, 0x40); };
  gc_->visual.alphaBits = 0;
  EXPECT_EQ(read(0, 0, 1, 1, GL_ALPHA, GL_UNSIGNED_BYTE, 1)[0], 255) << "blazing";
  // Any scale other than 1 ends the identity transfer and so leaves the blazing path. Red is
  // scaled because that cannot disturb the alpha being checked.
  glcltPixelTransferf(GL_RED_SCALE, 0.5f);
  EXPECT_EQ(read(0, 0, 1, 1, GL_ALPHA, GL_UNSIGNED_BYTE, 1)[0], 255) << "direct";
  EXPECT_EQ(read(0, 0, 1, 1, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2)[1], 255) << "general";
  // The red scale is still in force, so this last read shows the word's own alpha on the direct
  // path.
  gc_->visual.alphaBits = 8;
  EXPECT_EQ(read(0, 0, 1, 1, GL_ALPHA, GL_UNSIGNED_BYTE, 1)[0], 0x12) << "with alpha bits";
}

TEST_F(ReadPixelsTest, RedScaledByOneHalf) {
  // Red 0xFF is 1.0, halved to 0.5: as GL_BYTE round((255 x 0.5 - 1) / 2) =
  // round(63.25) = 63; as GL_UNSIGNED_INT trunc(4294966784 x 0.5).
  sWord = [](GLenum, LONG, LONG) { return colourWord(255, 255, 0, 0); };
  glcltPixelTransferf(GL_RED_SCALE, 0.5f);
  const std::vector<uint8_t> b = read(0, 0, 1, 1, GL_RGB, GL_BYTE, 3);
  EXPECT_EQ(at<GLbyte>(b, 0), 63);
  const std::vector<uint8_t> u = read(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_INT, 12);
  EXPECT_EQ(at<GLuint>(u, 0), 2147483392u);
  const std::vector<uint8_t> ub = read(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4);
  // 255 x 0.5 is 127.5, halfway between 127 and 128, and the even one is taken.
  EXPECT_EQ(ub[0], 128) << "127.5 to the nearest even";
  const std::vector<uint8_t> f = read(0, 0, 1, 1, GL_RGBA, GL_FLOAT, 16);
  EXPECT_EQ(at<GLfloat>(f, 0), 0.5f);
}

TEST_F(ReadPixelsTest, TheGeneralPathGivesTheDirectPathsValues) {
  // A display driver that asks for the general path (a non-zero word 32 of
  // its shared state) takes the element writers: GL_RGBA GL_UNSIGNED_BYTE
  // rounds as trunc(255 x c + 0.5), 128 for 0.5; GL_RGBA GL_FLOAT keeps 0.5.
  sWord = [](GLenum, LONG, LONG) { return colourWord(255, 255, 0, 0); };
  glcltPixelTransferf(GL_RED_SCALE, 0.5f);
  for (bool general : {false, true}) {
    generalPath(general);
    // Both roundings give 128 for 127.5, so one expectation serves both paths. They would part at
    // 126.5, where round-to-even gives 126 and trunc(126.5 + 0.5) gives 127; a new case needs its
    // value chosen with that in mind.
    EXPECT_EQ(read(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4)[0], 128) << general;
    EXPECT_EQ(at<GLfloat>(read(0, 0, 1, 1, GL_RGBA, GL_FLOAT, 16), 0), 0.5f) << general;
    EXPECT_EQ(at<GLbyte>(read(0, 0, 1, 1, GL_RGB, GL_BYTE, 3), 0), 63) << general;
    EXPECT_EQ(at<GLbyte>(read(0, 0, 1, 1, GL_RGB, GL_BYTE, 3), 2), 0) << general << ": round(-0.5) is 0";
  }
}

TEST_F(ReadPixelsTest, AWhitePixelOnTheGeneralPath) {
  // The element conversions of 1.0: round((65535 - 1) / 2) = 32767 where the
  // blazing path shifts 255 to 32640.
  generalPath(true);
  EXPECT_EQ(at<GLshort>(read(0, 0, 1, 1, GL_RGBA, GL_SHORT, 8), 0), 32767);
  EXPECT_EQ(at<GLushort>(read(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_SHORT, 8), 0), 65535);
  EXPECT_EQ(read(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4)[3], 255);
}

TEST_F(ReadPixelsTest, LuminanceIsTheClampedSumAndAlphaFollowsIt) {
  const struct {
    ULONG word;
    GLfloat luminance;
  } cases[] = {
      {colourWord(51, 128, 128, 64), 1.0f},                                         // 320 / 255 clamps
      {colourWord(51, 51, 51, 0), static_cast<GLfloat>(51.0 / 255 + 51.0 / 255)},  // 0.4
  };
  for (const auto& c : cases) {
    // The word is captured by value because sWord is static and outlives the loop variable.
    sWord = [w = c.word](GLenum, LONG, LONG) { return w; };
    // Without alpha bits the second element of GL_LUMINANCE_ALPHA would be 1 and not 0.2.
    gc_->visual.alphaBits = 8;
    const std::vector<uint8_t> l = read(0, 0, 1, 1, GL_LUMINANCE, GL_FLOAT, 4);
    EXPECT_NEAR(at<GLfloat>(l, 0), c.luminance, 1e-6f);
    const std::vector<uint8_t> la = read(0, 0, 1, 1, GL_LUMINANCE_ALPHA, GL_FLOAT, 8);
    EXPECT_NEAR(at<GLfloat>(la, 0), c.luminance, 1e-6f);
    EXPECT_NEAR(at<GLfloat>(la, 1), 0.2f, 1e-6f);  // alpha 51 / 255
  }
}

// ---------------------------------------------------------------------------
// Depth and stencil words.

TEST_F(ReadPixelsTest, DepthWordsAsFloatsAndIntegers) {
  struct Case {
    const char* what;
    ULONG word;
    GLfloat scale, bias;
    double want;
  };
  // Scale and bias are applied to the depth as a fraction, and the result is then clamped: 3 x
  // 2^22 is about 0.75, doubled to 1.5 and cut to 1. In the last case 2^23 is about 0.5, so 0.5 x
  // 0.5 + 0.25 gives about 0.5.
  const Case cases[] = {
      {"all ones is 1", DEPTH_ONE, 1.0f, 0.0f, 1.0},
      {"zero", depthWord(0, 15), 1.0f, 0.0f, 0.0},
      {"the stencil bits take no part", depthWord(1u << 23, 15), 1.0f, 0.0f, 8388608.0 / 16777215.0},
      {"scale 2 clamps", depthWord(3u << 22, 0), 2.0f, 0.0f, 1.0},
      {"scale and bias", depthWord(1u << 23, 0), 0.5f, 0.25f, 0.5 * (8388608.0 / 16777215.0) + 0.25},
  };
  for (const Case& c : cases) {
    sWord = [w = c.word](GLenum, LONG, LONG) { return w; };
    glcltPixelTransferf(GL_DEPTH_SCALE, c.scale);
    glcltPixelTransferf(GL_DEPTH_BIAS, c.bias);
    const std::vector<uint8_t> f = read(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, 4);
    EXPECT_NEAR(at<GLfloat>(f, 0), c.want, 1e-7) << c.what;
  }
  // The last case leaves scale 0.5 and bias 0.25 behind. Under those, full depth would become 0.75
  // and the byte below about 191, not 255.
  glcltPixelTransferf(GL_DEPTH_SCALE, 1.0f);
  glcltPixelTransferf(GL_DEPTH_BIAS, 0.0f);
  sWord = [](GLenum, LONG, LONG) { return DEPTH_ONE; };
  EXPECT_EQ(read(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, 1)[0], 255);
  EXPECT_EQ(at<GLushort>(read(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2), 0), 65535);
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ReadPixelsTest, PerspectiveDepthTurnsBackFromTheReciprocalForm) {
  // With A, B and s of the perspective terms: d = v / (2^24 - 1), then
  // (A - B s / d + 1) / 2, and 0.5 for d = 0.
  gc_->prepared.projR = 1.5f;
  gc_->prepared.projB = 0.25f;
  gc_->prepared.depthScale = 0.5f;
  setFlag(gc_, CF_PERSPECTIVE_DEPTH);
  // Here B s is 0.125. For d = 1 the result is (1.5 - 0.125 + 1) / 2 = 1.1875, so this form is
  // expected to come back unclamped even above 1. For d of about 0.25 it is (1.5 - 0.5 + 1) / 2 =
  // 1. Depth 0 has a fixed answer, since the formula would divide by zero.
  const struct {
    ULONG depth24;
    double want;
  } cases[] = {{(1u << 24) - 1, (1.5 - 0.25 * 0.5 / 1.0 + 1.0) / 2.0},
               {1u << 22, (1.5 - 0.25 * 0.5 / (4194304.0 / 16777215.0) + 1.0) / 2.0},
               {0, 0.5}};
  for (const auto& c : cases) {
    sWord = [w = depthWord(c.depth24, 0)](GLenum, LONG, LONG) { return w; };
    // -1 matches none of the expected depths, so a read that writes nothing fails the check.
    GLfloat d = -1.0f;
    __glDoReadPixels(gc_, 0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
    EXPECT_NEAR(d, c.want, 1e-6) << c.depth24;
  }
  clearFlag(gc_, CF_PERSPECTIVE_DEPTH);
}

TEST_F(ReadPixelsTest, StencilWordsThroughShiftOffsetAndMap) {
  sWord = [](GLenum, LONG, LONG) { return depthWord(0x123456, 10); };
  EXPECT_EQ(read(0, 0, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1)[0], 10);
  // The transfer settings pile up from here on, so each read below depends on those set before it.
  glcltPixelTransferi(GL_INDEX_OFFSET, 1);
  EXPECT_EQ(read(0, 0, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1)[0], 11);
  glcltPixelTransferi(GL_INDEX_SHIFT, 2);
  // The shift comes before the offset: (10 << 2) + 1 is 41, whereas adding first would give 44.
  EXPECT_EQ(at<GLshort>(read(0, 0, 1, 1, GL_STENCIL_INDEX, GL_SHORT, 2), 0), 41);
  // The map size must be a power of two, because the index is masked with size - 1 instead of
  // being range-checked: 41 AND 3 picks entry 1, which is 101.
  const GLuint map[] = {100, 101, 102, 103};
  glcltPixelMapuiv(GL_PIXEL_MAP_S_TO_S, 4, map);
  glcltPixelTransferi(GL_MAP_STENCIL, GL_TRUE);
  EXPECT_EQ(read(0, 0, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1)[0], 101) << "41 AND 3 is 1";
  const std::vector<uint8_t> f = read(0, 0, 1, 1, GL_STENCIL_INDEX, GL_FLOAT, 4);
  // A stencil index becomes a float by its plain value, with no scaling to the range 0 to 1.
  EXPECT_EQ(at<GLfloat>(f, 0), 101.0f);
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---------------------------------------------------------------------------
// Pack modes.

TEST_F(ReadPixelsTest, TheImageIsPackedUnderThePackModes) {
  // A 3 x 2 GL_RGB read; each pixel's red byte holds 10 x row + column.
  sWord = [](GLenum, LONG x, LONG y) { return colourWord(255, static_cast<ULONG>(10 * y + x), 7, 9); };
  struct Case {
    const char* what;
    GLint rowLength, skipRows, skipPixels, alignment;
    size_t start, stride;  // bytes, worked out by hand
  };
  // `stride` is the row length (or the width when that is 0) times 3 bytes, rounded up to the
  // alignment; `start` is skipRows strides plus 3 bytes for each skipped pixel. With row length 5
  // and one row and one pixel skipped, that is 16 + 3 = 19. The last case pads 9 bytes to 16 and
  // skips two rows, so it starts at 32.
  const Case cases[] = {
      {"tight rows of 9 bytes padded to 12", 0, 0, 0, 4, 0, 12},
      {"alignment 1", 0, 0, 0, 1, 0, 9},
      {"row length 5: 15 bytes padded to 16", 5, 0, 0, 4, 0, 16},
      {"skipped rows and pixels", 5, 1, 1, 4, 16 + 3, 16},
      {"alignment 8", 0, 2, 0, 8, 2 * 16, 16},
  };
  for (const Case& c : cases) {
    // Pixel store modes persist, so each case sets the four it varies, zeros included.
    glcltPixelStorei(GL_PACK_ROW_LENGTH, c.rowLength);
    glcltPixelStorei(GL_PACK_SKIP_ROWS, c.skipRows);
    glcltPixelStorei(GL_PACK_SKIP_PIXELS, c.skipPixels);
    glcltPixelStorei(GL_PACK_ALIGNMENT, c.alignment);
    const std::vector<uint8_t> out = read(0, 0, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, 80);
    // The whole buffer is compared, so row padding, skipped bytes and the space after the image
    // must still hold 0xEE. The case that reaches furthest ends at byte 57 (32 + 16 + 9), well
    // inside the 80.
    std::vector<uint8_t> want(80, 0xEE);
    for (size_t row = 0; row < 2; ++row)
      for (size_t column = 0; column < 3; ++column) {
        const size_t p = c.start + row * c.stride + column * 3;
        want[p] = static_cast<uint8_t>(10 * row + column);
        want[p + 1] = 7;
        want[p + 2] = 9;
      }
    EXPECT_EQ(out, want) << c.what;
  }
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ReadPixelsTest, SwappedBytesUnderThePackModes) {
  sWord = [](GLenum, LONG, LONG) { return colourWord(255, 0x12, 0, 0); };
  // Swapping shows only in elements wider than a byte, hence the GL_UNSIGNED_SHORT read.
  // Unswapped, little-endian memory would hold 0x00, 0x12.
  glcltPixelStorei(GL_PACK_SWAP_BYTES, GL_TRUE);
  const std::vector<uint8_t> out = read(0, 0, 1, 1, GL_RED, GL_UNSIGNED_SHORT, 2);
  // 0x12 << 8 is 0x1200, its low byte first once swapped: 0x12, 0x00.
  EXPECT_EQ(out, (std::vector<uint8_t>{0x12, 0x00}));
}

}  // namespace
}  // namespace oglt
