// The double-precision lighting equation of the test support, checked on
// scenes small enough to light by hand; the lighting routines' tests trust it
// everywhere else.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "lighting_reference.h"

namespace {

using zt::RefClamp;
using zt::RefColour;
using zt::RefFace;
using zt::RefLightVertex;
using zt::RefScene;

constexpr double kExact = 1e-12;

RefScene oneLight() {
  RefScene s = zt::RefDefaultScene();
  s.lights[0].enabled = true;
  return s;
}

void expectGrey(const RefColour& c, double value, double alpha = 1.0) {
  EXPECT_NEAR(c.r, value, kExact);
  EXPECT_NEAR(c.g, value, kExact);
  EXPECT_NEAR(c.b, value, kExact);
  EXPECT_NEAR(c.a, alpha, kExact);
}

TEST(LightingReference, NoLightGivesEmissionPlusModelAmbientAndDiffuseAlpha) {
  RefScene s = zt::RefDefaultScene();
  s.front.emission = {0.1, 0.1, 0.1, 1.0};
  s.front.diffuse.a = 0.25;
  // 0.1 + 0.2 x 0.2.
  expectGrey(RefLightVertex(s, {}), 0.14, 0.25);
}

TEST(LightingReference, DirectionalLightHeadOnSumsEveryTermAndClamps) {
  RefScene s = oneLight();
  s.front.specular = {0.5, 0.5, 0.5, 1.0};
  s.front.shininess = 10.0;
  // 0.04 ambient + 0.8 diffuse + 0.5 specular: above 1 before clamping.
  expectGrey(RefLightVertex(s, {}, RefFace::Front, RefClamp::Off), 1.34);
  expectGrey(RefLightVertex(s, {}), 1.0);
}

TEST(LightingReference, DirectionalLightAt45DegreesUsesTheHalfVector) {
  RefScene s = oneLight();
  s.lights[0].position = {1.0, 0.0, 1.0, 0.0};
  s.front.diffuse = {0.5, 0.5, 0.5, 1.0};
  s.front.specular = {0.25, 0.25, 0.25, 1.0};
  s.front.shininess = 2.0;
  // N.L = cos 45; the half vector lies at 22.5 degrees from the normal.
  const double c = std::cos(std::numbers::pi / 8.0);
  expectGrey(RefLightVertex(s, {}), 0.04 + 0.5 / std::sqrt(2.0) + 0.25 * c * c);
}

TEST(LightingReference, PositionalLightIsAttenuatedByItsDistance) {
  RefScene s = oneLight();
  s.lights[0].position = {0.0, 0.0, 0.0, 1.0};
  s.lights[0].ambient = {0.3, 0.3, 0.3, 1.0};
  s.lights[0].linearAttenuation = 0.5;
  s.lights[0].quadraticAttenuation = 0.25;
  s.front.diffuse = {0.6, 0.6, 0.6, 1.0};
  s.model.localViewer = true;
  // Distance 2: attenuation 1 / (1 + 0.5 x 2 + 0.25 x 4) = 1/3 of
  // 0.2 x 0.3 ambient + 0.6 diffuse, beside the unattenuated 0.04.
  expectGrey(RefLightVertex(s, {{0.0, 0.0, -2.0}, {0.0, 0.0, 1.0}}), 0.04 + (0.06 + 0.6) / 3.0);
}

TEST(LightingReference, SpotLightInsideAndOutsideItsCone) {
  RefScene s = oneLight();
  s.lights[0].position = {0.0, 0.0, 0.0, 1.0};
  s.lights[0].spotDirection = {0.0, 0.0, -2.0};
  s.lights[0].spotCutoff = 30.0;
  s.lights[0].spotExponent = 2.0;
  s.front.diffuse = {0.5, 0.5, 0.5, 1.0};
  // 45 degrees off the axis: outside the cone, only the model ambient.
  expectGrey(RefLightVertex(s, {{1.0, 0.0, -1.0}, {0.0, 0.0, 1.0}}), 0.04);
  // cos = 2 / sqrt(4.25) from the axis, and the same N.L; spot = cos^2 = 16/17.
  const double c = 2.0 / std::sqrt(4.25);
  expectGrey(RefLightVertex(s, {{0.5, 0.0, -2.0}, {0.0, 0.0, 1.0}}), 0.04 + 16.0 / 17.0 * 0.5 * c);
}

TEST(LightingReference, LocalViewerMovesTheHighlight) {
  RefScene s = oneLight();
  s.model.ambient = {0.0, 0.0, 0.0, 1.0};
  s.front.ambient = {0.0, 0.0, 0.0, 1.0};
  s.front.diffuse = {0.0, 0.0, 0.0, 1.0};
  s.front.specular = {1.0, 1.0, 1.0, 1.0};
  s.front.shininess = 4.0;
  const zt::RefVertex v{{1.0, 0.0, -1.0}, {0.0, 0.0, 1.0}};
  expectGrey(RefLightVertex(s, v), 1.0);
  // The eye lies 45 degrees off the normal: the half vector at 22.5.
  s.model.localViewer = true;
  expectGrey(RefLightVertex(s, v), std::pow(std::cos(std::numbers::pi / 8.0), 4.0));
}

TEST(LightingReference, TwoSidedBackFaceUsesTheBackMaterialAndFlippedNormal) {
  RefScene s = oneLight();
  s.back.emission = {0.3, 0.3, 0.3, 1.0};
  s.back.ambient = {0.5, 0.5, 0.5, 1.0};
  s.back.diffuse.a = 0.5;
  // Front: 0.04 + 0.8. The back side faces away from the light.
  expectGrey(RefLightVertex(s, {}, RefFace::Back), 0.84);
  s.model.twoSide = true;
  expectGrey(RefLightVertex(s, {}, RefFace::Front), 0.84);
  expectGrey(RefLightVertex(s, {}, RefFace::Back), 0.3 + 0.5 * 0.2, 0.5);
}

TEST(LightingReference, EyeSpaceHelpersUnderANonUniformScale) {
  // glTranslate(1, 2, 3) then glScale(2, 1, 1), in column order.
  const double m[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  const auto p = zt::RefEyePoint(m, {1.0, 1.0, 1.0});
  EXPECT_DOUBLE_EQ(p[0], 3.0);
  EXPECT_DOUBLE_EQ(p[1], 3.0);
  EXPECT_DOUBLE_EQ(p[2], 4.0);
  const auto n = zt::RefEyeNormal(m, {1.0, 1.0, 0.0});
  EXPECT_DOUBLE_EQ(n[0], 0.5);
  EXPECT_DOUBLE_EQ(n[1], 1.0);
  EXPECT_DOUBLE_EQ(n[2], 0.0);
  const auto d = zt::RefEyeDirection(m, {1.0, 1.0, 0.0});
  EXPECT_DOUBLE_EQ(d[0], 2.0);
  EXPECT_DOUBLE_EQ(d[1], 1.0);
}

}  // namespace
