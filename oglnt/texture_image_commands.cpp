// The texture image commands and the replay of a display list's image
// records: argument checks, the level each command gets, the client and
// frame-buffer pixels written into the level's system image, the direct path
// of glTexImage2D, and glGetTexImage.
#include "oglnt/texture_image_commands.h"

#include <cstdint>
#include <cstring>

#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/image_layout.h"
#include "oglnt/kel/k1a/texel_layout.h"
#include "oglnt/kel/read_pixels.h"
#include "oglnt/list_records.h"
#include "oglnt/memory.h"
#include "oglnt/pixel_conversion.h"
#include "oglnt/pixel_state.h"
#include "oglnt/state_queries_pixel_writers.h"
#include "oglnt/texture_levels.h"
#include "oglnt/texture_objects.h"
#include "oglnt/zira/pipeline_routines.h"

namespace {

// Records GL_INVALID_OPERATION inside glBegin/glEnd: the command then does nothing.
bool rejectedInsideBegin(GLContext* gc) {
  if (!testFlag(gc, CF_IN_BEGIN)) return false;
  __glSetError(gc, GL_INVALID_OPERATION);
  return true;
}

void pickAll(GLContext* gc) {
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
}

TexLevel* slotLevel(const TextureRecord* record, LONG levelIndex) { return record->levels[levelIndex].level; }

// The floats of one system-image texel of a level: by its set-up internal
// format, as the board texel layout reads them.
LONG floatsPerTexel(const TexLevel* level) { return __glElementsPerGroup(level->internalFormat); }

// The first float of texel (column, row) of the level's system image.
GLfloat* systemTexel(const TexLevel* level, LONG row, LONG column) {
  const SIZE_T index = static_cast<SIZE_T>(row) * static_cast<SIZE_T>(level->width) + static_cast<SIZE_T>(column);
  return level->systemImage + index * static_cast<SIZE_T>(floatsPerTexel(level));
}

// The first destination row of an image written at y offset: a 1-D level's
// texels lie in the row whose number equals its border.
LONG firstRow(const TextureRecord* record, const TexLevel* level, GLint yoffset) {
  return record->dimension == 1 ? level->border : yoffset + level->border;
}

// A system image that no conversion will finish is dropped, so that the
// level is left with its board texels (if any) and later sub-image commands
// on it still work.
void dropSystemImage(GLContext* gc, TexLevel* level) {
  __glFree(gc, level->systemImage);
  level->systemImage = nullptr;
}

// The level's board texels from its system image, which goes with it. When
// the texels cannot be had the level keeps the ones it had.
void buildBoardTexels(GLContext* gc, TexLevel* level) {
  if (CW_CreateHWLevelfromSI(gc, level) == 0) dropSystemImage(gc, level);
}

// Gives the slot a level no display list owns, which takes the system image
// over. When the copy cannot be had the system image is dropped, so that the
// list's level stays as it was.
bool privateLevel(GLContext* gc, TextureRecord* record, LONG levelIndex) {
  if (EnsureLPImmed(gc, record, levelIndex)) return true;
  dropSystemImage(gc, slotLevel(record, levelIndex));
  return false;
}

// The direct path of glTexImage2D reads the client rows tightly packed; it is
// taken only while the unpack modes lay the image out that way, so that both
// paths read the same pixels.
bool unpackIsTight(const GLContext* gc, GLsizei width, GLenum format, GLenum type) {
  const PixelStoreSet& unpack = gc->pixelMode.store.unpack;
  if (unpack.swapBytes) return false;
  const ClientImageLayout layout = __glClientImageLayout(unpack, width, format, type);
  const SIZE_T tightRowBytes = __glImageSize(width, 1, format, type);
  return layout.startByte == 0 && layout.rowBytes == tightRowBytes;
}

bool takesDirectPath(const GLContext* gc, GLenum target, GLint border, GLsizei width, GLenum format, GLenum type,
                     const GLvoid* pixels) {
  if (pixels == nullptr || target != GL_TEXTURE_2D || border != 0) return false;
  if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT) return false;
  if (!colourTransferIsIdentity(gc->pixelMode.transfer) || !gc->visual.rgba) return false;
  switch (format) {
    case GL_COLOR_INDEX:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA: return false;
    default: break;
  }
  return unpackIsTight(gc, width, format, type);
}

