// The texture name space, shared between the contexts DrvShareLists joins:
// the table of named texture objects, the names glGenTextures has handed out,
// and the contexts that share the space.
#pragma once
#include "oglnt/used_name_range.h"
#include "win32/win32_types.h"

struct GLContext;
struct TexObjItem;

struct TextureSharedState {
  TexObjItem** nameTable;  // TEX_NAME_TABLE_BUCKETS bucket heads; null until the first texture object is made
  UsedNameRange* names;    // ascending; null when no texture name is in use
  LONG contextCount;       // the contexts sharing the space: its reference count
  GLContext** contexts;    // those contexts, contextCount of them
};

// A new space of the context's own (count 1, the contexts {gc}), stored in
// the context; null, with GL_OUT_OF_MEMORY recorded, when it cannot be had.
TextureSharedState* __glCreateTextureSharedState(GLContext* gc);
// Adds the joining context to the owner's space, unless it is there already,
// and answers the owner's space, which the caller stores in the joining
// context. When the longer contexts array cannot be had, GL_OUT_OF_MEMORY is
// recorded, the sharing stays as it was and the answer is null.
TextureSharedState* __glShareTextureSharedState1(GLContext* owner, GLContext* joining);
// Removes gc from its space; the last context frees it with every texture
// object named in it.
void __glFreeTexObjItemState(GLContext* gc);
