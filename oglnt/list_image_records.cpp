// The compilers and executors of the display-list records that carry client
// data: bitmaps, polygon stipples, evaluator maps, texture images and
// sub-images, and glDrawPixels images.
//
// Client data is read while the list is compiled, under the unpack modes of
// that moment, so that executing the list needs neither the client's memory
// nor the unpack modes at execution time. Argument errors that the replay
// would meet are kept as Error records; those of glTexImage and
// glDrawPixels, whose data is converted at compile time, are recorded at
// once and nothing is added to the list.
#include "oglnt/list_image_records.h"

#include <cstring>

#include "oglnt/cw_dispatch.h"
#include "oglnt/fragment_state.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/image_layout.h"
#include "oglnt/list_commands.h"
#include "oglnt/list_memory.h"
#include "oglnt/memory.h"
#include "oglnt/pixel_object.h"
#include "oglnt/texture_levels.h"
#include "oglnt/texture_objects.h"
#include "oglnt/zira/evaluators.h"

// The pixel commands and the texture image commands come in other sources;
// until they are linked in, a compiled glDrawPixels records nothing and a
// sub-image record replays nothing. The bitmap header goes with the pixel
// object; without it the six values go straight into the record.
GLubyte __glCheckDrawPixelArgs(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type)
    __attribute__((weak));
CWDrawPixels* CreateCWDrawPixels(GLContext* gc, GLsizei height, GLsizei width, GLenum format, GLenum type,
                                 const GLvoid* pixels) __attribute__((weak));
void UpdateDrawPixels(GLContext* gc, CWDrawPixels* object) __attribute__((weak));
void* __glAllocBitmap(GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                      GLfloat ymove) __attribute__((weak));
void __gllei_TexSubImage1D(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                           GLenum type, const GLvoid* tight) __attribute__((weak));
void __gllei_TexSubImage2D(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                           GLsizei height, GLenum format, GLenum type, const GLvoid* tight) __attribute__((weak));

namespace {

constexpr LONG POLYGON_STIPPLE_SIDE = 32;
// The largest order of an evaluator map.
constexpr GLint MAP_ORDER_MOST = 30;

bool compiledAndExecuted(const GLContext* gc) { return gc->dl.listMode == GL_COMPILE_AND_EXECUTE; }

// A record of fixed part `fixed` and an array of `arrayBytes`, or null: a
// record longer than a chunk holds records GL_OUT_OF_MEMORY and is left out,
// as the append itself does, before the length could overflow.
BYTE* appendWithArray(GLContext* gc, ListOpcode op, uint32_t fixed, SIZE_T arrayBytes) {
  if (arrayBytes > SIZE_T{LIST_RECORD_MOST_BYTES} - fixed) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return nullptr;
  }
  const uint32_t bytes = listVariableRecordBytes(fixed, static_cast<uint32_t>(arrayBytes));
  return static_cast<BYTE*>(__cw_AppendRecord(gc, bytes, op));
}

template <class T>
T fieldsOf(const void* record) {
  T r;
  std::memcpy(&r, record, sizeof r);
  return r;
}

// The executors get the arguments after the header word.
const BYTE* recordOf(const void* arguments) { return static_cast<const BYTE*>(arguments) - sizeof(ListRecordHead); }
const void* after(const void* arguments, ULONG argumentBytes) {
  return static_cast<const BYTE*>(arguments) + argumentBytes;
}

// The three argument checks of a 1-D map, in their order; GL_NO_ERROR when
// a record can be made.
GLenum map1Error(LONG k, GLint stride, GLint order, bool equalBounds) {
  if (k < 0) return GL_INVALID_ENUM;
  if (order > MAP_ORDER_MOST || stride < k || order < 1 || equalBounds) return GL_INVALID_VALUE;
  return GL_NO_ERROR;
}

GLenum map2Error(LONG k, GLint ustride, GLint uorder, bool equalU, GLint vstride, GLint vorder, bool equalV) {
  if (k < 0) return GL_INVALID_ENUM;
  if (uorder > MAP_ORDER_MOST || ustride < k || uorder < 1 || equalU || vstride < k || vorder > MAP_ORDER_MOST ||
      vorder < 1 || equalV)
    return GL_INVALID_VALUE;
  return GL_NO_ERROR;
}

