// Display lists through the list commands: a glBegin/glEnd scene compiled
// with glNewList and run with glCallList sends the board the same packets
// (the display driver's decoded stream) as the same calls given at once;
// so does the scene compiled with GL_COMPILE_AND_EXECUTE while it is
// compiled, and the scene called from a list nested in another.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "displaydrv/display_driver.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"

namespace {

using frametest::GlSession;

struct Packet {
  uint32_t address, kind;
  std::vector<uint32_t> data;
  bool operator==(const Packet&) const = default;
};

class ListCallSession : public GlSession {
 public:
  ListCallSession() : GlSession(40, 30, 64, 48) {}
  GLContext* gc() { return CurrentThreadRecord()->currentContext; }
  sim::DisplayDriver& display() { return machine().part<sim::DisplayDriver>(); }
  std::vector<Packet> packets() {
    std::vector<Packet> out;
    for (const auto& p : display().log().packets) out.push_back({p.address, p.kind, p.data});
    return out;
  }
  // The packets the script sends, flushed, from a cleared log.
  std::vector<Packet> sent(const std::function<void()>& script) {
    glFlush();
    display().clearLog();
    script();
    glFlush();
    return packets();
  }
  void ortho() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 48, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
};

struct SceneCase {
  const char* name;
  std::function<void()> setUp;  // state for every run, not compiled
  std::function<void()> scene;  // the compiled calls
};

constexpr GLuint kScene = 10, kCaller = 11;
constexpr uint32_t kVertexKind = 0x80;  // the header byte of a vertex packet

TEST(ListCallStream, ACalledListSendsWhatTheImmediateCallsSend) {
  const std::vector<SceneCase> cases = {
      {"coloured triangles", [] {},
       [] {
         glBegin(GL_TRIANGLES);
         glColor3f(1, 0, 0), glVertex2f(2, 2), glColor3f(0, 1, 0), glVertex2f(40, 4);
         glColor3f(0, 0, 1), glVertex2f(10, 40), glVertex2f(50, 10), glVertex2f(60, 40), glVertex2f(30, 44);
         glEnd();
       }},
      {"two groups of different modes and a rectangle", [] {},
       [] {
         glBegin(GL_LINE_LOOP);
         glVertex2f(3, 3), glVertex2f(60, 5), glVertex2f(50, 45), glVertex2f(5, 30);
         glEnd();
         glColor3f(0.5f, 0.25f, 1);
         glBegin(GL_POINTS);
         glVertex2f(20, 20), glVertex2f(21, 25);
         glEnd();
         glRectf(30, 10, 40, 20);
       }},
      {"a lit quad strip with some normals",
       [] {
         glEnable(GL_LIGHTING);
         glEnable(GL_LIGHT0);
       },
       [] {
         glBegin(GL_QUAD_STRIP);
         for (int i = 0; i < 6; ++i) {
           if (i % 2 == 0) glNormal3f(0.1f * i, 0.2f, 1);
           glVertex2f(4.0f + 10 * i, 4), glVertex2f(4.0f + 10 * i, 40);
         }
         glEnd();
       }},
      {"a polygon with edge flags", [] { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); },
       [] {
         glBegin(GL_POLYGON);
         glVertex2f(5, 5), glEdgeFlag(GL_FALSE), glVertex2f(50, 5), glEdgeFlag(GL_TRUE), glVertex2f(55, 40);
         glVertex2f(10, 44);
         glEnd();
       }},
      {"a strip cut into two blocks", [] {},
       [] {
         glBegin(GL_TRIANGLE_STRIP);
         for (int i = 0; i < 200; ++i) {
           glColor3f((i % 7) / 7.0f, (i % 5) / 5.0f, 0.5f);
           glVertex2f(0.3f * i, i % 2 == 0 ? 4.0f : 40.0f);
         }
         glEnd();
       }},
  };
  for (const SceneCase& c : cases) {
    SCOPED_TRACE(c.name);
    ListCallSession s;
    ASSERT_TRUE(s.ready()) << s.why();
    s.ortho();
    c.setUp();
    // Once first, so that the state the scene sets has reached the board
    // before the packets are compared.
    s.sent(c.scene);
    const std::vector<Packet> immediate = s.sent(c.scene);
    ASSERT_FALSE(immediate.empty());
    ASSERT_EQ(glGetError(), GL_NO_ERROR);

    const std::vector<Packet> compiling = s.sent([&] {
      glNewList(kScene, GL_COMPILE);
      c.scene();
      glEndList();
    });
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    for (const Packet& p : compiling) EXPECT_NE(p.kind, kVertexKind) << "nothing drawn while compiling";
    EXPECT_TRUE(s.sent([] { glCallList(kScene); }) == immediate) << "the list called";

    glNewList(kCaller, GL_COMPILE);
    glCallList(kScene);
    glEndList();
    EXPECT_TRUE(s.sent([] { glCallList(kCaller); }) == immediate) << "the list called from another list";

    EXPECT_TRUE(s.sent([&] {
      glNewList(kScene, GL_COMPILE_AND_EXECUTE);
      c.scene();
      glEndList();
    }) == immediate)
        << "compiled and executed at once";
    EXPECT_TRUE(s.sent([] { glCallList(kScene); }) == immediate) << "the list compiled and executed, called";
    EXPECT_TRUE(s.sent([] {
      glNewList(kCaller, GL_COMPILE_AND_EXECUTE);
      glCallList(kScene);
      glEndList();
    }) == immediate)
        << "the list called while another is compiled and executed";
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
  }
}

}  // namespace
