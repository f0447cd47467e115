// glReadPixels on the simulated machine against Mesa's OSMesa: one scene of
// flat quads at three depths over a cleared background, read back whole in
// several formats and types (colour, luminance, single components, depth and
// stencil) on both, and every element compared, at pixels away from the
// quads' edges, within a tolerance in units of the element's range: 2/255 for
// colour (the two implementations round an 8-bit component to the wider
// types differently by up to one step, and the reads start from the same
// 8-bit pixels), 1/4096 for depth (different depth-buffer widths), exact for
// stencil.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/frame_compare.h"
#include "tests/support/gl_frame.h"

namespace {

using frametest::Frame;
using frametest::Gl;
using frametest::Script;

constexpr int kWidth = 48, kHeight = 40;

void quad(const Gl& gl, float x0, float y0, float x1, float y1, float z) {
  gl.Begin(GL_QUADS);
  gl.Vertex3f(x0, y0, z);
  gl.Vertex3f(x1, y0, z);
  gl.Vertex3f(x1, y1, z);
  gl.Vertex3f(x0, y1, z);
  gl.End();
}

// The scene: a dark background, three overlapping quads with the depth test
// on, the second behind the first where they overlap. Every colour's
// components add up to less than 1, so that luminance reads are not all
// clamped.
void scene(const Gl& gl) {
  frametest::windowOrtho(gl, kWidth, kHeight);
  gl.ClearColor(0.1f, 0.2f, 0.3f, 1.0f);
  gl.ClearDepth(1.0);
  gl.ClearStencil(5);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  gl.Enable(GL_DEPTH_TEST);
  gl.Color4f(0.6f, 0.1f, 0.0f, 1.0f);
  quad(gl, 4, 4, 28, 24, 0.5f);  // window depth 0.25
  gl.Color4f(0.0f, 0.5f, 0.2f, 1.0f);
  quad(gl, 20, 16, 44, 36, 0.0f);  // depth 0.5, behind where they overlap
  gl.Color4f(0.3f, 0.15f, 0.45f, 1.0f);
  quad(gl, 12, 28, 24, 38, -0.5f);  // depth 0.75
  gl.Disable(GL_DEPTH_TEST);
}

struct Read {
  const char* what;
  GLenum format, type;
  int elements;    // per pixel
  double range;    // an element's value for 1.0
  double offset;   // subtracted before dividing: the signed types' (2c + 1) form
  double tolerance;
};

// Element e of an image of the type, as a double on the [0, 1] scale.
double normalised(const std::vector<uint8_t>& image, size_t e, const Read& r) {
  auto get = [&](auto v) {
    std::memcpy(&v, image.data() + e * sizeof v, sizeof v);
    return static_cast<double>(v);
  };
  double v = 0;
  switch (r.type) {
    case GL_UNSIGNED_BYTE: v = get(uint8_t{}); break;
    case GL_BYTE: v = get(int8_t{}); break;
    case GL_UNSIGNED_SHORT: v = get(uint16_t{}); break;
    case GL_SHORT: v = get(int16_t{}); break;
    case GL_UNSIGNED_INT: v = get(uint32_t{}); break;
    case GL_INT: v = get(int32_t{}); break;
    case GL_FLOAT: v = get(float{}); break;
  }
  return (v * (1.0 + r.offset) + r.offset) / r.range;
}

size_t bytesPerElement(GLenum type) {
  switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE: return 1;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT: return 2;
  }
  return 4;
}

TEST(ReadPixelsFrame, TheSceneReadsBackAsOsMesaReadsItInEveryFormat) {
  constexpr double C = 2.0 / 255.0;
  const Read reads[] = {
      {"RGBA unsigned bytes", GL_RGBA, GL_UNSIGNED_BYTE, 4, 255.0, 0.0, C},
      {"RGB floats", GL_RGB, GL_FLOAT, 3, 1.0, 0.0, C},
      {"BGRA unsigned bytes", GL_BGRA_EXT, GL_UNSIGNED_BYTE, 4, 255.0, 0.0, C},
      {"BGR unsigned shorts", GL_BGR_EXT, GL_UNSIGNED_SHORT, 3, 65535.0, 0.0, C},
      {"red as shorts", GL_RED, GL_SHORT, 1, 65535.0, 1.0, C},
      {"green as bytes", GL_GREEN, GL_BYTE, 1, 255.0, 1.0, C},
      {"blue as unsigned ints", GL_BLUE, GL_UNSIGNED_INT, 1, 4294967295.0, 0.0, C},
      {"alpha as floats", GL_ALPHA, GL_FLOAT, 1, 1.0, 0.0, C},
      {"luminance as unsigned bytes", GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 255.0, 0.0, C},
      {"luminance-alpha as floats", GL_LUMINANCE_ALPHA, GL_FLOAT, 2, 1.0, 0.0, C},
      {"depth as floats", GL_DEPTH_COMPONENT, GL_FLOAT, 1, 1.0, 0.0, 1.0 / 4096.0},
      {"depth as unsigned shorts", GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 1, 65535.0, 0.0, 1.0 / 4096.0},
      {"stencil as unsigned bytes", GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1, 1.0, 0.0, 0.0},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.what);
    const size_t bytes = static_cast<size_t>(kWidth) * kHeight * r.elements * bytesPerElement(r.type);
    std::vector<uint8_t> onMesa(bytes, 0xEE), onMachine(bytes, 0xEE);
    auto script = [&r](std::vector<uint8_t>* into) -> Script {
      return [&r, into](const Gl& gl) {
        scene(gl);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, kWidth, kHeight, r.format, r.type, into->data());
      };
    };
    std::string why;
    const auto ref = frametest::drawOnOsMesa(script(&onMesa), kWidth, kHeight, &why);
    if (!ref) GTEST_SKIP() << why;
    const frametest::MachineFrame got = frametest::drawOnMachine(script(&onMachine), kWidth, kHeight);
    ASSERT_TRUE(got.why.empty()) << got.why;
    EXPECT_EQ(got.error, static_cast<GLenum>(GL_NO_ERROR));
    int compared = 0, differing = 0;
    for (int y = 0; y < kHeight; ++y) {
      // The frame's rows count from the top, the image's from the bottom.
      for (int x = 0; x < kWidth; ++x) {
        if (!frametest::isAwayFromEdges(*ref, x, kHeight - 1 - y)) continue;
        for (int k = 0; k < r.elements; ++k) {
          const size_t e = (static_cast<size_t>(y) * kWidth + x) * r.elements + k;
          const double a = normalised(onMachine, e, r), b = normalised(onMesa, e, r);
          ++compared;
          if (std::fabs(a - b) > r.tolerance + 1e-9) {
            if (++differing <= 4) ADD_FAILURE() << "(" << x << ", " << y << ") element " << k << ": " << a << " vs " << b;
          }
        }
      }
    }
    EXPECT_GT(compared, kWidth * kHeight / 3 * r.elements);
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