// The bytes of a map's control points as floats.
SIZE_T pointBytes(LONG values) { return static_cast<SIZE_T>(values) * sizeof(GLfloat); }

template <class Fields>
void storeFields(BYTE* record, const Fields& fields) {
  std::memcpy(record, &fields, sizeof fields);
}

// The sub-image checks made at compile time: sizes, then format, then type.
GLenum subImageError(GLsizei width, GLsizei height, GLenum format, GLenum type) {
  if (width < 0 || height < 0) return GL_INVALID_VALUE;
  const bool knownFormat =
      format == GL_COLOR_INDEX || (format >= GL_RED && format <= GL_LUMINANCE_ALPHA) || format == GL_BGR_EXT ||
      format == GL_BGRA_EXT;
  if (!knownFormat) return GL_INVALID_ENUM;
  const bool plainType = type >= GL_BYTE && type <= GL_FLOAT;
  if (!plainType && !(type == GL_BITMAP && format == GL_COLOR_INDEX)) return GL_INVALID_ENUM;
  return GL_NO_ERROR;
}

// The tight copy of a client image behind a record's fields; a null client
// pointer leaves the image zero, as no pixel could be read.
void fillTight(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels,
               BYTE* tight, SIZE_T bytes) {
  if (bytes == 0) return;
  if (pixels == nullptr)
    std::memset(tight, 0, bytes);
  else
    __glFillImage(gc, width, height, format, type, pixels, tight);
}

// The common path of the two texture image compilers; height is 1 for 1-D.
void compileTexImage(GLContext* gc, ListOpcode op, GLenum target, GLint levelIndex, GLint components,
                     GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type,
                     const GLvoid* pixels) {
  const LONG dimension = op == ListOpcode::TexImage1D ? 1 : 2;
  TextureRecord* record = CheckTexImageArgs(gc, target, levelIndex, components, border, format, type, dimension);
  if (record == nullptr) return;
  if (!IsLegalRange(gc, width, border)) return;
  if (dimension == 2 && !IsLegalRange(gc, height, border)) return;
  if (pixels == nullptr) return;

  TexLevel* level = nullptr;
  if (dimension == 1 && border != 0) {
    // A bordered 1-D level has 1 + 2 x border rows, its texels in the row
    // the border numbers; the client gives that one row only.
    const LONG rows = 1 + 2 * border;
    const SIZE_T rowBytes = __glImageSize(width, 1, format, type);
    const SIZE_T bytes = __glImageSize(width, rows, format, type);
    auto* tight = static_cast<GLubyte*>(__glCalloc(gc, 1, bytes));
    if (tight == nullptr) return;
    __glFillImage(gc, width, 1, format, type, pixels, tight + rowBytes * static_cast<SIZE_T>(border));
    level = CreateCWLevel(gc, target, levelIndex, components, width, rows, border, dimension, format, type, nullptr,
                          tight);
    __glFree(gc, tight);
  } else {
    level = CreateCWLevel(gc, target, levelIndex, components, width, height, border, dimension, format, type,
                          pixels, nullptr);
  }
  if (level == nullptr) return;

  if (compiledAndExecuted(gc)) {
    RemoveOldTexLevelp(gc, record, level, levelIndex);
    MakeNewTexLevelpCurrent(gc, record, level, levelIndex);
    if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
  }
  auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, sizeof(TexImageRecord), op));
  if (r == nullptr) return;  // the level stays on the list's chain and goes with the list
  storeFields(r, TexImageRecord{listRecordHeader(sizeof(TexImageRecord), op), levelIndex, level});
}

}  // namespace

// ---------------------------------------------------------------------------
// glBitmap.

