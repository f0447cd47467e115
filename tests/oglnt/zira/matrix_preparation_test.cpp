// Matrix preparation on a context of its own: the perspective depth terms and
// the w accept range of a frustum worked out by hand, the orthographic window
// matrix, the affine inverse, the uniform-scale test, the facing reference,
// the viewport rectangle, clip bounds and software scissor in window pixels,
// and a z scale that keeps its sign however often the matrices are prepared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/drawable_setters.h"
#include "oglnt/zira/global_read_only_state.h"
#include "oglnt/zira/matrix_preparation.h"

namespace {

// The window the context's window-information procedure reports.
WindowRect gWindow{100, 50, 200, 100};

// A context with its three stacks, the transform and drawable defaults, the
// trigger template words and a 200 x 100 drawable at (100, 50).
class Preparation : public ::testing::Test {
 protected:
  void SetUp() override {
    globalReadOnlyState.word0 = 0;
    globalReadOnlyState.applicationWord = 0;
    for (int i = 0; i < MATRIX_STACK_COUNT; ++i) {
      stacks_[i].resize(kMatrixStackDepths[i]);
      gc->matrixStacks[i].entries = stacks_[i].data();
    }
    __glInitTransformState(g());
    initDrawableDefaults(g());
    for (int i = 0; i < TRIGGER_TEMPLATE_COUNT; ++i) gc->triggerTemplate[i] = kTriggerTemplateDefaults[i];
    gc->procs.getWindowInfo = [](GLContext*, WindowRect* out) { *out = gWindow; };
    __CW_NewDrawableTS(g(), gWindow.x, gWindow.y, gWindow.width, gWindow.height);
  }
  GLContext* g() { return gc.get(); }
  void prepare(ULONG changeFlags = CHANGE_ALL) { warpfBeginChangedMatrix(g(), changeFlags); }
  void projection() { __glimcw_MatrixModeTS(g(), GL_PROJECTION); }
  void modelView() { __glimcw_MatrixModeTS(g(), GL_MODELVIEW); }

  std::unique_ptr<GLContext> gc = std::make_unique<GLContext>();
  std::vector<MatrixRecord> stacks_[MATRIX_STACK_COUNT];
};

TEST_F(Preparation, FrustumGivesAWindowDepthLinearInW) {
  // glFrustum(-1, 1, -1, 1, 1, 100), default depth range (z scale and offset
  // 0.5), identity model-view: r = 101/99, b = 200/99, so the depth scale is
  // (2r - 2) x 0.5 / b = 0.01 and the offset 0.5 - 0.5 = 0: window depth W/100.
  projection();
  __glim_FrustumTS(g(), -1, 1, -1, 1, 1, 100);
  prepare();
  const PreparedMatrices& p = gc->prepared;
  EXPECT_TRUE(testFlag(g(), CF_PERSPECTIVE_DEPTH));
  EXPECT_NEAR(p.projR, 101.0 / 99.0, 1e-6);
  EXPECT_NEAR(p.projB, 200.0 / 99.0, 1e-6);
  EXPECT_NEAR(p.depthScale, 0.01, 1e-7);
  EXPECT_NEAR(p.depthOffset, 0.0, 1e-7);
  // W runs from the near plane (1) to the far plane (100).
  EXPECT_NEAR(p.wAcceptMin, 1.0, 1e-5);
  EXPECT_NEAR(p.wAcceptMax, 100.0, 1e-3);
  // Every trigger that starts a board step carries the perspective bit; the
  // word of a vertex that starts none stays 0.
  EXPECT_EQ(gc->triggerTemplate[TRIGGER_NONE], 0u);
  for (int i = TRIGGER_POINT; i < TRIGGER_TEMPLATE_COUNT; ++i)
    EXPECT_EQ(gc->triggerTemplate[i], kTriggerTemplateDefaults[i] | 0x10) << "word " << i;
  // Back to an orthographic projection: the bit goes again.
  __glim_LoadIdentityTS(g());
  __glim_OrthoTS(g(), 0, 200, 0, 100, -1, 1);
  prepare(CHANGE_PROJECTION);
  EXPECT_FALSE(testFlag(g(), CF_PERSPECTIVE_DEPTH));
  for (int i = 0; i < TRIGGER_TEMPLATE_COUNT; ++i) EXPECT_EQ(gc->triggerTemplate[i], kTriggerTemplateDefaults[i]);
}

TEST_F(Preparation, ZScaleKeepsItsSignAcrossValidations) {
  // A projection whose w row looks down +z: r = (z row . w row) / |w row|^2 =
  // -101/99 is negative, so r and b are negated and the depth is turned with
  // a negated z scale: scale (2 x 101/99 - 2) x -0.5 / (-200/99) = 0.01,
  // offset 0.5 - (-0.5) = 1.
  projection();
  const GLfloat p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -101.0f / 99.0f, 1, 0, 0, -200.0f / 99.0f, 0};
  __glim_LoadMatrixfTS(g(), p);
  for (int validation = 1; validation <= 3; ++validation) {
    prepare(CHANGE_PROJECTION);
    EXPECT_NEAR(gc->prepared.projR, 101.0 / 99.0, 1e-6) << validation;
    EXPECT_NEAR(gc->prepared.depthScale, 0.01, 1e-7) << validation;
    EXPECT_NEAR(gc->prepared.depthOffset, 1.0, 1e-7) << validation;
    EXPECT_EQ(gc->viewport.zScale, 0.5f) << "the viewport's own z scale is untouched";
  }
}

