// The loaders and the array fetchers. Every conversion is the immediate
// entry points' own (vertex_attributes.h), so a vertex given through an
// array or an evaluator is stored bit for bit as the same vertex given by
// glColor, glNormal, glTexCoord and glVertex.
#include "oglnt/zira/attribute_fetchers.h"

#include <cstddef>

#include "oglnt/attribute_items.h"
#include "oglnt/gl_context.h"
#include "oglnt/vertex_attributes.h"

using namespace vertex_attribute;

// ---------------------------------------------------------------------------
// Loaders.

void warpfLoadColor4fv(GLContext* gc, const GLfloat* rgba) { color(gc, rgba[0], rgba[1], rgba[2], rgba[3]); }
void warpfLoadNormal3fv(GLContext* gc, const GLfloat* xyz) { normal(gc, xyz[0], xyz[1], xyz[2]); }
void warpfLoadTexCoord1fv(GLContext* gc, const GLfloat* s) { texCoordST(gc, s[0], 0.0f); }
void warpfLoadTexCoord2fv(GLContext* gc, const GLfloat* st) { texCoordST(gc, st[0], st[1]); }
void warpfLoadTexCoord3fv(GLContext* gc, const GLfloat* str) { texCoordSTRQ(gc, str[0], str[1], str[2], 1.0f); }
void warpfLoadTexCoord4fv(GLContext* gc, const GLfloat* strq) { texCoordSTRQ(gc, strq[0], strq[1], strq[2], strq[3]); }
void warpfLoadVertex3fv(GLContext* gc, const GLfloat* xyz) { vertex(gc, xyz[0], xyz[1], xyz[2]); }
void warpfLoadVertex4fv(GLContext* gc, const GLfloat* xyzw) { vertex4(gc, xyzw[0], xyzw[1], xyzw[2], xyzw[3]); }

// ---------------------------------------------------------------------------
// Array fetchers.

namespace {

// The array each fetcher family reads.
constexpr ClientArray arrayOfColor = ARRAY_COLOR;
constexpr ClientArray arrayOfNormal = ARRAY_NORMAL;
constexpr ClientArray arrayOfTexCoord = ARRAY_TEXTURE_COORD;
constexpr ClientArray arrayOfVertex = ARRAY_VERTEX;

// Calls store(slot, element) for the n elements of a run: one loop for
// sequential elements and one for an index list. Element e starts e element
// strides (in components) after the array's pointer.
template <ClientArray Array, class T, class Store>
inline void fetch(GLContext* gc, LONG first, LONG n, const ULONG* indices, Store store) {
  const ClientArrayDescriptor& d = gc->clientArrays.arrays[Array];
  const T* base = static_cast<const T*>(d.pointer);
  const ptrdiff_t stride = d.elementStride;
  const LONG c = gc->vertexCount;
  if (indices == nullptr) {
    for (LONG k = 0; k < n; ++k) store(c + k, base + (static_cast<ptrdiff_t>(first) + k) * stride);
  } else {
    for (LONG k = 0; k < n; ++k) store(c + k, base + static_cast<ptrdiff_t>(indices[first + k]) * stride);
  }
}

template <int Size, class T>
void fetchColor(GLContext* gc, LONG first, LONG n, const ULONG* indices) {
  const InputPointerSet& in = gc->inputPointers;
  fetch<ARRAY_COLOR, T>(gc, first, n, indices, [&in](LONG i, const T* v) {
    colorAt(in, i, colorPart(v[0]), colorPart(v[1]), colorPart(v[2]), Size == 4 ? colorPart(v[Size - 1]) : 1.0);
  });
}

template <int Size, class T>
void fetchNormal(GLContext* gc, LONG first, LONG n, const ULONG* indices) {
  const InputPointerSet& in = gc->inputPointers;
  fetch<ARRAY_NORMAL, T>(gc, first, n, indices, [&in](LONG i, const T* v) {
    normalAt(in, i, normalPart(v[0]), normalPart(v[1]), normalPart(v[2]));
  });
}

template <int Size, class T>
void fetchTexCoord(GLContext* gc, LONG first, LONG n, const ULONG* indices) {
  const InputPointerSet& in = gc->inputPointers;
  fetch<ARRAY_TEXTURE_COORD, T>(gc, first, n, indices, [&in](LONG i, const T* v) {
    if constexpr (Size == 1)
      texCoordSTAt(in, i, coordinate(v[0]), 0.0f);
    else if constexpr (Size == 2)
      texCoordSTAt(in, i, coordinate(v[0]), coordinate(v[1]));
    else if constexpr (Size == 3)
      texCoordSTRQAt(in, i, coordinate(v[0]), coordinate(v[1]), coordinate(v[2]), 1.0f);
    else
      texCoordSTRQAt(in, i, coordinate(v[0]), coordinate(v[1]), coordinate(v[2]), coordinate(v[3]));
  });
}

// Each vertex also clears the flag word of the slot after it, as glVertex
// does; the walker advances vertexCount after the run.
template <int Size, class T>
void fetchVertex(GLContext* gc, LONG first, LONG n, const ULONG* indices) {
  const InputPointerSet& in = gc->inputPointers;
  fetch<ARRAY_VERTEX, T>(gc, first, n, indices, [gc, &in](LONG i, const T* v) {
    if constexpr (Size == 2)
      positionAt(in, i, coordinate(v[0]), coordinate(v[1]), 0.0f);
    else if constexpr (Size == 3)
      positionAt(in, i, coordinate(v[0]), coordinate(v[1]), coordinate(v[2]));
    else
      position4At(gc, i, coordinate(v[0]), coordinate(v[1]), coordinate(v[2]), coordinate(v[3]));
    in.flagWords[i + 1] = 0;
  });
}

}  // namespace

