// The texture name space: made with a context, joined by DrvShareLists, left
// by each context at its end.
#include "oglnt/texture_shared_state.h"

#include "oglnt/gl_context.h"
#include "oglnt/memory.h"
#include "oglnt/texture_objects.h"

// Ties the life of a name space to the contexts listed in it: contextCount and the contexts array
// grow and shrink together, and the leave that finds a count of 1 tears everything down. Joining
// does not take the joining context out of a space it already has. A context must rebind its
// default textures before it leaves, as __glFreeTextureState does, because the teardown frees
// named objects without consulting their refCount.
TextureSharedState* __glCreateTextureSharedState(GLContext* gc) {
  auto* space = static_cast<TextureSharedState*>(__glCalloc(gc, 1, sizeof(TextureSharedState)));
  if (space == nullptr) return nullptr;
  space->contexts = static_cast<GLContext**>(__glMalloc(gc, sizeof(GLContext*), __FILE__, __LINE__));
  if (space->contexts == nullptr) {
    __glFree(gc, space);
    return nullptr;
  }
  space->contexts[0] = gc;
  space->contextCount = 1;
  gc->textureShared = space;
  return space;
}

TextureSharedState* __glShareTextureSharedState1(GLContext* owner, GLContext* joining) {
  TextureSharedState* space = owner->textureShared;
  if (space == nullptr) return nullptr;
  // A second join must not raise the count, or one leave per context would never bring it down to
  // the teardown.
  for (LONG i = 0; i < space->contextCount; ++i)
    if (space->contexts[i] == joining) return space;
  const size_t count = static_cast<size_t>(space->contextCount);
  // The longer array is filled before the old one is freed, so a failed allocation leaves the
  // space intact. With two contexts it gets three slots and the joining one lands at index 2.
  auto* contexts = static_cast<GLContext**>(__glMalloc(joining, (count + 1) * sizeof(GLContext*), __FILE__, __LINE__));
  if (contexts == nullptr) return nullptr;
  for (size_t i = 0; i < count; ++i) contexts[i] = space->contexts[i];
  contexts[count] = joining;
  __glFree(owner, space->contexts);
  space->contexts = contexts;
  ++space->contextCount;
  return space;
}

void __glFreeTexObjItemState(GLContext* gc) {
  TextureSharedState* space = gc->textureShared;
  gc->textureShared = nullptr;
  if (space == nullptr) return;
  // Every occurrence of the context goes; the others close up.
  LONG kept = 0;
  for (LONG i = 0; i < space->contextCount; ++i)
    if (space->contexts[i] != gc) space->contexts[kept++] = space->contexts[i];
  for (LONG i = kept; i < space->contextCount; ++i) space->contexts[i] = nullptr;
  // Tested before the decrement: a count of 2 drops to 1 and the space lives on, while 1 falls
  // through to the teardown.
  if (space->contextCount >= 2) {
    --space->contextCount;
    return;
  }
  // The last context: every named object goes, with its levels.
  if (space->nameTable != nullptr) {
    for (ULONG b = 0; b < TEX_NAME_TABLE_BUCKETS; ++b) {
      for (TexObjItem* item = space->nameTable[b]; item != nullptr;) {
        // Read first, since the item is freed before the loop advances.
        TexObjItem* next = item->next;
        __glReleaseTextureLevels(gc, &item->object->record);
        __glFree(gc, item->object);
        __glFree(gc, item);
        item = next;
      }
    }
    __glFree(gc, space->nameTable);
  }
  for (UsedNameRange* r = space->names; r != nullptr;) {
    UsedNameRange* next = r->next;
    __glFree(gc, r);
    r = next;
  }
  __glFree(gc, space->contexts);
  __glFree(gc, space);
}
