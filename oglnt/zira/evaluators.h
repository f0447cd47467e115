// The evaluators: the nine one- and nine two-dimensional Bezier maps of a
// context, the basis caches they share, and the services the display-list
// compilers size and fill their map records with. An evaluated point becomes
// an ordinary vertex through the loaders; nothing of the evaluators runs
// later in the pipeline. The grids are GL state of the evaluator attribute
// group (gl_context.h); the map enables are enable bytes.
#pragma once
#include "GL/gl.h"
#include "win32/win32_types.h"

struct GLContext;

constexpr int EVAL_MAX_ORDER = 30;      // the highest order of a map in either direction
constexpr int EVAL_MAP_TARGETS = 9;     // GL_MAPn_COLOR_4 to GL_MAPn_VERTEX_4
constexpr int EVAL_MAX_COMPONENTS = 4;  // k of the widest target
// Mesh columns whose evaluated vertices are kept for the next strip; the
// vertices of wider grids are evaluated again.
constexpr int EVAL_MESH_RECORDS = 1024;

// The targets in their order (GL numbers them consecutively from COLOR_4).
enum EvalTarget : int {
  EVAL_COLOR_4 = 0,
  EVAL_INDEX = 1,
  EVAL_NORMAL = 2,
  EVAL_TEXTURE_COORD_1 = 3,
  EVAL_TEXTURE_COORD_2 = 4,
  EVAL_TEXTURE_COORD_3 = 5,
  EVAL_TEXTURE_COORD_4 = 6,
  EVAL_VERTEX_3 = 7,
  EVAL_VERTEX_4 = 8,
};

// A one-dimensional map: point i's component c at points[i x k + c]. Until the
// first glMap1 of its target the map holds its one default point in
// defaultPoint, and points is null.
struct EvalMap1Record {
  LONG k;
  LONG order;
  GLfloat u1, u2;
  GLfloat* points;
  GLfloat defaultPoint[EVAL_MAX_COMPONENTS];
};

// A two-dimensional map: point (i, j), i along u, component c at
// points[(i x vorder + j) x k + c]; its default point as for the 1-D maps.
struct EvalMap2Record {
  LONG k;
  LONG uorder, vorder;
  GLfloat u1, u2, v1, v2;
  GLfloat* points;
  GLfloat defaultPoint[EVAL_MAX_COMPONENTS];
};

// The Bernstein values of one direction at a normalised parameter t, kept
// while consecutive evaluations use the same t and order (order 0: none).
struct EvalBasisCache {
  GLfloat t;
  LONG order;
  GLfloat values[EVAL_MAX_ORDER];
};
// The same with the derivative values.
struct EvalDerivBasisCache {
  GLfloat t;
  LONG order;
  GLfloat values[EVAL_MAX_ORDER];
  GLfloat derivs[EVAL_MAX_ORDER];
};

struct EvaluatorState {
  EvalMap1Record map1[EVAL_MAP_TARGETS];
  EvalMap2Record map2[EVAL_MAP_TARGETS];
  EvalBasisCache uBasis, vBasis;
  EvalDerivBasisCache uDerivBasis, vDerivBasis;
};

// What one evaluated mesh vertex stored, for the neighbouring strip to store
// again without evaluating: the flag bits below, the clamped colour (not yet
// scaled), the normal, the texture coordinate s, t, r, q and the position
// (w for a four-component vertex map).
constexpr ULONG EVAL_RESULT_COLOR = 0x1;
constexpr ULONG EVAL_RESULT_NORMAL = 0x2;
constexpr ULONG EVAL_RESULT_TEXCOORD = 0x4;
constexpr ULONG EVAL_RESULT_VERTEX_3 = 0x8;
constexpr ULONG EVAL_RESULT_VERTEX_4 = 0x10;
struct EvalResultRecord {
  ULONG flags;
  GLfloat color[4];
  GLfloat normal[3];
  GLfloat texCoord[4];
  GLfloat position[4];
};

// Context creation and deletion: the maps, grids and caches at their
// defaults; the control-point arrays freed.
void warpfInitEvaluatorState(GLContext* gc);
void warpfFreeEvaluatorState(GLContext* gc);

// The map of a target, null for any other value.
const EvalMap1Record* warpfEvalMap1Of(const GLContext* gc, GLenum target);
const EvalMap2Record* warpfEvalMap2Of(const GLContext* gc, GLenum target);
// The control points of a map (its default point until a glMap gave others).
const GLfloat* warpfEvalPoints(const EvalMap1Record& map);
const GLfloat* warpfEvalPoints(const EvalMap2Record& map);

// Services of the display-list compilers; none changes state.
LONG __CW_EvalComputeKTS(GLContext* gc, GLenum target);  // k of the target, -1 for any other value
LONG warpfMap1f_size(GLContext* gc, LONG k, LONG order);
LONG warpfMap1d_size(GLContext* gc, LONG k, LONG order);
LONG warpfMap2f_size(GLContext* gc, LONG k, LONG uorder, LONG vorder);
LONG warpfMap2d_size(GLContext* gc, LONG k, LONG uorder, LONG vorder);
void warpfFillMap1f(GLContext* gc, LONG k, LONG order, LONG stride, const GLfloat* points, GLfloat* out);
void warpfFillMap1d(GLContext* gc, LONG k, LONG order, LONG stride, const GLdouble* points, GLfloat* out);
void warpfFillMap2f(GLContext* gc, LONG k, LONG uorder, LONG vorder, LONG ustride, LONG vstride, const GLfloat* points,
                    GLfloat* out);
void warpfFillMap2d(GLContext* gc, LONG k, LONG uorder, LONG vorder, LONG ustride, LONG vstride, const GLdouble* points,
                    GLfloat* out);

// The Bernstein values of the polynomials of degree order - 1 at t, and with
// them their derivatives divided by order - 1.
void warpfBernsteinBasis(GLContext* gc, LONG order, GLfloat t, GLfloat* basis);
void warpfBernsteinBasisWithDerivs(GLContext* gc, LONG order, GLfloat t, GLfloat* basis, GLfloat* derivs);
// The unit normal of the surface whose partial derivatives are du and dv
// (zero where they are parallel).
void warpfAutoNormal(GLContext* gc, GLfloat* normal, const GLfloat* du, const GLfloat* dv);
