// Pixel and texel element conversion on a live context: elements of every
// type read into a record against their values worked out in double
// precision (c / (2^b - 1) unsigned, (2c + 1) / (2^b - 1) signed), groups of
// every format, the in-line reader against the general one, the index shift,
// offset and maps, scale and bias with the colour maps and the clamps, and the
// texel words of the board's eight texture formats worked out by hand.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

#include "oglnt/pixel_conversion.h"
#include "state_command_fixture.h"

namespace oglt {
namespace {

// A double-precision value rounded once to single precision, through memory
// (the i386 build keeps wider values in its registers).
float single(double d) {
  volatile float f = static_cast<float>(d);
  return f;
}

// Bytes holding one element of type T.
template <class T>
std::vector<uint8_t> bytesOf(std::initializer_list<T> values) {
  // The elements are copied in the machine's own byte order, the order in which the reader loads
  // them again, so a case can be written as a plain number such as 1000.
  std::vector<uint8_t> b(values.size() * sizeof(T));
  std::memcpy(b.data(), values.begin(), b.size());
  return b;
}

// Fills the fields a reader may write with -9, a value no expected result in these tests uses, so
// a field that still holds -9 was not touched. The braces zero whatever is not named here.
PixelRecord blankRecord(GLenum format) {
  PixelRecord r{};
  r.format = format;
  r.red = r.green = r.blue = r.alpha = r.depth = -9.0f;
  r.index = -9;
  r.indexFraction = -9;
  return r;
}

// Comparing bytes treats two NaNs of one pattern as equal, which == would not, and tells 0.0 from
// -0.0. The mixed-byte images below need this, since their float patterns are arbitrary.
bool sameBits(const PixelRecord& a, const PixelRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Distance in units in the last place between two finite floats of one sign.
int64_t ulps(float a, float b) {
  // Neighbouring floats of one sign have consecutive integer patterns, so the difference counts
  // the steps between them: 1.0f is 0x3F800000 and the next float 0x3F800001, distance 1. The
  // subtraction is done in 64 bits because two 32-bit patterns of opposite sign could overflow.
  int32_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return std::llabs(static_cast<int64_t>(x) - y);
}

class PixelConversionTest : public StateCommandTest {
 protected:
  void SetUp() override {
    StateCommandTest::SetUp();
    // The tests reach the context through gc_, so a missing one must stop them here: a fatal
    // failure in SetUp keeps the test body from running.
    ASSERT_NE(current(), nullptr);
  }
};

// ---------------------------------------------------------------------------
// Elements.

TEST_F(PixelConversionTest, ColourElementsOfEveryTypeAgainstTheDoubleReference) {
  // These are the divisors 2^b - 1, not the powers of two that their names suggest.
  constexpr double TWO_8 = 255.0, TWO_16 = 65535.0, TWO_32 = 4294967295.0;
  struct Case {
    const char* what;
    GLenum type;
    std::vector<uint8_t> element;
    double reference;  // the value in double precision
    int tolerance;     // units in the last place
  };
  // Signed elements follow (2c + 1) / (2^b - 1), so none of them reads as exactly 0: byte -128
  // gives -255/255 = -1, byte -7 gives -13/255, and short 1000 gives 2001/65535. The highest
  // unsigned int, just below 1 in double precision, rounds to 1.0f when single() narrows it.
  const Case cases[] = {
      {"byte -128 is -1", GL_BYTE, bytesOf<GLbyte>({-128}), -1.0, 0},
      {"byte 0 is 1/255", GL_BYTE, bytesOf<GLbyte>({0}), 1.0 / TWO_8, 0},
      {"byte 127 is 1", GL_BYTE, bytesOf<GLbyte>({127}), 1.0, 0},
      {"byte -7", GL_BYTE, bytesOf<GLbyte>({-7}), -13.0 / TWO_8, 0},
      {"unsigned byte 0", GL_UNSIGNED_BYTE, bytesOf<GLubyte>({0}), 0.0, 0},
      {"unsigned byte 77", GL_UNSIGNED_BYTE, bytesOf<GLubyte>({77}), 77.0 / TWO_8, 0},
      {"unsigned byte 255 is 1", GL_UNSIGNED_BYTE, bytesOf<GLubyte>({255}), 1.0, 0},
      {"short -32768 is -1", GL_SHORT, bytesOf<GLshort>({-32768}), -1.0, 0},
      {"short 32767 is 1", GL_SHORT, bytesOf<GLshort>({32767}), 1.0, 0},
      {"short 1000", GL_SHORT, bytesOf<GLshort>({1000}), 2001.0 / TWO_16, 0},
      // The unsigned-short product uses the single-precision reciprocal of
      // 65535, so it may differ from the exact quotient by one unit.
      {"unsigned short 65535 is 1", GL_UNSIGNED_SHORT, bytesOf<GLushort>({65535}), 1.0, 0},
      {"unsigned short 12345", GL_UNSIGNED_SHORT, bytesOf<GLushort>({12345}), 12345.0 / TWO_16, 1},
      {"unsigned short 1", GL_UNSIGNED_SHORT, bytesOf<GLushort>({1}), 1.0 / TWO_16, 1},
      {"int lowest is -1", GL_INT, bytesOf<GLint>({std::numeric_limits<GLint>::min()}), -1.0, 0},
      {"int highest is 1", GL_INT, bytesOf<GLint>({std::numeric_limits<GLint>::max()}), 1.0, 0},
      {"int 0", GL_INT, bytesOf<GLint>({0}), 1.0 / TWO_32, 0},
      {"unsigned int 2^31 is one half", GL_UNSIGNED_INT, bytesOf<GLuint>({0x80000000u}), 0.5, 0},
      {"unsigned int highest", GL_UNSIGNED_INT, bytesOf<GLuint>({0xFFFFFFFFu}), 4294967295.0 / 4294967296.0, 0},
      {"float 0.3", GL_FLOAT, bytesOf<GLfloat>({0.3f}), 0.3, 0},
      {"float -2.5 kept", GL_FLOAT, bytesOf<GLfloat>({-2.5f}), -2.5, 0},
  };
  // Each slot constant is also compared with a position in fields[] below, so the five constants
  // must be 0 to 4 in the order red, green, blue, alpha, depth. The format stays GL_RGBA even for
  // depth, because the slot picks the field.
  const int slots[] = {PIXEL_COMPONENT_RED, PIXEL_COMPONENT_GREEN, PIXEL_COMPONENT_BLUE, PIXEL_COMPONENT_ALPHA,
                       PIXEL_COMPONENT_DEPTH};
  for (const Case& c : cases) {
    for (int slot : slots) {
      PixelRecord r = blankRecord(GL_RGBA);
      __glExtractComponent(gc_, &r, c.type, GL_RGBA, 0, slot, c.element.data());
      const float fields[] = {r.red, r.green, r.blue, r.alpha, r.depth};
      for (int k = 0; k < 5; ++k) {
        if (k != slot) {
          EXPECT_EQ(fields[k], -9.0f) << c.what << ": slot " << slot << " wrote field " << k;
          continue;
        }
        EXPECT_LE(ulps(fields[k], single(c.reference)), c.tolerance) << c.what << ": " << fields[k];
      }
    }
  }
}

TEST_F(PixelConversionTest, UnsignedBytesReadTheQuotientsOf255) {
  // Every unsigned byte against its quotient, and the table entries alike.
  for (int c = 0; c < 256; ++c) {
    const GLubyte b = static_cast<GLubyte>(c);
    PixelRecord r = blankRecord(GL_RGBA);
    __glExtractComponent(gc_, &r, GL_UNSIGNED_BYTE, GL_RGBA, 0, PIXEL_COMPONENT_RED, &b);
    // No tolerance is allowed here: the quotient is taken in double precision and rounded once, so
    // byte 51 must give exactly 0.2f. The direct table check keeps readers that use the table in
    // step with the general one.
    EXPECT_EQ(r.red, single(c / 255.0)) << c;
    EXPECT_EQ(byteToFloatTable[c], single(c / 255.0)) << c;
  }
  EXPECT_EQ(byteToFloatTable[0], 0.0f);
  EXPECT_EQ(byteToFloatTable[255], 1.0f);
}

TEST_F(PixelConversionTest, IndexElementsKeepTheirIntegerAndFraction) {
  struct Case {
    const char* what;
    GLenum type;
    std::vector<uint8_t> element;
    // The fraction counts 65536ths upward from the floor of the value and so is never negative.
    // 2.75 gives index 2 and 0.75 x 65536 = 49152 = 3 << 14; -0.25 gives index -1 with the same
    // fraction, since -1 + 0.75 = -0.25.
    GLint index, fraction;
  };
  const Case cases[] = {
      {"byte sign-extended", GL_BYTE, bytesOf<GLbyte>({-5}), -5, 0},
      {"unsigned byte zero-extended", GL_UNSIGNED_BYTE, bytesOf<GLubyte>({250}), 250, 0},
      {"short sign-extended", GL_SHORT, bytesOf<GLshort>({-300}), -300, 0},
      {"unsigned short zero-extended", GL_UNSIGNED_SHORT, bytesOf<GLushort>({65000}), 65000, 0},
      {"int as it is", GL_INT, bytesOf<GLint>({-70000}), -70000, 0},
      {"unsigned int as the 32-bit value", GL_UNSIGNED_INT, bytesOf<GLuint>({0xFFFFFFFEu}), -2, 0},
      {"float 2.75: index 2, three quarters", GL_FLOAT, bytesOf<GLfloat>({2.75f}), 2, 3 << 14},
      {"float -0.25: index -1, three quarters", GL_FLOAT, bytesOf<GLfloat>({-0.25f}), -1, 3 << 14},
      {"float 7: no fraction", GL_FLOAT, bytesOf<GLfloat>({7.0f}), 7, 0},
      {"float beyond the range: the range's end", GL_FLOAT, bytesOf<GLfloat>({1e20f}),
       std::numeric_limits<GLint>::max(), 0},
      {"float not a number: 0", GL_FLOAT, bytesOf<GLfloat>({std::numeric_limits<float>::quiet_NaN()}), 0, 0},
  };
  for (GLenum format : {GL_COLOR_INDEX, GL_STENCIL_INDEX}) {
    for (const Case& c : cases) {
      PixelRecord r = blankRecord(format);
      __glExtractComponent(gc_, &r, c.type, format, 0, PIXEL_COMPONENT_INDEX, c.element.data());
      EXPECT_EQ(r.index, c.index) << c.what;
      EXPECT_EQ(r.indexFraction, c.fraction) << c.what;
      EXPECT_EQ(r.red, -9.0f) << c.what << ": an index leaves the colour alone";
    }
  }
}

TEST_F(PixelConversionTest, BitmapElementsAreBitsMostSignificantFirstWhateverTheFormat) {
  // Element 0 is the top bit of the first byte and element 15 the lowest bit of the second, so
  // elements 7 and 8 test the step from one byte to the next.
  const GLubyte bits[] = {0b10100000, 0b00000001};
  const struct {
    LONG element;
    GLint bit;
  } cases[] = {{0, 1}, {1, 0}, {2, 1}, {7, 0}, {8, 0}, {15, 1}};
  for (GLenum format : {GL_COLOR_INDEX, GL_STENCIL_INDEX, GL_RGBA}) {
    for (const auto& c : cases) {
      PixelRecord r = blankRecord(format);
      // The bit must land in the index even though the slot asks for red and one of the formats is
      // GL_RGBA: the bitmap type takes precedence over both.
      __glExtractComponent(gc_, &r, GL_BITMAP, format, c.element, PIXEL_COMPONENT_RED, bits);
      EXPECT_EQ(r.index, c.bit) << format << " bit " << c.element;
      EXPECT_EQ(r.indexFraction, 0);
    }
  }
}

TEST_F(PixelConversionTest, AnElementOfAnotherTypeStoresNothing) {
  // Eight bytes, the size of a GL_DOUBLE, so even a reader that did load the element would stay
  // inside the array and show up as a changed record.
  const GLubyte bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (GLenum format : {GL_RGBA, GL_COLOR_INDEX}) {
    PixelRecord r = blankRecord(format);
    const PixelRecord before = r;
    __glExtractComponent(gc_, &r, GL_DOUBLE, format, 0, PIXEL_COMPONENT_RED, bytes);
    EXPECT_TRUE(sameBits(r, before)) << format;
  }
}

// ---------------------------------------------------------------------------
// Groups.

TEST_F(PixelConversionTest, GroupsOfEveryFormatFillTheRecord) {
  // A 3 x 2 image of float elements 0, 1, 2, ...; group (1, 1) starts at
  // element (3 + 1) x g.
  struct Case {
    GLenum format;
    int g;  // elements of a group
    // Colours a format lacks read as 0 and a missing alpha as 1. Luminance is copied to red, green
    // and blue, and the BGR formats reverse the first three elements: group (1, 1) of BGR holds
    // 12, 13, 14 and gives red 14, blue 12.
    float red, green, blue, alpha;
    GLenum recordFormat;
  };
  constexpr float N = -9.0f;  // not set
  const Case cases[] = {
      {GL_RED, 1, 4, 0, 0, 1, GL_RGBA},
      {GL_GREEN, 1, 0, 4, 0, 1, GL_RGBA},
      {GL_BLUE, 1, 0, 0, 4, 1, GL_RGBA},
      {GL_ALPHA, 1, 0, 0, 0, 4, GL_RGBA},
      {GL_RGB, 3, 12, 13, 14, 1, GL_RGBA},
      {GL_RGBA, 4, 16, 17, 18, 19, GL_RGBA},
      {GL_LUMINANCE, 1, 4, 4, 4, 1, GL_RGBA},
      {GL_LUMINANCE_ALPHA, 2, 8, 8, 8, 9, GL_RGBA},
      {GL_BGR_EXT, 3, 14, 13, 12, 1, GL_RGBA},
      {GL_BGRA_EXT, 4, 18, 17, 16, 19, GL_RGBA},
      {GL_DEPTH_COMPONENT, 1, N, N, N, N, GL_DEPTH_COMPONENT},
  };
  // 24 elements are just enough for the largest groups, 3 x 2 of four elements each.
  std::vector<GLfloat> image(24);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<GLfloat>(i);
  for (const Case& c : cases) {
    // The record starts as a colour index so that the format check proves the reader stores the
    // format itself: GL_RGBA for every colour format, whichever one was read.
    PixelRecord slow = blankRecord(GL_COLOR_INDEX);
    __glExtractPixel(gc_, &slow, 1, 1, GL_FLOAT, c.format, 3, 2, image.data());
    EXPECT_EQ(slow.format, c.recordFormat) << c.format;
    EXPECT_EQ(slow.red, c.red) << c.format;
    EXPECT_EQ(slow.green, c.green) << c.format;
    EXPECT_EQ(slow.blue, c.blue) << c.format;
    EXPECT_EQ(slow.alpha, c.alpha) << c.format;
    EXPECT_EQ(slow.depth, c.format == GL_DEPTH_COMPONENT ? 4.0f : N) << c.format;
    PixelRecord fast = blankRecord(GL_COLOR_INDEX);
    // The in-line reader takes a position counted in elements rather than a column and row, so the
    // caller multiplies by the group size: for GL_RGB, (3 + 1) x 3 = 12.
    __glExtractPixelFast(gc_, &fast, (3 + 1) * c.g, GL_FLOAT, c.format, image.data());
    EXPECT_TRUE(sameBits(fast, slow)) << c.format;
  }
}

TEST_F(PixelConversionTest, IndexGroupsKeepTheirFormatAndOtherFormatsLeaveTheRecord) {
  const GLshort image[] = {-1, 2, -3, 4, 5, -6};
  for (GLenum format : {GL_COLOR_INDEX, GL_STENCIL_INDEX}) {
    PixelRecord r = blankRecord(GL_RGBA);
    // Column 2 of row 1 in a 3-wide image is element 1 x 3 + 2 = 5, the last one, which holds -6.
    // As a short it must also be sign-extended.
    __glExtractPixel(gc_, &r, 2, 1, GL_SHORT, format, 3, 2, image);
    EXPECT_EQ(r.format, format);
    EXPECT_EQ(r.index, -6);
    EXPECT_EQ(r.indexFraction, 0);
  }
  PixelRecord r = blankRecord(GL_RGBA);
  const PixelRecord before = r;
  // GL_INTENSITY names a texture format, not a pixel format, so no field may change, the record's
  // format included.
  __glExtractPixel(gc_, &r, 0, 0, GL_SHORT, GL_INTENSITY, 3, 2, image);
  EXPECT_TRUE(sameBits(r, before));
}

TEST_F(PixelConversionTest, TheInLineReaderGivesTheGeneralReadersRecordForEveryFormatAndType) {
  // An image of mixed bytes; the float patterns among them include values of
  // every size, so the records are compared bit for bit.
  std::vector<uint8_t> image(256);
  // Since 37 is odd, the 256 bytes are all different, so a reader that picks the wrong offset gets
  // other data. The widest image read below, 12 groups of four 4-byte elements, takes 192 bytes
  // and fits.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 37 + 11);
  const GLenum formats[] = {GL_COLOR_INDEX, GL_STENCIL_INDEX, GL_DEPTH_COMPONENT, GL_RED,      GL_GREEN,
                            GL_BLUE,        GL_ALPHA,         GL_RGB,             GL_RGBA,     GL_LUMINANCE,
                            GL_LUMINANCE_ALPHA, GL_BGR_EXT,   GL_BGRA_EXT};
  // GL_BITMAP is left out because its elements are bits and not bytes; the loop at the end covers
  // it with its own image shape.
  const GLenum types[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT, GL_FLOAT};
  constexpr GLsizei W = 3, H = 4;
  for (GLenum format : formats) {
    for (GLenum type : types) {
      for (GLint row = 0; row < H; ++row) {
        for (GLint column = 0; column < W; ++column) {
          PixelRecord slow = blankRecord(format), fast = blankRecord(format);
          __glExtractPixel(gc_, &slow, column, row, type, format, W, H, image.data());
          // Row-major position times group size, the same element the general reader must find
          // from column and row: (2, 1) in a 3-wide GL_RGB image is (3 + 2) x 3 = 15.
          const LONG element = (row * W + column) * __glElementsPerGroup(format);
          __glExtractPixelFast(gc_, &fast, element, type, format, image.data());
          EXPECT_TRUE(sameBits(fast, slow)) << format << " " << type << " (" << column << ", " << row << ")";
        }
      }
    }
  }
  // A colour-index bitmap, one bit per group.
  for (LONG bit = 0; bit < 16; ++bit) {
    PixelRecord slow = blankRecord(GL_COLOR_INDEX), fast = blankRecord(GL_COLOR_INDEX);
    __glExtractPixel(gc_, &slow, bit, 0, GL_BITMAP, GL_COLOR_INDEX, 16, 1, image.data());
    __glExtractPixelFast(gc_, &fast, bit, GL_BITMAP, GL_COLOR_INDEX, image.data());
    EXPECT_TRUE(sameBits(fast, slow)) << bit;
  }
}

TEST_F(PixelConversionTest, ASignedByteRgbaGroupReadsAlikeBothWays) {
  // Negative bytes show whether both readers sign-extend: -1 gives (2 x -1 + 1) / 255 = -1/255 and
  // -2 gives -3/255, while the same bits taken as unsigned would give 1 and 254/255.
  const GLbyte group[] = {-1, -2, 3, 4};
  PixelRecord slow = blankRecord(GL_RGBA), fast = blankRecord(GL_RGBA);
  __glExtractPixel(gc_, &slow, 0, 0, GL_BYTE, GL_RGBA, 1, 1, group);
  __glExtractPixelFast(gc_, &fast, 0, GL_BYTE, GL_RGBA, group);
  EXPECT_TRUE(sameBits(fast, slow));
  EXPECT_EQ(fast.red, single(-1.0 / 255.0));
  EXPECT_EQ(fast.green, single(-3.0 / 255.0));
  EXPECT_EQ(fast.blue, single(7.0 / 255.0));
  EXPECT_EQ(fast.alpha, single(9.0 / 255.0));
}

// ---------------------------------------------------------------------------
// Index transfer.

TEST_F(PixelConversionTest, IndexShiftAndOffsetMoveTheFixedPointIndex) {
  struct Case {
    const char* what;
    GLint index, fraction, shift, offset;
    GLint wantIndex, wantFraction;
  };
  // Index and fraction act as one fixed-point number with 16 fraction bits. 2.75 is 180224;
  // shifted left it is 360448 = 5 x 65536 + 32768, shifted right 90112 = 1 x 65536 + 24576, which
  // is 3 x (1 << 13).
  constexpr GLint HALF = 1 << 15, QUARTER = 1 << 14;
  // The offset is added after the shift: 3 shifted left twice is 12, and -1 makes 11, where the
  // other order would give 8. A right shift keeps the sign, so -5 ends with all bits set, index -1
  // and fraction 0xFFFF. A shift by 64 is undefined in C++ on a 64-bit integer, so the expected 0
  // cannot be left to the shift operator.
  const Case cases[] = {
      {"2.75 shifted left once is 5.5", 2, 3 * QUARTER, 1, 0, 5, HALF},
      {"2.75 shifted right once is 1.375", 2, 3 * QUARTER, -1, 0, 1, 3 * (1 << 13)},
      {"-3 shifted right once is -1.5", -3, 0, -1, 0, -2, HALF},
      {"1 shifted left three times is 8", 1, 0, 3, 0, 8, 0},
      {"no shift, offset 3 leaves the fraction", 5, QUARTER, 0, 3, 8, QUARTER},
      {"a negative offset", 5, 0, 0, -7, -2, 0},
      {"shift, then offset", 3, 0, 2, -1, 11, 0},
      {"5 shifted right 40 times is 0", 5, 0, -40, 0, 0, 0},
      {"-5 shifted right 40 times keeps the sign", -5, 0, -40, 0, -1, 0xFFFF},
      {"shifted left 64 times is 0", 5, HALF, 64, 0, 0, 0},
  };
  for (const Case& c : cases) {
    glcltPixelTransferi(GL_INDEX_SHIFT, c.shift);
    glcltPixelTransferi(GL_INDEX_OFFSET, c.offset);
    // A stencil record in an RGBA context: no map applies.
    PixelRecord r = blankRecord(GL_STENCIL_INDEX);
    r.index = c.index;
    r.indexFraction = c.fraction;
    __glModifyPixel(gc_, &r);
    EXPECT_EQ(r.index, c.wantIndex) << c.what;
    EXPECT_EQ(r.indexFraction, c.wantFraction) << c.what;
    EXPECT_EQ(r.format, GL_STENCIL_INDEX) << c.what;
  }
  // One check for the whole table: every shift and offset above, even 64 and -40, has to be
  // accepted as transfer state.
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PixelConversionTest, AFloatIndexShiftedBothWays) {
  const GLfloat element = 2.75f;
  PixelRecord r = blankRecord(GL_COLOR_INDEX);
  __glExtractPixel(gc_, &r, 0, 0, GL_FLOAT, GL_COLOR_INDEX, 1, 1, &element);
  EXPECT_EQ(r.index, 2);
  EXPECT_EQ(r.indexFraction, 0xC000);
  // The transfer works in place, so each direction gets its own copy of the extracted record. Both
  // are relabelled as stencil because this RGBA context would turn a colour index into a colour.
  PixelRecord left = r, right = r;
  left.format = right.format = GL_STENCIL_INDEX;
  glcltPixelTransferi(GL_INDEX_SHIFT, 1);
  __glModifyPixel(gc_, &left);
  EXPECT_EQ(left.index, 5);
  EXPECT_EQ(left.indexFraction, 0x8000);
  glcltPixelTransferi(GL_INDEX_SHIFT, -1);
  __glModifyPixel(gc_, &right);
  EXPECT_EQ(right.index, 1);
  // 2.75 / 2 = 1.375, and 0.375 x 65536 = 24576 = 0x6000.
  EXPECT_EQ(right.indexFraction, 0x6000);
}

TEST_F(PixelConversionTest, InRgbaModeAColourIndexBecomesTheColourOfTheIndexMaps) {
  // The index is wrapped to the map by masking with size - 1. Index 5 takes red entry 5 & 3 = 1
  // and green entry 5 & 1 = 1; index -1 takes red entry 3. Green's 2.0 and -1.0 come out as 1 and
  // 0.
  const GLfloat toRed[] = {0.1f, 0.2f, 0.3f, 0.4f};
  const GLfloat toGreen[] = {2.0f, -1.0f};  // beyond [0, 1]: clamped
  const GLfloat toBlue[] = {0.5f};
  glcltPixelMapfv(GL_PIXEL_MAP_I_TO_R, 4, toRed);
  glcltPixelMapfv(GL_PIXEL_MAP_I_TO_G, 2, toGreen);
  glcltPixelMapfv(GL_PIXEL_MAP_I_TO_B, 1, toBlue);
  // In an RGBA context the index must go through these maps whatever GL_MAP_COLOR says, so both
  // settings expect the same colours.
  for (GLboolean mapColor : {GL_FALSE, GL_TRUE}) {
    glcltPixelTransferi(GL_MAP_COLOR, mapColor);
    for (const auto& [index, red, green] : {std::tuple{5, 0.2f, 0.0f}, std::tuple{2, 0.3f, 1.0f},
                                            std::tuple{-1, 0.4f, 0.0f}}) {
      PixelRecord r = blankRecord(GL_COLOR_INDEX);
      r.index = index;
      r.indexFraction = 0;
      __glModifyPixel(gc_, &r);
      EXPECT_EQ(r.format, GL_RGBA) << index;
      EXPECT_EQ(r.red, red) << "map colour " << int(mapColor) << " index " << index;
      EXPECT_EQ(r.green, green) << index;
      EXPECT_EQ(r.blue, 0.5f) << index;
      EXPECT_EQ(r.alpha, 0.0f) << index << ": the default alpha map holds 0";
    }
  }
  EXPECT_EQ(glcltGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PixelConversionTest, TheIndexAndStencilMapsUnderMapColourAndMapStencil) {
  // This replaces the RGBA context from SetUp with a colour index one, where an index stays an
  // index. The next line makes sure that gc_ refers to it before the maps are loaded.
  ASSERT_NE(current(FORMAT_INDEX_DOUBLE), nullptr);
  ASSERT_FALSE(gc_->visual.rgba);
  const GLuint toIndex[] = {10, 20, 30, 40};
  const GLuint toStencil[] = {7, 8};
  glcltPixelMapuiv(GL_PIXEL_MAP_I_TO_I, 4, toIndex);
  glcltPixelMapuiv(GL_PIXEL_MAP_S_TO_S, 2, toStencil);
  struct Case {
    const char* what;
    GLenum format;
    GLboolean mapColor, mapStencil;
    GLint index, want;
  };
  // Just one of the two switches is on in each row, so a row also shows that the other switch has
  // no effect on its format. The lookup masks the index: 6 & 3 = 2 gives 30, and 3 & 1 = 1 gives
  // 8.
  const Case cases[] = {
      {"colour index, map colour off", GL_COLOR_INDEX, GL_FALSE, GL_TRUE, 6, 6},
      {"colour index through I_TO_I", GL_COLOR_INDEX, GL_TRUE, GL_FALSE, 6, 30},
      {"stencil index, map stencil off", GL_STENCIL_INDEX, GL_TRUE, GL_FALSE, 3, 3},
      {"stencil index through S_TO_S", GL_STENCIL_INDEX, GL_FALSE, GL_TRUE, 3, 8},
  };
  for (const Case& c : cases) {
    glcltPixelTransferi(GL_MAP_COLOR, c.mapColor);
    glcltPixelTransferi(GL_MAP_STENCIL, c.mapStencil);
    PixelRecord r = blankRecord(c.format);
    r.index = c.index;
    // The maps replace the integer part alone, so this fraction must come through unchanged.
    r.indexFraction = 0x1234;
    __glModifyPixel(gc_, &r);
    EXPECT_EQ(r.index, c.want) << c.what;
    EXPECT_EQ(r.indexFraction, 0x1234) << c.what;
    EXPECT_EQ(r.format, c.format) << c.what;
    EXPECT_EQ(r.red, -9.0f) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Colour and depth transfer.

TEST_F(PixelConversionTest, TheColourMapLookupTakesTheTruncatedEntry) {
  // The entry is the value times the map size, truncated and held within the map. With three
  // entries 0.34 gives 1.02, entry 1, while 0.33 gives 0.99, entry 0; 1.0 gives 3 and is held to
  // entry 2. Negative values and NaN take entry 0.
  const GLfloat toRed[] = {0.0f, 0.25f, 0.75f};
  glcltPixelMapfv(GL_PIXEL_MAP_R_TO_R, 3, toRed);
  const struct {
    GLfloat value, want;
  } cases[] = {{0.5f, 0.25f}, {1.0f, 0.75f}, {0.0f, 0.0f}, {0.34f, 0.25f},
               {0.33f, 0.0f}, {-0.5f, 0.0f}, {7.0f, 0.75f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const auto& c : cases) EXPECT_EQ(__glMapComponentTS(gc_, GL_PIXEL_MAP_R_TO_R, c.value), c.want) << c.value;
  // A map without an array (its value could not be had) reads 0.
  GLPixelMap& m = gc_->pixelMode.maps.map[GL_PIXEL_MAP_R_TO_R - GL_PIXEL_MAP_I_TO_I];
  // The context still owns the array behind these values. The copy is put back after the check so
  // that deleting the context finds and frees it.
  const GLPixelMap kept = m;
  m.size = 0;
  m.values = nullptr;
  EXPECT_EQ(__glMapComponentTS(gc_, GL_PIXEL_MAP_R_TO_R, 0.5f), 0.0f);
  m = kept;
}

TEST_F(PixelConversionTest, ScaleBiasMapsAndClampOfAColourRecord) {
  struct Case {
    const char* what;
    GLfloat scale, bias;  // of red; the other components keep the identity
    bool mapColor;
    GLfloat red;
    // Each float constant is widened before the arithmetic, so the reference starts from the same
    // single-precision inputs as the code and is rounded once, by single(). Writing 0.3 * 1.7 -
    // 0.2 in doubles would start from slightly different numbers.
    double want;  // the red the double-precision reference gives
  };
  const Case cases[] = {
      {"red scale 2 of 0.75 clamps to 1", 2.0f, 0.0f, false, 0.75f, 1.0},
      {"a negative bias clamps to 0", 1.0f, -0.5f, false, 0.25f, 0.0},
      {"scale and bias inside", 1.7f, -0.2f, false, 0.3f, double{0.3f} * double{1.7f} + double{-0.2f}},
      {"then through R_TO_R", 0.5f, 0.0f, true, 1.0f, 0.6},  // 0.5 takes entry 1 of 2
  };
  const GLfloat toRed[] = {0.2f, 0.6f};
  glcltPixelMapfv(GL_PIXEL_MAP_R_TO_R, 2, toRed);
  for (const Case& c : cases) {
    glcltPixelTransferf(GL_RED_SCALE, c.scale);
    glcltPixelTransferf(GL_RED_BIAS, c.bias);
    glcltPixelTransferi(GL_MAP_COLOR, c.mapColor);
    // The other colour maps hold their one default value 0.
    const float others = c.mapColor ? 0.0f : 0.5f;
    // All three entry points must agree on a colour record. It starts as GL_LUMINANCE, so the
    // format check proves that each of them marks its result as GL_RGBA.
    for (auto modify : {__glModifyPixel, __glModifyPixel_RGBA, __glModifyTexel}) {
      PixelRecord r = blankRecord(GL_LUMINANCE);
      r.red = c.red;
      r.green = r.blue = r.alpha = 0.5f;
      modify(gc_, &r);
      EXPECT_EQ(r.red, single(c.want)) << c.what;
      EXPECT_EQ(r.green, others) << c.what;
      EXPECT_EQ(r.alpha, others) << c.what;
      EXPECT_EQ(r.format, GL_RGBA) << c.what;
    }
  }
}

TEST_F(PixelConversionTest, TheRgbaTransferClampsInAColourIndexContextToo) {
  ASSERT_NE(current(FORMAT_INDEX_DOUBLE), nullptr);
  // Green becomes 0.5 x 4 = 2 and must be clamped to 1, and red -0.5 to 0, although the context
  // itself holds no RGBA colours. Blue and alpha are in range and come back exactly.
  glcltPixelTransferf(GL_GREEN_SCALE, 4.0f);
  PixelRecord r = blankRecord(GL_RGB);
  r.red = -0.5f;
  r.green = 0.5f;
  r.blue = 0.25f;
  r.alpha = 1.0f;
  __glModifyPixel_RGBA(gc_, &r);
  EXPECT_EQ(r.format, GL_RGBA);
  EXPECT_EQ(r.red, 0.0f);
  EXPECT_EQ(r.green, 1.0f);
  EXPECT_EQ(r.blue, 0.25f);
  EXPECT_EQ(r.alpha, 1.0f);
}

TEST_F(PixelConversionTest, DepthScaleBiasAndClamp) {
  const struct {
    GLfloat scale, bias, depth;
    double want;
  } cases[] = {
      {2.0f, 0.0f, 0.75f, 1.0}, {1.0f, -0.5f, 0.25f, 0.0}, {0.5f, 0.125f, 0.5f, 0.375}, {1.3f, 0.1f, 0.2f, double{0.2f} * double{1.3f} + double{0.1f}}};
  for (const auto& c : cases) {
    glcltPixelTransferf(GL_DEPTH_SCALE, c.scale);
    glcltPixelTransferf(GL_DEPTH_BIAS, c.bias);
    // The general transfer must send a depth record down the same path as the depth one: 0.5 x 0.5
    // + 0.125 = 0.375, while 0.75 x 2 = 1.5 clamps to 1. Colour fields and the format stay as they
    // were.
    for (auto modify : {__glModifyPixel, __glModifyPixelDepth}) {
      PixelRecord r = blankRecord(GL_DEPTH_COMPONENT);
      r.depth = c.depth;
      modify(gc_, &r);
      EXPECT_EQ(r.depth, single(c.want)) << c.scale << " " << c.bias << " " << c.depth;
      EXPECT_EQ(r.format, GL_DEPTH_COMPONENT);
      EXPECT_EQ(r.red, -9.0f);
    }
  }
}

TEST_F(PixelConversionTest, TheTextureTransferTakesOnlyColourIndexesAsIndexes) {
  // A stencil record is a colour to the texture transfer; a depth record too.
  glcltPixelTransferf(GL_RED_SCALE, 2.0f);
  glcltPixelTransferi(GL_INDEX_OFFSET, 1);
  for (GLenum format : {GL_STENCIL_INDEX, GL_DEPTH_COMPONENT}) {
    PixelRecord r = blankRecord(format);
    r.red = 0.25f;
    r.green = r.blue = r.alpha = 0.5f;
    // Left at 3 although an index offset of 1 is set, which proves that the record was not taken
    // as an index. Red is scaled instead, from 0.25 to 0.5.
    r.index = 3;
    __glModifyTexel(gc_, &r);
    EXPECT_EQ(r.format, GL_RGBA) << format;
    EXPECT_EQ(r.red, 0.5f) << format;
    EXPECT_EQ(r.index, 3) << format;
  }
  const GLfloat toRed[] = {0.1f, 0.9f};
  glcltPixelMapfv(GL_PIXEL_MAP_I_TO_R, 2, toRed);
  PixelRecord r = blankRecord(GL_COLOR_INDEX);
  r.index = 0;
  r.indexFraction = 0;
  __glModifyTexel(gc_, &r);  // index 0 + offset 1
  EXPECT_EQ(r.format, GL_RGBA);
  // The red scale of 2 is still set but does not apply to a colour that came from an index map;
  // otherwise 0.9 would have become 1.8 and been clamped to 1.
  EXPECT_EQ(r.red, 0.9f);
}

TEST_F(PixelConversionTest, TheTextureTransferStoresInRangeColoursUnchangedAndClampsTheRest) {
  // A negative zero lies outside by its pattern and comes back as 0.
  const struct {
    GLfloat red;
    GLfloat want;
  } cases[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {-0.0f, 0.0f}, {1.5f, 1.0f},
               {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const auto& c : cases) {
    PixelRecord r = blankRecord(GL_RGBA);
    r.red = c.red;
    r.green = r.blue = r.alpha = 0.5f;
    __glModifyTexel(gc_, &r);
    EXPECT_EQ(r.red, c.want) << c.red;
    // -0.0f compares equal to 0.0f, so the check above cannot tell them apart; only the sign bit
    // shows that the negative zero was replaced.
    EXPECT_FALSE(std::signbit(r.red)) << c.red;
  }
}

// ---------------------------------------------------------------------------
// Texels.

// Texel words built from their components' bit fields, worked out by hand.
constexpr ULONG la88(ULONG l, ULONG a) { return a << 8 | l; }
// These builders do not mask, so each component must already fit its field. Full red with green 32
// gives 31 << 11 | 32 << 5 = 0xFC00, the word expected again at the end of the next test.
constexpr ULONG rgb565(ULONG r5, ULONG g6, ULONG b5) { return r5 << 11 | g6 << 5 | b5; }
constexpr ULONG argb4444(ULONG a4, ULONG r4, ULONG g4, ULONG b4) { return a4 << 12 | r4 << 8 | g4 << 4 | b4; }
constexpr ULONG argb8888(ULONG a, ULONG r, ULONG g, ULONG b) { return a << 24 | r << 16 | g << 8 | b; }

TEST_F(PixelConversionTest, TexelWordsOfTheBoardFormats) {
  struct Case {
    const char* what;
    // One value names both layout and size; texelLayoutCode and texelSizeBits split it into the
    // two arguments that the packer takes.
    TexelFormatWord level;
    GLfloat red, green, blue, alpha;
    ULONG want;
  };
  // c8 by hand: 0.5 x 255 = 127.5 gives 128 (ties to even), 0.25 x 255 =
  // 63.75 gives 64, 0.2 x 255 = 51.000001 gives 51, 0.1 x 255 = 25.5 gives 26.
  const Case cases[] = {
      {"8-bit luminance: red", TEXEL_L8, 0.2f, 0.9f, 0.9f, 0.9f, 51},
      {"8-bit intensity: red", TEXEL_I8, 1.0f, 0.0f, 0.0f, 0.0f, 255},
      {"8-bit alpha: alpha", TEXEL_A8, 0.9f, 0.9f, 0.9f, 0.5f, 128},
      {"16-bit luminance-alpha", TEXEL_LA88, 0.5f, 0.0f, 0.0f, 1.0f, la88(128, 255)},
      {"5-6-5 of red 1, green 0.5, blue 0", TEXEL_RGB565, 1.0f, 0.5f, 0.0f, 0.0f, rgb565(31, 32, 0)},
      {"5-6-5 takes the top bits", TEXEL_RGB565, 0.25f, 0.25f, 0.1f, 1.0f, rgb565(64 >> 3, 64 >> 2, 26 >> 3)},
      {"4-4-4-4", TEXEL_ARGB4444, 0.5f, 0.25f, 0.1f, 1.0f, argb4444(15, 128 >> 4, 64 >> 4, 26 >> 4)},
      {"32-bit RGB: alpha all ones", TEXEL_XRGB8888, 1.0f, 0.5f, 0.25f, 0.0f, argb8888(255, 255, 128, 64)},
      {"32-bit RGBA", TEXEL_ARGB8888, 0.1f, 0.5f, 0.25f, 0.2f, argb8888(51, 26, 128, 64)},
  };
  // With both settings off the components are packed as given, so the words below depend on
  // rounding and bit layout alone. The inputs must therefore lie in [0, 1].
  gc_->texelConversion = TexelConversionSettings{GL_FALSE, GL_FALSE};
  for (const Case& c : cases) {
    PixelRecord r = blankRecord(GL_RGBA);
    r.red = c.red, r.green = c.green, r.blue = c.blue, r.alpha = c.alpha;
    // Narrow fields come from the rounded 8-bit value and keep its top bits. For 4-4-4-4, 0.5
    // gives 128 >> 4 = 8, 0.25 gives 64 >> 4 = 4 and 0.1 gives 26 >> 4 = 1, so the word is 0xF841.
    EXPECT_EQ(cw_munge_kel_texel(gc_, texelLayoutCode(c.level), texelSizeBits(c.level), &r), c.want) << c.what;
  }
  // The two words given with the formats.
  PixelRecord la = blankRecord(GL_RGBA);
  la.red = la.green = la.blue = 0.5f, la.alpha = 1.0f;
  EXPECT_EQ(cw_munge_kel_texel(gc_, TEXEL_CODE_LUMINANCE_ALPHA, TEXEL_SIZE_BITS_16, &la), 0xFF80u);
  PixelRecord rgb = blankRecord(GL_RGBA);
  rgb.red = 1.0f, rgb.green = 0.5f, rgb.blue = 0.0f, rgb.alpha = 1.0f;
  EXPECT_EQ(cw_munge_kel_texel(gc_, TEXEL_CODE_RGB, TEXEL_SIZE_BITS_16, &rgb), 0xFC00u);
}

TEST_F(PixelConversionTest, TexelsUnderTheTransferTheClampOrNeither) {
  struct Case {
    const char* what;
    TexelConversionSettings settings;
    GLfloat red, alpha;
    ULONG wantLuminance, wantAlpha;
  };
  const Case cases[] = {
      {"the transfer halves red", {GL_TRUE, GL_FALSE}, 1.0f, 0.25f, 128, 64},
      {"the transfer clamps", {GL_TRUE, GL_FALSE}, 3.0f, -1.0f, 255, 0},
      {"the clamp alone", {GL_FALSE, GL_TRUE}, 1.5f, -0.25f, 255, 0},
      {"the clamp keeps what is inside", {GL_FALSE, GL_TRUE}, 0.5f, 0.25f, 128, 64},
      {"neither: packed as they are", {GL_FALSE, GL_FALSE}, 0.5f, 0.25f, 128, 64},
  };
  // The scale is set for all rows but acts only where the transfer is on. Red 1.0 is then halved
  // to 0.5 and packs as 128, while the clamp alone leaves 0.5 at 128, where a scaled value would
  // pack as 64.
  glcltPixelTransferf(GL_RED_SCALE, 0.5f);
  for (const Case& c : cases) {
    gc_->texelConversion = c.settings;
    PixelRecord r = blankRecord(GL_RGBA);
    r.red = c.red, r.green = r.blue = 0.5f, r.alpha = c.alpha;
    const ULONG l = cw_munge_kel_texel(gc_, TEXEL_CODE_LUMINANCE, TEXEL_SIZE_BITS_8, &r);
    // A second record with the same inputs, so that the alpha packing starts from the case's own
    // values and not from whatever the first call left in its record.
    PixelRecord s = blankRecord(GL_RGBA);
    s.red = c.red, s.green = s.blue = 0.5f, s.alpha = c.alpha;
    const ULONG a = cw_munge_kel_texel(gc_, TEXEL_CODE_ALPHA, TEXEL_SIZE_BITS_8, &s);
    EXPECT_EQ(l, c.wantLuminance) << c.what;
    EXPECT_EQ(a, c.wantAlpha) << c.what;
  }
  gc_->texelConversion = TexelConversionSettings{};
}

TEST_F(PixelConversionTest, ACombinationNoTexelFormatGivesPacksAsZero) {
  PixelRecord r = blankRecord(GL_RGBA);
  // All components are 1, so any real packing would set bits and a result of 0 can only mean that
  // the pair was refused. The formats have no 8-bit RGB and no 32-bit alpha.
  r.red = r.green = r.blue = r.alpha = 1.0f;
  EXPECT_EQ(cw_munge_kel_texel(gc_, TEXEL_CODE_RGB, TEXEL_SIZE_BITS_8, &r), 0u);
  EXPECT_EQ(cw_munge_kel_texel(gc_, TEXEL_CODE_ALPHA, TEXEL_SIZE_BITS_32, &r), 0u);
  EXPECT_EQ(cw_munge_kel_texel(gc_, 0, TEXEL_SIZE_BITS_16, &r), 0u);
}

}  // namespace
}  // namespace oglt
