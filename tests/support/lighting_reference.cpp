/*
 * Computes a vertex's lit colour by starting from emission and scene ambient, adding the
 * contribution of each enabled light, and clamping only the finished sum. RefLightVertex applies
 * no matrix, so object-space data goes through RefEyePoint, RefEyeDirection or RefEyeNormal first.
 * RefDefaultScene gives a starting scene for callers to alter. Nothing is kept between calls:
 * results depend on the arguments alone.
 */
#include "lighting_reference.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zt {
namespace {

using Vec = std::array<double, 3>;

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec neg(const Vec& a) { return {-a[0], -a[1], -a[2]}; }

// u (.) v of the lighting equation: the dot product, never below zero.
double clampedDot(const Vec& a, const Vec& b) { return std::max(dot(a, b), 0.0); }

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

}  // namespace

// A zero vector comes back unchanged instead of dividing 0 by 0. That can happen below when a
// local viewer's vertex is at the origin, or when the light and eye directions cancel out.
Vec RefNormalised(const Vec& v) {
  const double length = std::sqrt(dot(v, v));
  if (length == 0.0) return v;
  return {v[0] / length, v[1] / length, v[2] / length};
}

// Whatever is not set here comes from RefLight's member initialisers.
RefLight RefDefaultLight(int number) {
  RefLight light;
  if (number == 0) {
    light.diffuse = {1.0, 1.0, 1.0, 1.0};
    light.specular = {1.0, 1.0, 1.0, 1.0};
  }
  return light;
}

RefScene RefDefaultScene() {
  RefScene scene;
  for (int i = 0; i < 8; ++i) scene.lights[i] = RefDefaultLight(i);
  return scene;
}

RefColour RefLightVertex(const RefScene& scene, const RefVertex& vertex, RefFace face, RefClamp clamp) {
  const bool back = scene.model.twoSide && face == RefFace::Back;
  const RefMaterial& m = back ? scene.back : scene.front;
  const Vec n = back ? neg(vertex.normal) : vertex.normal;
  const Vec& v = vertex.position;

  // Direction from the vertex towards the viewer: the eye at the origin, or
  // the +z axis for an infinite viewer.
  const Vec toEye = scene.model.localViewer ? RefNormalised(neg(v)) : Vec{0.0, 0.0, 1.0};

  // This part needs no light: with the default material and model it is 0 + 0.2 * 0.2 = 0.04 per
  // channel.
  double r = m.emission.r + m.ambient.r * scene.model.ambient.r;
  double g = m.emission.g + m.ambient.g * scene.model.ambient.g;
  double b = m.emission.b + m.ambient.b * scene.model.ambient.b;

  for (const RefLight& light : scene.lights) {
    if (!light.enabled) continue;
    // A directional light has no distance, so its attenuation stays 1.
    const bool positional = light.position[3] != 0.0;
    Vec toLight;
    double attenuation = 1.0;
    if (positional) {
      const double w = light.position[3];
      // Homogeneous division: position (2, 4, 6, 2) is the point (1, 2, 3).
      const Vec p{light.position[0] / w, light.position[1] / w, light.position[2] / w};
      const Vec d = sub(p, v);
      const double distance = std::sqrt(dot(d, d));
      // Uses the true distance, so it is taken before d is normalised. Factors 1, 0.5 and 0.25 at
      // distance 2 give 1 / (1 + 1 + 1), a third.
      attenuation = 1.0 / (light.constantAttenuation + light.linearAttenuation * distance +
                           light.quadraticAttenuation * distance * distance);
      toLight = RefNormalised(d);
    } else {
      toLight = RefNormalised({light.position[0], light.position[1], light.position[2]});
    }

    double spot = 1.0;
    // 180 must skip this block: its cosine of -1 would admit every direction, but a non-zero
    // exponent would still dim light away from the axis.
    if (light.spotCutoff != 180.0) {
      // toLight is negated to run from the light to the vertex. A larger cosine is a smaller
      // angle: with cutoff 60 the limit is 0.5, so a vertex 45 degrees off axis passes at about
      // 0.707, and exponent 2 makes spot 0.5.
      const double cosine = dot(neg(toLight), RefNormalised(light.spotDirection));
      const double cutoff = std::cos(light.spotCutoff * std::numbers::pi / 180.0);
      spot = cosine >= cutoff ? std::pow(std::max(cosine, 0.0), light.spotExponent) : 0.0;
    }

    const double nl = clampedDot(n, toLight);
    const Vec h = RefNormalised(add(toLight, toEye));
    // A surface turned away from the light gets no highlight. The test is needed because shininess
    // 0 would otherwise give 1, even for a zero dot product.
    const double highlight = nl != 0.0 ? std::pow(clampedDot(n, h), m.shininess) : 0.0;
    const double k = attenuation * spot;

    // The ambient term is not scaled by nl, so it also reaches surfaces facing away, though
    // attenuation and spot still reduce it.
    r += k * (m.ambient.r * light.ambient.r + nl * m.diffuse.r * light.diffuse.r +
              highlight * m.specular.r * light.specular.r);
    g += k * (m.ambient.g * light.ambient.g + nl * m.diffuse.g * light.diffuse.g +
              highlight * m.specular.g * light.specular.g);
    b += k * (m.ambient.b * light.ambient.b + nl * m.diffuse.b * light.diffuse.b +
              highlight * m.specular.b * light.specular.b);
  }

  // Alpha is the material's diffuse alpha alone; lights do not change it.
  RefColour c{r, g, b, m.diffuse.a};
  if (clamp == RefClamp::On) c = {clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a)};
  return c;
}

