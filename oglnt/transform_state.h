// The transform state: the matrix mode, the three matrix stacks with their
// current matrix, the matrix commands, glViewport and glDepthRange. The
// commands edit the stack tops and raise change bits; the pipeline prepares its
// own matrices from them at the next glBegin.
#pragma once
#include <cstdint>

#include "GL/gl.h"
#include "oglnt/device_procs.h"
#include "win32/win32_types.h"

struct GLContext;

// Elements of a column-major 4 x 4 matrix: element [4 x column + row].
constexpr int MATRIX_ELEMENTS = 16;
constexpr int matrixElement(int row, int column) { return 4 * column + row; }

// A stack entry: the matrix in GL column order, then the rest of the record,
// which glPushMatrix copies with it.
struct MatrixRecord {
  GLfloat matrix[MATRIX_ELEMENTS];
  ULONG tail[33];
};
static_assert(sizeof(MatrixRecord) == MATRIX_STACK_ENTRY_BYTES);

// The depth buffer's largest value: the 24-bit board depth.
constexpr ULONG DEPTH_BUFFER_MAX = 0xFFFFFF;

// The depth-range direction changes since the last glClear after which the
// depth range is mirrored instead of followed.
constexpr ULONG DEPTH_FLIPS_TO_MIRROR = 6;

// Offsets that put a window coordinate on the board's pixel grid: x centres
// move right by this much, y centres up by the second.
constexpr float VIEWPORT_X_BIAS = 0.063f;
constexpr float VIEWPORT_Y_BIAS = 0.001f;

// One degree in radians, in single precision.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// Writes the identity into a matrix record.
void __glMakeIdentity(MatrixRecord* m);
// The transform defaults of a new context: model-view mode, every stack's top
// at its base holding the identity, depth range 0 to 1.
void __glInitTransformState(GLContext* gc);

// The bodies (both immediate dispatch tables hold them).
void __glimcw_MatrixModeTS(GLContext* gc, GLenum mode);
void __glim_LoadIdentityTS(GLContext* gc);
void __glim_LoadMatrixfTS(GLContext* gc, const GLfloat* m);
void __glim_LoadMatrixdTS(GLContext* gc, const GLdouble* m);
void __glim_MultMatrixfTS(GLContext* gc, const GLfloat* m);
void __glim_MultMatrixdTS(GLContext* gc, const GLdouble* m);
void __glim_RotatefTS(GLContext* gc, GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void __glim_RotatedTS(GLContext* gc, GLdouble angle, GLdouble x, GLdouble y, GLdouble z);
void __glim_ScalefTS(GLContext* gc, GLfloat x, GLfloat y, GLfloat z);
void __glim_ScaledTS(GLContext* gc, GLdouble x, GLdouble y, GLdouble z);
void __glim_TranslatefTS(GLContext* gc, GLfloat x, GLfloat y, GLfloat z);
void __glim_TranslatedTS(GLContext* gc, GLdouble x, GLdouble y, GLdouble z);
void __glim_FrustumTS(GLContext* gc, GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                      GLdouble zFar);
void __glim_OrthoTS(GLContext* gc, GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                    GLdouble zFar);
void __glim_PushMatrixTS(GLContext* gc);
void __glim_PopMatrixTS(GLContext* gc);
void __glimcw_ViewportTS(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height);
void __glimcw_DepthRangeTS(GLContext* gc, GLclampd zNear, GLclampd zFar);

// Writes v scaled to unit length into out: a copy when its squared length is
// 1, zeros when that is not positive.
void __glNormalize(const GLfloat* v, GLfloat* out);

// The largest viewport: the screen the board drives.
GLint maxViewportWidth(const GLContext* gc);
GLint maxViewportHeight(const GLContext* gc);
// Matrices on the stack of a mode, the current one included.
GLint matrixStackDepth(const GLContext* gc, int stack);
// The top matrix of a stack.
const GLfloat* matrixStackTop(const GLContext* gc, int stack);
