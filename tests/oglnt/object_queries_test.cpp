// The object queries as an application sees them after set-up scripts:
// lights and clip planes in the eye coordinates of the model-view current
// when they were given (worked out here in double precision), materials,
// the texture environment, generation, parameters and levels, the pixel
// maps, the polygon stipple and the array pointers; and their errors.
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "context_fixture.h"
#include "current_context_fixture.h"
#include "oglnt/context_flags.h"
#include "oglnt/driver_exports.h"
#include "oglnt/gl_entry_points.h"
#include "oglnt/memory.h"
#include "opengl32/opengl32.h"

namespace oglt {
namespace {

// -777 is exact as a float, so an untouched element can be compared for equality, and no expected
// answer in these tests has this value.
constexpr GLfloat kUnwrittenF = -777.0f;
constexpr GLint kUnwrittenI = 0x5A5A5A5A;

// A component on the integer scale: 1.0 is 2^31 - 1, -1.0 is -2^31.
double colorAsInteger(double v) {
  if (v >= 1.0) return INT_MAX;
  // The product below would give -2147483647 for -1.0, one short of the most negative integer, so
  // this end needs a case of its own.
  if (v <= -1.0) return INT_MIN;
  // A component of 0.5 gives 1073741823.5, which no integer meets exactly; callers allow a
  // difference of 1.
  return v * 2147483647.0;
}

// Column-major 4 x 4 matrix times a column vector, in double precision.
std::vector<double> times(const double* m, const std::vector<double>& v) {
  std::vector<double> out(4, 0.0);
  // Element (r, c) is at 4 * c + r, so the translation is in elements 12 to 14 and counts as often
  // as v[3] says: not at all for a direction with w = 0.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r] += m[4 * c + r] * v[c];
  return out;
}

class ObjectQueryTest : public CurrentContextTest {
 protected:
  void TearDown() override {
    // The base class tears its context down first; only then can the count of contexts be expected
    // to be zero.
    CurrentContextTest::TearDown();
    EXPECT_EQ(CWdContextCount, 0);
  }
  // A float answer of up to four values, then the integer answer, each
  // into a guarded array; the float values are returned.
  static std::vector<GLfloat> floats(const std::function<void(GLfloat*)>& query, size_t n) {
    // One element more than the longest answer. n may be at most 4, because f[n] is the guard. A
    // query that writes too few values leaves -777 in the result, where the caller's comparison
    // finds it.
    GLfloat f[5];
    std::fill(std::begin(f), std::end(f), kUnwrittenF);
    query(f);
    EXPECT_EQ(f[n], kUnwrittenF) << "writes " << n << " values";
    return std::vector<GLfloat>(f, f + n);
  }
  // The integer counterpart of floats(), with the same limit of four values.
  static std::vector<GLint> integers(const std::function<void(GLint*)>& query, size_t n) {
    GLint v[5];
    std::fill(std::begin(v), std::end(v), kUnwrittenI);
    query(v);
    EXPECT_EQ(v[n], kUnwrittenI) << "writes " << n << " values";
    return std::vector<GLint>(v, v + n);
  }
  // Rounding to float matters at this scale: 0.8 as a float is about 1.2e-8 larger, which becomes
  // about 25 when multiplied by 2^31. Without the conversion the tolerance of 1 would fail.
  static void expectColorIntegers(const std::vector<GLint>& got, const std::vector<double>& colour) {
    ASSERT_EQ(got.size(), colour.size());
    // Of the component as a float holds it.
    for (size_t k = 0; k < got.size(); ++k)
      EXPECT_NEAR(got[k], colorAsInteger(static_cast<GLfloat>(colour[k])), 1.0) << "component " << k;
  }

};

// A quarter turn about z then a move by (1, 2, 3), by columns.
const double kTurnAndMove[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};

// The order of calls is the point: the matrix is loaded, the lights are given, then the matrix is
// replaced. Answers that used the matrix current at the query would come out in untransformed
// coordinates.
TEST_F(ObjectQueryTest, LightsAnswerEyeCoordinatesOfTheModelViewAtTheirCall) {
  GLfloat turn[16];
  // The elements are small whole numbers, so the float matrix given to GL and the double matrix
  // used for the expected values are the same.
  for (int k = 0; k < 16; ++k) turn[k] = static_cast<GLfloat>(kTurnAndMove[k]);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(turn);
  const GLfloat position[4] = {2, 4, 6, 2};
  const GLfloat direction[3] = {1, 0, -1};
  const GLfloat directional[4] = {0, 1, 0, 0};
  const GLfloat diffuse[4] = {0.25f, 0.5f, -0.75f, 1.0f};
  glLightfv(GL_LIGHT2, GL_POSITION, position);
  glLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, direction);
  glLightfv(GL_LIGHT3, GL_POSITION, directional);
  glLightfv(GL_LIGHT2, GL_DIFFUSE, diffuse);
  glLightf(GL_LIGHT2, GL_SPOT_EXPONENT, 10.0f);
  glLightf(GL_LIGHT2, GL_SPOT_CUTOFF, 45.0f);
  glLightf(GL_LIGHT2, GL_CONSTANT_ATTENUATION, 2.0f);
  glLightf(GL_LIGHT2, GL_LINEAR_ATTENUATION, 1.5f);
  glLightf(GL_LIGHT2, GL_QUADRATIC_ATTENUATION, 0.25f);
  glLoadIdentity();  // a later model-view does not move the lights
  ASSERT_EQ(glGetError(), GL_NO_ERROR);

