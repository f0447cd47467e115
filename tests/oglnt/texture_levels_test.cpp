// Texture levels as the image commands use them: the glTexImage argument
// checks and their order, the legal sizes, the records a level gets, its
// set-up by internal format, the real and the proxy texel stores, the slots
// that levels enter and leave (level 0 described to the pipeline), the
// private copy of a list's level, the mipmap completeness rule and the texel
// extractors.
#include <cstring>
#include <vector>

#include "allocation_walk.h"
#include "current_context_fixture.h"
#include "oglnt/context_flags.h"
#include "oglnt/list_memory.h"
#include "oglnt/memory.h"
#include "oglnt/texture_levels.h"
#include "oglnt/texture_objects.h"
#include "oglnt/texture_state.h"

namespace oglt {
namespace {

using Op = sim::Kernel32State::Op;

// Cases call the texture functions directly on gc, and use gl commands only where a bind, an
// enable or the error state matters.
class TextureLevelTest : public CurrentContextTest {
 protected:
  // glGetError also clears the error, so a case that provokes one must read it before it ends or
  // fail here. The read comes before the base class's own teardown.
  void TearDown() override {
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR}) << "an error no case read";
    CurrentContextTest::TearDown();
  }
  TextureRecord* record(GLenum target) { return __glLookUpTexture(gc, target); }
  // What an image command does with a new level: made, put into its slot,
  // then sized by the record's texel store; answers the level.
  TexLevel* define(GLenum target, LONG index, GLenum internalFormat, LONG width, LONG height, LONG border = 0) {
    // The record's dimension, not the caller, decides between 1-D and 2-D. For a 1-D target the
    // height argument is ignored: the new level is made with height 1, and the texel store gets 1
    // + 2 * border rows, so 3 with a border of 1.
    TextureRecord* r = record(target);
    const LONG dimension = r->dimension;
    TexLevel* level = CWCreateLP(gc, index, internalFormat, width, dimension == 1 ? 1 : height, border, dimension);
    EXPECT_NE(level, nullptr);
    // The order matters: the old level has to leave the slot before the new one is seated, and the
    // texel store is given only the index, so it sizes whatever level the slot holds by then.
    RemoveOldTexLevelp(gc, r, level, index);
    MakeNewTexLevelpCurrent(gc, r, level, index);
    // The result is not checked here, because some cases ask for a refused size and still need the
    // level to look at. Those cases read the GL error themselves.
    r->texelStore(gc, r, index, internalFormat, width, dimension == 1 ? 1 + 2 * border : height, border, dimension);
    return level;
  }
  // Only differences between two counts mean anything, since the context holds blocks of its own.
  size_t liveBlocks() { return m.k32().liveBlocks(); }
  // A list being compiled, for the levels a compile makes.
  ListHeader list{};
};

// The fields after the name are the arguments of CheckTexImageArgs, with dimension saying whether
// a 1-D or a 2-D command is asking, followed by the error that must result.
struct ArgCase {
  const char* what;
  GLenum target;
  GLint level, internalFormat, border;
  GLenum format, type;
  LONG dimension;
  GLenum error;
};

