// The rendering context: one GLContext per context, its address the context
// handle. Each owner adds its group of fields here; what is here so far is what
// the thread records, the memory helpers and the error rule need.
#pragma once
#include "oglnt/gl_error.h"
#include "win32/win32_types.h"

struct GLContext {
  // flag words
  GLenum glErrorCode;  // GL_NO_ERROR or the first error since glGetError last read it
};