  // The full matrix for a position; its upper 3 x 3 for a direction.
  const std::vector<double> eye = times(kTurnAndMove, {2, 4, 6, 2});
  // With w = 0 the translation drops out and the turn alone remains, which takes (1, 0, -1) to (0,
  // 1, -1).
  std::vector<double> spot = times(kTurnAndMove, {1, 0, -1, 0});
  // A spot direction has three values, and the length of the expected vector also sets where the
  // guard is looked for.
  spot.resize(3);
  // The turn takes the y axis to the negative x axis: (-1, 0, 0, 0).
  const std::vector<double> eyeDirectional = times(kTurnAndMove, {0, 1, 0, 0});
  struct Row {
    GLenum light, pname;
    std::vector<double> expected;
    // Chooses the integer rule: a colour is spread over the integer range, other values are
    // converted as numbers.
    bool colour;
    const char* shows;
  };
  const Row rows[] = {
      {GL_LIGHT2, GL_POSITION, eye, false, "(-2, 6, 12, 2): the homogeneous eye position"},
      {GL_LIGHT2, GL_SPOT_DIRECTION, spot, false, "(0, 1, -1)"},
      {GL_LIGHT3, GL_POSITION, eyeDirectional, false, "a direction: w stays 0"},
      {GL_LIGHT2, GL_DIFFUSE, {0.25, 0.5, -0.75, 1.0}, true, "as given, not clamped"},
      {GL_LIGHT2, GL_AMBIENT, {0, 0, 0, 1}, true, "default"},
      {GL_LIGHT2, GL_SPECULAR, {0, 0, 0, 1}, true, "default of lights 1 to 7"},
      {GL_LIGHT0, GL_SPECULAR, {1, 1, 1, 1}, true, "light 0's default"},
      {GL_LIGHT0, GL_POSITION, {0, 0, 1, 0}, false, "default"},
      {GL_LIGHT0, GL_SPOT_DIRECTION, {0, 0, -1}, false, "default"},
      {GL_LIGHT0, GL_SPOT_CUTOFF, {180}, false, "no spot light"},
      {GL_LIGHT2, GL_SPOT_EXPONENT, {10}, false, "glLightf"},
      {GL_LIGHT2, GL_SPOT_CUTOFF, {45}, false, "glLightf"},
      {GL_LIGHT2, GL_CONSTANT_ATTENUATION, {2}, false, "glLightf"},
      {GL_LIGHT2, GL_LINEAR_ATTENUATION, {1.5}, false, "glLightf: 1 as an integer"},
      {GL_LIGHT2, GL_QUADRATIC_ATTENUATION, {0.25}, false, "glLightf: 0 as an integer"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.shows);
    // The number of expected values decides how many the query may write, so a scalar query that
    // wrote two would be caught.
    const size_t n = r.expected.size();
    const auto f = floats([&](GLfloat* v) { glGetLightfv(r.light, r.pname, v); }, n);
    const auto i = integers([&](GLint* v) { glGetLightiv(r.light, r.pname, v); }, n);
    for (size_t k = 0; k < n; ++k) EXPECT_NEAR(f[k], r.expected[k], 1e-6) << "value " << k;
    if (r.colour) {
      expectColorIntegers(i, r.expected);
    } else {
      // The homogeneous position, the attenuations and the angles keep their magnitude as integers
      // and lose their fraction, so 1.5 answers 1 and 0.25 answers 0.
      for (size_t k = 0; k < n; ++k) EXPECT_EQ(i[k], std::trunc(r.expected[k])) << "truncated, value " << k;
    }
  }
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// Each change is made on one face, and the rows read the other face too, so a value stored for
// both would be found: GL_SHININESS is 20 at the back and still 0 in front.
TEST_F(ObjectQueryTest, MaterialsAnswerEachFace) {
  const GLfloat diffuse[4] = {0.5f, 0.25f, 0.125f, 1.0f};
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialf(GL_BACK, GL_SHININESS, 20.0f);
  ASSERT_EQ(glGetError(), GL_NO_ERROR);
  struct Row {
    GLenum face, pname;
    std::vector<double> expected;
    // As with the lights, colours use the integer range while shininess and colour indexes answer
    // as plain numbers.
    bool colour;
  };
  const Row rows[] = {
      {GL_FRONT, GL_DIFFUSE, {0.5, 0.25, 0.125, 1.0}, true},
      {GL_BACK, GL_DIFFUSE, {0.8, 0.8, 0.8, 1.0}, true},
      {GL_FRONT, GL_AMBIENT, {0.2, 0.2, 0.2, 1.0}, true},
      {GL_BACK, GL_SPECULAR, {0, 0, 0, 1}, true},
      {GL_FRONT, GL_EMISSION, {0, 0, 0, 1}, true},
      {GL_BACK, GL_SHININESS, {20}, false},
      {GL_FRONT, GL_SHININESS, {0}, false},
      {GL_FRONT, GL_COLOR_INDEXES, {0, 1, 1}, false},
      {GL_BACK, GL_COLOR_INDEXES, {0, 1, 1}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "face " << r.face << " pname " << r.pname);
    const size_t n = r.expected.size();
    const auto f = floats([&](GLfloat* v) { glGetMaterialfv(r.face, r.pname, v); }, n);
    const auto i = integers([&](GLint* v) { glGetMaterialiv(r.face, r.pname, v); }, n);
    for (size_t k = 0; k < n; ++k) EXPECT_NEAR(f[k], r.expected[k], 1e-6) << "value " << k;
    if (r.colour)
      expectColorIntegers(i, r.expected);
    else
      for (size_t k = 0; k < n; ++k) EXPECT_EQ(i[k], r.expected[k]);
  }
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ObjectQueryTest, MaterialsFollowTheCurrentColourUnderColourMaterial) {
  // The face and component are chosen before the enable. In the default state the colour would go
  // to ambient and diffuse of both faces as soon as it is enabled, and the front face would not
  // keep its 0.8.
  glColorMaterial(GL_BACK, GL_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
  struct Row {
    GLenum face, pname;
    std::vector<double> expected;
  };
  const Row tracking[] = {
      {GL_BACK, GL_DIFFUSE, {0.25, 0.5, 0.75, 1.0}},  // follows glColor
      {GL_FRONT, GL_DIFFUSE, {0.8, 0.8, 0.8, 1.0}},   // the other face keeps its own
      {GL_BACK, GL_AMBIENT, {0.2, 0.2, 0.2, 1.0}},    // another component too
  };
  for (const Row& r : tracking) {
    SCOPED_TRACE(testing::Message() << "face " << r.face << " pname " << r.pname);
    const auto f = floats([&](GLfloat* v) { glGetMaterialfv(r.face, r.pname, v); }, 4);
    for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(f[k], r.expected[k], 1e-6);
    expectColorIntegers(integers([&](GLint* v) { glGetMaterialiv(r.face, r.pname, v); }, 4), r.expected);
  }
  // Off again: the material keeps the last colour it followed.
  glColor4f(0.5f, 0.25f, 0.125f, 1.0f);
  // The disable stands between two colours. The one before it was still followed and must stay in
  // the material; the white after it must not reach it.
  glDisable(GL_COLOR_MATERIAL);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  const auto f = floats([](GLfloat* v) { glGetMaterialfv(GL_BACK, GL_DIFFUSE, v); }, 4);
  // These components are exact binary fractions, so they can be compared without a tolerance.
  EXPECT_EQ(f, (std::vector<GLfloat>{0.5f, 0.25f, 0.125f, 1.0f}));
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ObjectQueryTest, ClipPlanesAnswerTheEyePlane) {
  // A plane p given under model-view M is p M^-1 in eye coordinates.
  glMatrixMode(GL_MODELVIEW);
  // Eye z is object z - 5, so the inverse adds 5: the plane (0, 0, 1, 2) gets 1 * 5 + 2 = 7 as its
  // last value.
  glTranslatef(0.0f, 0.0f, -5.0f);
  const GLdouble zPlane[4] = {0, 0, 1, 2};  // z + 2 >= 0 in object space: z_eye + 7 >= 0
  glClipPlane(GL_CLIP_PLANE1, zPlane);
  // Resets the matrix so that the scale stands alone for the second plane and the first plane is
  // seen not to follow.
  glLoadIdentity();
  // The inverse halves x, which turns the coefficient 1 into 0.5 and leaves the constant -1 as it
  // is.
  glScalef(2.0f, 2.0f, 2.0f);
  const GLdouble xPlane[4] = {1, 0, 0, -1};  // x >= 1: x_eye >= 2, so 0.5 x_eye - 1 >= 0
  glClipPlane(GL_CLIP_PLANE5, xPlane);
  glLoadIdentity();
  struct Row {
    GLenum plane;
    GLdouble expected[4];
  };
  for (const Row& r :
       {Row{GL_CLIP_PLANE1, {0, 0, 1, 7}}, Row{GL_CLIP_PLANE5, {0.5, 0, 0, -1}}, Row{GL_CLIP_PLANE0, {0, 0, 0, 0}}}) {
    // The fifth element is the guard; a plane answers four doubles. GL_CLIP_PLANE0 was never given
    // and shows the default of zeros.
    GLdouble e[5] = {-777, -777, -777, -777, -777};
    glGetClipPlane(r.plane, e);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(e[k], r.expected[k], 1e-6) << "plane " << r.plane << " value " << k;
    EXPECT_EQ(e[4], -777.0);
  }
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ObjectQueryTest, TextureEnvironmentColourIsClampedAsItIsGiven) {
  // Each component clamped to [0, 1]; integers map the most negative to -1.
  const GLfloat given[4] = {1.5f, -0.5f, 1e30f, 0.25f};
  // The query returns what was stored, so the clamped values show that clamping happens when the
  // colour is given: 1.5 and 1e30 become 1, -0.5 becomes 0.
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, given);
  EXPECT_EQ(floats([](GLfloat* v) { glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v); }, 4),
            (std::vector<GLfloat>{1.0f, 0.0f, 1.0f, 0.25f}));
  // The most negative integer is written as a difference because 2147483648 does not fit an int
  // before the minus sign applies.
  const GLint integral[4] = {-2147483647 - 1, 2147483647, -1, 2147483647};
  glTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, integral);
  const std::vector<GLfloat> got =
      floats([](GLfloat* v) { glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v); }, 4);
  EXPECT_EQ(got[0], 0.0f);
  EXPECT_EQ(got[1], 1.0f);
  EXPECT_EQ(got[2], 0.0f) << "-1 of 2^31 is just below 0";
  EXPECT_EQ(got[3], 1.0f);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ObjectQueryTest, TextureEnvironmentGenerationAndParameters) {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  const GLfloat envColour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  const GLfloat objectPlane[4] = {1.5f, -2.5f, 3.0f, 4.0f};
  // An object plane is kept as given, without the matrix, and is expected back with the same four
  // numbers.
  glTexGenfv(GL_S, GL_OBJECT_PLANE, objectPlane);
  glMatrixMode(GL_MODELVIEW);
  // The eye plane below is given under this move, so its last value becomes 5, worked out as for
  // the clip planes.
  glTranslatef(0.0f, 0.0f, -5.0f);
  const GLfloat eyePlane[4] = {0, 0, 1, 0};
  glTexGenfv(GL_R, GL_EYE_PLANE, eyePlane);  // z_object >= 0: z_eye + 5 >= 0
  // As with the lights, the matrix is replaced before the queries, so the stored plane cannot
  // depend on the current one.
  glLoadIdentity();
  const GLfloat border[4] = {0.5f, 0.25f, 1.0f, 0.0f};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  ASSERT_EQ(glGetError(), GL_NO_ERROR);

  EXPECT_EQ(integers([](GLint* v) { glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, v); }, 1),
            std::vector<GLint>{GL_DECAL});
  EXPECT_EQ(floats([](GLfloat* v) { glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v); }, 4),
            (std::vector<GLfloat>{0.25f, 0.5f, 0.75f, 1.0f}))
      << "the colour as given";
  expectColorIntegers(integers([](GLint* v) { glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v); }, 4),
                      {0.25, 0.5, 0.75, 1.0});

  struct GenRow {
    GLenum coord, pname;
    std::vector<double> expected;
  };
  const GenRow gens[] = {
      {GL_S, GL_TEXTURE_GEN_MODE, {GL_OBJECT_LINEAR}},
      {GL_T, GL_TEXTURE_GEN_MODE, {GL_EYE_LINEAR}},
      {GL_S, GL_OBJECT_PLANE, {1.5, -2.5, 3, 4}},
      {GL_R, GL_EYE_PLANE, {0, 0, 1, 5}},
      {GL_T, GL_EYE_PLANE, {0, 1, 0, 0}},
      {GL_Q, GL_OBJECT_PLANE, {0, 0, 0, 0}},
  };
  for (const GenRow& g : gens) {
    SCOPED_TRACE(testing::Message() << "coord " << g.coord << " pname " << g.pname);
    const size_t n = g.expected.size();
    // The double query has no helper, so its guard is set and checked here beside those of the
    // float and integer queries.
    GLdouble d[5] = {-777, -777, -777, -777, -777};
    glGetTexGendv(g.coord, g.pname, d);
    const auto f = floats([&](GLfloat* v) { glGetTexGenfv(g.coord, g.pname, v); }, n);
    const auto i = integers([&](GLint* v) { glGetTexGeniv(g.coord, g.pname, v); }, n);
    EXPECT_EQ(d[n], -777.0);
    for (size_t k = 0; k < n; ++k) {
      EXPECT_NEAR(d[k], g.expected[k], 1e-6);
      EXPECT_NEAR(f[k], g.expected[k], 1e-6);
      // Truncation goes toward zero: the plane value -2.5 answers -2, where rounding down would
      // give -3.
      EXPECT_EQ(i[k], std::trunc(g.expected[k])) << "truncated";
    }
  }

  struct ParamRow {
    GLenum target, pname;
    std::vector<double> expected;
  };
  // The 2D rows mix parameters set above with one left alone, and the 1D rows are untouched
  // defaults, so a setting that reached the wrong target would show.
  const ParamRow params[] = {
      {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, {GL_LINEAR}},
      {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, {GL_CLAMP}},
      {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, {GL_REPEAT}},
      {GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, {GL_NEAREST_MIPMAP_LINEAR}},
      {GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, {GL_LINEAR}},
      {GL_TEXTURE_1D, GL_TEXTURE_PRIORITY, {1}},
      {GL_TEXTURE_1D, GL_TEXTURE_RESIDENT, {GL_FALSE}},
  };
  for (const ParamRow& p : params) {
    SCOPED_TRACE(testing::Message() << "target " << p.target << " pname " << p.pname);
    // Names of modes and filters are small enough to be exact as floats, so both forms can be
    // compared for equality.
    EXPECT_EQ(floats([&](GLfloat* v) { glGetTexParameterfv(p.target, p.pname, v); }, 1)[0], p.expected[0]);
    EXPECT_EQ(integers([&](GLint* v) { glGetTexParameteriv(p.target, p.pname, v); }, 1)[0], p.expected[0]);
  }
  EXPECT_EQ(floats([](GLfloat* v) { glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, v); }, 4),
            (std::vector<GLfloat>{0.5f, 0.25f, 1.0f, 0.0f}));
  expectColorIntegers(integers([](GLint* v) { glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, v); }, 4),
                      {0.5, 0.25, 1.0, 0.0});
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ObjectQueryTest, LevelsWithoutImagesAnswerAsEmptyLevels) {
  struct Row {
    GLenum pname;
    GLint expected;
  };
  // An empty level answers 0 for its sizes but 1 for its components, so a query that just returned
  // zero would fail.
  const Row rows[] = {{GL_TEXTURE_WIDTH, 0},         {GL_TEXTURE_HEIGHT, 0},     {GL_TEXTURE_BORDER, 0},
                      {GL_TEXTURE_COMPONENTS, 1},    {GL_TEXTURE_RED_SIZE, 0},   {GL_TEXTURE_GREEN_SIZE, 0},
                      {GL_TEXTURE_BLUE_SIZE, 0},     {GL_TEXTURE_ALPHA_SIZE, 0}, {GL_TEXTURE_LUMINANCE_SIZE, 0},
                      {GL_TEXTURE_INTENSITY_SIZE, 0}};
  for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_PROXY_TEXTURE_1D, GL_PROXY_TEXTURE_2D}) {
    // Levels 0 and 10 are the ends of the valid range; 11 and -1 are tested as errors further
    // down.
    for (GLint level : {0, 5, 10}) {
      for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "target " << target << " level " << level << " pname " << r.pname);
        EXPECT_EQ(integers([&](GLint* v) { glGetTexLevelParameteriv(target, level, r.pname, v); }, 1)[0], r.expected);
        EXPECT_EQ(floats([&](GLfloat* v) { glGetTexLevelParameterfv(target, level, r.pname, v); }, 1)[0],
                  static_cast<GLfloat>(r.expected));
      }
    }
  }
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ObjectQueryTest, PolygonStippleAndPointersRoundTrip) {
  GLubyte pattern[128];
  // The factor 53 is odd, so the 128 bytes are all different modulo 256, and a swapped row or byte
  // cannot go unnoticed.
  for (int k = 0; k < 128; ++k) pattern[k] = static_cast<GLubyte>(k * 53 + 7);
  glPolygonStipple(pattern);
  // A pattern of 32 by 32 bits takes 128 bytes; the extra byte is the guard.
  GLubyte back[129];
  std::memset(back, 0x11, sizeof back);
  glGetPolygonStipple(back);
  EXPECT_EQ(std::memcmp(back, pattern, sizeof pattern), 0);
  EXPECT_EQ(back[128], 0x11);

  // The arrays are static because the context keeps their addresses until the fixture tears it
  // down after this function.
  static const GLshort vertices[6] = {};
  static const GLubyte flags[2] = {};
  glVertexPointer(3, GL_SHORT, 0, vertices);
  glEdgeFlagPointer(1, flags);
  GLvoid* p = nullptr;
  glGetPointerv(GL_VERTEX_ARRAY_POINTER, &p);
  EXPECT_EQ(p, vertices);
  glGetPointerv(GL_EDGE_FLAG_ARRAY_POINTER, &p);
  EXPECT_EQ(p, flags);
  glGetPointerv(GL_COLOR_ARRAY_POINTER, &p);
  EXPECT_EQ(p, nullptr) << "never given";
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  // The variable's own address is a value that no earlier query has returned, so finding it again
  // shows that the failed query stored nothing.
  p = &p;
  glGetPointerv(GL_VERTEX_ARRAY_SIZE, &p);
  EXPECT_EQ(glGetError(), GL_INVALID_ENUM);
  EXPECT_EQ(p, &p) << "nothing written";
}

