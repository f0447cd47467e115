// Lit colours as the pipeline computes them from the GL state an application
// sets (glLight, glLightModel, glMaterial, glEnable, the model-view), against
// the double-precision lighting equation, over a table of light sets:
// directional, positional, spot, attenuated, local viewer, lit in eye space
// or in object space, with and without GL_NORMALIZE.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "lighting_reference.h"
#include "oglnt/thread_records.h"
#include "state_command_fixture.h"

namespace oglt {
namespace {

using Vec = std::array<double, 3>;
constexpr double kScale = 256.0;

struct LitSet {
  const char* name;
  zt::RefScene scene;  // lights and spot directions in eye space: they are given at an identity model-view
  double modelView[16];
  bool normalize;
};

void PrintTo(const LitSet& set, std::ostream* os) { *os << set.name; }

zt::RefLight lightAt(std::array<double, 4> position, double diffuse, double specular, double ambient) {
  zt::RefLight l;
  l.enabled = true;
  l.position = position;
  l.ambient = {ambient, ambient * 0.5, ambient, 1.0};
  l.diffuse = {diffuse, diffuse * 0.7, diffuse * 0.4, 1.0};
  l.specular = {specular, specular, specular * 0.8, 1.0};
  return l;
}

zt::RefScene scene(double shininess = 10.0, bool local = false) {
  zt::RefScene s = zt::RefDefaultScene();
  s.lights[0].enabled = false;
  s.model.localViewer = local;
  s.model.ambient = {0.1, 0.15, 0.2, 1.0};
  s.front.ambient = {0.3, 0.2, 0.1, 1.0};
  s.front.diffuse = {0.6, 0.5, 0.7, 0.8};
  s.front.specular = {0.4, 0.5, 0.3, 1.0};
  s.front.emission = {0.05, 0.02, 0.0, 1.0};
  s.front.shininess = shininess;
  return s;
}

constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

LitSet with(const char* name, zt::RefScene s, const double (&m)[16] = kIdentity, bool normalize = false) {
  LitSet set{name, s, {}, normalize};
  for (int k = 0; k < 16; ++k) set.modelView[k] = m[k];
  return set;
}

// A rotation of 30 degrees about z, then a uniform scale of 2: a similarity.
constexpr double c30 = 0.86602540378443865, s30 = 0.5;
constexpr double kScaledRotation[16] = {2 * c30, 2 * s30, 0, 0, -2 * s30, 2 * c30, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
// A non-uniform scale with a translation: lit in eye space.
constexpr double kStretch[16] = {1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1.25, 0, 0.1, -0.1, 0, 1};

std::vector<LitSet> litSets() {
  std::vector<LitSet> sets;
  {
    zt::RefScene s = scene();
    s.lights[0] = lightAt({0.3, 0.4, 1.0, 0.0}, 0.9, 0.7, 0.1);
    sets.push_back(with("DirectionalInEyeSpace", s, kStretch));
    sets.push_back(with("DirectionalInEyeSpaceNormalized", s, kStretch, true));
  }
  {
    zt::RefScene s = scene();
    s.lights[2] = lightAt({0.5, 1.0, 2.0, 1.0}, 0.8, 0.6, 0.2);
    s.lights[2].linearAttenuation = 0.5;
    s.lights[2].quadraticAttenuation = 0.25;
    sets.push_back(with("AttenuatedPoint", s));
    // Object space under a uniform scale: the distance is the eye's.
    sets.push_back(with("AttenuatedPointScaled", s, kScaledRotation, true));
    // A position given with w = 2 names the point at half its x, y and z,
    // also when lit in object space.
    s.lights[2].position = {1.0, 2.0, 4.0, 2.0};
    sets.push_back(with("PointGivenWithWScaled", s, kScaledRotation, true));
  }
  {
    zt::RefScene s = scene();
    s.lights[1] = lightAt({-0.5, 0.5, 2.0, 1.0}, 1.0, 0.5, 0.0);
    s.lights[1].constantAttenuation = 2.0;
    sets.push_back(with("ConstantAttenuation", s));
  }
  {
    zt::RefScene s = scene(20.0, true);
    s.lights[0] = lightAt({0.0, 0.0, 2.0, 1.0}, 1.0, 0.8, 0.3);
    s.lights[0].spotDirection = {0.0, 0.0, -1.0};
    s.lights[0].spotCutoff = 25.0;
    s.lights[0].spotExponent = 4.0;
    sets.push_back(with("SpotLocalViewer", s));
    sets.push_back(with("SpotInEyeSpace", s, kStretch, true));
  }
  {
    zt::RefScene s = scene(5.0, true);
    s.lights[0] = lightAt({0.2, -0.3, 1.0, 0.0}, 0.6, 0.5, 0.1);
    s.lights[5] = lightAt({1.0, 1.0, 1.5, 1.0}, 0.7, 0.4, 0.05);
    sets.push_back(with("DirectionalAndPointLocalViewer", s));
  }
  {
    // Shininess 0: every facing light adds its whole specular colour.
    zt::RefScene s = scene(0.0);
    s.lights[3] = lightAt({0.0, 1.0, 1.0, 1.0}, 0.5, 0.3, 0.0);
    s.lights[3].linearAttenuation = 0.1;
    sets.push_back(with("ShininessZero", s));
  }
  {
    zt::RefScene s = scene(8.0, true);
    const std::array<double, 4> places[8] = {{0.2, 0.3, 1.0, 0.0},  {-1.0, 1.0, 2.0, 1.0},  {0.7, -0.2, 0.6, 0.0},
                                             {1.0, 2.0, 1.0, 1.0},  {-0.3, -0.6, 0.7, 0.0}, {2.0, 0.0, 1.0, 1.0},
                                             {-0.8, 0.3, 0.4, 0.0}, {0.0, -2.0, 1.5, 1.0}};
    for (int i = 0; i < 8; ++i) s.lights[i] = lightAt(places[i], 0.3, 0.2, 0.02);
    s.lights[1].linearAttenuation = 0.3;
    s.lights[3].spotCutoff = 60.0;
    s.lights[3].spotDirection = {-1.0, -2.0, -1.0};
    s.lights[3].spotExponent = 2.0;
    s.lights[7].quadraticAttenuation = 0.2;
    sets.push_back(with("EightMixed", s));
    sets.push_back(with("EightMixedInEyeSpace", s, kStretch, true));
  }
  return sets;
}

void glColour(GLenum light, GLenum pname, const zt::RefColour& c) {
  const GLfloat v[4] = {static_cast<GLfloat>(c.r), static_cast<GLfloat>(c.g), static_cast<GLfloat>(c.b),
                        static_cast<GLfloat>(c.a)};
  glcltLightfv(light, pname, v);
}
void glMaterialColour(GLenum pname, const zt::RefColour& c) {
  const GLfloat v[4] = {static_cast<GLfloat>(c.r), static_cast<GLfloat>(c.g), static_cast<GLfloat>(c.b),
                        static_cast<GLfloat>(c.a)};
  glcltMaterialfv(GL_FRONT_AND_BACK, pname, v);
}

// The scene through the GL commands, the lights at an identity model-view.
void applyScene(const zt::RefScene& s) {
  glcltMatrixMode(GL_MODELVIEW);
  glcltLoadIdentity();
  const GLfloat ambient[4] = {static_cast<GLfloat>(s.model.ambient.r), static_cast<GLfloat>(s.model.ambient.g),
                              static_cast<GLfloat>(s.model.ambient.b), static_cast<GLfloat>(s.model.ambient.a)};
  glcltLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glcltLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, s.model.localViewer ? 1 : 0);
  for (int i = 0; i < 8; ++i) {
    const zt::RefLight& l = s.lights[i];
    const GLenum light = GL_LIGHT0 + i;
    if (!l.enabled) {
      glcltDisable(light);
      continue;
    }
    glcltEnable(light);
    glColour(light, GL_AMBIENT, l.ambient);
    glColour(light, GL_DIFFUSE, l.diffuse);
    glColour(light, GL_SPECULAR, l.specular);
    const GLfloat p[4] = {static_cast<GLfloat>(l.position[0]), static_cast<GLfloat>(l.position[1]),
                          static_cast<GLfloat>(l.position[2]), static_cast<GLfloat>(l.position[3])};
    glcltLightfv(light, GL_POSITION, p);
    const GLfloat d[3] = {static_cast<GLfloat>(l.spotDirection[0]), static_cast<GLfloat>(l.spotDirection[1]),
                          static_cast<GLfloat>(l.spotDirection[2])};
    glcltLightfv(light, GL_SPOT_DIRECTION, d);
    glcltLightf(light, GL_SPOT_EXPONENT, static_cast<GLfloat>(l.spotExponent));
    glcltLightf(light, GL_SPOT_CUTOFF, static_cast<GLfloat>(l.spotCutoff));
    glcltLightf(light, GL_CONSTANT_ATTENUATION, static_cast<GLfloat>(l.constantAttenuation));
    glcltLightf(light, GL_LINEAR_ATTENUATION, static_cast<GLfloat>(l.linearAttenuation));
    glcltLightf(light, GL_QUADRATIC_ATTENUATION, static_cast<GLfloat>(l.quadraticAttenuation));
  }
  glMaterialColour(GL_AMBIENT, s.front.ambient);
  glMaterialColour(GL_DIFFUSE, s.front.diffuse);
  glMaterialColour(GL_SPECULAR, s.front.specular);
  glMaterialColour(GL_EMISSION, s.front.emission);
  glcltMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<GLfloat>(s.front.shininess));
}

// Vertices spread over a cube whose eye-space image stays inside the view
// volume, with normals mostly facing the viewer.
std::vector<std::pair<Vec, Vec>> vertices() {
  std::vector<std::pair<Vec, Vec>> v;
  uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<double>((seed >> 8) & 0xFFFF) / 65535.0 * 2.0 - 1.0;
  };
  for (int i = 0; i < 60; ++i) {
    const Vec n = zt::RefNormalised({next() * 0.8, next() * 0.8, next() * 0.5 + 0.6});
    v.push_back({{next() * 0.35, next() * 0.35, next() * 0.35}, n});
  }
  return v;
}

