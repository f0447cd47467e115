// The board-side helpers of the pixel rectangle commands.
#include "oglnt/kel/pixel_output.h"

#include <cmath>

#include "oglnt/context_dma.h"
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/escape_records.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/dma_ping_pong.h"
#include "oglnt/zira/feedback_output.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/vertex_input_buffer.h"

// The feedback writers of the output stage; until they are linked in, a
// pixel command in feedback mode writes nothing.
void warpfFeedbackTag(PipeState* pipe, GLfloat value) __attribute__((weak));
void ziraFeedbackRasterPos(PipeState* pipe, const RasterPosFeedback& raster) __attribute__((weak));

namespace {

// Falls back to the context's own pipe when the thread has no record, the context has no
// per-thread table, or the thread's slot is empty. The result can still be null, so callers test
// it.
PipeState* callerPipe(GLContext* gc) {
  const ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || gc->pipeStates == nullptr) return gc->pipeState;
  PipeState* pipe = gc->pipeStates[record->threadIndex];
  return pipe != nullptr ? pipe : gc->pipeState;
}

// Truncation goes toward zero, so 2.7 gives 2 and -2.7 gives -2.
LONG wholePixels(float v) { return static_cast<LONG>(std::trunc(v)); }

}  // namespace

PixelBounds pixelBounds(GLContext* gc, bool limitToScreen) {
  // A viewport, scissor or drawable change since the last glBegin has not
  // reached the clip rectangle yet.
  if (gc->changeFlags & CHANGE_VIEWPORT) warpfBeginChangedMatrix(gc, CHANGE_VIEWPORT);
  const WindowBox& clip = gc->prepared.drawableBox;
  const DrawableState& d = gc->drawable;
  const float s = d.windowScale;
  PixelBounds b{wholePixels(clip.left * s), wholePixels(clip.right * s), wholePixels(clip.bottom * s),
                wholePixels(clip.top * s)};
  // Minimums are only raised and maximums only lowered, so a box wholly off the screen comes back
  // inverted: x from -20 to -5 gives xmin 0 and xmax -5. Code that uses the bounds has to take
  // xmin > xmax as empty.
  if (limitToScreen) {
    if (b.xmin < 0) b.xmin = 0;
    if (b.ymin < 0) b.ymin = 0;
    const LONG w = wholePixels(d.screenWidth), h = wholePixels(d.screenHeight);
    if (b.xmax > w) b.xmax = w;
    if (b.ymax > h) b.ymax = h;
  }
  return b;
}

ULONG constantDepth(const GLContext* gc) {
  double z = gc->rasterPos.window[2];
  // The comparisons are ordered so that a NaN fails the first one and becomes 0.
  z = z > 0.0 ? (z < 1.0 ? z : 1.0) : 0.0;  // a depth outside the buffer's range would wrap
  return static_cast<ULONG>(std::nearbyint(static_cast<double>(BOARD_DEPTH_BITS) * z));
}

// Hands over what the calling thread has buffered so far; without a pipe or a DMA write pointer
// there is nothing to submit and the call returns quietly.
void submitCallerBuffer(GLContext* gc, int kind) {
  PipeState* pipe = callerPipe(gc);
  if (pipe == nullptr || pipe->dma.W == nullptr) return;
  DmaContextLink link = contextDmaLink(gc);
  warpfFlushPingPongBuffers(pipe->dma, link, kind);
}

bool callerInWorkListMode() {
  const ThreadRecord* record = CurrentThreadRecord();
  return record != nullptr && record->storage != nullptr && record->storage->ThreadMode == MT_MODE_WORKLIST;
}

void feedbackRasterPosition(GLContext* gc, GLfloat token) {
  PipeState* pipe = gc->pipeState;
  // An unlinked weak function has a null address. Both are tested before either is called, so a
  // token never goes out without its raster position.
  if (pipe == nullptr || &warpfFeedbackTag == nullptr || &ziraFeedbackRasterPos == nullptr) return;
  const RasterPosition& r = gc->rasterPos;
  RasterPosFeedback f{};
  f.windowX = r.windowBeforeOffset[0], f.windowY = r.windowBeforeOffset[1], f.windowZ = r.windowBeforeOffset[2];
  f.clipW = r.clipW;
  for (int k = 0; k < 4; ++k) f.color[k] = r.color[k], f.texture[k] = r.texCoord[k];
  warpfFeedbackTag(pipe, token);
  ziraFeedbackRasterPos(pipe, f);
}

// Saves the point state, then forces unsmoothed points of size 1 with the scissor off. The
// initializers must read the old values before the body overwrites them, and the buffer is
// submitted before any state changes. Smoothing is held twice, as an enable and as a context flag,
// so both are saved and cleared.
PointOutput::PointOutput(GLContext* gc)
    : gc_(gc), smooth_(gc->enable.pointSmooth), smoothFlag_(testFlag(gc, CF_POINT_SMOOTH)), size_(gc->point.size) {
  submitCallerBuffer(gc, FLUSH_ORDINARY);
  gc->enable.pointSmooth = GL_FALSE;
  clearFlag(gc, CF_POINT_SMOOTH);
  gc->changeFlags |= CHANGE_POINT_LINE;
  __glimcw_PointSizeTS(gc, 1.0f);
  KelSetScissorEnable(gc->frameBuffer, 0);
  warpfBegin(gc, GL_POINTS);
}

// Fields not set here stay zero.
ClipVertex PointOutput::fragment() const {
  ClipVertex v{};
  v.fog = COLOR_SCALE;
  v.trigger = kTriggerTemplateDefaults[TRIGGER_POINT];
  v.windowAddress = gc_->registerBase + VERTEX_WINDOW_OFFSET[0];
  return v;
}

// Undoes the constructor's changes; until it runs, the context keeps size 1 and no smoothing. The
// scissor is switched on outright, not put back from a saved value.
void PointOutput::finish(bool raiseBoardState) {
  gc_->enable.pointSmooth = smooth_;
  // The constructor cleared the flag, so it needs setting only if it was set before.
  if (smoothFlag_) setFlag(gc_, CF_POINT_SMOOTH);
  gc_->changeFlags |= CHANGE_POINT_LINE;
  __glimcw_PointSizeTS(gc_, size_);
  KelSetScissorEnable(gc_->frameBuffer, 1);
  if (raiseBoardState) gc_->changeFlags |= CHANGE_BOARD_STATE;
}
