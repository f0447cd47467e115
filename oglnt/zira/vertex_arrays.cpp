// The vertex-array commands. Drawing builds no copy of the arrays: the walker
// converts the enabled arrays' elements run by run straight into the open
// vertex input buffer through the attribute fetchers, inside an ordinary
// glBegin/glEnd group, so cutting, processing, the work list and display-list
// recording treat them exactly as the same vertices given by immediate calls.
#include "oglnt/zira/vertex_arrays.h"

#include <cstdint>
#include <limits>

#include "kernel32/kernel32.h"
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/memory.h"
#include "oglnt/zira/attribute_fetchers.h"
#include "oglnt/zira/pipeline_routines.h"

namespace {

bool insideBegin(const GLContext* gc) { return testFlag(gc, CF_IN_BEGIN); }

// The byte size of one component of a GL type, 0 for a type no array takes.
LONG componentBytes(GLenum type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT: return 4;
    case GL_DOUBLE: return 8;
    default: return 0;
  }
}

bool vertexType(GLenum type) { return type == GL_SHORT || type == GL_INT || type == GL_FLOAT || type == GL_DOUBLE; }
bool normalType(GLenum type) { return type == GL_BYTE || vertexType(type); }
bool colorType(GLenum type) { return componentBytes(type) != 0; }
bool indexType(GLenum type) {
  return type == GL_UNSIGNED_BYTE || type == GL_SHORT || type == GL_INT || type == GL_UNSIGNED_INT ||
         type == GL_FLOAT || type == GL_DOUBLE;
}

// Stores a descriptor: the element stride in whole components (a byte
// stride that is not a multiple of the component is truncated), the size
// when the stride is 0.
void describe(GLContext* gc, ClientArray a, LONG size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  ClientArrayDescriptor& d = gc->clientArrays.arrays[a];
  d.pointer = pointer;
  d.type = type;
  d.size = size;
  d.stride = stride;
  d.elementStride = stride == 0 ? size : stride / componentBytes(type);
}

constexpr GLenum kLastPrimitiveMode = GL_POLYGON;

// The checks glDrawArrays and glDrawElements share; true when they pass.
bool drawAccepted(GLContext* gc, GLenum mode, GLsizei count) {
  if (insideBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return false;
  }
  if (count < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return false;
  }
  if (mode > kLastPrimitiveMode) {
    __glSetError(gc, GL_INVALID_ENUM);
    return false;
  }
  return true;
}

// One run: the fetcher of every enabled array, in the order edge flag,
// texture coordinate, colour, colour index, normal, vertex.
void fetchRun(GLContext* gc, LONG first, LONG run, const ULONG* indices) {
  const GLClientArrayState& state = gc->clientArrays;
  const uint32_t mask = gc->enabledArrayMask;
  const bool colorIndexPipe = testFlag(gc, CF_COLOR_INDEX_PIPE);
  for (int a = ARRAY_EDGE_FLAG; a < ARRAY_VERTEX; ++a) {
    const auto array = static_cast<ClientArray>(a);
    if ((mask & clientArrayBit(array)) == 0) continue;
    if (array == ARRAY_COLOR && colorIndexPipe) continue;
    if (array == ARRAY_INDEX && !colorIndexPipe) continue;
    const ClientArrayDescriptor& d = state.arrays[a];
    if (ArrayFetcher f = warpfArrayFetcher(array, d.type, d.size)) f(gc, first, run, indices);
  }
}

}  // namespace

int clientArrayOf(GLenum array) {
  switch (array) {
    case GL_VERTEX_ARRAY: return ARRAY_VERTEX;
    case GL_NORMAL_ARRAY: return ARRAY_NORMAL;
    case GL_COLOR_ARRAY: return ARRAY_COLOR;
    case GL_INDEX_ARRAY: return ARRAY_INDEX;
    case GL_TEXTURE_COORD_ARRAY: return ARRAY_TEXTURE_COORD;
    case GL_EDGE_FLAG_ARRAY: return ARRAY_EDGE_FLAG;
    default: return -1;
  }
}

int clientArrayOfPointer(GLenum pname) {
  switch (pname) {
    case GL_VERTEX_ARRAY_POINTER: return ARRAY_VERTEX;
    case GL_NORMAL_ARRAY_POINTER: return ARRAY_NORMAL;
    case GL_COLOR_ARRAY_POINTER: return ARRAY_COLOR;
    case GL_INDEX_ARRAY_POINTER: return ARRAY_INDEX;
    case GL_TEXTURE_COORD_ARRAY_POINTER: return ARRAY_TEXTURE_COORD;
    case GL_EDGE_FLAG_ARRAY_POINTER: return ARRAY_EDGE_FLAG;
    default: return -1;
  }
}

