// glReadPixels: the argument test, the chunked read of board words and their
// conversion into the tight image by one of three colour paths (blazing:
// shifts of whole runs; direct: records written without writer calls;
// general: records through an element writer), the depth path and the
// stencil path, and the packing into client memory.
#include "oglnt/kel/read_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "oglnt/context_flags.h"
#include "oglnt/device_procs.h"
#include "oglnt/escape_records.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/image_layout.h"
#include "oglnt/memory.h"
#include "oglnt/pixel_conversion.h"
#include "oglnt/zira/pipeline_routines.h"

namespace {

// A value rounded to single precision through memory: the i386 build keeps
// wider values in its registers.
GLfloat toSingle(double d) {
  // volatile forces the store and the reload to happen, so bits beyond single precision are really
  // dropped.
  volatile GLfloat f = static_cast<GLfloat>(d);
  return f;
}

// The bytes of a board colour word.
constexpr int WORD_ALPHA_SHIFT = 24, WORD_RED_SHIFT = 16, WORD_GREEN_SHIFT = 8, WORD_BLUE_SHIFT = 0;
constexpr ULONG WORD_BYTE = 0xFF;
constexpr ULONG WORD_OPAQUE = WORD_BYTE << WORD_ALPHA_SHIFT;  // alpha 255
constexpr ULONG wordByte(ULONG w, int shift) { return (w >> shift) & WORD_BYTE; }

constexpr GLfloat COMPONENT_MAX = 255.0f;  // an 8-bit component's largest value
constexpr GLfloat ONE_OVER_255 = 1.0f / 255.0f;
// A colour factor gives 8-bit components when 255 times it lies strictly
// between these.
constexpr double FACTOR_LOW = 0.9999, FACTOR_HIGH = 1.0001;
// The largest value of the board's depth buffer.
constexpr double DEPTH_MAX = BOARD_DEPTH_BITS;

enum class ColourPath { Blazing, Direct, General };

// Which of the four components a word's byte fills, per format, in element
// order (-1 ends the list): the blazing path places bytes by it.
struct ByteOrder {
  GLenum format;
  int shifts[4];
};
constexpr int NO_BYTE = -1;
// Rows shorter than four are closed by NO_BYTE. The places after it are zero, which equals
// WORD_BLUE_SHIFT, so a reader that ran past the mark would write extra blue bytes. The four-byte
// rows have no mark and depend on the reader stopping at four.
constexpr ByteOrder kByteOrders[] = {
    {GL_RED, {WORD_RED_SHIFT, NO_BYTE}},
    {GL_GREEN, {WORD_GREEN_SHIFT, NO_BYTE}},
    {GL_BLUE, {WORD_BLUE_SHIFT, NO_BYTE}},
    {GL_ALPHA, {WORD_ALPHA_SHIFT, NO_BYTE}},
    {GL_RGB, {WORD_RED_SHIFT, WORD_GREEN_SHIFT, WORD_BLUE_SHIFT, NO_BYTE}},
    {GL_RGBA, {WORD_RED_SHIFT, WORD_GREEN_SHIFT, WORD_BLUE_SHIFT, WORD_ALPHA_SHIFT}},
    {GL_BGR_EXT, {WORD_BLUE_SHIFT, WORD_GREEN_SHIFT, WORD_RED_SHIFT, NO_BYTE}},
    {GL_BGRA_EXT, {WORD_BLUE_SHIFT, WORD_GREEN_SHIFT, WORD_RED_SHIFT, WORD_ALPHA_SHIFT}},
};

// An 8-bit component as an element of the type, without the transfer
// arithmetic: the byte moved to the top of the element.
constexpr int BYTE_TO_SIGNED_BYTE_SHIFT = 1, BYTE_TO_UNSIGNED_SHORT_SHIFT = 8, BYTE_TO_SHORT_SHIFT = 7;
constexpr int BYTE_TO_UNSIGNED_INT_SHIFT = 24, BYTE_TO_INT_SHIFT = 23;
// c must be 0 to 255, and element counts elements of the type, not bytes. The shifts leave the low
// bits zero: 255 becomes 65280 as an unsigned short, not 65535. The signed types shift one place
// less to keep the sign bit clear, so 255 becomes 127 as a byte and 32640 as a short. A type
// without a case writes nothing.
void storeByte(ULONG c, GLenum type, GLvoid* tight, LONG element) {
  auto* out = static_cast<UCHAR*>(tight);
  const SIZE_T e = static_cast<SIZE_T>(element);
  switch (type) {
    case GL_UNSIGNED_BYTE: out[e] = static_cast<GLubyte>(c); return;
    case GL_BYTE: out[e] = static_cast<GLubyte>(c >> BYTE_TO_SIGNED_BYTE_SHIFT); return;
    case GL_UNSIGNED_SHORT: {
      const GLushort v = static_cast<GLushort>(c << BYTE_TO_UNSIGNED_SHORT_SHIFT);
      std::memcpy(out + e * sizeof v, &v, sizeof v);
      return;
    }
    case GL_SHORT: {
      const GLshort v = static_cast<GLshort>(c << BYTE_TO_SHORT_SHIFT);
      std::memcpy(out + e * sizeof v, &v, sizeof v);
      return;
    }
    case GL_UNSIGNED_INT: {
      const GLuint v = c << BYTE_TO_UNSIGNED_INT_SHIFT;
      std::memcpy(out + e * sizeof v, &v, sizeof v);
      return;
    }
    case GL_INT: {
      const GLint v = static_cast<GLint>(c << BYTE_TO_INT_SHIFT);
      std::memcpy(out + e * sizeof v, &v, sizeof v);
      return;
    }
    case GL_FLOAT: {
      // The single-precision 1/255 is slightly too large, so 255 times it is about 1.000000059 in
      // double. That is less than half a step above 1, and the rounding brings full intensity back
      // to exactly 1.0.
      const GLfloat v = toSingle(static_cast<double>(c) * static_cast<double>(ONE_OVER_255));
      std::memcpy(out + e * sizeof v, &v, sizeof v);
      return;
    }
  }
}

// Whatever is not listed here makes __glDoReadPixels read the back buffer.
bool isFrontBuffer(GLenum b) {
  return b == GL_FRONT_LEFT || b == GL_FRONT_RIGHT || b == GL_FRONT || b == GL_LEFT || b == GL_RIGHT;
}

// A factor of 1/255 gives about 1 and passes; 1/31 gives about 8.2 and fails. The margin absorbs
// the rounding of the stored factor.
bool eightBitFactor(GLfloat f) {
  const double v = static_cast<double>(f) * COMPONENT_MAX;
  return v > FACTOR_LOW && v < FACTOR_HIGH;
}

// The accumulation flag is tested first, so such a read skips the scale factors and the pixel
// transfer whatever their state. Its format must then have a row in kByteOrders, or nothing is
// written.
ColourPath colourPath(const GLContext* gc, GLenum format, GLenum type) {
  if (testFlag(gc, CF_ACCUM_IN_PROGRESS)) return ColourPath::Blazing;  // glAccum reading the colour buffer
  const bool generalBoard = gc->driverSharedState != nullptr && gc->driverSharedState->ancillaryBankBase != 0;
  // Colour index and luminance have no row in kByteOrders, so they must not get as far as the
  // blazing choice below.
  const bool direct = format != GL_COLOR_INDEX && format != GL_LUMINANCE && format != GL_LUMINANCE_ALPHA &&
                      type != GL_BITMAP && !generalBoard;
  if (!direct) return ColourPath::General;
  const BufferRecord& b = gc->frontBufferRecord;
  const PixelTransferState& t = gc->pixelMode.transfer;
  const bool eightBit = eightBitFactor(b.oneOverRedScale) && eightBitFactor(b.oneOverGreenScale) &&
                        eightBitFactor(b.oneOverBlueScale) && eightBitFactor(b.oneOverAlphaScale);
  // The blazing path applies neither the buffer's factors nor the transfer, so both must be
  // without effect. The comparisons are exact: a red scale of 1.001 or a bias of 0.001 already
  // selects the direct path.
  const bool identity = t.redScale == 1.0f && t.greenScale == 1.0f && t.blueScale == 1.0f && t.alphaScale == 1.0f &&
                        t.redBias == 0.0f && t.greenBias == 0.0f && t.blueBias == 0.0f && t.alphaBias == 0.0f &&
                        !t.mapColor;
  return eightBit && identity ? ColourPath::Blazing : ColourPath::Direct;
}

// What one call keeps while it converts chunk after chunk.
struct ReadCall {
  // Filled once by __glDoReadPixels. element and pixel start at zero and carry the output position
  // from chunk to chunk, so the chunks must be converted in the order in which they lie in the
  // tight image.
  GLContext* gc;
  GLsizei width, height;
  GLenum format, type;
  GLvoid* tight;
  LONG elementsPerGroup;
  PixelElementWriter writer;
  ColourPath path;
  bool hasAlpha;
  LONG element;  // the running element index into the tight image
  LONG pixel;    // pixels converted so far
};

// Appends count pixels at c.element. The blazing path hands over the whole run and then moves the
// indices on; the other two build a record for each word, apply the transfer and store it.
void convertColour(ReadCall& c, const ULONG* words, LONG count) {
  if (c.path == ColourPath::Blazing) {
    __glInsertPixelsBlazinglyFast(words, c.tight, c.element, c.elementsPerGroup, count, c.type, c.format,
                                  c.hasAlpha);
    c.element += c.elementsPerGroup * count;
    c.pixel += count;
    return;
  }
  const BufferRecord& b = c.gc->frontBufferRecord;
  for (LONG i = 0; i < count; ++i) {
    const ULONG w = words[i];
    PixelRecord r{};
    r.format = c.format;
    // The byte times the buffer's factor gives the component: 128 with a factor of 1/255 becomes
    // about 0.502.
    r.red = toSingle(static_cast<double>(wordByte(w, WORD_RED_SHIFT)) * b.oneOverRedScale);
    r.green = toSingle(static_cast<double>(wordByte(w, WORD_GREEN_SHIFT)) * b.oneOverGreenScale);
    r.blue = toSingle(static_cast<double>(wordByte(w, WORD_BLUE_SHIFT)) * b.oneOverBlueScale);
    // Without alpha planes the word's top byte is ignored and 255 stands in, which a factor of
    // 1/255 turns into an opaque 1.0.
    const double a = c.hasAlpha ? static_cast<double>(wordByte(w, WORD_ALPHA_SHIFT)) : COMPONENT_MAX;
    r.alpha = toSingle(a * b.oneOverAlphaScale);
    if (c.format == GL_RGBA)
      __glModifyPixel_RGBA(c.gc, &r);
    else
      __glModifyPixel(c.gc, &r);
    if (c.path == ColourPath::Direct)
      __glInsertPixelAtElementFast(&r, c.type, c.format, c.tight, c.element);
    else
      __glInsertPixelAtElement(c.gc, &r, c.type, c.format, c.tight, c.writer, c.element);
    c.element += c.elementsPerGroup;
  }
  c.pixel += count;
}

void convertDepth(ReadCall& c, const ULONG* words, LONG count) {
  GLContext* gc = c.gc;
  const PixelTransferState& t = gc->pixelMode.transfer;
  // With scale 1 and bias 0 the transfer call is left out and the depth goes straight to the
  // writer.
  const bool identity = t.depthScale == 1.0f && t.depthBias == 0.0f;
  for (LONG i = 0; i < count; ++i) {
    PixelRecord r{};
    r.format = GL_DEPTH_COMPONENT;
    r.depth = boardDepthValue(gc, words[i]);
    if (!identity) __glModifyPixelDepth(gc, &r);
    __glInsertPixelDepth(&r, c.element, c.type, c.tight);
    c.element += 1;
  }
  c.pixel += count;
}

// Unlike the other two converters, this one places pixels by column and row, worked out from the
// running pixel number: with width 5, pixel 12 lands at column 2 of row 2. It therefore leaves
// c.element alone.
void convertStencil(ReadCall& c, const ULONG* words, LONG count) {
  for (LONG i = 0; i < count; ++i, ++c.pixel) {
    PixelRecord r{};
    r.format = GL_STENCIL_INDEX;
    // The word is unsigned, so the shift brings in zeros and no sign bits.
    r.index = static_cast<GLint>(words[i] >> BOARD_STENCIL_SHIFT);
    __glModifyPixel(c.gc, &r);
    __glInsertPixel(c.gc, &r, c.pixel % c.width, c.pixel / c.width, c.type, c.format, c.width, c.height, c.tight,
                    c.writer);
  }
}

void convert(ReadCall& c, const ULONG* words, LONG count) {
  if (c.format == GL_DEPTH_COMPONENT)
    convertDepth(c, words, count);
  else if (c.format == GL_STENCIL_INDEX)
    convertStencil(c, words, count);
  else
    convertColour(c, words, count);
}

}  // namespace