void __gllc_BitmapTS(GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                     GLfloat ymove, const GLubyte* bitmap, GLint) {
  if (compiledAndExecuted(gc) && gc->executeDispatch->Bitmap != nullptr)
    gc->executeDispatch->Bitmap(gc, width, height, xorig, yorig, xmove, ymove, bitmap, 0);
  if (width < 0 || height < 0) {
    __gllc_ErrorTS(gc, GL_INVALID_VALUE);
    return;
  }
  BitmapRecord fields{0, width, height, xorig, yorig, xmove, ymove};
  if (&__glAllocBitmap != nullptr) {
    void* head = __glAllocBitmap(gc, width, height, xorig, yorig, xmove, ymove);
    if (head == nullptr) return;  // GL_OUT_OF_MEMORY is recorded
    std::memcpy(&fields.width, head, sizeof fields - sizeof fields.header);
    __glFree(gc, head);
  }
  // A missing bitmap draws nothing but still moves the raster position: it
  // is kept as an empty one.
  if (bitmap == nullptr) fields.width = fields.height = 0;
  const SIZE_T bytes = __glImageSize(fields.width, fields.height, GL_COLOR_INDEX, GL_BITMAP);
  BYTE* r = appendWithArray(gc, ListOpcode::Bitmap, sizeof(BitmapRecord), bytes);
  if (r == nullptr) return;
  fields.header = listRecordWord(r);
  storeFields(r, fields);
  if (bytes != 0)
    __glFillImage(gc, fields.width, fields.height, GL_COLOR_INDEX, GL_BITMAP, bitmap, r + sizeof(BitmapRecord));
}

// The stored bitmap is drawn as it is: the tight flag keeps the unpack modes
// of the execution away from it.
const void* __glle_BitmapTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  const BYTE* record = recordOf(arguments);
  const auto f = fieldsOf<BitmapRecord>(record);
  if (gc->executeDispatch->Bitmap != nullptr)
    gc->executeDispatch->Bitmap(gc, f.width, f.height, f.xorig, f.yorig, f.xmove, f.ymove,
                                record + sizeof(BitmapRecord), 1);
  return after(arguments, argumentBytes);
}

// ---------------------------------------------------------------------------
// glPolygonStipple.

void __gllc_PolygonStippleTS(GLContext* gc, const GLubyte* mask) {
  if (compiledAndExecuted(gc) && gc->executeDispatch->PolygonStipple != nullptr)
    gc->executeDispatch->PolygonStipple(gc, mask);
  if (mask == nullptr) return;  // no pattern to read: the command does nothing
  auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, sizeof(PolygonStippleRecord), ListOpcode::PolygonStipple));
  if (r == nullptr) return;
  __glFillImage(gc, POLYGON_STIPPLE_SIDE, POLYGON_STIPPLE_SIDE, GL_COLOR_INDEX, GL_BITMAP, mask,
                r + offsetof(PolygonStippleRecord, pattern));
}

const void* __glle_PolygonStippleTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  __glPolygonStippleTightTS(gc, static_cast<const GLubyte*>(arguments));
  return after(arguments, argumentBytes);
}

// ---------------------------------------------------------------------------
// glMap1 and glMap2. The points are read stride apart from the client and
// stored packed; a missing point array is stored as zero points.

void __gllc_Map1dTS(GLContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,
                    const GLdouble* points) {
  if (compiledAndExecuted(gc) && gc->executeDispatch->Map1d != nullptr)
    gc->executeDispatch->Map1d(gc, target, u1, u2, stride, order, points);
  const LONG k = __CW_EvalComputeKTS(gc, target);
  if (const GLenum e = map1Error(k, stride, order, u1 == u2); e != GL_NO_ERROR) {
    __gllc_ErrorTS(gc, e);
    return;
  }
  const SIZE_T bytes = pointBytes(warpfMap1d_size(gc, k, order));
  BYTE* r = appendWithArray(gc, ListOpcode::Map1d, sizeof(Map1dRecord), bytes);
  if (r == nullptr) return;
  storeFields(r, Map1dRecord{listRecordWord(r), u1, u2, target, order});
  auto* out = reinterpret_cast<GLfloat*>(r + sizeof(Map1dRecord));
  if (points != nullptr)
    warpfFillMap1d(gc, k, order, stride, points, out);
  else
    std::memset(out, 0, bytes);
}

