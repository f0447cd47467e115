// Texture residency: the board texture cache, the texture pass at primitive
// begin, eviction, and the download of a texture's levels.
#include "oglnt/kel/texture_residency.h"

#include "GL/gl.h"
#include "oglnt/context_dma.h"
#include "oglnt/context_flags.h"
#include "oglnt/device_procs.h"
#include "oglnt/escape.h"
#include "oglnt/escape_records.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/kel/k1a/texel_layout.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/memory.h"
#include "oglnt/render_conditions.h"
#include "oglnt/texture_levels.h"
#include "oglnt/zira/software_texturing_state.h"
#include "oglnt/zira/validation_slots.h"

namespace {

// The texture pass runs in validation when a texture was bound, a level made
// current, or texturing or a texture parameter changed.
[[maybe_unused]] const bool sResidencySlotFilled =
    (gValidationSlots.processTextureState = &warpfProcessTextureState, true);

TexCacheEntry*& cacheHead(ListSharedState* space) { return space->texCacheHead; }

// Takes the entry out of the space's list; an entry that is not in it is
// left alone.
void unlink(ListSharedState* space, TexCacheEntry* entry) {
  if (space == nullptr) return;
  for (TexCacheEntry** link = &cacheHead(space); *link != nullptr; link = &(*link)->next)
    if (*link == entry) {
      *link = entry->next;
      entry->next = nullptr;
      return;
    }
}

// Gives the board memory back, takes the entry out of the space's list and
// frees it.
void freeEntry(GLContext* gc, ListSharedState* space, TexCacheEntry* entry) {
  if (entry->resident & TEX_CACHE_RESIDENT) {
    TexAllocRequest grant{entry->handle, entry->baseAddress, entry->packedSize, entry->extraWord};
    cwKelTexAlloc(gc, TEX_ALLOC_FREE, &grant);
    entry->resident &= ~TEX_CACHE_RESIDENT;
  }
  unlink(space, entry);
  __glFree(gc, entry);
}

// A request for a rectangle of the size.
TexAllocRequest allocation(TexAddrWord size) { return TexAllocRequest{0, TEXTURE_MEMORY_NO_ROOM, size, 0}; }

bool minifiesWithoutMipmaps(GLenum filter) { return filter == GL_NEAREST || filter == GL_LINEAR; }

// The levels an entry of the record holds: the base level alone under a
// filter without mipmaps, else the whole chain.
LONG levelsHeld(const TextureRecord* record, GLenum minFilter) {
  LONG levelCount = minifiesWithoutMipmaps(minFilter) ? 1 : record->maxLevel + 1;
  if (levelCount < 1) levelCount = 1;
  if (levelCount > TEXTURE_LEVEL_COUNT) levelCount = TEXTURE_LEVEL_COUNT;
  return levelCount;
}

// The link to the entry that holds the record's first levels as they are
// now, or null.
TexCacheEntry** findEntry(TexCacheEntry** head, const TextureRecord* record, LONG levelCount) {
  if (levelCount > TEXTURE_LEVEL_COUNT) levelCount = TEXTURE_LEVEL_COUNT;
  for (TexCacheEntry** link = head; *link != nullptr; link = &(*link)->next) {
    const TexCacheEntry* e = *link;
    if (e->dimension != record->dimension || e->maxLevel != record->maxLevel) continue;
    bool same = true;
    for (LONG i = 0; i < levelCount && same; ++i)
      same = e->levels[i].level == record->levels[i].level && e->levels[i].serial == record->levels[i].serial;
    if (same) return link;
  }
  return nullptr;
}

void unusable(GLContext* gc) {
  setFlag(gc, CF_TEXTURE_UNUSABLE);
  cw_clear_render_info(gc, RENDER_COND_TEXTURE, CLASSES_ALL);
}

// Sends every level that has board texels to its place. A level whose
// texels are fewer than its place holds (an image that failed to convert
// whole) keeps its place and is not sent: the display driver would read past
// them.
void downloadLevels(const TexCacheEntry* entry, LONG levelCount) {
  for (LONG i = 0; i < levelCount; ++i) {
    const TexLevelSlot& slot = entry->levels[i];
    const TexLevel* level = slot.level;
    if (level == nullptr || level->boardTexels == nullptr) continue;
    TextureDownloadEscape in{};
    in.boardAddress = slot.boardAddress;
    in.widthWords = cw_tex_calc_size_u(&slot);
    in.heightRows = cw_tex_calc_size_v(&slot);
    in.border = static_cast<ULONG>(level->border);
    in.texels = reinterpret_cast<ULONG_PTR>(level->boardTexels);
    const unsigned long long bytes = 4ull * in.widthWords * in.heightRows;
    if (bytes == 0 || bytes > level->boardTexelBytes) continue;
    if (kelfAllocSharedTextureBuffer(&in) == 0) continue;
    oglSendSubFunction(OGLESC_DOWNLOAD_TEXTURE_LEVEL, nullptr, in);
    kelfFreeSharedBuffer();
  }
}

// The eviction candidates of one pass: entries of this frame or of older
// ones, of exactly the needed size or larger in both fields. Among older
// entries the one with the smallest stamp, the one nearer the tail among
// equal stamps; among this frame's the first from the head.
TexCacheEntry* candidate(TexCacheEntry* head, ULONG frame, TexAddrWord needed, bool thisFrame, bool exact) {
  TexCacheEntry* best = nullptr;
  for (TexCacheEntry* e = head; e != nullptr; e = e->next) {
    if ((e->lastUse == frame) != thisFrame) continue;
    const bool fits = exact ? cw_tex_area_equal(e->packedSize, needed) : cw_tex_area_less_than(needed, e->packedSize);
    if (!fits) continue;
    if (thisFrame) return e;
    if (best == nullptr || e->lastUse <= best->lastUse) best = e;
  }
  return best;
}

}  // namespace