// A level the texel store could size and format (a size past the largest
// leaves it without a base format).
bool levelIsFormatted(const TexLevel* level) { return level->baseFormat != 0; }

void texImage(GLContext* gc, GLenum target, GLint levelIndex, GLint internalFormat, GLsizei width, GLsizei height,
              GLint border, GLenum format, GLenum type, const GLvoid* pixels, LONG dimension) {
  if (rejectedInsideBegin(gc)) return;
  TextureRecord* record = CheckTexImageArgs(gc, target, levelIndex, internalFormat, border, format, type, dimension);
  if (record == nullptr) return;
  if (!IsLegalRange(gc, width, border)) return;
  if (dimension == 2 && !IsLegalRange(gc, height, border)) return;
  const auto fmt = static_cast<GLenum>(internalFormat);
  TexLevel* level = CWCreateLP(gc, levelIndex, fmt, width, dimension == 1 ? 1 : height, border, dimension);
  if (level == nullptr) return;
  RemoveOldTexLevelp(gc, record, level, levelIndex);
  MakeNewTexLevelpCurrent(gc, record, level, levelIndex);
  if (dimension == 2 && takesDirectPath(gc, target, border, width, format, type, pixels)) {
    CreateLevelNoSIBuffers(gc, record, level, levelIndex, fmt, width, height, border, dimension);
    if (levelIsFormatted(level))
      CWCreateTextureDirect(gc, record, levelIndex, 0, 0, width, height, format, type, pixels, false);
  } else {
    const LONG rows = dimension == 1 ? 1 + 2 * border : height;
    if (record->texelStore(gc, record, levelIndex, fmt, width, rows, border, dimension) != nullptr)
      __glCopySubImageToTexture(gc, record, levelIndex, -border, -border, width, dimension == 1 ? 1 : height, format,
                                type, pixels, false);
  }
  pickAll(gc);
}

void copyTexImage(GLContext* gc, GLenum target, GLint levelIndex, GLenum internalFormat, GLint x, GLint y,
                  GLsizei width, GLsizei height, GLint border, LONG dimension) {
  if (rejectedInsideBegin(gc)) return;
  TextureRecord* record = CheckTexImageArgs(gc, target, levelIndex, static_cast<GLint>(internalFormat), border,
                                            GL_RGBA, GL_FLOAT, dimension);
  if (record == nullptr) return;
  if (!IsLegalRange(gc, width, border)) return;
  if (dimension == 2 && !IsLegalRange(gc, height, border)) return;
  TexLevel* level = CWCreateLP(gc, levelIndex, internalFormat, width, dimension == 1 ? 1 : height, border, dimension);
  if (level == nullptr) return;
  RemoveOldTexLevelp(gc, record, level, levelIndex);
  MakeNewTexLevelpCurrent(gc, record, level, levelIndex);
  const LONG rows = dimension == 1 ? 1 + 2 * border : height;
  if (record->texelStore(gc, record, levelIndex, internalFormat, width, rows, border, dimension) != nullptr)
    __glCopyScreenToTexture(gc, record, levelIndex, x, y, -border, -border, width, dimension == 1 ? 1 : height,
                            border, internalFormat);
  pickAll(gc);
}

// True when [offset, offset + size) lies inside a level dimension of
// `extent` texels with border: offset at least -border and offset + size at
// most extent - border.
bool insideLevel(GLContext* gc, GLint offset, GLsizei size, LONG extent, LONG border) {
  if (size < 0 || offset < -border || static_cast<int64_t>(offset) + size > extent - border) {
    __glSetError(gc, GL_INVALID_VALUE);
    return false;
  }
  return true;
}

// The level that a sub-image command changes: a level is needed, GL_INVALID_OPERATION otherwise.
TexLevel* definedLevel(GLContext* gc, TextureRecord* record, GLint levelIndex) {
  TexLevel* level = slotLevel(record, levelIndex);
  if (level == nullptr) __glSetError(gc, GL_INVALID_OPERATION);
  return level;
}

