// The specialised lighting routines against the double-precision lighting
// equation and against the general routine, over a table of light sets, and
// the choice of routine that validation makes for each set.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "lighting_reference.h"
#include "oglnt/gl_context.h"
#include "oglnt/zira/eight_lanes.h"
#include "oglnt/zira/fast_power.h"
#include "oglnt/zira/light_pipe_setup.h"
#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/specialised_lighting.h"
#include "oglnt/zira/specular_component.h"
#include "oglnt/zira/sqrt_tables.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace {

using zt::RefColour;
using zt::RefFace;
using zt::RefScene;
using Vec = std::array<double, 3>;

constexpr double kScale = 256.0;  // the pipeline's colour scale

// The routines' colours may differ from the exact equation by the fast
// inverse square root (two damped Newton steps from a nine-bit seed, a few
// parts in a million), by single precision, by the linear interpolation of
// the specular table, which for the shininess values of the table (at most
// 20) is below (1/255)^2 / 8 x 20 x 19 of the specular product, 0.2 on the
// 0-256 scale, and by the highlights they drop where N.H is below the
// specular epsilon, whose power is 2^-8 of the light's full specular
// product: at most that product on the 0 to 1 scale, per light.
double referenceTolerance(const RefScene& s, RefFace face) {
  const zt::RefMaterial& m = s.model.twoSide && face == RefFace::Back ? s.back : s.front;
  double t = 0.3;
  for (const zt::RefLight& l : s.lights)
    if (l.enabled)
      t += std::max({l.specular.r * m.specular.r, l.specular.g * m.specular.g, l.specular.b * m.specular.b});
  return t;
}
// Against the general routine, which shares the square root and the
// specular table, only the order of the sums differs.
constexpr double kGeneralTolerance = 0.02;

Vec rotate(const double (&m)[16], const Vec& v) { return zt::RefEyeDirection(m, v); }
// The transpose of the upper 3x3 of the rotation m: its inverse.
Vec unrotate(const double (&m)[16], const Vec& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[4] * v[0] + m[5] * v[1] + m[6] * v[2],
          m[8] * v[0] + m[9] * v[1] + m[10] * v[2]};
}

// A rotation by `degrees` about the unit axis (x, y, z), in column order.
void rotation(double degrees, double x, double y, double z, double (&m)[16]) {
  const double a = degrees * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a), t = 1.0 - c;
  const double r[16] = {t * x * x + c,
                        t * x * y + s * z,
                        t * x * z - s * y,
                        0,
                        t * x * y - s * z,
                        t * y * y + c,
                        t * y * z + s * x,
                        0,
                        t * x * z + s * y,
                        t * y * z - s * x,
                        t * z * z + c,
                        0,
                        0,
                        0,
                        0,
                        1};
  for (int i = 0; i < 16; ++i) m[i] = r[i];
}

// One light set of the table: the scene in eye space, the rotation that is
// the model-view, and the pair validation chooses for it.
struct LightSet {
  const char* name;
  RefScene scene;
  double rotationDegrees;  // about the axis (1, 2, 2) / 3
  const char* routine;     // the stem of the pair chosen
};

zt::RefLight light(std::array<double, 4> position, double diffuse, double specular, double ambient = 0.0) {
  zt::RefLight l;
  l.enabled = true;
  l.position = position;
  l.diffuse = {diffuse, diffuse * 0.8, diffuse * 0.6, 1.0};
  l.specular = {specular, specular, specular * 0.9, 1.0};
  l.ambient = {ambient, ambient, ambient, 1.0};
  return l;
}

RefScene baseScene(bool local = false, bool twoSide = false) {
  RefScene s = zt::RefDefaultScene();
  s.lights[0].enabled = false;
  s.model.localViewer = local;
  s.model.twoSide = twoSide;
  s.front.ambient = {0.2, 0.3, 0.1, 1.0};
  s.front.diffuse = {0.7, 0.5, 0.4, 0.75};
  s.front.specular = {0.5, 0.4, 0.6, 1.0};
  s.front.emission = {0.05, 0.0, 0.1, 1.0};
  s.front.shininess = 12.0;
  s.back.ambient = {0.1, 0.2, 0.3, 1.0};
  s.back.diffuse = {0.3, 0.6, 0.5, 0.5};
  s.back.specular = {0.2, 0.2, 0.2, 1.0};
  s.back.emission = {0.0, 0.05, 0.0, 1.0};
  s.back.shininess = 20.0;
  return s;
}

// Directions and points spread around the unit sphere and the space in
// front of the viewer.
constexpr std::array<double, 4> kDirections[8] = {{0.2, 0.3, 1.0, 0.0},  {-0.5, 0.4, 0.8, 0.0},  {0.7, -0.2, 0.6, 0.0},
                                                  {0.1, 0.9, 0.3, 0.0},  {-0.3, -0.6, 0.7, 0.0}, {0.9, 0.1, 0.1, 0.0},
                                                  {-0.8, 0.3, 0.4, 0.0}, {0.3, -0.9, 0.2, 0.0}};
constexpr std::array<double, 4> kPoints[8] = {{1.0, 2.0, 3.0, 1.0},   {-3.0, 1.0, 2.0, 1.0},  {2.0, -2.0, 1.0, 1.0},
                                              {0.0, 4.0, -1.0, 1.0},  {-2.0, -3.0, 2.0, 1.0}, {4.0, 0.5, -2.0, 1.0},
                                              {-4.0, 2.0, -3.0, 1.0}, {1.0, -4.0, 0.0, 1.0}};

RefScene withLights(RefScene s, const std::array<double, 4>* positions, int count) {
  for (int i = 0; i < count; ++i) s.lights[i] = light(positions[i], 0.9 - 0.08 * i, 0.6 - 0.05 * i, 0.05 * i);
  return s;
}

std::vector<LightSet> lightSets() {
  return {
      {"NoLight", baseScene(), 0.0, "NoDiff"},
      {"OneDirectional", withLights(baseScene(), kDirections, 1), 0.0, "OneDirInf"},
      {"OneDirectionalRotated", withLights(baseScene(), kDirections, 1), 35.0, "OneDirInf"},
      {"OnePoint", withLights(baseScene(), kPoints, 1), 0.0, "OnePntInf"},
      {"OneDirectionalLocalViewer", withLights(baseScene(true), kDirections, 1), 0.0, "OneDirLcl"},
      {"OnePointLocalViewer", withLights(baseScene(true), kPoints, 1), 20.0, "OnePntLcl"},
      {"TwoDirectional", withLights(baseScene(), kDirections, 2), 0.0, "TwoDirInf"},
      {"TwoPointsRotated", withLights(baseScene(), kPoints, 2), 50.0, "TwoPntInf"},
      {"TwoDirectionalLocalViewer", withLights(baseScene(true), kDirections, 2), 0.0, "ManyDirLcl"},
      {"ThreeDirectional", withLights(baseScene(), kDirections, 3), 0.0, "ManyDirInf"},
      {"EightDirectional", withLights(baseScene(), kDirections, 8), 10.0, "ManyDirInf"},
      {"EightPoints", withLights(baseScene(), kPoints, 8), 0.0, "ManyPntInf"},
      {"EightDirectionalLocalViewer", withLights(baseScene(true), kDirections, 8), 0.0, "ManyDirLcl"},
      {"EightPointsLocalViewerRotated", withLights(baseScene(true), kPoints, 8), 70.0, "ManyPntLcl"},
      {"OneDirectionalTwoSided", withLights(baseScene(false, true), kDirections, 1), 0.0, "OneDirInf"},
      {"TwoPointsLocalViewerTwoSided", withLights(baseScene(true, true), kPoints, 2), 15.0, "ManyPntLcl"},
  };
}

