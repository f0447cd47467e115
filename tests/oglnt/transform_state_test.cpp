// The transform state as an application sees it: every matrix command against
// a double-precision reference, the stacks' limits in each mode, the errors
// that leave the matrices alone, glViewport's limit and glDepthRange's range,
// and the transform defaults a new context starts with.
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "context_fixture.h"
#include "oglnt/context_flags.h"
#include "oglnt/driver_exports.h"
#include "oglnt/gl_entry_points.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/global_read_only_state.h"
#include "oglnt/zira/matrix_preparation.h"

namespace oglt {
namespace {

// A column-major 4 x 4 matrix in double precision: element [4 x column + row].
using Mat = std::array<double, 16>;

// The diagonal of a column-major 4 x 4 matrix sits at elements 0, 5, 10 and 15, hence the step of
// 5.
Mat identity() {
  Mat m{};
  for (int i = 0; i < 4; ++i) m[5 * i] = 1.0;
  return m;
}
// Gives a x b for column vectors, so b acts on a vector first. A matrix command is expected to
// leave current x argument, which is why the tests pass the current matrix as a.
Mat product(const Mat& a, const Mat& b) {
  // Must start at zero, because the innermost loop adds into it.
  Mat out{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) out[4 * c + r] += a[4 * k + r] * b[4 * c + k];
  return out;
}
// The reference matrices of OpenGL 1.1, written out from their definitions.
Mat rotation(double degrees, double x, double y, double z) {
  // The axis may have any length except zero: a zero axis would divide by zero here, so the tests
  // check that case without this reference.
  const double n = std::sqrt(x * x + y * y + z * z);
  x /= n, y /= n, z /= n;
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  // Only the upper left 3 x 3 block is overwritten below. The identity supplies the last row and
  // column.
  Mat m = identity();
  // Rodrigues: R = c I + s [u]x + (1 - c) u u^T.
  const double u[3] = {x, y, z};
  // Written as [row][column], the way it reads on paper, while m is stored by columns. The loop
  // does the transposition through m[4 * col + r].
  const double cross[3][3] = {{0, -z, y}, {z, 0, -x}, {-y, x, 0}};
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col)
      m[4 * col + r] = (r == col ? c : 0.0) + s * cross[r][col] + (1 - c) * u[r] * u[col];
  return m;
}
Mat frustum(double l, double r, double b, double t, double n, double f) {
  // Starts from zeros rather than the identity: element 15 has to stay 0, since with m[11] = -1
  // the resulting w is -z.
  Mat m{};
  m[0] = 2 * n / (r - l);
  m[5] = 2 * n / (t - b);
  m[8] = (r + l) / (r - l);
  m[9] = (t + b) / (t - b);
  m[10] = -(f + n) / (f - n);
  m[11] = -1;
  m[14] = -2 * f * n / (f - n);
  return m;
}
Mat ortho(double l, double r, double b, double t, double n, double f) {
  // Unlike the frustum, element 15 stays 1 here, so w passes through unchanged and there is no
  // perspective division to speak of.
  Mat m = identity();
  m[0] = 2 / (r - l);
  m[5] = 2 / (t - b);
  m[10] = -2 / (f - n);
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[14] = -(f + n) / (f - n);
  return m;
}
Mat scaling(double x, double y, double z) {
  Mat m = identity();
  m[0] = x, m[5] = y, m[10] = z;
  return m;
}
Mat translation(double x, double y, double z) {
  Mat m = identity();
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}

// Fixture for tests that need a live context. It keeps every context handle made through current()
// for the tear-down, and it isolates the tests from each other's changes to the global read-only
// word.
class TransformTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    gFrameBufferHooks = BoardFrameBufferHooks();
    gPipelineHooks = BoardPipelineHooks();
    // The word is global and would outlive the test, so it is saved here and put back in TearDown.
    // Zero means that glOrtho does not shift its edges and glViewport limits its size, unless a
    // test asks otherwise.
    savedWord0_ = globalReadOnlyState.word0;
    globalReadOnlyState.word0 = 0;
  }
  void TearDown() override {
    globalReadOnlyState.word0 = savedWord0_;
    // Contexts go before the base class tears down the environment they were created in, and each
    // is released before it is deleted.
    for (ULONG_PTR h : contexts_) {
      DrvReleaseContext(h);
      DrvDeleteContext(h);
    }
    ContextTest::TearDown();
  }
  // Creates a window at the given screen position, makes a context for it and makes that context
  // current. Returns null if creation fails, so callers assert on the result. A test may call it
  // repeatedly; the earlier contexts live on until TearDown.
  GLContext* current(LONG x = 0, LONG y = 0, LONG width = 64, LONG height = 48) {
    HDC dc = window(x, y, width, height);
    ULONG_PTR h = DrvCreateLayerContext(dc, 0);
    EXPECT_NE(h, 0u);
    if (h == 0) return nullptr;
    // Recorded before the context is made current, so that TearDown deletes it even if
    // DrvSetContext fails.
    contexts_.push_back(h);
    EXPECT_NE(DrvSetContext(dc, h, nullptr), nullptr);
    return ctx(h);
  }
  // Reads the top of a stack through the public query, so it shows what an application would get.
  // The elements arrive in column-major order, the same layout as Mat.
  static Mat matrix(GLenum pname) {
    GLdouble v[16];
    glcltGetDoublev(pname, v);
    Mat m;
    for (int i = 0; i < 16; ++i) m[i] = v[i];
    return m;
  }
  static std::array<GLint, 4> integers4(GLenum pname) {
    // Prefilled with -1 so that a query that writes nothing does not pass for a result of zeros.
    std::array<GLint, 4> v{-1, -1, -1, -1};
    glcltGetIntegerv(pname, v.data());
    return v;
  }
  static GLint integer(GLenum pname) {
    GLint v = -1;
    glcltGetIntegerv(pname, &v);
    return v;
  }

  // Handles to release and delete in TearDown. A test that creates a context by hand must add its
  // handle here too.
  std::vector<ULONG_PTR> contexts_;
  ULONG savedWord0_ = 0;
};

