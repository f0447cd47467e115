// The GL error codes and the rule of the context's error word: the first error
// recorded since glGetError last read it stays; each recorded error also
// passes the pipeline's debug hook.
#pragma once
#include <cstdint>

typedef unsigned int GLenum;

// GL_ERROR(value, name): the error codes, kept once.
#define GL_ERROR_TABLE(GL_ERROR)      \
  GL_ERROR(0x0000, GL_NO_ERROR)       \
  GL_ERROR(0x0500, GL_INVALID_ENUM)   \
  GL_ERROR(0x0501, GL_INVALID_VALUE)  \
  GL_ERROR(0x0502, GL_INVALID_OPERATION) \
  GL_ERROR(0x0503, GL_STACK_OVERFLOW) \
  GL_ERROR(0x0504, GL_STACK_UNDERFLOW) \
  GL_ERROR(0x0505, GL_OUT_OF_MEMORY)

#ifndef GL_NO_ERROR
#define GL_ERROR_CONSTANT(value, name) constexpr GLenum name = value;
GL_ERROR_TABLE(GL_ERROR_CONSTANT)
#undef GL_ERROR_CONSTANT
#endif

struct GLContext;

// Records error e in the context when it holds no error (and passes e to the
// debug hook); otherwise changes nothing. A null context records nothing.
void __glSetError(GLContext* gc, GLenum e);
