// Accumulation of a few frames, motion-blur style, on the simulated machine
// and by Mesa's OSMesa from the same GL call script: the accumulation buffer
// loaded, accumulated with weights, multiplied, offset and returned, and
// cleared to a value. Pixels are compared away from primitive edges within 8
// of 255 per colour component (the driver keeps 16-bit components and rounds
// down at each step).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/frame_compare.h"
#include "tests/support/gl_frame.h"
#include "tests/support/scene_against_reference.h"

namespace {

using frametest::Frame;
using frametest::Gl;
using frametest::Script;

constexpr int kWidth = 64, kHeight = 48;
constexpr int kAccumBits = 16;

void quad(const Gl& gl, float x0, float y0, float x1, float y1) {
  gl.Begin(GL_QUADS);
  gl.Vertex2f(x0, y0);
  gl.Vertex2f(x1, y0);
  gl.Vertex2f(x1, y1);
  gl.Vertex2f(x0, y1);
  gl.End();
}

// One frame of a square moving right over a grey background.
void drawFrame(const Gl& gl, int step) {
  gl.ClearColor(0.2f, 0.2f, 0.2f, 1.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  const float colours[3][3] = {{1.0f, 0.25f, 0.0f}, {0.0f, 1.0f, 0.5f}, {0.5f, 0.0f, 1.0f}};
  gl.Color3f(colours[step][0], colours[step][1], colours[step][2]);
  const float x = 6.0f + 12.0f * step;
  quad(gl, x, 10.0f, x + 24.0f, 38.0f);
}

void compare(const std::string& name, const Script& script) {
  frametest::expectDrawnLikeReference(name, script,
                                      {.width = kWidth,
                                       .height = kHeight,
                                       .comparison = {.minCompared = kWidth * kHeight / 2},
                                       .threads = frametest::GeometryThreads::One,
                                       .accumBits = kAccumBits});
}

TEST(AccumFrame, ThreeFramesBlurredWithWeightsScaleAndOffset) {
  compare("blur", [](const Gl& gl) {
    frametest::windowOrtho(gl, kWidth, kHeight);
    drawFrame(gl, 0);
    gl.Accum(GL_LOAD, 0.5f);
    drawFrame(gl, 1);
    gl.Accum(GL_ACCUM, 0.3f);
    drawFrame(gl, 2);
    gl.Accum(GL_ACCUM, 0.2f);
    gl.Accum(GL_MULT, 0.8f);
    gl.Accum(GL_ADD, 0.1f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Accum(GL_RETURN, 1.0f);
  });
}

TEST(AccumFrame, ReturnScalesAndClampsTheSum) {
  compare("return", [](const Gl& gl) {
    frametest::windowOrtho(gl, kWidth, kHeight);
    drawFrame(gl, 0);
    gl.Accum(GL_LOAD, 0.6f);
    drawFrame(gl, 1);
    gl.Accum(GL_ACCUM, 0.6f);
    gl.Accum(GL_RETURN, 1.5f);  // results above 1.0 clamp
  });
}

TEST(AccumFrame, AClearedBufferReturnsItsClearValueInsideTheScissorBox) {
  compare("clear and scissor", [](const Gl& gl) {
    frametest::windowOrtho(gl, kWidth, kHeight);
    drawFrame(gl, 2);
    gl.ClearAccum(0.25f, 0.5f, 0.75f, 1.0f);
    gl.Clear(GL_ACCUM_BUFFER_BIT);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(8, 8, 40, 24);
    gl.Accum(GL_RETURN, 1.0f);
    gl.Disable(GL_SCISSOR_TEST);
  });
}

}  // namespace