TexCacheEntry* CW_FindCachedTexture(GLContext* gc, const TextureRecord* record, LONG levelCount) {
  ListSharedState* space = gc->dl.listShared;
  if (space == nullptr || record == nullptr) return nullptr;
  TexCacheEntry** link = findEntry(&cacheHead(space), record, levelCount);
  if (link == nullptr) return nullptr;
  TexCacheEntry* e = *link;
  if (link != &cacheHead(space)) {
    *link = e->next;
    e->next = cacheHead(space);
    cacheHead(space) = e;
  }
  return e;
}

GLboolean CW_IsTextureResident(GLContext* gc, const TextureRecord* record, GLenum minFilter) {
  ListSharedState* space = gc->dl.listShared;
  if (space == nullptr || record == nullptr || record->levels[0].level == nullptr) return GL_FALSE;
  return findEntry(&cacheHead(space), record, levelsHeld(record, minFilter)) != nullptr ? GL_TRUE : GL_FALSE;
}

void kelfClearTexCache(GLContext* gc, const TexAllocRequest* request) {
  ListSharedState* space = gc->dl.listShared;
  if (space == nullptr) return;
  const TexAddrWord needed = request->packedSize;
  const ULONG frame = gc->frameCounter;
  const struct {
    bool thisFrame, exact;
  } passes[] = {{false, true}, {false, false}, {true, true}, {true, false}};
  for (const auto& pass : passes) {
    if (TexCacheEntry* e = candidate(cacheHead(space), frame, needed, pass.thisFrame, pass.exact)) {
      CW_FreeTexture(gc, e);
      return;
    }
  }
  while (cacheHead(space) != nullptr) CW_FreeTexture(gc, cacheHead(space));
}

void CW_FreeTexture(GLContext* gc, TexCacheEntry* entry) {
  if (entry == nullptr) return;
  freeEntry(gc, gc->dl.listShared, entry);
}

void CW_FreeTextureLevel(GLContext* gc, TexLevel* level) {
  ListSharedState* space = gc->dl.listShared;
  if (space == nullptr || level == nullptr) return;
  for (TexCacheEntry* e = cacheHead(space); e != nullptr;) {
    bool holds = false;
    const LONG last = e->maxLevel < TEXTURE_LEVEL_COUNT ? e->maxLevel : TEXTURE_LEVEL_COUNT - 1;
    for (LONG i = 0; i <= last && !holds; ++i) holds = e->levels[i].level == level;
    if (!holds) {
      e = e->next;
      continue;
    }
    CW_FreeTexture(gc, e);
    e = cacheHead(space);
  }
  TextureRecord** current = gc->textureTargets.currentRecords;
  if (current == nullptr) return;
  for (int t = 0; t < TEXTURE_TARGET_COUNT; ++t) {
    if (current[t] == nullptr) continue;
    for (TexLevelSlot& slot : current[t]->levels)
      if (slot.level == level) slot.level = nullptr;
  }
}

