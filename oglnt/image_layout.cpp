// Image sizes, element addresses, and the unpacking and packing of images
// between the client layout of the store modes and the tight image.
#include "oglnt/image_layout.h"

#include <cstring>
#include <limits>

#include "oglnt/gl_context.h"
#include "oglnt/pixel_state.h"
#include "oglnt/zira/bitmaps.h"

// The bit-reversal table glBitmap uses for its least-significant-bit-first
// images serves the image copies as well.
const std::array<UCHAR, 256>& __glMsbToLsbTable = reverseBitsTable;

namespace {

constexpr SIZE_T BYTE_BITS = 8;

// Bytes of one element of a type that is not GL_BITMAP.
SIZE_T elementBytes(GLenum type) { return static_cast<SIZE_T>(__glBytesPerElement(type)); }

SIZE_T roundUp(SIZE_T n, SIZE_T alignment) { return (n + alignment - 1) / alignment * alignment; }

// A byte of a client bitmap, most significant bit first.
UCHAR clientBits(UCHAR b, bool lsbFirst) { return lsbFirst ? __glMsbToLsbTable[b] : b; }

// Merges bits into a client byte under mask; the byte is kept in the
// client's bit order.
void mergeClientByte(UCHAR& clientByte, UCHAR mask, UCHAR bits, bool lsbFirst) {
  UCHAR c = clientBits(clientByte, lsbFirst);
  c = static_cast<UCHAR>((c & ~mask) | (bits & mask));
  clientByte = clientBits(c, lsbFirst);
}

void reverseElement(const UCHAR* from, UCHAR* to, SIZE_T bytes) {
  for (SIZE_T k = 0; k < bytes; ++k) to[k] = from[bytes - 1 - k];
}

// One bitmap row of bits bits from the client bit stream that starts at bit
// s of src (from the most significant bit) into the tight row dst.
void unpackBitmapRow(const UCHAR* src, UCHAR* dst, SIZE_T bits, int s, bool lsbFirst) {
  const SIZE_T bytes = (bits + BYTE_BITS - 1) / BYTE_BITS;
  SIZE_T remaining = bits;
  for (SIZE_T k = 0; k < bytes; ++k) {
    auto out = static_cast<UCHAR>(clientBits(src[k], lsbFirst) << s);
    // The next client byte only while the row needs more bits than this one holds.
    if (s != 0 && remaining > BYTE_BITS - static_cast<SIZE_T>(s))
      out = static_cast<UCHAR>(out | clientBits(src[k + 1], lsbFirst) >> (BYTE_BITS - static_cast<SIZE_T>(s)));
    if (remaining < BYTE_BITS) out &= highBitMask(static_cast<int>(remaining));
    dst[k] = out;
    remaining -= remaining < BYTE_BITS ? remaining : BYTE_BITS;
  }
}

// One tight bitmap row of bits bits into the client bit stream that starts
// at bit s of dst; every other client bit keeps its value.
void packBitmapRow(const UCHAR* src, UCHAR* dst, SIZE_T bits, int s, bool lsbFirst) {
  const SIZE_T bytes = (bits + BYTE_BITS - 1) / BYTE_BITS;
  SIZE_T remaining = bits;
  for (SIZE_T k = 0; k < bytes; ++k) {
    const int valid = remaining < BYTE_BITS ? static_cast<int>(remaining) : static_cast<int>(BYTE_BITS);
    const auto v = static_cast<UCHAR>(src[k] & highBitMask(valid));
    const int first = valid < static_cast<int>(BYTE_BITS) - s ? valid : static_cast<int>(BYTE_BITS) - s;
    mergeClientByte(dst[k], static_cast<UCHAR>(highBitMask(first) >> s), static_cast<UCHAR>(v >> s), lsbFirst);
    if (valid > first)  // the bits that spill into the next client byte
      mergeClientByte(dst[k + 1], highBitMask(valid - first), static_cast<UCHAR>(v << (BYTE_BITS - s)), lsbFirst);
    remaining -= static_cast<SIZE_T>(valid);
  }
}

}  // namespace

float __glBytesPerElement(GLenum type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1.0f;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return 2.0f;
    case GL_BITMAP: return 0.125f;
    default: return 4.0f;
  }
}

SIZE_T __glImageSize(GLsizei width, GLsizei height, GLenum format, GLenum type) {
  if (width <= 0 || height <= 0) return 0;
  const auto g = static_cast<uint64_t>(__glElementsPerGroup(format));
  const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  const uint64_t bytes = type == GL_BITMAP ? g * ((w + 7) / 8) * h : g * w * elementBytes(type) * h;
  if (bytes > std::numeric_limits<SIZE_T>::max()) return std::numeric_limits<SIZE_T>::max();
  return static_cast<SIZE_T>(bytes);
}

