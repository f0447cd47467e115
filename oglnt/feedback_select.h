// The feedback and selection records of a context (each geometry thread's
// pipe state holds a copy the output stage writes through) and their set-up
// at the soft reset.
#pragma once
#include "GL/gl.h"
#include "win32/win32_types.h"

struct GLContext;

struct FeedbackRecord {
  BYTE overflow;           // 1 once a value did not fit; nothing more is written
  GLfloat* buffer;         // the application's array
  GLfloat* writePosition;  // the next float to write
  GLint size;              // capacity in floats
  GLenum type;             // GL_2D ... GL_4D_COLOR_TEXTURE
};

constexpr int SELECT_NAME_STACK_DEPTH = 128;

struct SelectRecord {
  BYTE hitOpen;  // 1 while a hit record for the current name stack is open
  GLuint nameStack[SELECT_NAME_STACK_DEPTH];
  GLuint* nameStackTop;  // the next free name slot
  BYTE overflow;
  GLuint* buffer;         // the application's array
  GLuint* writePosition;  // the next word to write
  GLint size;             // capacity in words
  GLint hitCount;         // hit records written
  GLuint* openHit;        // the minimum-depth word of the open hit record
};

// Clears the feedback overflow and marks the render-mode state changed.
void __glInitFeedback(GLContext* gc);
// Clears the selection (no buffer, nothing written, no hit open), empties the
// name stack and marks the render-mode state changed.
void __glInitSelect(GLContext* gc);

struct PipeState;
// Point the pipe state's record pointers at its own feedback and selection
// records, through which the output stage writes.
void __CW_InitFeedbackTS(PipeState* pipe, FeedbackRecord* record);
void __CW_InitSelectTS(PipeState* pipe, SelectRecord* record);
// Marks whether the feedback type carries texture coordinates.
void warpfFeedbackBuffer(GLContext* gc, GLenum type);

// What the state queries answer: the context's feedback and selection
// records, the buffers' addresses as integers, and the names on the
// context's stack.
const FeedbackRecord& __glQueriedFeedback(const GLContext* gc);
const SelectRecord& __glQueriedSelect(const GLContext* gc);
GLint __glPointerAsInteger(const void* p);
GLint __glNameStackDepth(const GLContext* gc);