TextureRecord* checkTexSubImage1DArgs(GLContext* gc, GLenum target, GLint levelIndex, GLint xoffset, GLsizei width,
                                      GLenum format, GLenum type) {
  TextureRecord* record = __glCheckTexSubImageTarget(gc, target, levelIndex, format, type, 1);
  if (record == nullptr) return nullptr;
  const TexLevel* level = definedLevel(gc, record, levelIndex);
  if (level == nullptr) return nullptr;
  if (!insideLevel(gc, xoffset, width, level->width, level->border)) return nullptr;
  return record;
}

// Rebuilds the level's system image from its board texels; false (the command
// then does nothing further) when the level has no board texels, already has
// a system image, or the image cannot be had. The range checks come first, so
// that a rejected command leaves no system image behind.
bool openLevel(GLContext* gc, TextureRecord* record, GLint levelIndex) {
  return CW_CreateSILevelfromHW(gc, slotLevel(record, levelIndex)) != 0;
}

void texSubImage(GLContext* gc, TextureRecord* record, GLint levelIndex, GLint xoffset, GLint yoffset,
                 GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels, bool tight) {
  if (!openLevel(gc, record, levelIndex) || !privateLevel(gc, record, levelIndex)) return;
  __glCopySubImageToTexture(gc, record, levelIndex, xoffset, yoffset, width, height, format, type, pixels, tight);
}

void texSubImage1D(GLContext* gc, GLenum target, GLint levelIndex, GLint xoffset, GLsizei width, GLenum format,
                   GLenum type, const GLvoid* pixels, bool tight) {
  if (rejectedInsideBegin(gc)) return;
  TextureRecord* record = checkTexSubImage1DArgs(gc, target, levelIndex, xoffset, width, format, type);
  if (record == nullptr) return;
  texSubImage(gc, record, levelIndex, xoffset, 0, width, 1, format, type, pixels, tight);
}

void texSubImage2D(GLContext* gc, GLenum target, GLint levelIndex, GLint xoffset, GLint yoffset, GLsizei width,
                   GLsizei height, GLenum format, GLenum type, const GLvoid* pixels, bool tight) {
  if (rejectedInsideBegin(gc)) return;
  TextureRecord* record =
      __glCheckTexSubImage2DArgs(gc, target, levelIndex, xoffset, yoffset, width, height, format, type);
  if (record == nullptr) return;
  texSubImage(gc, record, levelIndex, xoffset, yoffset, width, height, format, type, pixels, tight);
}

void copyTexSubImage(GLContext* gc, TextureRecord* record, GLint levelIndex, GLint xoffset, GLint yoffset, GLint x,
                     GLint y, GLsizei width, GLsizei height) {
  if (!openLevel(gc, record, levelIndex) || !privateLevel(gc, record, levelIndex)) return;
  const TexLevel* level = slotLevel(record, levelIndex);
  __glCopyScreenToTexture(gc, record, levelIndex, x, y, xoffset, yoffset, width, height, level->border,
                          level->baseFormat);
}

