// The bodies that only the dispatch tables hold: the no-op family of the
// no-op table and the glRect bodies of the immediate tables.
#include "oglnt/cw_bodies.h"
#include "oglnt/cw_dispatch_tables.h"

int __no_op() { return 0; }
int __no_op_int() { return 0; }
void __no_op_void() {}
int __no_error() { return 0; }

// The glRect entry points go straight to the pipeline's rectangle routines;
// these bodies only fill the glRect slots and leave the context unchanged.
void __glimcw_RectfTS(GLContext*, GLfloat, GLfloat, GLfloat, GLfloat) {}
void __glimcw_RectfvTS(GLContext*, const GLfloat*, const GLfloat*) {}
void __glimcw_RectdTS(GLContext*, GLdouble, GLdouble, GLdouble, GLdouble) {}
void __glimcw_RectdvTS(GLContext*, const GLdouble*, const GLdouble*) {}
void __glimcw_RectiTS(GLContext*, GLint, GLint, GLint, GLint) {}
void __glimcw_RectivTS(GLContext*, const GLint*, const GLint*) {}
void __glimcw_RectsTS(GLContext*, GLshort, GLshort, GLshort, GLshort) {}
void __glimcw_RectsvTS(GLContext*, const GLshort*, const GLshort*) {}
// A rectangle body of four coordinates that no table holds and nothing calls.
void __glcwRectTS(GLContext*, GLfloat, GLfloat, GLfloat, GLfloat) {}
