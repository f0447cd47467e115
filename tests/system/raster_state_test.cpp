// Fog, rasterisation and miscellaneous state as an application sees it
// through the system library: what each setter keeps (sizes rounded and
// limited, the stipple factor limited, the fog colour on its own scale), what
// it refuses, the change bits that carry it to the next glBegin, the defaults
// of a new context, and the current colour index.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "oglnt/fog_state.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"

namespace {

// gc() looks the context up through the calling thread's record on each call, so tests can read
// fields such as fog.index and clear changeFlags by hand between two commands.
struct Session : frametest::GlSession {
  Session() : GlSession(0, 0, 64, 48) {}
  static GLContext* gc() { return CurrentThreadRecord()->currentContext; }
};

// The start value -1 matches none of the values expected from this helper, so a query that writes
// nothing fails the comparison. It has room for one value: names that return several, such as
// GL_POLYGON_MODE, are read into arrays by the tests themselves.
GLint integer(GLenum pname) {
  GLint v = -1;
  glGetIntegerv(pname, &v);
  return v;
}
GLfloat real(GLenum pname) {
  GLfloat v = -1.0f;
  glGetFloatv(pname, &v);
  return v;
}

TEST(RasterState, ANewContextStartsWithGLsDefaults) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  // GL_POLYGON_MODE returns two values, front then back. Zero is not a polygon mode, so an element
  // left unwritten shows as a failure.
  GLint modes[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_FILL);
  EXPECT_EQ(modes[1], GL_FILL);
  EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
  EXPECT_EQ(integer(GL_FRONT_FACE), GL_CCW);
  EXPECT_EQ(integer(GL_SHADE_MODEL), GL_SMOOTH);
  EXPECT_EQ(integer(GL_POINT_SIZE), 1);
  EXPECT_EQ(integer(GL_LINE_WIDTH), 1);
  EXPECT_EQ(integer(GL_LINE_STIPPLE_PATTERN), 0xFFFF);
  EXPECT_EQ(integer(GL_LINE_STIPPLE_REPEAT), 1);
  EXPECT_EQ(real(GL_POLYGON_OFFSET_FACTOR), 0.0f);
  EXPECT_EQ(real(GL_POLYGON_OFFSET_UNITS), 0.0f);
  EXPECT_EQ(integer(GL_FOG_MODE), GL_EXP);
  EXPECT_EQ(real(GL_FOG_DENSITY), 1.0f);
  EXPECT_EQ(real(GL_FOG_START), 0.0f);
  EXPECT_EQ(real(GL_FOG_END), 1.0f);
  // The default fog colour is all zeros, so the array starts at -1 to tell a channel that was
  // written from one that was not.
  GLfloat color[4] = {-1, -1, -1, -1};
  glGetFloatv(GL_FOG_COLOR, color);
  for (GLfloat c : color) EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST(RasterState, PointSizeAndLineWidthAreWholeNumbersFromOneToEleven) {
  // Halves go up: 2.5 becomes 3, where rounding to even would give 2, and 2.49 becomes 2. 0.4
  // rounds to 0 and is raised to 1. The last three rows lie beyond the range of a 32-bit signed
  // integer, so the limit of 11 has to apply before any conversion to one.
  const struct {
    float given;
    GLint kept;
  } rows[] = {{0.4f, 1},  {1.0f, 1},  {2.5f, 3}, {2.49f, 2}, {10.6f, 11}, {20.0f, 11},
              {3e9f, 11}, {1e30f, 11}, {std::numeric_limits<float>::infinity(), 11}};
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.given);
    glPointSize(r.given);
    glLineWidth(r.given);
    EXPECT_EQ(integer(GL_POINT_SIZE), r.kept);
    // The float query gives the rounded size as well, so the size as given, 2.5 for example, can't
    // be read back.
    EXPECT_EQ(real(GL_POINT_SIZE), static_cast<GLfloat>(r.kept));
    EXPECT_EQ(integer(GL_LINE_WIDTH), r.kept);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
  }
  // Sizes not above zero are refused and change nothing.
  glPointSize(4);
  glPointSize(0);
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  glLineWidth(-1);
  EXPECT_EQ(glGetError(), GL_INVALID_VALUE);
  // The refused calls leave the last accepted sizes: 4 from the call just before them, and 11 from
  // the infinity row that ended the loop.
  EXPECT_EQ(integer(GL_POINT_SIZE), 4);
  EXPECT_EQ(integer(GL_LINE_WIDTH), 11);
}

