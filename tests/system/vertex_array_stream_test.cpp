// What the driver sends the board for vertices drawn from client arrays,
// read from the display driver's decoded stream: every array type and size,
// every interleaved format and every index type sends word for word the
// vertex packets of the same vertices given by immediate calls; a draw longer
// than a buffer draws the same triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "displaydrv/display_driver.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"
#include "opengl32/opengl32.h"
#include "tests/support/array_cases.h"
#include "tests/support/gl_frame.h"

namespace {

using frametest::GlSession;

// Three of the four tests hand two lambdas to Session::sameStream, one drawing from client arrays
// and one by immediate calls, and both read the same bytes, so a difference can only come from the
// path taken. sameStream marks positions in the display driver's log, which keeps growing through
// a session, and compares the packets logged by each run. The last test compares rebuilt triangles
// instead, because its two runs are cut into buffers at different vertices. Every comparison
// depends on a glFinish before the log is read, since vertices still buffered would be missing
// from it.
constexpr uint32_t kVertexKind = 0x80;
// The vertex windows: three 0x40 bytes apart from register offset 0x200, a
// second bank of them 0x100 further.
constexpr uint32_t kFirstWindow = 0x200, kWindowDistance = 0x40, kSecondBank = 0x300, kBankDistance = 0x100;

// The projection maps one unit to one pixel of the 64 by 48 window, so vertices with x in 0 to 64,
// y in 0 to 48 and z in -1 to 1 are not clipped. The modelview matrix stays the selected one.
struct Session : GlSession {
  Session() : GlSession(40, 30, 64, 48) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 48, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  const sim::DisplayLog& log() { return machine().part<sim::DisplayDriver>().log(); }
  // The vertex packets (address and data words) decoded since `from`.
  std::vector<std::vector<uint32_t>> vertexPackets(size_t from) {
    std::vector<std::vector<uint32_t>> out;
    const auto& packets = log().packets;
    for (size_t i = from; i < packets.size(); ++i) {
      if (packets[i].kind != kVertexKind) continue;
      // The address goes first, so two packets with equal data sent to different windows still
      // compare as different.
      std::vector<uint32_t> words{packets[i].address};
      words.insert(words.end(), packets[i].data.begin(), packets[i].data.end());
      out.push_back(words);
    }
    return out;
  }
  // Draws `arrays` then `calls`, each followed by glFinish, and answers
  // whether their vertex packets are the same (and not empty).
  ::testing::AssertionResult sameStream(const std::function<void()>& arrays, const std::function<void()>& calls) {
    // The same current colour before each, already taken up by a drain.
    glColor4f(0.5f, 0.25f, 0.125f, 1.0f);
    // Draining here keeps anything the colour change sends out of the range that starts at the
    // next line.
    glFinish();
    const size_t start = log().packets.size();
    arrays();
    glFinish();
    // GL leaves the current colour undefined after a draw from an enabled colour array, so it is
    // set again to give the calls the same starting state as the arrays.
    glColor4f(0.5f, 0.25f, 0.125f, 1.0f);
    glFinish();
    const size_t middle = log().packets.size();
    calls();
    glFinish();
    // This reads to the end of the log, so it also picks up the packets of the calls. They form
    // the tail of the list, and the resize below cuts off as many as b holds: 10 packets with 5 in
    // b leave the first 5.
    auto a = vertexPackets(start);
    const auto b = vertexPackets(middle);
    a.resize(a.size() - b.size());  // the packets before the calls' own
    if (a.size() != b.size())
      return ::testing::AssertionFailure() << a.size() << " packets from the arrays, " << b.size() << " from calls";
    // Two empty streams would be equal, so a draw that sent nothing has to fail separately.
    if (a.empty()) return ::testing::AssertionFailure() << "nothing was drawn";
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) {
        auto f = ::testing::AssertionFailure() << "packet " << i << " differs:";
        for (uint32_t w : a[i]) f << ' ' << w;
        f << " from the arrays,";
        for (uint32_t w : b[i]) f << ' ' << w;
        return f << " from calls";
      }
    // GL keeps an error until it is asked for, so this one query covers both runs.
    if (glGetError() != GL_NO_ERROR) return ::testing::AssertionFailure() << "a GL error";
    return ::testing::AssertionSuccess();
  }
};

