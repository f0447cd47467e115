// The GL error codes and the rule of the context's error word: the first error
// recorded since glGetError last read it stays; each recorded error also
// passes the pipeline's debug hook.
#pragma once
#include <cstdint>

#include "GL/gl.h"

// GL_ERROR(name): the error codes the driver records, by their names in GL/gl.h.
#define GL_ERROR_TABLE(GL_ERROR) \
  GL_ERROR(GL_NO_ERROR)          \
  GL_ERROR(GL_INVALID_ENUM)      \
  GL_ERROR(GL_INVALID_VALUE)     \
  GL_ERROR(GL_INVALID_OPERATION) \
  GL_ERROR(GL_STACK_OVERFLOW)    \
  GL_ERROR(GL_STACK_UNDERFLOW)   \
  GL_ERROR(GL_OUT_OF_MEMORY)

struct GLContext;

// Records error e in the context when it holds no error (and passes e to the
// debug hook); otherwise changes nothing. A null context records nothing.
void __glSetError(GLContext* gc, GLenum e);
