// glBitmap: the image is drawn at the current raster position in the raster
// colour and at the raster depth, through bitmap packets when it lies wholly
// inside the drawable box and point by point when it crosses its edges, and
// the raster position moves on. In feedback mode the bitmap token and the
// raster position are written instead; in selection mode nothing is drawn.
#include <cmath>

#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/thread_records.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/bitmaps.h"
#include "oglnt/zira/dma_ping_pong.h"
#include "oglnt/zira/feedback_output.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/work_list.h"

// The feedback writers of the output stage; until they are linked in, a
// bitmap in feedback mode writes nothing.
void warpfFeedbackTag(PipeState* pipe, GLfloat value) __attribute__((weak));
void ziraFeedbackRasterPos(PipeState* pipe, const RasterPosFeedback& raster) __attribute__((weak));

namespace {

PipeState* callerPipe(GLContext* gc) {
  const ThreadRecord* record = CurrentThreadRecord();
  if (record == nullptr || gc->pipeStates == nullptr) return gc->pipeState;
  PipeState* pipe = gc->pipeStates[record->threadIndex];
  return pipe != nullptr ? pipe : gc->pipeState;
}

// A bound truncated to a whole pixel and held as a float.
float wholePixel(float v) { return static_cast<float>(static_cast<LONG>(v)); }

}  // namespace

void __CW_BitmapTS(GLContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                   GLfloat ymove, const GLubyte* bitmap, GLint tight) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  RasterPosition& r = gc->rasterPos;
  if (r.invalid != 0) return;
  warpfProcessVertDataImmediate(gc, gc->validatedMode);
  const ThreadRecord* record = CurrentThreadRecord();
  if (record != nullptr && record->storage != nullptr && record->storage->ThreadMode == MT_MODE_WORKLIST) {
    mtFlushWorkList(record->storage);
    const GeometryThreadView self = mtfGeometryThread(record->storage, record->threadIndex);
    if (self.window != nullptr && self.link != nullptr && self.window->W != nullptr)
      warpfFlushPingPongBuffers(*self.window, *self.link, FLUSH_ORDINARY);
  }

  // The screen position of the image's bottom-left pixel (screen rows grow
  // downwards), in single precision. A viewport of width or height 0 makes
  // it not a number.
  const DrawableState& d = gc->drawable;
  const float inverseScale = 1.0f / d.windowScale;
  const float vw = gc->viewport.width, vh = gc->viewport.height;
  const float ox = d.left * inverseScale, oy = d.top * inverseScale;
  const float nx = (r.window[0] - VIEWPORT_X_BIAS) * 2.0f / vw;
  const float ny = (r.window[1] - VIEWPORT_Y_BIAS) * 2.0f / vh;
  const float sx = nx * vw * 0.5f;
  const float sy = ny * vh * 0.5f;
  const float x = sx + ox - xorig + BITMAP_POSITION_NUDGE;
  const float y = oy - sy + yorig - BITMAP_POSITION_NUDGE;

  r.window[0] += xmove;
  r.window[1] += ymove;
  if (xmove != 0.0f || ymove != 0.0f) markAttributeItem(gc, ITEM_RASTER_POSITION);

  if (testFlag(gc, CF_FEEDBACK)) {
    PipeState* pipe = callerPipe(gc);
    if (pipe != nullptr && &warpfFeedbackTag != nullptr && &ziraFeedbackRasterPos != nullptr) {
      RasterPosFeedback f{};
      f.windowX = r.windowBeforeOffset[0], f.windowY = r.windowBeforeOffset[1], f.windowZ = r.windowBeforeOffset[2];
      f.clipW = r.clipW;
      for (int k = 0; k < 4; ++k) f.color[k] = r.color[k], f.texture[k] = r.texCoord[k];
      warpfFeedbackTag(pipe, FEEDBACK_BITMAP_TOKEN);
      ziraFeedbackRasterPos(pipe, f);
    }
  }
  // The transformed position follows the move (screen rows grow downwards),
  // so that the next bitmap's feedback finds the raster position moved.
  r.windowBeforeOffset[0] += xmove * d.windowScale;
  r.windowBeforeOffset[1] -= ymove * d.windowScale;
  if (testFlag(gc, CF_FEEDBACK)) return;
  if (testFlag(gc, CF_SELECTION)) return;
  if (width <= 0 || height <= 0 || bitmap == nullptr) return;

  const WindowBox& box = gc->prepared.drawableBox;
  const float xmin = wholePixel(box.left * inverseScale), xmax = wholePixel(box.right * inverseScale);
  const float ymin = wholePixel(box.bottom * inverseScale), ymax = wholePixel(box.top * inverseScale);
  const float right = static_cast<float>(width) + x;
  const float top = y - static_cast<float>(height);
  // A position that is not a number lies wholly outside.
  if (std::isnan(x) || std::isnan(y)) return;
  if (right < xmin || x > xmax || y < ymin || top > ymax) return;
  const bool clipping = y > ymax || top < ymin || right > xmax || x < xmin;
  // A client image is read under the unpack modes; one with a row length or
  // skipped pixels goes point by point. A tight copy from a list has none.
  const PixelStoreSet& unpack = gc->pixelMode.store.unpack;
  const GLboolean lsbFirst = tight ? GL_FALSE : unpack.lsbFirst;
  const bool unusualRows = !tight && (unpack.skipPixels != 0 || unpack.rowLength != 0);
  if (clipping || unusualRows)
    warpfDrawBitmap(gc, lsbFirst, width, height, x, y, 0, 0, bitmap, tight);
  else
    warpfDrawBitmapFaster(gc, lsbFirst, width, height, x, y, 0, 0, bitmap, tight);
}