ClientImageLayout __glClientImageLayout(const PixelStoreSet& modes, GLsizei width, GLenum format, GLenum type) {
  const auto g = static_cast<SIZE_T>(__glElementsPerGroup(format));
  const SIZE_T groups = static_cast<SIZE_T>(modes.rowLength > 0 ? modes.rowLength : (width > 0 ? width : 0));
  const SIZE_T alignment = modes.alignment > 0 ? static_cast<SIZE_T>(modes.alignment) : 1;
  const auto skipRows = static_cast<SIZE_T>(modes.skipRows > 0 ? modes.skipRows : 0);
  const auto skipPixels = static_cast<SIZE_T>(modes.skipPixels > 0 ? modes.skipPixels : 0);
  ClientImageLayout l{};
  if (type == GL_BITMAP) {
    l.rowBytes = roundUp((groups * g + BYTE_BITS - 1) / BYTE_BITS, alignment);
    const SIZE_T skipBits = skipPixels * g;
    l.startByte = skipRows * l.rowBytes + skipBits / BYTE_BITS;
    l.startBit = static_cast<LONG>(skipBits % BYTE_BITS);
  } else {
    const SIZE_T groupBytes = elementBytes(type) * g;
    l.rowBytes = roundUp(groups * groupBytes, alignment);
    l.startByte = skipRows * l.rowBytes + skipPixels * groupBytes;
  }
  return l;
}

void __glFillImage(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* client,
                   GLubyte* tight) {
  if (width <= 0 || height <= 0) return;
  const PixelStoreSet& modes = gc->pixelMode.store.unpack;
  const ClientImageLayout l = __glClientImageLayout(modes, width, format, type);
  const UCHAR* src = static_cast<const UCHAR*>(client) + l.startByte;
  const auto rows = static_cast<SIZE_T>(height);
  const SIZE_T elements = static_cast<SIZE_T>(width) * static_cast<SIZE_T>(__glElementsPerGroup(format));
  if (type == GL_BITMAP) {
    const SIZE_T tightRow = (elements + BYTE_BITS - 1) / BYTE_BITS;
    for (SIZE_T r = 0; r < rows; ++r)
      unpackBitmapRow(src + r * l.rowBytes, tight + r * tightRow, elements, static_cast<int>(l.startBit),
                      modes.lsbFirst != 0);
    return;
  }
  const SIZE_T b = elementBytes(type);
  const SIZE_T tightRow = elements * b;
  if (modes.swapBytes && b > 1) {
    for (SIZE_T r = 0; r < rows; ++r)
      for (SIZE_T e = 0; e < elements; ++e)
        reverseElement(src + r * l.rowBytes + e * b, tight + r * tightRow + e * b, b);
    return;
  }
  if (l.rowBytes == tightRow) {
    std::memcpy(tight, src, rows * tightRow);
    return;
  }
  for (SIZE_T r = 0; r < rows; ++r) std::memcpy(tight + r * tightRow, src + r * l.rowBytes, tightRow);
}

void __glEmptyImage(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLubyte* tight,
                    GLvoid* client) {
  if (width <= 0 || height <= 0) return;
  const PixelStoreSet& modes = gc->pixelMode.store.pack;
  const ClientImageLayout l = __glClientImageLayout(modes, width, format, type);
  UCHAR* dst = static_cast<UCHAR*>(client) + l.startByte;
  const auto rows = static_cast<SIZE_T>(height);
  const SIZE_T elements = static_cast<SIZE_T>(width) * static_cast<SIZE_T>(__glElementsPerGroup(format));
  if (type == GL_BITMAP) {
    const SIZE_T tightRow = (elements + BYTE_BITS - 1) / BYTE_BITS;
    for (SIZE_T r = 0; r < rows; ++r)
      packBitmapRow(tight + r * tightRow, dst + r * l.rowBytes, elements, static_cast<int>(l.startBit),
                    modes.lsbFirst != 0);
    return;
  }
  const SIZE_T b = elementBytes(type);
  const SIZE_T tightRow = elements * b;
  if (modes.swapBytes && b > 1) {
    for (SIZE_T r = 0; r < rows; ++r)
      for (SIZE_T e = 0; e < elements; ++e)
        reverseElement(tight + r * tightRow + e * b, dst + r * l.rowBytes + e * b, b);
    return;
  }
  if (l.rowBytes == tightRow) {
    std::memcpy(dst, tight, rows * tightRow);
    return;
  }
  for (SIZE_T r = 0; r < rows; ++r) std::memcpy(dst + r * l.rowBytes, tight + r * tightRow, tightRow);
}