TEST_F(TextureLevelTest, TexImageArgumentsAreCheckedInOrder) {
  // Most refused rows have one bad argument, so the error names its check. The row with both a
  // depth format and level 11 fixes the order: GL_INVALID_ENUM shows that the format is judged
  // before the level. Level 10 is the last one accepted. GL_INTENSITY16 + 1 is 0x804E, which falls
  // between GL_INTENSITY16 and GL_RGB4 (0x804F) and belongs to neither run of accepted formats.
  const ArgCase cases[] = {
      {"a plain 2-D image", GL_TEXTURE_2D, 0, GL_RGBA, 0, GL_RGBA, GL_UNSIGNED_BYTE, 2, GL_NO_ERROR},
      {"a 1-D proxy", GL_PROXY_TEXTURE_1D, 10, 1, 1, GL_LUMINANCE, GL_FLOAT, 1, GL_NO_ERROR},
      {"a bitmap of indexes", GL_TEXTURE_2D, 0, 4, 0, GL_COLOR_INDEX, GL_BITMAP, 2, GL_NO_ERROR},
      {"the last sized intensity format", GL_TEXTURE_2D, 0, GL_INTENSITY16, 0, GL_RGB, GL_SHORT, 2, GL_NO_ERROR},
      {"the last sized RGBA format", GL_TEXTURE_2D, 0, GL_RGBA16, 0, GL_BGRA_EXT, GL_BYTE, 2, GL_NO_ERROR},
      {"a BGR internal format", GL_TEXTURE_1D, 0, GL_BGR_EXT, 0, GL_RGB, GL_UNSIGNED_INT, 1, GL_NO_ERROR},
      {"another target", GL_TEXTURE_ENV, 0, GL_RGBA, 0, GL_RGBA, GL_UNSIGNED_BYTE, 2, GL_INVALID_ENUM},
      {"a 1-D target for a 2-D command", GL_TEXTURE_1D, 0, GL_RGBA, 0, GL_RGBA, GL_UNSIGNED_BYTE, 2, GL_INVALID_ENUM},
      {"a 2-D proxy for a 1-D command", GL_PROXY_TEXTURE_2D, 0, 3, 0, GL_RGB, GL_BYTE, 1, GL_INVALID_ENUM},
      {"a bitmap of colours", GL_TEXTURE_2D, 0, GL_RGB, 0, GL_RGB, GL_BITMAP, 2, GL_INVALID_ENUM},
      {"a type past the float", GL_TEXTURE_2D, 0, GL_RGB, 0, GL_RGB, GL_DOUBLE, 2, GL_INVALID_ENUM},
      {"depth is no texture format", GL_TEXTURE_2D, 0, GL_RGB, 0, GL_DEPTH_COMPONENT, GL_FLOAT, 2, GL_INVALID_ENUM},
      {"a bad format before a bad level", GL_TEXTURE_2D, 11, GL_RGB, 0, GL_DEPTH_COMPONENT, GL_FLOAT, 2,
       GL_INVALID_ENUM},
      {"level 11", GL_TEXTURE_2D, 11, GL_RGB, 0, GL_RGB, GL_FLOAT, 2, GL_INVALID_VALUE},
      {"level -1", GL_TEXTURE_2D, -1, GL_RGB, 0, GL_RGB, GL_FLOAT, 2, GL_INVALID_VALUE},
      {"component count 5", GL_TEXTURE_2D, 0, 5, 0, GL_RGB, GL_FLOAT, 2, GL_INVALID_VALUE},
      {"the value between the two sized runs", GL_TEXTURE_2D, 0, GL_INTENSITY16 + 1, 0, GL_RGB, GL_FLOAT, 2,
       GL_INVALID_VALUE},
      {"a colour index internal format", GL_TEXTURE_2D, 0, GL_COLOR_INDEX, 0, GL_RGB, GL_FLOAT, 2, GL_INVALID_VALUE},
      {"border 2", GL_TEXTURE_2D, 0, GL_RGB, 2, GL_RGB, GL_FLOAT, 2, GL_INVALID_VALUE},
      {"border -1", GL_TEXTURE_2D, 0, GL_RGB, -1, GL_RGB, GL_FLOAT, 2, GL_INVALID_VALUE},
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(c.what);
    TextureRecord* r =
        CheckTexImageArgs(gc, c.target, c.level, c.internalFormat, c.border, c.format, c.type, c.dimension);
    // Reading the error also resets it, so each row starts without one.
    EXPECT_EQ(glGetError(), c.error);
    // Success answers the record of the very target asked for, a proxy's own record included. Null
    // means the error is already set and the command has to stop.
    EXPECT_EQ(r, c.error == GL_NO_ERROR ? record(c.target) : nullptr);
  }
}

TEST_F(TextureLevelTest, SizesWithoutBorderMustBeZeroOrAPowerOfTwo) {
  // The rule applies to size - 2 * border: 6 with border 1 leaves 4 and 1026 leaves 1024, both
  // powers of two, while 2 with border 1 leaves 0, which is legal. 1 with border 1 leaves -1 and
  // is refused.
  const struct {
    GLsizei size;
    GLint border;
    bool legal;
  } cases[] = {{0, 0, true},  {1, 0, true},  {64, 0, true}, {6, 1, true},  {2, 1, true},
               {6, 0, false}, {1, 1, false}, {3, 0, false}, {-4, 0, false}, {1026, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " with border " << c.border);
    // The function sets GL_INVALID_VALUE itself when it answers false, so a caller must not set a
    // second error.
    EXPECT_EQ(IsLegalRange(gc, c.size, c.border), c.legal);
    EXPECT_EQ(glGetError(), c.legal ? GLenum{GL_NO_ERROR} : GLenum{GL_INVALID_VALUE});
  }
}

TEST_F(TextureLevelTest, ANewRecordHasItsSizesAndTheNextSerial) {
  // The counter is global and holds the serial the next level will get, so the case works from its
  // present value instead of assuming a start.
  const ULONG first = cwGlobalTexLevel;
  TexLevel* a = CWCreateLP(gc, 0, GL_LUMINANCE_ALPHA, 18, 10, 1, 2);
  TexLevel* b = CWCreateLP(gc, 3, 3, 32, 1, 0, 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->serial, first);
  EXPECT_EQ(b->serial, first + 1);
  EXPECT_EQ(cwGlobalTexLevel, first + 2);
  EXPECT_EQ(a->width, 18);
  EXPECT_EQ(a->height, 10);
  // Both borders come off each side: 18 - 2 = 16 and 10 - 2 = 8, and the logarithms 4 and 3 are
  // taken from these inner sizes.
  EXPECT_EQ(a->widthNoBorder, 16);
  EXPECT_EQ(a->heightNoBorder, 8);
  EXPECT_EQ(a->widthNoBorderf, 16.0f);
  EXPECT_EQ(a->heightNoBorderf, 8.0f);
  EXPECT_EQ(a->log2Width, 4);
  EXPECT_EQ(a->log2Height, 3);
  EXPECT_EQ(a->components, 2);
  EXPECT_EQ(a->requestedFormat, GLenum{GL_LUMINANCE_ALPHA});
  // Making a record allocates no texel storage. The texel store or a list compile supplies it
  // later.
  EXPECT_EQ(a->boardTexels, nullptr);
  EXPECT_EQ(a->systemImage, nullptr);
  EXPECT_EQ(a->owningList, nullptr);
  // A 1-D level: height 1 without border and a logarithm of 0.
  EXPECT_EQ(b->heightNoBorder, 1);
  EXPECT_EQ(b->log2Width, 5);
  EXPECT_EQ(b->log2Height, 0);
  EXPECT_EQ(b->components, 3);
  // Neither level entered a slot or belongs to a list, so releasing them here frees them.
  __glReleaseTexLevel(gc, a);
  __glReleaseTexLevel(gc, b);
}

