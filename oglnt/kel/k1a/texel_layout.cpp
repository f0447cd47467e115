// The board texel layout: page rounding, the size and layout of a mipmap
// chain over the rectangle heap, and the level conversions.
#include "oglnt/kel/k1a/texel_layout.h"

#include <cmath>
#include <cstdint>

#include "oglnt/gl_context.h"
#include "oglnt/kel/rectangle_heap.h"
#include "oglnt/memory.h"
#include "oglnt/pixel_conversion.h"
#include "oglnt/pixel_record.h"
#include "oglnt/pixel_state.h"
#include "oglnt/texture_levels.h"
#include "oglnt/texture_objects.h"
#include "oglnt/zira/texture_setup.h"

namespace {

constexpr ULONG PAGE_ROW_FIELD = (TEX_PAGE_ROWS - 1) << TEX_ADDR_ROW_SHIFT;
constexpr ULONG PAGE_BYTE_FIELD = TEX_PAGE_BYTES - 1;
constexpr ULONG MAX_ROWS = TEX_ADDR_ROW_MASK >> TEX_ADDR_ROW_SHIFT;

// The fields of the board's texels.
constexpr int LA_ALPHA_SHIFT = 8;  // luminance in bits 0-7
constexpr int RGB565_RED_SHIFT = 11, RGB565_GREEN_SHIFT = 5;
constexpr int ARGB4444_ALPHA_SHIFT = 12, ARGB4444_RED_SHIFT = 8, ARGB4444_GREEN_SHIFT = 4;
constexpr int ARGB8888_ALPHA_SHIFT = 24, ARGB8888_RED_SHIFT = 16, ARGB8888_GREEN_SHIFT = 8;
constexpr ULONG MAX5 = 31, MAX6 = 63, MAX4 = 15, MAX8 = 255;
// The alpha of a 32-bit RGB texel, and the missing second texel of an ARGB
// 4-4-4-4 word: alpha 1, colour 0.
constexpr ULONG OPAQUE_ALPHA_8888 = MAX8 << ARGB8888_ALPHA_SHIFT;
constexpr ULONG MISSING_ARGB4444 = MAX4 << ARGB4444_ALPHA_SHIFT;
// The spare words past a level's texels in a board image.
constexpr ULONG TEXEL_SLACK_BYTES = 8;

constexpr int texelsPerWord(TexelSizeClass c) { return c == TEXEL_SIZE_8 ? 4 : c == TEXEL_SIZE_16 ? 2 : 1; }
constexpr int bitsPerTexel(TexelSizeClass c) { return 32 / texelsPerWord(c); }

TexelFormatWord levelFormatWord(GLContext* gc, const TexLevel* level) {
  TexelFormatWord word = 0;
  warpfSetTexelFormat(gc, level->internalFormat, &word);
  return word;
}

// A value from 0 to 1 scaled to max and rounded to nearest, or truncated.
ULONG scaled(GLfloat x, ULONG max, bool round) {
  const GLfloat v = x * static_cast<GLfloat>(max);
  if (!(v > 0.0f)) return 0;
  if (v >= static_cast<GLfloat>(max)) return max;
  return static_cast<ULONG>(round ? std::lrint(v) : static_cast<long>(v));
}

// Replaces the level's board texels by a fresh block of the given size;
// false (GL_OUT_OF_MEMORY recorded, the old texels kept) when it cannot be had.
bool renewTexels(GLContext* gc, TexLevel* level, ULONG bytes) {
  auto* texels = static_cast<ULONG*>(__glMalloc(gc, bytes, __FILE__, __LINE__));
  if (texels == nullptr) return false;
  __glFree(gc, level->boardTexels);
  level->boardTexels = texels;
  return true;
}

// The page-rounded size of a slot's level.
TexAddrWord roundedLevelSize(const TexLevelSlot& slot) {
  return round_to_full_page(texAddrWord(cw_tex_calc_size_u(&slot) * 4, cw_tex_calc_size_v(&slot)));
}

// The offset word of a level that found no place in the layout.
constexpr TexAddrWord NOT_PLACED = ~0u;

// Lays the levels out in order in a heap of bytes x rows; with `offsets`,
// each level's offset inside the rectangle (NOT_PLACED for one that found no
// place). False when some level found none.
bool layOut(const TexLevelSlot* slots, LONG count, ULONG bytes, ULONG rows, TexAddrWord* offsets) {
  OhNode nodes[TEX_LAYOUT_NODES];
  RmaHeap heap{};
  bool all = rmafbEnableTexHeapFreeList(&heap, static_cast<LONG>(bytes / 4), static_cast<LONG>(rows), nodes,
                                        TEX_LAYOUT_NODES);
  for (LONG i = 0; i < count; ++i) {
    OhNode* node = nullptr;
    if (all) {
      const TexAddrWord r = roundedLevelSize(slots[i]);
      node = rmafpohAllocate(&heap, static_cast<LONG>(texAddrBytes(r) / 4), static_cast<LONG>(texAddrRows(r)),
                             RMA_FAIL_WHEN_FULL);
    }
    if (node == nullptr) all = false;
    if (offsets != nullptr)
      offsets[i] = node == nullptr ? NOT_PLACED
                                   : static_cast<ULONG>(node->y) * TEX_MEMORY_ROW_BYTES + static_cast<ULONG>(node->x) * 4;
  }
  rmafvDisableHeap(&heap);
  return all;
}

}  // namespace