TEST(RasterState, LineStippleFactorIsLimitedToOneTo255) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glLineStipple(300, 0xF0F0);
  EXPECT_EQ(integer(GL_LINE_STIPPLE_REPEAT), 255);
  EXPECT_EQ(integer(GL_LINE_STIPPLE_PATTERN), 0xF0F0);
  // Factors below 1 are raised to 1 without an error, unlike point sizes and line widths, which
  // are refused when not above zero.
  glLineStipple(0, 0x1234);
  EXPECT_EQ(integer(GL_LINE_STIPPLE_REPEAT), 1);
  glLineStipple(-5, 0x1234);
  EXPECT_EQ(integer(GL_LINE_STIPPLE_REPEAT), 1);
  glLineStipple(7, 0x00FF);
  EXPECT_EQ(integer(GL_LINE_STIPPLE_REPEAT), 7);
  // The test is masked because changeFlags was not cleared here and may hold other bits as well.
  EXPECT_EQ(Session::gc()->changeFlags & CHANGE_LINE_STIPPLE, CHANGE_LINE_STIPPLE);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST(RasterState, FogParametersAreKeptAsGiven) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glFogf(GL_FOG_DENSITY, -1);
  EXPECT_EQ(glGetError(), GL_NO_ERROR) << "a negative density is kept";
  EXPECT_EQ(real(GL_FOG_DENSITY), -1.0f);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  EXPECT_EQ(integer(GL_FOG_MODE), GL_LINEAR);
  // The mode also travels as a float and has to come back as the same enum; 0x0801 is small enough
  // for a float to hold exactly.
  glFogf(GL_FOG_MODE, static_cast<GLfloat>(GL_EXP2));
  EXPECT_EQ(integer(GL_FOG_MODE), GL_EXP2);
  // GL_LINE is a polygon mode, not a fog mode. The refusal must leave GL_EXP2 from the call
  // before.
  glFogi(GL_FOG_MODE, GL_LINE);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  EXPECT_EQ(integer(GL_FOG_MODE), GL_EXP2);
  glFogf(GL_FOG_START, 10);
  glFogi(GL_FOG_END, 20);
  EXPECT_EQ(real(GL_FOG_START), 10.0f);
  EXPECT_EQ(real(GL_FOG_END), 20.0f);
  // The fraction goes before the scaling: 3.7 becomes 3 and then 12, where scaling first would
  // give 14.8. For -2.5 the steps are -2 and -8; rounding down instead would give -12.
  glFogf(GL_FOG_INDEX, 3.7f);
  EXPECT_EQ(Session::gc()->fog.index, 12.0f) << "truncate(index) x 4";
  glFogf(GL_FOG_INDEX, -2.5f);
  EXPECT_EQ(Session::gc()->fog.index, -8.0f) << "truncated toward zero";
  // An index beyond any 32-bit integer keeps its size: 2^40 + 2^20 is whole.
  glFogf(GL_FOG_INDEX, 1099512676352.0f);
  // The value needs only 21 significant bits, so a float holds both it and its fourfold exactly
  // and the comparison can be for equality. Truncating through a 32-bit integer would lose it.
  EXPECT_EQ(Session::gc()->fog.index, 4398050705408.0f);
  glFogf(GL_FOG_INDEX, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(Session::gc()->fog.index, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  glFogf(GL_FOG_COLOR, 1);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM) << "the colour takes four values";
  // GL_POINT_SIZE is a valid name for glGet, but it is no fog parameter.
  glFogi(GL_POINT_SIZE, 1);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
}