// Each object query: an unknown object or parameter records GL_INVALID_ENUM,
// a level out of range GL_INVALID_VALUE; inside glBegin/glEnd every one
// records GL_INVALID_OPERATION. Nothing is written.
TEST_F(ObjectQueryTest, ErrorsWriteNothing) {
  struct Row {
    const char* name;
    std::function<void(GLint*)> call;  // writes into the guard as its type
    GLenum error;
  };
  // The queries take pointers of several types, while the guard is an array of integers; the casts
  // let one check on its integer pattern serve for each row.
  auto asFloat = [](GLint* v) { return reinterpret_cast<GLfloat*>(v); };
  auto asDouble = [](GLint* v) { return reinterpret_cast<GLdouble*>(v); };
  const Row rows[] = {
      {"light 8", [](GLint* v) { glGetLightiv(GL_LIGHT0 + 8, GL_AMBIENT, v); }, GL_INVALID_ENUM},
      {"light emission", [&](GLint* v) { glGetLightfv(GL_LIGHT0, GL_EMISSION, asFloat(v)); }, GL_INVALID_ENUM},
      {"material of both faces", [](GLint* v) { glGetMaterialiv(GL_FRONT_AND_BACK, GL_AMBIENT, v); }, GL_INVALID_ENUM},
      {"material position", [&](GLint* v) { glGetMaterialfv(GL_FRONT, GL_POSITION, asFloat(v)); }, GL_INVALID_ENUM},
      {"clip plane 6", [&](GLint* v) { glGetClipPlane(GL_CLIP_PLANE0 + 6, asDouble(v)); }, GL_INVALID_ENUM},
      {"environment of a texture target", [](GLint* v) { glGetTexEnviv(GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, v); },
       GL_INVALID_ENUM},
      {"environment pname", [](GLint* v) { glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_WRAP_S, v); }, GL_INVALID_ENUM},
      {"generation coordinate", [](GLint* v) { glGetTexGeniv(GL_S - 1, GL_TEXTURE_GEN_MODE, v); }, GL_INVALID_ENUM},
      {"generation pname", [&](GLint* v) { glGetTexGendv(GL_Q, GL_TEXTURE_ENV_MODE, asDouble(v)); }, GL_INVALID_ENUM},
      {"parameters of a proxy", [](GLint* v) { glGetTexParameteriv(GL_PROXY_TEXTURE_2D, GL_TEXTURE_WRAP_S, v); },
       GL_INVALID_ENUM},
      {"parameter pname", [](GLint* v) { glGetTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_WIDTH, v); }, GL_INVALID_ENUM},
      {"level target", [](GLint* v) { glGetTexLevelParameteriv(GL_TEXTURE_ENV, 0, GL_TEXTURE_WIDTH, v); },
       GL_INVALID_ENUM},
      {"level pname", [](GLint* v) { glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WRAP_S, v); },
       GL_INVALID_ENUM},
      {"level 11", [](GLint* v) { glGetTexLevelParameteriv(GL_TEXTURE_2D, 11, GL_TEXTURE_WIDTH, v); },
       GL_INVALID_VALUE},
      {"level -1", [&](GLint* v) { glGetTexLevelParameterfv(GL_TEXTURE_1D, -1, GL_TEXTURE_WIDTH, asFloat(v)); },
       GL_INVALID_VALUE},
      {"pixel map", [](GLint* v) { glGetPixelMapuiv(GL_PIXEL_MAP_A_TO_A + 1, reinterpret_cast<GLuint*>(v)); },
       GL_INVALID_ENUM},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GLint guard[4] = {kUnwrittenI, kUnwrittenI, kUnwrittenI, kUnwrittenI};
    // The calls differ from valid ones in the object, the parameter or the level, so the expected
    // error has one cause.
    r.call(guard);
    // Reading the error also clears it, so the next row starts without one.
    EXPECT_EQ(glGetError(), r.error);
    for (GLint g : guard) EXPECT_EQ(g, kUnwrittenI);
  }
  // These queries are valid on their own, so the error below can come only from the place where
  // they are called.
  const std::function<void(GLint*)> valid[] = {
      [](GLint* v) { glGetLightiv(GL_LIGHT0, GL_AMBIENT, v); },
      [](GLint* v) { glGetMaterialiv(GL_FRONT, GL_AMBIENT, v); },
      [&](GLint* v) { glGetClipPlane(GL_CLIP_PLANE0, asDouble(v)); },
      [](GLint* v) { glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, v); },
      [](GLint* v) { glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, v); },
      [](GLint* v) { glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, v); },
      [](GLint* v) { glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, v); },
      [](GLint* v) { glGetPixelMapuiv(GL_PIXEL_MAP_I_TO_I, reinterpret_cast<GLuint*>(v)); },
      [](GLint* v) { glGetPolygonStipple(reinterpret_cast<GLubyte*>(v)); },
      [](GLint* v) { glGetPointerv(GL_VERTEX_ARRAY_POINTER, reinterpret_cast<GLvoid**>(v)); },
  };
  for (size_t k = 0; k < std::size(valid); ++k) {
    SCOPED_TRACE(testing::Message() << "query " << k << " inside glBegin/glEnd");
    // 128 bytes is the longest answer among these queries, the polygon stipple, so the guard is
    // large enough even if a query wrote its whole result.
    std::vector<GLint> guard(128 / sizeof(GLint), kUnwrittenI);
    glBegin(GL_POINTS);
    valid[k](guard.data());
    glEnd();
    // The error is read after glEnd because glGetError is itself not allowed between glBegin and
    // glEnd.
    EXPECT_EQ(glGetError(), GL_INVALID_OPERATION);
    for (GLint g : guard) EXPECT_EQ(g, kUnwrittenI);
  }
}

