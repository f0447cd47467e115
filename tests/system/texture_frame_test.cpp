// Textured primitives drawn through the driver (glTexImage2D, the download
// into board texture memory, the board's texture unit) compared pixel by
// pixel with the same scripts drawn by Mesa's OSMesa, away from primitive
// and texel edges as the other frame tests compare. Colour tolerance: 8 of
// 255 per component. The textures use internal formats of 8 bits per
// component, which the board keeps exactly (32-bit and 8-bit texels), so
// that its texel formats lose nothing the reference keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/frame_compare.h"
#include "tests/support/frame_threads.h"
#include "tests/support/gl_frame.h"
#include "tests/support/scene_against_reference.h"

namespace {

using frametest::Gl;
using frametest::Script;

constexpr int kWidth = 96, kHeight = 72;

class TextureFrame : public frametest::FrameThreads {};

void compare(const char* name, const Script& script) {
  frametest::expectDrawnLikeReference(
      name, script, {.width = kWidth, .height = kHeight, .comparison = {.minCompared = kWidth * kHeight / 4}});
}

// A size x size RGBA image: checks of `cell` texels in two colours.
std::vector<uint8_t> checker(int size, int cell, const uint8_t a[4], const uint8_t b[4]) {
  std::vector<uint8_t> v(static_cast<size_t>(size) * size * 4);
  for (int j = 0; j < size; ++j)
    for (int i = 0; i < size; ++i) {
      const uint8_t* c = ((i / cell + j / cell) % 2) ? b : a;
      std::copy(c, c + 4, &v[4 * (static_cast<size_t>(j) * size + i)]);
    }
  return v;
}

// A quad from (x0, y0) to (x1, y1) with s, t from (s0, t0) to (s1, t1).
void quad(const Gl& gl, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(s0, t0), gl.Vertex2f(x0, y0);
  gl.TexCoord2f(s1, t0), gl.Vertex2f(x1, y0);
  gl.TexCoord2f(s1, t1), gl.Vertex2f(x1, y1);
  gl.TexCoord2f(s0, t1), gl.Vertex2f(x0, y1);
  gl.End();
}

void filters(const Gl& gl, GLenum mag, GLenum min, GLenum wrap) {
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

const uint8_t kOrange[4] = {255, 136, 0, 255}, kTeal[4] = {0, 102, 153, 255};

// Nearest and linear magnification, repeat and clamp with a border colour,
// on quads that show the texture 3 to 8 times enlarged.
TEST_P(TextureFrame, FiltersAndWraps) {
  const struct {
    const char* name;
    GLenum filter, wrap;
    float s0, s1;
  } rows[] = {
      {"nearest, repeat", GL_NEAREST, GL_REPEAT, -1.0f, 2.0f},
      {"linear, repeat", GL_LINEAR, GL_REPEAT, 0.0f, 1.0f},
      {"nearest, clamp", GL_NEAREST, GL_CLAMP, -0.5f, 1.5f},
      {"linear, clamp with the border colour", GL_LINEAR, GL_CLAMP, -0.25f, 1.25f},
  };
  for (const auto& r : rows) {
    compare(r.name, [&r](const Gl& gl) {
      frametest::windowOrtho(gl, kWidth, kHeight);
      gl.Clear(GL_COLOR_BUFFER_BIT);
      const std::vector<uint8_t> image = checker(8, 4, kOrange, kTeal);
      gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
      filters(gl, r.filter, r.filter, r.wrap);
      const float border[4] = {0.2f, 0.8f, 0.4f, 1.0f};
      gl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
      gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      gl.Enable(GL_TEXTURE_2D);
      quad(gl, 4, 4, 92, 68, r.s0, r.s0, r.s1, r.s1);
    });
  }
}

// Each environment function over a smoothly shaded quad, on an RGBA and a
// luminance texture.
TEST_P(TextureFrame, EnvironmentFunctions) {
  const struct {
    const char* name;
    GLenum env;
    GLint internal;
    GLenum format;
  } rows[] = {
      {"modulate, RGBA", GL_MODULATE, GL_RGBA8, GL_RGBA},
      {"decal, RGBA", GL_DECAL, GL_RGBA8, GL_RGBA},
      {"blend, luminance", GL_BLEND, GL_LUMINANCE, GL_LUMINANCE},
      {"modulate, luminance", GL_MODULATE, GL_LUMINANCE, GL_LUMINANCE},
      {"replace, RGB", GL_REPLACE, GL_RGB8, GL_RGB},
  };
  for (const auto& r : rows) {
    compare(r.name, [&r](const Gl& gl) {
      frametest::windowOrtho(gl, kWidth, kHeight);
      gl.Clear(GL_COLOR_BUFFER_BIT);
      // 4 x 4 texels (rows of whole 32-bit words, as the default unpack
      // alignment wants) in 2 x 2 blocks of different colours, alphas and
      // luminances.
      const uint8_t rgba[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 64}, {255, 255, 255, 0}};
      const uint8_t lum[4] = {0, 85, 170, 255};
      const int components = r.format == GL_RGBA ? 4 : r.format == GL_RGB ? 3 : 1;
      std::vector<uint8_t> image;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          const int block = (j / 2) * 2 + i / 2;
          if (components == 1)
            image.push_back(lum[block]);
          else
            image.insert(image.end(), rgba[block], rgba[block] + components);
        }
      gl.TexImage2D(GL_TEXTURE_2D, 0, r.internal, 4, 4, 0, r.format, GL_UNSIGNED_BYTE, image.data());
      filters(gl, GL_NEAREST, GL_NEAREST, GL_REPEAT);
      const float envColor[4] = {0.0f, 0.4f, 1.0f, 1.0f};
      gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor);
      gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, r.env);
      gl.Enable(GL_TEXTURE_2D);
      gl.Begin(GL_QUADS);
      gl.Color4f(1, 1, 1, 1), gl.TexCoord2f(0, 0), gl.Vertex2f(4, 4);
      gl.Color4f(1, 0.5f, 0, 0.5f), gl.TexCoord2f(1, 0), gl.Vertex2f(92, 4);
      gl.Color4f(0, 0.5f, 1, 1), gl.TexCoord2f(1, 1), gl.Vertex2f(92, 68);
      gl.Color4f(0.5f, 1, 0.5f, 0.75f), gl.TexCoord2f(0, 1), gl.Vertex2f(4, 68);
      gl.End();
    });
  }
}

