// Image sizes and the copies between client images and tight images: client
// images laid out here byte by byte under each store mode (row length, skipped
// rows and pixels, alignment, swapped bytes, least-significant-bit-first
// bitmaps) and the tight image or the client bytes each copy must give.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "oglnt/gl_context.h"
#include "oglnt/image_layout.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The size comes back as a fraction of a byte because a bitmap element is one bit, 1/8 = 0.125.
// All the expected sizes are exact in binary floating point, so comparing with EXPECT_EQ is sound.
// GL_DOUBLE and the value 0 both give 4, the same as the 32-bit types.
TEST(ImageLayout, BytesPerElementOfEachType) {
  const struct {
    GLenum type;
    float bytes;
  } rows[] = {{GL_BYTE, 1}, {GL_UNSIGNED_BYTE, 1}, {GL_SHORT, 2}, {GL_UNSIGNED_SHORT, 2}, {GL_BITMAP, 0.125f},
              {GL_INT, 4},  {GL_UNSIGNED_INT, 4},  {GL_FLOAT, 4}, {GL_DOUBLE, 4},         {0, 4}};
  for (const auto& r : rows) EXPECT_EQ(__glBytesPerElement(r.type), r.bytes) << r.type;
}

// The format argument may be a plain component count from 1 to 4, a client format or a sized
// internal format, and all go through the same lookup. A value that is none of these, such as 5,
// counts as one element per pixel.
TEST(ImageLayout, ElementsPerGroupOfFormatsAndInternalFormats) {
  const struct {
    GLenum format;
    LONG elements;
  } rows[] = {
      {1, 1},
      {2, 2},
      {3, 3},
      {4, 4},
      {GL_RGB, 3},
      {GL_BGR_EXT, 3},
      {GL_R3_G3_B2, 3},
      {GL_RGBA, 4},
      {GL_BGRA_EXT, 4},
      {GL_LUMINANCE_ALPHA, 2},
      {GL_LUMINANCE4_ALPHA4, 2},
      {GL_LUMINANCE12_ALPHA4, 2},
      {GL_LUMINANCE16_ALPHA16, 2},
      {GL_RGB4, 3},
      {GL_RGB8, 3},
      {GL_RGB16, 3},
      {GL_RGBA2, 4},
      {GL_RGB5_A1, 4},
      {GL_RGBA16, 4},
      {GL_COLOR_INDEX, 1},
      {GL_STENCIL_INDEX, 1},
      {GL_DEPTH_COMPONENT, 1},
      {GL_RED, 1},
      {GL_ALPHA, 1},
      {GL_LUMINANCE, 1},
      {GL_ALPHA8, 1},
      {GL_LUMINANCE8, 1},
      {GL_INTENSITY12, 1},
      {5, 1},
  };
  for (const auto& r : rows) EXPECT_EQ(__glElementsPerGroup(r.format), r.elements) << r.format;
  // Having one element per pixel does not make a format an index: depth and luminance also have
  // one, yet only the colour and stencil indices answer 1 here.
  EXPECT_EQ(__glIsIndex(GL_COLOR_INDEX), 1);
  EXPECT_EQ(__glIsIndex(GL_STENCIL_INDEX), 1);
  EXPECT_EQ(__glIsIndex(GL_DEPTH_COMPONENT), 0);
  EXPECT_EQ(__glIsIndex(GL_LUMINANCE), 0);
}