// The pixel maps through a context of the test's thread, whose maps the test
// fills as glPixelMap would.
class PixelMapQueryTest : public ContextTest {
 protected:
  // The order is fixed: a context needs the window's device context, and the queries need it to be
  // current on this thread.
  void SetUp() override {
    ContextTest::SetUp();
    dc_ = window(0, 0, 32, 32);
    h_ = DrvCreateLayerContext(dc_, 0);
    ASSERT_NE(h_, 0u);
    ASSERT_NE(DrvSetContext(dc_, h_, nullptr), nullptr);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at a failed assertion, and the handle is still 0 if no
    // context was created.
    if (h_ != 0) {
      // The context is released from the thread before it is deleted, and the base class goes
      // last.
      DrvReleaseContext(h_);
      DrvDeleteContext(h_);
    }
    ContextTest::TearDown();
  }
  template <class T>
  void fill(GLenum map, const std::vector<T>& values) {
    GLContext* gc = ctx(h_);
    // The map's name is turned into an index by its distance from the first map, which relies on
    // the names being consecutive.
    GLPixelMap& m = gc->pixelMode.maps.map[map - GL_PIXEL_MAP_I_TO_I];
    // The old entries are freed first, because the pointer to them is overwritten. The new block
    // then belongs to the context.
    __glFree(gc, m.values);
    // The vector may not be empty: a size of zero gives null from __glMalloc and the assertion
    // below would fail. T has to be the type the map stores, GLint for the index map and GLfloat
    // for the colour map used here.
    m.values = __glMalloc(gc, values.size() * sizeof(T), __FILE__, __LINE__);
    ASSERT_NE(m.values, nullptr);
    std::memcpy(m.values, values.data(), values.size() * sizeof(T));
    // The size is a number of entries, not of bytes.
    m.size = static_cast<GLint>(values.size());
  }
  HDC dc_ = nullptr;
  ULONG_PTR h_ = 0;
};

