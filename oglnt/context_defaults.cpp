// The GL defaults of a new context (the soft reset), the board form of the
// polygon stipple and the release of the attribute stack's records.
#include "oglnt/context_defaults.h"

#include "oglnt/gl_context.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/memory.h"
#include "oglnt/texture_shared_state.h"

void __glInitRasterState(GLContext* gc) {
  gc->renderMode.renderMode = GL_RENDER;
  GLColorBufferState& cb = gc->colorBuffer;
  cb.alphaFunc = GL_ALWAYS;
  cb.alphaRef = 0.0f;
  cb.blendSrc = GL_ONE;
  cb.blendDst = GL_ZERO;
  cb.logicOp = GL_COPY;
  for (GLfloat& c : cb.clearColor) c = 0.0f;
  cb.redMask = cb.greenMask = cb.blueMask = cb.alphaMask = GL_TRUE;
  cb.drawBuffer = cb.drawBufferResolved = gc->visual.doubleBuffered ? GL_BACK : GL_FRONT;
  for (GLfloat& c : gc->current.color) c = 1.0f;
  gc->current.index = 1.0f;
  gc->enable.dither = GL_TRUE;
  const BufferRecord& front = gc->frontBufferRecord;
  if (gc->visual.colorIndex) {
    cb.indexWriteMask = front.redMax;
    gc->current.scaledColor[0] = 1.0f;
  } else {
    cb.indexWriteMask = 0;
    gc->current.scaledColor[0] = front.redScale;
    gc->current.scaledColor[1] = front.greenScale;
    gc->current.scaledColor[2] = front.blueScale;
    gc->current.scaledColor[3] = front.alphaScale;
  }
}

void __glConvertStipple(GLContext* gc) {
  GLPolygonStippleState& s = gc->polygonStipple;
  for (int row = 0; row < 32; ++row) {
    const GLubyte* b = &s.pattern[row * 4];
    s.boardRows[row] = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  }
}

void __glSoftResetContext(GLContext* gc) {
  // The buffers pick their procedures for the visual first.
  if (gc->frontBuffer != nullptr && gc->frontBuffer->pick != nullptr) gc->frontBuffer->pick(gc, gc->frontBuffer);
  if (gc->backBuffer != nullptr && gc->backBuffer->pick != nullptr) gc->backBuffer->pick(gc, gc->backBuffer);
  // The attribute stack starts empty.
  gc->attributeStackPointer = &gc->attributeStack[0];
  // Raster and fragment state; the buffers pick again so that the colour
  // records' write masks follow the index write mask it sets.
  __glInitRasterState(gc);
  if (gc->frontBuffer != nullptr && gc->frontBuffer->pick != nullptr) gc->frontBuffer->pick(gc, gc->frontBuffer);
  if (gc->backBuffer != nullptr && gc->backBuffer->pick != nullptr) gc->backBuffer->pick(gc, gc->backBuffer);
  // Stencil masks cover the board's four stencil bits; depth starts as GL_LESS
  // with writes on.
  GLStencilState& st = gc->stencil;
  st.func = GL_ALWAYS;
  st.reference = 0;
  st.valueMask = 15;
  st.fail = st.depthFail = st.depthPass = GL_KEEP;
  st.writeMask = 15;
  st.clear = 0;
  gc->depth.func = GL_LESS;
  gc->depth.clear = 1.0;
  gc->depth.writeMask = GL_TRUE;
  // Feedback and selection are set up with the render-mode code, not here.
  // The polygon stipple starts all ones, in the board's row form too.
  for (GLubyte& b : gc->polygonStipple.pattern) b = 0xFF;
  __glConvertStipple(gc);
  // Pixel transfer scales and zoom are 1; reads come from the buffer drawn to
  // by default, and rows are aligned to 4 bytes both ways.
  GLPixelModeState& px = gc->pixelMode;
  px.redScale = px.greenScale = px.blueScale = px.alphaScale = px.depthScale = 1.0f;
  px.zoomX = px.zoomY = 1.0f;
  px.readBuffer = px.readBufferResolved = gc->visual.doubleBuffered ? GL_BACK : GL_FRONT;
  gc->pixelStore.packAlignment = 4;
  gc->pixelStore.unpackAlignment = 4;
  // Every hint starts as GL_DONT_CARE.
  GLHintState& h = gc->hints;
  h.perspectiveCorrection = h.pointSmooth = h.lineSmooth = h.polygonSmooth = h.fog = GL_DONT_CARE;
  // The accumulation buffer clears to black.
  for (GLfloat& c : gc->accum.clear) c = 0.0f;
  // Texture and display-list state have their own defaults.
  __glInitTextureState(gc);
  __glInitListState(gc);
  // The front record keeps reciprocals of its colour scales for the pixel
  // paths; a zero scale gives 0.
  BufferRecord& f = gc->frontBufferRecord;
  f.oneOverRedScale = f.redScale != 0.0f ? 1.0f / f.redScale : 0.0f;
  f.oneOverGreenScale = f.greenScale != 0.0f ? 1.0f / f.greenScale : 0.0f;
  f.oneOverBlueScale = f.blueScale != 0.0f ? 1.0f / f.blueScale : 0.0f;
  f.oneOverAlphaScale = f.alphaScale != 0.0f ? 1.0f / f.alphaScale : 0.0f;
}

void __glFreeAttributeState(GLContext* gc) {
  for (int i = 0; i < ATTRIBUTE_STACK_DEPTH; ++i) {
    if (gc->attributeStack[i] == nullptr) break;
    __glFree(gc, gc->attributeStack[i]);
    gc->attributeStack[i] = nullptr;
  }
}