// The lighting routines' arithmetic (a nine-bit inverse-square-root seed
// with two Newton steps, the interpolated specular table, single precision)
// keeps well within 0.4 on the 0 to 256 scale. A highlight whose N.H is below
// the material's specular epsilon is dropped: the epsilon's power is below
// 0.012 for the shininess values of the table (0.8 to the 20th at most), so up
// to 3 on the 0 to 256 scale per unit of each light's specular product.
double tolerance(const zt::RefScene& s) {
  double t = 0.4;
  for (const zt::RefLight& l : s.lights)
    if (l.enabled)
      t += 3.0 * std::max({l.specular.r * s.front.specular.r, l.specular.g * s.front.specular.g,
                           l.specular.b * s.front.specular.b});
  return t;
}

// Vertices whose colour turns on a comparison the equation makes without a
// margin: a light at its spot cone's edge, or barely facing.
bool onAnEdge(const zt::RefScene& s, const zt::RefVertex& v) {
  for (const zt::RefLight& l : s.lights) {
    if (!l.enabled) continue;
    const Vec p{l.position[0], l.position[1], l.position[2]};
    const Vec toLight = l.position[3] == 0.0
                            ? zt::RefNormalised(p)
                            : zt::RefNormalised({p[0] - v.position[0], p[1] - v.position[1], p[2] - v.position[2]});
    const Vec n = zt::RefNormalised(v.normal);
    if (std::fabs(toLight[0] * n[0] + toLight[1] * n[1] + toLight[2] * n[2]) < 0.02) return true;
    if (l.spotCutoff != 180.0) {
      const Vec d = zt::RefNormalised(l.spotDirection);
      const double c = -(d[0] * toLight[0] + d[1] * toLight[1] + d[2] * toLight[2]);
      if (std::fabs(c - std::cos(l.spotCutoff * M_PI / 180.0)) < 0.01) return true;
    }
  }
  return false;
}

