// The GL defaults of a new context (the soft reset and the defaults of each
// group), the board form of the polygon stipple and the release of the
// attribute stack's records.
#include "oglnt/context_defaults.h"

#include "oglnt/attribute_stack.h"
#include "oglnt/client_attribute_stack.h"
#include "oglnt/fog_state.h"
#include "oglnt/gl_context.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/memory.h"
#include "oglnt/pick_procs.h"
#include "oglnt/pixel_maps.h"
#include "oglnt/raster_state.h"
#include "oglnt/texture_objects.h"
#include "oglnt/texture_shared_state.h"

// Writes starting values straight into the context's state groups, mostly one function per group,
// with the soft reset running them in sequence. Some defaults depend on the drawable: the visual
// picks the draw and read buffers, and the front buffer record supplies the index mask and colour
// scales, so both must be filled in before the raster defaults run. The polygon defaults also
// refresh the packed stipple, and the soft reset ends by deriving reciprocals from the front
// record.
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
    // The index is used unscaled, and the other three elements keep what they held.
    gc->current.scaledColor[0] = 1.0f;
  } else {
    cb.indexWriteMask = 0;
    // The current colour was just set to 1.0 in each component, so its scaled form is the scale
    // itself.
    gc->current.scaledColor[0] = front.redScale;
    gc->current.scaledColor[1] = front.greenScale;
    gc->current.scaledColor[2] = front.blueScale;
    gc->current.scaledColor[3] = front.alphaScale;
  }
}

// Packs each row's four bytes into one word, first byte highest: 0x80, 0, 0, 0x01 becomes
// 0x80000001. The rows are a separate copy, so this must run again after the pattern changes.
void __glConvertStipple(GLContext* gc) {
  GLPolygonStippleState& s = gc->polygonStipple;
  for (int row = 0; row < 32; ++row) {
    const GLubyte* b = &s.pattern[row * 4];
    s.boardRows[row] = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  }
}

// Only resets the pointer to the bottom of the stack; records are released by
// __glFreeAttributeState.
void __glInitAttributeState(GLContext* gc) { gc->attributeStackPointer = &gc->attributeStack[0]; }

// The masks cover the board's four stencil bits: 15, not 255.
void __glInitStencilState(GLContext* gc) {
  GLStencilState& st = gc->stencil;
  st.func = GL_ALWAYS;
  st.reference = 0;
  st.valueMask = 15;
  st.fail = st.depthFail = st.depthPass = GL_KEEP;
  st.writeMask = 15;
  st.clear = 0;
}

void __glInitDepthState(GLContext* gc) {
  gc->depth.func = GL_LESS;
  gc->depth.clear = 1.0;
  gc->depth.writeMask = GL_TRUE;
}

void __glInitPolygonState(GLContext* gc) {
  gc->polygon.cullFace = GL_BACK;
  gc->polygon.frontFace = GL_CCW;
  for (GLubyte& b : gc->polygonStipple.pattern) b = 0xFF;
  // Must follow the fill above, so that each board row becomes 0xFFFFFFFF.
  __glConvertStipple(gc);
}

void __glInitPixelState(GLContext* gc) {
  GLPixelModeState& px = gc->pixelMode;
  // The whole record is reset first; doing this after the scales and zoom are set would wipe them.
  px.transfer = PixelTransferState{};
  PixelTransferState& t = px.transfer;
  t.redScale = t.greenScale = t.blueScale = t.alphaScale = t.depthScale = 1.0f;
  t.zoomX = t.zoomY = 1.0f;
  px.store = PixelStoreModes{};
  px.store.pack.alignment = px.store.unpack.alignment = 4;
  // The maps hold no arrays here (a new context, or one whose maps were freed).
  px.maps = PixelMapTable{};
  for (GLenum map = PIXEL_MAP_FIRST; map <= PIXEL_MAP_LAST; ++map) __glInitDefaultPixelMap(gc, map);
  px.readBuffer = px.readBufferResolved = gc->visual.doubleBuffered ? GL_BACK : GL_FRONT;
}

void __glInitHintState(GLContext* gc) {
  GLHintState& h = gc->hints;
  h.perspectiveCorrection = h.pointSmooth = h.lineSmooth = h.polygonSmooth = h.fog = GL_DONT_CARE;
}

void __glInitAccumState(GLContext* gc) {
  for (GLfloat& c : gc->accum.clear) c = 0.0f;
}

// Overwrites state without releasing it, so pixel maps already allocated must be freed beforehand.
void __glSoftResetContext(GLContext* gc) {
  __glInitPickProcs(gc);
  __glInitAttributeState(gc);
  __glInitRasterState(gc);
  __glInitStencilState(gc);
  __glInitDepthState(gc);
  __glInitFeedback(gc);
  __glInitSelect(gc);
  __glInitPolygonState(gc);
  __glInitPixelState(gc);
  __glInitHintState(gc);
  __glInitAccumState(gc);
  __glInitRasterMiscState(gc);
  __glInitRasterPosState(gc);
  __glInitFogState(gc);
  __glInitTextureState(gc);
  __glInitListState(gc);
  // The front record keeps reciprocals of its colour scales for the pixel
  // paths; a zero scale gives 0.
  BufferRecord& f = gc->frontBufferRecord;
  // Computed once from the current scales, so a later scale change must refresh these too. A scale
  // of 255 gives about 0.0039.
  f.oneOverRedScale = f.redScale != 0.0f ? 1.0f / f.redScale : 0.0f;
  f.oneOverGreenScale = f.greenScale != 0.0f ? 1.0f / f.greenScale : 0.0f;
  f.oneOverBlueScale = f.blueScale != 0.0f ? 1.0f / f.blueScale : 0.0f;
  f.oneOverAlphaScale = f.alphaScale != 0.0f ? 1.0f / f.alphaScale : 0.0f;
}

// The server and client stacks hold separate records, so both calls are needed.
void __glFreeAttributeState(GLContext* gc) {
  __glFreeAttributeStack(gc);
  __glFreeClientAttributeStack(gc);
}