TEST_F(Preparation, TheDepthScaleHasALowerLimitUnlessTheYonClampIsZero) {
  // glFrustum(-1, 1, -1, 1, 1, 1e7): r = (1e7 + 1)/(1e7 - 1), b = 2e7/(1e7 - 1),
  // scale = (2r - 2) x 0.5 / b = 1 / (1e7 + ...) ~ 1e-7, below the limit 1e-6.
  projection();
  __glim_FrustumTS(g(), -1, 1, -1, 1, 1, 1e7);
  struct Row {
    float yonClamp;
    ULONG application;
    double want, tolerance;
    const char* shows;
  };
  const Row rows[] = {
      {1.0f, 0, 1e-6, 1e-12, "raised to the limit"},
      {2.0f, 0, 2e-6, 1e-12, "the limit scales with the yon clamp"},
      {0.0f, 0, 1e-7, 3e-8, "no limit"},
      {1.0f, APPLICATION_MICROSTATION, 1e-7, 3e-8, "MicroStation's limit of 1e-10"},
  };
  for (const Row& r : rows) {
    gc->prepared.yonClamp = r.yonClamp;
    globalReadOnlyState.applicationWord = r.application;
    prepare(CHANGE_PROJECTION);
    EXPECT_NEAR(gc->prepared.depthScale, r.want, r.tolerance) << r.shows;
  }
  globalReadOnlyState.applicationWord = 0;
}

TEST_F(Preparation, OrthographicWindowMatrixIsTheViewportMapping) {
  // The default projection and model-view: window x = x scale x + x offset,
  // y likewise, z = z scale z + z offset, w = 1.
  prepare();
  const GLViewportState& v = gc->viewport;
  const float want[16] = {v.xScale, 0, 0, 0, 0, v.yScale, 0, 0, 0, 0, v.zScale, 0, v.xOffset, v.yOffset, v.zOffset, 1};
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(gc->prepared.window[i], want[i]) << i;
    EXPECT_FLOAT_EQ(gc->prepared.composite[i], want[i]) << i;
  }
  EXPECT_FALSE(testFlag(g(), CF_PERSPECTIVE_DEPTH));
  // A model-view scaled by 2 with element 15 = 2 divides back out.
  modelView();
  const GLfloat m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
  __glim_LoadMatrixfTS(g(), m);
  prepare(CHANGE_MODELVIEW);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(gc->prepared.composite[i], want[i]) << i;
}

