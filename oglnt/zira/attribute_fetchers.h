// The attribute fetchers: how vertices that do not come from the
// application's own glColor/glNormal/glTexCoord/glEdgeFlag/glVertex calls
// reach the open vertex input buffer. The loaders store one float value at
// the open slot (the evaluators use them); the array fetchers convert a run
// of elements of one client array, in its own component type, into
// consecutive slots from vertexCount on, and leave vertexCount to the walker.
// Both store exactly what the immediate entry points store for the same
// values.
#pragma once
#include "GL/gl.h"
#include "oglnt/zira/vertex_arrays.h"
#include "win32/win32_types.h"

struct GLContext;

// Loaders.
void warpfLoadColor4fv(GLContext* gc, const GLfloat* rgba);
void warpfLoadNormal3fv(GLContext* gc, const GLfloat* xyz);
void warpfLoadTexCoord1fv(GLContext* gc, const GLfloat* s);
void warpfLoadTexCoord2fv(GLContext* gc, const GLfloat* st);
void warpfLoadTexCoord3fv(GLContext* gc, const GLfloat* str);
void warpfLoadTexCoord4fv(GLContext* gc, const GLfloat* strq);
// The two vertex loaders advance vertexCount and, past the room, ask for a
// cut, as glVertex does.
void warpfLoadVertex3fv(GLContext* gc, const GLfloat* xyz);
void warpfLoadVertex4fv(GLContext* gc, const GLfloat* xyzw);

// An array fetcher: n elements into slots vertexCount to vertexCount + n - 1.
// Element k is element first + k of the array, or with an index list
// element indices[first + k].
using ArrayFetcher = void (*)(GLContext* gc, LONG first, LONG n, const ULONG* indices);

#define ARRAY_FETCHER(attribute, size, suffix, T, glType) \
  void warpfVertArr##attribute##size##suffix(GLContext* gc, LONG first, LONG n, const ULONG* indices);
#define INDEX_FETCHER(suffix, T, glType) \
  void warpfVertArrIndex##suffix(GLContext* gc, LONG first, LONG n, const ULONG* indices);
#include "oglnt/zira/attribute_fetchers.def"
#undef ARRAY_FETCHER
#undef INDEX_FETCHER
// Also takes the current edge flag from the last element and marks the
// edge flag for the attribute stack, as glEdgeFlag does.
void warpfVertArrEdgeFlagv(GLContext* gc, LONG first, LONG n, const ULONG* indices);

// The fetcher the walker calls for an array of this type and size, null when
// the array has none (a type it does not accept). A texture-coordinate size
// other than 1 to 3, a colour size other than 3 and a vertex size other than
// 2 or 3 take the four-component fetcher.
ArrayFetcher warpfArrayFetcher(ClientArray array, GLenum type, LONG size);