// A tolerance of 0 demands equal values; the tests use it where no rounding can occur, such as
// identities and whole-number translations.
void expectNear(const Mat& got, const Mat& want, double tolerance, const char* shows) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << shows << ", element " << i;
}

TEST_F(TransformTest, EveryEditingCommandPostMultipliesLikeTheReference) {
  ASSERT_NE(current(), nullptr);
  // A start matrix that is not the identity, so the order of the product shows.
  const Mat start = product(translation(1, -2, 3), rotation(20, 0, 1, 0));
  // argument is the matrix that the command should multiply onto the right of the current one.
  struct Row {
    const char* shows;
    std::function<void()> command;
    Mat argument;
  };
  // Both arrays are in column-major order, and their values are exact in binary, so widening mf to
  // double for the reference adds no error.
  const GLfloat mf[16] = {1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 0.5f, 0.25f, 0, 1};
  const GLdouble md[16] = {2, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, -1, 0, 3, 4, 5, 1};
  Mat mfRef, mdRef;
  for (int i = 0; i < 16; ++i) mfRef[i] = mf[i], mdRef[i] = md[i];
  // The glRotated row passes the axis (0, 0, 2) but expects the rotation about (0, 0, 1), which
  // shows that the command normalises its axis.
  const Row rows[] = {
      {"glRotatef about a skew axis", [] { glcltRotatef(30, 1, 2, 3); }, rotation(30, 1, 2, 3)},
      {"glRotated", [] { glcltRotated(-75, 0, 0, 2); }, rotation(-75, 0, 0, 1)},
      {"glScalef", [] { glcltScalef(2, -3, 0.5f); }, scaling(2, -3, 0.5)},
      {"glScaled", [] { glcltScaled(4, 1, 0.25); }, scaling(4, 1, 0.25)},
      {"glTranslatef", [] { glcltTranslatef(5, -1, 2); }, translation(5, -1, 2)},
      {"glTranslated", [] { glcltTranslated(-0.5, 7, 1); }, translation(-0.5, 7, 1)},
      {"glFrustum", [] { glcltFrustum(-2, 1, -1, 3, 1.5, 20); }, frustum(-2, 1, -1, 3, 1.5, 20)},
      {"glOrtho", [] { glcltOrtho(-4, 6, -1, 2, -3, 9); }, ortho(-4, 6, -1, 2, -3, 9)},
      {"glMultMatrixf", [&] { glcltMultMatrixf(mf); }, mfRef},
      {"glMultMatrixd", [&] { glcltMultMatrixd(md); }, mdRef},
  };
  for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE}) {
    const GLenum pname = mode == GL_MODELVIEW    ? GL_MODELVIEW_MATRIX
                         : mode == GL_PROJECTION ? GL_PROJECTION_MATRIX
                                                 : GL_TEXTURE_MATRIX;
    glcltMatrixMode(mode);
    for (const Row& r : rows) {
      GLdouble s[16];
      for (int i = 0; i < 16; ++i) s[i] = start[i];
      // Reloaded for each row, so that rows do not depend on each other and rounding errors do not
      // add up.
      glcltLoadMatrixd(s);
      r.command();
      // The context stores its matrices in single precision, so the comparison with the
      // double-precision product needs a tolerance.
      expectNear(matrix(pname), product(start, r.argument), 2e-6, r.shows);
    }
    glcltLoadIdentity();
    expectNear(matrix(pname), identity(), 0, "glLoadIdentity");
  }
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