ULONG cwWordsPerRow(LONG width, TexelSizeClass sizeClass) {
  const ULONG w = width > 0 ? static_cast<ULONG>(width) : 0;
  switch (sizeClass) {
    case TEXEL_SIZE_8: return ((w + 1) / 2 + 1) / 2;
    case TEXEL_SIZE_16: return (w + 1) / 2;
    default: return w;
  }
}

TexAddrWord round_to_full_page(TexAddrWord size) {
  if (size & PAGE_ROW_FIELD) size = (size & ~PAGE_ROW_FIELD) + (TEX_PAGE_ROWS << TEX_ADDR_ROW_SHIFT);
  if (size & PAGE_BYTE_FIELD) size = (size & ~PAGE_BYTE_FIELD) + TEX_PAGE_BYTES;
  return size;
}

ULONG cw_tex_calc_size_u(const TexLevelSlot* slot) {
  const TexLevel* level = slot->level;
  const LONG texels = (1 << level->log2Width) + 2 * level->border;
  return cwWordsPerRow(texels, static_cast<TexelSizeClass>(level->sizeClass));
}

ULONG cw_tex_calc_size_v(const TexLevelSlot* slot) {
  const TexLevel* level = slot->level;
  return static_cast<ULONG>((1 << level->log2Height) + 2 * level->border);
}

bool cw_tex_area_less_than(TexAddrWord a, TexAddrWord b) {
  return texAddrBytes(a) < texAddrBytes(b) && texAddrRows(a) < texAddrRows(b);
}

bool cw_tex_area_equal(TexAddrWord a, TexAddrWord b) { return a == b; }

// The candidate grows field by field; one that no longer fits the packed
// word's fields is as good as too large.
TexAddrWord cw_compute_tex_size(const TextureRecord* record, LONG count) {
  const TexLevelSlot* slots = record->levels;
  if (count > TEXTURE_LEVEL_COUNT) count = TEXTURE_LEVEL_COUNT;
  const TexAddrWord r0 = roundedLevelSize(slots[0]);
  if (count <= 1) return r0;
  const TexAddrWord r1 = roundedLevelSize(slots[1]);
  const TexAddrWord r2 = count > 2 ? roundedLevelSize(slots[2]) : 0;
  const ULONG w0 = texAddrBytes(r0), h0 = texAddrRows(r0), w1 = texAddrBytes(r1), h1 = texAddrRows(r1);
  const ULONG w2 = texAddrBytes(r2), h2 = texAddrRows(r2);
  ULONG bytes = w0 + w1, rows = h0;
  for (int attempt = 0;; ++attempt) {
    if (bytes > TEX_ADDR_BYTE_MASK || rows > MAX_ROWS) return TEX_CHAIN_TOO_LARGE;
    if (layOut(slots, count, bytes, rows, nullptr)) return texAddrWord(bytes, rows);
    if (attempt == 0) {
      bytes = w0, rows = h0 + h1;
    } else if (attempt == 1) {
      bytes = w0 + w1, rows = h0 + h1;
    } else if (attempt < 2 + TEX_LAYOUT_SMALL_STEPS) {
      bytes += TEX_PAGE_BYTES, rows += TEX_PAGE_ROWS;
    } else {
      return TEX_CHAIN_TOO_LARGE;
    }
    bytes += w2, rows += h2;
  }
}

