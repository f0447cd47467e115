// glGetPointerv: the feedback and selection buffers and the six client
// arrays' pointers, as the application gave them.
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"

void __glimcw_GetPointervTS(GLContext* gc, GLenum pname, GLvoid** params) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  const GLvoid* answer = nullptr;
  if (pname == GL_FEEDBACK_BUFFER_POINTER) {
    answer = gc->renderMode.feedback.buffer;
  } else if (pname == GL_SELECTION_BUFFER_POINTER) {
    answer = gc->renderMode.select.buffer;
  } else if (const int a = clientArrayOfPointer(pname); a >= 0) {
    answer = gc->clientArrays.arrays[a].pointer;
  } else {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  *params = const_cast<GLvoid*>(answer);
}
