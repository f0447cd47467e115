// The least of the texture state the contexts need: the texture name space,
// shared between the contexts DrvShareLists joins.
#pragma once
#include "win32/win32_types.h"

struct GLContext;

struct TextureNameRange {
  ULONG first;
  ULONG count;
  TextureNameRange* next;
};

struct TextureSharedState {
  void* nameTable;          // null until the first texture object is made
  TextureNameRange* names;  // null when no texture name is in use
  LONG contextCount;        // the contexts sharing the space: its reference count
  GLContext** contexts;     // those contexts, contextCount of them
};

// A new space of the context's own (count 1, the contexts {gc}), stored in
// the context; null, with GL_OUT_OF_MEMORY recorded, when it cannot be had.
TextureSharedState* __glCreateTextureSharedState(GLContext* gc);
// Adds the joining context to the owner's space, unless it is there already,
// and answers the owner's space, which the caller stores in the joining
// context. When the longer contexts array cannot be had, GL_OUT_OF_MEMORY is
// recorded, the sharing stays as it was and the answer is null.
TextureSharedState* __glShareTextureSharedState1(GLContext* owner, GLContext* joining);
// Removes gc from its space; the last context frees it.
void __glFreeTexObjItemState(GLContext* gc);
void __glInitTextureState(GLContext* gc);
void __glFreeTextureState(GLContext* gc);