void __gllc_Map1fTS(GLContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order,
                    const GLfloat* points) {
  if (compiledAndExecuted(gc) && gc->executeDispatch->Map1f != nullptr)
    gc->executeDispatch->Map1f(gc, target, u1, u2, stride, order, points);
  const LONG k = __CW_EvalComputeKTS(gc, target);
  if (const GLenum e = map1Error(k, stride, order, u1 == u2); e != GL_NO_ERROR) {
    __gllc_ErrorTS(gc, e);
    return;
  }
  const SIZE_T bytes = pointBytes(warpfMap1f_size(gc, k, order));
  BYTE* r = appendWithArray(gc, ListOpcode::Map1f, sizeof(Map1fRecord), bytes);
  if (r == nullptr) return;
  storeFields(r, Map1fRecord{listRecordWord(r), target, u1, u2, order});
  auto* out = reinterpret_cast<GLfloat*>(r + sizeof(Map1fRecord));
  if (points != nullptr)
    warpfFillMap1f(gc, k, order, stride, points, out);
  else
    std::memset(out, 0, bytes);
}

void __gllc_Map2dTS(GLContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder,
                    GLdouble v1, GLdouble v2, GLint vstride, GLint vorder, const GLdouble* points) {
  if (compiledAndExecuted(gc) && gc->executeDispatch->Map2d != nullptr)
    gc->executeDispatch->Map2d(gc, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
  const LONG k = __CW_EvalComputeKTS(gc, target);
  if (const GLenum e = map2Error(k, ustride, uorder, u1 == u2, vstride, vorder, v1 == v2); e != GL_NO_ERROR) {
    __gllc_ErrorTS(gc, e);
    return;
  }
  const SIZE_T bytes = pointBytes(warpfMap2d_size(gc, k, uorder, vorder));
  BYTE* r = appendWithArray(gc, ListOpcode::Map2d, sizeof(Map2dRecord), bytes);
  if (r == nullptr) return;
  storeFields(r, Map2dRecord{listRecordWord(r), u1, u2, v1, v2, target, uorder, vorder});
  auto* out = reinterpret_cast<GLfloat*>(r + sizeof(Map2dRecord));
  if (points != nullptr)
    warpfFillMap2d(gc, k, uorder, vorder, ustride, vstride, points, out);
  else
    std::memset(out, 0, bytes);
}

void __gllc_Map2fTS(GLContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1,
                    GLfloat v2, GLint vstride, GLint vorder, const GLfloat* points) {
  if (compiledAndExecuted(gc) && gc->executeDispatch->Map2f != nullptr)
    gc->executeDispatch->Map2f(gc, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
  const LONG k = __CW_EvalComputeKTS(gc, target);
  if (const GLenum e = map2Error(k, ustride, uorder, u1 == u2, vstride, vorder, v1 == v2); e != GL_NO_ERROR) {
    __gllc_ErrorTS(gc, e);
    return;
  }
  const SIZE_T bytes = pointBytes(warpfMap2d_size(gc, k, uorder, vorder));
  BYTE* r = appendWithArray(gc, ListOpcode::Map2f, sizeof(Map2fRecord), bytes);
  if (r == nullptr) return;
  storeFields(r, Map2fRecord{listRecordWord(r), target, u1, u2, uorder, v1, v2, vorder});
  auto* out = reinterpret_cast<GLfloat*>(r + sizeof(Map2fRecord));
  if (points != nullptr)
    warpfFillMap2f(gc, k, uorder, vorder, ustride, vstride, points, out);
  else
    std::memset(out, 0, bytes);
}

// Every map record replays through the single-precision body with the
// packed points: stride k, and for a 2-D map u stride k x vorder.
const void* __glle_Map1dTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  const BYTE* record = recordOf(arguments);
  const auto f = fieldsOf<Map1dRecord>(record);
  const LONG k = __CW_EvalComputeKTS(gc, f.target);
  if (k >= 0 && gc->executeDispatch->Map1f != nullptr)
    gc->executeDispatch->Map1f(gc, f.target, static_cast<GLfloat>(f.u1), static_cast<GLfloat>(f.u2), k, f.order,
                               reinterpret_cast<const GLfloat*>(record + sizeof(Map1dRecord)));
  return after(arguments, argumentBytes);
}

const void* __glle_Map1fTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  const BYTE* record = recordOf(arguments);
  const auto f = fieldsOf<Map1fRecord>(record);
  const LONG k = __CW_EvalComputeKTS(gc, f.target);
  if (k >= 0 && gc->executeDispatch->Map1f != nullptr)
    gc->executeDispatch->Map1f(gc, f.target, f.u1, f.u2, k, f.order,
                               reinterpret_cast<const GLfloat*>(record + sizeof(Map1fRecord)));
  return after(arguments, argumentBytes);
}

