// The context's ten pixel maps: their defaults, their release and the bodies
// of glPixelMapfv, glPixelMapuiv and glPixelMapusv.
#pragma once
#include "GL/gl.h"
#include "oglnt/pixel_state.h"

struct GLContext;

constexpr GLenum PIXEL_MAP_FIRST = GL_PIXEL_MAP_I_TO_I;  // the maps by GL name, I_TO_I first
constexpr GLenum PIXEL_MAP_LAST = GL_PIXEL_MAP_A_TO_A;

// True for the maps whose sizes are powers of two, so that an index is
// reduced to them by a mask: I_TO_I, S_TO_S and the four I_TO_x maps.
constexpr bool pixelMapIsIndexed(GLenum map) { return map >= GL_PIXEL_MAP_I_TO_I && map <= GL_PIXEL_MAP_I_TO_A; }
// True for the two maps of integers, I_TO_I and S_TO_S; the others hold floats.
constexpr bool pixelMapHoldsIntegers(GLenum map) { return map == GL_PIXEL_MAP_I_TO_I || map == GL_PIXEL_MAP_S_TO_S; }

// Makes the named map one value 0 (4 bytes, size 1). An array the map held is
// not released. Another name records GL_INVALID_ENUM; when the value cannot be
// had the map holds no array and GL_OUT_OF_MEMORY is recorded.
void __glInitDefaultPixelMap(GLContext* gc, GLenum map);
// Frees the arrays of the ten maps (at context destruction).
void __glFreePixelMaps(GLContext* gc);