TEST_F(TextureLevelTest, ALevelMadeWhileAListIsCompiledBelongsToTheList) {
  // Setting this pointer by hand is enough to stand for a list being compiled. CWCreateLP ignores
  // it, while CWCreateLevel hooks its level into that list.
  gc->dl.compilingList = &list;
  TexLevel* immediate = CWCreateLP(gc, 0, GL_RGB, 4, 4, 0, 2);
  TexLevel* first = CWCreateLevel(gc, 0, GL_RGB, 4, 4, 0, 2);
  TexLevel* second = CWCreateLevel(gc, 1, GL_RGB, 2, 2, 0, 2);
  gc->dl.compilingList = nullptr;
  TexLevel* outside = CWCreateLevel(gc, 0, GL_RGB, 4, 4, 0, 2);
  EXPECT_EQ(immediate->owningList, nullptr);
  EXPECT_EQ(first->owningList, &list);
  EXPECT_EQ(second->owningList, &list);
  // The list's levels form a single chain through nextOwned, and a new one is pushed at the head,
  // so they stand in reverse order of creation.
  EXPECT_EQ(list.ownedLevels, second) << "the newest at the front";
  EXPECT_EQ(second->nextOwned, first);
  EXPECT_EQ(first->nextOwned, nullptr);
  EXPECT_EQ(outside->owningList, nullptr);
  // A list's level is only unhooked by a release.
  const size_t before = liveBlocks();
  __glReleaseTexLevel(gc, first);
  EXPECT_EQ(liveBlocks(), before);
  // The release left the list's levels allocated, so the case frees the records directly. None of
  // them was given texel storage, so the record is all there is to free.
  for (TexLevel* l : {immediate, first, second, outside}) __glFree(gc, l);
}

TEST_F(TextureLevelTest, ACompiledLevelIsSizedWithoutASystemImage) {
  gc->dl.compilingList = &list;
  const GLubyte pixels[8 * 4 * 2] = {};
  // The target only describes the image. The level goes to the list being compiled, and slot 2 of
  // the bound texture stays empty until something seats a level there.
  TexLevel* level = CreateCWLevel(gc, GL_TEXTURE_2D, 2, GL_LUMINANCE_ALPHA, 8, 4, 0, 2, GL_LUMINANCE_ALPHA,
                                  GL_UNSIGNED_BYTE, pixels, nullptr);
  gc->dl.compilingList = nullptr;
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->owningList, &list);
  EXPECT_EQ(list.ownedLevels, level);
  EXPECT_EQ(level->systemImage, nullptr);
  // That is 32 texels of 2 floats of 4 bytes, 256 in all. The count is filled in although no image
  // exists, so it cannot be used to tell whether there is one.
  EXPECT_EQ(level->systemImageBytes, 8u * 4 * 2 * 4) << "the size an image would have";
  EXPECT_EQ(level->baseFormat, GLenum{GL_LUMINANCE_ALPHA});
  EXPECT_EQ(level->log2Width, 3);
  EXPECT_EQ(level->log2Height, 2);
  EXPECT_EQ(record(GL_TEXTURE_2D)->levels[2].level, nullptr) << "no texture changes";
  // Without a system image an extractor reads the border colour.
  TexelRecord t{};
  record(GL_TEXTURE_2D)->params.borderColor[0] = 0.5f;
  // Texel (0, 0) lies inside the 8 x 4 level, so only the absent image can send the extractor to
  // the border colour, whose red component serves as luminance.
  level->extract(record(GL_TEXTURE_2D), level, 0, 0, &t);
  EXPECT_EQ(t.luminance, 0.5f);
  // The pointer to the board texels lives in the record, so they have to be freed before it.
  __glFree(gc, level->boardTexels);
  __glFree(gc, level);
}

// The set-up of each internal format: base format, internal format after
// it, the components of 24 bits (r, g, b, a, l, i) and the system image of
// a 4 x 2 level (floats per texel x 8 texels x 4 bytes).
struct FormatCase {
  GLenum internalFormat;
  // The two differ for the component counts 3 and 4, which stay as numbers in the internal format,
  // whereas 1 and 2 are replaced by their base format.
  GLenum base, after;
  LONG sizes[6];
  ULONG bytes;
  // The extractor expected without a border and the one expected with it.
  TexelExtractor plain, bordered;
};