void cw_compute_tex_level_addr(TexLevelSlot* slots, LONG count, TexAddrWord base, TexAddrWord size) {
  if (count <= 0) return;
  if (count == 1) {
    slots[0].boardAddress = round_to_full_page(base);
    return;
  }
  if (count > TEXTURE_LEVEL_COUNT) count = TEXTURE_LEVEL_COUNT;
  TexAddrWord offsets[TEXTURE_LEVEL_COUNT];
  layOut(slots, count, texAddrBytes(size), texAddrRows(size), offsets);
  for (LONG i = 0; i < count; ++i)
    slots[i].boardAddress = round_to_full_page(offsets[i] != NOT_PLACED ? base + offsets[i] : base);
}

// ---------------------------------------------------------------------------
// The level conversions.

namespace {

// The board image of a level: its format, words per row and rows.
struct BoardShape {
  TexelFormatWord format;
  TexelSizeClass sizeClass;
  ULONG wordsPerRow, rows;
  ULONG words() const { return wordsPerRow * rows; }
};

// False for a level whose internal format has no board format.
bool boardShape(GLContext* gc, const TexLevel* level, BoardShape* shape) {
  shape->format = levelFormatWord(gc, level);
  shape->sizeClass = texelSizeClass(shape->format);
  if (shape->sizeClass != TEXEL_SIZE_8 && shape->sizeClass != TEXEL_SIZE_16 && shape->sizeClass != TEXEL_SIZE_32)
    return false;
  if (level->width <= 0 || level->height <= 0) return false;
  shape->wordsPerRow = cwWordsPerRow(level->width, shape->sizeClass);
  shape->rows = static_cast<ULONG>(level->height);
  return true;
}

void storeShape(TexLevel* level, const BoardShape& shape) {
  level->packedSize = texAddrWord(shape.wordsPerRow * 4, shape.rows);
  level->sizeClass = shape.sizeClass;
  level->boardTexelBytes = shape.words() * 4;
}

// One 16- or 32-bit texel from the floats of a system-image texel, by the
// layout of the board format.
ULONG packFloats(TexelSizeClass sizeClass, TexelLayout layout, const GLfloat* f) {
  if (sizeClass == TEXEL_SIZE_16) {
    switch (layout) {
      case TEXEL_LAYOUT_RGBA:
        return scaled(f[3], MAX4, true) << ARGB4444_ALPHA_SHIFT | scaled(f[0], MAX4, true) << ARGB4444_RED_SHIFT |
               scaled(f[1], MAX4, true) << ARGB4444_GREEN_SHIFT | scaled(f[2], MAX4, true);
      case TEXEL_LAYOUT_RGB:
        return scaled(f[0], MAX5, true) << RGB565_RED_SHIFT | scaled(f[1], MAX6, true) << RGB565_GREEN_SHIFT |
               scaled(f[2], MAX5, true);
      default: return scaled(f[0], MAX8, true) | scaled(f[1], MAX8, true) << LA_ALPHA_SHIFT;
    }
  }
  const ULONG rgb = scaled(f[0], MAX8, true) << ARGB8888_RED_SHIFT | scaled(f[1], MAX8, true) << ARGB8888_GREEN_SHIFT |
                    scaled(f[2], MAX8, true);
  if (layout == TEXEL_LAYOUT_RGBA) return scaled(f[3], MAX8, true) << ARGB8888_ALPHA_SHIFT | rgb;
  return OPAQUE_ALPHA_8888 | rgb;
}

// The floats of one 16- or 32-bit texel; answers how many it wrote.
int unpackTexel(TexelSizeClass sizeClass, TexelLayout layout, ULONG t, GLfloat* f) {
  const auto field = [t](int shift, ULONG max) { return static_cast<GLfloat>(t >> shift & max) / static_cast<GLfloat>(max); };
  if (sizeClass == TEXEL_SIZE_16) {
    switch (layout) {
      case TEXEL_LAYOUT_RGBA:
        f[0] = field(ARGB4444_RED_SHIFT, MAX4), f[1] = field(ARGB4444_GREEN_SHIFT, MAX4), f[2] = field(0, MAX4);
        f[3] = field(ARGB4444_ALPHA_SHIFT, MAX4);
        return 4;
      case TEXEL_LAYOUT_RGB:
        f[0] = field(RGB565_RED_SHIFT, MAX5), f[1] = field(RGB565_GREEN_SHIFT, MAX6), f[2] = field(0, MAX5);
        return 3;
      default:
        f[0] = field(0, MAX8), f[1] = field(LA_ALPHA_SHIFT, MAX8);
        return 2;
    }
  }
  f[0] = field(ARGB8888_RED_SHIFT, MAX8), f[1] = field(ARGB8888_GREEN_SHIFT, MAX8), f[2] = field(0, MAX8);
  if (layout != TEXEL_LAYOUT_RGBA) return 3;
  f[3] = field(ARGB8888_ALPHA_SHIFT, MAX8);
  return 4;
}

}  // namespace