void warpfProcessArrayElements(GLContext* gc, LONG first, LONG n, GLenum, bool indexed, const ULONG* indices) {
  const ULONG* list = indexed ? indices : nullptr;
  if (!insideBegin(gc)) {
    // Outside a group an element gives only its attributes, to the open
    // slot: no vertex is stored, so there is nothing to cut and no room is
    // needed. The slot is there after a drain too, as for glColor; the
    // attributes become current when the buffer is processed. While a list
    // is compiled the slot belongs to no group the list records, and the
    // element is left out as before.
    if (!testFlag(gc, CF_LIST_COMPILING)) fetchRun(gc, first, n, list);
    return;
  }
  if (gc->vertexRoom == 0) return;
  const bool vertices = (gc->enabledArrayMask & clientArrayBit(ARRAY_VERTEX)) != 0;
  while (n > 0) {
    LONG length;
    if (gc->vertexCount < gc->vertexRoom) {
      length = gc->vertexRoom - gc->vertexCount;
    } else {
      // The overflow routine cuts only at a primitive boundary: until it
      // has, elements go one at a time.
      warpfOverflowInputBufferProcessing(gc);
      if (gc->vertexCount == 0) continue;
      length = gc->vertexCount < gc->vertexRoom ? gc->vertexRoom - gc->vertexCount : 1;
    }
    const LONG run = length < n ? length : n;
    n -= run;
    fetchRun(gc, first, run, list);
    if (vertices) {
      const ClientArrayDescriptor& d = gc->clientArrays.arrays[ARRAY_VERTEX];
      if (ArrayFetcher f = warpfArrayFetcher(ARRAY_VERTEX, d.type, d.size)) f(gc, first, run, list);
      gc->vertexCount += run;
      first += run;
    }
  }
}

// ---------------------------------------------------------------------------
// Array pointers and enables.

void __CW_EdgeFlagPointerTS(GLContext* gc, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  describe(gc, ARRAY_EDGE_FLAG, 1, GL_UNSIGNED_BYTE, stride, pointer);
}

