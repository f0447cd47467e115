// Texture objects and names: the context's targets and default objects, the
// objects of the shared name space, binding, and the texture-name commands.
#include "oglnt/texture_objects.h"

#include <cstdint>

#include "oglnt/context_flags.h"
#include "oglnt/gl_error.h"
#include "oglnt/memory.h"
#include "oglnt/texture_shared_state.h"

// The texture image code provides these; until it is linked in no level is
// ever made, so they are not called.
void __glReleaseTexLevel(GLContext* gc, TexLevel* level) __attribute__((weak));
void __glDescribeTexLevel0(const TexLevel* level, TexLevel0Description* description) __attribute__((weak));
void* __glAllocTexLevel(GLContext* gc, TextureRecord* record, LONG levelIndex, GLenum internalFormat, LONG width,
                        LONG height, LONG border, LONG dimension) __attribute__((weak));
void* __glSetProxyTexLevel(GLContext* gc, TextureRecord* record, LONG levelIndex, GLenum internalFormat, LONG width,
                           LONG height, LONG border, LONG dimension) __attribute__((weak));

namespace {

bool rejectedInsideBegin(GLContext* gc) {
  if (!testFlag(gc, CF_IN_BEGIN)) return false;
  __glSetError(gc, GL_INVALID_OPERATION);
  return true;
}

bool isProxyIndex(LONG targetIndex) {
  return targetIndex == TEXTURE_TARGET_PROXY_1D || targetIndex == TEXTURE_TARGET_PROXY_2D;
}

// The target index of the four texture targets; -1 for any other value.
LONG targetIndexOf(GLenum target) {
  switch (target) {
    case GL_TEXTURE_1D: return TEXTURE_TARGET_1D;
    case GL_TEXTURE_2D: return TEXTURE_TARGET_2D;
    case GL_PROXY_TEXTURE_1D: return TEXTURE_TARGET_PROXY_1D;
    case GL_PROXY_TEXTURE_2D: return TEXTURE_TARGET_PROXY_2D;
    default: return -1;
  }
}

bool hasTextureTables(const GLContext* gc) {
  const TexContextState& t = gc->textureTargets;
  return t.currentRecords != nullptr && t.boundObjects != nullptr && t.defaultObjects != nullptr;
}

void freeTextureTables(GLContext* gc) {
  TexContextState& t = gc->textureTargets;
  __glFree(gc, t.currentRecords);
  __glFree(gc, t.boundObjects);
  __glFree(gc, t.defaultObjects);
  t.currentRecords = nullptr;
  t.boundObjects = nullptr;
  t.defaultObjects = nullptr;
}

// An object that lost its last reference goes, with its levels.
void freeTextureObject(GLContext* gc, TextureObject* object) {
  __glReleaseTextureLevels(gc, &object->record);
  __glFree(gc, object);
}

// Drops one reference of a named object; the last one frees it.
void dropReference(GLContext* gc, TextureObject* object) {
  const LONG was = object->refCount--;
  if (was <= 1) freeTextureObject(gc, object);
}

// Unlinks and frees the item of the name, dropping the table's reference of
// its object.
void deleteNamedItem(GLContext* gc, GLuint name) {
  TexObjItem** slot = __glLookupTexObjItem(gc, name);
  if (slot == nullptr) return;
  TexObjItem* item = *slot;
  *slot = item->next;
  TextureObject* object = item->object;
  __glFree(gc, item);
  dropReference(gc, object);
}

// A new named object for the target, entered into the name table with its
// item; answers null (GL_OUT_OF_MEMORY recorded) when the object cannot be
// had. When the table or the item cannot be had the object stays out of the
// table and only its binding will hold it.
TextureObject* makeNamedObject(GLContext* gc, LONG targetIndex, GLuint name) {
  auto* object = static_cast<TextureObject*>(__glCalloc(gc, 1, sizeof(TextureObject)));
  if (object == nullptr) return nullptr;
  __glInitPerTextureMachine(gc, targetIndex, &object->record);
  object->targetIndex = targetIndex;
  object->record.params.name = name;
  object->record.params.priority = 1.0f;
  object->refCount = 0;
  TextureSharedState* space = gc->textureShared;
  if (space->nameTable == nullptr)
    space->nameTable = static_cast<TexObjItem**>(__glCalloc(gc, TEX_NAME_TABLE_BUCKETS, sizeof(TexObjItem*)));
  if (space->nameTable == nullptr) return object;
  auto* item = static_cast<TexObjItem*>(__glCalloc(gc, 1, sizeof(TexObjItem)));
  if (item == nullptr) return object;
  TexObjItem*& bucket = space->nameTable[name % TEX_NAME_TABLE_BUCKETS];
  item->name = name;
  item->object = object;
  item->next = bucket;
  bucket = item;
  object->refCount = 1;  // the table's
  return object;
}

// Takes names [first, end) out of the used ranges: a range is shortened,
// split or removed. When the second half of a split cannot be had the range
// stays as it was (its names stay reserved).
void trimUsedRanges(GLContext* gc, uint64_t first, uint64_t end) {
  UsedNameRange** link = &gc->textureShared->names;
  while (*link != nullptr) {
    UsedNameRange* r = *link;
    const uint64_t d = r->first;
    const uint64_t c = d + r->count;
    if (d >= end) break;
    if (c <= first) {
      link = &r->next;
      continue;
    }
    const uint64_t lo = first > d ? first : d;
    const uint64_t hi = end < c ? end : c;
    if (d < lo) {
      if (c > hi) {
        auto* rest = static_cast<UsedNameRange*>(__glMalloc(gc, sizeof(UsedNameRange), __FILE__, __LINE__));
        if (rest == nullptr) return;
        rest->first = static_cast<ULONG>(hi);
        rest->count = static_cast<ULONG>(c - hi);
        rest->next = r->next;
        r->next = rest;
      }
      r->count = static_cast<ULONG>(lo - d);
      link = &r->next;
    } else if (c <= hi) {
      *link = r->next;
      __glFree(gc, r);
    } else {
      r->first = static_cast<ULONG>(hi);
      r->count = static_cast<ULONG>(c - hi);
      link = &r->next;
    }
  }
}

}  // namespace

