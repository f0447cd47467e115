// The texture image commands on a live context: the argument errors in their
// order (and inside glBegin/glEnd), the direct and the general path of
// glTexImage2D, 1-D levels, sub-images and copies from the frame buffer that
// change only the texels they name, proxy targets, the level answers of
// glGetTexLevelParameter, glGetTexImage, and the replay of a display list's
// image records. Expected board texels are packed here by hand from the
// board's texel formats: 16-bit RGB 5-6-5 (red in bits 11-15, green 5-10,
// blue 0-4) and ARGB 4-4-4-4 (alpha 12-15, red 8-11, green 4-7, blue 0-3),
// two texels to a word, the first in the low half.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "allocation_walk.h"
#include "current_context_fixture.h"
#include "oglnt/list_memory.h"
#include "oglnt/list_records.h"
#include "oglnt/memory.h"
#include "oglnt/texture_image_commands.h"
#include "oglnt/texture_levels.h"
#include "oglnt/texture_objects.h"

namespace oglt {
namespace {

using Op = sim::Kernel32State::Op;

// One 8-bit component scaled to n bits: truncated (the high bits) or
// rounded to nearest from the component's fraction of 255.
uint32_t high(uint32_t c8, int bits) { return c8 >> (8 - bits); }
// The fraction is limited to 0..1, scaled by 2^bits - 1, and rounded by adding 0.5 before the
// floor. The 8-bit value 6 in 5 bits is 6 / 255 * 31 = 0.73, so 1, where high() truncates it to 0.
// That difference lets the cases tell which conversion a texel went through.
uint32_t nearest(double fraction, int bits) {
  const double max = (1 << bits) - 1;
  return static_cast<uint32_t>(std::floor(std::min(1.0, std::max(0.0, fraction)) * max + 0.5));
}
// Nothing is masked here or in argb4444: each argument must already fit its field, or its upper
// bits would spill into the neighbouring component. high() and nearest() return fitting values
// when given the field's width.
uint32_t rgb565(uint32_t r5, uint32_t g6, uint32_t b5) { return r5 << 11 | g6 << 5 | b5; }
// The alpha comes first in the argument list but last in an RGBA client pixel, so callers reorder.
// Opaque magenta, argb4444(15, 15, 0, 15), is 0xFF0F.
uint32_t argb4444(uint32_t a4, uint32_t r4, uint32_t g4, uint32_t b4) { return a4 << 12 | r4 << 8 | g4 << 4 | b4; }

// The board word of a colour the stand-in frame buffer answers.
constexpr ULONG boardColour(ULONG a, ULONG r, ULONG g, ULONG b) { return a << 24 | r << 16 | g << 8 | b; }

// Fixture for the image commands: it looks past the GL calls into the context's texture records,
// so a case can compare both the answers of the API and the texels held for the board. A case may
// also replace the frame buffer read with a computed pattern and count the reads.
class TextureImageTest : public CurrentContextTest {
 protected:
  // A fatal failure in the base SetUp only returns from that function, so it has to be tested here
  // before going on. sReads is static and would otherwise carry its count from one test into the
  // next.
  void SetUp() override {
    CurrentContextTest::SetUp();
    if (HasFatalFailure()) return;
    sReads = 0;
  }
  // The error is read before the base TearDown, while the context is still there to ask. A case
  // that provokes an error must therefore read it itself, or it fails here.
  void TearDown() override {
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR}) << "an error no case read";
    CurrentContextTest::TearDown();
  }
  TextureRecord* record(GLenum target) { return __glLookUpTexture(gc, target); }
  // The pointer belongs to the texture or to a display list, not to the caller. It is null for a
  // level that has no image, and a command may put another level in the slot, so cases fetch it
  // again where that matters. The index is not checked.
  TexLevel* level(GLenum target, int index) { return record(target)->levels[index].level; }
  // The 16-bit texel (x, y) of a level's board texels.
  uint32_t texel16(const TexLevel* l, LONG x, LONG y) {
    // Rows are padded to whole words, hence the rounding up for an odd width. The width counts
    // border texels too, and x and y start at the border's corner. In a level 10 texels wide a row
    // is 5 words, so texel (5, 1) is in word 1 * 5 + 2 = 7, in the high half because 5 is odd.
    const LONG wordsPerRow = (l->width + 1) / 2;
    const ULONG word = l->boardTexels[y * wordsPerRow + x / 2];
    return x % 2 == 0 ? word & 0xFFFF : word >> 16;
  }
  // Every 16-bit texel of the level, row after row.
  std::vector<uint32_t> texels16(const TexLevel* l) {
    // The texels are copied out, so the result stays valid for a comparison after the level has
    // been rewritten or replaced. Texel (x, y) ends up at index y * width + x, without the padding
    // of odd rows.
    std::vector<uint32_t> t;
    for (LONG y = 0; y < l->height; ++y)
      for (LONG x = 0; x < l->width; ++x) t.push_back(texel16(l, x, y));
    return t;
  }
  // The frame buffer answers every read with the word of the pixel's window
  // position.
  void standInFrameBuffer() {
    // The lambda captures nothing and so has no fixture to reach; that is why the counter and the
    // pattern are static members. It fills out tightly, width words to a row. The replacement
    // stays in the context for the rest of the test, so a case that wants the real board must not
    // call this.
    gc->procs.getFrameBufferWords = [](GLContext*, GLenum, LONG x, LONG y, LONG width, LONG rows, ULONG* out) {
      ++sReads;
      for (LONG r = 0; r < rows; ++r)
        for (LONG c = 0; c < width; ++c) out[r * width + c] = sWindowWord(x + c, y + r);
    };
  }
  // Red follows the column and green the row, so a texel shows which pixel it came from: window
  // (3, 5) gives red 49, green 162 and the word 0xFF31A277. The masks make the pattern repeat
  // every 16 columns and every 8 rows, so source areas that a case must tell apart may not differ
  // by just those distances.
  static ULONG sWindowWord(LONG x, LONG y) {
    return boardColour(255, static_cast<ULONG>(16 * x + 1) & 0xFF, static_cast<ULONG>(32 * y + 2) & 0xFF, 0x77);
  }
  // Starting from -1 keeps a query that writes nothing from passing as an answer of 0. Its error
  // is left pending, for the case or TearDown to find.
  GLint levelParameter(GLenum target, GLint index, GLenum pname) {
    GLint v = -1;
    glGetTexLevelParameteriv(target, index, pname, &v);
    return v;
  }
  // Counts calls of the replaced read, not pixels or rows.
  static inline int sReads = 0;
};