TEST_F(TextureLevelTest, TheSetUpFollowsTheInternalFormat) {
  // A sized format does not change the precision kept: GL_R3_G3_B2 and GL_RGB16 both end with 24
  // bits for each colour and 96 bytes, which is 3 floats for each of 8 texels.
  const FormatCase cases[] = {
      {1, GL_LUMINANCE, GL_LUMINANCE, {0, 0, 0, 0, 24, 0}, 32, &__glExtractTexelL, &__glExtractTexelL_B},
      {GL_LUMINANCE12, GL_LUMINANCE, GL_LUMINANCE, {0, 0, 0, 0, 24, 0}, 32, &__glExtractTexelL,
       &__glExtractTexelL_B},
      {2, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, {0, 0, 0, 24, 24, 0}, 64, &__glExtractTexelLA,
       &__glExtractTexelLA_B},
      {GL_LUMINANCE6_ALPHA2, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, {0, 0, 0, 24, 24, 0}, 64, &__glExtractTexelLA,
       &__glExtractTexelLA_B},
      {3, GL_RGB, 3, {24, 24, 24, 0, 0, 0}, 96, &__glExtractTexelRGB, &__glExtractTexelRGB_B},
      {4, GL_RGBA, 4, {24, 24, 24, 24, 0, 0}, 128, &__glExtractTexelRGBA, &__glExtractTexelRGBA_B},
      {GL_ALPHA8, GL_ALPHA, GL_ALPHA, {0, 0, 0, 24, 0, 0}, 32, &__glExtractTexelA, &__glExtractTexelA_B},
      {GL_R3_G3_B2, GL_RGB, GL_RGB, {24, 24, 24, 0, 0, 0}, 96, &__glExtractTexelRGB, &__glExtractTexelRGB_B},
      {GL_RGB16, GL_RGB, GL_RGB, {24, 24, 24, 0, 0, 0}, 96, &__glExtractTexelRGB, &__glExtractTexelRGB_B},
      {GL_RGB5_A1, GL_RGBA, GL_RGBA, {24, 24, 24, 24, 0, 0}, 128, &__glExtractTexelRGBA, &__glExtractTexelRGBA_B},
      {GL_RGBA2, GL_RGBA, GL_RGBA, {24, 24, 24, 24, 0, 0}, 128, &__glExtractTexelRGBA, &__glExtractTexelRGBA_B},
      {GL_INTENSITY4, GL_INTENSITY, GL_INTENSITY, {0, 0, 0, 0, 0, 24}, 32, &__glExtractTexelI, &__glExtractTexelI_B},
      {GL_BGR_EXT, GL_RGB, GL_RGB, {24, 24, 24, 0, 0, 0}, 96, &__glExtractTexelRGB, &__glExtractTexelRGB_B},
      {GL_BGRA_EXT, GL_RGBA, GL_RGBA, {24, 24, 24, 24, 0, 0}, 128, &__glExtractTexelRGBA, &__glExtractTexelRGBA_B},
  };
  // One level serves all rows, so each set-up must also clear what the one before left. A
  // luminance size of 24 surviving into an RGB row would fail there.
  TexLevel level{};
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "internal format " << c.internalFormat);
    for (LONG border : {0, 1}) {
      // The width and height passed include the border, so the byte count is the same for border 0
      // and 1. Only the extractor changes.
      EXPECT_EQ(__glSetTexLevelFormat(gc, record(GL_TEXTURE_2D), &level, 0, c.internalFormat, 4, 2, border), c.bytes);
      EXPECT_EQ(level.baseFormat, c.base);
      EXPECT_EQ(level.internalFormat, c.after);
      const LONG sizes[6] = {level.redSize,   level.greenSize,     level.blueSize,
                             level.alphaSize, level.luminanceSize, level.intensitySize};
      // Vectors compare element by element and print all six sizes on a mismatch, which bare
      // arrays would not do.
      EXPECT_EQ(std::vector<LONG>(sizes, sizes + 6), std::vector<LONG>(c.sizes, c.sizes + 6));
      EXPECT_EQ(level.extract, border ? c.bordered : c.plain);
    }
  }
}

TEST_F(TextureLevelTest, TheRealTexelStoreAllocatesTheSystemImage) {
  TextureRecord* r = record(GL_TEXTURE_2D);
  TexLevel* level = define(GL_TEXTURE_2D, 0, GL_RGBA, 16, 8);
  EXPECT_NE(level->systemImage, nullptr);
  EXPECT_EQ(level->systemImageBytes, 16u * 8 * 4 * 4);
  EXPECT_EQ(level->baseFormat, GLenum{GL_RGBA});
  // Width 16 gives 4 and height 8 gives 3, so a full chain would end at level 4.
  EXPECT_EQ(r->maxLevel, 4) << "the larger logarithm of level 0";
  // Width 0 is accepted and leaves a level without an image or sizes.
  level = define(GL_TEXTURE_2D, 0, GL_RGBA, 0, 8);
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  EXPECT_EQ(level->systemImage, nullptr);
  EXPECT_EQ(level->width, 0);
  EXPECT_EQ(level->height, 0);
  EXPECT_EQ(level->baseFormat, 0u);
  // An empty level still carries an extractor that can be called, not a null pointer.
  EXPECT_EQ(level->extract, &extractNOP);
  EXPECT_FALSE(IsTextureConsistent(gc, r));
  // Too large: the level stays in its slot without an image.
  level = define(GL_TEXTURE_2D, 0, GL_RGBA, 2048, 4);
  EXPECT_EQ(glGetError(), GLenum{GL_INVALID_VALUE});
  // The level was seated before the store refused its size, so the earlier level is gone and the
  // slot holds the new one without texels.
  EXPECT_EQ(r->levels[0].level, level);
  EXPECT_EQ(level->systemImage, nullptr);
  // A 1-D level with a border: three rows of 66 texels.
  TexLevel* line = define(GL_TEXTURE_1D, 0, GL_LUMINANCE, 66, 1, 1);
  EXPECT_EQ(line->height, 3);
  EXPECT_EQ(line->heightNoBorder, 1);
  // One float for each of 66 x 3 texels makes 792 bytes. The logarithm comes from the inner width,
  // 66 - 2 = 64.
  EXPECT_EQ(line->systemImageBytes, 66u * 3 * 4);
  EXPECT_EQ(line->log2Width, 6);
}

