// The release of the texture levels a display list owns, when the list is
// deleted, redefined or released with its name space.
//
// A level still seated in a texture slot (of a default texture of any
// context sharing the texture names, or of a named texture) outlives its
// list: the first slot that holds it takes it over as a level of its own,
// and every further slot gets a private copy, so that each texture frees
// exactly the level it holds. A level no slot holds goes now, with its
// copies in board memory.
#include <cstring>

#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/list_memory.h"
#include "oglnt/memory.h"
#include "oglnt/texture_levels.h"
#include "oglnt/texture_objects.h"
#include "oglnt/texture_shared_state.h"

// The board texture cache comes in another source; without it nothing holds
// a copy of a level in board memory.
void CW_FreeTextureLevel(GLContext* gc, TexLevel* level) __attribute__((weak));

namespace {

// What the walk over the slots found of one level.
struct LevelHolders {
  TexLevel* level;
  TexLevelSlot* first;  // the slot that takes the level over; null while none holds it
};

// The slots of one record: the first holder is noted, every later one is
// given a copy (an empty slot when no copy can be had).
void visitRecord(GLContext* gc, TextureRecord& record, LevelHolders& h) {
  for (LONG i = 0; i < gc->textureLevelCount && i < TEXTURE_LEVEL_COUNT; ++i) {
    TexLevelSlot& slot = record.levels[i];
    if (slot.level != h.level) continue;
    if (h.first == nullptr) {
      h.first = &slot;
      continue;
    }
    slot.level = CopyListLevel(gc, h.level);
    gc->changeFlags |= CHANGE_TEXTURE_CURRENT;
  }
}

// Every texture record that can hold a level: the default objects of each
// context that shares the texture names (the current records are those or
// named objects), then the named objects.
void visitTextures(GLContext* gc, LevelHolders& h) {
  TextureSharedState* space = gc->textureShared;
  GLContext* const* contexts = space != nullptr ? space->contexts : &gc;
  const LONG count = space != nullptr ? space->contextCount : 1;
  for (LONG c = 0; c < count; ++c) {
    GLContext* holder = contexts[c];
    if (holder == nullptr || holder->textureTargets.defaultObjects == nullptr) continue;
    for (LONG t = 0; t < TEXTURE_TARGET_COUNT; ++t) visitRecord(gc, holder->textureTargets.defaultObjects[t].record, h);
  }
  if (space == nullptr || space->nameTable == nullptr) return;
  for (ULONG b = 0; b < TEX_NAME_TABLE_BUCKETS; ++b)
    for (TexObjItem* item = space->nameTable[b]; item != nullptr; item = item->next)
      if (item->object != nullptr) visitRecord(gc, item->object->record, h);
}

}  // namespace

void listFreeOwnedLevels(GLContext* gc, ListHeader* header) {
  for (TexLevel* level = header->ownedLevels; level != nullptr;) {
    TexLevel* const next = level->nextOwned;
    LevelHolders h{level, nullptr};
    visitTextures(gc, h);
    if (h.first != nullptr) {
      level->owningList = nullptr;
      level->nextOwned = nullptr;
    } else {
      if (&CW_FreeTextureLevel != nullptr) CW_FreeTextureLevel(gc, level);
      __glFree(gc, level->boardTexels);
      __glFree(gc, level->systemImage);
      __glFree(gc, level);
    }
    level = next;
  }
  header->ownedLevels = nullptr;
}
