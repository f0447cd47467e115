// The texture objects of a context: the four targets with the record and the
// object bound to each, the context's default objects, the objects named in
// the shared texture name space, and the bodies of glGenTextures,
// glDeleteTextures, glBindTexture, glPrioritizeTextures and glIsTexture. A
// bind writes the context's working parameter copy of its target back into
// the record it leaves and loads the copy from the record it enters, so
// glTexParameter and glGetTexParameter always work on the copy.
#pragma once
#include "GL/gl.h"
#include "oglnt/gl_context.h"
#include "oglnt/texture_state.h"
#include "win32/win32_types.h"

struct TexLevel;  // one mip level with its images; the texture image code owns it

// One level slot of a texture: the level and, in the board-texture cache's
// copies, where it lies in board memory. In a TextureRecord the in-use word
// and the board address stay 0.
struct TexLevelSlot {
  TexLevel* level;    // null while the level is not defined
  ULONG inUse;        // 1 in a cache entry's slots that hold a resident level
  ULONG boardAddress; // the level's texture-memory address word
  ULONG serial;       // the level's serial number when it was made current
};
#if defined(__i386__)
static_assert(sizeof(TexLevelSlot) == 16);
#endif

// The routine that sizes a level of the record and answers its system image:
// by target, one that allocates the image (the real targets) or one that only
// records the sizes (the proxy targets).
using TexelStoreProc = void* (*)(GLContext* gc, TextureRecord* record, LONG levelIndex, GLenum internalFormat,
                                 LONG width, LONG height, LONG border, LONG dimension);

// What the driver keeps of a texture. The parameter words are those of the
// context's working copy, in the same order, so that a bind exchanges them
// as one block.
struct TextureRecord {
  GLContext* context;  // the context that made the record
  TexParamCopy params;
  TexLevelSlot levels[TEXTURE_LEVEL_COUNT];
  LONG dimension;  // 1 for the 1-D targets, 2 for the 2-D targets
  LONG maxLevel;   // the larger base-2 logarithm of level 0's sizes without border
  TexelStoreProc texelStore;
};
#if defined(__i386__)
static_assert(sizeof(TextureRecord) == 4 + 13 * 4 + TEXTURE_LEVEL_COUNT * 16 + 3 * 4);
#endif

// A GL texture object, or one of a context's four default objects.
struct TextureObject {
  // One for the name table's item and one for each binding in any context of
  // the share group; a default object keeps 1.
  LONG refCount;
  LONG targetIndex;  // TextureTargetIndex, fixed when the object is made
  TextureRecord record;
};

// An entry of the name table: the bucket chain of name mod TEX_NAME_TABLE_BUCKETS.
struct TexObjItem {
  GLuint name;
  TexObjItem* next;
  TextureObject* object;
};
constexpr ULONG TEX_NAME_TABLE_BUCKETS = 8320;

// The answer of the parameter-count lookups for a name no glTexGen takes: the
// negated GL_INVALID_ENUM.
constexpr GLint TEXGEN_SIZE_UNKNOWN = -static_cast<GLint>(GL_INVALID_ENUM);

// The defaults of a new texture's record for the target: this context, the
// default parameters, the dimension and texel-store routine of the target,
// no levels.
void __glInitPerTextureMachine(GLContext* gc, LONG targetIndex, TextureRecord* record);
// The context's texture tables and default objects, the defaults bound and
// their parameters loaded into the working copies, and the texture
// environment at its defaults. Without memory for the tables they stay null
// and GL_OUT_OF_MEMORY is recorded.
void __glInitTextureState(GLContext* gc);
// Context end: the defaults bound again (the named objects lose this
// context's bindings), the default objects' levels released, the name space
// left, the tables freed.
void __glFreeTextureState(GLContext* gc);

// The bucket slot that now holds the named object's item (moved to the front
// of its bucket), or null when the name has no object.
TexObjItem** __glLookupTexObjItem(GLContext* gc, GLuint name);
// Binds the named object (0: the context's default) to the target index,
// making the object at the first bind of its name.
void __glBindTexture(GLContext* gc, LONG targetIndex, GLuint name);
// Deletes the objects of names first to first + count - 1 and takes the
// names out of the used ranges.
void DeleteTexObjItemRangeTS(GLContext* gc, GLuint first, GLuint count);
// Releases every level of the record, leaving its slots empty.
void __glReleaseTextureLevels(GLContext* gc, TextureRecord* record);

// The current record, the bound object, and the name and priority words of
// the working copy of GL_TEXTURE_1D, GL_TEXTURE_2D, GL_PROXY_TEXTURE_1D or
// GL_PROXY_TEXTURE_2D; null for any other target (and the first two while the
// context has no texture tables).
TextureRecord* __glLookUpTexture(GLContext* gc, GLenum target);
TextureObject* __glLookUpTextureObject(GLContext* gc, GLenum target);
// The name word; the priority word follows it.
GLuint* __glLookUpTextureTexobjs(GLContext* gc, GLenum target);

// The number of values glTexGen takes for the name.
GLint __glTexGendv_size(GLenum pname);
GLint __glTexGenfv_size(GLenum pname);
GLint __glTexGeniv_size(GLenum pname);

// Provided by the texture image code: releases one level taken out of a
// texture's slot (a level a display list owns is only unhooked; any other
// goes with its images and its copies in board memory), and describes level 0
// as a bind copies it into the context.
void __glReleaseTexLevel(GLContext* gc, TexLevel* level);
void __glDescribeTexLevel0(const TexLevel* level, TexLevel0Description* description);
// The texel-store routines of the real and of the proxy targets.
void* __glAllocTexLevel(GLContext* gc, TextureRecord* record, LONG levelIndex, GLenum internalFormat, LONG width,
                        LONG height, LONG border, LONG dimension);
void* __glSetProxyTexLevel(GLContext* gc, TextureRecord* record, LONG levelIndex, GLenum internalFormat, LONG width,
                           LONG height, LONG border, LONG dimension);