TEST_F(TextureLevelTest, ALevelWithoutMemoryForItsImageKeepsWhatItHad) {
  TexLevel* level = define(GL_TEXTURE_2D, 1, GL_LUMINANCE, 4, 4);
  // A count of 1 makes the very next allocation fail, which is the one for the new system image.
  sim::faults().failAfter(Op::Allocation, 1);
  TextureRecord* r = record(GL_TEXTURE_2D);
  EXPECT_EQ(r->texelStore(gc, r, 1, GL_RGBA, 8, 8, 0, 2), nullptr);
  EXPECT_EQ(glGetError(), GLenum{GL_OUT_OF_MEMORY});
  // The store has to obtain the new memory before it writes any field. Otherwise the level would
  // claim 8 x 8 RGBA while still holding the 4 x 4 luminance image of 64 bytes.
  EXPECT_EQ(level->width, 4);
  EXPECT_EQ(level->baseFormat, GLenum{GL_LUMINANCE});
  EXPECT_EQ(level->systemImageBytes, 4u * 4 * 4);
}

TEST_F(TextureLevelTest, AProxyRecordsSizesOnlyAndLeavesLevelZeroAlone) {
  // This is a copy by value, to be compared with the live description after both proxy levels were
  // defined.
  const TexLevel0Description before = gc->textureTargets.level0[TEXTURE_TARGET_2D];
  const size_t blocks = liveBlocks();
  TexLevel* big = define(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 2048, 2048);
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  // A proxy reports a size that does not fit by zeros and sets no error, whereas the same width of
  // 2048 on the real target gives GL_INVALID_VALUE.
  EXPECT_EQ(big->width, 0);
  EXPECT_EQ(big->height, 0);
  EXPECT_EQ(big->systemImageBytes, 0u);
  TexLevel* fits = define(GL_PROXY_TEXTURE_2D, 0, GL_RGBA, 512, 512);
  EXPECT_EQ(fits->width, 512);
  EXPECT_EQ(fits->systemImage, nullptr);
  EXPECT_EQ(fits->systemImageBytes, 512u * 512 * 4 * 4);
  // The 512 x 512 level replaced the first proxy level, so one record remains. The image's 4194304
  // bytes are recorded but not allocated.
  EXPECT_EQ(liveBlocks(), blocks + 1) << "only the level record";
  const TexLevel0Description& after = gc->textureTargets.level0[TEXTURE_TARGET_2D];
  EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
}

TEST_F(TextureLevelTest, AMadeCurrentLevelZeroIsDescribedToThePipeline) {
  // Texturing has to be on, because the parameter change flag expected below depends on it.
  glEnable(GL_TEXTURE_2D);
  // The flags are cleared so that those found below come from the new level alone.
  gc->changeFlags = 0;
  TexLevel* level = define(GL_TEXTURE_2D, 0, GL_RGB8, 34, 18, 1);
  const TexLevelSlot& slot = record(GL_TEXTURE_2D)->levels[0];
  EXPECT_EQ(slot.level, level);
  // The slot keeps its own copy of the serial beside the pointer. Its use mark and board address
  // start at 0 for a newly seated level.
  EXPECT_EQ(slot.serial, level->serial);
  EXPECT_EQ(slot.inUse, 0u);
  EXPECT_EQ(slot.boardAddress, 0u);
  EXPECT_NE(gc->changeFlags & CHANGE_TEXTURE_CURRENT, 0u);
  EXPECT_NE(gc->changeFlags & CHANGE_TEXTURE_PARAMS, 0u) << "texturing is on and level 0 changed";
  // This is a reference to the live description, so later checks through it see each change.
  const TexLevel0Description& d = gc->textureTargets.level0[TEXTURE_TARGET_2D];
  EXPECT_EQ(d.components, 3);
  EXPECT_EQ(d.internalFormat, GLenum{GL_RGB}) << "the format the texels are converted with";
  // 34 - 2 = 32 gives 5 and 18 - 2 = 16 gives 4. The border is passed on separately.
  EXPECT_EQ(d.log2Width, 5);
  EXPECT_EQ(d.log2Height, 4);
  EXPECT_EQ(d.border, 1);
  // The same level again changes nothing the pipeline reads (the enable's
  // own change bits went out with the first settling).
  gc->pendingEnableChangeBits = 0;
  gc->changeFlags = 0;
  // Seating the same level produces an equal description, and the parameter flag is raised only
  // when the description differs.
  MakeNewTexLevelpCurrent(gc, record(GL_TEXTURE_2D), level, 0);
  EXPECT_EQ(gc->changeFlags & CHANGE_TEXTURE_PARAMS, 0u);
  // Another level index is no level 0.
  const TexLevel0Description was = d;
  define(GL_TEXTURE_2D, 1, GL_ALPHA, 16, 8);
  EXPECT_EQ(std::memcmp(&d, &was, sizeof d), 0);
  // A 1-D level 0 goes to the 1-D description.
  define(GL_TEXTURE_1D, 0, 4, 8, 1);
  const TexLevel0Description& line = gc->textureTargets.level0[TEXTURE_TARGET_1D];
  EXPECT_EQ(line.components, 4);
  EXPECT_EQ(line.internalFormat, 4u);
  EXPECT_EQ(line.log2Width, 3);
  EXPECT_EQ(line.log2Height, 0);
}

