// The matrix mode, the three matrix stacks and every matrix command,
// glViewport and glDepthRange. Products are post-multiplications (current =
// current x argument) in single precision; the sums are formed in double so
// that both builds round alike.
#include "oglnt/transform_state.h"

#include <cmath>
#include <cstring>

#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/software_fragment_state.h"
#include "oglnt/zira/drawable_setters.h"
#include "oglnt/zira/global_read_only_state.h"

// The depth function is re-issued once its body is linked in.
cw_slot_signature::DepthFunc __glim_DepthFuncTS __attribute__((weak));

namespace {

// Records GL_INVALID_OPERATION inside glBegin/glEnd: the command then does nothing.
bool rejectedInsideBegin(GLContext* gc) {
  // Callers test this before they touch any state, so a refused command leaves matrices, change
  // bits and attribute items exactly as they were.
  if (!testFlag(gc, CF_IN_BEGIN)) return false;
  __glSetError(gc, GL_INVALID_OPERATION);
  return true;
}

// The stack a matrix mode edits, -1 for any other value.
int stackOfMode(GLenum mode) {
  // The result indexes both matrixStacks and kStackChangeBits, so callers turn -1 into
  // GL_INVALID_ENUM before using it.
  switch (mode) {
    case GL_MODELVIEW: return MATRIX_STACK_MODELVIEW;
    case GL_PROJECTION: return MATRIX_STACK_PROJECTION;
    case GL_TEXTURE: return MATRIX_STACK_TEXTURE;
    default: return -1;
  }
}

// Indexed by the result of stackOfMode, so the order here must follow the MATRIX_STACK_ indices.
constexpr uint32_t kStackChangeBits[MATRIX_STACK_COUNT] = {CHANGE_MODELVIEW, CHANGE_PROJECTION, CHANGE_TEXTURE_MATRIX};

// currentMatrix caches the top of the selected stack; the mode change, push and pop must each
// re-aim it, or later edits land in the wrong entry.
GLfloat* current(GLContext* gc) { return gc->currentMatrix->matrix; }

// current = current x m.
void postMultiply(GLContext* gc, const GLfloat* m) {
  GLfloat* c = current(gc);
  // The product is built aside because each row of c is read again for all four result columns.
  GLfloat out[MATRIX_ELEMENTS];
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      // A product of two floats is exact in double, so rounding comes only from the additions and
      // the final narrowing.
      for (int k = 0; k < 4; ++k) sum += double{c[matrixElement(row, k)]} * double{m[matrixElement(k, column)]};
      out[matrixElement(row, column)] = static_cast<GLfloat>(sum);
    }
  std::memcpy(c, out, sizeof(out));
}

// Marks the current matrix changed; false when the command is rejected inside a group.
bool beginEdit(GLContext* gc) {
  if (rejectedInsideBegin(gc)) return false;
  // matrixChangeBits names the selected stack. Commands that can still refuse their arguments
  // after the group test, such as glFrustum, raise these bits themselves once the arguments have
  // passed.
  gc->changeFlags |= gc->matrixChangeBits;
  return true;
}

void toFloats(const GLdouble* m, GLfloat* out) {
  for (int i = 0; i < MATRIX_ELEMENTS; ++i) out[i] = static_cast<GLfloat>(m[i]);
}

// Taking the floor makes this work below zero too: -0.5 - (-1) is 0.5, while 10.25 leaves 0.25 and
// fails. The comparison is exact, with no tolerance.
bool halfPixel(double v) { return v - std::floor(v) == 0.5; }

}  // namespace

// Writes only the sixteen matrix elements; the record's tail keeps its contents.
void __glMakeIdentity(MatrixRecord* m) {
  for (int i = 0; i < MATRIX_ELEMENTS; ++i) m->matrix[i] = 0.0f;
  for (int i = 0; i < 4; ++i) m->matrix[matrixElement(i, i)] = 1.0f;
}

