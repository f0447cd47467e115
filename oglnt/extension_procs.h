// The extension procedures DrvGetProcAddress hands out: the swap-hint
// rectangle and the buffer regions. Each works on the thread's current context
// and sends its escape on the thread's current device context; with no
// current context it does nothing and answers 0.
#pragma once
#include "GL/gl.h"

extern "C" {
void APIENTRY glAddSwapHintRectClient(GLint x, GLint y, GLsizei width, GLsizei height);
GLuint APIENTRY glNewBufferRegion(GLenum type);
void APIENTRY glDeleteBufferRegion(GLuint region);
void APIENTRY glReadBufferRegion(GLuint region, GLint x, GLint y, GLsizei width, GLsizei height);
void APIENTRY glDrawBufferRegion(GLuint region, GLint x, GLint y, GLsizei width, GLsizei height, GLint xDest,
                                 GLint yDest);
GLuint APIENTRY glBufferRegionEnabled(void);
}