TEST_F(TextureLevelTest, ReplacingALevelFreesOnlyOneNoListOwns) {
  TextureRecord* r = record(GL_TEXTURE_2D);
  define(GL_TEXTURE_2D, 2, GL_RGBA, 4, 4);
  const size_t withOne = liveBlocks();
  // A level of the same size and format brings one record and one image and sends the same out, so
  // an unchanged count proves that both old blocks were freed.
  define(GL_TEXTURE_2D, 2, GL_RGBA, 4, 4);
  EXPECT_EQ(liveBlocks(), withOne) << "the old level and its image went";
  gc->dl.compilingList = &list;
  TexLevel* owned = CWCreateLevel(gc, 2, GL_RGBA, 4, 4, 0, 2);
  gc->dl.compilingList = nullptr;
  // The slot still holds a private level here, so this call frees it before the list's level moves
  // in.
  RemoveOldTexLevelp(gc, r, owned, 2);
  MakeNewTexLevelpCurrent(gc, r, owned, 2);
  const size_t withOwned = liveBlocks();
  // With null as the incoming level the call just empties the slot.
  RemoveOldTexLevelp(gc, r, nullptr, 2);
  EXPECT_EQ(r->levels[2].level, nullptr);
  EXPECT_EQ(liveBlocks(), withOwned) << "the list keeps its level";
  __glFree(gc, owned);
}

TEST_F(TextureLevelTest, AListsLevelIsCopiedBeforeItChanges) {
  TextureRecord* r = record(GL_TEXTURE_2D);
  gc->dl.compilingList = &list;
  TexLevel* owned = CWCreateLevel(gc, 0, GL_LUMINANCE, 4, 4, 0, 2);
  gc->dl.compilingList = nullptr;
  // This fills in sizes and formats but allocates no system image, so the case attaches both kinds
  // of texels by hand below.
  CreateLevelNoSIBuffers(gc, nullptr, owned, 0, GL_LUMINANCE, 4, 4, 0, 2);
  // The sixteen bytes all differ, so a short or shifted copy would fail the comparison.
  const ULONG texels[4] = {0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D};
  owned->boardTexels = static_cast<ULONG*>(__glMalloc(gc, sizeof texels, __FILE__, __LINE__));
  std::memcpy(owned->boardTexels, texels, sizeof texels);
  owned->boardTexelBytes = sizeof texels;
  owned->systemImage = static_cast<GLfloat*>(__glCalloc(gc, 16, sizeof(GLfloat)));
  // One marked texel among zeros shows that the contents reach the copy, not just an image of the
  // right size.
  owned->systemImage[5] = 0.5f;
  RemoveOldTexLevelp(gc, r, owned, 0);
  MakeNewTexLevelpCurrent(gc, r, owned, 0);

  // The slot refers to a level that the list also uses, so a private one must take its place
  // before anything writes to it.
  ASSERT_TRUE(EnsureLPImmed(gc, r, 0));
  TexLevel* copy = r->levels[0].level;
  ASSERT_NE(copy, owned);
  EXPECT_EQ(copy->owningList, nullptr);
  // The copy keeps the serial because its contents are the same, and the slot's own serial stays
  // in step with it.
  EXPECT_EQ(copy->serial, owned->serial);
  EXPECT_EQ(r->levels[0].serial, owned->serial);
  EXPECT_EQ(copy->width, 4);
  // Separate blocks are what let the texture change its texels without changing those the list
  // will use again.
  ASSERT_NE(copy->boardTexels, owned->boardTexels);
  EXPECT_EQ(std::memcmp(copy->boardTexels, texels, sizeof texels), 0);
  ASSERT_NE(copy->systemImage, nullptr);
  EXPECT_EQ(copy->systemImage[5], 0.5f);
  EXPECT_EQ(owned->systemImage, nullptr) << "only the copy keeps a system image";
  EXPECT_EQ(std::memcmp(owned->boardTexels, texels, sizeof texels), 0) << "the list's level is unchanged";
  // A private level is only seated again.
  ASSERT_TRUE(EnsureLPImmed(gc, r, 0));
  EXPECT_EQ(r->levels[0].level, copy);
  // The list's level no longer has a system image, so its board texels and record are all the case
  // frees. The copy stays with the texture.
  __glFree(gc, owned->boardTexels);
  __glFree(gc, owned);
}