TEST_F(TransformTest, EachCommandRaisesTheChangeBitOfTheCurrentMode) {
  GLContext* gc = current();
  ASSERT_NE(gc, nullptr);
  struct Row {
    GLenum mode;
    uint32_t bit;
  };
  for (Row m : {Row{GL_MODELVIEW, CHANGE_MODELVIEW}, Row{GL_PROJECTION, CHANGE_PROJECTION},
                Row{GL_TEXTURE, CHANGE_TEXTURE_MATRIX}}) {
    glcltMatrixMode(m.mode);
    // Cleared after the mode is selected, so that whatever is raised afterwards comes from the
    // command under test.
    gc->changeFlags = 0;
    glcltTranslatef(1, 2, 3);
    // Compared for equality, not masked, so a bit raised for another mode's matrix would fail as
    // well.
    EXPECT_EQ(gc->changeFlags, m.bit);
    gc->changeFlags = 0;
    // The new top is a copy of the old one, so the matrix in effect stays the same. The pop below
    // may bring back a different one and therefore raises the bit.
    glcltPushMatrix();
    EXPECT_EQ(gc->changeFlags, 0u) << "a push changes no matrix";
    glcltPopMatrix();
    EXPECT_EQ(gc->changeFlags, m.bit);
    gc->changeFlags = 0;
    glcltPopMatrix();  // at the bottom
    // Reading the error also clears it, which leaves the next mode with a clean start.
    EXPECT_EQ(glcltGetError(), GL_STACK_UNDERFLOW);
    EXPECT_EQ(gc->changeFlags, m.bit) << "raised although the pop fails";
    gc->changeFlags = 0;
    glcltRotatef(90, 0, 0, 0);
    EXPECT_EQ(gc->changeFlags, 0u) << "a rotation about no axis does nothing";
    glcltMatrixMode(m.mode);
    EXPECT_EQ(gc->changeFlags, 0u) << "glMatrixMode raises nothing";
  }
}

TEST_F(TransformTest, StacksOverflowAndUnderflowAtTheirDepthInEachMode) {
  ASSERT_NE(current(), nullptr);
  // The two limits are checked against each other: depth is the expected number of entries,
  // maxPname the query that must report the same number.
  struct Row {
    GLenum mode, matrixPname, depthPname, maxPname;
    GLint depth;
  };
  const Row rows[] = {
      {GL_MODELVIEW, GL_MODELVIEW_MATRIX, GL_MODELVIEW_STACK_DEPTH, GL_MAX_MODELVIEW_STACK_DEPTH, 32},
      {GL_PROJECTION, GL_PROJECTION_MATRIX, GL_PROJECTION_STACK_DEPTH, GL_MAX_PROJECTION_STACK_DEPTH, 10},
      {GL_TEXTURE, GL_TEXTURE_MATRIX, GL_TEXTURE_STACK_DEPTH, GL_MAX_TEXTURE_STACK_DEPTH, 10},
  };
  for (const Row& r : rows) {
    glcltMatrixMode(r.mode);
    EXPECT_EQ(integer(r.maxPname), r.depth);
    EXPECT_EQ(integer(r.depthPname), 1);
    // Each level holds its own matrix: a translation by the level number.
    for (GLint level = 1; level < r.depth; ++level) {
      // The push comes first, so the translation changes only the new copy. After push n the top
      // is a translation by n: for the modelview stack, 31 pushes fill 32 entries and the top
      // holds x = 31.
      glcltPushMatrix();
      glcltTranslatef(1, 0, 0);
      ASSERT_EQ(glcltGetError(), GL_NO_ERROR) << "push " << level;
    }
    EXPECT_EQ(integer(r.depthPname), r.depth) << "the last entry is full";
    // One push more than fits. It must leave both the depth and the top entry alone.
    glcltPushMatrix();
    EXPECT_EQ(glcltGetError(), GL_STACK_OVERFLOW);
    EXPECT_EQ(integer(r.depthPname), r.depth);
    expectNear(matrix(r.matrixPname), translation(r.depth - 1, 0, 0), 0, "the overflow keeps the top");
    // Walks back down: with a depth of 32 the first pop must uncover x = 30 and the last one x =
    // 0, the identity that the stack began with.
    for (GLint level = r.depth - 1; level > 0; --level) {
      glcltPopMatrix();
      expectNear(matrix(r.matrixPname), translation(level - 1, 0, 0), 0, "the pop restores the level below");
    }
    // GL keeps an error until it is read, so this one check covers all the pops of the loop.
    EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
    glcltPopMatrix();
    EXPECT_EQ(glcltGetError(), GL_STACK_UNDERFLOW);
    EXPECT_EQ(integer(r.depthPname), 1);
    expectNear(matrix(r.matrixPname), identity(), 0, "the underflow keeps the bottom");
  }
}