// A pipe state lit in model space by a light set: the lights, the viewer
// and the materials put into object coordinates by the inverse of the set's
// rotation, as validation leaves them.
struct LitPipe {
  std::unique_ptr<PipeState> pipe{new PipeState{}};
  std::unique_ptr<VertexInputBuffer> buffer{new VertexInputBuffer{}};
  double modelView[16];
  int count = 0;

  explicit LitPipe(const LightSet& set) {
    warpfMakeInverseSqrtLookupTable(nullptr);
    rotation(set.rotationDegrees, 1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, modelView);
    PipeState& p = *pipe;
    p.inputPointers.positionPlanes = &buffer->position[0][0];
    p.inputPointers.colors = &buffer->colors[0].red;
    p.normals = &buffer->normal[0][0];
    p.litColors = &p.litColorsFront[0][0];
    p.modelViewScale = 1.0f;
    p.localViewer = set.scene.model.localViewer ? 1 : 0;

    const Vec eye = unrotate(modelView, {0.0, 0.0, 0.0});
    const Vec viewerDirection = unrotate(modelView, {0.0, 0.0, 1.0});
    for (int k = 0; k < 3; ++k) {
      p.viewerPosition[k] = static_cast<float>(eye[k]);
      p.viewerDirection[k] = static_cast<float>(viewerDirection[k]);
    }
    p.viewerPosition[3] = 1.0f;
    const RefColour& a = set.scene.model.ambient;
    const double modelAmbient[4] = {a.r, a.g, a.b, a.a};
    double ambientSum[3] = {a.r, a.g, a.b};
    for (int k = 0; k < 4; ++k) p.lightModelAmbient[k] = static_cast<float>(modelAmbient[k]);

    ULONG* link = &p.firstLight;
    for (int i = 0; i < MAX_LIGHTS; ++i) p.lights[i].nextLight = LIGHT_LIST_END;
    for (int i = 0; i < MAX_LIGHTS; ++i) {
      const zt::RefLight& l = set.scene.lights[i];
      if (!l.enabled) continue;
      *link = static_cast<ULONG>(i);
      link = &p.lights[i].nextLight;
      PipeLightRecord& r = p.lights[i];
      const bool directional = l.position[3] == 0.0;
      const Vec eyeVector = directional ? zt::RefNormalised({l.position[0], l.position[1], l.position[2]})
                                        : Vec{l.position[0], l.position[1], l.position[2]};
      // A rotation about the origin moves points and directions alike.
      const Vec objectVector = unrotate(modelView, eyeVector);
      const Vec half = zt::RefNormalised({objectVector[0] + viewerDirection[0], objectVector[1] + viewerDirection[1],
                                          objectVector[2] + viewerDirection[2]});
      for (int k = 0; k < 4; ++k) r.eyePosition[k] = static_cast<float>(l.position[k]);
      for (int k = 0; k < 3; ++k) {
        r.lightVector[k] = static_cast<float>(objectVector[k]);
        r.halfVector[k] = static_cast<float>(half[k]);
      }
      const RefColour* colours[3] = {&l.ambient, &l.diffuse, &l.specular};
      float* fields[3] = {r.ambient, r.diffuse, r.specular};
      for (int c = 0; c < 3; ++c) {
        fields[c][0] = static_cast<float>(colours[c]->r);
        fields[c][1] = static_cast<float>(colours[c]->g);
        fields[c][2] = static_cast<float>(colours[c]->b);
        fields[c][3] = static_cast<float>(colours[c]->a);
      }
      ambientSum[0] += l.ambient.r, ambientSum[1] += l.ambient.g, ambientSum[2] += l.ambient.b;
      r.constantAttenuation = 1.0f;
      r.reciprocalConstantAttenuation = 1.0f;
      r.constantSpotFactor = 1.0f;
      r.spotCosCutoff = -1.0f;
      r.kindFlags = directional ? LIGHT_KIND_DIRECTIONAL : 0;
    }
    if (link == &p.firstLight) p.firstLight = LIGHT_LIST_END;
    for (int k = 0; k < 3; ++k) p.ambientSum[k] = static_cast<float>(ambientSum[k]);

    material(set.scene.front, &p.frontMaterial);
    material(set.scene.back, &p.backMaterial);
    p.currentMaterial = &p.frontMaterial;
  }

  static void material(const zt::RefMaterial& m, PipeMaterialRecord* r) {
    const RefColour* colours[4] = {&m.ambient, &m.diffuse, &m.specular, &m.emission};
    float* fields[4] = {r->ambient, r->diffuse, r->specular, r->emission};
    for (int c = 0; c < MATERIAL_COLORS; ++c) {
      fields[c][0] = static_cast<float>(colours[c]->r * kScale);
      fields[c][1] = static_cast<float>(colours[c]->g * kScale);
      fields[c][2] = static_cast<float>(colours[c]->b * kScale);
      fields[c][3] = static_cast<float>(colours[c]->a * kScale);
      r->colors[c] = fields[c];
    }
    r->shininess = static_cast<float>(m.shininess);
    r->specularEpsilon = warpfCalculateSpecularEpsilon(nullptr, r->shininess);
    for (float& t : r->specularTable) t = SPECULAR_NOT_COMPUTED;
    r->specularTablePointer = r->specularTable;
  }

  // Appends a vertex given in object space and returns its eye-space form.
  zt::RefVertex vertex(const Vec& position, const Vec& normal) {
    const int i = count++;
    for (int k = 0; k < 3; ++k) {
      buffer->position[k][i] = static_cast<float>(position[k]);
      buffer->normal[k][i] = static_cast<float>(normal[k]);
    }
    buffer->position[PLANE_W][i] = 1.0f;
    return {rotate(modelView, position), rotate(modelView, normal)};
  }

  // The back pass: the back material and the normals negated.
  void backPass() {
    pipe->currentMaterial = &pipe->backMaterial;
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < count; ++i) pipe->workNormals[k][i] = -buffer->normal[k][i];
    pipe->normals = &pipe->workNormals[0][0];
    pipe->litColors = &pipe->litColorsBack[0][0];
  }

  const float* lit(int i) const { return pipe->litColors + 4 * i; }
};

// Normals and positions of the vertices lit: the normals unit length (the
// routines read them as given), the positions around the origin.
std::vector<std::pair<Vec, Vec>> vertices() {
  std::vector<std::pair<Vec, Vec>> v;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) & 0xFFFF) / 65535.0 * 2.0 - 1.0;
  };
  for (int i = 0; i < 48; ++i) {
    const Vec n = zt::RefNormalised({next(), next(), next() + 0.5});
    v.push_back({{next(), next(), next() - 2.0}, n});
  }
  return v;
}