GLfloat boardDepthValue(const GLContext* gc, ULONG word) {
  // The mask drops the stencil bits that share the word. The divisor is the same constant, so a
  // depth field of all ones gives exactly 1.0.
  double d = static_cast<double>(word & BOARD_DEPTH_BITS) / DEPTH_MAX;
  if (testFlag(gc, CF_PERSPECTIVE_DEPTH)) {
    // The board holds the reciprocal form; back to the window depth.
    const PreparedMatrices& p = gc->prepared;
    // The order matters: first the board's scale is taken out, then the reciprocal is turned into
    // a depth on [-1, 1], then that is mapped to [0, 1]. A zero word skips the division and leaves
    // the last step as 0.5.
    d = d * (1.0 / p.depthScale);
    d = d != 0.0 ? p.projR - p.projB / d : 0.0;
    d = (d + 1.0) / 2.0;
  }
  return toSingle(d);
}

void WriteElement_UB_RGBA(GLContext*, const PixelRecord* record, GLenum, GLenum, LONG element, int component,
                          void* tight) {
  // The component code indexes this array directly, so the codes must run red, green, blue, alpha
  // from 0. Other codes write 0.
  const GLfloat comps[] = {record->red, record->green, record->blue, record->alpha};
  const GLfloat c = component >= PIXEL_COMPONENT_RED && component <= PIXEL_COMPONENT_ALPHA ? comps[component] : 0.0f;
  // Adding a half before truncation rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. A component of
  // 1.0 gives 255.5, which the upper limit brings to 255. The negated test below also sends a NaN
  // to 0.
  const double v = static_cast<double>(COMPONENT_MAX) * c + 0.5;
  // Within the byte's range, so that a component outside [0, 1] stays defined.
  const GLubyte b = !(v > 0.0) ? 0 : (v >= COMPONENT_MAX ? WORD_BYTE : static_cast<GLubyte>(std::trunc(v)));
  static_cast<GLubyte*>(tight)[element] = b;
}