void __glInitPerTextureMachine(GLContext* gc, LONG targetIndex, TextureRecord* record) {
  record->context = gc;
  __glInitTexParamDefaults(&record->params);
  record->dimension = (targetIndex == TEXTURE_TARGET_1D || targetIndex == TEXTURE_TARGET_PROXY_1D) ? 1 : 2;
  record->texelStore = isProxyIndex(targetIndex) ? &__glSetProxyTexLevel : &__glAllocTexLevel;
  for (TexLevelSlot& slot : record->levels) slot.level = nullptr;
}

void __glInitTextureState(GLContext* gc) {
  gc->textureShared = nullptr;
  gc->textureLevelCount = TEXTURE_LEVEL_COUNT;
  // The environment first: a context whose tables cannot be had still has
  // its defaults.
  __glInitTextureEnvironment(gc);
  TexContextState& t = gc->textureTargets;
  t.currentRecords = static_cast<TextureRecord**>(__glCalloc(gc, TEXTURE_TARGET_COUNT, sizeof(TextureRecord*)));
  t.boundObjects = static_cast<TextureObject**>(__glCalloc(gc, TEXTURE_TARGET_COUNT, sizeof(TextureObject*)));
  t.defaultObjects = static_cast<TextureObject*>(__glCalloc(gc, TEXTURE_TARGET_COUNT, sizeof(TextureObject)));
  if (!hasTextureTables(gc)) {
    freeTextureTables(gc);
    return;
  }
  for (LONG i = 0; i < TEXTURE_TARGET_COUNT; ++i) {
    TextureObject& d = t.defaultObjects[i];
    d.refCount = 1;
    d.targetIndex = i;
    __glInitPerTextureMachine(gc, i, &d.record);
    t.currentRecords[i] = &d.record;
    t.boundObjects[i] = &d;
    t.params[i] = d.record.params;
  }
}

void __glFreeTextureState(GLContext* gc) {
  TexContextState& t = gc->textureTargets;
  if (hasTextureTables(gc)) {
    for (LONG i = 0; i < TEXTURE_TARGET_COUNT; ++i) {
      __glBindTexture(gc, i, 0);
      __glReleaseTextureLevels(gc, &t.defaultObjects[i].record);
    }
  }
  __glFreeTexObjItemState(gc);
  gc->textureShared = nullptr;
  freeTextureTables(gc);
}