const GLfloat kPositions[zt::kElements][3] = {{4, 6, 0}, {20, 40, 0.5f}, {36, 10, -0.5f}, {52, 42, 0}, {60, 8, 0.25f}};

TEST(VertexArrayStream, EveryArrayTypeAndSizeSendsThePacketsOfTheSameImmediateCalls) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  for (const zt::ArrayCase& c : zt::everyArrayCase()) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> bytes;
    // The gap makes the stride differ from the packed size: three components of 2 bytes give a
    // step of 8, of which 6 are used. A walker that ignored the stride would read wrong values
    // from the second element on.
    const int step = c.size * c.componentBytes + c.componentBytes;  // one component of padding
    c.fill(bytes, step);
    const bool vertexRow = c.attribute == zt::Attribute::VERTEX;
    auto arrays = [&] {
      zt::setPointer(c, step, bytes.data());
      glEnableClientState(zt::arrayName(c.attribute));
      // Only a vertex array emits vertices, so any other attribute borrows its positions from
      // kPositions. A vertex row has already set and enabled its own array above.
      if (!vertexRow) {
        glVertexPointer(3, GL_FLOAT, 0, kPositions);
        glEnableClientState(GL_VERTEX_ARRAY);
      }
      glDrawArrays(GL_TRIANGLE_STRIP, 0, zt::kElements);
      glDisableClientState(zt::arrayName(c.attribute));
      glDisableClientState(GL_VERTEX_ARRAY);
    };
    auto calls = [&] {
      glBegin(GL_TRIANGLE_STRIP);
      for (int e = 0; e < zt::kElements; ++e) {
        // The attribute must come before glVertex3fv, which takes the current values with it. For
        // a vertex row this call is itself the vertex.
        c.immediate(bytes.data() + e * step);
        if (!vertexRow) glVertex3fv(kPositions[e]);
      }
      glEnd();
    };
    EXPECT_TRUE(s.sameStream(arrays, calls));
  }
}

