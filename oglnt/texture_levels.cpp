// Texture levels: records, sizes and formats, the level slots, the glTexImage
// argument checks, display-list levels, consistency and the texel extractors.
#include "oglnt/texture_levels.h"

#include <cmath>
#include <cstring>

#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/image_layout.h"
#include "oglnt/list_memory.h"
#include "oglnt/memory.h"
#include "oglnt/pixel_record.h"
#include "oglnt/texture_objects.h"
#include "oglnt/texture_state.h"

// The board texture cache and the element conversion come in other sources;
// without them no level is resident and a list's level gets no board texels.
void CW_FreeTextureLevel(GLContext* gc, TexLevel* level) __attribute__((weak));
// Both functions are weak, so the address of one that no source defines is null. The address has
// to be tested before a call, as dropBoardCopies and CreateCWLevel do; a bare call would jump to
// null.
ULONG CW_CreateHWLevel(GLContext* gc, TexLevel* level, GLenum format, GLenum type, const GLubyte* tight)
    __attribute__((weak));

// Counting starts at 1, so a serial of 0 cannot be mistaken for the first record made.
// CopyListLevel takes no new number: its copy shares the serial of the list's level.
ULONG cwGlobalTexLevel = 1;

namespace {

// What the level set-up gives a level by its internal format.
struct LevelFormat {
  GLenum baseFormat;
  // Sized formats collapse to their base format here, so GL_RGB5 becomes GL_RGB and 1 becomes
  // GL_LUMINANCE. Only 3 and 4 keep their own value.
  GLenum internalFormat;  // after the set-up
  // This has to equal the stride that the two extractors of the same entry use, because it sizes
  // the image they index.
  LONG floatsPerTexel;
  bool red, green, blue, alpha, luminance, intensity;  // the components of 24 bits
  TexelExtractor plain, bordered;
};

constexpr LevelFormat kLuminance{GL_LUMINANCE, GL_LUMINANCE, 1, false, false, false, false, true, false,
                                 &__glExtractTexelL, &__glExtractTexelL_B};
constexpr LevelFormat kLuminanceAlpha{GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, 2, false, false, false, true, true,
                                      false, &__glExtractTexelLA, &__glExtractTexelLA_B};
// Differs from kRgb only in the internal format it leaves in the level, 3 instead of GL_RGB;
// kRgba4 and kRgba differ in the same way.
constexpr LevelFormat kRgb3{GL_RGB, 3, 3, true, true, true, false, false, false,
                            &__glExtractTexelRGB, &__glExtractTexelRGB_B};
constexpr LevelFormat kRgba4{GL_RGBA, 4, 4, true, true, true, true, false, false,
                             &__glExtractTexelRGBA, &__glExtractTexelRGBA_B};
constexpr LevelFormat kAlpha{GL_ALPHA, GL_ALPHA, 1, false, false, false, true, false, false,
                             &__glExtractTexelA, &__glExtractTexelA_B};
constexpr LevelFormat kRgb{GL_RGB, GL_RGB, 3, true, true, true, false, false, false,
                           &__glExtractTexelRGB, &__glExtractTexelRGB_B};
constexpr LevelFormat kRgba{GL_RGBA, GL_RGBA, 4, true, true, true, true, false, false,
                            &__glExtractTexelRGBA, &__glExtractTexelRGBA_B};
constexpr LevelFormat kIntensity{GL_INTENSITY, GL_INTENSITY, 1, false, false, false, false, false, true,
                                 &__glExtractTexelI, &__glExtractTexelI_B};
// The entry clearLevel stores: no component bits, and an extractor that does nothing whether or
// not there is a border, so a cleared level can still be called through its extract pointer.
constexpr LevelFormat kNone{0, 0, 0, false, false, false, false, false, false, &extractNOP, &extractNOP};

// The set-up of an internal format; null for one the table does not hold.
// GL_BGR_EXT and GL_BGRA_EXT are kept as GL_RGB and GL_RGBA: their board
// format is that of those two, and their conversions write three or four
// floats in red, green, blue (and alpha) order.
const LevelFormat* levelFormatOf(GLenum internalFormat) {
  // The bit counts in a sized format's name are not kept: GL_RGB5 and GL_RGB16 share one entry,
  // take three floats per texel and report the same component sizes.
  switch (internalFormat) {
    case 1:
    case GL_LUMINANCE:
    case GL_LUMINANCE4:
    case GL_LUMINANCE8:
    case GL_LUMINANCE12:
    case GL_LUMINANCE16: return &kLuminance;
    case 2:
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE4_ALPHA4:
    case GL_LUMINANCE6_ALPHA2:
    case GL_LUMINANCE8_ALPHA8:
    case GL_LUMINANCE12_ALPHA4:
    case GL_LUMINANCE12_ALPHA12:
    case GL_LUMINANCE16_ALPHA16: return &kLuminanceAlpha;
    case 3: return &kRgb3;
    case 4: return &kRgba4;
    case GL_ALPHA:
    case GL_ALPHA4:
    case GL_ALPHA8:
    case GL_ALPHA12:
    case GL_ALPHA16: return &kAlpha;
    case GL_RGB:
    case GL_R3_G3_B2:
    case GL_RGB4:
    case GL_RGB5:
    case GL_RGB8:
    case GL_RGB10:
    case GL_RGB12:
    case GL_RGB16:
    case GL_BGR_EXT: return &kRgb;
    case GL_RGBA:
    case GL_RGBA2:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGBA8:
    case GL_RGB10_A2:
    case GL_RGBA12:
    case GL_RGBA16:
    case GL_BGRA_EXT: return &kRgba;
    case GL_INTENSITY:
    case GL_INTENSITY4:
    case GL_INTENSITY8:
    case GL_INTENSITY12:
    case GL_INTENSITY16: return &kIntensity;
    default: return nullptr;
  }
}

// The internal formats glTexImage takes.
bool isTexImageInternalFormat(GLint f) {
  // Each value accepted here also has an entry in levelFormatOf, so a format that passed the
  // argument check finds a set-up later. A format added to one has to be added to the other.
  // Unsized GL_INTENSITY is accepted through the first run of values below.
  if (f >= 1 && f <= 4) return true;
  switch (f) {
    case GL_ALPHA:
    case GL_RGB:
    case GL_RGBA:
    case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA:
    case GL_R3_G3_B2:
    case GL_BGR_EXT:
    case GL_BGRA_EXT: return true;
    default: break;
  }
  // The sized alpha, luminance, luminance-alpha and intensity formats, and
  // the sized RGB and RGBA formats: two runs of consecutive values.
  return (f >= GL_ALPHA4 && f <= GL_INTENSITY16) || (f >= GL_RGB4 && f <= GL_RGBA16);
}

// The integer base-2 logarithm of a size without border: 0 or a power of two.
LONG log2Of(LONG size) {
  // Counts the halvings until 1 is left: 64 gives 6. Sizes 0 and 1 both give 0, so an empty level
  // has to be recognized by its size and not by its logarithm.
  LONG n = 0;
  while (size > 1) {
    size >>= 1;
    ++n;
  }
  return n;
}

LONG larger(LONG a, LONG b) { return a > b ? a : b; }

// A record carries no proxy flag that is tested here; the texel-store routine installed in it
// tells the two kinds apart.
bool isProxyRecord(const TextureRecord* record) { return record->texelStore == &__glSetProxyTexLevel; }

// The sizes of a level: with border as passed, without border, as floats and
// their logarithms (a 1-D level's height without border is 1).
void storeSizes(TexLevel* level, LONG width, LONG height, LONG border, LONG dimension) {
  // A 2-D width of 66 with border 1 stores 66, 64, 64.0 and logarithm 6. For a 1-D level the
  // height without border is forced to 1, so the extractors and the mipmap check can treat it as a
  // single row.
  level->width = width;
  level->height = height;
  level->border = border;
  level->widthNoBorder = width - 2 * border;
  level->heightNoBorder = dimension == 1 ? 1 : height - 2 * border;
  level->widthNoBorderf = static_cast<GLfloat>(level->widthNoBorder);
  level->heightNoBorderf = static_cast<GLfloat>(level->heightNoBorder);
  level->log2Width = log2Of(level->widthNoBorder);
  level->log2Height = dimension == 1 ? 0 : log2Of(level->heightNoBorder);
}

void clearSizes(TexLevel* level) {
  // The component count, the requested format, the serial number and the images are not touched,
  // so a cleared level still remembers what was asked for.
  level->width = level->height = 0;
  level->widthNoBorder = level->heightNoBorder = 0;
  level->widthNoBorderf = level->heightNoBorderf = 0.0f;
  level->log2Width = level->log2Height = 0;
  level->border = 0;
}

void storeFormat(TexLevel* level, const LevelFormat& f, LONG border) {
  level->baseFormat = f.baseFormat;
  level->internalFormat = f.internalFormat;
  level->redSize = f.red ? TEXTURE_COMPONENT_BITS : 0;
  level->greenSize = f.green ? TEXTURE_COMPONENT_BITS : 0;
  level->blueSize = f.blue ? TEXTURE_COMPONENT_BITS : 0;
  level->alphaSize = f.alpha ? TEXTURE_COMPONENT_BITS : 0;
  level->luminanceSize = f.luminance ? TEXTURE_COMPONENT_BITS : 0;
  level->intensitySize = f.intensity ? TEXTURE_COMPONENT_BITS : 0;
  // The border decides how a texel index is computed, so the extractor has to be chosen again
  // whenever the border changes; storing the sizes alone would leave the wrong one in place.
  level->extract = border != 0 ? f.bordered : f.plain;
}

// The bytes of a system image of the format: width x height, both with
// border, times the texel's floats.
ULONG systemImageBytes(const LevelFormat& f, LONG width, LONG height) {
  // Non-positive sizes are refused before the casts to unsigned, which would turn -1 into a huge
  // count. A 66 x 66 RGB image takes 66 x 66 x 3 x 4 = 52272 bytes with 4-byte floats.
  if (width <= 0 || height <= 0) return 0;
  return static_cast<ULONG>(width) * static_cast<ULONG>(height) * static_cast<ULONG>(f.floatsPerTexel) *
         sizeof(GLfloat);
}

bool tooLarge(LONG width, LONG height, LONG border, LONG dimension) {
  // The limit holds without the border, so a width of 1026 with border 1 passes and 1025 without
  // border does not. Negative sizes pass too and end up as 0 bytes in systemImageBytes.
  return width - 2 * border > TEXTURE_MAX_SIZE || (dimension != 1 && height - 2 * border > TEXTURE_MAX_SIZE);
}

TexLevel* newLevel(GLContext* gc, GLenum internalFormat, LONG width, LONG height, LONG border, LONG dimension) {
  // The fields not set below depend on the zeroed memory: no images, no owning list and no board
  // texel size.
  auto* level = static_cast<TexLevel*>(__glCalloc(gc, 1, sizeof(TexLevel)));
  if (level == nullptr) return nullptr;
  storeSizes(level, width, height, border, dimension);
  // The component count and the requested format are written only here. The later set-up replaces
  // the internal format but not these two, and IsTextureConsistent compares them between levels.
  level->components = __glElementsPerGroup(internalFormat);
  level->requestedFormat = internalFormat;
  level->internalFormat = internalFormat;
  level->extract = &extractNOP;
  level->serial = cwGlobalTexLevel++;
  return level;
}

void freeLevel(GLContext* gc, TexLevel* level) {
  // The images go before the record that holds their pointers. The level must not belong to a
  // display list, whose chain would keep pointing at the freed record; the callers test the owner
  // first.
  __glFree(gc, level->boardTexels);
  __glFree(gc, level->systemImage);
  __glFree(gc, level);
}

void dropBoardCopies(GLContext* gc, TexLevel* level) {
  if (&CW_FreeTextureLevel != nullptr) CW_FreeTextureLevel(gc, level);
}

// The sizes and formats of a level for the texel-store routines and the
// display-list levels; the system image is the caller's business.
void formatLevel(TexLevel* level, const LevelFormat& f, LONG width, LONG height, LONG border, LONG dimension) {
  storeSizes(level, width, height, border, dimension);
  storeFormat(level, f, border);
}

void clearLevel(TexLevel* level) {
  // The image pointers and the system image size stay as they are, so a caller that gives up the
  // image has to reset those itself.
  clearSizes(level);
  storeFormat(level, kNone, 0);
  level->baseFormat = level->internalFormat = 0;
}

}  // namespace

