// The context's ten pixel maps: their defaults and their release.
#pragma once
#include "GL/gl.h"

struct GLContext;

constexpr GLenum PIXEL_MAP_FIRST = GL_PIXEL_MAP_I_TO_I;  // the maps by GL name, I_TO_I first
constexpr GLenum PIXEL_MAP_LAST = GL_PIXEL_MAP_A_TO_A;

// Makes the named map one value 0 (4 bytes, size 1). An array the map held is
// not released. Another name records GL_INVALID_ENUM; when the value cannot be
// had the map holds no array and GL_OUT_OF_MEMORY is recorded.
void __glInitDefaultPixelMap(GLContext* gc, GLenum map);
// Frees the arrays of the ten maps (at context destruction).
void __glFreePixelMaps(GLContext* gc);