TEST_F(TransformTest, RejectedCommandsRecordTheirErrorAndChangeNoMatrix) {
  GLContext* gc = current();
  ASSERT_NE(gc, nullptr);
  glcltMatrixMode(GL_PROJECTION);
  // Moves the matrix away from the identity, so that a rejected command that reset it would be
  // noticed.
  glcltTranslatef(1, 2, 3);
  const Mat before = matrix(GL_PROJECTION_MATRIX);
  struct Row {
    const char* shows;
    std::function<void()> command;
    GLenum error;
  };
  // Each row breaks one condition only, so an error can be traced to that condition. glOrtho
  // accepts a negative near plane, which is why it has no counterpart to the glFrustum rows about
  // signs.
  const Row rows[] = {
      {"glMatrixMode(GL_COLOR)", [] { glcltMatrixMode(GL_COLOR); }, GL_INVALID_ENUM},
      {"glFrustum with near 0", [] { glcltFrustum(-1, 1, -1, 1, 0, 10); }, GL_INVALID_VALUE},
      {"glFrustum with far negative", [] { glcltFrustum(-1, 1, -1, 1, 1, -10); }, GL_INVALID_VALUE},
      {"glFrustum with left = right", [] { glcltFrustum(1, 1, -1, 1, 1, 10); }, GL_INVALID_VALUE},
      {"glFrustum with bottom = top", [] { glcltFrustum(-1, 1, 2, 2, 1, 10); }, GL_INVALID_VALUE},
      {"glFrustum with near = far", [] { glcltFrustum(-1, 1, -1, 1, 3, 3); }, GL_INVALID_VALUE},
      {"glOrtho with left = right", [] { glcltOrtho(1, 1, -1, 1, -1, 1); }, GL_INVALID_VALUE},
      {"glOrtho with bottom = top", [] { glcltOrtho(-1, 1, 0, 0, -1, 1); }, GL_INVALID_VALUE},
      {"glOrtho with near = far", [] { glcltOrtho(-1, 1, -1, 1, 2, 2); }, GL_INVALID_VALUE},
  };
  // All rows run on the same state. The saved matrix remains the right reference because no row
  // may change it.
  for (const Row& r : rows) {
    r.command();
    EXPECT_EQ(glcltGetError(), r.error) << r.shows;
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_PROJECTION) << r.shows;
    expectNear(matrix(GL_PROJECTION_MATRIX), before, 0, r.shows);
  }
}