void __glReleaseTextureLevels(GLContext* gc, TextureRecord* record) {
  for (TexLevelSlot& slot : record->levels) {
    if (slot.level == nullptr) continue;
    if (&__glReleaseTexLevel != nullptr) __glReleaseTexLevel(gc, slot.level);
    slot.level = nullptr;
  }
}

TexObjItem** __glLookupTexObjItem(GLContext* gc, GLuint name) {
  TextureSharedState* space = gc->textureShared;
  if (space == nullptr || space->nameTable == nullptr) return nullptr;
  TexObjItem** bucket = &space->nameTable[name % TEX_NAME_TABLE_BUCKETS];
  for (TexObjItem** link = bucket; *link != nullptr; link = &(*link)->next) {
    TexObjItem* item = *link;
    if (item->name != name) continue;
    if (link != bucket) {
      *link = item->next;
      item->next = *bucket;
      *bucket = item;
    }
    return bucket;
  }
  return nullptr;
}

void __glBindTexture(GLContext* gc, LONG targetIndex, GLuint name) {
  if (gc->textureShared == nullptr || !hasTextureTables(gc)) return;
  TexContextState& t = gc->textureTargets;
  TextureObject* object;
  if (name == 0) {
    object = &t.defaultObjects[targetIndex];
  } else {
    TexObjItem** slot = __glLookupTexObjItem(gc, name);
    if (slot != nullptr) {
      object = (*slot)->object;
      if (object->targetIndex != targetIndex) {
        __glSetError(gc, GL_INVALID_OPERATION);
        return;
      }
    } else {
      object = makeNamedObject(gc, targetIndex, name);
      if (object == nullptr) return;
    }
    ++object->refCount;  // the binding's
  }
  TextureObject* previous = t.boundObjects[targetIndex];
  // A texture whose level 0 is defined describes it to the pipeline; any new
  // binding has the next glBegin program the board's texture state again.
  TexLevel* level0 = object->record.levels[0].level;
  if (level0 != nullptr && targetIndex < TEXTURE_TARGETS_REAL && &__glDescribeTexLevel0 != nullptr) {
    __glDescribeTexLevel0(level0, &t.level0[targetIndex]);
    t.level0[targetIndex].level = 0;
  }
  if (level0 != nullptr || object != previous) gc->changeFlags |= CHANGE_TEXTURE_CURRENT | CHANGE_TEXTURE_PARAMS;
  // The switch: the working copy goes back into the record it leaves.
  t.currentRecords[targetIndex]->params = t.params[targetIndex];
  t.currentRecords[targetIndex] = &object->record;
  t.boundObjects[targetIndex] = object;
  if (previous->record.params.name != 0) dropReference(gc, previous);
  t.params[targetIndex] = object->record.params;
}

void DeleteTexObjItemRangeTS(GLContext* gc, GLuint first, GLuint count) {
  if (gc->textureShared == nullptr || count == 0) return;
  const uint64_t end = uint64_t{first} + count;
  for (uint64_t name = first; name < end; ++name) deleteNamedItem(gc, static_cast<GLuint>(name));
  trimUsedRanges(gc, first, end);
}

TextureRecord* __glLookUpTexture(GLContext* gc, GLenum target) {
  const LONG i = targetIndexOf(target);
  if (i < 0 || gc->textureTargets.currentRecords == nullptr) return nullptr;
  return gc->textureTargets.currentRecords[i];
}

TextureObject* __glLookUpTextureObject(GLContext* gc, GLenum target) {
  const LONG i = targetIndexOf(target);
  if (i < 0 || gc->textureTargets.boundObjects == nullptr) return nullptr;
  return gc->textureTargets.boundObjects[i];
}

GLuint* __glLookUpTextureTexobjs(GLContext* gc, GLenum target) {
  const LONG i = targetIndexOf(target);
  return i < 0 ? nullptr : &gc->textureTargets.params[i].name;
}

namespace {
GLint texGenSize(GLenum pname) {
  switch (pname) {
    case GL_TEXTURE_GEN_MODE: return 1;
    case GL_OBJECT_PLANE:
    case GL_EYE_PLANE: return 4;
    default: return TEXGEN_SIZE_UNKNOWN;
  }
}
}  // namespace

