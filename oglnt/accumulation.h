// The accumulation buffer: kept in host memory for every context whose pixel
// format has accumulation bits, four signed 16-bit components per pixel (red,
// green, blue, alpha; 32767 stands for 1.0). glAccum reads the colour buffer
// through the frame-buffer reads and writes its results back as a pixel
// rectangle through the display driver.
#pragma once
#include <cstdint>

#include "GL/gl.h"
#include "oglnt/buffer_records.h"

struct GLContext;

constexpr ULONG ACCUM_ELEMENT_BYTES = 8;  // four 16-bit components
constexpr float ACCUM_ONE = 32767.0f;     // the stored value of 1.0

// Fills the context's accumulation record at creation: its kind, element size
// and context, the resize procedure and, in an RGBA context, per component the
// scale 32767 / colour scale (in the record's scale fields) and its inverse
// (in the record's reciprocal fields).
void __glInitAccum64(GLContext* gc, BufferRecord* accum);
// Grows the memory to width x height pixels (it never shrinks); the row
// length becomes the width.
void accumResize(GLContext* gc, BufferRecord* accum, LONG width, LONG height);

// The operations over the region (the scissor box while the scissor test is
// on, else the window), each after resizing the buffer to the window.
void accumClear(BufferRecord* accum);
void accumLoad(BufferRecord* accum, GLfloat value);
void accumAccumulate(BufferRecord* accum, GLfloat value);
void accumMult(BufferRecord* accum, GLfloat value);
void accumAdd(BufferRecord* accum, GLfloat value);
void accumReturn(BufferRecord* accum, GLfloat value);

// The glAccum body (both immediate dispatch tables hold it).
void __glim_AccumTS(GLContext* gc, GLenum op, GLfloat value);
