// The board texel layout: page rounding, the words and rows of a level, the
// rectangle a mipmap chain takes and where its levels lie, and the level
// conversions between system images, client images and board texels, with
// the texels worked out by hand.
#include "oglnt/kel/k1a/texel_layout.h"

#include <cstring>
#include <vector>

#include "current_context_fixture.h"
#include "oglnt/context_flags.h"
#include "oglnt/gl_entry_points.h"
#include "oglnt/memory.h"
#include "oglnt/pixel_conversion.h"
#include "oglnt/texture_levels.h"
#include "oglnt/texture_objects.h"

namespace oglt {
namespace {

constexpr ULONG kRowBytes = 16384;  // one row of board texture memory

TexAddrWord size(ULONG bytes, ULONG rows) { return texAddrWord(bytes, rows); }

struct PageCase {
  ULONG bytes, rows, roundedBytes, roundedRows;
};

TEST(TexelLayout, SizesRoundUpToWholePages) {
  const PageCase cases[] = {{8, 1, 32, 16},  {32, 16, 32, 16}, {33, 17, 64, 32},
                            {0, 0, 0, 0},    {32, 1, 32, 16},  {1, 16, 32, 16}};
  for (const PageCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes by " << c.rows << " rows");
    const TexAddrWord r = round_to_full_page(size(c.bytes, c.rows));
    EXPECT_EQ(texAddrBytes(r), c.roundedBytes);
    EXPECT_EQ(texAddrRows(r), c.roundedRows);
  }
}

// A level of the given logarithms, border and size class, in a slot.
TexLevel levelOf(LONG log2Width, LONG log2Height, LONG border, TexelSizeClass sizeClass) {
  TexLevel l{};
  l.log2Width = log2Width;
  l.log2Height = log2Height;
  l.border = border;
  l.sizeClass = sizeClass;
  return l;
}

TEST(TexelLayout, WordsAndRowsOfALevel) {
  const struct {
    LONG log2Width, log2Height, border;
    TexelSizeClass sizeClass;
    ULONG words, rows;
  } cases[] = {
      {8, 8, 0, TEXEL_SIZE_32, 256, 256},  // one texel a word
      {8, 0, 0, TEXEL_SIZE_16, 128, 1},    // two a word
      {0, 0, 1, TEXEL_SIZE_16, 2, 3},      // three texels: the second word half full
      {3, 2, 1, TEXEL_SIZE_8, 3, 6},       // ten texels: 4 + 4 + 2
      {0, 0, 0, TEXEL_SIZE_8, 1, 1},       // one texel still takes a word
      {2, 4, 0, TEXEL_SIZE_8, 1, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "2^" << c.log2Width << " x 2^" << c.log2Height << " border " << c.border
                                    << " size class " << c.sizeClass);
    TexLevel l = levelOf(c.log2Width, c.log2Height, c.border, c.sizeClass);
    const TexLevelSlot slot{&l, 0, 0, 0};
    EXPECT_EQ(cw_tex_calc_size_u(&slot), c.words);
    EXPECT_EQ(cw_tex_calc_size_v(&slot), c.rows);
  }
}

TEST(TexelLayout, AreasCompareFieldByField) {
  EXPECT_TRUE(cw_tex_area_less_than(size(32, 16), size(64, 32)));
  EXPECT_FALSE(cw_tex_area_less_than(size(32, 32), size(64, 32))) << "equal rows";
  EXPECT_FALSE(cw_tex_area_less_than(size(96, 16), size(64, 32))) << "wider";
  EXPECT_TRUE(cw_tex_area_equal(size(64, 32), size(64, 32)));
  EXPECT_FALSE(cw_tex_area_equal(size(64, 32), size(32, 64)));
}

// A record whose slots hold the chain of square levels from 2^log2 down to
// 1 x 1 in one size class.
struct Chain {
  TexLevel levels[TEXTURE_LEVEL_COUNT]{};
  TextureRecord record{};
  LONG count = 0;
  Chain(LONG log2Width, LONG log2Height, TexelSizeClass sizeClass) {
    for (LONG w = log2Width, h = log2Height;; --w, --h) {
      levels[count] = levelOf(w > 0 ? w : 0, h > 0 ? h : 0, 0, sizeClass);
      record.levels[count].level = &levels[count];
      ++count;
      if (w <= 0 && h <= 0) break;
    }
  }
};

struct ChainCase {
  const char* what;
  LONG log2Width, log2Height;
  TexelSizeClass sizeClass;
  LONG count;
  ULONG bytes, rows;
};

TEST(TexelLayout, AChainTakesTheSmallestRectangleTheGrowthFinds) {
  const ChainCase cases[] = {
      // 1024 bytes by 256 rows, the levels below it to its right in 512 bytes.
      {"256 x 256 of 32-bit texels", 8, 8, TEXEL_SIZE_32, 9, 1536, 256},
      {"one 1 x 1 level of 8-bit texels: one page", 0, 0, TEXEL_SIZE_8, 1, 32, 16},
      {"two levels side by side", 6, 6, TEXEL_SIZE_16, 2, 128 + 64, 64},
      // Every level rounds to one 32 x 16 page: two side by side leave no
      // room for the third, so level 1 goes below level 0 and the rectangle
      // widens by level 2: 64 bytes by 48 rows.
      {"16 x 16 of 8-bit texels", 4, 4, TEXEL_SIZE_8, 5, 64, 48},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.what);
    Chain chain(c.log2Width, c.log2Height, c.sizeClass);
    ASSERT_GE(chain.count, c.count);
    const TexAddrWord s = cw_compute_tex_size(&chain.record, c.count);
    EXPECT_EQ(texAddrBytes(s), c.bytes);
    EXPECT_EQ(texAddrRows(s), c.rows);
  }
}

TEST(TexelLayout, LevelAddressesRepeatTheLayout) {
  Chain chain(8, 8, TEXEL_SIZE_32);
  const TexAddrWord s = cw_compute_tex_size(&chain.record, chain.count);
  const TexAddrWord base = size(64, 32);
  cw_compute_tex_level_addr(chain.record.levels, chain.count, base, s);
  // Level 0 at the base; level 1 to its right (256 words); level 2 below level 1.
  const struct {
    LONG level;
    ULONG address;
  } cases[] = {{0, 64 + 32 * kRowBytes}, {1, 64 + 1024 + 32 * kRowBytes}, {2, 64 + 1024 + (32 + 128) * kRowBytes}};
  for (const auto& c : cases) EXPECT_EQ(chain.record.levels[c.level].boardAddress, c.address) << "level " << c.level;
  // Every level lies inside the rectangle and on a page.
  for (LONG i = 0; i < chain.count; ++i) {
    const TexAddrWord a = chain.record.levels[i].boardAddress;
    EXPECT_EQ(a, round_to_full_page(a)) << i;
    EXPECT_LT(texAddrBytes(a) - 64, 1536u) << i;
    EXPECT_LT(texAddrRows(a) - 32, 256u) << i;
  }
  // One level: the base rounded to a page.
  Chain one(0, 0, TEXEL_SIZE_8);
  cw_compute_tex_level_addr(one.record.levels, 1, size(40, 3), size(32, 16));
  EXPECT_EQ(one.record.levels[0].boardAddress, size(64, 16));
}

// ---------------------------------------------------------------------------
// The conversions, on levels of the context.

class TexelConversionTest : public CurrentContextTest {
 protected:
  // A level of the internal format and sizes (with border), formatted, with
  // a system image of the given floats.
  TexLevel* level(GLenum internalFormat, LONG width, LONG height, const std::vector<float>& image = {}) {
    TexLevel* l = CWCreateLP(gc, 0, internalFormat, width, height, 0, 2);
    levels.push_back(l);
    CreateLevelNoSIBuffers(gc, nullptr, l, 0, internalFormat, width, height, 0, 2);
    if (!image.empty()) {
      EXPECT_EQ(image.size() * sizeof(float), l->systemImageBytes);
      l->systemImage = static_cast<GLfloat*>(__glMalloc(gc, l->systemImageBytes, __FILE__, __LINE__));
      std::memcpy(l->systemImage, image.data(), l->systemImageBytes);
    }
    return l;
  }
  void TearDown() override {
    for (TexLevel* l : levels) __glReleaseTexLevel(gc, l);
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    CurrentContextTest::TearDown();
  }
  static std::vector<ULONG> words(const TexLevel* l) {
    return std::vector<ULONG>(l->boardTexels, l->boardTexels + l->boardTexelBytes / 4);
  }
  std::vector<TexLevel*> levels;
};

struct FromSystemCase {
  const char* what;
  GLenum internalFormat;
  LONG width, height;
  std::vector<float> image;
  bool texels32;
  std::vector<ULONG> words;
  TexelSizeClass sizeClass;
};

TEST_F(TexelConversionTest, SystemImagesBecomeBoardTexels) {
  const FromSystemCase cases[] = {
      // Alpha, red, green, blue nibbles from the top: (1, 0, 0, 1) is 0xFF00,
      // (0, 1, 0, 0.2) 0x30F0 (0.2 x 15 = 3); the missing fourth texel has
      // alpha 1 and colour 0.
      {"a 3-texel row of ARGB 4-4-4-4",
       GL_RGBA,
       3,
       1,
       {1, 0, 0, 1, 0, 1, 0, 0.2f, 0, 0, 1, 0},
       false,
       {0x30F0u << 16 | 0xFF00u, 0xF000u << 16 | 0x000Fu},
       TEXEL_SIZE_16},
      // 31 << 11 | 32 << 5 (31.5 rounds to even) and 0 << 11 | 0 << 5 | 31.
      {"RGB 5-6-5", GL_RGB, 2, 1, {1, 0.5f, 0, 0, 0, 1}, false, {0x001Fu << 16 | 0xFC00u}, TEXEL_SIZE_16},
      // Luminance low, alpha high; a missing texel is 0.
      {"luminance-alpha", GL_LUMINANCE_ALPHA, 1, 2, {1, 0, 0, 1}, false, {0x00FF, 0xFF00}, TEXEL_SIZE_16},
      // 0.5 x 255 = 127.5: rounded (to 128) in the whole group of four,
      // truncated (to 127) in the incomplete last group.
      {"8-bit luminance", GL_LUMINANCE, 6, 1, {0.5f, 1, 0, 0.5f, 0.5f, 1}, false, {0x80'00'FF'80u, 0x0000'FF'7Fu},
       TEXEL_SIZE_8},
      {"8-bit alpha", GL_ALPHA, 1, 1, {1}, false, {0xFF}, TEXEL_SIZE_8},
      // 32-bit texels for 3 and 4 on a board that keeps them.
      {"32-bit RGB", 3, 1, 1, {1, 0.5f, 0.25f}, true, {0xFF'FF'80'40u}, TEXEL_SIZE_32},
      {"32-bit ARGB", 4, 1, 1, {0, 1, 0, 0.5f}, true, {0x80'00'FF'00u}, TEXEL_SIZE_32},
  };
  for (const FromSystemCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.texels32) setFlag(gc, CF_TEXELS_32);
    else clearFlag(gc, CF_TEXELS_32);
    TexLevel* l = level(c.internalFormat, c.width, c.height, c.image);
    const ULONG count = static_cast<ULONG>(c.words.size());
    EXPECT_EQ(CW_CreateHWLevelfromSI(gc, l), count);
    EXPECT_EQ(l->systemImage, nullptr) << "the system image is freed";
    EXPECT_EQ(l->boardTexelBytes, count * 4);
    EXPECT_EQ(l->sizeClass, ULONG{c.sizeClass});
    EXPECT_EQ(texAddrRows(l->packedSize), static_cast<ULONG>(c.height));
    EXPECT_EQ(texAddrBytes(l->packedSize), count / static_cast<ULONG>(c.height) * 4);
    EXPECT_EQ(words(l), c.words);
  }
  clearFlag(gc, CF_TEXELS_32);
}

TEST_F(TexelConversionTest, BoardTexelsComeBackAsTheirFloats) {
  const struct {
    const char* what;
    GLenum internalFormat;
    std::vector<float> image;
    float tolerance;
  } cases[] = {
      {"luminance-alpha", GL_LUMINANCE_ALPHA, {0.2f, 0.9f, 1, 0, 0.5f, 0.5f, 0, 1}, 1.0f / 255},
      {"ARGB 4-4-4-4", GL_RGBA, {0, 1, 0.4f, 0.6f, 1, 1, 1, 1, 0.2f, 0, 0, 0, 0, 0, 0, 1}, 1.0f / 15},
      {"RGB 5-6-5", GL_RGB, {0.3f, 0.7f, 1, 0, 0, 0, 1, 1, 1, 0.5f, 0.5f, 0.5f}, 1.0f / 31},
      // A row of two 8-bit texels is an incomplete group: truncated.
      {"8-bit intensity", GL_INTENSITY, {0.1f, 0.2f, 0.3f, 0.4f}, 1.0f / 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // 2 x 2 texels.
    TexLevel* l = level(c.internalFormat, 2, 2, c.image);
    ASSERT_NE(CW_CreateHWLevelfromSI(gc, l), 0u);
    EXPECT_EQ(CW_CreateSILevelfromHW(gc, l), l->boardTexelBytes / 4);
    ASSERT_NE(l->systemImage, nullptr);
    for (size_t i = 0; i < c.image.size(); ++i) EXPECT_NEAR(l->systemImage[i], c.image[i], c.tolerance) << i;
    EXPECT_EQ(CW_CreateSILevelfromHW(gc, l), 0u) << "a level that has a system image keeps it";
  }
  TexLevel* bare = level(GL_RGBA, 2, 2);
  EXPECT_EQ(CW_CreateSILevelfromHW(gc, bare), 0u) << "no board texels";
  EXPECT_EQ(bare->systemImage, nullptr);
}

struct DirectCase {
  const char* what;
  GLenum internalFormat;
  GLenum format, type;
  LONG width;
  std::vector<GLubyte> bytes;
  std::vector<GLushort> shorts;
  std::vector<ULONG> words;
};

TEST_F(TexelConversionTest, ClientBytesGoStraightToBoardTexels) {
  const DirectCase cases[] = {
      // Alpha 0x7F, red 0xFF, green 0x80, blue 0x10: the high nibbles 7 F 8 1;
      // the second word's missing texel is 0xF000.
      {"RGBA bytes to ARGB 4-4-4-4", GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 3,
       {0xFF, 0x80, 0x10, 0x7F, 0, 0, 0, 0xFF, 0x0F, 0x1F, 0xF0, 0x00}, {},
       {0xF000u << 16 | 0x7F81u, 0xF000u << 16 | 0x001Fu}},
      // BGR shorts: only the high bytes count; red 0xFF, green 0x84, blue 0x08
      // give 31 << 11 | 33 << 5 | 1. Alpha is 255 for an image without one.
      {"BGR shorts to RGB 5-6-5", GL_RGB, GL_BGR_EXT, GL_UNSIGNED_SHORT, 1, {}, {0x08FF, 0x8400, 0xFF12},
       {0xFC21}},
      {"luminance-alpha to luminance-alpha", GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 3,
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, {}, {0x4433u << 16 | 0x2211u, 0x6655u}},
      {"luminance to 32-bit RGB", 3, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, {0x5A}, {}, {0xFF5A5A5Au}},
      // 0x5A: red and blue 11 of 31, green 22 of 63.
      {"a sized RGB format converts as GL_RGB", GL_RGB8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, {0x5A}, {},
       {11u << 11 | 22u << 5 | 11u}},
      {"RGB to 8-bit alpha takes alpha 255", GL_ALPHA, GL_RGB, GL_UNSIGNED_BYTE, 2, {1, 2, 3, 4, 5, 6}, {},
       {0x0000FFFFu}},
      {"RGBA to 32-bit ARGB", 4, GL_RGBA, GL_UNSIGNED_BYTE, 1, {0x12, 0x34, 0x56, 0x78}, {},
       {0x78123456u}},
  };
  // The board keeps 32-bit texels for the internal formats 3 and 4.
  setFlag(gc, CF_TEXELS_32);
  TextureRecord* r = __glLookUpTexture(gc, GL_TEXTURE_2D);
  for (const DirectCase& c : cases) {
    SCOPED_TRACE(c.what);
    TexLevel* l = CWCreateLP(gc, 0, c.internalFormat, c.width, 1, 0, 2);
    RemoveOldTexLevelp(gc, r, l, 0);
    MakeNewTexLevelpCurrent(gc, r, l, 0);
    CreateLevelNoSIBuffers(gc, r, l, 0, c.internalFormat, c.width, 1, 0, 2);
    const void* pixels = c.type == GL_UNSIGNED_BYTE ? static_cast<const void*>(c.bytes.data()) : c.shorts.data();
    CWCreateTextureDirect(gc, r, 0, 0, 0, c.width, 1, c.format, c.type, pixels, true);
    ASSERT_NE(l->boardTexels, nullptr);
    EXPECT_EQ(words(l), c.words);
  }
  // Another type leaves the level as it was.
  TexLevel* l = r->levels[0].level;
  const std::vector<ULONG> before = words(l);
  const GLfloat f[4] = {};
  CWCreateTextureDirect(gc, r, 0, 0, 0, 1, 1, GL_RGBA, GL_FLOAT, f, true);
  EXPECT_EQ(words(l), before);
  clearFlag(gc, CF_TEXELS_32);
}

TEST_F(TexelConversionTest, ALevelWithoutMemoryForItsTexelsKeepsItsSystemImage) {
  TexLevel* l = level(GL_LUMINANCE, 4, 1, {0, 0, 0, 0});
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);
  EXPECT_EQ(CW_CreateHWLevelfromSI(gc, l), 0u);
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
  EXPECT_EQ(glGetError(), GLenum{GL_OUT_OF_MEMORY});
  EXPECT_NE(l->systemImage, nullptr);
  EXPECT_EQ(l->boardTexels, nullptr);
}

struct FromClientCase {
  const char* what;
  GLenum internalFormat;
  bool texels32;
  GLenum format, type;
  LONG width, height;
  std::vector<GLubyte> bytes;  // the tight image, unless floats
  std::vector<GLfloat> floats;
  std::vector<ULONG> words;
  TexelSizeClass sizeClass;
};

TEST_F(TexelConversionTest, ClientImagesBecomeBoardTexels) {
  const FromClientCase cases[] = {
      // Four texels a word from the low byte up; the second word has one
      // texel, and the opaque black past the row's end has luminance 0.
      {"8-bit luminance, an incomplete last word", GL_LUMINANCE, false, GL_LUMINANCE, GL_UNSIGNED_BYTE, 5, 1,
       {0x10, 0x20, 0x30, 0x40, 0x50}, {}, {0x40302010u, 0x00000050u}, TEXEL_SIZE_8},
      {"8-bit luminance, each row its own words", GL_LUMINANCE, false, GL_LUMINANCE, GL_UNSIGNED_BYTE, 2, 2,
       {1, 2, 3, 4}, {}, {0x0201u, 0x0403u}, TEXEL_SIZE_8},
      // An RGB image has alpha 1, and so has the black past the row's end.
      {"8-bit alpha fills with alpha 1", GL_ALPHA, false, GL_RGB, GL_UNSIGNED_BYTE, 1, 1, {1, 2, 3}, {},
       {0xFFFFFFFFu}, TEXEL_SIZE_8},
      // Nibbles alpha, red, green, blue from the top: (FF 80 10 7F) is 7 F 8 1,
      // (0F 1F F0 00) is 0 0 1 F; the fourth position is opaque black.
      {"16-bit ARGB 4-4-4-4", GL_RGBA, false, GL_RGBA, GL_UNSIGNED_BYTE, 3, 1,
       {0xFF, 0x80, 0x10, 0x7F, 0, 0, 0, 0xFF, 0x0F, 0x1F, 0xF0, 0x00}, {},
       {0xF000u << 16 | 0x7F81u, 0xF000u << 16 | 0x001Fu}, TEXEL_SIZE_16},
      // Luminance in the low byte, alpha in the high one: the black past the
      // end is 0xFF00.
      {"16-bit luminance-alpha", GL_LUMINANCE_ALPHA, false, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 1, 1,
       {0x11, 0x22}, {}, {0xFF00u << 16 | 0x2211u}, TEXEL_SIZE_16},
      // Floats are clamped: 1.5 is 1 (31 of red), 0.5 is 127.5, to even 128
      // (32 of green), -0.25 is 0.
      {"16-bit RGB 5-6-5 from clamped floats", GL_RGB, false, GL_RGB, GL_FLOAT, 1, 1, {}, {1.5f, 0.5f, -0.25f},
       {31u << 11 | 32u << 5}, TEXEL_SIZE_16},
      {"32-bit ARGB", 4, true, GL_RGBA, GL_UNSIGNED_BYTE, 1, 1, {0x12, 0x34, 0x56, 0x78}, {}, {0x78123456u},
       TEXEL_SIZE_32},
      {"32-bit ARGB from BGRA", 4, true, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 1, 1, {0x56, 0x34, 0x12, 0x78}, {},
       {0x78123456u}, TEXEL_SIZE_32},
      {"32-bit RGB is opaque", 3, true, GL_RGB, GL_UNSIGNED_BYTE, 2, 1, {0x12, 0x34, 0x56, 0, 0, 0}, {},
       {0xFF123456u, 0xFF000000u}, TEXEL_SIZE_32},
  };
  for (const FromClientCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.texels32) setFlag(gc, CF_TEXELS_32);
    else clearFlag(gc, CF_TEXELS_32);
    TexLevel* l = level(c.internalFormat, c.width, c.height);
    const auto* image = c.floats.empty() ? c.bytes.data() : reinterpret_cast<const GLubyte*>(c.floats.data());
    const ULONG count = static_cast<ULONG>(c.words.size());
    EXPECT_EQ(CW_CreateHWLevel(gc, l, c.format, c.type, image), count);
    ASSERT_NE(l->boardTexels, nullptr);
    EXPECT_EQ(l->boardTexelBytes, count * 4);
    EXPECT_EQ(l->sizeClass, ULONG{c.sizeClass});
    EXPECT_EQ(texAddrRows(l->packedSize), static_cast<ULONG>(c.height));
    EXPECT_EQ(texAddrBytes(l->packedSize), count / static_cast<ULONG>(c.height) * 4);
    EXPECT_EQ(words(l), c.words);
    EXPECT_EQ(gc->texelConversion.applyTransfer, GLboolean{GL_FALSE}) << "the default transfer changes nothing";
    EXPECT_EQ(gc->texelConversion.clampTex, GLboolean{c.type == GL_FLOAT});
  }
  clearFlag(gc, CF_TEXELS_32);
}

TEST_F(TexelConversionTest, AClientImageTakesThePixelTransferUnlessItChangesNothing) {
  const struct {
    const char* what;
    GLenum pname;
    GLfloat value;
    ULONG word;  // of the RGBA pixel (FF 00 80 FF) in 32-bit ARGB
  } cases[] = {
      {"an identity transfer", GL_RED_SCALE, 1.0f, 0xFFFF0080u},
      // Red 1 x 0.5 = 0.5: 127.5, to even 128.
      {"a colour scale", GL_RED_SCALE, 0.5f, 0xFF800080u},
      // Green 0 + 0.25: 63.75, 64.
      {"a colour bias", GL_GREEN_BIAS, 0.25f, 0xFFFF4080u},
      // Every colour map holds one entry, 0.
      {"colour mapping", GL_MAP_COLOR, 1.0f, 0x00000000u},
      // Index settings do not touch colours.
      {"an index shift", GL_INDEX_SHIFT, 2.0f, 0xFFFF0080u},
  };
  setFlag(gc, CF_TEXELS_32);
  const GLubyte pixel[4] = {0xFF, 0x00, 0x80, 0xFF};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GLfloat before = 0.0f;
    glcltGetFloatv(c.pname, &before);
    glcltPixelTransferf(c.pname, c.value);
    TexLevel* l = level(4, 1, 1);
    EXPECT_EQ(CW_CreateHWLevel(gc, l, GL_RGBA, GL_UNSIGNED_BYTE, pixel), 1u);
    EXPECT_EQ(words(l), std::vector<ULONG>{c.word});
    glcltPixelTransferf(c.pname, before);
  }
  clearFlag(gc, CF_TEXELS_32);
}

TEST_F(TexelConversionTest, AClientImageWithoutMemoryForItsTexelsGivesNone) {
  TexLevel* l = level(GL_LUMINANCE, 4, 1);
  const GLubyte image[4] = {1, 2, 3, 4};
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);
  EXPECT_EQ(CW_CreateHWLevel(gc, l, GL_LUMINANCE, GL_UNSIGNED_BYTE, image), 0u);
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
  EXPECT_EQ(glGetError(), GLenum{GL_OUT_OF_MEMORY});
  EXPECT_EQ(l->boardTexels, nullptr);
}

}  // namespace
}  // namespace oglt
