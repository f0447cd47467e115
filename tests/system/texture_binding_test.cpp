// The board's texture registers follow the binding: the next glBegin after
// glBindTexture programs the filters and wraps of the texture bound then,
// with no other state changed in between.
#include <gtest/gtest.h>

#include <ostream>

#include "GL/gl.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "tests/support/texture_state_fixture.h"

namespace {

using zt::TextureSession;

// The board's magnification and minification codes and U and V wrap codes.
struct BoardFilters {
  ULONG mag, min, uWrap, vWrap;
  bool operator==(const BoardFilters&) const = default;
};
void PrintTo(const BoardFilters& b, std::ostream* os) {
  *os << std::hex << "{mag 0x" << b.mag << ", min 0x" << b.min << ", U wrap " << b.uWrap << ", V wrap " << b.vWrap
      << "}";
}
BoardFilters boardFilters() {
  const FrameBufferObject* fb = TextureSession::fb();
  return {fb->texMag, fb->texMin, fb->texUWrap, fb->texVWrap};
}

TEST(TextureBinding, TheNextPrimitiveTakesTheBoundTexturesParameters) {
  TextureSession s;
  ASSERT_TRUE(s.ready()) << s.why();
  s.ortho(64, 48);
  TextureSession::enableTarget(GL_TEXTURE_2D);
  TextureSession::level0(GL_TEXTURE_2D, 4, GL_RGBA, 4, 4);
  glBindTexture(GL_TEXTURE_2D, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glBindTexture(GL_TEXTURE_2D, 2);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Board codes: magnification linear 0x80000, nearest 0; minification
  // linear 0x400000, nearest 0, nearest-mipmap-linear 0x200000; a clamped U
  // wrap 8, a clamped V wrap 4, repeat 0.
  const struct {
    GLuint name;
    BoardFilters board;
  } steps[] = {
      {1, {0, 0x400000, 8, 0}},
      {2, {0x80000, 0, 0, 4}},
      {0, {0x80000, 0x200000, 0, 0}},
      {1, {0, 0x400000, 8, 0}},
  };
  for (const auto& step : steps) {
    glBindTexture(GL_TEXTURE_2D, step.name);
    TextureSession::validate(GL_TRIANGLES);
    EXPECT_EQ(boardFilters(), step.board) << "texture " << step.name;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