TEST(ImageLayout, TightImageSizesAndElementAddresses) {
  // Bitmap rows are rounded up to whole bytes before the height is applied: 17 bits need 3 bytes,
  // and 3 rows make 9. Rounding the total of 51 bits instead would give 7.
  EXPECT_EQ(__glImageSize(17, 3, GL_COLOR_INDEX, GL_BITMAP), 9u) << "three rows of three bytes";
  EXPECT_EQ(__glImageSize(2, 2, GL_LUMINANCE_ALPHA, GL_FLOAT), 32u);
  EXPECT_EQ(__glImageSize(3, 2, GL_RGB, GL_UNSIGNED_BYTE), 18u);
  EXPECT_EQ(__glImageSize(5, 1, GL_RGBA, GL_SHORT), 40u);
  EXPECT_EQ(__glImageSize(0, 7, GL_RGBA, GL_FLOAT), 0u);
  // 65536 x 65536 x 16 bytes is 2^36: more than a 32-bit address space holds.
  if (sizeof(SIZE_T) == 4) {
    // In 32 bits the product would wrap to 0 and look like an empty image, so the size must
    // saturate to all ones. With a 64-bit SIZE_T the product fits and this check does not apply.
    EXPECT_EQ(__glImageSize(65536, 65536, GL_RGBA, GL_FLOAT), ~SIZE_T{0});
  }

  // Offsets count elements, not bytes: bits for a bitmap, floats for GL_FLOAT. A 10-pixel bitmap
  // row takes 2 whole bytes, so pixel 2 of row 1 is at 16 + 2 = 18. Three luminance-alpha float
  // pixels are 3 * 2 = 6 elements in, not 24.
  EXPECT_EQ(ElementOffset(nullptr, 2, 1, GL_BITMAP, GL_COLOR_INDEX, 10, 2), 18) << "rows are 16 bits apart";
  EXPECT_EQ(ElementOffset(nullptr, 1, 2, GL_UNSIGNED_BYTE, GL_RGB, 3, 4), 21) << "rows of 9 bytes, 3 per pixel";
  EXPECT_EQ(ElementOffset(nullptr, 3, 0, GL_FLOAT, GL_LUMINANCE_ALPHA, 5, 1), 6);
  EXPECT_EQ(ElementOffset(nullptr, 0, 3, GL_BITMAP, GL_COLOR_INDEX, 16, 4), 48) << "whole bytes: no rounding";
}

// Both masks must accept the full range 0 to 8, where 0 selects no bits and 8 the whole byte. The
// table mirrors the bit order: 0x34 is 0011 0100 and becomes 0010 1100, 0x2C, while 0xA5 reads the
// same both ways.
TEST(ImageLayout, BitMasksAndTheReversalTable) {
  EXPECT_EQ(lowBitMask(0), 0x00);
  EXPECT_EQ(lowBitMask(3), 0x07);
  EXPECT_EQ(lowBitMask(8), 0xFF);
  EXPECT_EQ(highBitMask(0), 0x00);
  EXPECT_EQ(highBitMask(2), 0xC0);
  EXPECT_EQ(highBitMask(8), 0xFF);
  const struct {
    uint8_t b, reversed;
  } rows[] = {{0x01, 0x80}, {0x80, 0x01}, {0xF0, 0x0F}, {0x34, 0x2C}, {0xA5, 0xA5}, {0x00, 0x00}};
  for (const auto& r : rows) EXPECT_EQ(__glMsbToLsbTable[r.b], r.reversed) << int{r.b};
}

// One set of store modes; the defaults are those of a new context.
struct Modes {
  bool swapBytes = false;
  bool lsbFirst = false;
  // Zero means the rows are as long as the image is wide. The length is in pixels, so for bitmaps
  // it counts bits.
  GLint rowLength = 0;
  GLint skipRows = 0;
  GLint skipPixels = 0;
  GLint alignment = 4;
  // The values are positional and must stay in the order PixelStoreSet expects. Each branch is a
  // GLboolean because a choice between plain GL_TRUE and GL_FALSE would have type int, which
  // braces refuse to narrow.
  PixelStoreSet set() const {
    return PixelStoreSet{swapBytes ? GLboolean{GL_TRUE} : GLboolean{GL_FALSE},
                         lsbFirst ? GLboolean{GL_TRUE} : GLboolean{GL_FALSE},
                         rowLength,
                         skipRows,
                         skipPixels,
                         alignment};
  }
};
Modes alignment(GLint a) {
  Modes m;
  m.alignment = a;
  return m;
}

// A context record holding nothing but the store modes the copies read.
std::unique_ptr<GLContext> contextWith(const Modes& unpack, const Modes& pack) {
  // Callers give the modes under test for one direction and the defaults for the other, so a copy
  // that read the wrong set would lay out its rows differently in most cases.
  auto gc = std::make_unique<GLContext>();
  gc->pixelMode.store.unpack = unpack.set();
  gc->pixelMode.store.pack = pack.set();
  return gc;
}

// The size of client is also the size of the block handed to the copy, and tight must be exactly
// as long as __glImageSize says, which the loops check before copying.
struct ImageCase {
  const char* what;
  Modes modes;
  GLsizei width, height;
  GLenum format, type;
  Bytes client;  // the client image (unpacking), or the client bytes before packing
  Bytes tight;   // the tight image
  Bytes packed;  // the client bytes after packing (unused when unpacking)
};

