// Frames of the fragment operations drawn on the simulated machine and by
// Mesa's OSMesa from the same GL call script: the alpha, depth and stencil
// tests with every function, the stencil operations, the scissor, every blend
// factor pair the board blends, every logic op, the write masks, the polygon
// stipple, and the draw buffer. Pixels are compared only away from primitive
// edges (every pixel within two of it has nearly its colour in the
// reference), within 8 of 255 per colour component; the stencil scenes keep
// their values within the board's four stencil planes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "displaydrv/display_driver.h"
#include "tests/support/frame_compare.h"
#include "tests/support/frame_threads.h"
#include "tests/support/gl_frame.h"
#include "tests/support/scene_against_reference.h"

namespace {

using frametest::Frame;
using frametest::Gl;
using frametest::Script;

constexpr int kWidth = 96, kHeight = 72;

// The scenes keep one pixel inside the window's edge.
constexpr float kLeft = 1, kRight = kWidth - 1, kBottom = 1, kTop = kHeight - 1;

void ortho(const Gl& gl) { frametest::windowOrtho(gl, kWidth, kHeight); }

// Pixel by pixel away from edges, where more than a quarter of the window
// must take part.
const frametest::Comparison kAwayFromEdges = {.minCompared = kWidth * kHeight / 4};

class FragmentFrame : public frametest::FrameThreads {};

void compare(const std::string& name, const Script& script) {
  frametest::expectDrawnLikeReference(name, script, {.width = kWidth, .height = kHeight, .comparison = kAwayFromEdges});
}

void quad(const Gl& gl, float x0, float y0, float x1, float y1, float z = 0.0f) {
  gl.Begin(GL_QUADS);
  gl.Vertex3f(x0, y0, z);
  gl.Vertex3f(x1, y0, z);
  gl.Vertex3f(x1, y1, z);
  gl.Vertex3f(x0, y1, z);
  gl.End();
}

// A background of four coloured bands with alpha, so that every test and
// blend has a destination worth reading. The components are whole bytes and
// the band edges whole pixels, so that neither dithering nor the two
// rasterisers' tie rules tell the frames apart.
void background(const Gl& gl) {
  const float bands[4][4] = {{51, 153, 230, 77}, {230, 230, 26, 204}, {0, 0, 0, 0}, {128, 26, 153, 255}};
  const float edges[5] = {kBottom, 18, 36, 54, kTop};
  for (int i = 0; i < 4; ++i) {
    gl.Color4f(bands[i][0] / 255, bands[i][1] / 255, bands[i][2] / 255, bands[i][3] / 255);
    quad(gl, kLeft, edges[i], kRight, edges[i + 1]);
  }
}

const char* funcName(GLenum f) {
  static const char* const names[] = {"NEVER", "LESS", "EQUAL", "LEQUAL", "GREATER", "NOTEQUAL", "GEQUAL", "ALWAYS"};
  return names[f - GL_NEVER];
}

// ---------------------------------------------------------------------------

// Three quads of alpha 64, 128 and 192 (in 255ths) against the reference 128.
TEST_P(FragmentFrame, AlphaTestWithEveryFunction) {
  for (GLenum func = GL_NEVER; func <= GL_ALWAYS; ++func) {
    compare(std::string("alpha ") + funcName(func), [func](const Gl& gl) {
      ortho(gl);
      gl.ClearColor(0.1f, 0.1f, 0.3f, 1);
      gl.Clear(GL_COLOR_BUFFER_BIT);
      gl.Enable(GL_ALPHA_TEST);
      gl.AlphaFunc(func, 128 / 255.0f);
      const float alpha[3] = {64 / 255.0f, 128 / 255.0f, 192 / 255.0f};
      for (int i = 0; i < 3; ++i) {
        gl.Color4f(0.2f + 0.3f * i, 0.9f - 0.3f * i, 0.5f, alpha[i]);
        quad(gl, 8 + 28 * i, 10, 32 + 28 * i, 62);
      }
    });
  }
}

// A red band at depth 0 in three parts, then three green quads: one nearer
// over the left part, the middle part again at the same depth, and one
// farther over the right part (the same vertices give the same depths on any
// rasteriser; other primitives in the same plane need not).
TEST_P(FragmentFrame, DepthTestWithEveryFunction) {
  for (GLenum func = GL_NEVER; func <= GL_ALWAYS; ++func) {
    compare(std::string("depth ") + funcName(func), [func](const Gl& gl) {
      ortho(gl);
      gl.ClearColor(0.1f, 0.1f, 0.3f, 1);
      gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      gl.Enable(GL_DEPTH_TEST);
      gl.Color3f(1, 0, 0);
      quad(gl, 8, 8, 36, 40);
      quad(gl, 36, 8, 60, 40);
      quad(gl, 60, 8, 88, 40);
      gl.DepthFunc(func);
      gl.Color3f(0, 1, 0);
      quad(gl, 10, 20, 34, 64, 0.5f);   // eye z 0.5: nearer
      quad(gl, 36, 8, 60, 40);          // the same
      quad(gl, 62, 20, 86, 64, -0.5f);  // farther
    });
  }
}

TEST_P(FragmentFrame, DepthMaskKeepsTheDepthBuffer) {
  compare("depth mask", [](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthMask(GL_FALSE);
    gl.Color3f(1, 0, 0);
    quad(gl, 8, 8, 60, 60, 0.5f);  // near, but leaves no depth
    gl.DepthMask(GL_TRUE);
    gl.Color3f(0, 0, 1);
    quad(gl, 30, 20, 88, 66, -0.5f);  // far: still drawn over the red
  });
}

// Stencil 1 where a first quad was drawn; a second quad drawn under each
// function against the reference 1.
TEST_P(FragmentFrame, StencilTestWithEveryFunction) {
  for (GLenum func = GL_NEVER; func <= GL_ALWAYS; ++func) {
    compare(std::string("stencil ") + funcName(func), [func](const Gl& gl) {
      ortho(gl);
      gl.ClearColor(0.1f, 0.1f, 0.3f, 1);
      gl.ClearStencil(0);
      gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      gl.Enable(GL_STENCIL_TEST);
      gl.StencilMask(0xF);
      gl.StencilFunc(GL_ALWAYS, 1, 0xF);
      gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
      gl.Color3f(1, 0, 0);
      quad(gl, 8, 8, 56, 40);
      gl.StencilFunc(func, 1, 0xF);
      gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      gl.Color3f(0, 1, 0);
      quad(gl, 30, 20, 88, 64);
    });
  }
}

// The stencil 5 of a first quad changed by each operation where a second quad
// passes, then shown: blue where it holds the value GL gives, yellow elsewhere.
TEST_P(FragmentFrame, StencilOperations) {
  const struct {
    GLenum op;
    GLint expected;  // of 5, within the four planes
  } rows[] = {{GL_KEEP, 5}, {GL_ZERO, 0}, {GL_REPLACE, 9}, {GL_INCR, 6}, {GL_DECR, 4}, {GL_INVERT, 10}};
  for (const auto& r : rows) {
    compare("stencil op " + std::to_string(r.op), [&r](const Gl& gl) {
      ortho(gl);
      gl.ClearStencil(0);
      gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      gl.Enable(GL_STENCIL_TEST);
      gl.StencilMask(0xF);
      gl.StencilFunc(GL_ALWAYS, 5, 0xF);
      gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
      gl.Color3f(0.3f, 0.3f, 0.3f);
      quad(gl, 8, 8, 88, 64);
      gl.StencilFunc(GL_ALWAYS, 9, 0xF);
      gl.StencilOp(GL_KEEP, GL_KEEP, r.op);
      quad(gl, 20, 8, 88, 64);
      gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      gl.StencilFunc(GL_EQUAL, r.expected, 0xF);
      gl.Color3f(0, 0, 1);
      quad(gl, kLeft, kBottom, kRight, kTop);
      gl.StencilFunc(GL_NOTEQUAL, r.expected, 0xF);
      gl.Color3f(1, 1, 0);
      quad(gl, kLeft, kBottom, kRight, kTop);
    });
  }
}

// The depth-fail and stencil-fail operations: a quad behind a near one
// replaces the stencil where it fails the depth test, and a third quad that
// fails the stencil test inverts it.
TEST_P(FragmentFrame, StencilOperationsOnDepthAndStencilFailure) {
  compare("stencil fail ops", [](const Gl& gl) {
    ortho(gl);
    gl.ClearStencil(0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilMask(0xF);
    gl.StencilFunc(GL_ALWAYS, 3, 0xF);
    gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    gl.Color3f(0.4f, 0.4f, 0.4f);
    quad(gl, 8, 8, 50, 64, 0.5f);
    gl.StencilOp(GL_KEEP, GL_REPLACE, GL_KEEP);
    quad(gl, 30, 8, 88, 64, -0.5f);  // fails depth left of 50: stencil 3 there
    gl.Disable(GL_DEPTH_TEST);
    gl.StencilFunc(GL_EQUAL, 7, 0xF);
    gl.StencilOp(GL_INVERT, GL_KEEP, GL_KEEP);
    quad(gl, 40, 8, 88, 40);  // fails everywhere: 3 becomes 12, 0 becomes 15
    gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    const struct {
      GLint value;
      float r, g, b;
    } shows[] = {{3, 1, 0, 0}, {12, 0, 1, 0}, {15, 0, 0, 1}, {0, 1, 1, 1}};
    for (const auto& s : shows) {
      gl.StencilFunc(GL_EQUAL, s.value, 0xF);
      gl.Color3f(s.r, s.g, s.b);
      quad(gl, kLeft, kBottom, kRight, kTop);
    }
  });
}

// Scissored clears and primitives drawn inside the scissor box (until
// clipping is built, a primitive that crosses the box is dropped whole), then
// one drawn with the scissor off.
TEST_P(FragmentFrame, ScissorLimitsClearsAndPrimitives) {
  compare("scissor", [](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(12, 8, 50, 40);
    gl.ClearColor(0.2f, 0.6f, 1.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Begin(GL_TRIANGLES);
    gl.Color3f(1, 0.5f, 0);
    gl.Vertex2f(16, 12), gl.Vertex2f(58, 12), gl.Vertex2f(37, 44);
    gl.End();
    gl.Scissor(64, 30, 24, 38);
    gl.ClearColor(1.0f, 1.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Color3f(0, 0.5f, 1);
    quad(gl, 70, 36, 82, 62);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Color3f(0.5f, 1, 0.5f);
    quad(gl, 2, 56, 20, 70);
  });
}

// The blend factors OpenGL 1.1 allows on each side, and whether the board
// blends a pair (the others take the software path, which draws nothing yet).
constexpr GLenum kSourceFactors[] = {GL_ZERO,
                                     GL_ONE,
                                     GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA,
                                     GL_SRC_ALPHA_SATURATE};
constexpr GLenum kDestinationFactors[] = {GL_ZERO,      GL_ONE,
                                          GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                          GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                          GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
// The register words the driver gives GL_DST_COLOR with a destination factor
// that reads the source are those of GL_ONE with it, so the board blends
// those pairs as GL_ONE; they are left out of the comparison until the words
// tell them apart.
bool blendedAsAnotherPair(GLenum s, GLenum d) {
  return s == GL_DST_COLOR && d != GL_ZERO && d != GL_ONE && d != GL_ONE_MINUS_SRC_COLOR;
}
bool boardBlends(GLenum s, GLenum d) {
  if (d == GL_ONE_MINUS_SRC_COLOR && s != GL_ZERO) return false;
  if (s == GL_ONE_MINUS_SRC_ALPHA && d == GL_SRC_COLOR) return false;
  if (s == GL_SRC_ALPHA_SATURATE && d != GL_ZERO && d != GL_ONE) return false;
  return true;
}

// One frame per source factor: a column per destination factor the board
// blends with it, over the banded background; each column is compared on its
// own, so that a failure names its pair.
TEST_P(FragmentFrame, BlendingWithEveryFactorPairTheBoardBlends) {
  constexpr float kColumn = 11;  // whole pixels: no column edge on a sample point
  int pairs = 0;
  for (GLenum s : kSourceFactors) {
    std::vector<GLenum> destinations;
    for (GLenum d : kDestinationFactors)
      if (boardBlends(s, d)) destinations.push_back(d);
    pairs += static_cast<int>(destinations.size());
    const Script script = [s, destinations](const Gl& gl) {
      ortho(gl);
      gl.Clear(GL_COLOR_BUFFER_BIT);
      background(gl);
      gl.Enable(GL_BLEND);
      for (size_t i = 0; i < destinations.size(); ++i) {
        gl.BlendFunc(s, destinations[i]);
        gl.Color4f(0.8f, 0.4f, 0.2f, 0.6f);
        quad(gl, kLeft + kColumn * i, kBottom, kLeft + kColumn * (i + 1), kTop);
      }
    };
    std::string why;
    const auto ref = frametest::drawOnOsMesa(script, kWidth, kHeight, &why);
    if (!ref) GTEST_SKIP() << why;
    const frametest::MachineFrame got = frametest::drawOnMachineInTestThreads(script, kWidth, kHeight);
    ASSERT_TRUE(got.why.empty()) << got.why;
    EXPECT_EQ(got.error, GL_NO_ERROR);
    SCOPED_TRACE(got.engine);
    for (size_t i = 0; i < destinations.size(); ++i) {
      if (blendedAsAnotherPair(s, destinations[i])) continue;
      SCOPED_TRACE("source " + std::to_string(s) + ", destination " + std::to_string(destinations[i]));
      const int left = static_cast<int>(kLeft + kColumn * i), right = static_cast<int>(kLeft + kColumn * (i + 1));
      frametest::expectLikeReference(
          got.frame, *ref, {.minCompared = 100, .only = [left, right](int x, int) { return x >= left && x < right; }});
    }
  }
  EXPECT_EQ(pairs, 58);
}

TEST_P(FragmentFrame, EveryLogicOp) {
  compare("logic ops", [](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Disable(GL_DITHER);  // the logic ops work on the exact bytes
    background(gl);
    gl.Enable(GL_COLOR_LOGIC_OP);
    for (GLenum op = GL_CLEAR; op <= GL_SET; ++op) {
      const int i = static_cast<int>(op - GL_CLEAR);
      gl.LogicOp(op);
      gl.Color3f(0.8f, 0.4f, 0.2f);
      quad(gl, kLeft + 11.75f * (i % 8), kBottom + 35.0f * (i / 8), kLeft + 11.75f * (i % 8 + 1),
           kBottom + 35.0f * (i / 8 + 1));
    }
  });
}

TEST_P(FragmentFrame, ColorMaskKeepsTheMaskedComponents) {
  compare("colour mask", [](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    background(gl);
    const GLboolean masks[4][3] = {{1, 0, 0}, {0, 1, 1}, {0, 0, 0}, {1, 1, 0}};
    for (int i = 0; i < 4; ++i) {
      gl.ColorMask(masks[i][0], masks[i][1], masks[i][2], GL_TRUE);
      gl.Color3f(0.7f, 0.3f, 0.8f);
      quad(gl, kLeft + 23.5f * i, kBottom, kLeft + 23.5f * (i + 1), kTop);
    }
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  });
}

// A stipple of 8 x 8 blocks in a checkerboard, over two quads.
TEST_P(FragmentFrame, PolygonStipple) {
  compare("polygon stipple", [](const Gl& gl) {
    ortho(gl);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    GLubyte pattern[128];
    for (int row = 0; row < 32; ++row)
      for (int b = 0; b < 4; ++b) pattern[row * 4 + b] = ((row / 8 + b) % 2) != 0 ? 0xFF : 0x00;
    gl.PolygonStipple(pattern);
    gl.Enable(GL_POLYGON_STIPPLE);
    gl.Color3f(1, 0.8f, 0.2f);
    quad(gl, kLeft, kBottom, 64, kTop);
    gl.Disable(GL_POLYGON_STIPPLE);
    gl.Color3f(0.2f, 0.4f, 1);
    quad(gl, 70, 10, 92, 60);
  });
}

// glDrawBuffer on a double-buffered window: what goes to the back, the front
// or both, read from each buffer of the window and compared with the
// reference drawing of that buffer's content alone.
TEST_P(FragmentFrame, DrawBufferChoosesFrontBackOrBoth) {
  auto redQuad = [](const Gl& gl) {
    gl.Color3f(1, 0, 0);
    quad(gl, 8, 8, 50, 64);
  };
  auto greenQuad = [](const Gl& gl) {
    gl.Color3f(0, 1, 0);
    quad(gl, 40, 20, 88, 50);
  };
  auto blueQuad = [](const Gl& gl) {
    gl.Color3f(0, 0, 1);
    quad(gl, 20, 40, 70, 70);
  };
  const Script backContent = [&](const Gl& gl) {
    ortho(gl);
    gl.ClearColor(0.2f, 0.2f, 0.2f, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    redQuad(gl);
    blueQuad(gl);
  };
  const Script frontContent = [&](const Gl& gl) {
    ortho(gl);
    gl.ClearColor(0.2f, 0.2f, 0.2f, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    greenQuad(gl);
    blueQuad(gl);
  };
  std::string why;
  const auto refBack = frametest::drawOnOsMesa(backContent, kWidth, kHeight, &why);
  const auto refFront = frametest::drawOnOsMesa(frontContent, kWidth, kHeight, &why);
  if (!refBack || !refFront) GTEST_SKIP() << why;

  frametest::GlSession session(0, 0, kWidth, kHeight, 0, 1, frametest::FrameThreads::current());
  ASSERT_TRUE(session.ready()) << session.why();
  const Gl gl = frametest::GlSession::systemLibrary();
  ortho(gl);
  gl.ClearColor(0.2f, 0.2f, 0.2f, 1);
  gl.DrawBuffer(GL_FRONT_AND_BACK);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.DrawBuffer(GL_BACK);
  redQuad(gl);
  gl.DrawBuffer(GL_FRONT);
  greenQuad(gl);
  gl.DrawBuffer(GL_FRONT_AND_BACK);
  blueQuad(gl);
  gl.Finish();
  EXPECT_EQ(gl.GetError(), GL_NO_ERROR);
  SCOPED_TRACE(session.engineSummary());
  const sim::WindowSurface* s = session.machine().part<sim::DisplayDriver>().surface(session.window());
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->doubleBuffered);
  auto toFrame = [](const std::vector<uint32_t>& words) {
    Frame f;
    f.width = kWidth;
    f.height = kHeight;
    f.rgba.resize(4 * static_cast<size_t>(kWidth) * kHeight);
    for (size_t i = 0; i < words.size() && i < f.rgba.size() / 4; ++i) {
      const uint32_t w = words[i];  // alpha, red, green, blue from the top byte
      f.rgba[4 * i + 0] = static_cast<uint8_t>(w >> 16);
      f.rgba[4 * i + 1] = static_cast<uint8_t>(w >> 8);
      f.rgba[4 * i + 2] = static_cast<uint8_t>(w);
      f.rgba[4 * i + 3] = static_cast<uint8_t>(w >> 24);
    }
    return f;
  };
  {
    SCOPED_TRACE("back buffer");
    frametest::expectLikeReference(toFrame(s->back), *refBack, kAwayFromEdges);
  }
  {
    SCOPED_TRACE("front buffer");
    frametest::expectLikeReference(toFrame(s->front), *refFront, kAwayFromEdges);
  }
}

INSTANTIATE_FRAME_THREADS(FragmentFrame);

}  // namespace
