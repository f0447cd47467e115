// Frames drawn from client arrays on the simulated machine, compared pixel by
// pixel with the same GL call script drawn by Mesa's OSMesa: interleaved
// records, an indexed grid longer than one vertex buffer and separate arrays
// of several types. Colours are linear in the position, so that every
// decomposition of a quad into triangles shades it alike. Pixels are compared
// away from primitive edges (every pixel within two of it nearly one colour
// in the reference) with a tolerance of 8 of 255 per component.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/frame_compare.h"
#include "tests/support/frame_threads.h"
#include "tests/support/gl_frame.h"
#include "tests/support/scene_against_reference.h"

namespace {

using frametest::Frame;
using frametest::Gl;
using frametest::kColourTolerance;
using frametest::Script;

constexpr int kWidth = 96, kHeight = 72;

void ortho(const Gl& gl) { frametest::windowOrtho(gl, kWidth, kHeight); }

class ArrayFrame : public frametest::FrameThreads {};

// Compares the frames where `only` (rows from the top) allows it; returns
// the machine's frame, empty when there is none to look at.
Frame compare(const char* name, const Script& script, std::function<bool(int x, int yFromTop)> only = {}) {
  return frametest::expectDrawnLikeReference(
      name, script,
      {.width = kWidth,
       .height = kHeight,
       .comparison = {.minCompared = kWidth * kHeight / 8, .minLit = kWidth * kHeight / 4, .only = std::move(only)}});
}

// A colour linear in the position.
void colourAt(float x, float y, unsigned char* rgb) {
  rgb[0] = static_cast<unsigned char>(255.0f * x / kWidth);
  rgb[1] = static_cast<unsigned char>(255.0f * y / kHeight);
  rgb[2] = static_cast<unsigned char>(255.0f * (1.0f - x / kWidth));
}

TEST_P(ArrayFrame, InterleavedQuadStrip) {
  // GL_C4UB_V3F records: four colour bytes, then x, y, z.
  struct Record {
    unsigned char rgba[4];
    float xyz[3];
  };
  static_assert(sizeof(Record) == 16);
  std::vector<Record> strip;
  for (int i = 0; i <= 8; ++i)
    for (int top = 0; top < 2; ++top) {
      Record r{};
      r.xyz[0] = 4 + 11.0f * i;
      r.xyz[1] = top ? 66.0f : 6.0f + 2.0f * (i % 3);
      colourAt(r.xyz[0], r.xyz[1], r.rgba);
      r.rgba[3] = 255;
      strip.push_back(r);
    }
  compare("interleaved quad strip", [&strip](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.InterleavedArrays(GL_C4UB_V3F, 0, strip.data());
    gl.DrawArrays(GL_QUAD_STRIP, 0, static_cast<GLsizei>(strip.size()));
  });
}

// A grid of 22 x 16 cells inside the window drawn as triangles through
// 16-bit indices: 2112 elements, many vertex buffers, each vertex named by
// up to six triangles.
TEST_P(ArrayFrame, IndexedGridLongerThanOneBuffer) {
  constexpr int kColumns = 22, kRows = 16, kOrigin = 4;
  std::vector<GLshort> positions;
  std::vector<GLfloat> colours;
  for (int r = 0; r <= kRows; ++r)
    for (int c = 0; c <= kColumns; ++c) {
      const int x = kOrigin + c * 4, y = kOrigin + r * 4;
      positions.push_back(static_cast<GLshort>(x));
      positions.push_back(static_cast<GLshort>(y));
      colours.push_back(static_cast<float>(x) / kWidth);
      colours.push_back(static_cast<float>(y) / kHeight);
      colours.push_back(1.0f - static_cast<float>(x) / kWidth);
    }
  std::vector<GLushort> indices;
  auto at = [](int r, int c) { return static_cast<GLushort>(r * (kColumns + 1) + c); };
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      for (GLushort i : {at(r, c), at(r, c + 1), at(r + 1, c + 1)}) indices.push_back(i);
      for (GLushort i : {at(r, c), at(r + 1, c + 1), at(r + 1, c)}) indices.push_back(i);
    }
  compare("indexed grid", [&](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.VertexPointer(2, GL_SHORT, 0, positions.data());
    gl.ColorPointer(3, GL_FLOAT, 0, colours.data());
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
  });
}

// A fan drawn from the middle of its arrays (glDrawArrays with a first
// element), positions as doubles with w, colours as unsigned shorts.
TEST_P(ArrayFrame, FanFromTheMiddleOfItsArrays) {
  constexpr int kSkipped = 5, kSides = 40;
  std::vector<GLdouble> positions(4 * kSkipped, 1000.0);  // elements the draw must not reach
  std::vector<GLushort> colours(4 * kSkipped, 0);
  auto vertex = [&](double x, double y) {
    const double w = 2.0;
    for (double v : {x * w, y * w, 0.0, w}) positions.push_back(v);
    unsigned char rgb[3];
    colourAt(static_cast<float>(x), static_cast<float>(y), rgb);
    for (int k = 0; k < 3; ++k) colours.push_back(static_cast<GLushort>(rgb[k] * 257));
    colours.push_back(65535);
  };
  vertex(48, 36);
  for (int i = 0; i <= kSides; ++i) {
    const double a = 6.283185307179586 * i / kSides;
    vertex(48 + 32 * std::cos(a), 36 + 32 * std::sin(a));
  }
  compare("fan from the middle", [&](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.VertexPointer(4, GL_DOUBLE, 0, positions.data());
    gl.ColorPointer(4, GL_UNSIGNED_SHORT, 0, colours.data());
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_COLOR_ARRAY);
    gl.DrawArrays(GL_TRIANGLE_FAN, kSkipped, kSides + 2);
  });
}

}  // namespace