TEST_F(TransformTest, InsideBeginEndEveryCommandRecordsInvalidOperationAndChangesNothing) {
  GLContext* gc = current();
  ASSERT_NE(gc, nullptr);
  // The arguments of all commands below would be accepted outside a group, so an error can come
  // only from being inside one.
  const GLfloat m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
  const GLdouble md[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1};
  const std::function<void()> commands[] = {
      [] { glcltMatrixMode(GL_PROJECTION); },
      [] { glcltLoadIdentity(); },
      [&] { glcltLoadMatrixf(m); },
      [&] { glcltLoadMatrixd(md); },
      [&] { glcltMultMatrixf(m); },
      [&] { glcltMultMatrixd(md); },
      [] { glcltRotatef(10, 0, 0, 1); },
      [] { glcltRotated(10, 0, 0, 1); },
      [] { glcltScalef(2, 2, 2); },
      [] { glcltScaled(2, 2, 2); },
      [] { glcltTranslatef(1, 0, 0); },
      [] { glcltTranslated(1, 0, 0); },
      [] { glcltFrustum(-1, 1, -1, 1, 1, 9); },
      [] { glcltOrtho(-1, 1, -1, 1, -1, 1); },
      [] { glcltPushMatrix(); },
      [] { glcltPopMatrix(); },
      [] { glcltViewport(1, 2, 30, 20); },
      [] { glcltDepthRange(0.25, 0.5); },
  };
  glcltLoadIdentity();
  glcltPushMatrix();  // so that a pop inside the group could succeed
  // A copy, not a reference, since it must keep the state from before the commands.
  const GLViewportState viewport = gc->viewport;
  // The address of the top entry. It shows a push or pop that the contents cannot, because both
  // entries hold the identity.
  const GLfloat* top = gc->currentMatrix->matrix;
  for (size_t i = 0; i < std::size(commands); ++i) {
    gc->changeFlags = 0;
    // The flag is set by hand, which puts the context inside a group without drawing. It has to be
    // cleared before the checks, as glGetError and the glGet queries are themselves not allowed
    // between glBegin and glEnd.
    setFlag(gc, CF_IN_BEGIN);
    commands[i]();
    clearFlag(gc, CF_IN_BEGIN);
    EXPECT_EQ(glcltGetError(), GL_INVALID_OPERATION) << "command " << i;
    EXPECT_EQ(gc->changeFlags, 0u) << "command " << i;
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW) << "command " << i;
    EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), 2) << "command " << i;
    EXPECT_EQ(gc->currentMatrix->matrix, top) << "command " << i;
    expectNear(matrix(GL_MODELVIEW_MATRIX), identity(), 0, "inside a group");
    // Compares the whole structure, so it covers glViewport and the depth scale and offset of
    // glDepthRange at once.
    EXPECT_EQ(std::memcmp(&gc->viewport, &viewport, sizeof(viewport)), 0) << "command " << i;
  }
}

TEST_F(TransformTest, OrthoMovesHalfPixelProjectionsOntoTheGridWhenTheDisplayDriverAsks) {
  ASSERT_NE(current(), nullptr);
  struct Row {
    double left, right;
    ULONG word0;
    double wantLeft, wantRight;
  };
  // When a shift happens, both edges move by half a pixel and the width stays: 10.5 to 20 becomes
  // 11 to 20.5, both 9.5 wide. One edge on a half is enough to move the other.
  const Row rows[] = {
      {-0.5, 1279.5, 1, 0, 1280},     // the whole-screen half-pixel projection
      {10.5, 20, 1, 11, 20.5},        // a positive left edge on a half
      {10, 20.5, 1, 10.5, 21},        // a positive right edge on a half
      {10.25, 20, 1, 10.25, 20},      // no half: unchanged
      {-0.5, 639.5, 1, -0.5, 639.5},  // not the screen's own half-pixel projection
      {10.5, 20, 0, 10.5, 20},        // the display driver does not ask
  };
  for (const Row& r : rows) {
    globalReadOnlyState.word0 = r.word0;
    // glOrtho multiplies onto the current matrix, so each row needs a fresh identity to compare
    // with the bare projection.
    glcltLoadIdentity();
    glcltOrtho(r.left, r.right, -1, 1, -1, 1);
    // As the width is kept, only element 12 reveals the shift. For 10.5 to 20 it would be about
    // -3.21 unshifted, against the wanted -31.5 / 9.5, about -3.32.
    expectNear(matrix(GL_MODELVIEW_MATRIX), ortho(r.wantLeft, r.wantRight, -1, 1, -1, 1), 1e-7, "glOrtho");
  }
}