// The routines treat a light that barely faces the vertex (N.L up to 1/256)
// as facing away, where the equation adds its diffuse light: vertices close
// to that edge, for any light or face, are not compared with the equation.
bool nearFacingEdge(const RefScene& s, const zt::RefVertex& v) {
  for (const zt::RefLight& l : s.lights) {
    if (!l.enabled) continue;
    const Vec p{l.position[0], l.position[1], l.position[2]};
    const Vec toLight = l.position[3] == 0.0
                            ? zt::RefNormalised(p)
                            : zt::RefNormalised({p[0] - v.position[0], p[1] - v.position[1], p[2] - v.position[2]});
    const double nl = toLight[0] * v.normal[0] + toLight[1] * v.normal[1] + toLight[2] * v.normal[2];
    if (std::fabs(nl) < 0.02) return true;
  }
  return false;
}

const LightRoutinePair& pairNamed(const char* stem) {
  for (const LightRoutinePair& pair : LightRoutineSelection)
    if (std::string(pair.stem) == stem) return pair;
  ADD_FAILURE() << "no pair " << stem;
  return LightRoutineSelection[0];
}

void expectColour(const float* got, const RefColour& want, double tolerance, const std::string& what) {
  EXPECT_NEAR(got[0], want.r * kScale, tolerance) << what << " red";
  EXPECT_NEAR(got[1], want.g * kScale, tolerance) << what << " green";
  EXPECT_NEAR(got[2], want.b * kScale, tolerance) << what << " blue";
  EXPECT_NEAR(got[3], want.a * kScale, tolerance) << what << " alpha";
}

class SpecialisedLighting : public ::testing::TestWithParam<LightSet> {};

// Each set's pair, lighting the current colour, gives the equation's
// colours, front and (two-sided) back.
TEST_P(SpecialisedLighting, PlainRoutineMatchesTheLightingEquation) {
  const LightSet& set = GetParam();
  LitPipe lp(set);
  std::vector<zt::RefVertex> eye;
  for (const auto& [position, normal] : vertices()) eye.push_back(lp.vertex(position, normal));
  const LightingRoutine routine = pairNamed(set.routine).plain;

  routine(lp.pipe.get(), 0, lp.count);
  for (int i = 0; i < lp.count; ++i) {
    if (nearFacingEdge(set.scene, eye[i])) continue;
    expectColour(lp.lit(i), zt::RefLightVertex(set.scene, eye[i], RefFace::Front, zt::RefClamp::Off),
                 referenceTolerance(set.scene, RefFace::Front),
                 std::string(set.name) + " front vertex " + std::to_string(i));
  }
  if (!set.scene.model.twoSide) return;
  lp.backPass();
  routine(lp.pipe.get(), 0, lp.count);
  for (int i = 0; i < lp.count; ++i) {
    if (nearFacingEdge(set.scene, eye[i])) continue;
    expectColour(lp.lit(i), zt::RefLightVertex(set.scene, eye[i], RefFace::Back, zt::RefClamp::Off),
                 referenceTolerance(set.scene, RefFace::Back),
                 std::string(set.name) + " back vertex " + std::to_string(i));
  }
}

// The same pair and the general routine light the same vertices alike.
TEST_P(SpecialisedLighting, PlainRoutineMatchesTheGeneralRoutine) {
  const LightSet& set = GetParam();
  LitPipe special(set), general(set);
  std::vector<zt::RefVertex> eye;
  for (const auto& [position, normal] : vertices()) {
    eye.push_back(special.vertex(position, normal));
    general.vertex(position, normal);
  }
  pairNamed(set.routine).plain(special.pipe.get(), 0, special.count);
  warpfStandardLights(general.pipe.get(), 0, general.count);
  for (int i = 0; i < special.count; ++i) {
    if (nearFacingEdge(set.scene, eye[i])) continue;
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(special.lit(i)[c], general.lit(i)[c], kGeneralTolerance) << set.name << " vertex " << i << " " << c;
  }
}

// The same vertices into both pipes, every fifth normal stretched so that
// some N.H lie above 1.
void addStretchedVertices(LitPipe& whole, LitPipe& alone) {
  int k = 0;
  for (const auto& [position, normal] : vertices()) {
    const double stretch = k++ % 5 == 2 ? 1.3 : 1.0;
    const Vec n{normal[0] * stretch, normal[1] * stretch, normal[2] * stretch};
    whole.vertex(position, n);
    alone.vertex(position, n);
  }
}

TEST_P(SpecialisedLighting, ARunGivesEachVertexTheBitsItGetsAlone) {
  // However a routine walks a run (several vertices at a time, or one by
  // one), each vertex's colour is the one it gets when lit on its own. The
  // normals are stretched here and there so that some N.H lie above 1.
  const LightSet& set = GetParam();
  LitPipe whole(set), alone(set);
  addStretchedVertices(whole, alone);
  const LightingRoutine routine = pairNamed(set.routine).plain;
  routine(whole.pipe.get(), 1, whole.count - 1);
  for (int i = 1; i < alone.count; ++i) routine(alone.pipe.get(), i, 1);
  for (int i = 1; i < whole.count; ++i)
    EXPECT_EQ(0, std::memcmp(whole.lit(i), alone.lit(i), 4 * sizeof(float))) << set.name << " vertex " << i;
}

// The general routine's light kinds over the set's lights: light 1 a spot
// light, light 3 attenuated, light 5 with a constant attenuation only.
void generalKinds(LitPipe& lp) {
  PipeState& p = *lp.pipe;
  p.lights[1].kindFlags |= LIGHT_KIND_SPOT;
  const float spot[3] = {-0.6f, -0.8f, 0.0f};
  for (int k = 0; k < 3; ++k) p.lights[1].spotDirection[k] = spot[k];
  p.lights[1].spotCosCutoff = 0.2f;
  p.lights[1].spotExponent = 3.0f;
  p.lights[3].kindFlags |= LIGHT_KIND_ATTENUATED;
  p.lights[3].linearAttenuation = 0.2f;
  p.lights[3].quadraticAttenuation = 0.05f;
  p.lights[5].kindFlags |= LIGHT_KIND_CONSTANT_ONLY;
  p.lights[5].reciprocalConstantAttenuation = 0.5f;
}
// The same lit in eye space through the model-view with a translation.
void generalKindsInEyeSpace(LitPipe& lp) {
  generalKinds(lp);
  PipeState& p = *lp.pipe;
  p.modelViewScale = 0.0f;
  for (int k = 0; k < 16; ++k) p.modelView[k] = static_cast<float>(lp.modelView[k]);
  p.modelView[12] = 0.25f;
  p.modelView[14] = -1.5f;
}

TEST(GeneralLighting, ARunGivesEachVertexTheBitsItGetsAlone) {
  // Eight lights of every kind (directional, positional, a spot light, an
  // attenuated one, one with a constant attenuation), local and infinite
  // viewer, model and eye space, shininess 12 and 0: each vertex of a run
  // lit by the general routine gets the colour it gets when lit alone.
  for (const bool local : {false, true})
    for (const bool eyeSpace : {false, true})
      for (const double shininess : {12.0, 0.0}) {
        RefScene scene = baseScene(local);
        scene.front.shininess = shininess;
        for (int i = 0; i < MAX_LIGHTS; ++i)
          scene.lights[i] = light(i % 2 != 0 ? kPoints[i] : kDirections[i], 0.9 - 0.08 * i, 0.6 - 0.05 * i, 0.05 * i);
        const LightSet set{"", scene, 30.0, "ManyPntLcl"};
        LitPipe whole(set), alone(set);
        for (LitPipe* lp : {&whole, &alone}) (eyeSpace ? generalKindsInEyeSpace : generalKinds)(*lp);
        addStretchedVertices(whole, alone);
        warpfStandardLights(whole.pipe.get(), 1, whole.count - 1);
        for (int i = 1; i < alone.count; ++i) warpfStandardLights(alone.pipe.get(), i, 1);
        for (int i = 1; i < whole.count; ++i)
          EXPECT_EQ(0, std::memcmp(whole.lit(i), alone.lit(i), 4 * sizeof(float)))
              << "local " << local << ", eye space " << eyeSpace << ", shininess " << shininess << ", vertex " << i;
      }
}

