// A glBitmap compiled into a display list sends the board what the same
// bitmap given at once sends, although it was read under other unpack modes
// at compile time and other modes hold when the list runs: the list keeps the
// bitmap as it read it. Bitmaps wholly inside the window (tiles) and across
// its edge (points) are compared, compiled only and compiled and executed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "opengl32/opengl32.h"
#include "tests/support/list_stream_fixture.h"

namespace {

using zt::Packet;

// The bits of a byte in the other order, worked out bit by bit.
uint8_t reversed(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1u << i)) r |= static_cast<uint8_t>(0x80u >> i);
  return r;
}

struct BitmapScene {
  const char* what;
  GLint x, y;  // the raster position
  GLsizei width, height;
};

constexpr GLuint kList = 4;

TEST(ListBitmapStream, ACompiledBitmapSendsWhatTheImmediateBitmapSends) {
  const BitmapScene scenes[] = {
      {"inside the window", 10, 8, 13, 11},
      {"across the right edge", 58, 20, 17, 6},
  };
  for (const BitmapScene& c : scenes) {
    SCOPED_TRACE(c.what);
    zt::ListStreamSession s;
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho();
    glColor3f(1, 0.5f, 0.25f);
    // The bitmap tight, most significant bit first, and the same bytes for
    // the least-significant-bit-first reading of compile time.
    const int rowBytes = (c.width + 7) / 8;
    std::vector<uint8_t> tight(static_cast<size_t>(rowBytes * c.height)), lsbFirst(tight.size());
    // The bits past the width are 0, as a tight image has them: the
    // immediate call sends the client's bytes as they are.
    const int lastBits = c.width % 8;
    for (size_t i = 0; i < tight.size(); ++i) {
      tight[i] = static_cast<uint8_t>(i * 37 + 11);
      if (lastBits != 0 && static_cast<int>(i % rowBytes) == rowBytes - 1)
        tight[i] &= static_cast<uint8_t>(0xFF00u >> lastBits);
      lsbFirst[i] = reversed(tight[i]);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const auto immediateCall = [&] {
      glRasterPos2i(c.x, c.y);
      glBitmap(c.width, c.height, 0.5f, 1.0f, 3.0f, 2.0f, tight.data());
      glBitmap(c.width, c.height, 0.5f, 1.0f, 3.0f, 2.0f, tight.data());
    };
    s.sent(immediateCall);
    const std::vector<Packet> immediate = s.sent(immediateCall);
    ASSERT_FALSE(immediate.empty());

    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
    const std::vector<Packet> compiling = s.sent([&] {
      glNewList(kList, GL_COMPILE);
      glBitmap(c.width, c.height, 0.5f, 1.0f, 3.0f, 2.0f, lsbFirst.data());
      glEndList();
    });
    EXPECT_TRUE(compiling.empty()) << "nothing drawn while compiling";
    // Other modes at execution: they must not apply to the list's bitmap.
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 40);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
    const auto listCall = [] {
      glCallList(kList);
      glCallList(kList);
    };
    EXPECT_TRUE(s.sent([&] {
      glRasterPos2i(c.x, c.y);
      listCall();
    }) == immediate);

    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    EXPECT_TRUE(s.sent([&] {
      glRasterPos2i(c.x, c.y);
      glNewList(kList, GL_COMPILE_AND_EXECUTE);
      glBitmap(c.width, c.height, 0.5f, 1.0f, 3.0f, 2.0f, tight.data());
      glBitmap(c.width, c.height, 0.5f, 1.0f, 3.0f, 2.0f, tight.data());
      glEndList();
    }) == immediate)
        << "compiled and executed at once";
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
    EXPECT_TRUE(s.sent([&] {
      glRasterPos2i(c.x, c.y);
      glCallList(kList);
    }) == immediate)
        << "the list compiled and executed, called";
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
  }
}

}  // namespace