// Bytes 0, 1, 2, ... n - 1.
Bytes ramp(size_t n) {
  // Each byte holds its own offset as long as n is at most 256, so an expected image made from a
  // ramp shows directly which client bytes were read.
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}
// Joins the ranges, each given as first offset and count, in the order listed. Nothing checks the
// bounds, so each range must lie inside the source.
Bytes pick(const Bytes& from, std::initializer_list<std::pair<size_t, size_t>> ranges) {
  Bytes out;
  for (const auto& [first, count] : ranges) out.insert(out.end(), from.begin() + first, from.begin() + first + count);
  return out;
}

TEST(ImageLayout, FillImageUnpacksUnderTheUnpackModes) {
  Modes rows4skip;  // row length 4, one row and one pixel skipped, alignment 1
  rows4skip.rowLength = 4, rows4skip.skipRows = 1, rows4skip.skipPixels = 1, rows4skip.alignment = 1;
  Modes swap = alignment(1);
  swap.swapBytes = true;
  Modes skip3 = alignment(1);
  skip3.skipPixels = 3;
  Modes lsb = alignment(1);
  lsb.lsbFirst = true;
  Modes lsbSkip2 = lsb;
  lsbSkip2.skipPixels = 2;
  // Row length 16 makes bitmap rows of 2 bytes, so skipping one row starts the read at byte 2, the
  // 0x33 of its case.
  Modes rows16skip1 = alignment(1);
  rows16skip1.rowLength = 16, rows16skip1.skipRows = 1;
  // Two luminance-alpha byte pixels fill 4 bytes, padded to a row of 8. One skipped row and two
  // skipped pixels start the image at 8 + 4 = 12, and its second row at 20.
  Modes skipRowsAligned = alignment(8);
  skipRowsAligned.skipRows = 1, skipRowsAligned.skipPixels = 2;

  const Bytes r24 = ramp(24), r80 = ramp(80), r12 = ramp(12);
  // Whatever the client's bit order, a tight bitmap has its first pixel in the top bit, starts
  // each row on a byte and leaves the unused low bits zero.
  const ImageCase cases[] = {
      {"3 x 2 RGB bytes, alignment 4: client rows of 12 bytes",
       alignment(4),
       3,
       2,
       GL_RGB,
       GL_UNSIGNED_BYTE,
       r24,
       pick(r24, {{0, 9}, {12, 9}}),
       {}},
      {"the same with alignment 1: one 18-byte run",
       alignment(1),
       3,
       2,
       GL_RGB,
       GL_UNSIGNED_BYTE,
       ramp(18),
       ramp(18),
       {}},
      {"RGB floats of width 3, alignment 8: rows of 40 bytes",
       alignment(8),
       3,
       2,
       GL_RGB,
       GL_FLOAT,
       r80,
       pick(r80, {{0, 36}, {40, 36}}),
       {}},
      {"row length 4, a skipped row and pixel",
       rows4skip,
       2,
       2,
       GL_LUMINANCE,
       GL_UNSIGNED_BYTE,
       r12,
       Bytes{5, 6, 9, 10},
       {}},
      {"skipped rows and pixels on alignment 8",
       skipRowsAligned,
       2,
       2,
       GL_LUMINANCE_ALPHA,
       GL_UNSIGNED_BYTE,
       ramp(32),
       Bytes{12, 13, 14, 15, 20, 21, 22, 23},
       {}},
      {"shorts swapped",
       swap,
       2,
       1,
       GL_LUMINANCE,
       GL_SHORT,
       Bytes{0x12, 0x34, 0x56, 0x78},
       Bytes{0x34, 0x12, 0x78, 0x56},
       {}},
      {"32-bit elements swapped",
       swap,
       1,
       2,
       GL_ALPHA,
       GL_UNSIGNED_INT,
       Bytes{1, 2, 3, 4, 5, 6, 7, 8},
       Bytes{4, 3, 2, 1, 8, 7, 6, 5},
       {}},
      {"bytes never swapped", swap, 4, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, Bytes{1, 2, 3, 4}, Bytes{1, 2, 3, 4}, {}},
      // 0xB3 0x6F is 1011 0011 0110 1111; bits 3 to 12 are 1001101101.
      {"a 10-pixel bitmap row from bit 3",
       skip3,
       10,
       1,
       GL_COLOR_INDEX,
       GL_BITMAP,
       Bytes{0xB3, 0x6F},
       Bytes{0x9B, 0x40},
       {}},
      {"LSB first: 0x01 is the first pixel", lsb, 8, 1, GL_COLOR_INDEX, GL_BITMAP, Bytes{0x01}, Bytes{0x80}, {}},
      // 0x34 read LSB first is 0010 1100; pixels 2 to 5 are 1011.
      {"LSB first from bit 2", lsbSkip2, 4, 1, GL_COLOR_INDEX, GL_BITMAP, Bytes{0x34}, Bytes{0xB0}, {}},
      {"bitmap rows on alignment 4, the last byte cut to its pixels",
       alignment(4),
       9,
       2,
       GL_COLOR_INDEX,
       GL_BITMAP,
       Bytes{0xFF, 0xFF, 0xEE, 0xEE, 0x01, 0x7F, 0xEE, 0xEE},
       Bytes{0xFF, 0x80, 0x01, 0x00},
       {}},
      {"bitmap row length 16, one row skipped",
       rows16skip1,
       8,
       1,
       GL_STENCIL_INDEX,
       GL_BITMAP,
       Bytes{0x11, 0x22, 0x33, 0x44},
       Bytes{0x33},
       {}},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto gc = contextWith(c.modes, Modes{});
    // This has to hold before the copy runs, since the output buffer is sized from the expected
    // bytes and a larger image would be written past its end.
    ASSERT_EQ(__glImageSize(c.width, c.height, c.format, c.type), c.tight.size());
    // The filler is neither zero nor an expected value, so bytes left unwritten show up, as do
    // unused bitmap bits that were not cleared.
    Bytes tight(c.tight.size(), 0xCD);
    // The client bytes in a block of their own size: a read beyond them is caught.
    auto client = std::make_unique<uint8_t[]>(c.client.size());
    std::copy(c.client.begin(), c.client.end(), client.get());
    __glFillImage(gc.get(), c.width, c.height, c.format, c.type, client.get(), tight.data());
    EXPECT_EQ(tight, c.tight);
  }
}

