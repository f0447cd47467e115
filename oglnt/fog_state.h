// The context's fog parameters (glFog) and the value counts the display-list
// compilers ask for.
#pragma once
#include "GL/gl.h"

struct GLContext;

// The fog colour is kept on a 0 to 255 scale.
constexpr GLfloat FOG_COLOR_SCALE = 255.0f;
// The fog index is kept as truncate(index) x 4.
constexpr GLfloat FOG_INDEX_SCALE = 4.0f;

// The defaults of a new context: GL_EXP, density 1, start 0, end 1, index 0
// and a colour of (0, 0, 0, 0).
void __glInitFogState(GLContext* gc);

// Values glFogfv and glFogiv read for a pname: 1, 4 for GL_FOG_COLOR, or
// -GL_INVALID_ENUM for a pname they do not know.
GLint __glFogfv_size(GLenum pname);
GLint __glFogiv_size(GLenum pname);