// No rounding or limiting takes place here, so components outside [0, 1] reach the client
// unchanged.
void WriteElement_FLOAT_RGBA(GLContext*, const PixelRecord* record, GLenum, GLenum, LONG element, int component,
                             void* tight) {
  const GLfloat comps[] = {record->red, record->green, record->blue, record->alpha};
  const GLfloat c = component >= PIXEL_COMPONENT_RED && component <= PIXEL_COMPONENT_ALPHA ? comps[component] : 0.0f;
  std::memcpy(static_cast<UCHAR*>(tight) + static_cast<SIZE_T>(element) * sizeof c, &c, sizeof c);
}

void __glInsertPixelsBlazinglyFast(const ULONG* words, GLvoid* tight, LONG element, LONG elementsPerGroup,
                                   LONG count, GLenum type, GLenum format, bool hasAlpha) {
  const ByteOrder* order = nullptr;
  for (const ByteOrder& o : kByteOrders)
    if (o.format == format) order = &o;
  // A format without a row writes nothing, and the caller's indices still move on.
  if (order == nullptr) return;
  for (LONG k = 0; k < count; ++k) {
    // The OR makes alpha read as 255 on a visual without alpha planes, whatever the board holds in
    // that byte.
    const ULONG w = hasAlpha ? words[k] : words[k] | WORD_OPAQUE;
    const LONG first = element + k * elementsPerGroup;
    for (int j = 0; j < 4 && order->shifts[j] != NO_BYTE; ++j)
      storeByte(wordByte(w, order->shifts[j]), type, tight, first + j);
  }
}