// A mipmap chain of one colour per level under a perspective projection: a
// floor receding into the distance passes through the levels, and the
// trilinear filter blends them as lambda grows.
TEST_P(TextureFrame, MipmappedFloorInPerspective) {
  const struct {
    const char* name;
    GLenum min;
  } rows[] = {{"linear mipmap linear", GL_LINEAR_MIPMAP_LINEAR}, {"nearest mipmap nearest", GL_NEAREST_MIPMAP_NEAREST}};
  for (const auto& r : rows) {
    compare(r.name, [&r](const Gl& gl) {
      gl.MatrixMode(GL_PROJECTION);
      gl.LoadIdentity();
      gl.Frustum(-1, 1, -0.75, 0.75, 1, 40);
      gl.MatrixMode(GL_MODELVIEW);
      gl.LoadIdentity();
      gl.Clear(GL_COLOR_BUFFER_BIT);
      const uint8_t colors[7][4] = {{255, 0, 0, 255}, {255, 255, 0, 255}, {0, 255, 0, 255},    {0, 255, 255, 255},
                                    {0, 0, 255, 255}, {255, 0, 255, 255}, {255, 255, 255, 255}};
      for (int level = 0; level < 7; ++level) {
        const int size = 64 >> level;
        std::vector<uint8_t> image(static_cast<size_t>(size) * size * 4);
        for (size_t k = 0; k < image.size(); k += 4) std::copy(colors[level], colors[level] + 4, &image[k]);
        gl.TexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
      }
      filters(gl, GL_LINEAR, r.min, GL_REPEAT);
      gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      gl.Enable(GL_TEXTURE_2D);
      gl.Begin(GL_QUADS);
      gl.TexCoord2f(0, 0), gl.Vertex3f(-4, -1, -1.2f);
      gl.TexCoord2f(4, 0), gl.Vertex3f(4, -1, -1.2f);
      gl.TexCoord2f(4, 40), gl.Vertex3f(4, -1, -39);
      gl.TexCoord2f(0, 40), gl.Vertex3f(-4, -1, -39);
      gl.End();
    });
  }
}

INSTANTIATE_FRAME_THREADS(TextureFrame);

}  // namespace