TEST_F(PixelMapQueryTest, EachMapAnswersItsEntriesInEachType) {
  // Before anything is filled, each map has one entry of zero; the second element of each array
  // shows that no more is written.
  for (GLenum map = GL_PIXEL_MAP_I_TO_I; map <= GL_PIXEL_MAP_A_TO_A; ++map) {
    SCOPED_TRACE(testing::Message() << "default map " << map);
    GLfloat f[2] = {kUnwrittenF, kUnwrittenF};
    GLuint u[2] = {7, 7};
    GLushort s[2] = {7, 7};
    glcltGetPixelMapfv(map, f);
    glcltGetPixelMapuiv(map, u);
    glcltGetPixelMapusv(map, s);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(u[0], 0u);
    EXPECT_EQ(s[0], 0u);
    EXPECT_EQ(f[1], kUnwrittenF) << "one entry";
    EXPECT_EQ(u[1], 7u);
    EXPECT_EQ(s[1], 7u);
    GLint size = 0;
    // The names of the sizes follow the same order as the names of the maps, so the same distance
    // finds the size that belongs to a map.
    glcltGetIntegerv(map - GL_PIXEL_MAP_I_TO_I + GL_PIXEL_MAP_I_TO_I_SIZE, &size);
    EXPECT_EQ(size, 1);
  }
  // 0x12345 needs more than sixteen bits on purpose, so the three queries have to treat it
  // differently.
  fill<GLint>(GL_PIXEL_MAP_I_TO_I, {0, 5, 0x12345, 255});
  fill<GLfloat>(GL_PIXEL_MAP_I_TO_G, {0.0f, 0.5f, 1.0f});
  GLint size = 0;
  glcltGetIntegerv(GL_PIXEL_MAP_I_TO_I_SIZE, &size);
  EXPECT_EQ(size, 4);
  glcltGetIntegerv(GL_PIXEL_MAP_I_TO_G_SIZE, &size);
  EXPECT_EQ(size, 3);

  // Four elements are the longest map filled here; the colour map uses the first three.
  GLfloat f[4];
  GLuint u[4];
  GLushort s[4];
  glcltGetPixelMapfv(GL_PIXEL_MAP_I_TO_I, f);
  glcltGetPixelMapuiv(GL_PIXEL_MAP_I_TO_I, u);
  glcltGetPixelMapusv(GL_PIXEL_MAP_I_TO_I, s);
  EXPECT_EQ(std::vector<GLfloat>(f, f + 4), (std::vector<GLfloat>{0, 5, 74565, 255})) << "indexes as floats";
  EXPECT_EQ(std::vector<GLuint>(u, u + 4), (std::vector<GLuint>{0, 5, 0x12345, 255}));
  EXPECT_EQ(std::vector<GLushort>(s, s + 4), (std::vector<GLushort>{0, 5, 0x2345, 255})) << "the low 16 bits";
  // Colour entries: 1.0 is the type's largest value, 0.5 half of it.
  glcltGetPixelMapfv(GL_PIXEL_MAP_I_TO_G, f);
  glcltGetPixelMapuiv(GL_PIXEL_MAP_I_TO_G, u);
  glcltGetPixelMapusv(GL_PIXEL_MAP_I_TO_G, s);
  EXPECT_EQ(std::vector<GLfloat>(f, f + 3), (std::vector<GLfloat>{0.0f, 0.5f, 1.0f}));
  EXPECT_EQ(u[0], 0u);
  // Half of the largest value ends in .5, so neither neighbouring integer is exact and the
  // tolerance accepts both; the same holds for 32767.5 below.
  EXPECT_NEAR(u[1], 4294967295.0 / 2, 1.0);
  EXPECT_EQ(u[2], 4294967295u);
  EXPECT_EQ(s[0], 0u);
  EXPECT_NEAR(s[1], 65535.0 / 2, 1.0);
  EXPECT_EQ(s[2], 65535u);
  EXPECT_EQ(glcltGetError(), GL_NO_ERROR);
}

}  // namespace
}  // namespace oglt