TEST_F(Preparation, FacingReferenceIsTheViewingDirectionOrTheEye) {
  setFlag(g(), CF_FACING_NEEDED);
  // Orthographic: the negated cross product of the composite's x row
  // (x scale, 0, 0) and y row (0, y scale, 0): (0, 0, -x scale x y scale).
  prepare();
  const GLViewportState& v = gc->viewport;
  EXPECT_FLOAT_EQ(gc->prepared.facingReference[0], 0.0f);
  EXPECT_FLOAT_EQ(gc->prepared.facingReference[1], 0.0f);
  EXPECT_FLOAT_EQ(gc->prepared.facingReference[2], -v.xScale * v.yScale);
  // Perspective with the eye moved back by 5: the centre of projection in
  // object coordinates is (0, 0, 5, 1).
  projection();
  __glim_FrustumTS(g(), -1, 1, -1, 1, 1, 100);
  modelView();
  __glim_TranslatefTS(g(), 0, 0, -5);
  prepare();
  const float* f = gc->prepared.facingReference;
  ASSERT_NE(f[3], 0.0f);
  EXPECT_NEAR(f[0] / f[3], 0.0, 1e-6);
  EXPECT_NEAR(f[1] / f[3], 0.0, 1e-6);
  EXPECT_NEAR(f[2] / f[3], 5.0, 1e-5);
}

TEST_F(Preparation, AffineInverseUndoesTheMatrixAndIsZeroWhenSingular) {
  // Rotation by 30 degrees about z, scaled by (2, 3, 4), then moved by (1, 2, 3).
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  const float m[16] = {static_cast<float>(2 * c),
                       static_cast<float>(2 * s),
                       0,
                       0,
                       static_cast<float>(-3 * s),
                       static_cast<float>(3 * c),
                       0,
                       0,
                       0,
                       0,
                       4,
                       0,
                       1,
                       2,
                       3,
                       1};
  float inv[16];
  ASSERT_EQ(warpfInvertMatrixAffine(g(), m, inv), 1);
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += double{inv[4 * k + row]} * m[4 * col + k];
      EXPECT_NEAR(sum, row == col ? 1.0 : 0.0, 1e-6) << row << ", " << col;
    }
  // The bottom row is taken as 0, 0, 0, 1 whatever the matrix holds.
  float projective[16];
  std::memcpy(projective, m, sizeof(m));
  projective[3] = 5;
  float inv2[16];
  ASSERT_EQ(warpfInvertMatrixAffine(g(), projective, inv2), 1);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(inv2[i], inv[i]) << i;
  // Singular: all of the 3 x 3 part and the translation 0, bottom row kept.
  const float singular[16] = {1, 2, 3, 0, 2, 4, 6, 0, 0, 1, 1, 0, 7, 8, 9, 1};
  float out[16];
  std::fill(std::begin(out), std::end(out), 42.0f);
  EXPECT_EQ(warpfInvertMatrixAffine(g(), singular, out), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], i == 15 ? 1.0f : 0.0f) << i;
}