// The packing of the 16- and 32-bit texels follows the component layout of
// the board format the level's internal format chose; for every internal
// format it agrees with the level's component count.
ULONG CW_CreateHWLevelfromSI(GLContext* gc, TexLevel* level) {
  BoardShape shape;
  if (level->systemImage == nullptr || !boardShape(gc, level, &shape)) return 0;
  const auto floats = static_cast<ULONG>(__glElementsPerGroup(level->internalFormat));
  const auto width = static_cast<ULONG>(level->width);
  if (static_cast<uint64_t>(width) * shape.rows * floats * sizeof(GLfloat) > level->systemImageBytes) return 0;
  if (!renewTexels(gc, level, shape.words() * 4 + TEXEL_SLACK_BYTES)) return 0;
  const TexelLayout layout = texelLayout(shape.format);
  const int perWord = texelsPerWord(shape.sizeClass), bits = bitsPerTexel(shape.sizeClass);
  ULONG* out = level->boardTexels;
  for (ULONG row = 0; row < shape.rows; ++row) {
    const GLfloat* src = level->systemImage + static_cast<SIZE_T>(row) * width * floats;
    for (ULONG w = 0; w < shape.wordsPerRow; ++w) {
      const ULONG first = w * static_cast<ULONG>(perWord);
      // An 8-bit group that lies wholly in the row is rounded, the row's last
      // incomplete one truncated.
      const bool whole = first + static_cast<ULONG>(perWord) <= width;
      ULONG word = 0;
      for (int k = 0; k < perWord; ++k) {
        const ULONG x = first + static_cast<ULONG>(k);
        ULONG texel;
        if (x < width) {
          const GLfloat* f = src + static_cast<SIZE_T>(x) * floats;
          texel = shape.sizeClass == TEXEL_SIZE_8 ? scaled(f[0], MAX8, whole) : packFloats(shape.sizeClass, layout, f);
        } else {
          texel = shape.sizeClass == TEXEL_SIZE_16 && layout == TEXEL_LAYOUT_RGBA ? MISSING_ARGB4444 : 0;
        }
        word |= texel << (bits * k);
      }
      *out++ = word;
    }
  }
  storeShape(level, shape);
  __glFree(gc, level->systemImage);
  level->systemImage = nullptr;
  return shape.words();
}