// The image record of a display list's glTexImage: the list's level goes into
// the slot of the record bound to the target now.
const void* replayTexImage(GLContext* gc, GLenum target, const void* arguments, ULONG argumentBytes) {
  // A list called between glBegin and glEnd installs no level, as glTexImage
  // given there does not.
  if (rejectedInsideBegin(gc)) return static_cast<const BYTE*>(arguments) + argumentBytes;
  TexImageRecord r;
  std::memcpy(&r, static_cast<const BYTE*>(arguments) - sizeof(ListRecordHead), sizeof r);
  TextureRecord* record = __glLookUpTexture(gc, target);
  if (record != nullptr && r.ownedLevel != nullptr && r.level >= 0 && r.level < gc->textureLevelCount) {
    RemoveOldTexLevelp(gc, record, r.ownedLevel, r.level);
    MakeNewTexLevelpCurrent(gc, record, r.ownedLevel, r.level);
  }
  return static_cast<const BYTE*>(arguments) + argumentBytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pixels into a level.

void __glStoreTexelComponents(GLContext* gc, GLenum internalFormat, GLfloat* texel, PixelRecord* record) {
  __glModifyPixel(gc, record);
  const PixelRecord& p = *record;
  switch (internalFormat) {
    case GL_ALPHA: texel[0] = p.alpha; break;
    case 1:
    case GL_LUMINANCE:
    case GL_INTENSITY: texel[0] = p.red; break;
    case 2:
    case GL_LUMINANCE_ALPHA:
      texel[0] = p.red;
      texel[1] = p.alpha;
      break;
    case 3:
    case GL_RGB:
      texel[0] = p.red;
      texel[1] = p.green;
      texel[2] = p.blue;
      break;
    case 4:
    case GL_RGBA:
      texel[0] = p.red;
      texel[1] = p.green;
      texel[2] = p.blue;
      texel[3] = p.alpha;
      break;
    case GL_BGR_EXT:
      texel[0] = p.blue;
      texel[1] = p.green;
      texel[2] = p.red;
      break;
    case GL_BGRA_EXT:
      texel[0] = p.blue;
      texel[1] = p.green;
      texel[2] = p.red;
      texel[3] = p.alpha;
      break;
    default: break;
  }
}

void __glCopySubImageToTexture(GLContext* gc, TextureRecord* record, LONG levelIndex, GLint xoffset, GLint yoffset,
                               GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels,
                               bool tight) {
  TexLevel* level = slotLevel(record, levelIndex);
  if (level == nullptr || level->systemImage == nullptr) return;
  const bool empty = width <= 0 || height <= 0;
  const GLubyte* image = static_cast<const GLubyte*>(pixels);
  GLubyte* copy = nullptr;
  if (pixels != nullptr && !tight && !empty) {
    copy = static_cast<GLubyte*>(__glMalloc(gc, __glImageSize(width, height, format, type), __FILE__, __LINE__));
    if (copy == nullptr) {  // GL_OUT_OF_MEMORY is recorded
      dropSystemImage(gc, level);
      return;
    }
    __glFillImage(gc, width, height, format, type, pixels, copy);
    image = copy;
  }
  const LONG column0 = xoffset + level->border;
  const LONG row0 = firstRow(record, level, yoffset);
  const LONG floats = floatsPerTexel(level);
  const LONG perGroup = __glElementsPerGroup(format);
  const LONG rowElements = width * perGroup;
  for (LONG row = 0; row < (empty ? 0 : height); ++row) {
    GLfloat* out = systemTexel(level, row0 + row, column0);
    if (image == nullptr) {
      std::memset(out, 0, static_cast<SIZE_T>(width) * static_cast<SIZE_T>(floats) * sizeof(GLfloat));
      continue;
    }
    for (LONG column = 0; column < width; ++column, out += floats) {
      PixelRecord p{GL_RGBA, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0, 0};
      if (type == GL_BITMAP)
        __glExtractPixel(gc, &p, column, row, GL_BITMAP, format, width, height, image);
      else
        __glExtractPixelFast(gc, &p, row * rowElements + column * perGroup, type, format, image);
      __glStoreTexelComponents(gc, level->internalFormat, out, &p);
    }
  }
  __glFree(gc, copy);
  if (privateLevel(gc, record, levelIndex)) buildBoardTexels(gc, slotLevel(record, levelIndex));
}

void __glCopyScreenToTexture(GLContext* gc, TextureRecord* record, LONG levelIndex, GLint x, GLint y, GLint xoffset,
                             GLint yoffset, GLsizei width, GLsizei height, GLint, GLenum) {
  TexLevel* level = slotLevel(record, levelIndex);
  if (level == nullptr || level->systemImage == nullptr) return;
  if (width > 0 && height > 0) {
    // What was drawn so far reaches the board before its pixels are read.
    gc->changeFlags |= CHANGE_SUBMIT;
    warpfProcessVertDataImmediate(gc, gc->validatedMode);
    const SIZE_T pixels = static_cast<SIZE_T>(width) * static_cast<SIZE_T>(height);
    auto* rgba = static_cast<GLfloat*>(__glMalloc(gc, pixels * 4 * sizeof(GLfloat), __FILE__, __LINE__));
    if (rgba == nullptr) {  // GL_OUT_OF_MEMORY is recorded
      dropSystemImage(gc, level);
      return;
    }
    __glDoReadPixels(gc, x, y, width, height, GL_RGBA, GL_FLOAT, rgba);
    const LONG column0 = xoffset + level->border;
    const LONG row0 = firstRow(record, level, yoffset);
    const LONG floats = floatsPerTexel(level);
    const GLfloat* in = rgba;
    for (LONG row = 0; row < height; ++row) {
      GLfloat* out = systemTexel(level, row0 + row, column0);
      for (LONG column = 0; column < width; ++column, in += 4, out += floats) {
        PixelRecord p{GL_COLOR, in[0], in[1], in[2], in[3], 0.0f, 0, 0};
        __glStoreTexelComponents(gc, level->internalFormat, out, &p);
      }
    }
    __glFree(gc, rgba);
  }
  buildBoardTexels(gc, level);
}

// ---------------------------------------------------------------------------
// The checks of the sub-image commands.

TextureRecord* __glCheckTexSubImageTarget(GLContext* gc, GLenum target, GLint level, GLenum format, GLenum type,
                                          LONG dimension) {
  const GLenum real = dimension == 1 ? GL_TEXTURE_1D : GL_TEXTURE_2D;
  TextureRecord* record = target == real ? __glLookUpTexture(gc, target) : nullptr;
  const bool plainType = type >= GL_BYTE && type <= GL_FLOAT;
  const bool typeOk = plainType || (type == GL_BITMAP && format == GL_COLOR_INDEX);
  const bool formatOk = TexImageFormatAccepted(format);
  if (record == nullptr || record->dimension != dimension || !typeOk || !formatOk) {
    __glSetError(gc, GL_INVALID_ENUM);
    return nullptr;
  }
  if (level < 0 || level >= gc->textureLevelCount) {
    __glSetError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  return record;
}

TextureRecord* __glCheckTexSubImage2DArgs(GLContext* gc, GLenum target, GLint levelIndex, GLint xoffset,
                                          GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type) {
  TextureRecord* record = __glCheckTexSubImageTarget(gc, target, levelIndex, format, type, 2);
  if (record == nullptr) return nullptr;
  const TexLevel* level = definedLevel(gc, record, levelIndex);
  if (level == nullptr) return nullptr;
  if (!insideLevel(gc, xoffset, width, level->width, level->border)) return nullptr;
  if (!insideLevel(gc, yoffset, height, level->height, level->border)) return nullptr;
  return record;
}

// ---------------------------------------------------------------------------
// The commands.

void __glim_TexImage1DTS(GLContext* gc, GLenum target, GLint level, GLint internalformat, GLsizei width, GLint border,
                         GLenum format, GLenum type, const GLvoid* pixels) {
  texImage(gc, target, level, internalformat, width, 1, border, format, type, pixels, 1);
}

void __glim_TexImage2DTS(GLContext* gc, GLenum target, GLint level, GLint internalformat, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
  texImage(gc, target, level, internalformat, width, height, border, format, type, pixels, 2);
}

void __glim_CopyTexImage1DTS(GLContext* gc, GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                             GLsizei width, GLint border) {
  copyTexImage(gc, target, level, internalformat, x, y, width, 1, border, 1);
}

void __glim_CopyTexImage2DTS(GLContext* gc, GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                             GLsizei width, GLsizei height, GLint border) {
  copyTexImage(gc, target, level, internalformat, x, y, width, height, border, 2);
}

void __glim_TexSubImage1DTS(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                            GLenum type, const GLvoid* pixels) {
  texSubImage1D(gc, target, level, xoffset, width, format, type, pixels, false);
}

void __glim_TexSubImage2DTS(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                            GLsizei height, GLenum format, GLenum type, const GLvoid* pixels) {
  texSubImage2D(gc, target, level, xoffset, yoffset, width, height, format, type, pixels, false);
}

void __glim_CopyTexSubImage1DTS(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint x, GLint y,
                                GLsizei width) {
  if (rejectedInsideBegin(gc)) return;
  TextureRecord* record = checkTexSubImage1DArgs(gc, target, level, xoffset, width, GL_RGBA, GL_FLOAT);
  if (record == nullptr) return;
  copyTexSubImage(gc, record, level, xoffset, 0, x, y, width, 1);
}

void __glim_CopyTexSubImage2DTS(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x,
                                GLint y, GLsizei width, GLsizei height) {
  if (rejectedInsideBegin(gc)) return;
  TextureRecord* record =
      __glCheckTexSubImage2DArgs(gc, target, level, xoffset, yoffset, width, height, GL_RGBA, GL_FLOAT);
  if (record == nullptr) return;
  copyTexSubImage(gc, record, level, xoffset, yoffset, x, y, width, height);
}

// ---------------------------------------------------------------------------
// The replay of a display list's image records.

const void* __gllecw_TexImage1DTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  return replayTexImage(gc, GL_TEXTURE_1D, arguments, argumentBytes);
}

const void* __gllecw_TexImage2DTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  return replayTexImage(gc, GL_TEXTURE_2D, arguments, argumentBytes);
}

