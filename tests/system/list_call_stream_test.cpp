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
#include "tests/support/list_stream_fixture.h"

namespace {

using zt::Packet;

using SceneCase = zt::ListGroupScene;

constexpr GLuint kScene = 10, kCaller = 11;

TEST(ListCallStream, ACalledListSendsWhatTheImmediateCallsSend) {
  std::vector<SceneCase> cases = zt::listGroupScenes();
  cases.push_back({"two groups of different modes and a rectangle", [] {},
                   [] {
                     glBegin(GL_LINE_LOOP);
                     glVertex2f(3, 3), glVertex2f(60, 5), glVertex2f(50, 45), glVertex2f(5, 30);
                     glEnd();
                     glColor3f(0.5f, 0.25f, 1);
                     glBegin(GL_POINTS);
                     glVertex2f(20, 20), glVertex2f(21, 25);
                     glEnd();
                     glRectf(30, 10, 40, 20);
                   }});
  for (const SceneCase& c : cases) {
    SCOPED_TRACE(c.name);
    zt::ListStreamSession s;
    ASSERT_TRUE(s.ready()) << s.why();
    const std::vector<Packet> immediate = zt::expectListSendsTheImmediateStream(s, c, kScene);
    if (immediate.empty()) continue;

    glNewList(kCaller, GL_COMPILE);
    glCallList(kScene);
    glEndList();
    EXPECT_TRUE(s.sent([] { glCallList(kCaller); }) == immediate) << "the list called from another list";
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