TEST_F(TransformTest, ViewportIsLimitedByTheScreenNotByTheWindow) {
  GLContext* gc = current(0, 0, 640, 480);
  ASSERT_NE(gc, nullptr);
  const sim::ScreenConfig& screen = m.machine.config().screen;
  // Exceeds the screen in both directions, so both sizes must come back as the screen's, although
  // the window is only 640 x 480.
  glcltViewport(0, 0, 5000, 5000);
  EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, screen.width, screen.height}));
  // Larger than the window of the moment: a window that grows is covered.
  glcltViewport(-10, 20, 800, 600);
  EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{-10, 20, 800, 600}));
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
  // With the display driver's word the size is taken as it is.
  globalReadOnlyState.word0 = 1;
  glcltViewport(0, 0, 5000, 4000);
  EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 5000, 4000}));
  globalReadOnlyState.word0 = 0;
  // The rejected calls must leave the last viewport in place. It is still 5000 x 4000 although the
  // word is 0 again: the limit applies when a viewport is set, not when it is read.
  for (auto [w, h] : {std::pair{-1, 10}, std::pair{10, -1}}) {
    glcltViewport(1, 1, w, h);
    EXPECT_EQ(glcltGetError(), GL_INVALID_VALUE);
    EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 5000, 4000}));
  }
}

TEST_F(TransformTest, ViewportMapsNormalisedCoordinatesOntoTheWindowsPixels) {
  // A window at (100, 50) of 200 x 100: rows grow downwards on the screen.
  GLContext* gc = current(100, 50, 200, 100);
  ASSERT_NE(gc, nullptr);
  // The origin is relative to the window's lower left corner, as GL defines it, while the scale
  // and offset checked below are in screen pixels.
  glcltViewport(20, 10, 100, 50);
  const GLViewportState& v = gc->viewport;
  // Normalised x -1..1 covers window columns 20..120, screen columns 120..220;
  // normalised y -1 (the viewport's lower edge) is window row 10 from the
  // bottom: screen row 150 - 10 = 140; y 1 is screen row 90.
  EXPECT_FLOAT_EQ(v.xOffset - v.xScale, 120.0f + 0.063f);
  EXPECT_FLOAT_EQ(v.xOffset + v.xScale, 220.0f + 0.063f);
  // Here -1 lands on the larger row, so the y scale is negative: -25 around an offset of 114.999.
  // That is the flip from GL's upward y to the screen's downward rows.
  EXPECT_FLOAT_EQ(v.yOffset - v.yScale, 140.0f - 0.001f);
  EXPECT_FLOAT_EQ(v.yOffset + v.yScale, 90.0f - 0.001f);
  EXPECT_EQ(gc->sfb.viewportX, 20);
  EXPECT_EQ(gc->sfb.viewportY, 10);
  // Preparation puts the board's scissor on the visible part: the viewport.
  warpfBeginChangedMatrix(gc, CHANGE_VIEWPORT);
  const FbRect& s = gc->frameBuffer->scissor;
  EXPECT_EQ(s.left, 120);
  EXPECT_EQ(s.top, 90);
  // Right and bottom are inclusive: columns 120 to 219 are the viewport's 100 columns and rows 90
  // to 139 its 50 rows.
  EXPECT_EQ(s.right, 219);
  EXPECT_EQ(s.bottom, 139);
}

TEST_F(TransformTest, AMovedWindowCarriesTheViewportAndItsBoundsWithIt) {
  // Set up by hand instead of through current(), because the device context is needed again to
  // find and move the window.
  HDC dc = window(10, 20, 64, 48);
  ULONG_PTR h = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(h, 0u);
  contexts_.push_back(h);
  ASSERT_NE(DrvSetContext(dc, h, nullptr), nullptr);
  GLContext* gc = ctx(h);
  glcltViewport(8, 4, 32, 16);
  // Changes the size as well as the position. The viewport hangs on the window's lower edge, so
  // the new height matters for its screen rows: the edge is now at 40 + 60 = 100.
  ASSERT_TRUE(m.windows().moveWindow(WindowFromDC(dc), 30, 40, 80, 60));
  glcltFlush();  // the submission's answer brings the new window
  // Makes sure that the new position has reached the context; without it the checks below would
  // say nothing about a moved window.
  ASSERT_EQ(gc->windowLeft, 30);
  // The application's own viewport is relative to the window and must not change. Only the values
  // derived from it follow the move.
  EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{8, 4, 32, 16}));
  // Window columns 8..40 are screen columns 38..70; window rows 4..20 from
  // the bottom are screen rows 96 up to 80 (the window's last row is 99).
  const GLViewportState& v = gc->viewport;
  EXPECT_NEAR(v.xOffset - v.xScale, 38.063, 1e-4);
  EXPECT_NEAR(v.xOffset + v.xScale, 70.063, 1e-4);
  EXPECT_NEAR(v.yOffset - v.yScale, 96.0 - 0.001, 1e-4);
  EXPECT_NEAR(v.yOffset + v.yScale, 80.0 - 0.001, 1e-4);
  // The matrices were prepared again for the moved window.
  const ClipBounds& cb = gc->prepared.clipBounds;
  // The bounds lie 0.002 beside the mapped edges: below them in x (38.063 to 38.061) and above
  // them in y (79.999 to 80.001). minY belongs to the upper edge of the viewport, as rows grow
  // downwards.
  EXPECT_NEAR(cb.minX, 38.061, 1e-4);
  EXPECT_NEAR(cb.maxX, 70.061, 1e-4);
  EXPECT_NEAR(cb.minY, 80.001, 1e-4);
  EXPECT_NEAR(cb.maxY, 96.001, 1e-4);
  const FbRect& s = gc->frameBuffer->scissor;
  EXPECT_EQ((std::array<LONG, 4>{s.left, s.top, s.right, s.bottom}), (std::array<LONG, 4>{38, 80, 69, 95}));
}