class LightingTest : public StateCommandTest, public ::testing::WithParamInterface<LitSet> {};

TEST_P(LightingTest, LitColoursMatchTheLightingEquation) {
  const LitSet& set = GetParam();
  ASSERT_NE(current(), nullptr);
  ThreadRecord* record = CurrentThreadRecord();
  ASSERT_NE(record, nullptr);
  if (record->storage->ThreadMode == MT_MODE_WORKLIST) GTEST_SKIP() << "the buffer runs on another thread's pipe state";
  applyScene(set.scene);
  float mv[16];
  for (int k = 0; k < 16; ++k) mv[k] = static_cast<float>(set.modelView[k]);
  glcltLoadMatrixf(mv);
  glcltEnable(GL_LIGHTING);
  if (set.normalize) glcltEnable(GL_NORMALIZE);
  ASSERT_EQ(glcltGetError(), GL_NO_ERROR);

  std::vector<zt::RefVertex> eye;
  glcltBegin(GL_POINTS);
  for (const auto& [position, normal] : vertices()) {
    glcltNormal3d(normal[0], normal[1], normal[2]);
    glcltVertex3d(position[0], position[1], position[2]);
    Vec n = zt::RefEyeNormal(set.modelView, normal);
    if (set.normalize) n = zt::RefNormalised(n);
    eye.push_back({zt::RefEyePoint(set.modelView, position), n});
  }
  glcltEnd();
  glcltFlush();
  ASSERT_EQ(glcltGetError(), GL_NO_ERROR);

  const PipeState* pipe = gc_->pipeStates[record->threadIndex];
  const double t = tolerance(set.scene);
  int compared = 0;
  for (size_t i = 0; i < eye.size(); ++i) {
    if (onAnEdge(set.scene, eye[i])) continue;
    ++compared;
    const zt::RefColour want = zt::RefLightVertex(set.scene, eye[i], zt::RefFace::Front, zt::RefClamp::Off);
    const float* got = pipe->litColorsFront[i];
    const std::string what = std::string(set.name) + " vertex " + std::to_string(i);
    EXPECT_NEAR(got[0], want.r * kScale, t) << what << " red";
    EXPECT_NEAR(got[1], want.g * kScale, t) << what << " green";
    EXPECT_NEAR(got[2], want.b * kScale, t) << what << " blue";
    EXPECT_NEAR(got[3], want.a * kScale, t) << what << " alpha";
  }
  EXPECT_GT(compared, 40);
}

INSTANTIATE_TEST_SUITE_P(LightSets, LightingTest, ::testing::ValuesIn(litSets()),
                         [](const ::testing::TestParamInfo<LitSet>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace oglt