// The colour-material twin takes the material colours the slots name from
// each vertex's colour: here ambient and diffuse follow the vertex colour.
// The vertices of the table with a colour each, under colour material of
// ambient and diffuse; returns the colours and the vertices in eye space.
std::vector<RefColour> colouredVertices(LitPipe* lp, std::vector<zt::RefVertex>* eye) {
  PipeState& p = *lp->pipe;
  p.colorMaterialCurrent[0] = &p.frontMaterial.colors[MATERIAL_AMBIENT];
  p.colorMaterialCurrent[1] = &p.frontMaterial.colors[MATERIAL_DIFFUSE];
  std::vector<RefColour> colours;
  int i = 0;
  for (const auto& [position, normal] : vertices()) {
    eye->push_back(lp->vertex(position, normal));
    const RefColour c{0.1 + 0.015 * i, 0.9 - 0.01 * i, 0.5, 0.25 + 0.01 * i};
    VertexColor& vc = lp->buffer->colors[i++];
    vc = {static_cast<float>(c.r * kScale), static_cast<float>(c.g * kScale), static_cast<float>(c.b * kScale),
          static_cast<float>(c.a * kScale)};
    colours.push_back(c);
  }
  return colours;
}

TEST_P(SpecialisedLighting, ColorsInRoutineLightsWithEachVertexColour) {
  const LightSet& set = GetParam();
  LitPipe lp(set);
  std::vector<zt::RefVertex> eye;
  const std::vector<RefColour> colours = colouredVertices(&lp, &eye);
  pairNamed(set.routine).colorsIn(lp.pipe.get(), 0, lp.count);
  for (int v = 0; v < lp.count; ++v) {
    if (nearFacingEdge(set.scene, eye[v])) continue;
    RefScene s = set.scene;
    s.front.ambient = colours[v];
    s.front.diffuse = colours[v];
    expectColour(lp.lit(v), zt::RefLightVertex(s, eye[v], RefFace::Front, zt::RefClamp::Off),
                 referenceTolerance(s, RefFace::Front), std::string(set.name) + " vertex " + std::to_string(v));
  }
}

