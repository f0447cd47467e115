// The display-list records of the commands that pass client data: glBitmap,
// glPolygonStipple, glMap1d/f, glMap2d/f, glTexImage1D/2D, glTexSubImage1D/2D
// and glDrawPixels. The data is read while the list is compiled, under the
// unpack modes of that moment: bitmaps, stipples, sub-images and control
// points are copied tightly into the record behind its fields; a texture
// image becomes a board-texel level the list owns, and a glDrawPixels image
// a pixel object the list owns (their records hold only the address).
#pragma once
#include <cstddef>
#include <cstdint>

#include "GL/gl.h"
#include "oglnt/list_records.h"
#include "win32/win32_types.h"

struct GLContext;

#pragma pack(push, 4)

// Followed by the bitmap, tight: rows of (width + 7) / 8 bytes, the first
// pixel in the most significant bit.
struct BitmapRecord {
  uint32_t header;
  GLint width, height;
  GLfloat xorig, yorig, xmove, ymove;
};
// The 32 x 32 pattern, tight: 32 rows of 4 bytes.
struct PolygonStippleRecord {
  uint32_t header;
  GLubyte pattern[128];
};
// The Map records are followed by their control points, packed without gaps
// in single precision (a 2-D map's points u-major). The double forms keep
// their bounds in double precision and put them first.
struct Map1dRecord {
  uint32_t header;
  GLdouble u1, u2;
  GLenum target;
  GLint order;
};
struct Map1fRecord {
  uint32_t header;
  GLenum target;
  GLfloat u1, u2;
  GLint order;
};
struct Map2dRecord {
  uint32_t header;
  GLdouble u1, u2, v1, v2;
  GLenum target;
  GLint uorder, vorder;
};
struct Map2fRecord {
  uint32_t header;
  GLenum target;
  GLfloat u1, u2;
  GLint uorder;
  GLfloat v1, v2;
  GLint vorder;
};
// The sub-image records are followed by the sub-image, tight; imageBytes is
// its size rounded up to 4.
struct TexSubImage1DRecord {
  uint32_t header;
  GLenum target;
  GLint level, xoffset;
  GLsizei width;
  GLenum format, type;
  GLint imageBytes;
};
struct TexSubImage2DRecord {
  uint32_t header;
  GLenum target;
  GLint level, xoffset, yoffset;
  GLsizei width, height;
  GLenum format, type;
  GLint imageBytes;
};

#pragma pack(pop)

static_assert(sizeof(BitmapRecord) == 28);
static_assert(sizeof(PolygonStippleRecord) == 132);
static_assert(sizeof(Map1dRecord) == 28 && offsetof(Map1dRecord, target) == 20);
static_assert(sizeof(Map1fRecord) == 20 && offsetof(Map1fRecord, order) == 16);
static_assert(sizeof(Map2dRecord) == 48 && offsetof(Map2dRecord, target) == 36);
static_assert(sizeof(Map2fRecord) == 32 && offsetof(Map2fRecord, v1) == 20);
static_assert(sizeof(TexSubImage1DRecord) == 32 && offsetof(TexSubImage1DRecord, imageBytes) == 28);
static_assert(sizeof(TexSubImage2DRecord) == 40 && offsetof(TexSubImage2DRecord, imageBytes) == 36);
#if defined(__i386__)
static_assert(sizeof(TexImageRecord) == 12 && offsetof(TexImageRecord, ownedLevel) == 8);
static_assert(sizeof(DrawPixelsRecord) == 8 && offsetof(DrawPixelsRecord, object) == 4);
#endif

// The compilers, in the list-compile tables' slots of their commands. A
// list opened with GL_COMPILE_AND_EXECUTE also carries the command out at
// once, as the command's own comment in the source says.
void __gllc_BitmapTS(GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                     GLfloat ymove, const GLubyte* bitmap, GLint tight);
void __gllc_PolygonStippleTS(GLContext* gc, const GLubyte* mask);
void __gllc_Map1dTS(GLContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,
                    const GLdouble* points);
void __gllc_Map1fTS(GLContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order,
                    const GLfloat* points);
void __gllc_Map2dTS(GLContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder,
                    GLdouble v1, GLdouble v2, GLint vstride, GLint vorder, const GLdouble* points);
void __gllc_Map2fTS(GLContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1,
                    GLfloat v2, GLint vstride, GLint vorder, const GLfloat* points);
void __gllc_TexImage1DTS(GLContext* gc, GLenum target, GLint level, GLint components, GLsizei width, GLint border,
                         GLenum format, GLenum type, const GLvoid* pixels);
void __gllc_TexImage2DTS(GLContext* gc, GLenum target, GLint level, GLint components, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const GLvoid* pixels);
void __gllc_TexSubImage1DTS(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                            GLenum type, const GLvoid* pixels);
void __gllc_TexSubImage2DTS(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                            GLsizei height, GLenum format, GLenum type, const GLvoid* pixels);
void __gllc_DrawPixelsTS(GLContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                         const GLvoid* pixels);

// The executors of __glListExecTable: each takes the record's arguments and
// their byte count and answers the next record.
const void* __glle_BitmapTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
const void* __glle_PolygonStippleTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
const void* __glle_Map1dTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
const void* __glle_Map1fTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
const void* __glle_Map2dTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
const void* __glle_Map2fTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
const void* __glle_TexSubImage1DTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
const void* __glle_TexSubImage2DTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