ULONG CW_CreateSILevelfromHW(GLContext* gc, TexLevel* level) {
  BoardShape shape;
  if (level->systemImage != nullptr || level->boardTexels == nullptr || !boardShape(gc, level, &shape)) return 0;
  const auto floats = static_cast<ULONG>(__glElementsPerGroup(level->internalFormat));
  const auto width = static_cast<ULONG>(level->width);
  // The texels must be those of the level's present shape, and its image
  // must hold every texel.
  if (level->boardTexelBytes < shape.words() * 4) return 0;
  if (static_cast<uint64_t>(width) * shape.rows * floats * sizeof(GLfloat) > level->systemImageBytes) return 0;
  auto* image = static_cast<GLfloat*>(__glMalloc(gc, level->systemImageBytes, __FILE__, __LINE__));
  if (image == nullptr) return 0;
  const TexelLayout layout = texelLayout(shape.format);
  const int perWord = texelsPerWord(shape.sizeClass), bits = bitsPerTexel(shape.sizeClass);
  const ULONG mask = bits == 32 ? ~0u : (1u << bits) - 1;
  const ULONG* in = level->boardTexels;
  for (ULONG row = 0; row < shape.rows; ++row) {
    GLfloat* dst = image + static_cast<SIZE_T>(row) * width * floats;
    for (ULONG w = 0; w < shape.wordsPerRow; ++w) {
      const ULONG word = *in++;
      for (int k = 0; k < perWord; ++k) {
        const ULONG x = w * static_cast<ULONG>(perWord) + static_cast<ULONG>(k);
        if (x >= width) break;
        const ULONG texel = word >> (bits * k) & mask;
        GLfloat* f = dst + static_cast<SIZE_T>(x) * floats;
        if (shape.sizeClass == TEXEL_SIZE_8)
          f[0] = static_cast<GLfloat>(texel) / static_cast<GLfloat>(MAX8);
        else
          unpackTexel(shape.sizeClass, layout, texel, f);
      }
    }
  }
  level->systemImage = image;
  return shape.words();
}

namespace {

// The 8-bit components of one client pixel.
struct Bytes {
  ULONG red, green, blue, alpha;
};

ULONG packBytes(TexelFormatWord format, const Bytes& c) {
  switch (format) {
    case TEXEL_L8:
    case TEXEL_I8: return c.red;
    case TEXEL_A8: return c.alpha;
    case TEXEL_LA88: return c.red | c.alpha << LA_ALPHA_SHIFT;
    case TEXEL_RGB565: return (c.red >> 3) << RGB565_RED_SHIFT | (c.green >> 2) << RGB565_GREEN_SHIFT | c.blue >> 3;
    case TEXEL_ARGB4444:
      return (c.alpha >> 4) << ARGB4444_ALPHA_SHIFT | (c.red >> 4) << ARGB4444_RED_SHIFT |
             (c.green >> 4) << ARGB4444_GREEN_SHIFT | c.blue >> 4;
    case TEXEL_XRGB8888:
      return OPAQUE_ALPHA_8888 | c.red << ARGB8888_RED_SHIFT | c.green << ARGB8888_GREEN_SHIFT | c.blue;
    default:
      return c.alpha << ARGB8888_ALPHA_SHIFT | c.red << ARGB8888_RED_SHIFT | c.green << ARGB8888_GREEN_SHIFT | c.blue;
  }
}

// Where the components of a client pixel lie, in elements.
struct ElementPositions {
  int red, green, blue, alpha;  // -1: alpha is 255
};
ElementPositions positionsOf(GLenum format) {
  switch (format) {
    case GL_RGB: return {0, 1, 2, -1};
    case GL_RGBA: return {0, 1, 2, 3};
    case GL_BGR_EXT: return {2, 1, 0, -1};
    case GL_BGRA_EXT: return {2, 1, 0, 3};
    case GL_LUMINANCE_ALPHA: return {0, 0, 0, 1};
    default: return {0, 0, 0, -1};  // GL_LUMINANCE, and any other: the first element
  }
}

}  // namespace

