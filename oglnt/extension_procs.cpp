// The swap-hint and buffer-region procedures. They are handed out whatever
// the extension string says; the display driver decides what it carries out.
#include "oglnt/extension_procs.h"

#include "oglnt/context_hooks.h"
#include "oglnt/escape.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"

namespace {

GLContext* currentContext() {
  const ThreadRecord* record = CurrentThreadRecord();
  return record != nullptr ? record->currentContext : nullptr;
}

// A region record of the context: every field not filled is 0, the result
// word too.
BufferRegionEscape regionRecord(const GLContext* gc) {
  BufferRegionEscape r{};
  r.driverContextId = gc->driverContextId;
  r.sharedState = gc->driverSharedState;
  return r;
}

// The vertices given so far are processed and the submission they ask for is
// made before the display driver touches the frame buffer.
void drainForRegion(GLContext* gc) {
  if (gPipelineHooks.drain != nullptr) gPipelineHooks.drain(gc);
}

}  // namespace

void APIENTRY glAddSwapHintRectClient(GLint x, GLint y, GLsizei width, GLsizei height) {
  GLContext* gc = currentContext();
  if (gc == nullptr) return;
  SwapHintEscape in{};
  in.x = x;
  in.y = y;
  in.width = width;
  in.height = height;
  in.driverContextId = gc->driverContextId;
  in.sharedState = gc->driverSharedState;
  oglSendSubFunction(OGLESC_SWAP_HINT_RECT, nullptr, in);
}

GLuint APIENTRY glNewBufferRegion(GLenum type) {
  GLContext* gc = currentContext();
  if (gc == nullptr) return 0;
  BufferRegionEscape in = regionRecord(gc);
  in.bufferType = type;
  BufferRegionEscape answer{};
  const int r = oglSendSubFunction(OGLESC_NEW_BUFFER_REGION, nullptr, in, answer);
  if (!oglEscapeSucceeded(OGLESC_NEW_BUFFER_REGION, r) || answer.result == 0) return 0;
  return static_cast<GLuint>(answer.region);
}

void APIENTRY glDeleteBufferRegion(GLuint region) {
  GLContext* gc = currentContext();
  if (gc == nullptr) return;
  BufferRegionEscape in = regionRecord(gc);
  in.region = region;
  BufferRegionEscape answer{};
  oglSendSubFunction(OGLESC_DELETE_BUFFER_REGION, nullptr, in, answer);
}

void APIENTRY glReadBufferRegion(GLuint region, GLint x, GLint y, GLsizei width, GLsizei height) {
  GLContext* gc = currentContext();
  if (gc == nullptr) return;
  drainForRegion(gc);
  BufferRegionEscape in = regionRecord(gc);
  in.region = region;
  in.x = x;
  in.y = y;
  in.width = width;
  in.height = height;
  BufferRegionEscape answer{};
  oglSendSubFunction(OGLESC_READ_BUFFER_REGION, nullptr, in, answer);
}

void APIENTRY glDrawBufferRegion(GLuint region, GLint x, GLint y, GLsizei width, GLsizei height, GLint xDest,
                                 GLint yDest) {
  GLContext* gc = currentContext();
  if (gc == nullptr) return;
  drainForRegion(gc);
  if (width < 1 || height < 1) return;
  BufferRegionEscape in = regionRecord(gc);
  in.region = region;
  in.x = x;
  in.y = y;
  in.width = width;
  in.height = height;
  in.destX = xDest;
  in.destY = yDest;
  BufferRegionEscape answer{};
  oglSendSubFunction(OGLESC_DRAW_BUFFER_REGION, nullptr, in, answer);
}

GLuint APIENTRY glBufferRegionEnabled(void) {
  GLContext* gc = currentContext();
  if (gc == nullptr) return 0;
  BufferRegionEscape in = regionRecord(gc);
  BufferRegionEscape answer{};
  const int r = oglSendSubFunction(OGLESC_BUFFER_REGION_ENABLED, nullptr, in, answer);
  return oglEscapeSucceeded(OGLESC_BUFFER_REGION_ENABLED, r) ? answer.result : 0;
}