void __glInitTransformState(GLContext* gc) {
  gc->transform.matrixMode = GL_MODELVIEW;
  for (MatrixStackStorage& s : gc->matrixStacks) {
    // Depth counts the entries above the base, so 0 means one matrix on the stack.
    s.depth = 0;
    s.top = s.entries;
    // A stack without entries keeps a null top, which matrixStackTop answers with zeros.
    if (s.top == nullptr) continue;
    std::memset(s.top, 0, sizeof(MatrixRecord));
    __glMakeIdentity(s.top);
  }
  // The current matrix and its change bits must agree with the mode set above, since the edit
  // commands rely on these two and not on the mode.
  gc->currentMatrix = gc->matrixStacks[MATRIX_STACK_MODELVIEW].top;
  gc->matrixChangeBits = CHANGE_MODELVIEW;
  gc->viewport.zNear = 0.0;
  gc->viewport.zFar = 1.0;
  // Half the largest depth, 8388607.5, serves as both scale and offset for the range 0 to 1: a
  // normalized z of -1 gives 0 and +1 gives 16777215.
  gc->viewport.zScale = gc->viewport.zOffset = static_cast<GLfloat>(DEPTH_BUFFER_MAX) * 0.5f;
}

void __glimcw_MatrixModeTS(GLContext* gc, GLenum mode) {
  if (rejectedInsideBegin(gc)) return;
  const int stack = stackOfMode(mode);
  if (stack < 0) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  // Pointer, change bits and mode move together. No change bits are raised, because selecting a
  // stack alters no matrix.
  gc->currentMatrix = gc->matrixStacks[stack].top;
  gc->matrixChangeBits = kStackChangeBits[stack];
  gc->transform.matrixMode = mode;
  markAttributeItem(gc, ITEM_MATRIX_MODE);
}

void __glim_LoadIdentityTS(GLContext* gc) {
  if (!beginEdit(gc)) return;
  __glMakeIdentity(gc->currentMatrix);
}

void __glim_LoadMatrixfTS(GLContext* gc, const GLfloat* m) {
  if (!beginEdit(gc)) return;
  // The argument is already in the stored column order, so a plain copy is enough.
  std::memcpy(current(gc), m, sizeof(GLfloat) * MATRIX_ELEMENTS);
}

void __glim_LoadMatrixdTS(GLContext* gc, const GLdouble* m) {
  if (!beginEdit(gc)) return;
  toFloats(m, current(gc));
}

void __glim_MultMatrixfTS(GLContext* gc, const GLfloat* m) {
  if (!beginEdit(gc)) return;
  GLfloat copy[MATRIX_ELEMENTS];  // the argument may be the current matrix itself
  std::memcpy(copy, m, sizeof(copy));
  postMultiply(gc, copy);
}

void __glim_MultMatrixdTS(GLContext* gc, const GLdouble* m) {
  if (!beginEdit(gc)) return;
  GLfloat f[MATRIX_ELEMENTS];
  toFloats(m, f);
  postMultiply(gc, f);
}

void __glim_RotatefTS(GLContext* gc, GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  if (rejectedInsideBegin(gc)) return;
  // A zero axis has no direction to normalize; the command ends without an error and before any
  // change bit is raised.
  if (x == 0.0f && y == 0.0f && z == 0.0f) return;
  gc->changeFlags |= gc->matrixChangeBits;
  // Scales the axis to unit length, which the formulas below require. An axis of (0, 0, 2) gives n
  // = 0.5 and becomes (0, 0, 1).
  const GLfloat n = 1.0f / static_cast<GLfloat>(std::sqrt(double{x * x + y * y + z * z}));
  x *= n;
  y *= n;
  z *= n;
  const GLfloat radians = angle * DEGREES_TO_RADIANS;
  const GLfloat c = static_cast<GLfloat>(std::cos(double{radians}));
  const GLfloat s = static_cast<GLfloat>(std::sin(double{radians}));
  const GLfloat t = 1.0f - c;
  // The rotation's rows and columns: r[row][column].
  const GLfloat r[3][3] = {
      {x * x * t + c, x * y * t - z * s, x * z * t + y * s},
      {y * x * t + z * s, y * y * t + c, y * z * t - x * s},
      {z * x * t - y * s, z * y * t + x * s, z * z * t + c},
  };
  GLfloat* m = current(gc);
  // A rotation's fourth column is (0, 0, 0, 1), so the current matrix keeps its own fourth column
  // and only three are computed. They wait in out, indexed column first, because each one reads
  // all three old columns.
  GLfloat out[3][4];
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 4; ++row) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += double{m[matrixElement(row, k)]} * double{r[k][column]};
      out[column][row] = static_cast<GLfloat>(sum);
    }
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 4; ++row) m[matrixElement(row, column)] = out[column][row];
}

void __glim_RotatedTS(GLContext* gc, GLdouble angle, GLdouble x, GLdouble y, GLdouble z) {
  // Narrowing happens before the trigonometry, so both forms of the command yield the same matrix
  // for the same float values.
  __glim_RotatefTS(gc, static_cast<GLfloat>(angle), static_cast<GLfloat>(x), static_cast<GLfloat>(y),
                   static_cast<GLfloat>(z));
}