TEST_F(Preparation, ModelViewScaleWordIsTheUniformScaleOfARotation) {
  const double c = std::cos(0.7), s = std::sin(0.7);
  struct Row {
    float m[16];
    float want;
    const char* shows;
  };
  const Row rows[] = {
      {{static_cast<float>(2 * c), static_cast<float>(2 * s), 0, 0, static_cast<float>(-2 * s),
        static_cast<float>(2 * c), 0, 0, 0, 0, 2, 0, 5, 6, 7, 1},
       2.0f,
       "a rotation scaled by 2, moved"},
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1.0f, "the identity"},
      {{1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.0f, "a scale that is not uniform"},
      {{1, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.0f, "a shear"},
      {{1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.0f, "a projective row"},
  };
  for (const Row& r : rows) {
    __glim_LoadMatrixfTS(g(), r.m);
    warpfCheckIfModelMatrixInverts(g());
    EXPECT_NEAR(gc->prepared.modelViewScale, r.want, 1e-6) << r.shows;
  }
}

TEST_F(Preparation, ViewportRectangleAndClipBoundsInWindowPixels) {
  // The viewport set for the drawable at (100, 50) of 200 x 100 covers it.
  prepare();
  const ViewportRectangle& vr = gc->prepared.viewportRect;
  EXPECT_EQ(vr.left, 100.0f);
  EXPECT_EQ(vr.right, 300.0f);
  EXPECT_EQ(vr.bottom, 50.0f);
  EXPECT_EQ(vr.top, 150.0f);
  EXPECT_EQ(vr.depthMax, 1.0f);
  const ClipBounds& cb = gc->prepared.clipBounds;
  EXPECT_FLOAT_EQ(cb.minX, 100.061f);
  EXPECT_FLOAT_EQ(cb.maxX, 300.061f);
  EXPECT_FLOAT_EQ(cb.minY, 50.001f);
  EXPECT_FLOAT_EQ(cb.maxY, 150.001f);
  EXPECT_EQ(gc->sfb.scissorLeft, 100);
  EXPECT_EQ(gc->sfb.scissorRight, 300);
  EXPECT_EQ(gc->sfb.scissorBottom, 50);
  EXPECT_EQ(gc->sfb.scissorTop, 150);
  EXPECT_TRUE(gc->changeFlags & CHANGE_BOARD_STATE);

  // A viewport larger than the window: its rectangle reaches beyond, the clip
  // bounds stop at the drawable.
  __glimcw_ViewportTS(g(), -50, -20, 400, 300);
  prepare(CHANGE_VIEWPORT);
  EXPECT_EQ(vr.left, 50.0f);
  EXPECT_EQ(vr.right, 450.0f);
  EXPECT_EQ(vr.bottom, -129.0f);  // 150 + 20 - 300 = -130, rounded by truncating -129.5
  EXPECT_EQ(vr.top, 170.0f);
  EXPECT_FLOAT_EQ(cb.minX, 100.061f);
  EXPECT_FLOAT_EQ(cb.maxX, 300.061f);
  EXPECT_FLOAT_EQ(cb.minY, 50.001f);
  EXPECT_FLOAT_EQ(cb.maxY, 150.001f);

  // A scissor box of 50 x 30 at (10, 20) from the window's lower left corner:
  // screen columns 110 to 160, rows 150 - 20 - 30 = 100 to 130.
  gc->scissor = GLScissorState{10, 20, 50, 30};
  setFlag(g(), CF_SCISSOR_TEST);
  prepare(CHANGE_VIEWPORT);
  EXPECT_FLOAT_EQ(cb.minX, 110.061f);
  EXPECT_FLOAT_EQ(cb.maxX, 160.061f);
  EXPECT_FLOAT_EQ(cb.minY, 100.001f);
  EXPECT_FLOAT_EQ(cb.maxY, 130.001f);
  EXPECT_EQ(gc->sfb.scissorLeft, 110);
  EXPECT_EQ(gc->sfb.scissorTop, 130);
}

TEST_F(Preparation, ClipBoundsStopAtTheScreen) {
  // A window that hangs over the screen's right and bottom edges.
  gWindow = WindowRect{1200, 1000, 200, 100};
  __CW_DrawableTS(g(), gWindow.x, gWindow.y, gWindow.width, gWindow.height);
  prepare(CHANGE_VIEWPORT);
  const ClipBounds& cb = gc->prepared.clipBounds;
  EXPECT_FLOAT_EQ(cb.minX, 1200.061f);
  EXPECT_FLOAT_EQ(cb.maxX, 1280.0f);
  EXPECT_FLOAT_EQ(cb.minY, 1000.001f);
  EXPECT_FLOAT_EQ(cb.maxY, 1024.0f);
  EXPECT_EQ(gc->prepared.drawableBox.right, 1280.0f);
  EXPECT_EQ(gc->prepared.drawableBox.top, 1024.0f);
  gWindow = WindowRect{100, 50, 200, 100};
}

TEST(PreparationTranspose, WritesTheTranspose) {
  float m[16], t[16];
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
  warpfTransposeMatrixAffine(nullptr, m, t);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) EXPECT_EQ(t[4 * col + row], m[4 * row + col]);
}

}  // namespace
