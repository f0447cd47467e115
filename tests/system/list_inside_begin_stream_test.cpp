// Display lists called between glBegin and glEnd, and evaluator meshes asked
// for there: what the board draws, what it refuses (nothing) and the GL
// error left. The expected counts are those of GL 1.1, worked out by hand
// for each case: a called list runs its commands as if they were given at
// the point of the call, so attributes and evaluated points join the open
// group, a command GL refuses between glBegin and glEnd records
// GL_INVALID_OPERATION and does nothing, and a glBegin of the list's own is
// refused (GL_INVALID_OPERATION) while its vertices join the open group and
// its glEnd ends that group. A mesh between glBegin and glEnd records
// GL_INVALID_OPERATION and draws nothing, also from a list.
#include <gtest/gtest.h>

#include <functional>

#include "displaydrv/display_driver.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"

namespace {

using frametest::GlSession;

constexpr GLuint kAttributes = 1, kEvalPoints = 2, kRefused = 3, kOwnGroup = 4, kTwoGroups = 5, kNesting = 6,
                 kTextureImage = 7, kEvalGroup = 8, kCompiled = 9;

struct Session : GlSession {
  Session() : GlSession(40, 30, 64, 48) {}
  void ortho() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 48, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  const sim::EngineLog& engine() { return machine().part<sim::DisplayDriver>().engineLog(); }
};

// Vertices inside the window, each a little apart from the one before.
// The lists take theirs from further on, so that no triangle they end has two
// vertices in one place.
struct Points {
  int n = 0;
  void operator()() {
    ++n;
    glVertex2f(static_cast<float>(4 + (n * 17) % 56), static_cast<float>(4 + (n * n * 7) % 40));
  }
};

// The maps the evaluator cases draw with: a line from (8, 8) to (56, 40)
// for glEvalCoord1 and glEvalMesh1, and a flat patch over the window for
// glEvalMesh2; grids of four steps.
void setUpMaps() {
  static const GLfloat line[] = {8, 8, 0, 56, 40, 0};
  glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, line);
  glEnable(GL_MAP1_VERTEX_3);
  static const GLfloat patch[] = {8, 8, 0, 56, 8, 0, 8, 40, 0, 56, 40, 0};
  glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 2, patch);
  glEnable(GL_MAP2_VERTEX_3);
  glMapGrid1f(4, 0, 1);
  glMapGrid2f(4, 0, 1, 4, 0, 1);
}

