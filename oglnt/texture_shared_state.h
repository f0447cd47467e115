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
  TextureNameRange* names;  // null when no texture name is in use
  LONG contextCount;        // the contexts using the space
};

TextureSharedState* __glCreateTextureSharedState(GLContext* gc);
// Adds gc to source's texture name space and stores it in gc.
void __glShareTextureSharedState1(GLContext* gc, GLContext* source);
// Removes gc from its space; the last context frees it.
void __glFreeTexObjItemState(GLContext* gc);
void __glInitTextureState(GLContext* gc);
void __glFreeTextureState(GLContext* gc);