GLint __glTexGendv_size(GLenum pname) { return texGenSize(pname); }
GLint __glTexGenfv_size(GLenum pname) { return texGenSize(pname); }
GLint __glTexGeniv_size(GLenum pname) { return texGenSize(pname); }

// ---------------------------------------------------------------------------
// The command bodies.

void __glim_GenTexturesTS(GLContext* gc, GLsizei n, GLuint* textures) {
  if (rejectedInsideBegin(gc)) return;
  if (n < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  TextureSharedState* space = gc->textureShared;
  if (n == 0 || space == nullptr) return;
  const ULONG count = static_cast<ULONG>(n);
  ULONG b;
  if (space->names == nullptr) {
    auto* r = static_cast<UsedNameRange*>(__glMalloc(gc, sizeof(UsedNameRange), __FILE__, __LINE__));
    if (r == nullptr) return;
    *r = UsedNameRange{nullptr, 1, count};
    space->names = r;
    b = 1;
  } else {
    // The first gap after a range that holds all n names; names below the
    // first range are not handed out again.
    UsedNameRange* r = space->names;
    b = r->first + r->count;
    for (;;) {
      const ULONG c = b + count;
      if (static_cast<LONG>(c - 1) < 0) return;  // past the largest positive name: none
      UsedNameRange* next = r->next;
      if (next == nullptr || c < next->first) {
        r->count += count;
        break;
      }
      if (c == next->first) {
        r->count += count + next->count;
        r->next = next->next;
        __glFree(gc, next);
        break;
      }
      r = next;
      b = r->first + r->count;
    }
  }
  for (ULONG i = 0; i < count; ++i) textures[i] = b + i;
}

void __glim_DeleteTexturesTS(GLContext* gc, GLsizei n, const GLuint* textures) {
  if (rejectedInsideBegin(gc)) return;
  if (n < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  // Consecutive names are deleted as one run.
  bool open = false;
  GLuint start = 0, count = 0;
  for (GLsizei i = 0; i < n; ++i) {
    const GLuint name = textures[i];
    if (name == 0) {
      if (open) DeleteTexObjItemRangeTS(gc, start, count);
      open = false;
      continue;
    }
    // A bound texture of that name gives way to the default of its target.
    if (hasTextureTables(gc)) {
      for (LONG t = 0; t < TEXTURE_TARGET_COUNT; ++t) {
        if (gc->textureTargets.boundObjects[t]->record.params.name != name) continue;
        __glBindTexture(gc, t, 0);
        break;
      }
    }
    if (open && name == start + count) {
      ++count;
      continue;
    }
    if (open) DeleteTexObjItemRangeTS(gc, start, count);
    open = true;
    start = name;
    count = 1;
  }
  if (open) DeleteTexObjItemRangeTS(gc, start, count);
}

void __glim_BindTextureTS(GLContext* gc, GLenum target, GLuint texture) {
  if (rejectedInsideBegin(gc)) return;
  if (target != GL_TEXTURE_1D && target != GL_TEXTURE_2D) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  __glBindTexture(gc, targetIndexOf(target), texture);
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
}

void __glim_PrioritizeTexturesTS(GLContext* gc, GLsizei n, const GLuint* textures, const GLclampf* priorities) {
  if (rejectedInsideBegin(gc)) return;
  if (n < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  for (GLsizei i = 0; i < n; ++i) {
    if (textures[i] == 0) continue;
    TexObjItem** slot = __glLookupTexObjItem(gc, textures[i]);
    if (slot == nullptr) continue;
    TextureObject* object = (*slot)->object;
    // Anything that does not compare as 0 or more (a NaN too) becomes 0.
    GLfloat p = priorities[i];
    if (!(p >= 0.0f)) p = 0.0f;
    if (p > 1.0f) p = 1.0f;
    object->record.params.priority = p;
    if (!hasTextureTables(gc)) continue;
    for (LONG t = 0; t < TEXTURE_TARGET_COUNT; ++t)
      if (gc->textureTargets.boundObjects[t] == object) gc->textureTargets.params[t].priority = p;
  }
}

GLboolean __glim_IsTextureTS(GLContext* gc, GLuint texture) {
  if (rejectedInsideBegin(gc)) return GL_FALSE;
  if (texture == 0) return GL_FALSE;
  return __glLookupTexObjItem(gc, texture) != nullptr ? GL_TRUE : GL_FALSE;
}