void __gllei_TexSubImage1D(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                           GLenum type, const GLvoid* image) {
  texSubImage1D(gc, target, level, xoffset, width, format, type, image, true);
}

void __gllei_TexSubImage2D(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                           GLsizei height, GLenum format, GLenum type, const GLvoid* image) {
  texSubImage2D(gc, target, level, xoffset, yoffset, width, height, format, type, image, true);
}

// ---------------------------------------------------------------------------
// glGetTexImage.

namespace {

// glGetTexImage answers every texture image format but colour indices.
bool isTexImageReadFormat(GLenum format) { return format != GL_COLOR_INDEX && TexImageFormatAccepted(format); }

// One system-image texel as a colour: luminance and intensity read as red,
// and the components a level does not keep as 0 (alpha as 1).
PixelRecord texelColour(const TexLevel* level, const GLfloat* t) {
  PixelRecord p{GL_RGBA, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0, 0};
  switch (level->baseFormat) {
    case GL_LUMINANCE:
    case GL_INTENSITY: p.red = t[0]; break;
    case GL_LUMINANCE_ALPHA:
      p.red = t[0];
      p.alpha = t[1];
      break;
    case GL_ALPHA: p.alpha = t[0]; break;
    case GL_RGB:
      p.red = t[0], p.green = t[1], p.blue = t[2];
      break;
    case GL_RGBA:
      p.red = t[0], p.green = t[1], p.blue = t[2], p.alpha = t[3];
      break;
    default: break;
  }
  return p;
}

}  // namespace