namespace {

// Lit strips whose colours come from a colour array while colour material
// hands them to each face and mode in turn: the upper strip faces the
// viewer, the lower one (its vertices in the other order) turns its back, and
// both sides are lit. The light is straight ahead, so every lit colour is
// linear in the vertex colour and smooth shading stays linear; a back face's
// normal points away from the light, so it gets no diffuse or specular part.
//
// The reference lights a back face whose colour material is GL_BACK alone
// with the colour's green and blue at full intensity whatever the mode, which
// no lighting equation gives: there the lower strip is checked against the
// equation by hand instead.
TEST_P(ArrayFrame, ColourMaterialFollowsTheArrayColourForEachFaceAndMode) {
  struct Vertex {
    GLfloat rgb[3];
    GLfloat xy[2];
  };
  auto colourOf = [](float x, float y) {
    return std::array<float, 3>{0.2f + 0.6f * x / kWidth, 0.3f + 0.5f * y / kHeight, 0.8f - 0.6f * x / kWidth};
  };
  constexpr float kLowerTop = 34, kUpperBottom = 38;
  std::vector<Vertex> lower, upper;
  for (int i = 0; i <= 8; ++i)
    for (int k = 0; k < 2; ++k) {
      const float x = 4 + 11.0f * i;
      const float yl = k ? kLowerTop : 4.0f, yu = k ? kUpperBottom : 68.0f;
      const auto cl = colourOf(x, yl), cu = colourOf(x, yu);
      lower.push_back({{cl[0], cl[1], cl[2]}, {x, yl}});
      upper.push_back({{cu[0], cu[1], cu[2]}, {x, yu}});
    }
  // Light and light-model values, and what a face without its own colour
  // keeps: the default ambient 0.2, diffuse 0.8, specular and emission 0.
  constexpr float kModelAmbient = 0.1f, kLightAmbient = 0.2f, kLightColour = 0.6f;
  const GLenum faces[] = {GL_FRONT, GL_BACK, GL_FRONT_AND_BACK};
  const GLenum modes[] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_AMBIENT_AND_DIFFUSE};
  for (GLenum face : faces)
    for (GLenum mode : modes) {
      const std::string name = "face " + std::to_string(face) + ", mode " + std::to_string(mode);
      auto script = [&](const Gl& gl) {
        ortho(gl);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        const GLfloat direction[4] = {0, 0, 1, 0};
        const GLfloat lightAmbient[4] = {kLightAmbient, kLightAmbient, kLightAmbient, 1};
        const GLfloat lightColour[4] = {kLightColour, kLightColour, kLightColour, 1};
        const GLfloat modelAmbient[4] = {kModelAmbient, kModelAmbient, kModelAmbient, 1};
        gl.Lightfv(GL_LIGHT0, GL_POSITION, direction);
        gl.Lightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
        gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, lightColour);
        gl.Lightfv(GL_LIGHT0, GL_SPECULAR, lightColour);
        gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
        gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
        gl.Enable(GL_LIGHT0);
        gl.Enable(GL_LIGHTING);
        gl.ColorMaterial(face, mode);
        gl.Enable(GL_COLOR_MATERIAL);
        gl.Normal3f(0, 0, 1);
        gl.EnableClientState(GL_COLOR_ARRAY);
        gl.EnableClientState(GL_VERTEX_ARRAY);
        for (const auto* strip : {&lower, &upper}) {
          gl.ColorPointer(3, GL_FLOAT, sizeof(Vertex), (*strip)[0].rgb);
          gl.VertexPointer(2, GL_FLOAT, sizeof(Vertex), (*strip)[0].xy);
          gl.DrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(strip->size()));
        }
      };
      if (face != GL_BACK) {
        compare(name.c_str(), script);
        continue;
      }
      const Frame got = compare(name.c_str(), script, [](int, int y) { return y < kHeight - kUpperBottom; });
      if (got.width == 0) continue;
      // The back of the lower strip: ambient parts only, the colour taking
      // the place of the component the mode names.
      for (const auto& p : {std::array<int, 2>{20, 12}, {48, 19}, {80, 26}}) {
        const auto c = colourOf(p[0] + 0.5f, p[1] + 0.5f);
        const float ambientLight = kModelAmbient + kLightAmbient;
        for (int k = 0; k < 3; ++k) {
          float lit = 0.2f * ambientLight;
          if (mode == GL_AMBIENT || mode == GL_AMBIENT_AND_DIFFUSE) lit = c[k] * ambientLight;
          if (mode == GL_EMISSION) lit += c[k];
          const int expected = static_cast<int>(std::lround(255.0f * lit));
          EXPECT_NEAR(got.at(p[0], kHeight - 1 - p[1])[k], expected, kColourTolerance)
              << name << " at " << p[0] << ", " << p[1] << " component " << k;
        }
      }
    }
}

INSTANTIATE_FRAME_THREADS(ArrayFrame);

}  // namespace