// The lists the cases call.
void compileLists() {
  Points p{20};
  glNewList(kAttributes, GL_COMPILE);
  glColor3f(1, 0, 0);
  glNormal3f(0, 0, 1);
  glTexCoord2f(0.5f, 0.5f);
  glEndList();
  glNewList(kEvalPoints, GL_COMPILE);
  glEvalCoord1f(0);
  glEvalCoord1f(1);
  glEndList();
  glNewList(kRefused, GL_COMPILE);
  glEnable(GL_BLEND);
  glLineWidth(2);
  glEndList();
  glNewList(kTextureImage, GL_COMPILE);
  static const GLubyte texel[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glEndList();
  glNewList(kOwnGroup, GL_COMPILE);
  glBegin(GL_LINES);
  p(), p();
  glEnd();
  glEndList();
  glNewList(kTwoGroups, GL_COMPILE);
  glBegin(GL_LINES);
  p(), p();
  glEnd();
  glBegin(GL_LINES);
  p(), p();
  glEnd();
  glEndList();
  glNewList(kEvalGroup, GL_COMPILE);
  glBegin(GL_LINES);
  glEvalCoord1f(0);
  glEvalCoord1f(1);
  glEnd();
  glEndList();
  glNewList(kNesting, GL_COMPILE);
  glCallList(kAttributes);
  glCallList(kEvalPoints);
  glEndList();
}

struct Case {
  const char* shows;
  std::function<void()> scene;
  GLenum error;
  uint64_t points, lines, triangles;
};

void expectDrawn(Session& s, const Case& c, const char* how) {
  SCOPED_TRACE(how);
  const sim::EngineLog& engine = s.engine();
  EXPECT_EQ(glGetError(), c.error);
  EXPECT_TRUE(engine.refusals.empty()) << s.engineSummary();
  EXPECT_EQ(engine.count(sim::PrimitiveKind::Point), c.points) << s.engineSummary();
  EXPECT_EQ(engine.count(sim::PrimitiveKind::Line), c.lines) << s.engineSummary();
  EXPECT_EQ(engine.count(sim::PrimitiveKind::Triangle), c.triangles) << s.engineSummary();
}

TEST(ListInsideBeginStream, AListCalledInAGroupRunsAsItsCommandsGivenThere) {
  const Case cases[] = {
      {"attributes between the vertices of two triangles",
       [] {
         Points p;
         glBegin(GL_TRIANGLES);
         p(), p();
         glCallList(kAttributes);
         p(), p(), p(), p();
         glEnd();
       },
       GL_NO_ERROR, 0, 0, 2},
      {"two evaluated points and two vertices of lines",
       [] {
         Points p;
         glBegin(GL_LINES);
         glCallList(kEvalPoints);
         p(), p();
         glEnd();
       },
       GL_NO_ERROR, 0, 2, 0},
      {"commands refused in a group, between the vertices of a triangle",
       [] {
         Points p;
         glBegin(GL_TRIANGLES);
         p(), p();
         glCallList(kRefused);
         p();
         glEnd();
       },
       GL_INVALID_OPERATION, 0, 0, 1},
      {"a texture image, refused in a group, between the vertices of a triangle",
       [] {
         Points p;
         glBegin(GL_TRIANGLES);
         p(), p();
         glCallList(kTextureImage);
         p();
         glEnd();
       },
       GL_INVALID_OPERATION, 0, 0, 1},
      {"a group of lines of its own: its vertices end a triangle",
       [] {
         Points p;
         glBegin(GL_TRIANGLES);
         p();
         glCallList(kOwnGroup);
         glEnd();
       },
       GL_INVALID_OPERATION, 0, 0, 1},
      {"an evaluated group of lines of its own: its points end a triangle",
       [] {
         Points p;
         glBegin(GL_TRIANGLES);
         p();
         glCallList(kEvalGroup);
         glEnd();
       },
       GL_INVALID_OPERATION, 0, 0, 1},
      {"two groups of lines of their own: the first ends the points, the second draws a line",
       [] {
         Points p;
         glBegin(GL_POINTS);
         p();
         glCallList(kTwoGroups);
         glEnd();
       },
       GL_INVALID_OPERATION, 3, 1, 0},
      {"glCallLists of a list that calls the attributes and the evaluated points",
       [] {
         Points p;
         const GLubyte names[] = {kNesting, kAttributes};
         glBegin(GL_LINE_STRIP);
         p();
         glCallLists(2, GL_UNSIGNED_BYTE, names);
         p();
         glEnd();
       },
       GL_NO_ERROR, 0, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    {
      Session s;
      ASSERT_TRUE(s.ready()) << s.why();
      s.ortho();
      setUpMaps();
      compileLists();
      c.scene();
      glFinish();
      expectDrawn(s, c, "given at once");
    }
    {
      Session s;
      ASSERT_TRUE(s.ready()) << s.why();
      s.ortho();
      setUpMaps();
      compileLists();
      glNewList(kCompiled, GL_COMPILE_AND_EXECUTE);
      c.scene();
      glEndList();
      glFinish();
      expectDrawn(s, c, "compiled and executed");
    }
  }
}

TEST(ListInsideBeginStream, AMeshAskedForInAGroupDrawsNothing) {
  const Case cases[] = {
      {"glEvalMesh1 between the vertices of two lines",
       [] {
         Points p;
         glBegin(GL_LINES);
         p(), p();
         glEvalMesh1(GL_LINE, 0, 4);
         p(), p();
         glEnd();
       },
       GL_INVALID_OPERATION, 0, 2, 0},
      {"glEvalMesh1 of points before the vertices of a triangle",
       [] {
         Points p;
         glBegin(GL_TRIANGLES);
         glEvalMesh1(GL_POINT, 0, 4);
         p(), p(), p();
         glEnd();
       },
       GL_INVALID_OPERATION, 0, 0, 1},
      {"glEvalMesh2 filled between the vertices of a triangle",
       [] {
         Points p;
         glBegin(GL_TRIANGLES);
         p(), p();
         glEvalMesh2(GL_FILL, 0, 4, 0, 4);
         p();
         glEnd();
       },
       GL_INVALID_OPERATION, 0, 0, 1},
      {"glEvalMesh2 of lines after the vertices of a line strip",
       [] {
         Points p;
         glBegin(GL_LINE_STRIP);
         p(), p(), p();
         glEvalMesh2(GL_LINE, 0, 4, 0, 4);
         glEnd();
       },
       GL_INVALID_OPERATION, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    struct Way {
      const char* how;
      std::function<void(const Case&)> run;
    };
    const Way ways[] = {
        {"given at once", [](const Case& k) { k.scene(); }},
        {"compiled and executed",
         [](const Case& k) {
           glNewList(kCompiled, GL_COMPILE_AND_EXECUTE);
           k.scene();
           glEndList();
         }},
        {"compiled, then called",
         [](const Case& k) {
           glNewList(kCompiled, GL_COMPILE);
           k.scene();
           glEndList();
           glCallList(kCompiled);
         }},
    };
    for (const Way& w : ways) {
      Session s;
      ASSERT_TRUE(s.ready()) << s.why();
      s.ortho();
      setUpMaps();
      w.run(c);
      glFinish();
      expectDrawn(s, c, w.how);
    }
  }
}

}  // namespace