TEST(ImageLayout, EmptyImagePacksUnderThePackModesAndKeepsTheOtherBytes) {
  // Three-byte rows round up to 4 on alignment 2. The skipped row and pixel put the first pixel at
  // 4 + 1 = 5 and the second row at 9.
  Modes rows3skip = alignment(2);
  rows3skip.rowLength = 3, rows3skip.skipRows = 1, rows3skip.skipPixels = 1;
  Modes swap = alignment(1);
  swap.swapBytes = true;
  // Five pixels from bit 6 straddle a byte boundary: two go into the low bits of the first byte
  // and three into the top bits of the second. Clearing them in 0xFF 0xFF leaves 0xFC 0x1F.
  Modes skip6 = alignment(1);
  skip6.skipPixels = 6;
  Modes lsb = alignment(1);
  lsb.lsbFirst = true;
  Modes lsbSkip6 = skip6;
  lsbSkip6.lsbFirst = true;
  // Ten pixels from bit 3 share both end bytes with foreign bits. In the first row 0xAA keeps its
  // top 101 and takes 10011, giving 0xB3; the next byte takes 01101 and keeps its low 010, giving
  // 0x6A.
  Modes skip3 = alignment(1);
  skip3.skipPixels = 3;

  const Bytes e12(12, 0xEE);
  const ImageCase cases[] = {
      {"3 x 2 RGB bytes: the alignment padding kept", alignment(4), 3, 2, GL_RGB, GL_UNSIGNED_BYTE, Bytes(24, 0xEE),
       ramp(18),
       Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0xEE, 0xEE, 0xEE}},
      {"row length 3, skips, alignment 2", rows3skip, 2, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, e12, Bytes{1, 2, 3, 4},
       Bytes{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 1, 2, 0xEE, 0xEE, 3, 4, 0xEE}},
      {"shorts swapped", swap, 2, 1, GL_LUMINANCE, GL_UNSIGNED_SHORT, Bytes(4, 0), Bytes{0x34, 0x12, 0x78, 0x56},
       Bytes{0x12, 0x34, 0x56, 0x78}},
      {"floats swapped", swap, 1, 1, GL_RED, GL_FLOAT, Bytes(4, 0), Bytes{1, 2, 3, 4}, Bytes{4, 3, 2, 1}},
      {"five zero pixels at bit 6: only their bits cleared", skip6, 5, 1, GL_COLOR_INDEX, GL_BITMAP, Bytes{0xFF, 0xFF},
       Bytes{0x00}, Bytes{0xFC, 0x1F}},
      {"five set pixels at bit 6: only their bits set", skip6, 5, 1, GL_COLOR_INDEX, GL_BITMAP, Bytes{0x00, 0x00},
       Bytes{0xF8}, Bytes{0x03, 0xE0}},
      {"LSB first: pixel 0 in bit 0", lsb, 3, 1, GL_COLOR_INDEX, GL_BITMAP, Bytes{0xF0}, Bytes{0xA0}, Bytes{0xF5}},
      {"LSB first across two bytes", lsbSkip6, 4, 1, GL_COLOR_INDEX, GL_BITMAP, Bytes{0x00, 0x00}, Bytes{0xF0},
       Bytes{0xC0, 0x03}},
      {"ten pixels at bit 3, two rows on alignment 1", skip3, 10, 2, GL_COLOR_INDEX, GL_BITMAP,
       Bytes{0xAA, 0xAA, 0xAA, 0xAA}, Bytes{0x9B, 0x40, 0xFF, 0xC0}, Bytes{0xB3, 0x6A, 0xBF, 0xFA}},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto gc = contextWith(Modes{}, c.modes);
    ASSERT_EQ(__glImageSize(c.width, c.height, c.format, c.type), c.tight.size());
    auto client = std::make_unique<uint8_t[]>(c.client.size());
    std::copy(c.client.begin(), c.client.end(), client.get());
    __glEmptyImage(gc.get(), c.width, c.height, c.format, c.type, c.tight.data(), client.get());
    // The whole block is compared, not just the image, so a write into padding, skipped pixels or
    // neighbouring bits fails the case.
    EXPECT_EQ(Bytes(client.get(), client.get() + c.client.size()), c.packed);
  }
}