const void* __glle_Map2dTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  const BYTE* record = recordOf(arguments);
  const auto f = fieldsOf<Map2dRecord>(record);
  const LONG k = __CW_EvalComputeKTS(gc, f.target);
  if (k >= 0 && gc->executeDispatch->Map2f != nullptr)
    gc->executeDispatch->Map2f(gc, f.target, static_cast<GLfloat>(f.u1), static_cast<GLfloat>(f.u2), k * f.vorder,
                               f.uorder, static_cast<GLfloat>(f.v1), static_cast<GLfloat>(f.v2), k, f.vorder,
                               reinterpret_cast<const GLfloat*>(record + sizeof(Map2dRecord)));
  return after(arguments, argumentBytes);
}

const void* __glle_Map2fTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  const BYTE* record = recordOf(arguments);
  const auto f = fieldsOf<Map2fRecord>(record);
  const LONG k = __CW_EvalComputeKTS(gc, f.target);
  if (k >= 0 && gc->executeDispatch->Map2f != nullptr)
    gc->executeDispatch->Map2f(gc, f.target, f.u1, f.u2, k * f.vorder, f.uorder, f.v1, f.v2, k, f.vorder,
                               reinterpret_cast<const GLfloat*>(record + sizeof(Map2fRecord)));
  return after(arguments, argumentBytes);
}

// ---------------------------------------------------------------------------
// glTexImage: the image becomes a level in the board's texel format now, and
// the record holds the level, which the list owns. Executing the record puts
// the level into the texture bound at that time. A proxy target only
// updates the proxy state, at once, and is not recorded.

void __gllc_TexImage1DTS(GLContext* gc, GLenum target, GLint level, GLint components, GLsizei width, GLint border,
                         GLenum format, GLenum type, const GLvoid* pixels) {
  if (target == GL_PROXY_TEXTURE_1D) {
    if (gc->executeDispatch->TexImage1D != nullptr)
      gc->executeDispatch->TexImage1D(gc, target, level, components, width, border, format, type, pixels);
    return;
  }
  compileTexImage(gc, ListOpcode::TexImage1D, target, level, components, width, 1, border, format, type, pixels);
}

void __gllc_TexImage2DTS(GLContext* gc, GLenum target, GLint level, GLint components, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
  if (target == GL_PROXY_TEXTURE_2D) {
    if (gc->executeDispatch->TexImage2D != nullptr)
      gc->executeDispatch->TexImage2D(gc, target, level, components, width, height, border, format, type, pixels);
    return;
  }
  compileTexImage(gc, ListOpcode::TexImage2D, target, level, components, width, height, border, format, type,
                  pixels);
}

// ---------------------------------------------------------------------------
// glTexSubImage: the sub-image is copied tightly into the record; target,
// level and offsets are checked when the record is replayed.

void __gllc_TexSubImage1DTS(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                            GLenum type, const GLvoid* pixels) {
  CWDispatchTable* now = gc->executeDispatch;
  if (target == GL_PROXY_TEXTURE_1D) {
    if (now->TexSubImage1D != nullptr) now->TexSubImage1D(gc, target, level, xoffset, width, format, type, pixels);
    return;
  }
  if (compiledAndExecuted(gc) && now->TexSubImage1D != nullptr)
    now->TexSubImage1D(gc, target, level, xoffset, width, format, type, pixels);
  if (const GLenum e = subImageError(width, 0, format, type); e != GL_NO_ERROR) {
    __gllc_ErrorTS(gc, e);
    return;
  }
  const SIZE_T bytes = __glImageSize(width, 1, format, type);
  BYTE* r = appendWithArray(gc, ListOpcode::TexSubImage1D, sizeof(TexSubImage1DRecord), bytes);
  if (r == nullptr) return;
  storeFields(r, TexSubImage1DRecord{listRecordWord(r), target, level, xoffset, width, format, type,
                                     static_cast<GLint>(listRound4(static_cast<uint32_t>(bytes)))});
  fillTight(gc, width, 1, format, type, pixels, r + sizeof(TexSubImage1DRecord), bytes);
}

