// glGetPointerv: the feedback and selection buffers and the six client
// arrays' pointers, as the application gave them.
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"

namespace {

// The client array whose pointer a pname asks for, -1 for none.
int arrayOfPointer(GLenum pname) {
  switch (pname) {
    case GL_VERTEX_ARRAY_POINTER: return ARRAY_VERTEX;
    case GL_NORMAL_ARRAY_POINTER: return ARRAY_NORMAL;
    case GL_COLOR_ARRAY_POINTER: return ARRAY_COLOR;
    case GL_INDEX_ARRAY_POINTER: return ARRAY_INDEX;
    case GL_TEXTURE_COORD_ARRAY_POINTER: return ARRAY_TEXTURE_COORD;
    case GL_EDGE_FLAG_ARRAY_POINTER: return ARRAY_EDGE_FLAG;
    default: return -1;
  }
}

}  // namespace

void __glimcw_GetPointervTS(GLContext* gc, GLenum pname, GLvoid** params) {
  const GLvoid* answer = nullptr;
  if (pname == GL_FEEDBACK_BUFFER_POINTER) {
    answer = gc->renderMode.feedback.buffer;
  } else if (pname == GL_SELECTION_BUFFER_POINTER) {
    answer = gc->renderMode.select.buffer;
  } else if (const int a = arrayOfPointer(pname); a >= 0) {
    answer = gc->clientArrays.arrays[a].pointer;
  } else {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  *params = const_cast<GLvoid*>(answer);
}