TEST(ImageLayout, PackingWhatWasUnpackedGivesTheClientImageBack) {
  // A bitmap 13 pixels wide at bit 5 of rows 4 bytes apart, LSB first, in
  // both directions: the image bits come back, the others are untouched.
  Modes m = alignment(4);
  // The 5 skipped pixels do not lengthen the row: 13 bits take 2 bytes, padded to 4. The image
  // still reaches into the third byte, as 5 + 13 = 18 bits.
  m.lsbFirst = true, m.skipPixels = 5, m.skipRows = 1;
  auto gc = contextWith(m, m);
  const Bytes client = {0x5A, 0x5A, 0x5A, 0x5A, 0x3C, 0xC3, 0x96, 0x69, 0xF0, 0x0F, 0x55, 0xAA};
  Bytes tight(__glImageSize(13, 2, GL_COLOR_INDEX, GL_BITMAP));
  __glFillImage(gc.get(), 13, 2, GL_COLOR_INDEX, GL_BITMAP, client.data(), tight.data());
  Bytes back = client;
  // Every bit starts out wrong, so an image bit matches the client again only if packing wrote it,
  // and any other bit must stay inverted.
  for (uint8_t& b : back) b = static_cast<uint8_t>(~b);
  __glEmptyImage(gc.get(), 13, 2, GL_COLOR_INDEX, GL_BITMAP, tight.data(), back.data());
  // Row r's image bits are client bits 5 to 17 of bytes 4r + 4 to 4r + 6, in
  // LSB-first order: bits 5-7 of the first byte, all of the second, bits 0-1
  // of the third.
  const uint8_t imageMask[4] = {0xE0, 0xFF, 0x03, 0x00};
  for (size_t i = 0; i < client.size(); ++i) {
    const uint8_t mask = i < 4 ? 0 : imageMask[i % 4];
    // Image bits must equal the client's and the rest its complement. For byte 4, 0x3C under mask
    // 0xE0 gives 0x20, and the inverted 0xC3 keeps 0x03, so 0x23 is expected. The first four bytes
    // are the skipped row and have no image bits.
    EXPECT_EQ(back[i], static_cast<uint8_t>((client[i] & mask) | (~client[i] & ~mask))) << "byte " << i;
  }
}

}  // namespace
