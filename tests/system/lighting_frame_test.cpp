// Lit scenes drawn on the simulated machine compared pixel by pixel with the
// same GL call script on Mesa's OSMesa: one light and eight lights over a
// hemisphere, a spot light over a plane, a local viewer's highlights, colour
// material, and two-sided lighting with equal and with different materials.
// Pixels are compared away from primitive edges (every pixel within two of it
// has nearly its colour in the reference), within 8 of 255 per component.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/support/frame_compare.h"
#include "tests/support/frame_threads.h"
#include "tests/support/gl_frame.h"
#include "tests/support/scene_against_reference.h"

namespace {

using frametest::Frame;
using frametest::Gl;
using frametest::Script;

constexpr int kWidth = 96, kHeight = 72;
constexpr float kCentreX = 48, kCentreY = 36, kRadius = 32;

// Window coordinates, with room in depth for the hemisphere.
void ortho(const Gl& gl) { frametest::windowOrtho(gl, kWidth, kHeight, -100, 100); }

class LightingFrame : public frametest::FrameThreads {};

void compare(const char* name, const Script& script) {
  frametest::expectDrawnLikeReference(
      name, script, {.width = kWidth, .height = kHeight, .comparison = {.minCompared = kWidth * kHeight / 4}});
}

void light(const Gl& gl, GLenum l, std::array<float, 4> position, std::array<float, 4> diffuse,
           std::array<float, 4> specular) {
  gl.Enable(l);
  gl.Lightfv(l, GL_POSITION, position.data());
  gl.Lightfv(l, GL_DIFFUSE, diffuse.data());
  gl.Lightfv(l, GL_SPECULAR, specular.data());
}

void material(const Gl& gl, GLenum face, std::array<float, 4> diffuse, std::array<float, 4> specular, float shininess) {
  gl.Materialfv(face, GL_DIFFUSE, diffuse.data());
  gl.Materialfv(face, GL_SPECULAR, specular.data());
  gl.Materialf(face, GL_SHININESS, shininess);
}

// A hemisphere facing the viewer as triangle strips, with its unit normals;
// `colours` gives each vertex a colour of its own as well.
void hemisphere(const Gl& gl, bool colours = false) {
  constexpr int kRings = 10, kSegments = 16;
  for (int r = 0; r < kRings; ++r) {
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int s = 0; s <= kSegments; ++s) {
      for (int k = 1; k >= 0; --k) {
        const float polar = 1.5f * (r + k) / kRings;  // radians from the pole, short of the rim
        const float around = 6.2831853f * s / kSegments;
        const float nx = std::sin(polar) * std::cos(around), ny = std::sin(polar) * std::sin(around),
                    nz = std::cos(polar);
        if (colours) gl.Color3f(0.5f + 0.5f * nx, 0.5f + 0.5f * ny, nz);
        gl.Normal3f(nx, ny, nz);
        gl.Vertex3f(kCentreX + kRadius * nx, kCentreY + kRadius * ny, kRadius * nz);
      }
    }
    gl.End();
  }
}

// A plane over the whole window facing the viewer, as a grid of strips.
void plane(const Gl& gl) {
  constexpr int kColumns = 24, kRows = 18;
  gl.Normal3f(0, 0, 1);
  for (int j = 0; j < kRows; ++j) {
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int i = 0; i <= kColumns; ++i) {
      const float x = float(kWidth) * i / kColumns;
      gl.Vertex3f(x, float(kHeight) * (j + 1) / kRows, 0);
      gl.Vertex3f(x, float(kHeight) * j / kRows, 0);
    }
    gl.End();
  }
}

TEST_P(LightingFrame, OneDirectionalLight) {
  compare("one light", [](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_LIGHTING);
    light(gl, GL_LIGHT0, {0.4f, 0.5f, 1.0f, 0.0f}, {0.9f, 0.8f, 0.7f, 1.0f}, {0.6f, 0.6f, 0.6f, 1.0f});
    material(gl, GL_FRONT, {0.7f, 0.4f, 0.3f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}, 12.0f);
    hemisphere(gl);
  });
}

TEST_P(LightingFrame, EightLightsOfEveryKind) {
  compare("eight lights", [](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_LIGHTING);
    const float model[4] = {0.05f, 0.05f, 0.05f, 1.0f};
    gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, model);
    for (int i = 0; i < 8; ++i) {
      const float a = 6.2831853f * i / 8;
      const bool positional = i % 2 == 1;
      const std::array<float, 4> p =
          positional ? std::array<float, 4>{kCentreX + 60 * std::cos(a), kCentreY + 60 * std::sin(a), 50, 1}
                     : std::array<float, 4>{std::cos(a), std::sin(a), 0.8f, 0};
      light(gl, GL_LIGHT0 + i, p, {0.12f + 0.02f * i, 0.2f - 0.015f * i, 0.1f, 1.0f}, {0.1f, 0.1f, 0.1f, 1.0f});
      if (i == 3) gl.Lightf(GL_LIGHT3, GL_LINEAR_ATTENUATION, 0.01f);
      if (i == 5) gl.Lightf(GL_LIGHT5, GL_CONSTANT_ATTENUATION, 0.5f);
    }
    material(gl, GL_FRONT, {1.0f, 1.0f, 1.0f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f}, 6.0f);
    hemisphere(gl);
  });
}

