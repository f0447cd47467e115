// The texture name space, as far as the contexts need it.
#include "oglnt/texture_shared_state.h"

#include "oglnt/gl_context.h"
#include "oglnt/memory.h"

TextureSharedState* __glCreateTextureSharedState(GLContext* gc) {
  auto* space = static_cast<TextureSharedState*>(__glCalloc(gc, 1, sizeof(TextureSharedState)));
  if (space == nullptr) return nullptr;
  space->contextCount = 1;
  gc->textureShared = space;
  return space;
}

void __glShareTextureSharedState1(GLContext* gc, GLContext* source) {
  TextureSharedState* space = source->textureShared;
  if (space == nullptr) return;
  ++space->contextCount;
  gc->textureShared = space;
}

void __glFreeTexObjItemState(GLContext* gc) {
  TextureSharedState* space = gc->textureShared;
  gc->textureShared = nullptr;
  if (space == nullptr) return;
  if (--space->contextCount > 0) return;
  for (TextureNameRange* r = space->names; r != nullptr;) {
    TextureNameRange* next = r->next;
    __glFree(gc, r);
    r = next;
  }
  __glFree(gc, space);
}

void __glInitTextureState(GLContext* gc) { gc->textureLevelCount = TEXTURE_LEVEL_COUNT; }

void __glFreeTextureState(GLContext* gc) { __glFreeTexObjItemState(gc); }
