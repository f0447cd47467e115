// glPushClientAttrib and glPopClientAttrib: a stack of 16 levels of the
// context's client state, the pixel store and the vertex arrays.
#pragma once
#include "GL/gl.h"
#include "oglnt/gl_context.h"

// One level: the groups pushed and their state.
struct ClientAttribSaveRecord {
  GLbitfield mask;
  PixelStoreModes pixelStore;
  GLClientArrayState arrays;
  uint32_t enabledArrayMask;
};

// The bodies the entry points call directly (the client state is never
// compiled into a display list).
void __glim_PushClientAttribTS(GLContext* gc, GLbitfield mask);
void __glim_PopClientAttribTS(GLContext* gc);

// Frees every level's record (at context deletion).
void __glFreeClientAttributeStack(GLContext* gc);
