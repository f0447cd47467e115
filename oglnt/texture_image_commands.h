// The texture image commands: glTexImage1D/2D (with the direct path of
// glTexImage2D, which writes board texels straight from an unsigned-byte or
// unsigned-short client image), glCopyTexImage1D/2D, glTexSubImage1D/2D,
// glCopyTexSubImage1D/2D, glGetTexImage, and the replay of the image records
// of a display list.
//
// Each command checks its arguments, gets a level (a new record, the
// replacement in its slot, or the private copy of a display list's level),
// writes client or frame-buffer pixels into the level's system image of
// floats, and has the board texel layout build the level's board texels from
// it, which frees the system image again. A sub-image command first rebuilds
// the system image from the board texels, so a level without board texels
// (an empty image, or one whose conversion failed) is left alone.
#pragma once
#include "GL/gl.h"
#include "oglnt/pixel_record.h"
#include "win32/win32_types.h"

struct GLContext;
struct TextureRecord;

// Converts width x height client pixels into the slot's system image from
// texel (x offset + border, y offset + border) on (row border for a 1-D
// level), then builds the level's board texels from it. With `tight` set the
// pixels are a tight image already (a display list's); without pixels the
// rectangle is zero-filled.
void __glCopySubImageToTexture(GLContext* gc, TextureRecord* record, LONG levelIndex, GLint xoffset, GLint yoffset,
                               GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels,
                               bool tight);
// Applies the pixel transfer to the record and stores the components that a
// level of the internal format keeps, in the order the system image holds
// them; an internal format no level has stores nothing.
void __glStoreTexelComponents(GLContext* gc, GLenum internalFormat, GLfloat* texel, PixelRecord* record);
// Reads the frame-buffer rectangle at window (x, y) as RGBA floats into the
// slot's system image from texel (x offset + border, y offset + border) on,
// then builds the level's board texels from it. The level's own set-up
// format decides which components are stored.
void __glCopyScreenToTexture(GLContext* gc, TextureRecord* record, LONG levelIndex, GLint x, GLint y, GLint xoffset,
                             GLint yoffset, GLsizei width, GLsizei height, GLint border, GLenum internalFormat);
// The target, type, format and level checks of the sub-image commands
// (GL_INVALID_ENUM, then GL_INVALID_VALUE for the level); answers the bound
// record of the target, or null with the error recorded.
TextureRecord* __glCheckTexSubImageTarget(GLContext* gc, GLenum target, GLint level, GLenum format, GLenum type,
                                          LONG dimension);
// The 2-D sub-image checks: the target checks, then GL_INVALID_OPERATION for a
// level that is not defined, then GL_INVALID_VALUE for a rectangle that does
// not lie inside the level.
TextureRecord* __glCheckTexSubImage2DArgs(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                          GLsizei width, GLsizei height, GLenum format, GLenum type);

// The command bodies, reached through the dispatch slots.
void __glim_TexImage1DTS(GLContext* gc, GLenum target, GLint level, GLint internalformat, GLsizei width, GLint border,
                         GLenum format, GLenum type, const GLvoid* pixels);
void __glim_TexImage2DTS(GLContext* gc, GLenum target, GLint level, GLint internalformat, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels);
void __glim_CopyTexImage1DTS(GLContext* gc, GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                             GLsizei width, GLint border);
void __glim_CopyTexImage2DTS(GLContext* gc, GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                             GLsizei width, GLsizei height, GLint border);
void __glim_TexSubImage1DTS(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                            GLenum type, const GLvoid* pixels);
void __glim_TexSubImage2DTS(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                            GLsizei height, GLenum format, GLenum type, const GLvoid* pixels);
void __glim_CopyTexSubImage1DTS(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint x, GLint y,
                                GLsizei width);
void __glim_CopyTexSubImage2DTS(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x,
                                GLint y, GLsizei width, GLsizei height);
// glGetTexImage: the level's texels, including its border, as RGBA through
// the pixel transfer, packed into client memory under the pack modes.
void __glim_GetTexImageTS(GLContext* gc, GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels);

// The replay of a display list's TexImage records: the list's level goes into
// the slot of the texture bound to the target now, and the list keeps owning
// it. Answers the record after this one.
const void* __gllecw_TexImage1DTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
const void* __gllecw_TexImage2DTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
// The replay of a display list's TexSubImage records: the sub-image command
// with the record's tight image.
void __gllei_TexSubImage1D(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                           GLenum type, const GLvoid* image);
void __gllei_TexSubImage2D(GLContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                           GLsizei height, GLenum format, GLenum type, const GLvoid* image);