TEST_F(TextureLevelTest, ACopyThatCannotBeHadLeavesTheSlotAsItWas) {
  TextureRecord* r = record(GL_TEXTURE_2D);
  gc->dl.compilingList = &list;
  TexLevel* owned = CWCreateLevel(gc, 0, GL_LUMINANCE, 4, 4, 0, 2);
  gc->dl.compilingList = nullptr;
  owned->systemImage = static_cast<GLfloat*>(__glCalloc(gc, 16, sizeof(GLfloat)));
  // This level was never sized, so its byte count is set by hand. It has no board texels, which
  // leaves two allocations for the copy to make: the record, then the system image.
  owned->systemImageBytes = 16 * sizeof(GLfloat);
  RemoveOldTexLevelp(gc, r, owned, 0);
  MakeNewTexLevelpCurrent(gc, r, owned, 0);
  for (int fail = 0; fail < 2; ++fail) {
    SCOPED_TRACE(fail == 0 ? "the record" : "the system image");
    // The argument counts allocations from here: 1 fails the record, 2 lets the record through and
    // fails the image.
    sim::faults().failAfter(Op::Allocation, fail + 1);
    EXPECT_FALSE(EnsureLPImmed(gc, r, 0));
    // A count of 0 switches the failure off, so the calls that follow can allocate again.
    sim::faults().failAfter(Op::Allocation, 0);
    EXPECT_EQ(glGetError(), GLenum{GL_OUT_OF_MEMORY});
    EXPECT_EQ(r->levels[0].level, owned);
    // The list's image may be given up only once the copy is complete. After a failure both the
    // slot and the list's level must remain usable.
    EXPECT_NE(owned->systemImage, nullptr);
  }
  // Emptying the slot leaves a list's level allocated, so the image and the record are freed by
  // hand, the image first.
  RemoveOldTexLevelp(gc, r, nullptr, 0);
  __glFree(gc, owned->systemImage);
  __glFree(gc, owned);
}

// A chain of levels (width and height without border) under a minification
// filter.
struct ChainCase {
  const char* what;
  GLenum minFilter;
  std::vector<std::pair<LONG, LONG>> levels;
  LONG border;
  bool consistent;
};

TEST_F(TextureLevelTest, AChainIsConsistentWhenEveryLevelHalvesTheLast) {
  // Each side halves until it reaches 1 and then stays there, so 2 x 1 is followed by 1 x 1. After
  // 4 x 2 comes 2 x 1, which is why 1 x 2 breaks the chain. Without a mipmap filter only level 0
  // counts, and it must not be empty. A 1 x 1 level 0 is already a whole chain.
  const ChainCase cases[] = {
      {"8 x 4 down to 1 x 1", GL_NEAREST_MIPMAP_NEAREST, {{8, 4}, {4, 2}, {2, 1}, {1, 1}}, 0, true},
      {"1 x 2 as level 2", GL_NEAREST_MIPMAP_NEAREST, {{8, 4}, {4, 2}, {1, 2}, {1, 1}}, 0, false},
      {"a level missing", GL_LINEAR_MIPMAP_LINEAR, {{8, 4}, {4, 2}, {2, 1}}, 0, false},
      {"level 0 alone under GL_LINEAR", GL_LINEAR, {{8, 4}}, 0, true},
      {"level 0 alone under GL_NEAREST", GL_NEAREST, {{8, 4}}, 0, true},
      {"level 0 alone under a mipmap filter", GL_NEAREST_MIPMAP_LINEAR, {{8, 4}}, 0, false},
      {"a 1 x 1 level 0", GL_LINEAR_MIPMAP_NEAREST, {{1, 1}}, 0, true},
      {"bordered levels", GL_LINEAR_MIPMAP_NEAREST, {{4, 4}, {2, 2}, {1, 1}}, 1, true},
      {"width 0", GL_LINEAR, {{0, 4}}, 0, false},
  };
  TextureRecord* r = record(GL_TEXTURE_2D);
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Levels of the previous row must go first. A 1 x 1 level 3 left behind would complete the row
    // that is meant to lack it.
    __glReleaseTextureLevels(gc, r);
    // The filter is set in the context's parameters for the target, which is where the check takes
    // it from.
    gc->textureTargets.params[TEXTURE_TARGET_2D].minFilter = c.minFilter;
    for (size_t i = 0; i < c.levels.size(); ++i)
      define(GL_TEXTURE_2D, static_cast<LONG>(i), GL_RGBA, c.levels[i].first + 2 * c.border,
             c.levels[i].second + 2 * c.border, c.border);
    EXPECT_EQ(IsTextureConsistent(gc, r), c.consistent);
  }
  // Level 1 of another internal format, or of another border, breaks the chain.
  gc->textureTargets.params[TEXTURE_TARGET_2D].minFilter = GL_NEAREST_MIPMAP_NEAREST;
  __glReleaseTextureLevels(gc, r);
  define(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2);
  // The set-up reduces sized RGBA formats to GL_RGBA, so these two levels differ only in the
  // format requested, and that is enough to break the chain.
  define(GL_TEXTURE_2D, 1, GL_RGBA8, 1, 1);
  EXPECT_FALSE(IsTextureConsistent(gc, r));
  // 3 - 2 * 1 = 1 is the right inner size and the format matches again, so only the border is
  // wrong here.
  define(GL_TEXTURE_2D, 1, GL_RGBA, 3, 3, 1);
  EXPECT_FALSE(IsTextureConsistent(gc, r));
  define(GL_TEXTURE_2D, 1, GL_RGBA, 1, 1);
  EXPECT_TRUE(IsTextureConsistent(gc, r));
  // A null record is allowed and counts as inconsistent.
  EXPECT_FALSE(IsTextureConsistent(gc, nullptr));
}