void __gllc_TexSubImage2DTS(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                            GLsizei height, GLenum format, GLenum type, const GLvoid* pixels) {
  CWDispatchTable* now = gc->executeDispatch;
  if (target == GL_PROXY_TEXTURE_2D) {
    if (now->TexSubImage2D != nullptr)
      now->TexSubImage2D(gc, target, level, xoffset, yoffset, width, height, format, type, pixels);
    return;
  }
  if (compiledAndExecuted(gc) && now->TexSubImage2D != nullptr)
    now->TexSubImage2D(gc, target, level, xoffset, yoffset, width, height, format, type, pixels);
  if (const GLenum e = subImageError(width, height, format, type); e != GL_NO_ERROR) {
    __gllc_ErrorTS(gc, e);
    return;
  }
  const SIZE_T bytes = __glImageSize(width, height, format, type);
  BYTE* r = appendWithArray(gc, ListOpcode::TexSubImage2D, sizeof(TexSubImage2DRecord), bytes);
  if (r == nullptr) return;
  storeFields(r, TexSubImage2DRecord{listRecordWord(r), target, level, xoffset, yoffset, width, height, format, type,
                                     static_cast<GLint>(listRound4(static_cast<uint32_t>(bytes)))});
  fillTight(gc, width, height, format, type, pixels, r + sizeof(TexSubImage2DRecord), bytes);
}

const void* __glle_TexSubImage1DTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  const BYTE* record = recordOf(arguments);
  const auto f = fieldsOf<TexSubImage1DRecord>(record);
  if (&__gllei_TexSubImage1D != nullptr)
    __gllei_TexSubImage1D(gc, f.target, f.level, f.xoffset, f.width, f.format, f.type,
                          record + sizeof(TexSubImage1DRecord));
  return after(arguments, argumentBytes);
}

const void* __glle_TexSubImage2DTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  const BYTE* record = recordOf(arguments);
  const auto f = fieldsOf<TexSubImage2DRecord>(record);
  if (&__gllei_TexSubImage2D != nullptr)
    __gllei_TexSubImage2D(gc, f.target, f.level, f.xoffset, f.yoffset, f.width, f.height, f.format, f.type,
                          record + sizeof(TexSubImage2DRecord));
  return after(arguments, argumentBytes);
}

// ---------------------------------------------------------------------------
// glDrawPixels: the image goes into a pixel object the list owns; the record
// holds the object, which the pixel code draws at execution.

void __gllc_DrawPixelsTS(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                         const GLvoid* pixels) {
  if (&__glCheckDrawPixelArgs == nullptr || &CreateCWDrawPixels == nullptr) return;
  if (!__glCheckDrawPixelArgs(gc, height, width, format, type)) return;
  CWDrawPixels* object = CreateCWDrawPixels(gc, height, width, format, type, pixels);
  if (object == nullptr) return;
  if (compiledAndExecuted(gc) && &UpdateDrawPixels != nullptr) UpdateDrawPixels(gc, object);
  ListHeader* list = gc->dl.compilingList;
  if (list == nullptr) {
    if (gc->procs.releasePixelObject != nullptr) gc->procs.releasePixelObject(gc, object);
    return;
  }
  // The object joins the list first, so that it goes with the list also
  // when its record cannot be appended.
  object->next = list->ownedPixelObjects;
  list->ownedPixelObjects = object;
  auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, sizeof(DrawPixelsRecord), ListOpcode::DrawPixels));
  if (r == nullptr) return;
  storeFields(r, DrawPixelsRecord{listRecordHeader(sizeof(DrawPixelsRecord), ListOpcode::DrawPixels), object});
}
