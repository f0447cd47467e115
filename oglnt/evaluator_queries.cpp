// glGetMapdv, glGetMapfv and glGetMapiv: the control points (GL_COEFF), the
// order (GL_ORDER) and the domain (GL_DOMAIN) of one map, converted as the
// other queries convert their values (integers from floats rounded).
#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/state_queries.h"
#include "oglnt/zira/evaluators.h"

namespace {

// Each error path returns before anything is converted, so a failed query leaves the caller's
// array as it was. The begin/end test comes first and decides the error even when the target is
// bad too.
void getMap(GLContext* gc, GLenum target, GLenum query, void* out, QueryResultType type) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  // At least one pointer is non-null past the check below; each case tests m1 first and reads m2
  // only when m1 is null.
  const EvalMap1Record* m1 = warpfEvalMap1Of(gc, target);
  const EvalMap2Record* m2 = warpfEvalMap2Of(gc, target);
  if (m1 == nullptr && m2 == nullptr) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  switch (query) {
    case GL_COEFF:
      // The count is in single values, not points: order 4 with k 3 writes 12, and a 4 by 4
      // two-dimensional map with k 3 writes 48.
      if (m1 != nullptr)
        __glConvertResult(gc, QueryKind::FLOAT, warpfEvalPoints(*m1), type, out, m1->order * m1->k);
      else
        __glConvertResult(gc, QueryKind::FLOAT, warpfEvalPoints(*m2), type, out, m2->uorder * m2->vorder * m2->k);
      return;
    case GL_ORDER: {
      const GLint orders[2] = {m1 != nullptr ? m1->order : m2->uorder, m1 != nullptr ? 0 : m2->vorder};
      __glConvertResult(gc, QueryKind::INTEGER, orders, type, out, m1 != nullptr ? 1 : 2);
      return;
    }
    case GL_DOMAIN: {
      // For a one-dimensional map the last two zeros are filler; the count of 2 keeps them from
      // the caller.
      const GLfloat domain[4] = {m1 != nullptr ? m1->u1 : m2->u1, m1 != nullptr ? m1->u2 : m2->u2,
                                 m1 != nullptr ? 0.0f : m2->v1, m1 != nullptr ? 0.0f : m2->v2};
      __glConvertResult(gc, QueryKind::FLOAT, domain, type, out, m1 != nullptr ? 2 : 4);
      return;
    }
    default: __glSetError(gc, GL_INVALID_ENUM); return;
  }
}

}  // namespace

// The type tag must match the pointer's element type, since getMap sees only a void pointer.
void __glim_GetMapdvTS(GLContext* gc, GLenum target, GLenum query, GLdouble* v) {
  getMap(gc, target, query, v, QueryResultType::DOUBLE);
}
void __glim_GetMapfvTS(GLContext* gc, GLenum target, GLenum query, GLfloat* v) {
  getMap(gc, target, query, v, QueryResultType::FLOAT);
}
void __glim_GetMapivTS(GLContext* gc, GLenum target, GLenum query, GLint* v) {
  getMap(gc, target, query, v, QueryResultType::INTEGER);
}