void __glim_GetTexImageTS(GLContext* gc, GLenum target, GLint levelIndex, GLenum format, GLenum type,
                          GLvoid* pixels) {
  if (rejectedInsideBegin(gc)) return;
  TextureRecord* record =
      target == GL_TEXTURE_1D || target == GL_TEXTURE_2D ? __glLookUpTexture(gc, target) : nullptr;
  if (record == nullptr) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (levelIndex < 0 || levelIndex >= gc->textureLevelCount) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  if (!isTexImageReadFormat(format) || type < GL_BYTE || type > GL_FLOAT) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  TexLevel* level = slotLevel(record, levelIndex);
  if (level == nullptr || pixels == nullptr) return;
  // The image is read from the board texels; a level without them (or one
  // that still holds a system image) answers nothing.
  if (CW_CreateSILevelfromHW(gc, level) == 0) return;
  const GLsizei width = level->width;
  const GLsizei height = record->dimension == 1 ? 1 : level->height;
  const LONG row0 = record->dimension == 1 ? level->border : 0;
  auto* tight = static_cast<GLubyte*>(__glMalloc(gc, __glImageSize(width, height, format, type), __FILE__, __LINE__));
  if (tight != nullptr) {
    for (LONG row = 0; row < height; ++row)
      for (LONG column = 0; column < width; ++column) {
        PixelRecord p = texelColour(level, systemTexel(level, row0 + row, column));
        __glModifyPixel(gc, &p);
        __glInsertPixel(gc, &p, column, row, type, format, width, height, tight, WriteElement);
      }
    __glEmptyImage(gc, width, height, format, type, tight, pixels);
    __glFree(gc, tight);
  }
  dropSystemImage(gc, level);
}