void CW_FreeTextureCache(GLContext* gc, ListSharedState* space) {
  if (space == nullptr) return;
  while (cacheHead(space) != nullptr) freeEntry(gc, space, cacheHead(space));
}

void warpfProcessTextureState(GLContext* gc) {
  if (!testFlag(gc, CF_TEXTURING_ACTIVE)) return;
  const int target = testFlag(gc, CF_TEXTURE_2D) ? TEXTURE_TARGET_2D : TEXTURE_TARGET_1D;
  TexContextState& t = gc->textureTargets;
  TextureRecord* record = t.currentRecords != nullptr ? t.currentRecords[target] : nullptr;
  TexParamCopy* params = &t.params[target];
  __CW_CurrentTexture(record, params);

  clearFlag(gc, CF_TEXTURE_UNUSABLE);
  const TexLevel* base = record != nullptr ? record->levels[0].level : nullptr;
  // Without a list name space there is no cache to keep the texture in.
  if (!IsTextureConsistent(gc, record) || base->width == 0 || base->height == 0 || gc->dl.listShared == nullptr) {
    unusable(gc);
    return;
  }
  const LONG levelCount = levelsHeld(record, params->minFilter);

  TexCacheEntry* entry = CW_FindCachedTexture(gc, record, levelCount);
  if (entry != nullptr) {
    cw_clear_render_info(gc, RENDER_COND_TEXTURE, CLASSES_ALL);
  } else {
    // Nothing queued or in the pending buffer may still draw with a texture
    // that eviction frees.
    contextFlushDma(gc, FLUSH_ORDINARY);
    const TexAddrWord size = cw_compute_tex_size(record, levelCount);
    TexAllocRequest grant = allocation(size);
    cwKelTexAlloc(gc, TEX_ALLOC_ALLOCATE, &grant);
    if (grant.boardAddress == TEXTURE_MEMORY_NO_ROOM) {
      // The reply overwrote the request: ask again for the chain's size.
      const TexAllocRequest wanted = allocation(size);
      kelfClearTexCache(gc, &wanted);
      grant = wanted;
      cwKelTexAlloc(gc, TEX_ALLOC_ALLOCATE, &grant);
      if (grant.boardAddress == TEXTURE_MEMORY_NO_ROOM) {
        unusable(gc);
        return;
      }
    }
    entry = static_cast<TexCacheEntry*>(__glCalloc(gc, 1, sizeof(TexCacheEntry)));
    if (entry == nullptr) {
      setFlag(gc, CF_TEXTURE_UNUSABLE);
      cwKelTexAlloc(gc, TEX_ALLOC_FREE, &grant);
      cw_set_render_info(gc, RENDER_COND_TEXTURE, CLASSES_ALL);
      return;
    }
    entry->owner = gc;
    entry->handle = grant.handle;
    entry->baseAddress = grant.boardAddress;
    entry->packedSize = grant.packedSize;
    entry->extraWord = grant.extraWord;
    entry->dimension = record->dimension;
    entry->maxLevel = record->maxLevel;
    entry->resident = TEX_CACHE_RESIDENT;
    for (LONG i = 0; i < levelCount; ++i) {
      entry->levels[i].level = record->levels[i].level;
      entry->levels[i].inUse = 1;
      entry->levels[i].serial = record->levels[i].serial;
    }
    cw_compute_tex_level_addr(entry->levels, levelCount, entry->baseAddress, size);
    downloadLevels(entry, levelCount);
    cw_clear_render_info(gc, RENDER_COND_TEXTURE, CLASSES_ALL);
    entry->next = cacheHead(gc->dl.listShared);
    cacheHead(gc->dl.listShared) = entry;
  }

  entry->lastUse = gc->frameCounter;
  ULONG addresses[TEXTURE_LEVEL_COUNT];
  for (LONG i = 0; i < levelCount; ++i) addresses[i] = entry->levels[i].boardAddress;
  if (gc->frameBuffer != nullptr) KelSetMipMapBaseLevels(gc->frameBuffer, addresses, static_cast<ULONG>(levelCount));
}