TEST_F(TransformTest, DepthRangeIsClampedAndRefusedInsideAGroup) {
  GLContext* gc = current();
  ASSERT_NE(gc, nullptr);
  auto range = [] {
    // Prefilled with a value outside 0 to 1, so that a query that writes nothing is noticed.
    std::array<GLdouble, 2> v{-7, -7};
    glcltGetDoublev(GL_DEPTH_RANGE, v.data());
    return v;
  };
  EXPECT_EQ(range(), (std::array<GLdouble, 2>{0, 1}));
  struct Row {
    GLdouble zNear, zFar, wantNear, wantFar;
    float zScale, zOffset;
  };
  // The scale is (far - near) / 2 and the offset (near + far) / 2, both after clamping: 3 and -4
  // become 1 and 0, giving -0.5 and 0.5. The direction changes just once over these rows, well
  // short of the six that start the mirroring tested below.
  const Row rows[] = {
      {-1, 2, 0, 1, 0.5f, 0.5f},
      {0.25, 0.75, 0.25, 0.75, 0.25f, 0.5f},
      {1, 0, 1, 0, -0.5f, 0.5f},
      {3, -4, 1, 0, -0.5f, 0.5f},
  };
  for (const Row& r : rows) {
    glcltDepthRange(r.zNear, r.zFar);
    EXPECT_EQ(range(), (std::array<GLdouble, 2>{r.wantNear, r.wantFar})) << r.zNear << ", " << r.zFar;
    EXPECT_FLOAT_EQ(gc->viewport.zScale, r.zScale);
    EXPECT_FLOAT_EQ(gc->viewport.zOffset, r.zOffset);
    EXPECT_LE(gc->drawable.scaledNear, gc->drawable.scaledFar) << "kept in ascending order";
  }
  setFlag(gc, CF_IN_BEGIN);
  // Would set both ends to 0.5 if it were accepted; the range left by the last row, 1 to 0, must
  // survive instead.
  glcltDepthRange(0.5, 0.5);
  clearFlag(gc, CF_IN_BEGIN);
  EXPECT_EQ(glcltGetError(), GL_INVALID_OPERATION);
  EXPECT_EQ(range(), (std::array<GLdouble, 2>{1, 0}));
}

TEST_F(TransformTest, SixDirectionChangesMirrorTheDepthRange) {
  GLContext* gc = current();
  ASSERT_NE(gc, nullptr);
  const ULONG frames = gc->frameCounter;
  // A new context has the range 0 to 1, so the first call, with 1 to 0, is already a change of
  // direction, and each later call reverses the one before it.
  for (int call = 1; call <= 6; ++call) {
    // Reset before each call, so that a pending clear can be put down to this call.
    gc->frameBuffer->priv->clearPending = 0;
    const bool reversed = call % 2 == 1;
    glcltDepthRange(reversed ? 1 : 0, reversed ? 0 : 1);
    EXPECT_EQ(gc->frameCounter, frames + call) << "a flip is a new frame for the texture cache";
    EXPECT_EQ(testFlag(gc, CF_MIRRORED_DEPTH), call == 6) << "call " << call;
    EXPECT_EQ(gc->frameBuffer->priv->clearPending != 0, call == 6) << "the sixth flip clears the depth buffer";
  }
  // From now on the pipeline keeps the range 0 to 1, whichever way it is given.
  EXPECT_FLOAT_EQ(gc->viewport.zScale, 0.5f);
  // The seventh change. Without mirroring, 1 to 0 would give a scale of -0.5, as in the depth
  // range test above.
  glcltDepthRange(1, 0);
  EXPECT_FLOAT_EQ(gc->viewport.zScale, 0.5f);
  EXPECT_FLOAT_EQ(gc->viewport.zOffset, 0.5f);
  EXPECT_TRUE(testFlag(gc, CF_MIRRORED_DEPTH));
  // The same direction again is no flip: no clear.
  gc->frameBuffer->priv->clearPending = 0;
  glcltDepthRange(1, 0);
  EXPECT_EQ(gc->frameBuffer->priv->clearPending, 0u);
}