TEST(VertexArrayStream, EveryInterleavedFormatSendsThePacketsOfTheSameImmediateCalls) {
  // The fields follow the order of the data in memory. The counts are of floats, except
  // colorBytes, which counts unsigned bytes, so stride is 4 * (tex + color + normal + vertex) +
  // colorBytes: GL_T2F_C4UB_V3F gives 4 * 5 + 4 = 24.
  struct Format {
    GLenum format;
    int tex, colorBytes, color, normal, vertex;
    int stride;
  };
  const Format formats[] = {
      {GL_V2F, 0, 0, 0, 0, 2, 8},
      {GL_V3F, 0, 0, 0, 0, 3, 12},
      {GL_C4UB_V2F, 0, 4, 0, 0, 2, 12},
      {GL_C4UB_V3F, 0, 4, 0, 0, 3, 16},
      {GL_C3F_V3F, 0, 0, 3, 0, 3, 24},
      {GL_N3F_V3F, 0, 0, 0, 3, 3, 24},
      {GL_C4F_N3F_V3F, 0, 0, 4, 3, 3, 40},
      {GL_T2F_V3F, 2, 0, 0, 0, 3, 20},
      {GL_T4F_V4F, 4, 0, 0, 0, 4, 32},
      {GL_T2F_C4UB_V3F, 2, 4, 0, 0, 3, 24},
      {GL_T2F_C3F_V3F, 2, 0, 3, 0, 3, 32},
      {GL_T2F_N3F_V3F, 2, 0, 0, 3, 3, 32},
      {GL_T2F_C4F_N3F_V3F, 2, 0, 4, 3, 3, 48},
      {GL_T4F_C4F_N3F_V4F, 4, 0, 4, 3, 4, 60},
  };
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  for (const Format& f : formats) {
    SCOPED_TRACE(f.format);
    std::vector<unsigned char> bytes(4 * f.stride);
    for (int e = 0; e < 4; ++e) {
      unsigned char* r = bytes.data() + e * f.stride;
      auto put = [&r](float v) {
        std::memcpy(r, &v, 4);
        r += 4;
      };
      for (int k = 0; k < f.tex; ++k) put(0.125f * (e + 1) + k);
      // The cast wraps large values: e = 3, k = 3 gives 333, stored as 77. Both runs read the
      // stored byte, so this does no harm.
      for (int k = 0; k < f.colorBytes; ++k) *r++ = static_cast<unsigned char>(60 * e + 50 * k + 3);
      for (int k = 0; k < f.color; ++k) put(0.25f * k + 0.125f * e);
      for (int k = 0; k < f.normal; ++k) put(k == e % 3 ? 1.0f : 0.0f);
      const float w = f.vertex == 4 ? 2.0f : 1.0f;
      // Coordinates are multiplied by w so that the division by w brings them back: element 1 is
      // stored as (40, 76, 0, 2) and lands on (20, 38).
      const float xyz[3] = {(6 + 14.0f * e) * w, (8 + 30.0f * (e % 2)) * w, 0};
      for (int k = 0; k < f.vertex; ++k) put(k == 3 ? w : xyz[k]);
    }
    auto arrays = [&] {
      // A stride of 0 means tightly packed, which is how the records were filled. The call also
      // enables the arrays its format needs, so they are only turned off afterwards.
      glInterleavedArrays(f.format, 0, bytes.data());
      glDrawArrays(GL_QUADS, 0, 4);
      for (GLenum a : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
        glDisableClientState(a);
    };
    auto calls = [&] {
      glBegin(GL_QUADS);
      for (int e = 0; e < 4; ++e) {
        const unsigned char* r = bytes.data() + e * f.stride;
        // Captures r by reference, so each call reads at the position the steps below have
        // reached.
        auto floats = [&r] { return reinterpret_cast<const GLfloat*>(r); };
        if (f.tex == 2) glTexCoord2fv(floats());
        if (f.tex == 4) glTexCoord4fv(floats());
        r += 4 * f.tex;
        // The comma keeps the advance inside the condition, so r moves only when the format has
        // colour bytes.
        if (f.colorBytes != 0) glColor4ubv(r), r += 4;
        if (f.color == 3) glColor3fv(floats());
        if (f.color == 4) glColor4fv(floats());
        r += 4 * f.color;
        if (f.normal != 0) glNormal3fv(floats()), r += 12;
        if (f.vertex == 2) glVertex2fv(floats());
        if (f.vertex == 3) glVertex3fv(floats());
        if (f.vertex == 4) glVertex4fv(floats());
      }
      glEnd();
    };
    EXPECT_TRUE(s.sameStream(arrays, calls));
  }
}

TEST(VertexArrayStream, EveryIndexTypeAndArrayElementSendThePacketsOfTheSameImmediateCalls) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  const GLfloat v[4][2] = {{4, 4}, {60, 6}, {56, 44}, {8, 40}};
  const GLubyte c[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  // Two triangles that share vertices 0 and 2, so indices repeat and run out of order.
  const GLubyte order[6] = {0, 1, 2, 2, 3, 0};
  auto calls = [&] {
    glBegin(GL_TRIANGLES);
    for (GLubyte i : order) glColor3ubv(c[i]), glVertex2fv(v[i]);
    glEnd();
  };
  auto arraysOn = [&] {
    glVertexPointer(2, GL_FLOAT, 0, v);
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, c);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
  };
  auto arraysOff = [] {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
  };
  const GLushort shorts[6] = {0, 1, 2, 2, 3, 0};
  const GLuint ints[6] = {0, 1, 2, 2, 3, 0};
  EXPECT_TRUE(
      s.sameStream([&] { arraysOn(), glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, order), arraysOff(); }, calls))
      << "unsigned byte";
  EXPECT_TRUE(
      s.sameStream([&] { arraysOn(), glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, shorts), arraysOff(); }, calls))
      << "unsigned short";
  EXPECT_TRUE(
      s.sameStream([&] { arraysOn(), glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, ints), arraysOff(); }, calls))
      << "unsigned int";
  EXPECT_TRUE(s.sameStream(
      [&] {
        // Client arrays have to be enabled before glBegin, as GL does not allow that change inside
        // a group.
        arraysOn();
        glBegin(GL_TRIANGLES);
        for (GLubyte i : order) glArrayElement(i);
        glEnd();
        arraysOff();
      },
      calls))
      << "glArrayElement";
}

