// The pixel writers as a reader of client memory sees them: each type's
// element for a component, the index formats, bitmaps bit by bit, the order of
// a format's components at a pixel's place, the depth writer, and
// glGetPolygonStipple built on them.
#include <cstring>
#include <vector>

#include "context_fixture.h"
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/state_queries_pixel_writers.h"

namespace oglt {
namespace {

// The row's value goes into the record's green field and is written at element 1, then read back
// through a pointer of the row's type, so the place of the element and its conversion are checked
// together.
TEST(PixelWriters, EachTypeWritesTheComponentAsItsElement) {
  struct Row {
    GLenum type;
    float c;
    // A double holds every 32-bit integer exactly, so one field serves both the signed and the
    // unsigned rows; 4294966784 would not fit in a GLint.
    double expected;
    const char* shows;
  };
  // The signed types take the unsigned scale, subtract 1 and halve. For GL_INT the subtraction
  // vanishes: floats just below 2^32 lie 256 apart, so 4294966784 - 1 rounds back to 4294966784,
  // and half of it is 2147483392.
  const Row rows[] = {
      {GL_UNSIGNED_BYTE, 0.5f, 128, "127.5 to the nearest even integer"},
      {GL_UNSIGNED_BYTE, 1.0f, 255, "full scale"},
      {GL_UNSIGNED_BYTE, 0.0f, 0, "zero"},
      {GL_BYTE, 1.0f, 127, "(255 - 1) / 2"},
      {GL_BYTE, 0.5f, 63, "(127.5 - 1) / 2 = 63.25"},
      {GL_BYTE, 0.0f, 0, "-0.5 to the nearest even integer"},
      {GL_UNSIGNED_SHORT, 1.0f, 65535, "full scale"},
      {GL_UNSIGNED_SHORT, 0.5f, 32768, "32767.5 to the nearest even integer"},
      {GL_SHORT, 1.0f, 32767, "(65535 - 1) / 2"},
      {GL_INT, 1.0f, 2147483392, "(4294966784 - 1) / 2 in single precision"},
      {GL_UNSIGNED_INT, 1.0f, 4294966784.0, "truncate(4294966784)"},
      {GL_UNSIGNED_INT, 0.5f, 2147483392, "truncate(2147483392)"},
      {GL_FLOAT, 0.3f, 0.3f, "as is"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.shows);
    PixelRecord rec{};
    rec.format = GL_RGBA;
    rec.green = r.c;
    uint8_t buffer[16];
    std::memset(buffer, 0xA5, sizeof buffer);
    // Position 1 counts elements, not bytes: byte 1 for the byte types, bytes 2 and 3 for the
    // shorts, bytes 4 to 7 for the four-byte types.
    WriteElement(nullptr, &rec, r.type, GL_RGBA, 1, PIXEL_COMPONENT_GREEN, buffer);
    switch (r.type) {
      case GL_UNSIGNED_BYTE:
        EXPECT_EQ(buffer[1], r.expected);
        // The fill pattern must survive on both sides, or the write was wider than one byte.
        EXPECT_EQ(buffer[0], 0xA5);
        EXPECT_EQ(buffer[2], 0xA5);
        break;
      case GL_BYTE: EXPECT_EQ(reinterpret_cast<GLbyte*>(buffer)[1], r.expected); break;
      case GL_UNSIGNED_SHORT: EXPECT_EQ(reinterpret_cast<GLushort*>(buffer)[1], r.expected); break;
      case GL_SHORT: EXPECT_EQ(reinterpret_cast<GLshort*>(buffer)[1], r.expected); break;
      case GL_INT: EXPECT_EQ(reinterpret_cast<GLint*>(buffer)[1], r.expected); break;
      case GL_UNSIGNED_INT: EXPECT_EQ(reinterpret_cast<GLuint*>(buffer)[1], r.expected); break;
      case GL_FLOAT:
        EXPECT_EQ(reinterpret_cast<GLfloat*>(buffer)[1], static_cast<float>(r.expected));
        // Byte 8 is the first one after the float at bytes 4 to 7.
        EXPECT_EQ(buffer[8], 0xA5);
        break;
    }
  }
  // A type that has no element writes nothing.
  PixelRecord rec{};
  rec.red = 1.0f;
  uint8_t buffer[8];
  std::memset(buffer, 0xA5, sizeof buffer);
  // GL_2_BYTES is a glCallLists type, not a pixel type. A full-scale red makes a stray write
  // visible against the fill.
  WriteElement(nullptr, &rec, GL_2_BYTES, GL_RED, 0, PIXEL_COMPONENT_RED, buffer);
  for (uint8_t b : buffer) EXPECT_EQ(b, 0xA5);
}

TEST(PixelWriters, IndexFormatsWriteTheIndex) {
  PixelRecord rec{};
  rec.format = GL_COLOR_INDEX;
  rec.index = 300;
  // Half of 65536, so the index stands for 300.5; the float element shows the half, the integer
  // elements answer 300.
  rec.indexFraction = 32768;
  rec.red = 0.25f;  // not used by an index format
  GLubyte b[2] = {};
  WriteElement(nullptr, &rec, GL_UNSIGNED_BYTE, GL_COLOR_INDEX, 1, PIXEL_COMPONENT_RED, b);
  // The index is masked to the type's width rather than clamped: 300 - 256 = 44, not 255.
  EXPECT_EQ(b[1], 300 & 0xFF);
  GLshort s[2] = {};
  WriteElement(nullptr, &rec, GL_SHORT, GL_STENCIL_INDEX, 1, PIXEL_COMPONENT_RED, s);
  EXPECT_EQ(s[1], 300);
  GLuint u = 0;
  WriteElement(nullptr, &rec, GL_UNSIGNED_INT, GL_COLOR_INDEX, 0, PIXEL_COMPONENT_RED, &u);
  EXPECT_EQ(u, 300u);
  GLfloat f = 0;
  WriteElement(nullptr, &rec, GL_FLOAT, GL_COLOR_INDEX, 0, PIXEL_COMPONENT_RED, &f);
  EXPECT_EQ(f, 300.5f) << "index + fraction / 65536";
}

TEST(PixelWriters, BitmapsSetAndClearOneBitMostSignificantFirst) {
  PixelRecord one{};
  one.index = 5;
  PixelRecord zero{};
  GLubyte bits[3] = {0, 0, 0xFF};
  // For bitmaps the position counts bits. Positions 0 and 7 set 0x80 and 0x01 of the first byte,
  // which gives 0x81; 8 and 15 do the same in the second.
  for (LONG p : {0, 7, 8, 15}) WriteElement(nullptr, &one, GL_BITMAP, GL_COLOR_INDEX, p, 0, bits);
  EXPECT_EQ(bits[0], 0x81);
  EXPECT_EQ(bits[1], 0x81);
  // A zero index clears its bit and leaves the neighbours: 17 is byte 2, mask 0x40, and 0xFF
  // without 0x40 is 0xBF.
  WriteElement(nullptr, &zero, GL_BITMAP, GL_COLOR_INDEX, 17, 0, bits);
  EXPECT_EQ(bits[2], 0xBF) << "bit 17 is the second bit of the third byte";
}

TEST(PixelWriters, InsertPixelWritesTheFormatsComponentsAtThePixel) {
  struct Row {
    GLenum format;
    // The length is also the number of components per pixel, from which the image size and the
    // pixel's offset are computed.
    std::vector<float> expected;
    const char* shows;
  };
  const Row rows[] = {
      {GL_RGBA, {0.25f, 0.5f, 0.125f, 0.75f}, "red, green, blue, alpha"},
      {GL_BGRA_EXT, {0.125f, 0.5f, 0.25f, 0.75f}, "blue, green, red, alpha"},
      {GL_BGR_EXT, {0.125f, 0.5f, 0.25f}, "blue, green, red"},
      {GL_RGB, {0.25f, 0.5f, 0.125f}, "red, green, blue"},
      {GL_GREEN, {0.5f}, "green"},
      {GL_ALPHA, {0.75f}, "alpha"},
      {GL_DEPTH_COMPONENT, {0.625f}, "depth"},
      {GL_LUMINANCE, {0.875f}, "red + green + blue"},
      {GL_LUMINANCE_ALPHA, {0.875f, 0.75f}, "luminance and alpha, consecutive"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.shows);
    // The components all differ and are exact in binary, so a swapped pair shows and the luminance
    // sum 0.25 + 0.5 + 0.125 equals 0.875 exactly.
    PixelRecord rec{r.format, 0.25f, 0.5f, 0.125f, 0.75f, 0.625f, 0, 0};
    const LONG groups = static_cast<LONG>(r.expected.size());
    // One element more than the 3 x 4 pixels need, so a write past the end is seen; -1.0 is no
    // component's value.
    std::vector<GLfloat> image(3 * 4 * groups + 1, -1.0f);
    __glInsertPixel(nullptr, &rec, 1, 2, GL_FLOAT, r.format, 3, 4, image.data(), WriteElement);
    const LONG first = groups * 1 + 2 * (groups * 3);  // pixel (1, 2) of a 3-pixel-wide image
    // The offset counts elements: (1 + 2 * 3) pixels times the components, so 28 for GL_RGBA and
    // 14 for GL_LUMINANCE_ALPHA.
    EXPECT_EQ(ElementOffset(nullptr, 1, 2, GL_FLOAT, r.format, 3, 4), first);
    for (LONG i = 0; i < static_cast<LONG>(image.size()); ++i) {
      const bool inPixel = i >= first && i < first + groups;
      EXPECT_EQ(image[i], inPixel ? r.expected[i - first] : -1.0f) << "element " << i;
    }
  }
  // Luminance is limited to 1.0 and replaces the record's red.
  PixelRecord rec{GL_LUMINANCE_ALPHA, 0.2f, 0.3f, 0.6f, 0.5f, 0, 0, 0};
  GLubyte out[4] = {};
  // The sum 0.2 + 0.3 + 0.6 = 1.1 is cut to 1.0 and written as 255. Pixel 1 of two components
  // starts at byte 2.
  __glInsertPixel(nullptr, &rec, 1, 0, GL_UNSIGNED_BYTE, GL_LUMINANCE_ALPHA, 2, 1, out, WriteElement);
  EXPECT_EQ(out[2], 255);
  EXPECT_EQ(out[3], 128);
  // The writer changes the record it is given, so a caller that needs the original red afterwards
  // must keep a copy.
  EXPECT_EQ(rec.red, 1.0f);
  // A format that is not one writes nothing.
  GLubyte none[4] = {9, 9, 9, 9};
  // GL_BITMAP is a type, passed here in the place of a format.
  __glInsertPixel(nullptr, &rec, 0, 0, GL_UNSIGNED_BYTE, GL_BITMAP, 1, 1, none, WriteElement);
  EXPECT_EQ(none[0], 9);
}

TEST(PixelWriters, DepthWriterStoresTheDepthAsTheType) {
  PixelRecord rec{};
  rec.depth = 1.0f;
  GLushort s[2] = {7, 7};
  __glInsertPixelDepth(&rec, 1, GL_UNSIGNED_SHORT, s);
  EXPECT_EQ(s[1], 65535);
  EXPECT_EQ(s[0], 7);
  rec.depth = 0.3f;
  GLfloat f = 0;
  __glInsertPixelDepth(&rec, 0, GL_FLOAT, &f);
  EXPECT_EQ(f, 0.3f);
  GLubyte b = 7;
  __glInsertPixelDepth(&rec, 0, GL_BITMAP, &b);
  EXPECT_EQ(b, 7) << "types outside GL_BYTE to GL_FLOAT write nothing";
}

class PolygonStippleQueryTest : public ContextTest {
 protected:
  // googletest calls TearDown even after a fatal failure here, so h_ tells it whether there is a
  // context to release and delete.
  void SetUp() override {
    ContextTest::SetUp();
    gFrameBufferHooks = BoardFrameBufferHooks();
    dc_ = window(0, 0, 32, 32);
    h_ = DrvCreateLayerContext(dc_, 0);
    ASSERT_NE(h_, 0u);
    ASSERT_NE(DrvSetContext(dc_, h_, nullptr), nullptr);
  }
  void TearDown() override {
    if (h_ != 0) {
      // The context is released from the thread before it is deleted, and the base class is torn
      // down last.
      DrvReleaseContext(h_);
      DrvDeleteContext(h_);
    }
    ContextTest::TearDown();
  }
  HDC dc_ = nullptr;
  ULONG_PTR h_ = 0;
};

TEST_F(PolygonStippleQueryTest, AnswersThePatternRowByRow) {
  GLContext* gc = ctx(h_);
  // 32 rows of 32 bits make 128 bytes; the last byte is a guard.
  GLubyte mask[129];
  std::memset(mask, 0x11, sizeof mask);
  glcltGetPolygonStipple(mask);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(mask[i], 0xFF) << "the default stipple is all ones, byte " << i;
  EXPECT_EQ(mask[128], 0x11) << "128 bytes";
  // The pattern is stored straight into the context. As 37 is odd, the 128 values are all
  // different modulo 256, so exchanged rows or bytes would show.
  for (int i = 0; i < 128; ++i) gc->polygonStipple.pattern[i] = static_cast<GLubyte>(i * 37 + 1);
  glcltGetPolygonStipple(mask);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(mask[i], static_cast<GLubyte>(i * 37 + 1)) << "byte " << i;
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);

  // The flag alone stands for an open glBegin, with no primitive started.
  setFlag(gc, CF_IN_BEGIN);
  std::memset(mask, 0x11, sizeof mask);
  glcltGetPolygonStipple(mask);
  // Cleared before the error is read, because glGetError is itself not allowed between glBegin and
  // glEnd.
  clearFlag(gc, CF_IN_BEGIN);
  EXPECT_EQ(glcltGetError(), GL_INVALID_OPERATION);
  for (GLubyte b : mask) EXPECT_EQ(b, 0x11) << "nothing written inside glBegin/glEnd";
}

}  // namespace
}  // namespace oglt