TEST_F(TransformTest, ANewContextStartsWithTheTransformDefaults) {
  // The window is away from the screen's origin, so that screen and window coordinates cannot be
  // mistaken for each other.
  GLContext* gc = current(100, 50, 64, 48);
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
  for (GLenum pname : {GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX, GL_TEXTURE_MATRIX})
    expectNear(matrix(pname), identity(), 0, "a new stack holds the identity");
  for (GLenum pname : {GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH, GL_TEXTURE_STACK_DEPTH})
    EXPECT_EQ(integer(pname), 1);
  EXPECT_EQ(integers4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 64, 48}));
  // The viewport set at creation covers the window where it is on the screen.
  const GLViewportState& v = gc->viewport;
  // (Single precision: the drawable has passed through screen-sized values on
  // its way, so allow a few units in the last place of those.)
  EXPECT_NEAR(v.xOffset - v.xScale, 100.0f + 0.063f, 1e-4);
  EXPECT_NEAR(v.xOffset + v.xScale, 164.0f + 0.063f, 1e-4);
  // Plus is the upper edge, row 50, and minus the lower one, row 50 + 48 = 98.
  EXPECT_NEAR(v.yOffset + v.yScale, 50.0f - 0.001f, 1e-4);
  EXPECT_NEAR(v.yOffset - v.yScale, 98.0f - 0.001f, 1e-4);
  // The software fragment state knows the window's size and the viewport's origin.
  EXPECT_EQ(gc->sfb.width, 64);
  EXPECT_EQ(gc->sfb.height, 48);
  EXPECT_EQ(gc->sfb.viewportX, 0);
  EXPECT_EQ(gc->sfb.viewportY, 0);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

TEST_F(TransformTest, TheYonClampComesFromTheEnvironmentAtCreation) {
  struct Row {
    const char* value;  // null: not set
    float want;
  };
  // The value \"0\" differs from an unset variable: it gives 0, whereas the default is 1.
  for (Row r : {Row{nullptr, 1.0f}, Row{"0", 0.0f}, Row{"2.5", 2.5f}}) {
    // The environment has to be ready before current(), since the value is taken when a context is
    // created. The unset case removes the variable explicitly and so does not depend on what was
    // there before.
    if (r.value != nullptr)
      m.k32().setEnvironmentVariable("VR_CLAMP_YON_BOUNDARY", r.value);
    else
      m.k32().removeEnvironmentVariable("VR_CLAMP_YON_BOUNDARY");
    GLContext* gc = current();
    ASSERT_NE(gc, nullptr);
    EXPECT_EQ(gc->prepared.yonClamp, r.want) << (r.value != nullptr ? r.value : "not set");
  }
  // Leaves the variable unset after the last row.
  m.k32().removeEnvironmentVariable("VR_CLAMP_YON_BOUNDARY");
}

TEST(Normalize, ScalesToUnitLengthCopiesUnitVectorsAndZeroesTheRest) {
  struct Row {
    GLfloat v[3], want[3];
  };
  // (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0). The zero vector has no direction and must
  // give zeros, not the result of a division by zero.
  const Row rows[] = {
      {{3, 4, 0}, {0.6f, 0.8f, 0}},
      {{0, -2, 0}, {0, -1, 0}},
      {{1, 0, 0}, {1, 0, 0}},
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (const Row& r : rows) {
    // Filled with nines so that an output left unwritten fails, above all in the row that expects
    // zeros.
    GLfloat out[3] = {9, 9, 9};
    __glNormalize(r.v, out);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(out[i], r.want[i]) << r.v[0] << ", " << r.v[1] << ", " << r.v[2];
  }
}

}  // namespace
}  // namespace oglt
