// The DrawPixels list object: its creation with the tight copy, its replay
// under tight unpack modes, its list executor, and glBitmap's header record.
#include "oglnt/kel/draw_pixels_object.h"

#include <cstring>

#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/image_layout.h"
#include "oglnt/kel/draw_pixels.h"
#include "oglnt/memory.h"

CWDrawPixels* CreateCWDrawPixels(GLContext* gc, GLsizei height, GLsizei width, GLenum format, GLenum type,
                                 const GLvoid* pixels) {
  auto* object = static_cast<CWDrawPixels*>(__glMalloc(gc, sizeof(CWDrawPixels), __FILE__, __LINE__));
  if (object == nullptr) return nullptr;  // __glMalloc has recorded GL_OUT_OF_MEMORY
  object->image = nullptr;
  object->imageBytes = 0;
  object->next = nullptr;
  object->width = width;
  object->height = height;
  object->format = format;
  object->type = type;
  if (pixels == nullptr) return object;
  const SIZE_T size = __glImageSize(width, height, format, type);
  // A size the object's word cannot hold is one no allocation grants.
  void* image = size <= static_cast<SIZE_T>(static_cast<ULONG>(-1)) ? __glMalloc(gc, size, __FILE__, __LINE__) : nullptr;
  if (image == nullptr) {
    if (size > static_cast<SIZE_T>(static_cast<ULONG>(-1))) __glSetError(gc, GL_OUT_OF_MEMORY);
    return object;
  }
  __glFillImage(gc, width, height, format, type, pixels, static_cast<GLubyte*>(image));
  object->image = image;
  object->imageBytes = static_cast<ULONG>(size);
  return object;
}

void UpdateDrawPixels(GLContext* gc, const CWDrawPixels* object) {
  if (object == nullptr || object->image == nullptr) return;
  // The copy is tight; the context's own unpack modes come back afterwards.
  PixelStoreSet& unpack = gc->pixelMode.store.unpack;
  const PixelStoreSet saved = unpack;
  unpack = PixelStoreSet{};
  unpack.alignment = 1;
  __glimcw_DrawPixelsTS(gc, object->width, object->height, object->format, object->type, object->image);
  unpack = saved;
}

const void* __gllecw_DrawPixelsTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  CWDrawPixels* object;
  std::memcpy(&object, arguments, sizeof object);
  UpdateDrawPixels(gc, object);
  return static_cast<const UCHAR*>(arguments) + argumentBytes;
}

BitmapHeader* __glAllocBitmap(GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig,
                              GLfloat xmove, GLfloat ymove) {
  auto* header = static_cast<BitmapHeader*>(__glMalloc(gc, sizeof(BitmapHeader), __FILE__, __LINE__));
  if (header == nullptr) return nullptr;
  *header = BitmapHeader{width, height, xorig, yorig, xmove, ymove};
  return header;
}