void __glim_ScalefTS(GLContext* gc, GLfloat x, GLfloat y, GLfloat z) {
  if (!beginEdit(gc)) return;
  GLfloat* m = current(gc);
  const GLfloat factor[3] = {x, y, z};
  // Multiplying by a diagonal matrix scales whole columns in place; the fourth, which holds the
  // translation, is untouched.
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 4; ++row) m[matrixElement(row, column)] *= factor[column];
}

void __glim_ScaledTS(GLContext* gc, GLdouble x, GLdouble y, GLdouble z) {
  __glim_ScalefTS(gc, static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

void __glim_TranslatefTS(GLContext* gc, GLfloat x, GLfloat y, GLfloat z) {
  if (!beginEdit(gc)) return;
  GLfloat* m = current(gc);
  // Only the fourth column changes, and each row reads just its own elements, so no temporary is
  // needed. After a scale by 2, translating x by 5 adds 10 to element 12.
  for (int row = 0; row < 4; ++row)
    m[matrixElement(row, 3)] =
        static_cast<GLfloat>(double{m[matrixElement(row, 3)]} + double{x} * m[matrixElement(row, 0)] +
                             double{y} * m[matrixElement(row, 1)] + double{z} * m[matrixElement(row, 2)]);
}

void __glim_TranslatedTS(GLContext* gc, GLdouble x, GLdouble y, GLdouble z) {
  __glim_TranslatefTS(gc, static_cast<GLfloat>(x), static_cast<GLfloat>(y), static_cast<GLfloat>(z));
}

void __glim_FrustumTS(GLContext* gc, GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                      GLdouble zFar) {
  if (rejectedInsideBegin(gc)) return;
  const double width = right - left;
  const float height = static_cast<float>(top - bottom);
  const float depth = static_cast<float>(zFar - zNear);
  // The negated comparisons also refuse a NaN plane. Height and depth are tested in single
  // precision, so a difference too small for a float counts as zero.
  if (!(zNear > 0.0) || !(zFar > 0.0) || width == 0.0 || height == 0.0f || depth == 0.0f) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  gc->changeFlags |= gc->matrixChangeBits;
  // The quotients use the full double differences, not the narrowed ones that were tested.
  const double h = top - bottom;
  const double d = zFar - zNear;
  GLfloat f[MATRIX_ELEMENTS] = {};
  f[matrixElement(0, 0)] = static_cast<GLfloat>(2.0 * zNear / width);
  f[matrixElement(1, 1)] = static_cast<GLfloat>(2.0 * zNear / h);
  f[matrixElement(0, 2)] = static_cast<GLfloat>((right + left) / width);
  f[matrixElement(1, 2)] = static_cast<GLfloat>((top + bottom) / h);
  f[matrixElement(2, 2)] = static_cast<GLfloat>(-(zFar + zNear) / d);
  // Puts -z into w, which gives the perspective division; element (3, 3) stays 0. With planes 1
  // and 3, the third row holds -2 and -3, so z = -1 maps to -1 and z = -3 to 3 / 3 = 1.
  f[matrixElement(3, 2)] = -1.0f;
  f[matrixElement(2, 3)] = static_cast<GLfloat>(-2.0 * zFar * zNear / d);
  postMultiply(gc, f);
}

void __glim_OrthoTS(GLContext* gc, GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                    GLdouble zFar) {
  if (rejectedInsideBegin(gc)) return;
  // Where the display driver asks for it, a projection that puts pixel
  // centres on half coordinates moves by half a pixel onto the board's grid.
  if (globalReadOnlyState.word0 != 0) {
    // Both edges move together, so the width stays the same and only the x translation differs:
    // 0.5 to 640.5 becomes 1 to 641. The y edges are not moved.
    if (left > 0.0 && right > 0.0) {
      if (halfPixel(left) || halfPixel(right)) {
        left += 0.5;
        right += 0.5;
      }
    } else if (left == -0.5 && right == 1279.5) {
      left += 0.5;
      right += 0.5;
    }
  }
  const double width = right - left;
  const double height = top - bottom;
  const double depth = zFar - zNear;
  // Only empty extents are refused; reversed edges are accepted and give a mirrored projection.
  if (width == 0.0 || height == 0.0 || depth == 0.0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  gc->changeFlags |= gc->matrixChangeBits;
  GLfloat o[MATRIX_ELEMENTS] = {};
  o[matrixElement(0, 0)] = static_cast<GLfloat>(2.0 / width);
  o[matrixElement(1, 1)] = static_cast<GLfloat>(2.0 / height);
  o[matrixElement(2, 2)] = static_cast<GLfloat>(-2.0 / depth);
  // The translation centres the volume: for 0 to 640 the scale is 0.003125 and this is -1, so x =
  // 640 maps to 2 - 1 = 1.
  o[matrixElement(0, 3)] = static_cast<GLfloat>(-(right + left) / width);
  o[matrixElement(1, 3)] = static_cast<GLfloat>(-(top + bottom) / height);
  o[matrixElement(2, 3)] = static_cast<GLfloat>(-(zFar + zNear) / depth);
  o[matrixElement(3, 3)] = 1.0f;
  postMultiply(gc, o);
}

void __glim_PushMatrixTS(GLContext* gc) {
  if (rejectedInsideBegin(gc)) return;
  const int stack = stackOfMode(gc->transform.matrixMode);
  if (stack < 0) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  MatrixStackStorage& s = gc->matrixStacks[stack];
  // Depth is zero-based, so depth + 1 is the index the new entry would take. With a limit of 4,
  // depth 2 may grow to 3 and depth 3 overflows.
  if (s.depth + 1 >= kMatrixStackDepths[stack]) {
    __glSetError(gc, GL_STACK_OVERFLOW);
    return;
  }
  // The new top equals the old one, tail included, so a push raises no change bits.
  std::memcpy(s.top + 1, s.top, sizeof(MatrixRecord));
  ++s.top;
  ++s.depth;
  gc->currentMatrix = s.top;
}

void __glim_PopMatrixTS(GLContext* gc) {
  if (rejectedInsideBegin(gc)) return;
  const int stack = stackOfMode(gc->transform.matrixMode);
  if (stack < 0) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  // A pop can bring back a different matrix, so unlike a push it marks the stack changed.
  gc->changeFlags |= kStackChangeBits[stack];
  MatrixStackStorage& s = gc->matrixStacks[stack];
  if (s.depth == 0) {
    __glSetError(gc, GL_STACK_UNDERFLOW);
    return;
  }
  // The popped entry stays in storage until the next push overwrites it.
  --s.top;
  --s.depth;
  gc->currentMatrix = s.top;
}

void __glNormalize(const GLfloat* v, GLfloat* out) {
  const GLfloat lengthSquared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  // Written as a negation so that a NaN length also gives zeros instead of spreading.
  if (!(lengthSquared > 0.0f)) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  if (lengthSquared == 1.0f) {
    out[0] = v[0], out[1] = v[1], out[2] = v[2];
    return;
  }
  // For (3, 0, 4) the squared length is 25 and the scale 0.2, giving (0.6, 0, 0.8). The scale is
  // fixed before out is written, so v and out may be the same array.
  const GLfloat scale = 1.0f / static_cast<GLfloat>(std::sqrt(double{lengthSquared}));
  out[0] = v[0] * scale, out[1] = v[1] * scale, out[2] = v[2] * scale;
}

GLint maxViewportWidth(const GLContext* gc) {
  const float s = gc->drawable.windowScale;
  // The viewport is later multiplied by windowScale, so the screen is divided by it here: 1600
  // pixels at scale 2 allow 800. A scale that is not positive gives 0 instead of a division by
  // zero.
  return s > 0.0f ? static_cast<GLint>(gc->drawable.screenWidth / s) : 0;
}

GLint maxViewportHeight(const GLContext* gc) {
  const float s = gc->drawable.windowScale;
  return s > 0.0f ? static_cast<GLint>(gc->drawable.screenHeight / s) : 0;
}

GLint matrixStackDepth(const GLContext* gc, int stack) { return static_cast<GLint>(gc->matrixStacks[stack].depth) + 1; }

const GLfloat* matrixStackTop(const GLContext* gc, int stack) {
  static const GLfloat kNone[MATRIX_ELEMENTS] = {};
  const MatrixRecord* top = gc->matrixStacks[stack].top;
  // The pointer refers to the live stack entry, so later edits show through it, and a push or pop
  // leaves it on an entry that is no longer the top.
  return top != nullptr ? top->matrix : kNone;
}

void __glimcw_ViewportTS(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height) {
  if (rejectedInsideBegin(gc)) return;
  if (width < 0 || height < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  // The board draws no further than the screen; a window may grow up to it,
  // so the limit is the screen, not the drawable of the moment.
  if (globalReadOnlyState.word0 == 0) {
    // An oversized viewport is shortened silently, without a GL error, and the shortened size is
    // what gets stored.
    if (width > maxViewportWidth(gc)) width = maxViewportWidth(gc);
    if (height > maxViewportHeight(gc)) height = maxViewportHeight(gc);
  }
  GLViewportState& v = gc->viewport;
  v.x = static_cast<GLfloat>(x);
  v.y = static_cast<GLfloat>(y);
  v.width = static_cast<GLfloat>(width);
  v.height = static_cast<GLfloat>(height);
  WindowRect rect{0, 0, 0, 0};
  // The rectangle stays all zero when there is no window procedure. It goes to the drawable setter
  // before the lines below read gc->drawable.
  if (gc->procs.getWindowInfo != nullptr) gc->procs.getWindowInfo(gc, &rect);
  __CW_DrawableTS(gc, rect.x, rect.y, rect.width, rect.height);
  // The window's lower edge is the drawable's top: the row past its last.
  const float s = gc->drawable.windowScale;
  v.xScale = v.width * s * 0.5f;
  // Negative because GL's y runs upwards and window rows run downwards.
  v.yScale = v.height * s * -0.5f;
  // At scale 1, with x and left 0 and width 640, xScale is 320 and xOffset 320.063, so normalized
  // x from -1 to 1 covers 0.063 to 640.063. With height 480, y 0 and top 480, normalized y of -1
  // lands on row 479.999 and +1 on -0.001.
  v.xOffset = v.xScale + s * v.x + gc->drawable.left + VIEWPORT_X_BIAS;
  v.yOffset = v.yScale - s * v.y + gc->drawable.top - VIEWPORT_Y_BIAS;
  gc->changeFlags |= CHANGE_VIEWPORT;
  markAttributeItem(gc, ITEM_VIEWPORT);
  ffSetViewport(gc, x, y);
}

void __glimcw_DepthRangeTS(GLContext* gc, GLclampd zNear, GLclampd zFar) {
  // A depth range is a pair within [0, 1]; inside a group it is refused like
  // every other state command, so the query never answers values outside it.
  if (rejectedInsideBegin(gc)) return;
  markAttributeItem(gc, ITEM_DEPTH_RANGE);
  // A NaN fails the first comparison and becomes 0.
  auto clamp01 = [](GLclampd v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; };
  zNear = clamp01(zNear);
  zFar = clamp01(zFar);
  GLViewportState& v = gc->viewport;
  // The old direction must be read before the new values are stored. Equal ends count as not
  // reversed, and clamping comes first, so (2, 1) becomes (1, 1) and is not reversed either.
  const bool reversedBefore = v.zNear > v.zFar;
  const bool reversedNow = zNear > zFar;
  v.zNear = zNear;
  v.zFar = zFar;
  const bool flipped = reversedBefore != reversedNow;
  if (flipped) {
    ++gc->depthRangeFlips;
    ++gc->frameCounter;  // the texture cache counts a flip as a new frame
  }
  // The first five counted flips are followed as given; from the sixth the range is mirrored,
  // until the counter drops below the limit again.
  if (gc->depthRangeFlips < DEPTH_FLIPS_TO_MIRROR) {
    clearFlag(gc, CF_MIRRORED_DEPTH);
    // The flag is settled before the depth function is issued again, here and in the mirrored
    // case. The weak pointer is null when no body is linked in.
    if (__glim_DepthFuncTS != nullptr) __glim_DepthFuncTS(gc, gc->depth.func);
    __CW_DepthRangeTS(gc, zNear, zFar);
    return;
  }
  // An application that reverses the range every frame instead of clearing
  // the depth buffer: the board's range keeps its direction, the depth buffer
  // is cleared at each flip and the depth function is mirrored instead.
  setFlag(gc, CF_MIRRORED_DEPTH);
  // A repeated call in the same direction neither clears the depth buffer nor issues the depth
  // function again; it only sends the range.
  if (flipped) {
    if (gc->frameBuffer != nullptr) KelOglClear(gc->frameBuffer, 0, 0, KEL_CLEAR_DEPTH);
    if (__glim_DepthFuncTS != nullptr) __glim_DepthFuncTS(gc, gc->depth.func);
  }
  // Both (0, 1) and (1, 0) go out as 0 to 1, and (0.5, 0) as 0 to 0.5. The viewport state keeps
  // the application's own clamped pair, which the next call needs to detect a flip.
  __CW_DepthRangeTS(gc, 0.0, std::fabs(zNear - zFar));
}
