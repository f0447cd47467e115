// Texture images and levels: the mip level of a texture with its two images,
// how a level record is made, sized and formatted, how it enters and leaves
// a texture's level slot, the argument checks of glTexImage, the level a
// display-list compile builds, the consistency rule of a mipmap chain, and
// the texel extractors.
//
// A level keeps its image in the board's texel format, ready for download.
// While an image is being converted, updated or read the level also holds a
// system image of floats, one to four per texel: rows of the full width with
// border, top row first. A 1-D level has 1 + 2 x border rows and its texels
// lie in the row whose number equals the border. A level a display list owns
// is never changed in place and never freed here: a command that would
// change it makes a private copy first (EnsureLPImmed).
#pragma once
#include "GL/gl.h"
#include "oglnt/kel/k1a/tex_addr_word.h"
#include "win32/win32_types.h"

struct GLContext;
struct ListHeader;
struct TextureRecord;
struct TexLevel;

// One texel as an extractor returns it.
struct TexelRecord {
  GLfloat red, green, blue, luminance, alpha, intensity;
};
#if defined(__i386__)
static_assert(sizeof(TexelRecord) == 6 * 4);
#endif

// Reads the texel at (row, column) of the level's system image.
using TexelExtractor = void (*)(const TextureRecord* record, const TexLevel* level, LONG row, LONG column,
                                TexelRecord* texel);

struct TexLevel {
  ULONG* boardTexels;      // the packed texel words of the board format, or null
  ULONG boardTexelBytes;   // their size in bytes
  TexAddrWord packedSize;  // bytes per row and rows of the board texels
  GLfloat* systemImage;    // null outside a conversion
  ULONG systemImageBytes;  // the size the system image has or would have; kept while it is absent
  ListHeader* owningList;  // the display list that made the level, or null
  TexLevel* nextOwned;     // the next level of the same list's chain
  LONG width, height;      // with border, as passed; a 1-D level's height is 1 + 2 x border
  LONG widthNoBorder, heightNoBorder;  // a 1-D level's height is 1
  GLfloat widthNoBorderf, heightNoBorderf;
  LONG log2Width, log2Height;  // of the sizes without border; 0 for a 1-D level's height
  LONG border;                 // 0 or 1
  LONG components;             // elements per group of the internal format
  GLenum requestedFormat;      // the internal format as passed to the command
  GLenum baseFormat;           // GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA, GL_ALPHA or GL_INTENSITY
  GLenum internalFormat;       // as passed, until the level set-up puts the base format (3 and 4 stay)
  LONG redSize, greenSize, blueSize, alphaSize, luminanceSize, intensitySize;
  ULONG sizeClass;  // the size class field of the level's board texel format
  ULONG serial;     // from cwGlobalTexLevel when the record was made
  TexelExtractor extract;
};

// The largest size without border of a level: 1 << (level count - 1).
constexpr LONG TEXTURE_MAX_SIZE = 1024;
// The bits each component of a level's base format is said to have.
constexpr LONG TEXTURE_COMPONENT_BITS = 24;

// The serial numbers of level records, process-wide and unguarded: the next
// record made takes this value, which then goes up by one.
extern ULONG cwGlobalTexLevel;

// The client formats a texture image may be given in.
bool TexImageFormatAccepted(GLenum format);

// The argument checks of glTexImage in their order (target and dimension,
// type, format: GL_INVALID_ENUM; level, internal format, border:
// GL_INVALID_VALUE). Answers the current record of the target, or null with
// the first failure's error recorded. The sizes are checked by IsLegalRange.
TextureRecord* CheckTexImageArgs(GLContext* gc, GLenum target, GLint level, GLint internalFormat, GLint border,
                                 GLenum format, GLenum type, LONG dimension);
// True when size - 2 x border is 0 or a power of two; otherwise records
// GL_INVALID_VALUE and answers false.
bool IsLegalRange(GLContext* gc, GLsizei size, GLint border);

// A new level record for an immediate command: no images, sized and with the
// next serial number; null with GL_OUT_OF_MEMORY recorded when it cannot be had.
TexLevel* CWCreateLP(GLContext* gc, LONG levelIndex, GLenum internalFormat, LONG width, LONG height, LONG border,
                     LONG dimension);
// The same record for a display-list compile: while a list is compiled it
// joins that list, at the front of the list's chain of owned levels.
TexLevel* CWCreateLevel(GLContext* gc, LONG levelIndex, GLenum internalFormat, LONG width, LONG height, LONG border,
                        LONG dimension);

// Base format, internal format, component sizes and extractor of the level
// by internal format; answers the byte size of its system image (0 for an
// internal format the table does not hold).
ULONG __glSetTexLevelFormat(GLContext* gc, TextureRecord* record, TexLevel* level, LONG levelIndex,
                            GLenum internalFormat, LONG width, LONG height, LONG border);