// An RGBA unsigned-byte image whose every component is a multiple of 17, so
// that its ARGB 4-4-4-4 texels hold it exactly: pixel (x, y) of a w-wide image.
std::vector<GLubyte> exactRgba(int w, int h, int seed) {
  // A multiple of 17 has two equal hex digits, 17 * k = 0xkk, so truncating and rounding to 4 bits
  // both give k, and expanding k again gives the same byte. With seed 1, pixel (0, 0) is 17, 136,
  // 255, 102, the texel 0x618F. Rows are 4 * w bytes, so they are tight under the default unpack
  // alignment of 4.
  std::vector<GLubyte> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) p.push_back(static_cast<GLubyte>(17 * ((seed + 3 * x + 5 * y + 7 * c) % 16)));
  return p;
}
// Here w is the row width of the client image, not of the level: for a sub-image the caller passes
// the sub-image's own width and coordinates. The divisions by 17 leave no remainder for images
// from exactRgba.
uint32_t exactTexel(const std::vector<GLubyte>& image, int w, int x, int y) {
  const GLubyte* p = &image[(y * w + x) * 4];
  return argb4444(p[3] / 17, p[0] / 17, p[1] / 17, p[2] / 17);
}

// ---------------------------------------------------------------------------
// Arguments.

TEST_F(TextureImageTest, ArgumentErrorsComeInTheirOrderAndChangeNothing) {
  // A 4 x 4 level 0 of the 2-D texture and an 8-texel level 0 of the 1-D one.
  const std::vector<GLubyte> image = exactRgba(8, 4, 1);
  // Both uploads read the same 128 bytes, tightly for the width they give: the 4 x 4 level takes
  // the first 64 bytes and the 8-texel row the first 32.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  ASSERT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  const GLubyte* p = image.data();
  // The text in what is more than a label: the loop below searches it to decide whether the call
  // is made between glBegin and glEnd.
  struct Case {
    const char* what;
    std::function<void()> call;
    GLenum error;
  };
  // Several rows hold two mistakes at once, and the expected error tells which check comes first:
  // GL_DOUBLE with a width of 3 must give the type's GL_INVALID_ENUM, and offset -1 on the missing
  // level 1 must give GL_INVALID_OPERATION. The edge cases pass the level by one texel: 2 + 3 = 5
  // of 4 across, 3 + 2 = 5 of 4 up, 5 + 4 = 9 of 8 in the 1-D level. A width of 6 would be legal
  // as 4 + 2 * 1 with border 1.
  const Case cases[] = {
      {"glTexImage2D inside glBegin/glEnd",
       [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_OPERATION},
      {"glTexImage2D on a 1-D target",
       [&] { glTexImage2D(GL_TEXTURE_1D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_ENUM},
      {"glTexImage2D of 3 texels a row",
       [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 3, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"glTexImage2D of 6 rows",
       [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 6, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"glTexImage2D of a width that is legal only with a border",
       [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 6, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"glTexImage2D with a bad type before a bad size",
       [&] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 3, 4, 0, GL_RGBA, GL_DOUBLE, p); }, GL_INVALID_ENUM},
      {"glTexImage1D on a 2-D target",
       [&] { glTexImage1D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_ENUM},
      {"glTexImage1D of level 11",
       [&] { glTexImage1D(GL_TEXTURE_1D, 11, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"glCopyTexImage2D inside glBegin/glEnd", [] { glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 4, 4, 0); },
       GL_INVALID_OPERATION},
      {"glCopyTexImage2D of internal format 5", [] { glCopyTexImage2D(GL_TEXTURE_2D, 0, 5, 0, 0, 4, 4, 0); },
       GL_INVALID_VALUE},
      {"glCopyTexImage2D with border 2", [] { glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 4, 4, 2); },
       GL_INVALID_VALUE},
      {"glCopyTexImage2D of 5 rows", [] { glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 4, 5, 0); },
       GL_INVALID_VALUE},
      {"glCopyTexImage1D on a 2-D proxy", [] { glCopyTexImage1D(GL_PROXY_TEXTURE_2D, 0, GL_RGB, 0, 0, 4, 0); },
       GL_INVALID_ENUM},
      {"glTexSubImage2D inside glBegin/glEnd",
       [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_OPERATION},
      {"glTexSubImage2D on a proxy",
       [&] { glTexSubImage2D(GL_PROXY_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_ENUM},
      {"glTexSubImage2D on a 1-D target",
       [&] { glTexSubImage2D(GL_TEXTURE_1D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_ENUM},
      {"glTexSubImage2D of a bitmap of colours",
       [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGB, GL_BITMAP, p); }, GL_INVALID_ENUM},
      {"glTexSubImage2D of depth",
       [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, p); }, GL_INVALID_ENUM},
      {"glTexSubImage2D with a bad format before a bad level",
       [&] { glTexSubImage2D(GL_TEXTURE_2D, 11, 0, 0, 1, 1, GL_INTENSITY, GL_FLOAT, p); }, GL_INVALID_ENUM},
      {"glTexSubImage2D of level 11",
       [&] { glTexSubImage2D(GL_TEXTURE_2D, 11, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"glTexSubImage2D of a missing level before a bad offset",
       [&] { glTexSubImage2D(GL_TEXTURE_2D, 1, -1, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_OPERATION},
      {"glTexSubImage2D at x offset -1 without a border",
       [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, -1, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"glTexSubImage2D past the right edge",
       [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 2, 0, 3, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"glTexSubImage2D past the top edge",
       [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 3, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"glTexSubImage2D at y offset -1",
       [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, -1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"glTexSubImage2D of a negative width",
       [&] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, -1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"glTexSubImage1D on a 2-D target",
       [&] { glTexSubImage1D(GL_TEXTURE_2D, 0, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_ENUM},
      {"glTexSubImage1D past the end",
       [&] { glTexSubImage1D(GL_TEXTURE_1D, 0, 5, 4, GL_RGBA, GL_UNSIGNED_BYTE, p); }, GL_INVALID_VALUE},
      {"glCopyTexSubImage2D inside glBegin/glEnd", [] { glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1); },
       GL_INVALID_OPERATION},
      {"glCopyTexSubImage2D of a missing level", [] { glCopyTexSubImage2D(GL_TEXTURE_2D, 2, 0, 0, 0, 0, 1, 1); },
       GL_INVALID_OPERATION},
      {"glCopyTexSubImage2D past the edge", [] { glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 5, 1); },
       GL_INVALID_VALUE},
      {"glCopyTexSubImage1D of level -1", [] { glCopyTexSubImage1D(GL_TEXTURE_1D, -1, 0, 0, 0, 1); },
       GL_INVALID_VALUE},
      {"glCopyTexSubImage1D on a proxy", [] { glCopyTexSubImage1D(GL_PROXY_TEXTURE_1D, 0, 0, 0, 0, 1); },
       GL_INVALID_ENUM},
  };
  // Installed before the rejected calls run, so that a copy which read its pixels before checking
  // its arguments would show up in sReads.
  standInFrameBuffer();
  const std::vector<uint32_t> before2D = texels16(level(GL_TEXTURE_2D, 0));
  const std::vector<uint32_t> before1D = texels16(level(GL_TEXTURE_1D, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Pointers and texels are both compared: an equal pointer shows that the level was not
    // replaced, and equal texels that it was not rewritten in place.
    const TexLevel* kept2D = level(GL_TEXTURE_2D, 0);
    const TexLevel* kept1D = level(GL_TEXTURE_1D, 0);
    // Both conditions are needed. GL_INVALID_OPERATION is also the answer for a missing level, and
    // those cases must run outside glBegin/glEnd, or they would pass for the wrong reason. A new
    // case for the inside must have glBegin in its text.
    const bool insideBegin = c.error == GL_INVALID_OPERATION && std::strstr(c.what, "glBegin") != nullptr;
    if (insideBegin) glBegin(GL_POINTS);
    c.call();
    // glEnd has to come before glGetError, which is itself not allowed between glBegin and glEnd.
    if (insideBegin) glEnd();
    EXPECT_EQ(glGetError(), c.error);
    EXPECT_EQ(level(GL_TEXTURE_2D, 0), kept2D);
    EXPECT_EQ(level(GL_TEXTURE_1D, 0), kept1D);
    EXPECT_EQ(texels16(level(GL_TEXTURE_2D, 0)), before2D);
    EXPECT_EQ(texels16(level(GL_TEXTURE_1D, 0)), before1D);
    EXPECT_EQ(level(GL_TEXTURE_2D, 0)->systemImage, nullptr) << "a rejected command leaves no system image";
    // The cases that name level 1 must not create it as a side effect.
    EXPECT_EQ(level(GL_TEXTURE_2D, 1), nullptr);
  }
  EXPECT_EQ(sReads, 0) << "no rejected copy reads the frame buffer";
}

TEST_F(TextureImageTest, GetTexImageErrorsComeInTheirOrder) {
  const std::vector<GLubyte> image = exactRgba(2, 2, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  struct Case {
    const char* what;
    GLenum target;
    GLint level;
    GLenum format, type, error;
  };
  // The second and third rows are wrong in two ways and fix the order target, level, format:
  // GL_TEXTURE_ENV with level 11 gives the target's GL_INVALID_ENUM, while level 11 with
  // GL_COLOR_INDEX gives the level's GL_INVALID_VALUE.
  const Case cases[] = {
      {"a proxy", GL_PROXY_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM},
      {"another target before a bad level", GL_TEXTURE_ENV, 11, GL_RGBA, GL_UNSIGNED_BYTE, GL_INVALID_ENUM},
      {"level 11 before a bad format", GL_TEXTURE_2D, 11, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
      {"colour indexes", GL_TEXTURE_2D, 0, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, GL_INVALID_ENUM},
      {"depth", GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, GL_INVALID_ENUM},
      {"a bitmap", GL_TEXTURE_2D, 0, GL_RGBA, GL_BITMAP, GL_INVALID_ENUM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 64 bytes are ample for a 2 x 2 image, which needs 16 as RGBA bytes. The buffer is filled
    // anew for each case and compared whole, so a rejected command that wrote even part of an
    // image is noticed.
    std::vector<GLubyte> out(64, 0xEE);
    glGetTexImage(c.target, c.level, c.format, c.type, out.data());
    EXPECT_EQ(glGetError(), c.error);
    EXPECT_EQ(out, std::vector<GLubyte>(64, 0xEE));
  }
  std::vector<GLubyte> out(64, 0xEE);
  glBegin(GL_POINTS);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glEnd();
  EXPECT_EQ(glGetError(), GLenum{GL_INVALID_OPERATION});
  EXPECT_EQ(out, std::vector<GLubyte>(64, 0xEE));
}

// ---------------------------------------------------------------------------
// glTexImage2D: the direct and the general path.

// The client pixel (x, y) of the path cases.
GLubyte red(int x) { return static_cast<GLubyte>((4 * x + 2) & 0xFF); }
// The mask matters in the bordered case alone, whose 34 rows reach y = 32: 8 * 32 + 1 = 257
// becomes 1. Likewise red wraps at x = 64, where 258 becomes 2.
GLubyte green(int y) { return static_cast<GLubyte>((8 * y + 1) & 0xFF); }
// Chosen where the two conversions differ: 250 truncated to 5 bits is 31, while 250 / 255 * 31 =
// 30.4 rounds to 30. So with an RGB client image every texel shows which path made it.
constexpr GLubyte BLUE = 250;

// The path taken isn't visible from outside, so it is recognised by its arithmetic: the direct
// path truncates components, the general path rounds them to nearest. Each case changes one thing
// against the first, which is the plain image.
TEST_F(TextureImageTest, TexImage2DTakesTheDirectPathOnlyForPlainImages) {
  struct Case {
    const char* what;
    int border;
    GLenum format;
    GLfloat redScale;
    GLint rowLength;  // of the client image, 0 for the image's width
    bool direct;
  };
  const Case cases[] = {
      {"64 x 32 RGB bytes, default state: direct", 0, GL_RGB, 1.0f, 0, true},
      {"a red scale of 2: general", 0, GL_RGB, 2.0f, 0, false},
      {"format GL_RED: general", 0, GL_RED, 1.0f, 0, false},
      {"border 1: general", 1, GL_RGB, 1.0f, 0, false},
      {"a longer unpack row: general, reading the rows it names", 0, GL_RGB, 1.0f, 68, false},
  };
  // Rows of single bytes: a 64-texel RGB row is tight under any alignment.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The sizes given to glTexImage2D include the border on both sides, so border 1 makes the 64 x
    // 32 image 66 x 34.
    const int w = 64 + 2 * c.border, h = 32 + 2 * c.border;
    const int stride = c.rowLength != 0 ? c.rowLength : w;
    const int elements = c.format == GL_RGB ? 3 : 1;
    // With a row length of 68 each row ends in 4 pixels of zeros. A reader that ignored the row
    // length would take these as the start of the next row, and the texels from row 1 on would be
    // wrong.
    std::vector<GLubyte> image(static_cast<size_t>(stride) * h * elements, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        GLubyte* px = &image[(static_cast<size_t>(y) * stride + x) * elements];
        px[0] = red(x);
        if (elements == 3) px[1] = green(y), px[2] = BLUE;
      }
    glPixelTransferf(GL_RED_SCALE, c.redScale);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, c.rowLength);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, c.border, c.format, GL_UNSIGNED_BYTE, image.data());
    // Transfer and unpack state belong to the context and would act on the next case, so they are
    // put back at once, before any assertion can leave the test.
    glPixelTransferf(GL_RED_SCALE, 1.0f);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    ASSERT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    const TexLevel* l = level(GL_TEXTURE_2D, 0);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->boardTexels, nullptr);
    // Holds for the general path as well: an image held in system memory for the conversion may
    // not stay on the level.
    EXPECT_EQ(l->systemImage, nullptr);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // A GL_RED image supplies no green or blue, and these become 0.
        const uint32_t g8 = elements == 3 ? green(y) : 0, b8 = elements == 3 ? BLUE : 0;
        // The scale is applied before the limit to 1: at column 40 red is 162, doubled 324 / 255 =
        // 1.27, limited to 1 and stored as 31. nearest() does the limiting.
        const uint32_t expected =
            c.direct ? rgb565(high(red(x), 5), high(g8, 6), high(b8, 5))
                     : rgb565(nearest(c.redScale * red(x) / 255.0, 5), nearest(g8 / 255.0, 6), nearest(b8 / 255.0, 5));
        // The count goes up only on a mismatch, since && skips the right side otherwise. All
        // mismatches are counted but just the first four are printed, so a wrong path doesn't
        // flood the log with 2048 lines.
        if (texel16(l, x, y) != expected && wrong++ < 4)
          ADD_FAILURE() << "texel (" << x << ", " << y << "): " << std::hex << texel16(l, x, y) << " not " << expected;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), w);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), h);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_BORDER), c.border);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// The direct path takes each component from its element by the client
// format, the high byte of an unsigned short, truncated to the texel's bits.
TEST_F(TextureImageTest, DirectPathTakesComponentsByClientFormat) {
  struct Case {
    const char* what;
    GLenum format, type;
    std::vector<GLushort> pixel;  // one client pixel, bytes or shorts
    uint32_t texel;               // ARGB 4-4-4-4
  };
  // The values are picked so that rounding would show: 0x1F truncates to 1 but rounds to 2, and
  // 0xA0 truncates to 0xA but rounds to 9. For BGRA the same four bytes give red and blue
  // exchanged. A format without alpha gives an alpha of 15.
  const Case cases[] = {
      {"RGBA bytes", GL_RGBA, GL_UNSIGNED_BYTE, {0x1F, 0x2F, 0x3F, 0x4F}, argb4444(0x4, 0x1, 0x2, 0x3)},
      {"BGRA bytes", GL_BGRA_EXT, GL_UNSIGNED_BYTE, {0x1F, 0x2F, 0x3F, 0x4F}, argb4444(0x4, 0x3, 0x2, 0x1)},
      {"RGB bytes: opaque", GL_RGB, GL_UNSIGNED_BYTE, {0xA0, 0xB0, 0xC0}, argb4444(0xF, 0xA, 0xB, 0xC)},
      {"luminance-alpha bytes", GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, {0x90, 0x60}, argb4444(0x6, 0x9, 0x9, 0x9)},
      {"RGBA shorts: their high bytes", GL_RGBA, GL_UNSIGNED_SHORT, {0x1FFF, 0x2E00, 0xF0FF, 0x80FF},
       argb4444(0x8, 0x1, 0x2, 0xF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A 2 x 2 image of the one pixel.
    std::vector<GLubyte> bytes;
    std::vector<GLushort> shorts;
    for (int k = 0; k < 4; ++k)
      for (GLushort e : c.pixel) {
        // Both arrays are filled whatever the type is. For a case of shorts the cast drops the
        // high bytes, but then the byte array is not used.
        bytes.push_back(static_cast<GLubyte>(e));
        shorts.push_back(e);
      }
    const void* image = c.type == GL_UNSIGNED_BYTE ? static_cast<const void*>(bytes.data()) : shorts.data();
    // A row of two RGB pixels is 6 bytes. Under the default alignment of 4 the second row would be
    // looked for at byte 8 instead of 6.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, c.format, c.type, image);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    ASSERT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    const TexLevel* l = level(GL_TEXTURE_2D, 0);
    for (LONG y = 0; y < 2; ++y)
      for (LONG x = 0; x < 2; ++x) EXPECT_EQ(texel16(l, x, y), c.texel) << x << ", " << y;
  }
}

TEST_F(TextureImageTest, ImageWithoutPixelsIsZeroAndLevelsAnswerTheirFormat) {
  struct Case {
    const char* what;
    GLenum target;
    GLint level, internalFormat;
    GLsizei width, height;
    GLint border;
    GLint answerHeight, red, alpha, luminance, intensity;
  };
  // A component that the level keeps answers 24 bits whatever size the internal format names:
  // GL_ALPHA4 answers 24 as well. The internal format itself is answered unchanged. Widths and
  // heights include the border, so 6 x 4 with border 1 has an interior of 4 x 2.
  const Case cases[] = {
      {"2-D RGBA level 3", GL_TEXTURE_2D, 3, GL_RGBA, 8, 2, 0, 2, 24, 24, 0, 0},
      {"2-D luminance-alpha with a border", GL_TEXTURE_2D, 0, GL_LUMINANCE8_ALPHA8, 6, 4, 1, 4, 0, 24, 24, 0},
      {"1-D intensity with a border", GL_TEXTURE_1D, 0, GL_INTENSITY, 10, 1, 1, 1, 0, 0, 0, 24},
      {"1-D alpha level 1", GL_TEXTURE_1D, 1, GL_ALPHA4, 4, 1, 0, 1, 0, 24, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.target == GL_TEXTURE_2D)
      glTexImage2D(c.target, c.level, c.internalFormat, c.width, c.height, c.border, GL_RGBA, GL_FLOAT, nullptr);
    else
      glTexImage1D(c.target, c.level, c.internalFormat, c.width, c.border, GL_RGBA, GL_FLOAT, nullptr);
    ASSERT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(levelParameter(c.target, c.level, GL_TEXTURE_WIDTH), c.width);
    EXPECT_EQ(levelParameter(c.target, c.level, GL_TEXTURE_HEIGHT), c.answerHeight);
    EXPECT_EQ(levelParameter(c.target, c.level, GL_TEXTURE_BORDER), c.border);
    EXPECT_EQ(levelParameter(c.target, c.level, GL_TEXTURE_COMPONENTS), c.internalFormat);
    EXPECT_EQ(levelParameter(c.target, c.level, GL_TEXTURE_RED_SIZE), c.red);
    // The red column serves for green too, as the formats used here keep both or neither.
    EXPECT_EQ(levelParameter(c.target, c.level, GL_TEXTURE_GREEN_SIZE), c.red);
    EXPECT_EQ(levelParameter(c.target, c.level, GL_TEXTURE_ALPHA_SIZE), c.alpha);
    EXPECT_EQ(levelParameter(c.target, c.level, GL_TEXTURE_LUMINANCE_SIZE), c.luminance);
    EXPECT_EQ(levelParameter(c.target, c.level, GL_TEXTURE_INTENSITY_SIZE), c.intensity);
    // Without pixels every texel is 0: read back as floats, every component
    // the level keeps is 0 and alpha is 1 where the level keeps none.
    const TexLevel* l = level(c.target, c.level);
    // A null image still gets storage for its texels; only the client's pixels are missing.
    ASSERT_NE(l->boardTexels, nullptr);
    const int rows = c.target == GL_TEXTURE_2D ? c.height : 1;
    // The -1 is a value no zero texel can read back as, so an element that glGetTexImage skipped
    // fails the comparison.
    std::vector<GLfloat> out(static_cast<size_t>(c.width) * rows * 4, -1.0f);
    glGetTexImage(c.target, c.level, GL_RGBA, GL_FLOAT, out.data());
    for (size_t k = 0; k < out.size(); ++k) {
      // Alpha is the fourth element of each pixel. The intensity level counts as having none, so
      // it too reads back as 1 there.
      const bool alpha = k % 4 == 3;
      EXPECT_EQ(out[k], alpha && c.alpha == 0 ? 1.0f : 0.0f) << "element " << k;
    }
  }
}

TEST_F(TextureImageTest, ProxyTargetsRecordSizesOnly) {
  struct Case {
    const char* what;
    GLenum target;
    GLsizei width;
    GLint answerWidth;
  };
  const Case cases[] = {
      {"a 2-D proxy that fits", GL_PROXY_TEXTURE_2D, 64, 64},
      {"a 2-D proxy past the largest size", GL_PROXY_TEXTURE_2D, 2048, 0},
      {"a 1-D proxy that fits", GL_PROXY_TEXTURE_1D, 1024, 1024},
      {"a 1-D proxy past the largest size", GL_PROXY_TEXTURE_1D, 2048, 0},
  };
  // This image has 16 pixels, fewer than the proxy calls below name (64 x 4 is 256), so those
  // calls may not read through the pointer.
  const std::vector<GLubyte> image = exactRgba(4, 4, 2);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  const TexLevel* real = level(GL_TEXTURE_2D, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.target == GL_PROXY_TEXTURE_2D)
      glTexImage2D(c.target, 0, GL_RGBA, c.width, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    else
      glTexImage1D(c.target, 0, GL_RGBA, c.width, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    // A size that is too large is no error on a proxy. The refusal is seen in the level's answers
    // instead: width 0 and, as the next checks show, a component count of 1.
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    EXPECT_EQ(levelParameter(c.target, 0, GL_TEXTURE_WIDTH), c.answerWidth);
    EXPECT_EQ(levelParameter(c.target, 0, GL_TEXTURE_COMPONENTS), c.answerWidth != 0 ? GL_RGBA : 1);
    const TexLevel* proxy = level(c.target, 0);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->boardTexels, nullptr) << "a proxy converts no image";
    EXPECT_EQ(proxy->systemImage, nullptr);
  }
  // A copy to the 2-D proxy is accepted and records its size like an image command. The 1-D copy
  // naming this same target is among the rejected cases above.
  glCopyTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGB, 0, 0, 16, 8, 0);
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  EXPECT_EQ(levelParameter(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 8);
  EXPECT_EQ(level(GL_TEXTURE_2D, 0), real) << "the real target keeps its level";
  EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 4);
}

// ---------------------------------------------------------------------------
// Sub-images and copies.

TEST_F(TextureImageTest, SubImagesChangeOnlyTheTexelsTheyName) {
  // width and height include the border, but x and y count from the first interior texel, so an
  // offset may go down to -border.
  struct Case {
    const char* what;
    GLenum target;
    int width, height, border;
    int x, y, w, h;  // the sub-image's offsets and size
  };
  const Case cases[] = {
      {"1-D, three texels inside", GL_TEXTURE_1D, 8, 1, 0, 2, 0, 3, 1},
      {"1-D with a border, the left border texel", GL_TEXTURE_1D, 10, 1, 1, -1, 0, 2, 1},
      {"2-D, a 2 x 3 block", GL_TEXTURE_2D, 8, 4, 0, 5, 1, 2, 3},
      {"2-D with a border, the top right corner", GL_TEXTURE_2D, 6, 6, 1, 3, 3, 2, 2},
      {"2-D, nothing", GL_TEXTURE_2D, 4, 4, 0, 4, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<GLubyte> base = exactRgba(c.width, c.height, 0);
    // The empty sub-image still gets one pixel, so that a real pointer is passed. Seed 9 makes
    // each new pixel differ from the one it replaces: for the 2 x 3 block at (5, 1) the components
    // differ by 9 - 3 * 5 - 5 * 1 = -11 steps, which is not 0 modulo 16. Without that, a sub-image
    // that did nothing could pass.
    const std::vector<GLubyte> sub = exactRgba(std::max(c.w, 1), std::max(c.h, 1), 9);
    if (c.target == GL_TEXTURE_2D) {
      glTexImage2D(c.target, 0, GL_RGBA, c.width, c.height, c.border, GL_RGBA, GL_UNSIGNED_BYTE, base.data());
      glTexSubImage2D(c.target, 0, c.x, c.y, c.w, c.h, GL_RGBA, GL_UNSIGNED_BYTE, sub.data());
    } else {
      glTexImage1D(c.target, 0, GL_RGBA, c.width, c.border, GL_RGBA, GL_UNSIGNED_BYTE, base.data());
      glTexSubImage1D(c.target, 0, c.x, c.w, GL_RGBA, GL_UNSIGNED_BYTE, sub.data());
    }
    ASSERT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    const TexLevel* l = level(c.target, 0);
    ASSERT_NE(l->boardTexels, nullptr);
    EXPECT_EQ(l->systemImage, nullptr);
    // A 1-D level's texels lie in the row numbered by its border.
    const int row0 = c.target == GL_TEXTURE_1D ? c.border : 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Turns a texel of the stored level into a pixel of the sub-image by taking off the border
        // and the offset. For the top right corner, texel (4, 5) gives (4 - 1 - 3, 5 - 1 - 3) =
        // (0, 1), inside the 2 x 2 block. A 1-D level has no border rows to take off.
        const int sx = x - c.border - c.x, sy = y - (c.target == GL_TEXTURE_1D ? 0 : c.border) - c.y;
        const bool inside = sx >= 0 && sx < c.w && sy >= 0 && sy < c.h;
        // For the empty sub-image inside is false everywhere, so sub is not indexed with its width
        // of 0.
        const uint32_t expected = inside ? exactTexel(sub, c.w, sx, sy) : exactTexel(base, c.width, x, y);
        EXPECT_EQ(texel16(l, x, row0 + y), expected) << "texel (" << x << ", " << y << ")";
      }
  }
}

TEST_F(TextureImageTest, GetTexImageReadsTheLevelBackUnderThePackModes) {
  const std::vector<GLubyte> image = exactRgba(4, 2, 5);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  std::vector<GLubyte> out(4 * 2 * 4, 0xEE);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  // The bytes come back unchanged through 4-bit texels because each is a multiple of 17.
  EXPECT_EQ(out, image);
  EXPECT_EQ(level(GL_TEXTURE_2D, 0)->systemImage, nullptr) << "the read's system image is gone again";
  // The blue components of the second row only, one byte each, after one
  // skipped pixel of a 5-pixel pack row.
  glPixelStorei(GL_PACK_ROW_LENGTH, 5);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 1);
  // Keeps the 5-byte pack row at 5 bytes; an alignment of 4 would stretch it to 8 and put the
  // second row beyond the place checked here.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<GLubyte> blue(10, 0xEE);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_BLUE, GL_UNSIGNED_BYTE, blue.data());
  std::vector<GLubyte> expected(10, 0xEE);
  // Row y starts at byte 5 * y and its first pixel is skipped, so the two rows fill bytes 1 to 4
  // and 6 to 9. Bytes 0 and 5 must keep 0xEE.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) expected[y * 5 + 1 + x] = image[(y * 4 + x) * 4 + 2];
  EXPECT_EQ(blue, expected);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // A red bias of 0.5 applies on the way out: red limited to 1.
  glPixelTransferf(GL_RED_BIAS, 0.5f);
  std::vector<GLfloat> f(4 * 2 * 4, -1.0f);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, f.data());
  glPixelTransferf(GL_RED_BIAS, 0.0f);
  for (size_t k = 0; k < f.size(); ++k) {
    // Only red, the first of each four elements, is biased. The first pixel's red byte 85 reads as
    // 0.333 + 0.5 = 0.833; the fourth pixel's 238 would be 1.433 and is limited to 1.
    const double v = image[k] / 255.0 + (k % 4 == 0 ? 0.5 : 0.0);
    EXPECT_NEAR(f[k], std::min(1.0, v), 1e-6) << "element " << k;
  }
}

TEST_F(TextureImageTest, CopiesTakeTheFrameBufferPixels) {
  standInFrameBuffer();
  // A 4 x 2 RGB level copied from window (3, 5): texel (x, y) is the pixel at
  // (3 + x, 5 + y).
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 5, 4, 2, 0);
  ASSERT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  EXPECT_GT(sReads, 0);
  // Copies round like the general image path. Window (3, 5) has red 49, green 162 and blue 119,
  // which become 6, 40 and 14, the texel 0x350E.
  auto fromWindow = [](LONG wx, LONG wy) {
    const ULONG word = sWindowWord(wx, wy);
    return rgb565(nearest((word >> 16 & 0xFF) / 255.0, 5), nearest((word >> 8 & 0xFF) / 255.0, 6),
                  nearest((word & 0xFF) / 255.0, 5));
  };
  const TexLevel* l = level(GL_TEXTURE_2D, 0);
  ASSERT_NE(l, nullptr);
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 4; ++x) EXPECT_EQ(texel16(l, x, y), fromWindow(3 + x, 5 + y)) << x << ", " << y;
  EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPONENTS), GL_RGB);

  // Two texels of it again from window (10, 20): only texels (1..2, 1) change.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 10, 20, 2, 1);
  ASSERT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  // Read through the pointer taken before the sub-copy, so the new texels must have been written
  // into the same level. Texel (2, 1) now comes from window (11, 20), the others still from the
  // first copy.
  for (LONG y = 0; y < 2; ++y)
    for (LONG x = 0; x < 4; ++x) {
      const bool copied = y == 1 && (x == 1 || x == 2);
      EXPECT_EQ(texel16(l, x, y), copied ? fromWindow(10 + x - 1, 20) : fromWindow(3 + x, 5 + y)) << x << ", " << y;
    }

  // A 1-D level with a border from window (0, 7), then texels 5 and 6 of it
  // from window (30, 1).
  glCopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, 0, 7, 10, 1);
  // Offset 4 counts from the first interior texel, and the border of 1 moves it to stored texel 5.
  glCopyTexSubImage1D(GL_TEXTURE_1D, 0, 4, 30, 1, 2);
  ASSERT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  const TexLevel* l1 = level(GL_TEXTURE_1D, 0);
  ASSERT_NE(l1, nullptr);
  EXPECT_EQ(levelParameter(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH), 10);
  EXPECT_EQ(levelParameter(GL_TEXTURE_1D, 0, GL_TEXTURE_HEIGHT), 1);
  for (LONG x = 0; x < 10; ++x) {
    const bool copied = x == 5 || x == 6;
    // Row 1 is read although the level answers a height of 1: with border 1, a 1-D level's texels
    // lie in row 1.
    EXPECT_EQ(texel16(l1, x, 1), copied ? fromWindow(30 + x - 5, 1) : fromWindow(x, 7)) << x;
  }
}

// A clear of the real board read back into a texture.
TEST_F(TextureImageTest, CopyTexImageReadsWhatGlClearDrew) {
  // The frame buffer read is not replaced in this case, so the copy goes through the context's own
  // read of the board, and the clear must have arrived there before the pixels are taken.
  glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 4, 4, 0);
  ASSERT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  const TexLevel* l = level(GL_TEXTURE_2D, 0);
  ASSERT_NE(l, nullptr);
  for (LONG y = 0; y < 4; ++y)
    for (LONG x = 0; x < 4; ++x) EXPECT_EQ(texel16(l, x, y), argb4444(15, 15, 0, 15)) << x << ", " << y;
}

// ---------------------------------------------------------------------------
// A display list's level.

class TextureListReplayTest : public TextureImageTest {
 protected:
  // A level the list `list` owns, as a compile of glTexImage2D makes it.
  TexLevel* listLevel(const std::vector<GLubyte>& image, int w, int h) {
    // The list is named as the one being compiled just while the level is made, which gives the
    // list ownership of it. It has to be taken back before the cases run ordinary image commands,
    // whose levels belong to the texture.
    gc->dl.compilingList = &list;
    TexLevel* l = CreateCWLevel(gc, GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, 2, GL_RGBA, GL_UNSIGNED_BYTE, image.data(),
                                nullptr);
    gc->dl.compilingList = nullptr;
    return l;
  }
  // Replays the list's TexImage2D record of the level.
  void replay(TexLevel* l) {
    TexImageRecord r{};
    r.level = 0;
    r.ownedLevel = l;
    // The replay function is given the bytes after the record's head, and returns the address just
    // past them, where a list's next record would begin. The record is a local, gone after this
    // call, while the level it points to lives on with the list.
    const auto* arguments = reinterpret_cast<const BYTE*>(&r) + sizeof(ListRecordHead);
    const ULONG bytes = sizeof r - sizeof(ListRecordHead);
    EXPECT_EQ(__gllecw_TexImage2DTS(gc, arguments, bytes), arguments + bytes) << "the next record";
  }
  void TearDown() override {
    // The list's level goes with the list; the texture keeps nothing of it.
    RemoveOldTexLevelp(gc, record(GL_TEXTURE_2D), nullptr, 0);
    // The texture's slot is cleared first, so that it doesn't point to a freed level when the base
    // TearDown runs. The link to the next level is read before its holder is freed.
    for (TexLevel* l = list.ownedLevels; l != nullptr;) {
      TexLevel* next = l->nextOwned;
      __glFree(gc, l->boardTexels);
      __glFree(gc, l->systemImage);
      __glFree(gc, l);
      l = next;
    }
    TextureImageTest::TearDown();
  }
  // Zeroed at construction, so a case that compiles no level leaves an empty chain and TearDown
  // frees nothing.
  ListHeader list{};
};

// A replay places the list's own level in the texture, not a copy. The first change through the
// texture must then swap in a private copy, because the list may be run again and has to show its
// original image.
TEST_F(TextureListReplayTest, SubImageChangesAPrivateCopyAndTheListRestoresItsLevel) {
  const std::vector<GLubyte> image = exactRgba(4, 4, 3);
  TexLevel* owned = listLevel(image, 4, 4);
  ASSERT_NE(owned, nullptr);
  ASSERT_NE(owned->boardTexels, nullptr);
  const std::vector<uint32_t> listTexels = texels16(owned);

  // The slot holds the very same pointer afterwards; nothing is converted or duplicated at this
  // point.
  replay(owned);
  EXPECT_EQ(level(GL_TEXTURE_2D, 0), owned);
  EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 4);

  const std::vector<GLubyte> sub = exactRgba(2, 1, 11);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, sub.data());
  ASSERT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  const TexLevel* copy = level(GL_TEXTURE_2D, 0);
  // This must stop the test if it fails: with the list's level still in the slot, the checks below
  // would compare that level with itself.
  ASSERT_NE(copy, owned);
  EXPECT_EQ(copy->owningList, nullptr);
  EXPECT_EQ(texels16(owned), listTexels) << "the list's level is never changed";
  EXPECT_EQ(owned->systemImage, nullptr);
  EXPECT_EQ(texel16(copy, 1, 2), exactTexel(sub, 2, 0, 0));
  EXPECT_EQ(texel16(copy, 2, 2), exactTexel(sub, 2, 1, 0));
  // The texel next to the changed ones shows that the copy started from the list's image rather
  // than empty.
  EXPECT_EQ(texel16(copy, 0, 2), exactTexel(image, 4, 0, 2));

  // The list run again: its level back in the slot, the copy gone.
  const size_t blocks = m.k32().liveBlocks();
  replay(owned);
  EXPECT_EQ(level(GL_TEXTURE_2D, 0), owned);
  // The count is taken while the private copy still exists, so putting the list's level back must
  // leave fewer live blocks, or the copy has leaked.
  EXPECT_LT(m.k32().liveBlocks(), blocks) << "the private copy is freed";

  // The replayed sub-image record: a tight image of colour indexes as a
  // bitmap, through the index-to-colour maps (all 0 but alpha 1 by default).
  const GLubyte bits[1] = {0xC0};
  __gllei_TexSubImage2D(gc, GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_COLOR_INDEX, GL_BITMAP, bits);
  ASSERT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  const TexLevel* replayed = level(GL_TEXTURE_2D, 0);
  ASSERT_NE(replayed, owned);
  // The two top bits of 0xC0 are the two pixels, each of index 1, and both are expected as texel
  // 0x0000. The list's image has 0x83A1 at (0, 0), so the change is visible. Texel (2, 0), outside
  // the sub-image, keeps its old value.
  EXPECT_EQ(texel16(replayed, 0, 0), argb4444(0, 0, 0, 0));
  EXPECT_EQ(texel16(replayed, 1, 0), argb4444(0, 0, 0, 0));
  EXPECT_EQ(texel16(replayed, 2, 0), exactTexel(image, 4, 2, 0));
  EXPECT_EQ(texels16(owned), listTexels);
}

// ---------------------------------------------------------------------------
// Failed allocations.

TEST_F(TextureImageTest, AFailedSubImageLeavesTheLevelUsable) {
  const std::vector<GLubyte> image = exactRgba(4, 4, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  const std::vector<uint32_t> before = texels16(level(GL_TEXTURE_2D, 0));
  const std::vector<GLubyte> sub = exactRgba(2, 2, 7);
  // Taken after the level exists and before the first attempt, so any temporary block that an
  // attempt leaves behind raises the count above it.
  const size_t blocks = m.k32().liveBlocks();
  const uint32_t succeededAt = zt::WalkAllocationFailures(
      20,
      [&] {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, sub.data());
        // glGetError also clears the error, so each attempt starts without one and TearDown finds
        // none.
        return glGetError() == GL_NO_ERROR;
      },
      [&](uint32_t n, bool succeeded) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " failing");
        // Fetched anew on each round, so the checks apply to whatever level the texture holds
        // after the attempt.
        const TexLevel* l = level(GL_TEXTURE_2D, 0);
        EXPECT_EQ(l->systemImage, nullptr);
        // Checked after failures and after the success alike: the command may keep no extra memory
        // in either case.
        EXPECT_EQ(m.k32().liveBlocks(), blocks);
        // A failed command must leave the old texels whole, not partly overwritten. After the
        // success they differ on purpose and are checked below.
        if (!succeeded) {
          EXPECT_EQ(texels16(l), before);
        }
      });
  // A success at the first attempt would mean that no failure had been exercised at all.
  EXPECT_GT(succeededAt, 1u);
  const TexLevel* l = level(GL_TEXTURE_2D, 0);
  // The 2 x 2 block at (1, 1) covers texels (1, 1) to (2, 2), so its two opposite corners are
  // compared, and (0, 0) stands for the part outside it.
  EXPECT_EQ(texel16(l, 1, 1), exactTexel(sub, 2, 0, 0));
  EXPECT_EQ(texel16(l, 2, 2), exactTexel(sub, 2, 1, 1));
  EXPECT_EQ(texel16(l, 0, 0), before[0]);
}

}  // namespace
}  // namespace oglt