// The order of the tests decides which error is recorded: size, then format, then type. Each
// refusal returns before a second error could be set.
bool __glCheckReadPixelArgs(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type) {
  if (width < 0 || height < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return false;
  }
  // An empty rectangle is no error, but it returns before format and type are looked at, so a bad
  // enum goes unreported here. It also protects __glDoReadPixels, which divides by width.
  if (width == 0 || height == 0) return false;
  const bool rgba = gc->visual.rgba != 0;
  switch (format) {
    case GL_COLOR_INDEX:
      if (rgba) {
        __glSetError(gc, GL_INVALID_OPERATION);
        return false;
      }
      break;
    case GL_STENCIL_INDEX:
    case GL_DEPTH_COMPONENT:
      if (!(format == GL_STENCIL_INDEX ? gc->visual.stencilPresent : gc->visual.depthPresent)) {
        __glSetError(gc, GL_INVALID_OPERATION);
        return false;
      }
      break;
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_RGB:
    case GL_RGBA:
    case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA:
    case GL_BGR_EXT:
    case GL_BGRA_EXT: break;
    default: __glSetError(gc, GL_INVALID_ENUM); return false;
  }
  // The enum values from GL_BYTE to GL_FLOAT are consecutive and cover the seven plain element
  // types, so a range test is enough.
  if (type >= GL_BYTE && type <= GL_FLOAT) return true;
  if (type == GL_BITMAP) {
    if (!rgba) return true;
    __glSetError(gc, GL_INVALID_OPERATION);
    return false;
  }
  __glSetError(gc, GL_INVALID_ENUM);
  return false;
}