TEST_P(LightingFrame, SpotLightOverAPlane) {
  compare("spot", [](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_LIGHTING);
    light(gl, GL_LIGHT0, {kCentreX, kCentreY, 60, 1}, {1.0f, 0.9f, 0.6f, 1.0f}, {0, 0, 0, 1});
    const float down[3] = {0.2f, 0.1f, -1.0f};
    gl.Lightfv(GL_LIGHT0, GL_SPOT_DIRECTION, down);
    gl.Lightf(GL_LIGHT0, GL_SPOT_CUTOFF, 35.0f);
    gl.Lightf(GL_LIGHT0, GL_SPOT_EXPONENT, 6.0f);
    gl.Lightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 0.0002f);
    material(gl, GL_FRONT, {0.9f, 0.9f, 0.9f, 1.0f}, {0, 0, 0, 1}, 0.0f);
    plane(gl);
  });
}

TEST_P(LightingFrame, LocalViewerHighlights) {
  compare("local viewer", [](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_LIGHTING);
    gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    light(gl, GL_LIGHT0, {kCentreX + 40, kCentreY + 30, 80, 1}, {0.6f, 0.6f, 0.8f, 1.0f}, {0.9f, 0.9f, 0.9f, 1.0f});
    light(gl, GL_LIGHT1, {-0.5f, -0.2f, 1.0f, 0.0f}, {0.3f, 0.2f, 0.1f, 1.0f}, {0.4f, 0.4f, 0.4f, 1.0f});
    material(gl, GL_FRONT, {0.5f, 0.6f, 0.4f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f}, 20.0f);
    hemisphere(gl);
  });
}

TEST_P(LightingFrame, ColourMaterialTakesEachVertexsColour) {
  compare("colour material", [](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_COLOR_MATERIAL);  // ambient and diffuse of both faces
    light(gl, GL_LIGHT0, {0.3f, 0.4f, 1.0f, 0.0f}, {0.9f, 0.9f, 0.9f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f});
    material(gl, GL_FRONT, {0.2f, 0.2f, 0.2f, 1.0f}, {0.4f, 0.4f, 0.4f, 1.0f}, 10.0f);
    hemisphere(gl, true);
  });
}

// Triangles turned both ways, lit from in front and from behind: a
// back-facing triangle is lit with its normal reversed, and with its own
// material where the back differs.
void twoSidedScene(const Gl& gl, bool ownBackMaterial) {
  ortho(gl);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.Enable(GL_LIGHTING);
  gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  light(gl, GL_LIGHT0, {0.3f, 0.2f, 1.0f, 0.0f}, {0.8f, 0.6f, 0.4f, 1.0f}, {0, 0, 0, 1});
  light(gl, GL_LIGHT1, {-0.2f, 0.3f, -1.0f, 0.0f}, {0.2f, 0.5f, 0.9f, 1.0f}, {0, 0, 0, 1});
  material(gl, GL_FRONT_AND_BACK, {0.9f, 0.9f, 0.9f, 1.0f}, {0, 0, 0, 1}, 0.0f);
  if (ownBackMaterial) material(gl, GL_BACK, {0.3f, 0.9f, 0.5f, 1.0f}, {0, 0, 0, 1}, 0.0f);
  gl.Normal3f(0.1f, 0.2f, 1.0f);
  gl.Begin(GL_TRIANGLES);
  // Front-facing (counter-clockwise on the screen).
  gl.Vertex2f(4, 4), gl.Vertex2f(44, 4), gl.Vertex2f(4, 68);
  // Back-facing (clockwise).
  gl.Vertex2f(52, 4), gl.Vertex2f(52, 68), gl.Vertex2f(92, 4);
  gl.Vertex2f(92, 12), gl.Vertex2f(60, 68), gl.Vertex2f(92, 68);
  gl.End();
  // A fan facing away and a quad facing the front.
  gl.Begin(GL_TRIANGLE_FAN);
  gl.Vertex2f(24, 50), gl.Vertex2f(24, 66), gl.Vertex2f(40, 58), gl.Vertex2f(36, 44);
  gl.End();
  gl.Begin(GL_QUADS);
  gl.Vertex2f(62, 20), gl.Vertex2f(80, 20), gl.Vertex2f(80, 40), gl.Vertex2f(62, 40);
  gl.End();
}

TEST_P(LightingFrame, TwoSidedLighting) {
  compare("two-sided, one material", [](const Gl& gl) { twoSidedScene(gl, false); });
  compare("two-sided, own back material", [](const Gl& gl) { twoSidedScene(gl, true); });
}

INSTANTIATE_FRAME_THREADS(LightingFrame);

}  // namespace
