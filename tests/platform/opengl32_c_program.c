/* An ordinary OpenGL 1.1 program in C, compiled against GL/gl.h alone: it
   shows that the header is plain C and that its commands link against the
   system OpenGL library. */
#include "GL/gl.h"

int DrawOneFrameInC(void) {
  static const GLfloat quad[] = {-1.0f, -1.0f, 1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
  GLint viewport[4];
  glClearColor(0.0f, 0.0f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
  glEnable(GL_DEPTH_TEST);
  glBegin(GL_TRIANGLES);
  glColor3ub(255, 0, 0);
  glVertex2f(0.0f, 1.0f);
  glVertex2f(-1.0f, -1.0f);
  glVertex2f(1.0f, -1.0f);
  glEnd();
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, quad);
  glDrawArrays(GL_QUADS, 0, 4);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glFlush();
  return (int)glGetError();
}