// Sizes and formats a level that is not in a slot (a display-list level, or
// the direct path) without any system image: only its size is recorded. With
// a record, level index 0 also sets the record's maximum level.
void CreateLevelNoSIBuffers(GLContext* gc, TextureRecord* record, TexLevel* level, LONG levelIndex,
                            GLenum internalFormat, LONG width, LONG height, LONG border, LONG dimension);
// The texel-store routines of the real and of the proxy targets (declared in
// texture_objects.h): the first sizes the slot's level and (re)allocates its
// system image, which it answers; the second records sizes and formats only
// and answers null.

// Takes the slot's level out: a level no list owns loses its copies in board
// memory and, unless it is `keep`, its images and its record. The slot's
// level pointer is cleared whatever the owner.
void RemoveOldTexLevelp(GLContext* gc, TextureRecord* record, TexLevel* keep, LONG levelIndex);
// Puts a level into the slot with the level's serial number; level 0 of a
// real target is described to the pipeline and sets the record's maximum level.
void MakeNewTexLevelpCurrent(GLContext* gc, TextureRecord* record, TexLevel* level, LONG levelIndex);
// Gives the slot a level no display list owns (a private copy of a list's
// level) and seats it again, dropping its copies in board memory. False,
// with GL_OUT_OF_MEMORY recorded and the slot and the list's level as they
// were, when the copy cannot be had.
bool EnsureLPImmed(GLContext* gc, TextureRecord* record, LONG levelIndex);
// A level no list owns with copies of the level's images and its sizes,
// formats and serial number; null, with GL_OUT_OF_MEMORY recorded, when it
// cannot be had.
TexLevel* CopyListLevel(GLContext* gc, const TexLevel* level);

// The level a display-list compile of glTexImage builds and the list owns:
// sized without a system image, its board texels converted from a tight copy
// of the client image (or from `tight` when the caller has one). Null only
// when the record cannot be had.
TexLevel* CreateCWLevel(GLContext* gc, GLenum target, LONG levelIndex, GLenum internalFormat, LONG width, LONG height,
                        LONG border, LONG dimension, GLenum format, GLenum type, const GLvoid* pixels,
                        const GLubyte* tight);

// The mipmap completeness rule.
bool IsTextureConsistent(GLContext* gc, const TextureRecord* record);

// The base-2 logarithm of a float.
GLfloat Log2(GLfloat x);

// The extractors, by base format; the _B variants read a bordered image.
void __glExtractTexelL(const TextureRecord*, const TexLevel*, LONG row, LONG column, TexelRecord*);
void __glExtractTexelLA(const TextureRecord*, const TexLevel*, LONG row, LONG column, TexelRecord*);
void __glExtractTexelRGB(const TextureRecord*, const TexLevel*, LONG row, LONG column, TexelRecord*);
void __glExtractTexelRGBA(const TextureRecord*, const TexLevel*, LONG row, LONG column, TexelRecord*);
void __glExtractTexelA(const TextureRecord*, const TexLevel*, LONG row, LONG column, TexelRecord*);
void __glExtractTexelI(const TextureRecord*, const TexLevel*, LONG row, LONG column, TexelRecord*);
void __glExtractTexelL_B(const TextureRecord*, const TexLevel*, LONG row, LONG column, TexelRecord*);
void __glExtractTexelLA_B(const TextureRecord*, const TexLevel*, LONG row, LONG column, TexelRecord*);
void __glExtractTexelRGB_B(const TextureRecord*, const TexLevel*, LONG row, LONG column, TexelRecord*);
void __glExtractTexelRGBA_B(const TextureRecord*, const TexLevel*, LONG row, LONG column, TexelRecord*);
void __glExtractTexelA_B(const TextureRecord*, const TexLevel*, LONG row, LONG column, TexelRecord*);
void __glExtractTexelI_B(const TextureRecord*, const TexLevel*, LONG row, LONG column, TexelRecord*);
// Fills nothing: the extractor of a level without an image.
void extractNOP(const TextureRecord*, const TexLevel*, LONG row, LONG column, TexelRecord*);

// Provided by the board texture cache: drops every resident copy that holds
// the level and clears it from the context's current records. Weak: without
// the cache nothing holds a level.
void CW_FreeTextureLevel(GLContext* gc, TexLevel* level);
// Provided by the element conversion: a tight client image to the level's
// board texels; answers the word count, 0 on failure. Weak: without it a
// display-list level has no board texels.
ULONG CW_CreateHWLevel(GLContext* gc, TexLevel* level, GLenum format, GLenum type, const GLubyte* tight);