void __CW_TexCoordPointerTS(GLContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (size < 1 || size > 4 || stride < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  if (!vertexType(type)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  describe(gc, ARRAY_TEXTURE_COORD, size, type, stride, pointer);
}

void __CW_ColorPointerTS(GLContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if ((size != 3 && size != 4) || stride < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  if (!colorType(type)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  describe(gc, ARRAY_COLOR, size, type, stride, pointer);
}

void __CW_IndexPointerTS(GLContext* gc, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  if (!indexType(type)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  describe(gc, ARRAY_INDEX, 1, type, stride, pointer);
}

void __CW_NormalPointerTS(GLContext* gc, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (stride < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  if (!normalType(type)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  describe(gc, ARRAY_NORMAL, 3, type, stride, pointer);
}

void __CW_VertexPointerTS(GLContext* gc, GLint size, GLenum type, GLsizei stride, const GLvoid* pointer) {
  if (size < 2 || size > 4 || stride < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  if (!vertexType(type)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  describe(gc, ARRAY_VERTEX, size, type, stride, pointer);
}

void __CW_EnableClientStateTS(GLContext* gc, GLenum array) {
  const int a = clientArrayOf(array);
  if (a < 0) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  gc->enabledArrayMask |= clientArrayBit(static_cast<ClientArray>(a));
}

void __CW_DisableClientStateTS(GLContext* gc, GLenum array) {
  const int a = clientArrayOf(array);
  if (a < 0) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  gc->enabledArrayMask &= ~clientArrayBit(static_cast<ClientArray>(a));
}

// ---------------------------------------------------------------------------
// Interleaved arrays.

namespace {

// One interleaved format: its own stride, and for each array it sets the
// component count and the byte offset (a count of 0: the array is not set).
struct InterleavedFormat {
  GLenum format;
  GLsizei stride;
  GLint texCoords;
  GLint texCoordOffset;
  GLint colors;
  GLenum colorType;
  GLint colorOffset;
  GLint normalOffset;  // -1: no normal
  GLint vertices;
  GLint vertexOffset;
};

constexpr InterleavedFormat kInterleavedFormats[] = {
    {GL_V2F, 8, 0, 0, 0, GL_FLOAT, 0, -1, 2, 0},
    {GL_V3F, 12, 0, 0, 0, GL_FLOAT, 0, -1, 3, 0},
    {GL_C4UB_V2F, 12, 0, 0, 4, GL_UNSIGNED_BYTE, 0, -1, 2, 4},
    {GL_C4UB_V3F, 16, 0, 0, 4, GL_UNSIGNED_BYTE, 0, -1, 3, 4},
    {GL_C3F_V3F, 24, 0, 0, 3, GL_FLOAT, 0, -1, 3, 12},
    {GL_N3F_V3F, 24, 0, 0, 0, GL_FLOAT, 0, 0, 3, 12},
    {GL_C4F_N3F_V3F, 40, 0, 0, 4, GL_FLOAT, 0, 16, 3, 28},
    {GL_T2F_V3F, 20, 2, 0, 0, GL_FLOAT, 0, -1, 3, 8},
    {GL_T4F_V4F, 32, 4, 0, 0, GL_FLOAT, 0, -1, 4, 16},
    {GL_T2F_C4UB_V3F, 24, 2, 0, 4, GL_UNSIGNED_BYTE, 8, -1, 3, 12},
    {GL_T2F_C3F_V3F, 32, 2, 0, 3, GL_FLOAT, 8, -1, 3, 20},
    {GL_T2F_N3F_V3F, 32, 2, 0, 0, GL_FLOAT, 0, 8, 3, 20},
    {GL_T2F_C4F_N3F_V3F, 48, 2, 0, 4, GL_FLOAT, 8, 24, 3, 36},
    {GL_T4F_C4F_N3F_V4F, 60, 4, 0, 4, GL_FLOAT, 16, 32, 4, 44},
};

const InterleavedFormat* interleavedFormat(GLenum format) {
  for (const InterleavedFormat& f : kInterleavedFormats)
    if (f.format == format) return &f;
  return nullptr;
}

const GLvoid* offsetFrom(const GLvoid* pointer, GLint bytes) {
  return reinterpret_cast<const GLvoid*>(reinterpret_cast<uintptr_t>(pointer) + static_cast<uintptr_t>(bytes));
}

}  // namespace

void __CW_InterleavedArraysTS(GLContext* gc, GLenum format, GLsizei stride, const GLvoid* pointer) {
  if (insideBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (stride < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  const InterleavedFormat* f = interleavedFormat(format);
  if (f == nullptr) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  uint32_t& mask = gc->enabledArrayMask;
  mask = 0;
  if (stride == 0) stride = f->stride;
  if (f->texCoords != 0) {
    __CW_TexCoordPointerTS(gc, f->texCoords, GL_FLOAT, stride, offsetFrom(pointer, f->texCoordOffset));
    mask |= clientArrayBit(ARRAY_TEXTURE_COORD);
  }
  if (f->colors != 0) {
    __CW_ColorPointerTS(gc, f->colors, f->colorType, stride, offsetFrom(pointer, f->colorOffset));
    mask |= clientArrayBit(ARRAY_COLOR);
  }
  if (f->normalOffset >= 0) {
    __CW_NormalPointerTS(gc, GL_FLOAT, stride, offsetFrom(pointer, f->normalOffset));
    mask |= clientArrayBit(ARRAY_NORMAL);
  }
  __CW_VertexPointerTS(gc, f->vertices, GL_FLOAT, stride, offsetFrom(pointer, f->vertexOffset));
  mask |= clientArrayBit(ARRAY_VERTEX);
}

// ---------------------------------------------------------------------------
// Drawing.

void __CW_ArrayElementTS(GLContext* gc, GLint i) { warpfProcessArrayElements(gc, i, 1, 0, false, nullptr); }

void __CW_DrawArraysTS(GLContext* gc, GLenum mode, GLint first, GLsizei count) {
  if (!drawAccepted(gc, mode, count)) return;
  warpfBeginTimeProcessing(gc, mode);
  warpfProcessArrayElements(gc, first, count, 0, false, nullptr);
  warpfEndTimeProcessing(gc);
}

void __CW_DrawElementsTS(GLContext* gc, GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
  if (!drawAccepted(gc, mode, count)) return;
  if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (type == GL_UNSIGNED_INT) {
    warpfBeginTimeProcessing(gc, mode);
    warpfProcessArrayElements(gc, 0, count, type, true, static_cast<const ULONG*>(indices));
    warpfEndTimeProcessing(gc);
    return;
  }
  // 8- and 16-bit indices are widened into a temporary list of 32-bit
  // element numbers. Its byte size must be representable: a count whose
  // list would not fit the address space cannot be allocated, however the
  // multiplication would wrap.
  ULONG* widened = nullptr;
  if (count > 0) {
    if (static_cast<uint64_t>(count) > std::numeric_limits<SIZE_T>::max() / sizeof(ULONG)) {
      __glSetError(gc, GL_OUT_OF_MEMORY);
      return;
    }
    widened = static_cast<ULONG*>(__cwMalloc(static_cast<SIZE_T>(count) * sizeof(ULONG)));
    if (widened == nullptr) return;
    if (type == GL_UNSIGNED_BYTE) {
      const auto* from = static_cast<const GLubyte*>(indices);
      for (GLsizei k = 0; k < count; ++k) widened[k] = from[k];
    } else {
      const auto* from = static_cast<const GLushort*>(indices);
      for (GLsizei k = 0; k < count; ++k) widened[k] = from[k];
    }
  }
  warpfBeginTimeProcessing(gc, mode);
  warpfProcessArrayElements(gc, 0, count, type, true, widened);
  if (widened != nullptr) LocalFree(widened);
  warpfEndTimeProcessing(gc);
}