TEST_F(TextureLevelTest, ExtractorsReadTheTexelOrTheBorderColour) {
  TextureRecord* r = record(GL_TEXTURE_2D);
  // Four different values show which border component each texel field is taken from.
  r->params.borderColor[0] = 0.25f;
  r->params.borderColor[1] = 0.5f;
  r->params.borderColor[2] = 0.75f;
  r->params.borderColor[3] = 1.0f;
  // A 4 x 2 luminance-alpha image: texel k holds (k / 10, k / 100).
  TexLevel* la = define(GL_TEXTURE_2D, 3, GL_LUMINANCE_ALPHA, 4, 2);
  // The two components of a texel lie side by side, and rows follow each other without gaps: row
  // 1, column 2 is k = 1 * 4 + 2 = 6, giving 0.6 and 0.06.
  for (int k = 0; k < 8; ++k) {
    la->systemImage[2 * k] = static_cast<float>(k) / 10;
    la->systemImage[2 * k + 1] = static_cast<float>(k) / 100;
  }
  // The last four rows step just past each edge of the image and get luminance from the border's
  // red, 0.25, and alpha from its alpha, 1.0.
  const struct {
    LONG row, column;
    float luminance, alpha;
  } cases[] = {{0, 0, 0.0f, 0.0f},       {1, 2, 0.6f, 0.06f},      {1, 3, 0.7f, 0.07f},
               {2, 0, 0.25f, 1.0f},      {0, 4, 0.25f, 1.0f},      {-1, 1, 0.25f, 1.0f},
               {1, -1, 0.25f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
    // The -1 in every field is a value no texel or border colour here has, so a field the
    // extractor leaves alone can be recognised.
    TexelRecord t{-1, -1, -1, -1, -1, -1};
    la->extract(r, la, c.row, c.column, &t);
    EXPECT_FLOAT_EQ(t.luminance, c.luminance);
    EXPECT_FLOAT_EQ(t.alpha, c.alpha);
    EXPECT_EQ(t.red, -1) << "nothing else is filled";
  }
  // A bordered 2 x 2 RGB image (4 x 4 with border): texel (0, 0) is the
  // sixth of the image, (-1, -1) its first.
  TexLevel* rgb = define(GL_TEXTURE_2D, 4, GL_RGB, 4, 4, 1);
  ASSERT_EQ(rgb->extract, &__glExtractTexelRGB_B);
  // Sixteen texels of three floats each hold their own index, so a value read back tells its
  // position.
  for (int k = 0; k < 48; ++k) rgb->systemImage[k] = static_cast<float>(k);
  TexelRecord t{};
  // The border shifts both coordinates by one: (1 * 4 + 1) * 3 = 15 is the red and 17 the blue.
  rgb->extract(r, rgb, 0, 0, &t);
  EXPECT_EQ(t.red, 15.0f);
  EXPECT_EQ(t.blue, 17.0f);
  // With a stored border, coordinate -1 reads a texel of the image and not the border colour,
  // which would have given 0.25.
  rgb->extract(r, rgb, -1, -1, &t);
  EXPECT_EQ(t.red, 0.0f);
  // Row 1, column 0 starts at (2 * 4 + 1) * 3 = 27, so its green is 28.
  rgb->extract(r, rgb, 1, 0, &t);
  EXPECT_EQ(t.green, 28.0f);
  // Intensity and alpha take the border's red and alpha.
  TexLevel* i = define(GL_TEXTURE_2D, 5, GL_INTENSITY, 1, 1);
  TexelRecord ti{};
  // Column 1 is already outside a 1 x 1 image.
  i->extract(r, i, 0, 1, &ti);
  EXPECT_EQ(ti.intensity, 0.25f);
  TexLevel* a = define(GL_TEXTURE_2D, 6, GL_ALPHA, 1, 1);
  TexelRecord ta{};
  a->extract(r, a, 3, 0, &ta);
  EXPECT_EQ(ta.alpha, 1.0f);
}

TEST_F(TextureLevelTest, ABindDescribesTheLevelZeroOfTheBoundTexture) {
  glBindTexture(GL_TEXTURE_2D, 7);
  define(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, 64, 32);
  glBindTexture(GL_TEXTURE_2D, 0);
  // This overwrites the description with the default texture's 2 x 2 alpha level, so the values
  // read below can only come from binding texture 7 again.
  define(GL_TEXTURE_2D, 0, GL_ALPHA, 2, 2);
  glBindTexture(GL_TEXTURE_2D, 7);
  const TexLevel0Description& d = gc->textureTargets.level0[TEXTURE_TARGET_2D];
  EXPECT_EQ(d.components, 2);
  EXPECT_EQ(d.internalFormat, GLenum{GL_LUMINANCE_ALPHA});
  EXPECT_EQ(d.log2Width, 6);
  EXPECT_EQ(d.log2Height, 5);
  // Deleting the texture releases its level with it.
  const size_t blocks = liveBlocks();
  const GLuint name = 7;
  glDeleteTextures(1, &name);
  // Only a drop is required, because the texture's record goes along with its level and image.
  EXPECT_LT(liveBlocks(), blocks);
}

TEST_F(TextureLevelTest, Log2IsTheBaseTwoLogarithm) {
  // An argument below 1 gives a negative result, as 0.5 does. The tolerance allows for rounding in
  // floating point.
  for (auto [x, expected] : {std::pair{1.0f, 0.0f}, {8.0f, 3.0f}, {0.5f, -1.0f}, {1024.0f, 10.0f}})
    EXPECT_NEAR(Log2(x), expected, 1e-6) << x;
}

}  // namespace
}  // namespace oglt