#define ARRAY_FETCHER(attribute, size, suffix, T, glType)                                               \
  void warpfVertArr##attribute##size##suffix(GLContext* gc, LONG first, LONG n, const ULONG* indices) { \
    fetch##attribute<size, T>(gc, first, n, indices);                                                   \
  }
// Colour-index arrays are accepted and never read: the pipeline works in
// RGBA in every context.
#define INDEX_FETCHER(suffix, T, glType) \
  void warpfVertArrIndex##suffix(GLContext*, LONG, LONG, const ULONG*) {}
#include "oglnt/zira/attribute_fetchers.def"
#undef ARRAY_FETCHER
#undef INDEX_FETCHER

void warpfVertArrEdgeFlagv(GLContext* gc, LONG first, LONG n, const ULONG* indices) {
  const InputPointerSet& in = gc->inputPointers;
  GLboolean last = gc->currentEdgeFlag;
  fetch<ARRAY_EDGE_FLAG, GLboolean>(gc, first, n, indices, [&in, &last](LONG i, const GLboolean* v) {
    edgeFlagAt(in, i, v[0]);
    last = v[0];
  });
  if (n <= 0) return;
  gc->currentEdgeFlag = last;
  gc->lastEdgeFlagIndex = gc->vertexCount + n;
  markAttributeItem(gc, ITEM_EDGE_FLAG);
}

ArrayFetcher warpfArrayFetcher(ClientArray array, GLenum type, LONG size) {
  switch (array) {
    case ARRAY_EDGE_FLAG: return &warpfVertArrEdgeFlagv;
    case ARRAY_INDEX:
      switch (type) {
#define ARRAY_FETCHER(attribute, size, suffix, T, glType)
#define INDEX_FETCHER(suffix, T, glType) \
  case glType:                           \
    return &warpfVertArrIndex##suffix;
#include "oglnt/zira/attribute_fetchers.def"
#undef ARRAY_FETCHER
#undef INDEX_FETCHER
        default: return nullptr;
      }
    case ARRAY_TEXTURE_COORD:
      if (size < 1 || size > 3) size = 4;
      break;
    case ARRAY_COLOR:
      if (size != 3) size = 4;
      break;
    case ARRAY_NORMAL: size = 3; break;
    case ARRAY_VERTEX:
      if (size != 2 && size != 3) size = 4;
      break;
    default: return nullptr;
  }
#define ARRAY_FETCHER(attribute, fetcherSize, suffix, T, glType)            \
  if (array == arrayOf##attribute && type == glType && size == fetcherSize) \
    return &warpfVertArr##attribute##fetcherSize##suffix;
#include "oglnt/zira/attribute_fetchers.def"
#undef ARRAY_FETCHER
  return nullptr;
}
