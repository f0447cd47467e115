// The level-of-detail choice of a list's first record and the group-box test,
// under composite matrices and clip bounds set by hand, so that every
// projected size and outcode is worked out from the numbers below.
#include <array>
#include <cstring>
#include <vector>

#include "current_context_fixture.h"
#include "oglnt/list_commands.h"
#include "oglnt/list_records.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/zira/global_read_only_state.h"
#include "oglnt/zira/list_level_of_detail.h"
#include "oglnt/zira/list_optimiser.h"

namespace oglt {
namespace {

// A composite matrix (column-major) that takes (x, y, z) to window x = f x / w,
// y = f y / w with w = z + d: a perspective view along z from d before the origin.
std::vector<float> perspective(float f, float d) {
  std::vector<float> m(16, 0.0f);
  m[0] = f;
  m[5] = f;
  m[10] = 1;
  m[11] = 1;
  m[15] = d;
  return m;
}

class LevelOfDetailTest : public CurrentContextTest {
 protected:
  void TearDown() override {
    globalReadOnlyState.opcSupport = savedOpc;
    CurrentContextTest::TearDown();
  }
  const BYTE* first(GLuint name) {
    ListHeader** slot = __glLookupList(gc, name);
    return static_cast<const BYTE*>((*slot)->firstRecord);
  }
  StartListLODRecord start(GLuint name) {
    StartListLODRecord s{};
    std::memcpy(&s, first(name), sizeof s);
    return s;
  }
  // Where execution goes on after the list's first record.
  const void* chosen(GLuint name) {
    const BYTE* r = first(name);
    const uint32_t bytes = listRecordLength(r);
    return __gllecw_StartListLOD(gc, r + sizeof(uint32_t), bytes - sizeof(uint32_t));
  }
  const void* copyStart(GLuint name, int k) {
    const StartListLODRecord s = start(name);
    return s.copy[k - 1];
  }
  const void* fullList(GLuint name) {
    const BYTE* r = first(name);
    return r + listRecordLength(r);
  }
  void setComposite(const std::vector<float>& m) { std::memcpy(gc->prepared.composite, m.data(), 16 * sizeof(float)); }
  static void vertices(GLenum mode, const std::vector<std::array<float, 3>>& vs) {
    glBegin(mode);
    for (const auto& v : vs) glVertex3f(v[0], v[1], v[2]);
    glEnd();
  }
  // A list whose box is the cube from 0 to 1024 and whose line strips lose
  // vertices in both copies (state 2).
  void twoCopyList(GLuint name) {
    std::vector<std::array<float, 3>> corners{{0, 0, 0}, {1024, 1024, 1024}};
    for (int i = 2; i < 16; ++i) corners.push_back({30.0f * i, 20.0f * i, 10.0f * i});
    std::vector<std::array<float, 3>> straight;
    for (int i = 0; i < 12; ++i) straight.push_back({100.0f + i, 100, 0});
    glNewList(name, GL_COMPILE);
    vertices(GL_POINTS, corners);
    vertices(GL_LINE_STRIP, straight);
    glEndList();
    ASSERT_EQ(start(name).optimiserState, static_cast<uint32_t>(LOD_STATE_TWO_COPIES));
  }
  ULONG savedOpc = globalReadOnlyState.opcSupport;
};

// The probe spans 1024 / 1280 = 0.8 units from the near corner (0, 0, 0),
// whose w is d: it covers 0.8 f / d window units, and copy 1 is taken while
// 0.8 f / d x 0.58823526 <= 1, copy 2 while a tenth of that is; with f = 1000
// the limits are d = 470.6 and d = 47.06.
struct DistanceRow {
  const char* what;
  float d;
  int expected;  // 0 the full list, 1 copy 1, 2 copy 2
};

TEST_F(LevelOfDetailTest, TheProjectedSizeChoosesTheFullListCopyTwoOrCopyOne) {
  twoCopyList(1);
  const StartListLODRecord s = start(1);
  const DistanceRow rows[] = {
      {"near: the full list", 10, 0},        {"just inside copy 2's limit", 48, 2},
      {"middle distance: copy 2", 100, 2},   {"just short of copy 1's limit", 470, 2},
      {"far: copy 1", 1000, 1},              {"the box reaches behind the eye", -5, 0},
      {"the nearest corner on the eye plane", 0, 0},
  };
  for (const DistanceRow& r : rows) {
    SCOPED_TRACE(r.what);
    setComposite(perspective(1000, r.d));
    const void* where = chosen(1);
    const void* expected = r.expected == 0 ? fullList(1) : s.copy[r.expected - 1];
    EXPECT_EQ(where, expected);
  }
}

// glFrustum(-1, 1, -1, 1, 1, ...) in the 64 x 48 window: window x is 32 x / w
// + 32 and window y 24 y / w + 24, w the distance in front of the eye. The
// box's nearest corner (0, 0, 1024) lies w0 away: the probe covers 25.6 / w0
// window units across, so the full list runs below w0 = 1.506, copy 2 below
// w0 = 15.06 and copy 1 beyond.
TEST_F(LevelOfDetailTest, MovingAListAwaySwitchesFromTheFullListToCopyTwoAndThenCopyOne) {
  twoCopyList(1);
  const StartListLODRecord s = start(1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 100000);
  glMatrixMode(GL_MODELVIEW);
  const DistanceRow rows[] = {{"w0 = 1.2", 1.2f, 0}, {"w0 = 5", 5, 2}, {"w0 = 100", 100, 1}};
  for (const DistanceRow& r : rows) {
    SCOPED_TRACE(r.what);
    glLoadIdentity();
    glTranslatef(0, 0, -(r.d + 1024));
    glCallList(1);  // validates the matrices the choice reads
    const void* expected = r.expected == 0 ? fullList(1) : s.copy[r.expected - 1];
    EXPECT_EQ(chosen(1), expected);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LevelOfDetailTest, FogSelectionAndOpcSupportRunTheFullList) {
  twoCopyList(1);
  setComposite(perspective(1000, 1000));
  ASSERT_EQ(chosen(1), copyStart(1, 1));
  glEnable(GL_FOG);
  EXPECT_EQ(chosen(1), fullList(1)) << "fog";
  glDisable(GL_FOG);
  GLuint names[4];
  glSelectBuffer(4, names);
  glRenderMode(GL_SELECT);
  EXPECT_EQ(chosen(1), fullList(1)) << "selection";
  glRenderMode(GL_RENDER);
  EXPECT_EQ(chosen(1), copyStart(1, 1));
  globalReadOnlyState.opcSupport = 1;
  EXPECT_EQ(chosen(1), fullList(1)) << "OPCSupport";
}

TEST_F(LevelOfDetailTest, AListWithCopyOneAloneRunsItAtEveryDistance) {
  // Five quads of two triangles each become five strips of four.
  glNewList(1, GL_COMPILE);
  for (int q = 0; q < 5; ++q) {
    const float x = 4.0f * q;
    vertices(GL_TRIANGLES, {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}, {x, 1, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}});
  }
  glEndList();
  ASSERT_EQ(start(1).optimiserState, static_cast<uint32_t>(LOD_STATE_COPY_1_ALONE));
  for (float d : {1.0f, 100.0f, 1e6f}) {
    SCOPED_TRACE(d);
    setComposite(perspective(1000, d));
    EXPECT_EQ(chosen(1), copyStart(1, 1));
  }
  glEnable(GL_FOG);
  EXPECT_EQ(chosen(1), fullList(1));
  glDisable(GL_FOG);
}

// The group-box test under the identity (w = 1, window = object
// coordinates) and the clip bounds of a 64 x 48 window with depth 0 to 1.
struct BoxRow {
  const char* what;
  float box[BOX_BOUNDS];  // x min, y min, z min, x max, y max, z max
  bool active;
  uint32_t planes;  // enabled user clip planes
  ULONG bits;
};

TEST_F(LevelOfDetailTest, TheGroupBoxTestFindsBoxesInsideAndOutside) {
  const ULONG in = LIST_EXEC_BOX_INSIDE, out = LIST_EXEC_BOX_OUTSIDE;
  const BoxRow rows[] = {
      {"inside", {10, 10, 0.25f, 50, 40, 0.75f}, true, 0, in},
      {"across the right edge", {10, 10, 0.25f, 70, 40, 0.75f}, true, 0, 0},
      {"right of the window", {70, 10, 0.25f, 90, 40, 0.75f}, true, 0, out},
      {"behind the far plane", {10, 10, 2, 50, 40, 3}, true, 0, out},
      {"below the window", {10, -30, 0.5f, 50, -10, 0.5f}, true, 0, out},
      {"inside with a user clip plane", {10, 10, 0.25f, 50, 40, 0.75f}, true, 1, 0},
      {"inside with no box in force", {10, 10, 0.25f, 50, 40, 0.75f}, false, 0, 0},
  };
  std::vector<float> identity(16, 0.0f);
  identity[0] = identity[5] = identity[10] = identity[15] = 1;
  for (const BoxRow& r : rows) {
    SCOPED_TRACE(r.what);
    setComposite(identity);
    gc->prepared.clipBounds = ClipBounds{0, 64, 0, 48};
    gc->drawable.scaledNear = 0;
    gc->drawable.scaledFar = 1;
    std::memcpy(gc->lod.currentGroupBox, r.box, sizeof r.box);
    if (r.active)
      setFlag(gc, CF_BOX_TEST_REQUEST);
    else
      clearFlag(gc, CF_BOX_TEST_REQUEST);
    const uint32_t planes = gc->clipPlaneMask;
    gc->clipPlaneMask = r.planes;
    gc->dl.execFlags |= in | out;
    warpfCheckBoundingBoxTrivialAccept(gc);
    gc->clipPlaneMask = planes;
    EXPECT_EQ(gc->dl.execFlags & (in | out), r.bits);
  }
  clearFlag(gc, CF_BOX_TEST_REQUEST);
  gc->dl.execFlags &= ~(in | out);
}

TEST_F(LevelOfDetailTest, ACornerOnTheEyePlaneLeavesBothBitsClear) {
  // w = z: the box from z = 0 to 1 has four corners with w exactly 0.
  std::vector<float> m(16, 0.0f);
  m[0] = m[5] = m[10] = 1;
  m[11] = 1;
  setComposite(m);
  gc->prepared.clipBounds = ClipBounds{0, 64, 0, 48};
  gc->drawable.scaledNear = 0;
  gc->drawable.scaledFar = 1;
  const float box[BOX_BOUNDS] = {1, 1, 0, 2, 2, 1};
  std::memcpy(gc->lod.currentGroupBox, box, sizeof box);
  setFlag(gc, CF_BOX_TEST_REQUEST);
  EXPECT_EQ(warpfCheckBoundingVertexTrivialAccept(gc, 1, 1, 0), -1);
  EXPECT_EQ(warpfCheckBoundingVertexTrivialAccept(gc, 1, 1, 1), 0) << "window (1, 1, 1) at w = 1";
  EXPECT_EQ(warpfCheckBoundingVertexTrivialAccept(gc, 100, 1, 1), 2) << "right of the window";
  warpfCheckBoundingBoxTrivialAccept(gc);
  EXPECT_EQ(gc->dl.execFlags & (LIST_EXEC_BOX_INSIDE | LIST_EXEC_BOX_OUTSIDE), 0u);
  clearFlag(gc, CF_BOX_TEST_REQUEST);
}

}  // namespace
}  // namespace oglt
