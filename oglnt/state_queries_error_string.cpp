// glGetError and glGetString: the context's error word, read and cleared, and
// the four strings the context was created with.
#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/state_queries.h"

GLenum __glim_GetErrorTS(GLContext* gc) {
  if (testFlag(gc, CF_IN_BEGIN)) {  // the pending error stays for a later glGetError
    __glSetError(gc, GL_INVALID_OPERATION);
    return GL_NO_ERROR;
  }
  const GLenum e = gc->glErrorCode;
  gc->glErrorCode = GL_NO_ERROR;
  return e;
}

const GLubyte* __glim_GetStringTS(GLContext* gc, GLenum name) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return nullptr;
  }
  const char* s = nullptr;
  switch (name) {
    case GL_VENDOR: s = gc->vendorString; break;
    case GL_RENDERER: s = gc->rendererString; break;
    case GL_VERSION: s = gc->versionString; break;
    case GL_EXTENSIONS: s = gc->extensionsString; break;
    default: __glSetError(gc, GL_INVALID_ENUM); return nullptr;
  }
  return reinterpret_cast<const GLubyte*>(s);
}
