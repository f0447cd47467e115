// Feedback output: in GL_FEEDBACK render mode the output stage hands every
// slice of a processed buffer and every clipped primitive to these writers,
// which store tokens and vertex records into the application's float array
// through the pipe state's feedback record; glPassThrough, glBitmap and the
// pixel commands write their tokens and raster positions with them too.
#pragma once
#include "GL/gl.h"
#include "win32/win32_types.h"

struct GLContext;
struct PipeState;
struct ClipVertex;

// Tokens as the feedback buffer holds them.
constexpr GLfloat FEEDBACK_PASS_THROUGH_TOKEN = 1792.0f;  // GL_PASS_THROUGH_TOKEN
constexpr GLfloat FEEDBACK_POINT_TOKEN = 1793.0f;         // GL_POINT_TOKEN
constexpr GLfloat FEEDBACK_LINE_TOKEN = 1794.0f;          // GL_LINE_TOKEN
constexpr GLfloat FEEDBACK_POLYGON_TOKEN = 1795.0f;       // GL_POLYGON_TOKEN
constexpr GLfloat FEEDBACK_BITMAP_TOKEN = 1796.0f;        // GL_BITMAP_TOKEN
constexpr GLfloat FEEDBACK_DRAW_PIXEL_TOKEN = 1797.0f;    // GL_DRAW_PIXEL_TOKEN
constexpr GLfloat FEEDBACK_COPY_PIXEL_TOKEN = 1798.0f;    // GL_COPY_PIXEL_TOKEN
constexpr GLfloat FEEDBACK_LINE_RESET_TOKEN = 1799.0f;    // GL_LINE_RESET_TOKEN

// What the feedback vertex of the current raster position carries: its
// window position before the drawable offset (the pipeline's window
// coordinates), its clip w, its colour on the 0..256 scale and its texture
// coordinates s, t, r, q.
struct RasterPosFeedback {
  GLfloat windowX, windowY, windowZ;
  GLfloat clipW;
  GLfloat color[4];
  GLfloat texture[4];
};

// One value (a token, or a pass-through value) with the guarded store: once
// the buffer is full the overflow byte is set and nothing more is written.
void warpfFeedbackTag(PipeState* pipe, GLfloat value);
// The current raster position as one feedback vertex of the pipe's feedback
// type, with no token (glBitmap, glDrawPixels and glCopyPixels write their
// token first).
void ziraFeedbackRasterPos(PipeState* pipe, const RasterPosFeedback& raster);
// The feedback of `count` processed vertices from buffer index `first`, by the
// primitive mode (the output stage's slice writer in feedback mode).
void warpfProcessFeedback(PipeState* pipe, LONG first, LONG count);
// One processed buffer vertex as a feedback vertex, its colour from `rgba`
// (0..256 scale).
void warpfFeedback(PipeState* pipe, LONG index, const float* rgba);
// One record of a clipped primitive as a feedback vertex.
void warpfClipFeedback(PipeState* pipe, const ClipVertex* vertex);
// A clipped primitive's ring: a point, a line or a polygon in its face's
// polygon mode (the clip engine's writer in feedback mode).
void warpfOutputToFeedbackBuffer(PipeState* pipe, ClipVertex* ring);

// Copies the context's feedback and selection records into a pipe state at
// validation: buffers, sizes and type; the overflow bytes while the pipe's
// own are clear; the hit-open byte and the name stack; and the feedback
// write position back to the start after a new feedback buffer.
void warpfCopyRenderModeToPipe(GLContext* gc, PipeState* pipe);
