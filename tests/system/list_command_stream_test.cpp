// Display lists of state commands and evaluator calls: a scene of state
// changes, evaluator groups (each an op-mode block in the list), evaluator
// meshes and clears, compiled with glNewList and run with glCallList, sends
// the board the same packets (the display driver's decoded stream) as the
// same calls given at once, and so does the scene compiled with
// GL_COMPILE_AND_EXECUTE while it is compiled.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "opengl32/opengl32.h"
#include "tests/support/list_stream_fixture.h"

namespace {

using zt::Packet;

constexpr GLuint kScene = 12;

// A curve across the window and a patch over it.
const GLfloat kCurve[4][3] = {{4, 4, 0}, {20, 44, 0}, {44, 4, 0}, {60, 40, 0}};
const GLfloat kPatch[2][2][3] = {{{6, 6, 0}, {58, 8, 0}}, {{8, 42, 0}, {56, 40, 0}}};

void curveMap() {
  glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 4, &kCurve[0][0]);
  glEnable(GL_MAP1_VERTEX_3);
}
void patchMap() {
  glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 2, &kPatch[0][0][0]);
  glEnable(GL_MAP2_VERTEX_3);
}

std::vector<zt::ListGroupScene> commandScenes() {
  return {
      {"a curve of evaluator coordinates in one group", curveMap,
       [] {
         glBegin(GL_LINE_STRIP);
         for (int i = 0; i <= 12; ++i) glEvalCoord1f(i / 12.0f);
         glEnd();
       }},
      {"double-precision coordinates and vector forms in two groups", curveMap,
       [] {
         glBegin(GL_POINTS);
         for (int i = 0; i <= 6; ++i) glEvalCoord1d(i / 6.0);
         glEnd();
         glBegin(GL_LINES);
         const GLfloat u[2] = {0.25f, 0.75f};
         glEvalCoord1fv(&u[0]);
         glEvalCoord1fv(&u[1]);
         glEnd();
       }},
      {"grid points of a patch in a group",
       [] {
         patchMap();
         glMapGrid2f(4, 0, 1, 3, 0, 1);
       },
       [] {
         glBegin(GL_POINTS);
         for (int i = 0; i <= 4; ++i)
           for (int j = 0; j <= 3; ++j) glEvalPoint2(i, j);
         glEnd();
         glBegin(GL_TRIANGLES);
         glEvalCoord2f(0, 0), glEvalCoord2f(1, 0), glEvalCoord2f(0.5f, 1);
         glEnd();
       }},
      {"a grid and meshes compiled", [] { curveMap(), patchMap(); },
       [] {
         glMapGrid1f(10, 0, 1);
         glEvalMesh1(GL_LINE, 0, 10);
         glMapGrid2d(3, 0.0, 1.0, 2, 0.0, 1.0);
         glEvalMesh2(GL_FILL, 0, 3, 0, 2);
       }},
      {"state commands around a lit group", [] {},
       [] {
         static const GLfloat position[4] = {0, 0, 1, 0}, red[4] = {1, 0.25f, 0, 1};
         glPushMatrix();
         glTranslatef(4, 2, 0);
         glScaled(0.9, 0.9, 1);
         glEnable(GL_LIGHTING);
         glEnable(GL_LIGHT0);
         glLightfv(GL_LIGHT0, GL_POSITION, position);
         glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, red);
         glShadeModel(GL_FLAT);
         glBegin(GL_TRIANGLES);
         glNormal3f(0, 0, 1), glVertex2f(2, 2), glVertex2f(40, 4), glVertex2f(20, 40);
         glEnd();
         glShadeModel(GL_SMOOTH);
         glDisable(GL_LIGHTING);
         glPopMatrix();
       }},
      {"a clear and masked, depth-tested drawing", [] {},
       [] {
         glClearColor(0.25f, 0, 0.5f, 1);
         glClearDepth(0.75);
         glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_LEQUAL);
         glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
         glBegin(GL_QUADS);
         glColor3f(1, 1, 0), glVertex3f(8, 8, 0.5f), glColor3f(0, 1, 1), glVertex3f(50, 8, 0);
         glColor3f(1, 0, 1), glVertex3f(50, 40, -0.5f), glColor3f(1, 1, 1), glVertex3f(8, 40, 0);
         glEnd();
         glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
         glDisable(GL_DEPTH_TEST);
       }},
  };
}

TEST(ListCommandStream, ACalledListOfCommandsSendsWhatTheImmediateCallsSend) {
  for (const zt::ListGroupScene& c : commandScenes()) {
    SCOPED_TRACE(c.name);
    zt::ListStreamSession s;
    ASSERT_TRUE(s.ready()) << s.why();
    zt::expectListSendsTheImmediateStream(s, c, kScene);
  }
}

}  // namespace
