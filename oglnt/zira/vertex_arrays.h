// Vertex arrays: the client-array state of a context and the walker that
// converts array elements straight into the open vertex input buffer. The
// bodies of glVertexPointer and its siblings, glEnableClientState,
// glDisableClientState, glInterleavedArrays, glArrayElement, glDrawArrays and
// glDrawElements are called by their entry points directly (cw_bodies.h
// declares them from the entry-point table).
#pragma once
#include <cstdint>

#include "GL/gl.h"
#include "oglnt/enable_state.h"
#include "win32/win32_types.h"

struct GLContext;

// The client arrays, in the order the context keeps their descriptors.
enum ClientArray : int {
  ARRAY_EDGE_FLAG = 0,
  ARRAY_TEXTURE_COORD = 1,
  ARRAY_COLOR = 2,
  ARRAY_INDEX = 3,
  ARRAY_NORMAL = 4,
  ARRAY_VERTEX = 5,
  CLIENT_ARRAY_COUNT = 6,
};
// The bit of each array in the context's enabledArrayMask.
constexpr uint32_t kClientArrayBits[CLIENT_ARRAY_COUNT] = {ARRAY_ENABLE_EDGE_FLAG, ARRAY_ENABLE_TEXTURE_COORD,
                                                           ARRAY_ENABLE_COLOR,     ARRAY_ENABLE_INDEX,
                                                           ARRAY_ENABLE_NORMAL,    ARRAY_ENABLE_VERTEX};
constexpr uint32_t clientArrayBit(ClientArray a) { return kClientArrayBits[a]; }

// One client array. The element stride is the distance from one element to
// the next in units of the component type (the size when the given stride is
// 0, so tightly packed arrays work); the stride is the byte stride as given,
// kept for the queries.
struct ClientArrayDescriptor {
  const void* pointer;  // the application's array, as passed
  LONG elementStride;
  GLenum type;
  LONG size;  // components per element (normal 3, edge flag and index 1)
  GLsizei stride;
};

// The descriptors; the context's enabledArrayMask holds the enables.
struct GLClientArrayState {
  ClientArrayDescriptor arrays[CLIENT_ARRAY_COUNT];  // ClientArray order
};

// The enabled array of a GL array name (GL_VERTEX_ARRAY, ...), or -1 when
// the name is no client array.
int clientArrayOf(GLenum array);
// The client array whose pointer glGetPointerv's pname names
// (GL_VERTEX_ARRAY_POINTER, ...), or -1.
int clientArrayOfPointer(GLenum pname);

// Converts n array elements into consecutive slots of the current buffer
// from vertexCount on. Element k is element first + k, or with `indexed`
// element indices[first + k]. Does nothing while no buffer is open (after a
// drain).
void warpfProcessArrayElements(GLContext* gc, LONG first, LONG n, GLenum type, bool indexed, const ULONG* indices);