TEST_P(SpecialisedLighting, ColorsInRoutineMatchesTheGeneralRoutine) {
  const LightSet& set = GetParam();
  LitPipe special(set), general(set);
  std::vector<zt::RefVertex> eye, unused;
  colouredVertices(&special, &eye);
  colouredVertices(&general, &unused);
  pairNamed(set.routine).colorsIn(special.pipe.get(), 0, special.count);
  warpfStandardLightsColorsIn(general.pipe.get(), 0, general.count);
  for (int i = 0; i < special.count; ++i) {
    if (nearFacingEdge(set.scene, eye[i])) continue;
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(special.lit(i)[c], general.lit(i)[c], kGeneralTolerance) << set.name << " vertex " << i << " " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(LightSets, SpecialisedLighting, ::testing::ValuesIn(lightSets()),
                         [](const ::testing::TestParamInfo<LightSet>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Where the routines and the equation part, by design, worked out by hand.

// The base colour of baseScene's front material under the light model's
// 0.2 ambient and lights without ambient colour, on the 0-256 scale:
// 0.2 x (0.2, 0.3, 0.1) + (0.05, 0, 0.1).
constexpr float kBase[3] = {0.09f * 256, 0.06f * 256, 0.12f * 256};
// The front diffuse (0.7, 0.5, 0.4) times light() with diffuse 0.9: (0.9,
// 0.72, 0.54); and the specular (0.5, 0.4, 0.6) times its 0.6, 0.6, 0.54.
constexpr float kDiffuse[3] = {0.63f * 256, 0.36f * 256, 0.216f * 256};
constexpr float kSpecular[3] = {0.3f * 256, 0.24f * 256, 0.324f * 256};

void expectLit(const float* got, float n, float specular, const char* what) {
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(got[r], kBase[r] + n * kDiffuse[r] + specular * kSpecular[r], 0.02) << what << " " << r;
  EXPECT_FLOAT_EQ(got[3], 0.75f * 256) << what;
}

TEST(SpecialisedLightingEdges, ALightBarelyFacingTheVertexAddsNothing) {
  LightSet set{"", baseScene(), 0.0, "OneDirInf"};
  const double c = 0.003, s = std::sqrt(1.0 - c * c);
  set.scene.lights[0] = light({s, 0.0, c, 0.0}, 0.9, 0.0);
  LitPipe lp(set);
  lp.vertex({0.0, 0.0, -1.0}, {0.0, 0.0, 1.0});
  // N.L = 0.005 is above 1/256: the diffuse term counts.
  const double c2 = 0.005;
  // The normal turned towards the light until N.L is 0.005.
  const double a = std::acos(c) - std::acos(c2);
  lp.vertex({0.0, 0.0, -1.0}, {std::sin(a), 0.0, std::cos(a)});
  warpfLightsOneDirInf(lp.pipe.get(), 0, lp.count);
  expectLit(lp.lit(0), 0.0f, 0.0f, "N.L 0.003");
  expectLit(lp.lit(1), 0.005f, 0.0f, "N.L 0.005");
}

TEST(SpecialisedLightingEdges, APositionalLightIsTestedBeforeNormalising) {
  // The light 10 away, almost in the vertex's tangent plane: n.(p - e) is
  // 0.03, above 1/256, though the unit N.L is only 0.003.
  LightSet set{"", baseScene(), 0.0, "OnePntInf"};
  set.scene.lights[0] = light({10.0, 0.0, 0.03, 1.0}, 0.9, 0.0);
  LitPipe lp(set);
  lp.vertex({0.0, 0.0, 0.0}, {0.0, 0.0, 1.0});
  warpfLightsOnePntInf(lp.pipe.get(), 0, lp.count);
  expectLit(lp.lit(0), static_cast<float>(0.03 / std::sqrt(100.0009)), 0.0f, "positional");
}

TEST(SpecialisedLightingEdges, ShininessZeroUsesNDotHAsComputed) {
  // The light along +x, the viewer along +z. A normal turned away from the
  // viewer, (0.6, 0, -0.8), faces the light (N.L 0.6) with N.H below 0: no
  // highlight; one turned towards it, (0.6, 0, 0.8), gets the full specular
  // product, the power 0 of any N.H above 0.
  LightSet set{"", baseScene(), 0.0, "OneDirInf"};
  set.scene.front.shininess = 0.0;
  set.scene.lights[0] = light({1.0, 0.0, 0.0, 0.0}, 0.9, 0.6);
  LitPipe lp(set);
  lp.vertex({0.0, 0.0, -1.0}, {0.6, 0.0, -0.8});
  lp.vertex({0.0, 0.0, -1.0}, {0.6, 0.0, 0.8});
  warpfLightsOneDirInf(lp.pipe.get(), 0, lp.count);
  expectLit(lp.lit(0), 0.6f, 0.0f, "turned away");
  expectLit(lp.lit(1), 0.6f, 1.0f, "turned towards");
}

TEST(SpecialisedLightingEdges, ALightWithoutHighlightColourAddsOnlyItsDiffuseAtAnyNDotH) {
  // The light and the viewer along +z: N.H is the normal's length, 1 for
  // the unit normal and 1.5 for the longer one, where the power comes from
  // pow and not from the table. A light without specular colour, or a
  // material without one, adds its diffuse term alone.
  struct Case {
    const char* what;
    const char* stem;
    int lights;
    double lightSpecular, materialSpecular;
  };
  const Case cases[] = {{"light without specular", "OneDirInf", 1, 0.0, 0.5},
                        {"material without specular", "OneDirInf", 1, 0.6, 0.0},
                        {"three lights without specular", "ManyDirInf", 3, 0.0, 0.5},
                        {"three lights, material without specular", "ManyDirInf", 3, 0.6, 0.0}};
  for (const Case& c : cases) {
    LightSet set{"", baseScene(), 0.0, c.stem};
    set.scene.front.specular = {c.materialSpecular, c.materialSpecular, c.materialSpecular, 1.0};
    for (int i = 0; i < c.lights; ++i) set.scene.lights[i] = light({0.0, 0.0, 1.0, 0.0}, 0.9, c.lightSpecular);
    LitPipe lp(set);
    lp.vertex({0.0, 0.0, -1.0}, {0.0, 0.0, 1.0});
    lp.vertex({0.0, 0.0, -1.0}, {0.0, 0.0, 1.5});
    pairNamed(c.stem).plain(lp.pipe.get(), 0, lp.count);
    expectLit(lp.lit(0), static_cast<float>(c.lights), 0.0f, c.what);
    expectLit(lp.lit(1), 1.5f * static_cast<float>(c.lights), 0.0f, c.what);
  }
}

TEST(SpecialisedLightingEdges, NoLightGivesEveryVertexTheBaseColour) {
  LightSet set{"", baseScene(), 0.0, "NoDiff"};
  LitPipe lp(set);
  for (const auto& [position, normal] : vertices()) lp.vertex(position, normal);
  warpfLightsNoDiff(lp.pipe.get(), 0, lp.count);
  for (int i = 0; i < lp.count; ++i) expectLit(lp.lit(i), 0.0f, 0.0f, "no light");
}

TEST(SpecialisedLightingEdges, ColoursAboveTheScaleAreNotClamped) {
  LightSet set{"", baseScene(), 0.0, "TwoDirInf"};
  set.scene.front.diffuse = {1.0, 1.0, 1.0, 1.0};
  set.scene.front.specular = {0.0, 0.0, 0.0, 1.0};
  set.scene.lights[0] = light({0.0, 0.0, 1.0, 0.0}, 1.0, 0.0);
  set.scene.lights[1] = light({0.0, 0.0, 1.0, 0.0}, 1.0, 0.0);
  LitPipe lp(set);
  lp.vertex({0.0, 0.0, -1.0}, {0.0, 0.0, 1.0});
  warpfLightsTwoDirInf(lp.pipe.get(), 0, 1);
  // Red: 0.09 x 256 base and twice the full diffuse 256.
  EXPECT_NEAR(lp.lit(0)[0], kBase[0] + 2 * 256.0f, 0.01);
}

// ---------------------------------------------------------------------------
// The lane widths. Every width the processor has lights each vertex of a run
// with the bits the vertex gets when the one-vertex loop lights it alone,
// over run lengths and starts that put each width's groups and the narrower
// loops' tails everywhere in a run, and over normals whose N.H lies above 1,
// below the table's first step, or is NaN or infinite.

constexpr LaneWidth kLaneWidths[] = {LaneWidth::One, LaneWidth::Four, LaneWidth::Eight};
const char* widthName(LaneWidth w) { return w == LaneWidth::One ? "one" : (w == LaneWidth::Four ? "four" : "eight"); }

// Run lengths and starts: shorter than a group of four, each tail length of
// the four- and eight-lane groups, and a long run.
constexpr int kRunLengths[] = {1, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 114};
constexpr int kRunStarts[] = {0, 1};
constexpr int kLongestRun = 1 + 114;

// What a vertex's normal is: unit length in some direction (the only kind
// whose colour the double-precision equation gives), the first light's half
// vector stretched (N.H above 1), a unit normal with N.H 0.002 that faces
// the first light (below the table's first step of 1/255), one facing away
// from the first light, the zero vector, or one with a NaN or infinite
// component of either sign.
enum class NormalKind { Unit, Stretched, LowHighlight, Away, Zero, NaN, NegativeNaN, Infinite, NegativeInfinite };
constexpr NormalKind kNormalCycle[] = {NormalKind::Unit,
                                       NormalKind::Stretched,
                                       NormalKind::Unit,
                                       NormalKind::LowHighlight,
                                       NormalKind::Unit,
                                       NormalKind::NaN,
                                       NormalKind::Away,
                                       NormalKind::Unit,
                                       NormalKind::Infinite,
                                       NormalKind::Zero,
                                       NormalKind::NegativeNaN,
                                       NormalKind::Unit,
                                       NormalKind::NegativeInfinite};

Vec scaled(const Vec& v, double s) { return {v[0] * s, v[1] * s, v[2] * s}; }
Vec sum(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
double dot3(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The object-space vectors of the pipe's first light: to the light, and its
// half vector; the viewer direction when there is no light.
struct FirstLight {
  Vec toLight, half;
};
FirstLight firstLight(const PipeState& p) {
  if (lightListEnds(p.firstLight)) {
    const Vec v{p.viewerDirection[0], p.viewerDirection[1], p.viewerDirection[2]};
    return {v, v};
  }
  const PipeLightRecord& l = p.lights[p.firstLight];
  return {zt::RefNormalised({l.lightVector[0], l.lightVector[1], l.lightVector[2]}),
          zt::RefNormalised({l.halfVector[0], l.halfVector[1], l.halfVector[2]})};
}

// Fills vertices 0 to kLongestRun - 1 of a pipe with the normal cycle;
// returns which of them are unit normals with their eye-space vertices.
std::vector<std::pair<bool, zt::RefVertex>> laneVertices(LitPipe& lp) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const FirstLight first = firstLight(*lp.pipe);
  // The unit vector in the plane of the light and its half vector that is
  // perpendicular to the half vector, towards the light.
  Vec across = sum(first.toLight, scaled(first.half, -dot3(first.toLight, first.half)));
  across = dot3(across, across) > 1e-12 ? zt::RefNormalised(across) : Vec{1.0, 0.0, 0.0};
  uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) & 0xFFFF) / 65535.0 * 2.0 - 1.0;
  };
  std::vector<std::pair<bool, zt::RefVertex>> out;
  for (int i = 0; i < kLongestRun; ++i) {
    const Vec position{next(), next(), next() - 2.0};
    const Vec unit = zt::RefNormalised({next(), next(), next() + 0.5});
    const NormalKind kind = kNormalCycle[i % std::size(kNormalCycle)];
    Vec n = unit;
    if (kind == NormalKind::Stretched) n = scaled(first.half, 1.3);
    if (kind == NormalKind::LowHighlight)
      n = sum(scaled(first.half, 0.002), scaled(across, std::sqrt(1.0 - 0.002 * 0.002)));
    if (kind == NormalKind::Away) n = scaled(first.toLight, -1.0);
    if (kind == NormalKind::Zero) n = {0.0, 0.0, 0.0};
    const zt::RefVertex eye = lp.vertex(position, n);
    float* normal = &lp.buffer->normal[0][i];
    float* normalZ = &lp.buffer->normal[2][i];
    if (kind == NormalKind::NaN) *normal = nan;
    if (kind == NormalKind::NegativeNaN) *normalZ = -nan;
    if (kind == NormalKind::Infinite) *normal = inf;
    if (kind == NormalKind::NegativeInfinite) *normalZ = -inf;
    out.push_back({kind == NormalKind::Unit, eye});
  }
  return out;
}

constexpr float kUnwritten = -4242.0f;  // the lit colours before a routine runs

void clearLitColours(PipeState& p) {
  for (auto& colour : p.litColorsFront)
    for (float& c : colour) c = kUnwritten;
}

// The bits of vertex v's lit colour.
std::array<uint32_t, 4> litBits(const LitPipe& lp, int v) {
  std::array<uint32_t, 4> b;
  std::memcpy(b.data(), lp.lit(v), sizeof b);
  return b;
}

// One case of the table: a light set and its current-colour routine (the
// general routine when `general`), with the pipe adjusted by `adjust`.
struct LaneCase {
  std::string name;
  LightSet set;
  bool general = false;
  void (*adjust)(LitPipe&) = nullptr;
  bool checkValues = true;  // the unit normals' colours against the equation
};

// Runs the case's routine on lp with the width: false when the processor
// lacks it.
bool lightWith(const LaneCase& c, LaneWidth width, LitPipe& lp, int first, int count) {
  if (c.general) return warpfStandardLightsWith(width, lp.pipe.get(), first, count);
  const bool ran = warpfLightsWith(width, pairNamed(c.set.routine).plain, lp.pipe.get(), first, count);
  EXPECT_TRUE(ran || !laneWidthAvailable(width)) << c.name << ": no such routine";
  return ran;
}

void expectLanesAgree(const LaneCase& c) {
  LitPipe alone(c.set);
  if (c.adjust != nullptr) c.adjust(alone);
  const std::vector<std::pair<bool, zt::RefVertex>> vertices = laneVertices(alone);
  clearLitColours(*alone.pipe);
  for (int v = 0; v < kLongestRun; ++v) ASSERT_TRUE(lightWith(c, LaneWidth::One, alone, v, 1)) << c.name;
  if (c.checkValues) {
    // The reference tolerance takes in a highlight dropped below the
    // specular epsilon and the table's interpolation; a vertex just below
    // the epsilon can miss both in full, which the second 0.2 allows for.
    const double tolerance = referenceTolerance(c.set.scene, RefFace::Front) + 0.2;
    for (int v = 0; v < kLongestRun; ++v) {
      if (!vertices[v].first || nearFacingEdge(c.set.scene, vertices[v].second)) continue;
      expectColour(alone.lit(v), zt::RefLightVertex(c.set.scene, vertices[v].second, RefFace::Front, zt::RefClamp::Off),
                   tolerance, c.name + " vertex " + std::to_string(v));
    }
  }
  LitPipe run(c.set);
  if (c.adjust != nullptr) c.adjust(run);
  laneVertices(run);
  for (const LaneWidth width : kLaneWidths) {
    if (!laneWidthAvailable(width)) continue;
    for (const int start : kRunStarts)
      for (const int length : kRunLengths) {
        if (start + length > kLongestRun) continue;
        clearLitColours(*run.pipe);
        ASSERT_TRUE(lightWith(c, width, run, start, length));
        const std::string what = c.name + ", " + widthName(width) + " lanes, run of " + std::to_string(length) +
                                 " from " + std::to_string(start) + ", vertex ";
        for (int v = start; v < start + length; ++v) EXPECT_EQ(litBits(run, v), litBits(alone, v)) << what << v;
        // Nothing outside the run is written.
        for (int v : {start - 1, start + length})
          if (v >= 0) {
            EXPECT_EQ(run.lit(v)[0], kUnwritten) << what << v;
          }
      }
  }
}

RefScene shininess(RefScene s, double k) {
  s.front.shininess = k;
  return s;
}
RefScene withoutLightSpecular(RefScene s) {
  for (zt::RefLight& l : s.lights) l.specular = {0.0, 0.0, 0.0, 1.0};
  return s;
}

RefScene mixedLights(bool local, double k) {
  RefScene scene = shininess(baseScene(local), k);
  for (int i = 0; i < MAX_LIGHTS; ++i)
    scene.lights[i] = light(i % 2 != 0 ? kPoints[i] : kDirections[i], 0.9 - 0.08 * i, 0.6 - 0.05 * i, 0.05 * i);
  return scene;
}

std::vector<LaneCase> laneCases() {
  std::vector<LaneCase> cases;
  // Every pair of the table with the current colour; only the directional
  // lights under an infinite viewer have lanes, the others must not care.
  for (const LightSet& set : lightSets()) cases.push_back({set.name, set});
  const RefScene one = withLights(baseScene(), kDirections, 1), two = withLights(baseScene(), kDirections, 2);
  const RefScene three = withLights(baseScene(), kDirections, 3), eight = withLights(baseScene(), kDirections, 8);
  // Shininess 0.5 (a specular epsilon of 2^-16, so that N.H below 1/255
  // counts), 0 (epsilon 0: any positive N.H counts) and 100 (an epsilon
  // near 1).
  for (const double k : {0.5, 0.0, 100.0}) {
    // The tolerance covers the table's steps up to shininess 20; with
    // shininess 0 the routines drop the highlight where N.H is not above 0,
    // which the equation takes as 0^0 = 1 (as worked by hand above).
    const bool values = k > 0.0 && k <= 20.0;
    const std::string suffix = " shininess " + std::to_string(k);
    cases.push_back({"OneDirectional" + suffix, {"", shininess(one, k), 0.0, "OneDirInf"}, false, nullptr, values});
    cases.push_back({"TwoDirectional" + suffix, {"", shininess(two, k), 25.0, "TwoDirInf"}, false, nullptr, values});
    cases.push_back(
        {"ThreeDirectional" + suffix, {"", shininess(three, k), 0.0, "ManyDirInf"}, false, nullptr, values});
    cases.push_back(
        {"EightDirectional" + suffix, {"", shininess(eight, k), 40.0, "ManyDirInf"}, false, nullptr, values});
  }
  // Lights without specular colour: a highlight counts only for N.H above 1.
  cases.push_back({"OneDirectionalWithoutSpecular", {"", withoutLightSpecular(one), 0.0, "OneDirInf"}});
  cases.push_back({"TwoDirectionalWithoutSpecular", {"", withoutLightSpecular(two), 0.0, "TwoDirInf"}});
  cases.push_back({"ThreeDirectionalWithoutSpecular", {"", withoutLightSpecular(three), 0.0, "ManyDirInf"}});
  // The Many routine with a single light.
  cases.push_back({"ManyRoutineOneLight", {"", one, 0.0, "ManyDirInf"}});
  // The general routine over the table's sets and over eight lights of
  // every kind, infinite and local viewer, model and eye space (whose
  // colours the equation is not asked for: the light records are adjusted
  // behind its back).
  for (const LightSet& set : lightSets()) cases.push_back({std::string("General") + set.name, set, true});
  for (const bool local : {false, true})
    for (const double k : {12.0, 0.0, 0.5}) {
      const std::string what = std::string(local ? "Local" : "Infinite") + " shininess " + std::to_string(k);
      const LightSet set{"", mixedLights(local, k), 30.0, "ManyPntLcl"};
      cases.push_back({"GeneralMixedKinds " + what, set, true, generalKinds, false});
      cases.push_back({"GeneralMixedKindsEyeSpace " + what, set, true, generalKindsInEyeSpace, false});
    }
  return cases;
}

TEST(LightingLanes, EveryWidthGivesEachVertexOfARunTheBitsItGetsAlone) {
  for (const LaneCase& c : laneCases()) expectLanesAgree(c);
}

TEST(LightingLanes, EveryBuildHasTheOneVertexLoopAndNamesItsWidest) {
  EXPECT_TRUE(laneWidthAvailable(LaneWidth::One));
  EXPECT_TRUE(laneWidthAvailable(widestLanes()));
  if (laneWidthAvailable(LaneWidth::Eight)) {
    EXPECT_EQ(widestLanes(), LaneWidth::Eight);
  }
}

TEST(LightingLanes, AWidthTheProcessorLacksLightsNothing) {
  for (const LaneWidth width : kLaneWidths) {
    if (laneWidthAvailable(width)) continue;
    LitPipe lp(lightSets()[1]);
    laneVertices(lp);
    clearLitColours(*lp.pipe);
    EXPECT_FALSE(warpfStandardLightsWith(width, lp.pipe.get(), 0, 16)) << widthName(width);
    EXPECT_FALSE(warpfLightsWith(width, &warpfLightsOneDirInf, lp.pipe.get(), 0, 16)) << widthName(width);
    EXPECT_EQ(lp.lit(0)[0], kUnwritten) << widthName(width);
  }
}

// ---------------------------------------------------------------------------
// The set-up and the choice of routine on a context of its own: the lights'
// GL state and lighting-space vectors as glLight and the lighting-space
// set-up leave them, then the set-up that validation runs.

class LightRoutineChoice : public ::testing::Test {
 public:
  void SetUp() override {
    GLLightingState& s = gc->lighting;
    for (int k = 0; k < 4; ++k) s.model.ambient[k] = k < 3 ? 0.2f : 1.0f;
    for (int i = 0; i < MAX_LIGHTS; ++i) {
      GLLightRecord& l = s.lights[i];
      const float one = i == 0 ? 1.0f : 0.0f;
      for (int k = 0; k < 4; ++k) {
        l.ambient[k] = k < 3 ? 0.0f : 1.0f;
        l.diffuse[k] = l.specular[k] = k < 3 ? one : 1.0f;
      }
      directional(i, 0.0f, 0.0f, 1.0f);
      l.spotCutoff = 180.0f;
      l.constantAttenuation = 1.0f;
      l.linearAttenuation = l.quadraticAttenuation = 0.0f;
    }
    setup.viewerPosition[3] = 1.0f;
    setup.viewerDirection[2] = 1.0f;
    gc->prepared.modelViewScale = 1.0f;
  }

  // Light i shining from the unit direction (x, y, z), or placed at a point,
  // as the lighting space set-up leaves its vectors.
  void directional(int i, float x, float y, float z) {
    GLLightRecord& l = gc->lighting.lights[i];
    const float p[4] = {x, y, z, 0.0f};
    for (int k = 0; k < 4; ++k) l.position[k] = p[k];
    for (int k = 0; k < 3; ++k) l.lightVector[k] = p[k];
  }
  void positional(int i, float x, float y, float z) {
    directional(i, x, y, z);
    gc->lighting.lights[i].position[3] = 1.0f;
  }
  void enable(int i, bool on = true) { gc->enable.light[i] = on ? 1 : 0; }
  GLLightRecord& light(int i) { return gc->lighting.lights[i]; }

  // The stem of the pair installed, or "general".
  std::string chosen() {
    warpfSetupLightPipeSupervisor(gc.get());
    const StageRoutineTable& t = gc->stageRoutines;
    if (t.lights == &warpfStandardLights && t.lightsColors == &warpfStandardLightsColorsIn) return "general";
    for (const LightRoutinePair& pair : LightRoutineSelection)
      if (t.lights == pair.plain && t.lightsColors == pair.colorsIn) return pair.stem;
    return "mismatched pair";
  }

  std::unique_ptr<GLContext> gc = std::make_unique<GLContext>();
  LightingSetup& setup = gc->lightingSetup;
};

TEST_F(LightRoutineChoice, EachLightSetGetsItsPair) {
  struct Case {
    const char* what;
    void (*arrange)(LightRoutineChoice* t);
    const char* routine;
  };
  const Case cases[] = {
      {"no light", [](LightRoutineChoice*) {}, "NoDiff"},
      {"one directional", [](LightRoutineChoice* t) { t->enable(0); }, "OneDirInf"},
      {"one directional, local viewer",
       [](LightRoutineChoice* t) {
         t->enable(0);
         t->gc->lighting.model.localViewer = 1;
       },
       "OneDirLcl"},
      {"one directional spot light",
       [](LightRoutineChoice* t) {
         t->enable(0);
         t->light(0).spotCutoff = 90.0f;
       },
       "general"},
      {"one directional, non-uniform scale",
       [](LightRoutineChoice* t) {
         t->enable(0);
         t->gc->prepared.modelViewScale = 0.0f;
       },
       "general"},
      {"one directional with linear attenuation",
       [](LightRoutineChoice* t) {
         t->enable(0);
         t->light(0).linearAttenuation = 0.5f;
       },
       "OneDirInf"},
      {"one directional with constant attenuation 2",
       [](LightRoutineChoice* t) {
         t->enable(0);
         t->light(0).constantAttenuation = 2.0f;
       },
       "OneDirInf"},
      {"one positional",
       [](LightRoutineChoice* t) {
         t->enable(3);
         t->positional(3, 1, 2, 3);
       },
       "OnePntInf"},
      {"one positional, local viewer",
       [](LightRoutineChoice* t) {
         t->enable(3);
         t->positional(3, 1, 2, 3);
         t->gc->lighting.model.localViewer = 1;
       },
       "OnePntLcl"},
      {"one positional with constant attenuation 2",
       [](LightRoutineChoice* t) {
         t->enable(0);
         t->positional(0, 1, 2, 3);
         t->light(0).constantAttenuation = 2.0f;
       },
       "general"},
      {"one positional with linear attenuation",
       [](LightRoutineChoice* t) {
         t->enable(0);
         t->positional(0, 1, 2, 3);
         t->light(0).linearAttenuation = 0.25f;
       },
       "general"},
      {"one positional with quadratic attenuation",
       [](LightRoutineChoice* t) {
         t->enable(0);
         t->positional(0, 1, 2, 3);
         t->light(0).quadraticAttenuation = 0.25f;
       },
       "general"},
      {"one positional spot light",
       [](LightRoutineChoice* t) {
         t->enable(0);
         t->positional(0, 1, 2, 3);
         t->light(0).spotCutoff = 45.0f;
       },
       "general"},
      {"one directional and one positional",
       [](LightRoutineChoice* t) {
         t->enable(0);
         t->enable(1);
         t->positional(1, 1, 2, 3);
       },
       "general"},
      {"two directional",
       [](LightRoutineChoice* t) {
         t->enable(2);
         t->enable(5);
       },
       "TwoDirInf"},
      {"two positional",
       [](LightRoutineChoice* t) {
         t->enable(0), t->enable(7);
         t->positional(0, 1, 2, 3), t->positional(7, -1, 2, 3);
       },
       "TwoPntInf"},
      {"two directional, local viewer",
       [](LightRoutineChoice* t) {
         t->enable(0), t->enable(1);
         t->gc->lighting.model.localViewer = 1;
       },
       "ManyDirLcl"},
      {"two positional, local viewer",
       [](LightRoutineChoice* t) {
         t->enable(0), t->enable(1);
         t->positional(0, 1, 2, 3), t->positional(1, -1, 2, 3);
         t->gc->lighting.model.localViewer = 1;
       },
       "ManyPntLcl"},
      {"three directional",
       [](LightRoutineChoice* t) {
         for (int i : {1, 4, 6}) t->enable(i);
       },
       "ManyDirInf"},
      {"eight positional",
       [](LightRoutineChoice* t) {
         for (int i = 0; i < MAX_LIGHTS; ++i) t->enable(i), t->positional(i, 1.0f * i, 1, 1);
       },
       "ManyPntInf"},
      {"eight directional, local viewer",
       [](LightRoutineChoice* t) {
         for (int i = 0; i < MAX_LIGHTS; ++i) t->enable(i);
         t->gc->lighting.model.localViewer = 1;
       },
       "ManyDirLcl"},
      {"eight positional, one of them a spot light",
       [](LightRoutineChoice* t) {
         for (int i = 0; i < MAX_LIGHTS; ++i) t->enable(i), t->positional(i, 1.0f * i, 1, 1);
         t->light(6).spotCutoff = 30.0f;
       },
       "general"},
  };
  for (const Case& c : cases) {
    SetUp();
    gc->enable = GLEnableState{};
    gc->lighting.model.localViewer = 0;
    c.arrange(this);
    EXPECT_EQ(chosen(), c.routine) << c.what;
  }
}

// Every change of the light set that validation sees chooses again.
TEST_F(LightRoutineChoice, ChangingTheSetChoosesAgain) {
  enable(0);
  EXPECT_EQ(chosen(), "OneDirInf");
  light(0).spotCutoff = 60.0f;
  EXPECT_EQ(chosen(), "general");
  light(0).spotCutoff = 180.0f;
  EXPECT_EQ(chosen(), "OneDirInf");
  enable(3);
  EXPECT_EQ(chosen(), "TwoDirInf");
  gc->lighting.model.localViewer = 1;
  EXPECT_EQ(chosen(), "ManyDirLcl");
  gc->prepared.modelViewScale = 0.0f;
  EXPECT_EQ(chosen(), "general");
  gc->prepared.modelViewScale = 2.0f;
  enable(0, false);
  EXPECT_EQ(chosen(), "OneDirLcl");
  enable(3, false);
  EXPECT_EQ(chosen(), "NoDiff");
}

// The light list in light-number order, the kinds, the reciprocal constant
// attenuation and the ambient sum.
TEST_F(LightRoutineChoice, SetupLinksTheEnabledLightsAndSumsTheirAmbient) {
  for (int i : {1, 4, 6}) enable(i);
  light(1).ambient[0] = 0.25f;
  light(4).ambient[1] = 0.5f;
  light(6).ambient[2] = 0.125f;
  light(0).ambient[0] = 1.0f;  // disabled: not summed
  positional(4, 1, 1, 1);
  light(4).constantAttenuation = 4.0f;
  positional(6, 1, 1, 1);
  light(6).quadraticAttenuation = 1.0f;
  light(6).spotCutoff = 10.0f;
  light(1).linearAttenuation = 3.0f;  // directional: ignored
  chosen();

  EXPECT_EQ(setup.firstLight, 1u);
  EXPECT_EQ(light(1).nextLight, 4u);
  EXPECT_EQ(light(4).nextLight, 6u);
  EXPECT_EQ(light(6).nextLight, LIGHT_LIST_END);
  for (int i : {0, 2, 3, 5, 7}) EXPECT_EQ(light(i).nextLight, LIGHT_LIST_END) << "light " << i;
  EXPECT_EQ(setup.enabledLightCount, 3);
  EXPECT_EQ(light(1).kindFlags, LIGHT_KIND_DIRECTIONAL);
  EXPECT_EQ(light(4).kindFlags, LIGHT_KIND_CONSTANT_ONLY);
  EXPECT_FLOAT_EQ(light(4).reciprocalConstantAttenuation, 0.25f);
  EXPECT_EQ(light(6).kindFlags, LIGHT_KIND_ATTENUATED | LIGHT_KIND_SPOT);
  EXPECT_FLOAT_EQ(light(6).reciprocalConstantAttenuation, 1.0f);
  for (int i : {1, 4, 6}) EXPECT_FLOAT_EQ(light(i).constantSpotFactor, 1.0f);
  EXPECT_FLOAT_EQ(setup.ambientSum[0], 0.45f);
  EXPECT_FLOAT_EQ(setup.ambientSum[1], 0.7f);
  EXPECT_FLOAT_EQ(setup.ambientSum[2], 0.325f);
}

TEST_F(LightRoutineChoice, HalfVectorsOfDirectionalLightsUnderAnInfiniteViewer) {
  const float r = 1.0f / std::sqrt(2.0f);
  struct Case {
    const char* what;
    float light[3];
    float half[3];
  };
  const Case cases[] = {
      {"along the viewer", {0, 0, 1}, {0, 0, 1}},
      {"at right angles", {1, 0, 0}, {r, 0, r}},
      {"at 45 degrees", {0, r, r}, {0, 0.38268343f, 0.92387953f}},
      // Exactly against the viewer: 0.001 x (viewer x (1, 0, 0)).
      {"against the viewer", {0, 0, -1}, {0, 0.001f, 0}},
  };
  enable(0);
  for (const Case& c : cases) {
    directional(0, c.light[0], c.light[1], c.light[2]);
    chosen();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(light(0).halfVector[k], c.half[k], 1e-6) << c.what << " " << k;
  }
  // A viewer along +x takes (0, 0, 1) for the cross product.
  setup.viewerDirection[0] = 1.0f, setup.viewerDirection[2] = 0.0f;
  directional(0, -1, 0, 0);
  chosen();
  EXPECT_NEAR(light(0).halfVector[0], 0.0f, 1e-9);
  EXPECT_NEAR(light(0).halfVector[1], -0.001f, 1e-9);
  EXPECT_NEAR(light(0).halfVector[2], 0.0f, 1e-9);
  // A local viewer, or a light without diffuse and specular colour, leaves
  // the half vector as it was.
  light(0).halfVector[0] = 7.0f;
  gc->lighting.model.localViewer = 1;
  chosen();
  EXPECT_EQ(light(0).halfVector[0], 7.0f);
  gc->lighting.model.localViewer = 0;
  for (int k = 0; k < 3; ++k) light(0).diffuse[k] = light(0).specular[k] = 0.0f;
  chosen();
  EXPECT_EQ(light(0).halfVector[0], 7.0f);
}

}  // namespace
