// Texture residency: the cache of textures held in board texture memory, and
// the texture pass that runs when a primitive begins after a state change.
// The pass finds the current texture in the cache or allocates a rectangle of
// board memory for it (evicting an older texture when the memory is full),
// downloads every level into it and hands the level addresses to the
// frame-buffer object.
//
// The cache belongs to the list name space of a share group: every context
// that shares display lists uses every entry. Its list runs from the most
// recently used entry to the least; entries found by a lookup move to the
// head. An entry stays resident until it is freed, by eviction or because one
// of its levels was replaced or released.
#pragma once
#include "oglnt/kel/board_texture_memory.h"
#include "oglnt/texture_objects.h"
#include "win32/win32_types.h"

struct GLContext;
struct ListSharedState;
struct TexLevel;

constexpr ULONG TEX_CACHE_RESIDENT = 0x1;  // resident flag: the board memory is held

// One texture resident in board memory.
struct TexCacheEntry {
  GLContext* owner;  // the context that made it resident
  // Level pointer, in-use word 1, board address and change serial of each
  // resident level; the slots past the resident level count are null.
  TexLevelSlot levels[TEXTURE_LEVEL_COUNT];
  LONG dimension;  // 1 or 2, from the texture record
  LONG maxLevel;   // from the texture record
  ULONG handle;    // the display driver's handle of the grant
  TexAddrWord packedSize;  // the size granted
  ULONG lastUse;           // the context's frame counter when the entry was last made current
  ULONG extraWord;         // the grant's extra word, given back when freeing
  TexCacheEntry* next;
  ULONG resident;          // TEX_CACHE_RESIDENT while the board memory is held
  TexAddrWord baseAddress;  // where the granted rectangle lies
};

// Makes the current texture of the enabled target resident and programs the
// level addresses; marks the texture unusable on the board (without a GL
// error) when it is inconsistent or no board memory can be had.
void warpfProcessTextureState(GLContext* gc);
// The entry that holds the record's first `levelCount` levels as they are
// now, moved to the head of the cache list; null when none does.
TexCacheEntry* CW_FindCachedTexture(GLContext* gc, const TextureRecord* record, LONG levelCount);
// GL_TRUE while an entry holds the levels the record needs under the
// minification filter, as they are now; the cache order stays as it is.
GLboolean CW_IsTextureResident(GLContext* gc, const TextureRecord* record, GLenum minFilter);
// Frees the one entry that best makes room for the request's packed size, or
// every entry when none fits.
void kelfClearTexCache(GLContext* gc, const TexAllocRequest* request);
// Gives the entry's board memory back, takes it out of the cache list and
// frees it.
void CW_FreeTexture(GLContext* gc, TexCacheEntry* entry);
// Frees every entry that holds the level, and clears the level from the
// context's current texture records.
void CW_FreeTextureLevel(GLContext* gc, TexLevel* level);

// Frees every entry of a list name space's cache with its board memory: the
// space is going away, or a context leaves it for another's.
void CW_FreeTextureCache(GLContext* gc, ListSharedState* space);