// Needs width and height above zero, as __glCheckReadPixelArgs ensures, and a tight image large
// enough for the whole rectangle, since no write is checked against its end.
void __glDoReadPixels(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      GLvoid* tight) {
  ReadCall c{};
  c.gc = gc;
  c.width = width, c.height = height;
  c.format = format, c.type = type;
  c.tight = tight;
  c.elementsPerGroup = __glElementsPerGroup(format);
  c.writer = format == GL_RGBA && type == GL_UNSIGNED_BYTE ? WriteElement_UB_RGBA
             : format == GL_RGBA && type == GL_FLOAT       ? WriteElement_FLOAT_RGBA
                                                           : WriteElement;
  GLenum buffer;
  if (format == GL_STENCIL_INDEX)
    buffer = GL_STENCIL;
  else if (format == GL_DEPTH_COMPONENT)
    buffer = GL_DEPTH;
  else
    buffer = isFrontBuffer(gc->pixelMode.readBufferResolved) ? GL_FRONT : GL_BACK;
  // Worked out for depth and stencil reads too, but convert picks those by format and does not
  // look at the path.
  c.path = colourPath(gc, format, type);
  c.hasAlpha = gc->visual.alphaBits != 0;

  ULONG words[READ_CHUNK_WORDS];
  // Reads one chunk and converts it at once, because the next chunk overwrites words. w times rows
  // must not exceed READ_CHUNK_WORDS. Without a driver routine the chunk reads as zeros, so the
  // image is still filled.
  auto read = [&](LONG left, LONG bottom, LONG w, LONG rows) {
    if (gc->procs.getFrameBufferWords != nullptr)
      gc->procs.getFrameBufferWords(gc, buffer, left, bottom, w, rows, words);
    else
      std::memset(words, 0, static_cast<size_t>(w) * static_cast<size_t>(rows) * sizeof(ULONG));
    convert(c, words, w * rows);
  };
  if (width <= READ_CHUNK_WORDS) {
    // Whole rows are read as long as they fit: a 300 by 20 read takes 2048 / 300 = 6 rows at a
    // time, in chunks of 6, 6, 6 and 2.
    const LONG rowsPerChunk = std::min<LONG>(READ_CHUNK_WORDS / width, height);
    for (LONG done = 0; done < height;) {
      const LONG rows = std::min<LONG>(rowsPerChunk, height - done);
      read(x, y + done, width, rows);
      done += rows;
    }
    return;
  }
  // A row wider than the chunk buffer is read in pieces that fit it.
  for (LONG row = 0; row < height; ++row)
    for (LONG done = 0; done < width;) {
      // A row of 5000 pixels is read as 2048, 2048 and 904.
      const LONG n = std::min<LONG>(READ_CHUNK_WORDS, width - done);
      read(x + done, y + row, n, 1);
      done += n;
    }
}

void __glimcw_ReadPixelsTS(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                           GLenum type, GLvoid* pixels) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  // Everything drawn so far reaches the board before the arguments are tested.
  gc->changeFlags |= CHANGE_SUBMIT;
  warpfProcessVertDataImmediate(gc, gc->validatedMode);
  if (!__glCheckReadPixelArgs(gc, width, height, format, type)) return;
  const SIZE_T size = __glImageSize(width, height, format, type);
  alignas(8) UCHAR local[READ_LOCAL_IMAGE_BYTES];
  void* tight = local;
  // An RGBA byte image of 4 by 6 takes 96 bytes and stays on the stack; one of 5 by 5 takes 100
  // and is allocated.
  if (size >= READ_LOCAL_IMAGE_BYTES) {
    tight = __glMalloc(gc, size, __FILE__, __LINE__);  // records GL_OUT_OF_MEMORY when it fails
    if (tight == nullptr) return;
  }
  __glDoReadPixels(gc, x, y, width, height, format, type, tight);
  // Up to here client memory is untouched, so a refused read or a failed allocation leaves it as
  // it was.
  __glEmptyImage(gc, width, height, format, type, static_cast<const GLubyte*>(tight), pixels);
  // Comparing with local tells whether the image was allocated and has to be freed.
  if (tight != local) __glFree(gc, tight);
}