bool TexImageFormatAccepted(GLenum f) {
  switch (f) {
    case GL_COLOR_INDEX:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_RGB:
    case GL_RGBA:
    case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA:
    case GL_BGR_EXT:
    case GL_BGRA_EXT: return true;
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// The argument checks.

TextureRecord* CheckTexImageArgs(GLContext* gc, GLenum target, GLint level, GLint internalFormat, GLint border,
                                 GLenum format, GLenum type, LONG dimension) {
  // The target must match the command's dimension: GL_TEXTURE_2D with dimension 1 leaves this
  // false and is refused as an unknown target.
  bool knownTarget = false;
  switch (target) {
    case GL_TEXTURE_1D:
    case GL_PROXY_TEXTURE_1D: knownTarget = dimension == 1; break;
    case GL_TEXTURE_2D:
    case GL_PROXY_TEXTURE_2D: knownTarget = dimension == 2; break;
    default: break;
  }
  if (!knownTarget) {
    __glSetError(gc, GL_INVALID_ENUM);
    return nullptr;
  }
  // The types from GL_BYTE to GL_FLOAT have consecutive values, so a range test covers them.
  // GL_BITMAP lies outside the range and is let through only together with GL_COLOR_INDEX.
  const bool plainType = type >= GL_BYTE && type <= GL_FLOAT;
  if (!plainType && !(type == GL_BITMAP && format == GL_COLOR_INDEX)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return nullptr;
  }
  if (!TexImageFormatAccepted(format)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return nullptr;
  }
  if (level < 0 || level >= gc->textureLevelCount) {
    __glSetError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  if (!isTexImageInternalFormat(internalFormat)) {
    __glSetError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  if (border != 0 && border != 1) {
    __glSetError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  // A context without its texture tables has no record; it recorded
  // GL_OUT_OF_MEMORY when it was made.
  TextureRecord* record = __glLookUpTexture(gc, target);
  if (record != nullptr && record->dimension != dimension) {
    __glSetError(gc, GL_INVALID_ENUM);
    return nullptr;
  }
  return record;
}

bool IsLegalRange(GLContext* gc, GLsizei size, GLint border) {
  // A power of two shares no bit with the number below it: size 66 with border 1 gives 64, and 64
  // & 63 is 0. Size 2 with border 1 gives 0, an accepted empty image, while size 1 with border 1
  // gives -1 and is refused.
  const LONG n = size - 2 * border;
  if (n == 0 || (n > 0 && (n & (n - 1)) == 0)) return true;
  __glSetError(gc, GL_INVALID_VALUE);
  return false;
}

// ---------------------------------------------------------------------------
// Records, sizes and formats.

TexLevel* CWCreateLP(GLContext* gc, LONG, GLenum internalFormat, LONG width, LONG height, LONG border,
                     LONG dimension) {
  return newLevel(gc, internalFormat, width, height, border, dimension);
}

TexLevel* CWCreateLevel(GLContext* gc, LONG, GLenum internalFormat, LONG width, LONG height, LONG border,
                        LONG dimension) {
  TexLevel* level = newLevel(gc, internalFormat, width, height, border, dimension);
  if (level == nullptr) return nullptr;
  // Outside a compile the level keeps a null owner, and whoever asked for it has to seat or
  // release it. Inside one the list owns it from here on, even if a later step fails.
  ListHeader* list = gc->dl.compilingList;
  if (list != nullptr) {
    level->owningList = list;
    level->nextOwned = list->ownedLevels;
    list->ownedLevels = level;
  }
  return level;
}

ULONG __glSetTexLevelFormat(GLContext*, TextureRecord*, TexLevel* level, LONG, GLenum internalFormat, LONG width,
                            LONG height, LONG border) {
  // The sizes passed in only serve to compute the byte count; the level's own size fields are not
  // updated, except that an unknown format clears them.
  const LevelFormat* f = levelFormatOf(internalFormat);
  if (f == nullptr) {
    clearLevel(level);
    return 0;
  }
  storeFormat(level, *f, border);
  return systemImageBytes(*f, width, height);
}

void* __glAllocTexLevel(GLContext* gc, TextureRecord* record, LONG levelIndex, GLenum internalFormat, LONG width,
                        LONG height, LONG border, LONG dimension) {
  TexLevel* level = record->levels[levelIndex].level;
  if (level == nullptr) return nullptr;
  // An oversized image is refused before the level is changed, so its earlier image and sizes
  // survive the error.
  if (tooLarge(width, height, border, dimension)) {
    __glSetError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  const LevelFormat* f = levelFormatOf(internalFormat);
  const ULONG bytes = f != nullptr ? systemImageBytes(*f, width, height) : 0;
  // An empty image or an unknown format turns the slot's level into a cleared one. The null
  // answered here comes without an error from this routine, so null alone does not tell a caller
  // that something failed.
  if (bytes == 0) {
    __glFree(gc, level->systemImage);
    level->systemImage = nullptr;
    level->systemImageBytes = 0;
    clearLevel(level);
    return nullptr;
  }
  void* image = __glRealloc(gc, level->systemImage, level->systemImage != nullptr ? level->systemImageBytes : 0, bytes);
  // The result is tested before any field is written, so after a failed allocation the level still
  // describes its earlier image.
  if (image == nullptr) return nullptr;
  level->systemImage = static_cast<GLfloat*>(image);
  level->systemImageBytes = bytes;
  formatLevel(level, *f, width, height, border, dimension);
  // The longer side sets the length of the mipmap chain: a 64 x 16 base has logarithms 6 and 4, so
  // the maximum level is 6.
  if (levelIndex == 0) record->maxLevel = larger(level->log2Width, level->log2Height);
  return image;
}

void* __glSetProxyTexLevel(GLContext*, TextureRecord* record, LONG levelIndex, GLenum internalFormat, LONG width,
                           LONG height, LONG border, LONG dimension) {
  TexLevel* level = record->levels[levelIndex].level;
  if (level == nullptr) return nullptr;
  const LevelFormat* f = levelFormatOf(internalFormat);
  // A proxy records no error for an image that cannot be had; the zeroed sizes and formats are the
  // answer an application reads back.
  if (tooLarge(width, height, border, dimension) || f == nullptr) {
    clearLevel(level);
    level->systemImageBytes = 0;
    return nullptr;
  }
  // Null is answered on success as well, since a proxy has no image to write to. The byte size is
  // recorded although nothing is allocated.
  level->systemImageBytes = systemImageBytes(*f, width, height);
  formatLevel(level, *f, width, height, border, dimension);
  return nullptr;
}

void CreateLevelNoSIBuffers(GLContext* gc, TextureRecord* record, TexLevel* level, LONG levelIndex,
                            GLenum internalFormat, LONG width, LONG height, LONG border, LONG dimension) {
  // On this error the level keeps what newLevel gave it: its sizes, the requested internal format
  // and the extractor that does nothing.
  if (tooLarge(width, height, border, dimension)) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  const LevelFormat* f = levelFormatOf(internalFormat);
  const ULONG bytes = f != nullptr ? systemImageBytes(*f, width, height) : 0;
  if (bytes == 0) {
    level->systemImageBytes = 0;
    clearLevel(level);
    return;
  }
  level->systemImageBytes = bytes;
  formatLevel(level, *f, width, height, border, dimension);
  // A display-list level comes without a record because it is not tied to a texture yet;
  // MakeNewTexLevelpCurrent sets the maximum level when one is seated.
  if (record != nullptr && levelIndex == 0) record->maxLevel = larger(level->log2Width, level->log2Height);
}

// ---------------------------------------------------------------------------
// The level slots.

void RemoveOldTexLevelp(GLContext* gc, TextureRecord* record, TexLevel* keep, LONG levelIndex) {
  TexLevelSlot& slot = record->levels[levelIndex];
  TexLevel* old = slot.level;
  // A level owned by a list is only taken out of the slot: the list may be replayed again, so its
  // images, its record and its copies in board memory stay.
  if (old != nullptr && old->owningList == nullptr) {
    dropBoardCopies(gc, old);
    // The kept level still loses its copies in board memory above, because a caller that keeps it
    // is about to change its texels.
    if (old != keep) freeLevel(gc, old);
  }
  slot.level = nullptr;
}

// The level set-up's internal format is what the board texels are converted
// with, so it is also what the pipeline is told: the texel-format register
// then always describes the texels in board memory, whichever command made
// the level and whether or not its set-up has run yet.
void MakeNewTexLevelpCurrent(GLContext* gc, TextureRecord* record, TexLevel* level, LONG levelIndex) {
  gc->changeFlags |= CHANGE_TEXTURE_CURRENT;
  TexLevelSlot& slot = record->levels[levelIndex];
  slot.level = level;
  // The slot starts without a use mark or board address, so nothing of the previous level's place
  // in board memory carries over to the new one.
  slot.inUse = 0;
  slot.boardAddress = 0;
  slot.serial = level->serial;
  if (levelIndex != 0 || isProxyRecord(record)) return;
  // A level fresh from newLevel still holds the format as passed, such as GL_RGB8, and is
  // described as GL_RGB. A format without an entry, such as the 0 of a cleared level, is passed on
  // unchanged.
  const LevelFormat* f = levelFormatOf(level->internalFormat);
  const GLenum format = f != nullptr ? f->internalFormat : level->internalFormat;
  if (record->dimension == 2)
    __CW_TexImage2DTS(gc, GL_TEXTURE_2D, 0, level->components, format, level->log2Width, level->log2Height,
                      level->border);
  else
    __CW_TexImage1DTS(gc, GL_TEXTURE_1D, 0, level->components, format, level->log2Width, level->border);
  record->maxLevel = larger(level->log2Width, level->log2Height);
}

TexLevel* CopyListLevel(GLContext* gc, const TexLevel* level) {
  auto* copy = static_cast<TexLevel*>(__glMalloc(gc, sizeof(TexLevel), __FILE__, __LINE__));
  if (copy == nullptr) return nullptr;
  *copy = *level;
  // The structure copy above duplicated the pointers too. They are cleared before anything can
  // fail; otherwise the copy would share the list's images and chain, and freeing one would damage
  // the other.
  copy->owningList = nullptr;
  copy->nextOwned = nullptr;
  copy->boardTexels = nullptr;
  copy->systemImage = nullptr;
  // Pointer and byte count are both tested because the system image's count is kept while the
  // image is absent; a count alone does not prove that there is something to copy.
  if (level->boardTexels != nullptr && level->boardTexelBytes != 0) {
    copy->boardTexels = static_cast<ULONG*>(__glMalloc(gc, level->boardTexelBytes, __FILE__, __LINE__));
    if (copy->boardTexels == nullptr) {
      __glFree(gc, copy);
      return nullptr;
    }
    std::memcpy(copy->boardTexels, level->boardTexels, level->boardTexelBytes);
  }
  if (level->systemImage != nullptr && level->systemImageBytes != 0) {
    copy->systemImage = static_cast<GLfloat*>(__glMalloc(gc, level->systemImageBytes, __FILE__, __LINE__));
    // The board texels copied above belong to no one else yet, so they are freed here along with
    // the record.
    if (copy->systemImage == nullptr) {
      __glFree(gc, copy->boardTexels);
      __glFree(gc, copy);
      return nullptr;
    }
    std::memcpy(copy->systemImage, level->systemImage, level->systemImageBytes);
  }
  return copy;
}

bool EnsureLPImmed(GLContext* gc, TextureRecord* record, LONG levelIndex) {
  TexLevel* level = record->levels[levelIndex].level;
  // An empty slot counts as success, so true does not promise the caller a level.
  if (level == nullptr) return true;
  TexLevel* seated = level;
  if (level->owningList != nullptr) {
    TexLevel* copy = CopyListLevel(gc, level);
    // The copy is made before the slot is touched, which is what lets a failure leave everything
    // as it was.
    if (copy == nullptr) return false;
    // Only the private copy keeps a system image.
    __glFree(gc, level->systemImage);
    // The list's level stays alive and can be replayed, so the pointer must not be left pointing
    // at freed memory. Its byte size is kept for the next conversion.
    level->systemImage = nullptr;
    seated = copy;
  }
  // Passing the seated level as the one to keep saves an unowned level from being freed and only
  // drops its board copies. For a list's level this call just empties the slot before the private
  // copy goes in.
  RemoveOldTexLevelp(gc, record, seated, levelIndex);
  MakeNewTexLevelpCurrent(gc, record, seated, levelIndex);
  return true;
}

TexLevel* CreateCWLevel(GLContext* gc, GLenum, LONG levelIndex, GLenum internalFormat, LONG width, LONG height,
                        LONG border, LONG dimension, GLenum format, GLenum type, const GLvoid* pixels,
                        const GLubyte* tight) {
  TexLevel* level = CWCreateLevel(gc, levelIndex, internalFormat, width, height, border, dimension);
  if (level == nullptr) return nullptr;
  // With a null record no texture's maximum level changes: compiling a list must not affect the
  // texture that happens to be bound.
  CreateLevelNoSIBuffers(gc, nullptr, level, levelIndex, internalFormat, width, height, border, dimension);
  if (&CW_CreateHWLevel == nullptr) return level;
  // The caller's tight image is converted as it is and stays the caller's to free.
  if (tight != nullptr) {
    CW_CreateHWLevel(gc, level, format, type, tight);
    return level;
  }
  const SIZE_T bytes = __glImageSize(width, height, format, type);
  auto* copy = static_cast<GLubyte*>(__glMalloc(gc, bytes, __FILE__, __LINE__));
  // Running out of memory still answers the level, sized but without board texels, because a list
  // being compiled already has it in its chain.
  if (copy == nullptr) return level;
  if (pixels != nullptr)
    __glFillImage(gc, width, height, format, type, pixels, copy);
  else
    std::memset(copy, 0, bytes);
  // The result is not passed on: a failed conversion looks to the caller like a level without
  // board texels. The temporary copy is needed only during this call.
  CW_CreateHWLevel(gc, level, format, type, copy);
  __glFree(gc, copy);
  return level;
}

// ---------------------------------------------------------------------------
// The texture object's hooks.

void __glReleaseTexLevel(GLContext* gc, TexLevel* level) {
  // A list's level outlives the texture that used it, so releasing the texture leaves it to its
  // list.
  if (level == nullptr || level->owningList != nullptr) return;
  dropBoardCopies(gc, level);
  freeLevel(gc, level);
}

void __glDescribeTexLevel0(const TexLevel* level, TexLevel0Description* description) {
  description->level = 0;
  description->components = level->components;
  description->internalFormat = level->internalFormat;
  description->log2Width = level->log2Width;
  description->log2Height = level->log2Height;
  description->border = level->border;
}

// ---------------------------------------------------------------------------
// Consistency.

// A bound texture's parameters live in the context's working copy of its
// target; the record's own copy is written back only when it is left.
bool IsTextureConsistent(GLContext* gc, const TextureRecord* record) {
  if (record == nullptr) return false;
  const TexLevel* base = record->levels[0].level;
  if (base == nullptr || base->width == 0 || base->height == 0) return false;
  GLenum minFilter = record->params.minFilter;
  const TexContextState& t = gc->textureTargets;
  // The record's own filter may be stale while it is bound, so the working copy of the target
  // where it is current replaces it.
  if (t.currentRecords != nullptr)
    for (int i = 0; i < TEXTURE_TARGET_COUNT; ++i)
      if (t.currentRecords[i] == record) minFilter = t.params[i].minFilter;
  // Without a mipmap filter only level 0 is sampled, so the other levels do not have to exist or
  // match.
  if (minFilter == GL_NEAREST || minFilter == GL_LINEAR) return true;
  const LONG b = base->border;
  LONG w = base->widthNoBorder, h = base->heightNoBorder;
  for (int i = 1; i < TEXTURE_LEVEL_COUNT; ++i) {
    // The test comes before the halving, so a 1 x 1 base needs no further level. An 8 x 2 base
    // needs 4 x 1, 2 x 1 and 1 x 1, and the pass after those answers true.
    if (w == 1 && h == 1) return true;
    // A side that has reached 1 stays there while the other goes on halving. A 1-D chain works the
    // same way, with a height of 1 throughout.
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    const TexLevel* level = record->levels[i].level;
    if (level == nullptr || level->border != b || level->components != base->components ||
        level->requestedFormat != base->requestedFormat || level->width != w + 2 * b ||
        level->height != h + 2 * b)
      return false;
  }
  // Reached when the slots run out before the test at the top sees 1 x 1 again, as with a base of
  // the largest size, whose last level has just been checked.
  return true;
}

// The quotient of two rounded logarithms may fall slightly beside a whole number even for a power
// of two, so it should not simply be truncated. Zero gives minus infinity.
GLfloat Log2(GLfloat x) { return std::log(x) / std::log(2.0f); }

// ---------------------------------------------------------------------------
// The extractors.

namespace {

// The texel's floats in a borderless image, or null outside it.
// A level without a system image reads as its border colour.
const GLfloat* plainTexel(const TexLevel* level, LONG row, LONG column, LONG floats) {
  if (level->systemImage == nullptr) return nullptr;
  if (row < 0 || column < 0 || row >= level->heightNoBorder || column >= level->widthNoBorder) return nullptr;
  // Shifting by the logarithm replaces a multiplication and is right only because the width is a
  // power of two. In an 8-wide image row 2, column 3 is texel 19, which for RGB starts at float
  // 57.
  const LONG index = (row << level->log2Width) + column;
  return level->systemImage + static_cast<SIZE_T>(index) * static_cast<SIZE_T>(floats);
}

const GLfloat* borderedTexel(const TexLevel* level, LONG row, LONG column, LONG floats) {
  if (level->systemImage == nullptr) return nullptr;
  // Row and column count from the first texel inside the border, so -1 reaches the border itself.
  // In an 8-wide level, stored 10 wide, (0, 0) is texel 11. No range is tested: callers must stay
  // between -1 and the size without border.
  const LONG index = (row + 1) * level->width + column + 1;
  return level->systemImage + static_cast<SIZE_T>(index) * static_cast<SIZE_T>(floats);
}

const GLfloat* borderColor(const TextureRecord* record) { return record->params.borderColor; }
constexpr int R = 0, G = 1, B = 2, A = 3;

void fillL(const GLfloat* p, const TextureRecord* record, TexelRecord* t) {
  // A single-channel texel outside the image takes the red component of the border colour. Each
  // fill routine writes only its own format's fields and leaves the rest of the record as it was.
  t->luminance = p != nullptr ? p[0] : borderColor(record)[R];
}
void fillLA(const GLfloat* p, const TextureRecord* record, TexelRecord* t) {
  t->luminance = p != nullptr ? p[0] : borderColor(record)[R];
  t->alpha = p != nullptr ? p[1] : borderColor(record)[A];
}
void fillRGB(const GLfloat* p, const TextureRecord* record, TexelRecord* t) {
  // Image texels and the border colour are both in red, green, blue order, so one pointer can
  // stand for either.
  if (p == nullptr) p = borderColor(record);
  t->red = p[R], t->green = p[G], t->blue = p[B];
}
void fillRGBA(const GLfloat* p, const TextureRecord* record, TexelRecord* t) {
  if (p == nullptr) p = borderColor(record);
  t->red = p[R], t->green = p[G], t->blue = p[B], t->alpha = p[A];
}
void fillA(const GLfloat* p, const TextureRecord* record, TexelRecord* t) {
  // Alpha is the first float of an alpha texel but the fourth of the border colour, so the two
  // sources need different indices.
  t->alpha = p != nullptr ? p[0] : borderColor(record)[A];
}
void fillI(const GLfloat* p, const TextureRecord* record, TexelRecord* t) {
  t->intensity = p != nullptr ? p[0] : borderColor(record)[R];
}

}  // namespace

// Each use defines two functions, one for a borderless image and one for a bordered image. The
// float count given has to match the floatsPerTexel of the formats that name these extractors, or
// they would step through the image at the wrong stride.
#define TEXEL_EXTRACTORS(NAME, FLOATS, FILL)                                                                   \
  void __glExtractTexel##NAME(const TextureRecord* r, const TexLevel* l, LONG row, LONG column, TexelRecord* t) { \
    FILL(plainTexel(l, row, column, FLOATS), r, t);                                                            \
  }                                                                                                            \
  void __glExtractTexel##NAME##_B(const TextureRecord* r, const TexLevel* l, LONG row, LONG column,            \
                                  TexelRecord* t) {                                                            \
    FILL(borderedTexel(l, row, column, FLOATS), r, t);                                                         \
  }
TEXEL_EXTRACTORS(L, 1, fillL)
TEXEL_EXTRACTORS(LA, 2, fillLA)
TEXEL_EXTRACTORS(RGB, 3, fillRGB)
TEXEL_EXTRACTORS(RGBA, 4, fillRGBA)
TEXEL_EXTRACTORS(A, 1, fillA)
TEXEL_EXTRACTORS(I, 1, fillI)
#undef TEXEL_EXTRACTORS

void extractNOP(const TextureRecord*, const TexLevel*, LONG, LONG, TexelRecord*) {}