void CWCreateTextureDirect(GLContext* gc, TextureRecord* record, LONG levelIndex, LONG xoffset, LONG yoffset,
                           LONG width, LONG height, GLenum format, GLenum type, const GLvoid* pixels, bool) {
  if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT) return;
  if (levelIndex < 0 || levelIndex >= TEXTURE_LEVEL_COUNT) return;
  TexLevel* level = record->levels[levelIndex].level;
  BoardShape shape;
  if (level == nullptr || pixels == nullptr || !boardShape(gc, level, &shape)) return;
  if (!renewTexels(gc, level, shape.words() * 4 + TEXEL_SLACK_BYTES)) return;
  const ElementPositions at = positionsOf(format);
  const auto elements = static_cast<SIZE_T>(__glElementsPerGroup(format));
  const auto* bytes8 = static_cast<const GLubyte*>(pixels);
  const auto* shorts = static_cast<const GLushort*>(pixels);
  const auto element = [&](SIZE_T i) -> ULONG { return type == GL_UNSIGNED_BYTE ? bytes8[i] : shorts[i] >> 8; };
  const int perWord = texelsPerWord(shape.sizeClass), bits = bitsPerTexel(shape.sizeClass);
  const auto levelWidth = static_cast<LONG>(level->width);
  const ULONG pastEnd = shape.format == TEXEL_ARGB4444 ? MISSING_ARGB4444 : 0;
  ULONG* out = level->boardTexels;
  for (ULONG row = 0; row < shape.rows; ++row) {
    const LONG r = static_cast<LONG>(row) - yoffset;
    for (ULONG w = 0; w < shape.wordsPerRow; ++w) {
      ULONG word = 0;
      for (int k = 0; k < perWord; ++k) {
        const LONG x = static_cast<LONG>(w) * perWord + k;
        const LONG c = x - xoffset;
        ULONG texel;
        if (x >= levelWidth) {
          texel = pastEnd;
        } else if (r < 0 || r >= height || c < 0 || c >= width) {
          texel = 0;
        } else {
          const SIZE_T p = (static_cast<SIZE_T>(r) * static_cast<SIZE_T>(width) + static_cast<SIZE_T>(c)) * elements;
          const Bytes v{element(p + at.red), element(p + at.green), element(p + at.blue),
                        at.alpha < 0 ? MAX8 : element(p + at.alpha)};
          texel = packBytes(shape.format, v);
        }
        word |= texel << (bits * k);
      }
      *out++ = word;
    }
  }
  storeShape(level, shape);
}

bool colourTransferIsIdentity(const PixelTransferState& t) {
  return t.redScale == 1.0f && t.greenScale == 1.0f && t.blueScale == 1.0f && t.alphaScale == 1.0f &&
         t.redBias == 0.0f && t.greenBias == 0.0f && t.blueBias == 0.0f && t.alphaBias == 0.0f && !t.mapColor;
}

// The image is a tight copy of the level's width x height pixels (border
// included); a texel position past a row's end packs opaque black.
ULONG CW_CreateHWLevel(GLContext* gc, TexLevel* level, GLenum format, GLenum type, const GLubyte* tight) {
  BoardShape shape;
  if (tight == nullptr || !boardShape(gc, level, &shape)) return 0;
  level->packedSize = texAddrWord(shape.wordsPerRow * 4, shape.rows);
  auto* texels = static_cast<ULONG*>(__glMalloc(gc, shape.words() * 4, __FILE__, __LINE__));
  if (texels == nullptr) return 0;
  __glFree(gc, level->boardTexels);
  level->boardTexels = texels;

  const auto width = static_cast<LONG>(level->width);
  const LONG perGroup = __glElementsPerGroup(format);
  // A bitmap row is counted in bits and ends on a whole byte.
  const LONG rowElements = type == GL_BITMAP ? (width + 7) / 8 * 8 : width * perGroup;
  TexelConversionSettings& settings = gc->texelConversion;
  const bool identity = colourTransferIsIdentity(gc->pixelMode.transfer) && gc->visual.rgba != 0;
  settings.applyTransfer = identity ? GL_FALSE : GL_TRUE;
  settings.clampTex = type == GL_FLOAT ? GL_TRUE : GL_FALSE;

  const ULONG code = texelLayoutCode(shape.format), sizeBits = texelSizeBits(shape.format);
  const int perWord = texelsPerWord(shape.sizeClass), bits = bitsPerTexel(shape.sizeClass);
  ULONG* out = texels;
  for (ULONG row = 0; row < shape.rows; ++row) {
    const LONG rowStart = static_cast<LONG>(row) * rowElements;
    for (ULONG w = 0; w < shape.wordsPerRow; ++w) {
      ULONG word = 0;
      for (int k = 0; k < perWord; ++k) {
        const LONG column = static_cast<LONG>(w) * perWord + k;
        PixelRecord pixel{GL_RGBA, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0, 0};
        if (column < width) __glExtractPixelFast(gc, &pixel, rowStart + column * perGroup, type, format, tight);
        word |= cw_munge_kel_texel(gc, code, sizeBits, &pixel) << (bits * k);
      }
      *out++ = word;
    }
  }
  storeShape(level, shape);
  return shape.words();
}