// Element m[4 * column + row], so the translation is in m[12] to m[14]. The resulting w must not
// be zero.
Vec RefEyePoint(const double (&m)[16], const Vec& p) {
  const double x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
  const double y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
  const double z = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
  const double w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
  return {x / w, y / w, z / w};
}

// Leaves out the translation and the division by w, which apply to points only.
Vec RefEyeDirection(const double (&m)[16], const Vec& d) {
  return {m[0] * d[0] + m[4] * d[1] + m[8] * d[2], m[1] * d[0] + m[5] * d[1] + m[9] * d[2],
          m[2] * d[0] + m[6] * d[1] + m[10] * d[2]};
}

Vec RefEyeNormal(const double (&m)[16], const Vec& n) {
  // The upper 3x3 as rows a, and its cofactors c. The inverse is the
  // transposed cofactor matrix over the determinant, so the inverse's
  // transpose, which carries normals, is the cofactor matrix itself over it.
  const double a00 = m[0], a01 = m[4], a02 = m[8];
  const double a10 = m[1], a11 = m[5], a12 = m[9];
  const double a20 = m[2], a21 = m[6], a22 = m[10];
  // The cofactor signs are folded into the order of each subtraction, so no separate minus
  // appears.
  const double c00 = a11 * a22 - a12 * a21, c01 = a12 * a20 - a10 * a22, c02 = a10 * a21 - a11 * a20;
  const double c10 = a02 * a21 - a01 * a22, c11 = a00 * a22 - a02 * a20, c12 = a01 * a20 - a00 * a21;
  const double c20 = a01 * a12 - a02 * a11, c21 = a02 * a10 - a00 * a12, c22 = a00 * a11 - a01 * a10;
  // Expanded along the first row; the upper 3x3 must be invertible. Scaling x by 2 gives det 2,
  // c00 1 and c11 2, so normal (1, 1, 0) becomes (0.5, 1, 0).
  const double det = a00 * c00 + a01 * c01 + a02 * c02;
  return {(c00 * n[0] + c01 * n[1] + c02 * n[2]) / det, (c10 * n[0] + c11 * n[1] + c12 * n[2]) / det,
          (c20 * n[0] + c21 * n[1] + c22 * n[2]) / det};
}

}  // namespace zt
