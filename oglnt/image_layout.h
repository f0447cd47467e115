// Image sizes and the two image layouts: the client layout that the store
// modes describe, and the tight image every converter of the driver reads or
// writes (rows of width x elements-per-group elements one after the other,
// the bottom row first, no skips and no alignment padding; bitmap rows most
// significant bit first, padded with zero bits to a whole byte).
// __glFillImage unpacks a client image into a tight one under the unpack
// modes, __glEmptyImage packs a tight image into client memory under the
// pack modes; neither converts an element's value.
#pragma once
#include <array>
#include <cstdint>

#include "GL/gl.h"
#include "oglnt/pixel_record.h"
#include "win32/win32_types.h"

struct GLContext;
struct PixelStoreSet;

// Bytes of one element of the type: 1 for the byte types, 2 for the short
// types, 0.125 for GL_BITMAP, 4 for the 32-bit types and for any other value.
float __glBytesPerElement(GLenum type);
// __glElementsPerGroup, __glIsIndex and ElementOffset: pixel_record.h.
// The byte size of the tight image. A size beyond the address space answers
// the largest SIZE_T, which no allocation grants.
SIZE_T __glImageSize(GLsizei width, GLsizei height, GLenum format, GLenum type);

// Entry b is b with its eight bits in reverse order.
extern const std::array<UCHAR, 256>& __glMsbToLsbTable;
// The low n bits of a byte, and its high n bits, for n from 0 to 8.
constexpr UCHAR lowBitMask(int n) { return static_cast<UCHAR>((1u << n) - 1u); }
constexpr UCHAR highBitMask(int n) { return static_cast<UCHAR>(0xFF00u >> n); }

// Where an image lies in client memory under one set of store modes.
struct ClientImageLayout {
  SIZE_T rowBytes;   // from the start of one client row to the next
  SIZE_T startByte;  // the image's first byte, from the client pointer
  LONG startBit;     // GL_BITMAP: the image's first bit in that byte, from the most significant; else 0
};
ClientImageLayout __glClientImageLayout(const PixelStoreSet& modes, GLsizei width, GLenum format, GLenum type);

// The copies. The caller has validated width, height, format and type, and
// gives a tight buffer of __glImageSize bytes.
void __glFillImage(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* client,
                   GLubyte* tight);
void __glEmptyImage(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLubyte* tight,
                    GLvoid* client);