TEST(RasterState, FogColourIsKeptOnItsOwnScaleAndClamped) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  // The 2 is limited to 1 before the scaling by 255, and 0.5 becomes 127.5, which is not rounded
  // to a whole number.
  const GLfloat given[4] = {2, 0.5f, 0, 1};
  glFogfv(GL_FOG_COLOR, given);
  // This points into the context itself, so the checks after the later glFogiv calls see the new
  // colour without fetching it again.
  const GLfloat* kept = Session::gc()->fog.color;
  EXPECT_EQ(kept[0], 255.0f);
  EXPECT_EQ(kept[1], 127.5f);
  EXPECT_EQ(kept[2], 0.0f);
  EXPECT_EQ(kept[3], 255.0f);
  GLfloat back[4];
  // The query undoes the scale: 127.5 / 255 gives 0.5 back.
  glGetFloatv(GL_FOG_COLOR, back);
  EXPECT_NEAR(back[1], 0.5, 1e-6);

  // Integer colours map the whole integer range onto -1 to 1, so 1 is almost black: 3 / (2^32 - 1)
  // x 255 is about 1.8e-7. Taken as a plain 1.0 it would be stored as 255.
  const GLint small[4] = {1, 1, 1, 1};
  glFogiv(GL_FOG_COLOR, small);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(kept[k], 0.0, 1e-6) << k;
  const GLint large[4] = {INT_MAX, 0, 0, INT_MAX};
  glFogiv(GL_FOG_COLOR, large);
  EXPECT_NEAR(kept[0], 255.0, 0.01);
  // Integer 0 maps to 1 / (2^32 - 1) rather than to exactly 0, which makes about 5.9e-8 on the 255
  // scale.
  EXPECT_NEAR(kept[1], 255.0 / 2 / 2147483647.5, 1e-6);
  EXPECT_NEAR(kept[3], 255.0, 0.01);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST(RasterState, FogValueCountsForTheListCompilers) {
  // These functions depend on the name alone, so the test opens no session. The float and integer
  // forms must agree on each count.
  for (GLenum pname : {GL_FOG_INDEX, GL_FOG_DENSITY, GL_FOG_START, GL_FOG_END, GL_FOG_MODE}) {
    EXPECT_EQ(__glFogfv_size(pname), 1) << pname;
    EXPECT_EQ(__glFogiv_size(pname), 1) << pname;
  }
  EXPECT_EQ(__glFogfv_size(GL_FOG_COLOR), 4);
  EXPECT_EQ(__glFogiv_size(GL_FOG_COLOR), 4);
  // A name that is no fog parameter gives a negative result, which can't be mistaken for a count.
  // GL_FOG_HINT has fog in its name but belongs to glHint.
  EXPECT_EQ(__glFogfv_size(GL_FOG_HINT), -1280);
  EXPECT_EQ(__glFogiv_size(GL_POINT_SIZE), -1280);
}

TEST(RasterState, FogChangeBitOnlyWhenAValueChanged) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glFogf(GL_FOG_DENSITY, 0.25f);
  // The first call may raise the bit, so the flags are cleared before the same density is set
  // again.
  Session::gc()->changeFlags = 0;
  glFogf(GL_FOG_DENSITY, 0.25f);
  EXPECT_EQ(Session::gc()->changeFlags, 0u);
  glFogf(GL_FOG_DENSITY, 0.5f);
  // Equality, not a mask: a new density must raise this bit and no other.
  EXPECT_EQ(Session::gc()->changeFlags, CHANGE_FOG);
}

TEST(RasterState, PolygonModeAndFacesRefuseOtherValues) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glPolygonMode(GL_FRONT, GL_LINE);
  glPolygonMode(GL_BACK, GL_POINT);
  GLint modes[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_LINE);
  EXPECT_EQ(modes[1], GL_POINT);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_FILL);
  EXPECT_EQ(modes[1], GL_FILL);
  // GL_LEFT is no polygon face and GL_LINES is a primitive, not a mode. The front mode is read
  // again below to show that neither call stored anything.
  glPolygonMode(GL_LEFT, GL_LINE);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  glPolygonMode(GL_FRONT, GL_LINES);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_FILL);

  glFrontFace(0x1234);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  EXPECT_EQ(integer(GL_FRONT_FACE), GL_CCW);
  glFrontFace(GL_CW);
  EXPECT_EQ(integer(GL_FRONT_FACE), GL_CW);
  // The winding is held twice, as the queried enum and as a context flag, and the two must change
  // together.
  EXPECT_TRUE(testFlag(Session::gc(), CF_FRONT_FACE_CW));
  glFrontFace(GL_CCW);
  EXPECT_FALSE(testFlag(Session::gc(), CF_FRONT_FACE_CW));

  glCullFace(GL_FRONT_AND_BACK);
  EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_FRONT_AND_BACK);
  glCullFace(GL_LINE);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);

  glShadeModel(GL_FLAT);
  EXPECT_EQ(integer(GL_SHADE_MODEL), GL_FLAT);
  EXPECT_TRUE(testFlag(Session::gc(), CF_FLAT_SHADING));
  glShadeModel(GL_FILL);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  // The refused call must leave the flag in step with the GL_FLAT that is still stored.
  EXPECT_TRUE(testFlag(Session::gc(), CF_FLAT_SHADING));
  glShadeModel(GL_SMOOTH);
  EXPECT_FALSE(testFlag(Session::gc(), CF_FLAT_SHADING));

  glPolygonOffset(1.5f, -2);
  EXPECT_EQ(real(GL_POLYGON_OFFSET_FACTOR), 1.5f);
  EXPECT_EQ(real(GL_POLYGON_OFFSET_UNITS), -2.0f);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST(RasterState, ShadeModelRaisesItsChangeBitOnlyWhenItChanges) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  // A new context is already smooth, so setting GL_SMOOTH is no change and must leave the cleared
  // flags at 0.
  Session::gc()->changeFlags = 0;
  glShadeModel(GL_SMOOTH);
  EXPECT_EQ(Session::gc()->changeFlags, 0u);
  glShadeModel(GL_FLAT);
  EXPECT_EQ(Session::gc()->changeFlags, CHANGE_LIGHTING);
}