// A draw longer than a buffer is cut at other places than the same vertices
// given one by one (the walker asks for a cut before it stores, a vertex
// entry point after), but draws the same triangles, each once.
TEST(VertexArrayStream, ALongStripFromAnArrayDrawsTheTrianglesOfTheSameImmediateStrip) {
  Session s;
  ASSERT_TRUE(s.ready()) << s.why();
  constexpr int N = 400;
  std::vector<GLfloat> v(2 * N);
  // The integer division i / 2 gives each pair of vertices one x, the even one at y = 6 and the
  // odd one at y = 40. Pairs are 0.3 apart, from x = 2 to 61.7, so nothing is clipped.
  for (int i = 0; i < N; ++i) v[2 * i] = 2 + 60.0f * (i / 2) / (N / 2), v[2 * i + 1] = i % 2 ? 40.0f : 6.0f;
  // The triangles the board draws, each as its sorted window positions.
  auto triangles = [&s](size_t from) {
    using Point = std::pair<uint32_t, uint32_t>;
    std::vector<std::array<Point, 3>> out;
    // Kept from packet to packet, because a strip sends only its new vertex and the triangle
    // reuses the two windows already filled.
    Point windows[3] = {};
    const auto& packets = s.log().packets;
    for (size_t i = from; i < packets.size(); ++i) {
      if (packets[i].kind != kVertexKind) continue;
      const auto& d = packets[i].data;
      uint32_t offset = packets[i].address - CurrentThreadRecord()->currentContext->registerBase;
      if (offset >= kSecondBank) offset -= kBankDistance;
      // Division drops the register offset within a window, as a packet may start past the
      // window's first register: offset 0x370 becomes 0x270 after the bank is removed, and 0x70 /
      // 0x40 gives window 1.
      const int window = static_cast<int>((offset - kFirstWindow) / kWindowDistance);
      // Counted from the end because the number of words before the position varies; the last four
      // are x, y, z and the trigger. Positions stay raw bits, so the comparison is exact.
      windows[window] = {d[d.size() - 4], d[d.size() - 3]};
      if ((d.back() & 0xF) == 3) {
        std::array<Point, 3> t{windows[0], windows[1], windows[2]};
        // Sorting the corners, and later the list, removes differences of window and order, while
        // a triangle drawn twice still shows as an extra entry.
        std::sort(t.begin(), t.end());
        out.push_back(t);
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  size_t start = s.log().packets.size();
  glVertexPointer(2, GL_FLOAT, 0, v.data());
  glEnableClientState(GL_VERTEX_ARRAY);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, N);
  glFinish();
  glDisableClientState(GL_VERTEX_ARRAY);
  const auto fromArray = triangles(start);
  start = s.log().packets.size();
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < N; ++i) glVertex2fv(&v[2 * i]);
  glEnd();
  glFinish();
  const auto fromCalls = triangles(start);
  // A strip of 400 vertices has 398 triangles. Without this count, the same loss in both runs
  // would pass the comparison below.
  EXPECT_EQ(fromArray.size(), static_cast<size_t>(N - 2));
  EXPECT_EQ(fromArray, fromCalls);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

}  // namespace