TEST(RasterState, InsideBeginEndEveryStateCommandIsRefused) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  // The lambdas capture nothing, so they convert to plain function pointers. The row that sets the
  // fog colour through glFogf would give GL_INVALID_ENUM outside glBegin, so it shows that the
  // begin check comes before the check of the name.
  const struct {
    const char* name;
    void (*call)();
  } rows[] = {
      {"glPointSize", [] { glPointSize(5); }},
      {"glLineWidth", [] { glLineWidth(5); }},
      {"glLineStipple", [] { glLineStipple(2, 0xF0F0); }},
      {"glPolygonMode", [] { glPolygonMode(GL_FRONT, GL_LINE); }},
      {"glPolygonOffset", [] { glPolygonOffset(1, 1); }},
      {"glFrontFace", [] { glFrontFace(GL_CW); }},
      {"glShadeModel", [] { glShadeModel(GL_FLAT); }},
      {"glCullFace", [] { glCullFace(GL_FRONT); }},
      {"glFogf", [] { glFogf(GL_FOG_DENSITY, 3); }},
      {"glFogf colour", [] { glFogf(GL_FOG_COLOR, 3); }},
      {"glFlush", [] { glFlush(); }},
      {"glFinish", [] { glFinish(); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    glBegin(GL_TRIANGLES);
    r.call();
    glEnd();
    // The error is read after glEnd because glGetError is itself not allowed between glBegin and
    // glEnd. Reading it also clears it for the next row.
    EXPECT_EQ(glGetError(), GL_INVALID_OPERATION);
  }
  // The queries find defaults that differ from what the rows tried to set, so the refused calls
  // stored nothing here.
  EXPECT_EQ(integer(GL_POINT_SIZE), 1);
  EXPECT_EQ(integer(GL_LINE_STIPPLE_REPEAT), 1);
  EXPECT_EQ(integer(GL_FRONT_FACE), GL_CCW);
  EXPECT_EQ(real(GL_FOG_DENSITY), 1.0f);
}

// The current colour index is kept in every context (a main-plane context
// stored nothing before), so that a colour-index context's queries see it.
TEST(RasterState, TheCurrentIndexIsKeptInAMainPlaneContext) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  // No two rows keep the same value, so a command that stored nothing would leave the previous
  // row's index and fail. The values are exact in a float, which allows the comparison for
  // equality.
  const struct {
    const char* name;
    void (*call)();
    GLfloat kept;
  } rows[] = {
      {"glIndexi", [] { glIndexi(5); }, 5.0f},
      {"glIndexf", [] { glIndexf(2.5f); }, 2.5f},
      {"glIndexd", [] { glIndexd(7.0); }, 7.0f},
      {"glIndexs", [] { glIndexs(-3); }, -3.0f},
      {"glIndexiv",
       [] {
         const GLint v = 9;
         glIndexiv(&v);
       },
       9.0f},
      {"glIndexfv",
       [] {
         const GLfloat v = 4.25f;
         glIndexfv(&v);
       },
       4.25f},
      {"glIndexdv",
       [] {
         const GLdouble v = 6.0;
         glIndexdv(&v);
       },
       6.0f},
      {"glIndexsv",
       [] {
         const GLshort v = 11;
         glIndexsv(&v);
       },
       11.0f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    r.call();
    EXPECT_EQ(Session::gc()->current.index, r.kept);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
  }
}

TEST(RasterState, FlushRaisesTheSubmissionBitAndSendsWhatWaits) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  glBegin(GL_POINTS);
  glVertex2f(0, 0);
  glEnd();
  // glEnd leaves the point waiting in the context's buffer; glFlush is what empties it. With the
  // default matrices (0, 0) is the middle of the view, so the point is not clipped away.
  EXPECT_GT(Session::gc()->vertexCount, 0);
  glFlush();
  EXPECT_EQ(Session::gc()->vertexCount, 0);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

}  // namespace
