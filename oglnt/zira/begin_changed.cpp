/*
 * Brings the state derived from a context up to date for drawing in a given primitive mode. The
 * change bits drive the pass: each step tests them, re-derives the values that depend on them, and
 * may raise further bits or copy groups that later steps read, so the order of the steps matters.
 * Optional features are reached through the slots of gValidationSlots, and board settings go
 * through the Kel setters. The queued work is then flushed and the board brought up to date, the
 * results are copied into the pipe state of each geometry thread, and the change bits are cleared
 * last.
 */
#include "oglnt/zira/begin_changed.h"

#include <cstring>

#include "GL/gl.h"
#include "kernel32/kernel32.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/settings.h"
#include "oglnt/thread_records.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/feedback_output.h"
#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/line_stipple.h"
#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/polygon_modes.h"
#include "oglnt/zira/texture_setup.h"
#include "oglnt/zira/transform_engine.h"
#include "oglnt/zira/validation_slots.h"
#include "oglnt/zira/work_list.h"

// Starts with every slot null. Each call through a slot tests it first, and an empty slot means
// the step is skipped or replaced by a plain fallback, such as fog being switched off on the
// board.
ValidationSlots gValidationSlots{};

namespace {

// These are the GL primitive values, used as range limits: 0 is points, 1 to 3 are the line modes,
// 4 and up are filled, and 7 and up are quads, quad strips and polygons.
constexpr ULONG MODE_POINTS = 0, MODE_LINE_STRIP = 3, MODE_TRIANGLES = 4, MODE_QUADS = 7;
constexpr ULONG PACKET_WORDS_EXTRA = 2;  // the address and header words of a packet

// The polygon modes of the two faces.
GLenum frontPolygonMode(const GLContext* gc) { return gc->polygon.frontMode; }
GLenum backPolygonMode(const GLContext* gc) { return gc->polygon.backMode; }
bool bothPolygonModesFill(const GLContext* gc) {
  return frontPolygonMode(gc) == GL_FILL && backPolygonMode(gc) == GL_FILL;
}
bool twoSidedLightModel(const GLContext* gc) { return testFlag(gc, CF_LIGHT_MODEL_TWO_SIDE); }

// The facing and two-sided decisions of the primitive class: facet
// directions are needed for filled primitives under culling or with a polygon
// mode other than fill.
void facingDecisions(GLContext* gc, ULONG mode, unsigned cls) {
  const bool notFill = frontPolygonMode(gc) != GL_FILL || backPolygonMode(gc) != GL_FILL;
  // Filled primitives with both faces in fill mode and no culling need no facet direction, so the
  // flag is cleared for them as it is for points and lines.
  if (cls == GL_FILL && (testFlag(gc, CF_CULL_FACE) || notFill)) {
    gc->changeFlags |= CHANGE_FACING;
    setFlag(gc, CF_FACING_NEEDED);
    if (notFill) {
      setFlag(gc, CF_POLYGON_MODE_NOT_FILL);
      // Raised here, ahead of the matrix step of warpfBeginChanged, which is handed the change
      // bits as they stand by then.
      gc->changeFlags |= CHANGE_VIEWPORT;
    } else {
      clearFlag(gc, CF_POLYGON_MODE_NOT_FILL);
    }
  } else {
    clearFlag(gc, CF_FACING_NEEDED);
    clearFlag(gc, CF_POLYGON_MODE_NOT_FILL);
  }
  // Depends on the mode alone and not on the polygon mode: triangles drawn as outlines still take
  // two-sided lighting.
  if (mode >= MODE_TRIANGLES && testFlag(gc, CF_LIGHTING) && twoSidedLightModel(gc)) {
    setFlag(gc, CF_TWO_SIDED_LIGHTING);
    gc->changeFlags |= CHANGE_FACING;
  } else {
    clearFlag(gc, CF_TWO_SIDED_LIGHTING);
  }
}

// The user plane table: each enabled plane, in plane order, carried from eye
// coordinates into object coordinates by the current model-view matrix.
void userPlaneTable(GLContext* gc) {
  const MatrixRecord* modelView = gc->matrixStacks[MATRIX_STACK_MODELVIEW].top;
  ULONG n = 0;
  for (const UserClipPlane& eye : gc->userClipPlanes) {
    // Enabled planes are packed to the front, so an index in the table is not the plane's GL
    // number. With no current model-view matrix the table comes out empty.
    if (!eye.enabled || modelView == nullptr) continue;
    UserClipPlane& entry = gc->userPlaneTable[n++];
    entry.enabled = 1;
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      // The plane is multiplied as a row vector by the matrix itself, because p · (M v) = (p M) ·
      // v, so no inverse is needed. With a matrix that only translates by (0, 0, -5) in elements
      // 12 to 14, the eye plane (0, 0, 1, 0) becomes (0, 0, 1, -5), which accepts object points
      // with z of at least 5.
      for (int i = 0; i < 4; ++i) sum += eye.plane[i] * modelView->matrix[4 * j + i];
      entry.plane[j] = sum;
    }
  }
  gc->userPlaneCount = n;
  // The pipe copy takes the whole table, so the unused tail is zeroed to keep old planes out of
  // it.
  for (ULONG k = n; k < USER_CLIP_PLANES; ++k) gc->userPlaneTable[k] = UserClipPlane{};
}

bool someClipPlaneEnabled(const GLContext* gc) {
  for (const UserClipPlane& p : gc->userClipPlanes)
    if (p.enabled) return true;
  return false;
}

void setFlagTo(GLContext* gc, ContextFlag f, bool on) { on ? setFlag(gc, f) : clearFlag(gc, f); }

ThreadGlobalStorage* callerStorage() {
  ThreadRecord* record = CurrentThreadRecord();
  return record != nullptr ? record->storage : nullptr;
}

// Smoothing of the class the mode draws, with its filter-width setter.
void smoothing(GLContext* gc, ULONG mode) {
  FrameBufferObject* fb = gc->frameBuffer;
  // Read before the flag is overwritten below, since the enable is sent to the board only when the
  // smoothing state differs from it.
  const bool before = testFlag(gc, CF_BOARD_SMOOTHS);
  const GLenum front = frontPolygonMode(gc);
  bool smooth;
  void (*filterWidth)(FrameBufferObject*, ULONG);
  // The front face's polygon mode decides how a filled primitive is smoothed. Triangles with a
  // front mode of GL_LINE therefore follow the line smoothing enable, and with GL_POINT the point
  // one.
  if (mode == MODE_POINTS || (mode >= MODE_TRIANGLES && front == GL_POINT)) {
    smooth = testFlag(gc, CF_POINT_SMOOTH);
    filterWidth = &KelSetPointAAFilterWidth;
  } else if (mode <= MODE_LINE_STRIP || front == GL_LINE) {
    smooth = testFlag(gc, CF_LINE_SMOOTH);
    filterWidth = &KelSetLineAAFilterWidth;
  } else {
    smooth = testFlag(gc, CF_POLYGON_SMOOTH);
    filterWidth = &KelSetFillAAFilterWidth;
  }
  setFlagTo(gc, CF_BOARD_SMOOTHS, smooth);
  // The width is set on each pass that smooths, not just when smoothing turns on: going from
  // smooth lines to smooth points leaves the enable as it was but needs the other filter setter.
  if (smooth && fb != nullptr) {
    filterWidth(fb, 0);
    gc->changeFlags |= CHANGE_BOARD_STATE;
  }
  if (smooth != before && fb != nullptr) {
    KelSetAntialiasingEnable(fb, smooth ? 1 : 0, 0);
    gc->changeFlags |= CHANGE_BOARD_STATE;
  }
}

void setupZiraCore(GLContext* gc) {
  const ULONG mode = gc->validatedMode;
  if (testFlag(gc, CF_PERSPECTIVE_DEPTH)) {
    gc->stageRoutines.transformNoTests = &warpfPerspTrivIn;
    gc->stageRoutines.transformTrivialAccept = &warpfPerspTrivAcc;
  } else {
    gc->stageRoutines.transformNoTests = &warpfOrthoTrivIn;
    gc->stageRoutines.transformTrivialAccept = &warpfOrthoTrivAcc;
  }
  // True just for modes 1 to 3 drawn without software buffers. Such lines keep bank offset 0 even
  // under flat shading.
  const bool stippledLine = testFlag(gc, CF_LINE_STIPPLE_ACTIVE) && !testFlag(gc, CF_SOFTWARE_BUFFERS_ON) &&
                            mode >= 1 && mode <= MODE_LINE_STRIP;
  gc->vertexFormat.bankOffset = testFlag(gc, CF_FLAT_SHADING) && !stippledLine ? VERTEX_WINDOW_BANK : 0;
  // Cleared before the slot is called, so the shortcut stays off when texturing is inactive or the
  // slot is empty.
  clearFlag(gc, CF_TEXTURE_REPLACE_SHORTCUT);
  if (testFlag(gc, CF_TEXTURING_ACTIVE) && gValidationSlots.textureReplace != nullptr)
    gValidationSlots.textureReplace(gc);
  uint32_t& w0 = gc->contextFlags[CONTEXT_FLAG_WORD_0];
  // Flat shading asks for the counters from quads upward, so flat triangles (4) do not need them
  // while flat quads (7) do. The causes in the same flag word ask for them in any mode.
  if ((testFlag(gc, CF_FLAT_SHADING) && mode >= MODE_QUADS) || (w0 & CF0_COUNTER_CAUSES))
    w0 |= CF0_VERTEX_COUNTERS;
  else
    w0 &= ~CF0_VERTEX_COUNTERS;
  if (testFlag(gc, CF_TEXTURING_ACTIVE) && testFlag(gc, CF_TEXTURE_VERTEX_NODES)) w0 |= CF0_VERTEX_COUNTERS_TEXTURE;
}

// The board registers and the DMA buffer: the submission a change asks for,
// or the dirty register groups as state packets.
void boardUpToDate(GLContext* gc, ThreadGlobalStorage* storage, LONG threadIndex) {
  if (storage == nullptr) return;
  const GeometryThreadView self = mtfGeometryThread(storage, threadIndex);
  if (self.window == nullptr || self.link == nullptr) return;
  // A requested submission takes precedence over a plain board-state change, and one call runs at
  // most one of the two. With neither bit set the buffers are left alone.
  if (gc->changeFlags & CHANGE_SUBMIT) {
    if (gValidationSlots.submit != nullptr)
      gValidationSlots.submit(gc, FLUSH_ORDINARY);
    else
      warpfFlushPingPongBuffers(*self.window, *self.link, FLUSH_ORDINARY);
  } else if (gc->changeFlags & CHANGE_BOARD_STATE)
    warpfProcessPingPongBuffers(*self.window, *self.link, FLUSH_ORDINARY);
}

void copyMatrices(const GLContext* gc, PipeState* pipe) {
  std::memcpy(pipe->modelView, gc->matrixStacks[MATRIX_STACK_MODELVIEW].top->matrix, sizeof pipe->modelView);
  std::memcpy(pipe->inverseModelView, gc->prepared.inverseModelView, sizeof pipe->inverseModelView);
  std::memcpy(pipe->composite, gc->prepared.composite, sizeof pipe->composite);
  pipe->modelViewScale = gc->prepared.modelViewScale;
  // The bounds come from two places: x, y and w from the prepared values, z from the drawable's
  // scaled depth range.
  pipe->clipBounds[CLIP_MIN_X] = gc->prepared.clipBounds.minX;
  pipe->clipBounds[CLIP_MAX_X] = gc->prepared.clipBounds.maxX;
  pipe->clipBounds[CLIP_MIN_Y] = gc->prepared.clipBounds.minY;
  pipe->clipBounds[CLIP_MAX_Y] = gc->prepared.clipBounds.maxY;
  pipe->clipBounds[CLIP_MIN_Z] = gc->drawable.scaledNear;
  pipe->clipBounds[CLIP_MAX_Z] = gc->drawable.scaledFar;
  pipe->clipBounds[CLIP_MIN_W] = gc->prepared.wAcceptMin;
  pipe->clipBounds[CLIP_MAX_W] = gc->prepared.wAcceptMax;
}

// The rasterisation state and the fog values the stages read.
void copyRasterState(const GLContext* gc, PipeState* pipe) {
  pipe->polygonModeFront = gc->polygon.frontMode;
  pipe->polygonModeBack = gc->polygon.backMode;
  pipe->cullFaceMode = gc->polygon.cullFace;
  pipe->frontFace = gc->polygon.frontFace;
  pipe->polygonOffsetFactor = gc->polygon.offsetFactor;
  pipe->polygonOffsetUnits = gc->polygon.offsetUnits;
  pipe->polygonOffsetScaledUnits = gc->polygonOffsetScaledUnits;
  pipe->pointSize = gc->point.size;
  pipe->lineWidth = gc->line.width;
  pipe->lineStipplePattern = gc->line.stipplePattern;
  pipe->lineStippleRepeat = static_cast<ULONG>(gc->line.stippleRepeat);
  pipe->fogMode = gc->fog.mode;
  pipe->fogEnd = gc->fog.end;
  pipe->fogDensity = gc->fog.density;
  pipe->fogReciprocalRange = gc->fogSetup.reciprocalRange;
  pipe->fogDepthOffset = gc->fogSetup.depthOffset;
  pipe->fogDepthScale = gc->fogSetup.depthScale;
}

void copyToPipe(GLContext* gc, PipeState* pipe) {
  // The flag words and the mode are copied even when no change bit is set, because some steps
  // alter flags without raising one, as warpfBeginChanged does when it marks the frame shadow
  // stale.
  for (int k = 0; k < CONTEXT_FLAG_WORDS; ++k) pipe->pipeFlags[k] = gc->contextFlags[k];
  pipe->primitiveMode = gc->validatedMode;
  if (gc->changeFlags == 0) return;
  if (gc->pipeCopyGroups & PIPE_COPY_MATRICES) copyMatrices(gc, pipe);
  pipe->depthScale = gc->prepared.depthScale;
  pipe->depthOffset = gc->prepared.depthOffset;
  pipe->viewportOffset[0] = gc->viewport.xOffset;
  pipe->viewportOffset[1] = gc->viewport.yOffset;
  pipe->viewportOffset[2] = gc->viewport.zOffset;
  pipe->drawableLeft = gc->drawable.left;
  pipe->drawableTop = gc->drawable.top;
  std::memcpy(pipe->stippleSlots, gc->stippleSlots, sizeof pipe->stippleSlots);
  pipe->registerBase = gc->registerBase;
  pipe->format = gc->vertexFormat;
  // The DMA side keeps its own pair of the format's counts: the packet with its address and header
  // words first, then the data words alone.
  pipe->dma.formatCount[0] = gc->vertexFormat.packetWords;
  pipe->dma.formatCount[1] = gc->vertexFormat.dataWords;
  pipe->currentEdgeFlag = gc->currentEdgeFlag;
  pipe->lastEdgeFlagIndex = static_cast<ULONG>(gc->lastEdgeFlagIndex);
  pipe->firstEdgeFlagIndex = static_cast<ULONG>(gc->firstEdgeFlagIndex);
  pipe->frameBuffer = gc->frameBuffer;
  copyRasterState(gc, pipe);
  if (gc->changeFlags & CHANGE_RENDER_MODE) warpfCopyRenderModeToPipe(gc, pipe);
  pipe->zeroAreaBackFacing = b3DStudioMaxSupport;
  if (gc->pipeCopyGroups & PIPE_COPY_CLIP_PLANES) {
    pipe->clipPlaneCount = gc->userPlaneCount;
    std::memcpy(pipe->userPlanes, gc->userPlaneTable, sizeof pipe->userPlanes);
  }
  std::memcpy(pipe->triggerRings, gc->triggerRings, sizeof pipe->triggerRings);
  // The rectangle is a structure on the context's side and is copied as raw bytes, so the sizes
  // must agree.
  static_assert(sizeof pipe->viewportRect == sizeof gc->prepared.viewportRect);
  std::memcpy(pipe->viewportRect, &gc->prepared.viewportRect, sizeof pipe->viewportRect);
  std::memcpy(pipe->facingReference, gc->prepared.facingReference, sizeof pipe->facingReference);
  std::memcpy(pipe->triggerTemplate, gc->triggerTemplate, sizeof pipe->triggerTemplate);
  pipe->stages = gc->stageRoutines;
  warpfCopyLightingToPipe(gc, pipe);
  if (gc->pipeCopyGroups & PIPE_COPY_TEXTURE) warpfCopyTextureToPipe(gc, pipe);
  // Called last, when the fields above already hold their new values.
  if (gValidationSlots.copyToPipe != nullptr) gValidationSlots.copyToPipe(gc, pipe);
}

// Work-list mode while the context renders and no more threads are attached
// to the process than the storage has geometry threads. A polygon mode other
// than fill draws through the polygon-mode writers, which need the primitive
// trigger and the point-size register of the application thread's validation:
// those buffers are processed at once on the application thread.
LONG chooseThreadMode(const GLContext* gc, const ThreadGlobalStorage* storage) {
  const bool rendering = gc->renderMode.renderMode == GL_RENDER;
  // Threads attach on their own: the count is read as one interlocked word.
  const bool fewThreads = InterlockedCompareExchange(&CWdThreadAttachCount, 0, 0) <= storage->count;
  const bool fill = !testFlag(gc, CF_POLYGON_MODE_NOT_FILL);
  // All three conditions must hold for the work list. Feedback or selection, too many attached
  // threads or a polygon mode other than fill each force single mode.
  return rendering && fewThreads && fill ? MT_MODE_WORKLIST : MT_MODE_SINGLE;
}

}  // namespace

// Classes reuse the polygon-mode names, which lets callers compare a class with GL_FILL directly.
// Mode 3 gives GL_LINE, and 4 or anything above gives GL_FILL.
unsigned primitiveClass(ULONG mode) {
  if (mode == MODE_POINTS) return GL_POINT;
  return mode <= MODE_LINE_STRIP ? GL_LINE : GL_FILL;
}

VertexFormatChoice chooseVertexFormat(const GLContext* gc) {
  ULONG n = FORMAT_WORDS_PLAIN;
  // Texturing is tested before fog, so a textured and fogged primitive takes the texture format.
  if (testFlag(gc, CF_TEXTURING_ACTIVE))
    n = FORMAT_WORDS_TEXTURE;
  else if (testFlag(gc, CF_FOG))
    n = FORMAT_WORDS_FOG;
  return VertexFormatChoice{n + PACKET_WORDS_EXTRA, n};
}

void warpfSetupZiraCore(GLContext* gc) { setupZiraCore(gc); }

// Gives each geometry thread's pipe state the same values. A calling thread without a record,
// storage or pipe states makes this a no-op.
void warpfCopyGCtoPipeState(GLContext* gc) {
  ThreadGlobalStorage* storage = callerStorage();
  if (storage == nullptr || storage->pipeStates == nullptr) return;
  for (LONG i = 0; i < storage->count; ++i)
    if (storage->pipeStates[i] != nullptr) copyToPipe(gc, storage->pipeStates[i]);
}

void warpfBeginChanged(GLContext* gc, ULONG mode) {
  // The previous mode is kept before it is overwritten, because several steps below run on a
  // change of mode or class even when no change bit asks for them.
  const ULONG old = gc->validatedMode;
  const unsigned cls = primitiveClass(mode);
  const unsigned oldCls = primitiveClass(old);
  FrameBufferObject* fb = gc->frameBuffer;
  const ValidationSlots& v = gValidationSlots;

  // Stored early because setupZiraCore and the pipe copy read the mode from the context rather
  // than take it as a parameter.
  gc->validatedMode = mode;
  // The request is taken over once at the start, since setupZiraCore and the board switches
  // further down test the resulting flag.
  setFlagTo(gc, CF_SOFTWARE_BUFFERS_ON, testFlag(gc, CF_SOFTWARE_BUFFERS_WANTED));

  // Line stipple: the stage takes part only with a pattern that leaves gaps.
  if (testFlag(gc, CF_LINE_STIPPLE) && gc->line.stipplePattern != LINE_STIPPLE_SOLID && v.lineStipple != nullptr) {
    setFlag(gc, CF_LINE_STIPPLE_ACTIVE);
    gc->changeFlags |= CHANGE_VIEWPORT;
  } else {
    clearFlag(gc, CF_LINE_STIPPLE_ACTIVE);
  }

  // A model-view change matters only while some plane is enabled. A change to the planes
  // themselves always rebuilds the table, so disabling the last one brings the count to 0.
  if ((gc->changeFlags & CHANGE_CLIP_PLANES) || (someClipPlaneEnabled(gc) && (gc->changeFlags & CHANGE_MODELVIEW))) {
    userPlaneTable(gc);
    gc->pipeCopyGroups |= PIPE_COPY_CLIP_PLANES;
  }

  if ((gc->changeFlags & CHANGE_FACING) || cls != oldCls) facingDecisions(gc, mode, cls);

  if ((gc->changeFlags & CHANGE_DEPTH_WRITES) && fb != nullptr) {
    // GL does not update the depth buffer while the depth test is off, so the write mask counts
    // only together with the test.
    KelSetDepthBufWriteEnable(fb, testFlag(gc, CF_DEPTH_TEST) && gc->depth.writeMask ? 1 : 0);
    gc->changeFlags |= CHANGE_BOARD_STATE;
  }

  if (gc->changeFlags & CHANGE_MATRICES) {
    gc->pipeCopyGroups |= PIPE_COPY_MATRICES | PIPE_COPY_TEXTURE;
    warpfBeginChangedMatrix(gc, gc->changeFlags);
    // The eye-linear planes follow the model-view into object coordinates.
    if (gc->changeFlags & CHANGE_MODELVIEW) warpfUpdateEyeLinearPlanes(gc);
  }

  if ((gc->contextFlags[CONTEXT_FLAG_WORD_1] &
       (CF_POLYGON_OFFSET_POINT.bit | CF_POLYGON_OFFSET_LINE.bit | CF_POLYGON_OFFSET_FILL.bit)) &&
      v.polygonOffset != nullptr) {
    v.polygonOffset(gc);
  } else {
    // Resets the results of an earlier offset, which would otherwise still be copied to the pipe
    // states.
    clearFlag(gc, CF_POLYGON_OFFSET_SLOPE);
    clearFlag(gc, CF_POLYGON_OFFSET_APPLIES);
    gc->polygonOffsetScaledUnits = 0.0f;
  }

  if (gc->changeFlags & CHANGE_FOG_SETUP) {
    if (v.fog != nullptr)
      v.fog(gc);
    else if (fb != nullptr)
      KelSetFogEnable(fb, 0);
    gc->changeFlags |= CHANGE_BOARD_STATE;
  }

  // Precedes the lighting step and the pipe copy, so both find the inverse of the new model-view
  // matrix.
  if (gc->changeFlags & CHANGE_MODELVIEW) {
    warpfCheckIfModelMatrixInverts(gc);
    warpfInvertMatrixAffine(gc, gc->matrixStacks[MATRIX_STACK_MODELVIEW].top->matrix, gc->prepared.inverseModelView);
  }

  if (testFlag(gc, CF_LIGHTING) && (gc->changeFlags & CHANGE_LIGHTING_SETUP) && v.lighting != nullptr) {
    v.lighting(gc);
    gc->pipeCopyGroups |= PIPE_COPY_LIGHTS;
  }

  // The texture pass also runs after a parameter change: a new minification
  // filter changes how many levels must be resident.
  if (gc->changeFlags & (CHANGE_TEXTURE_CURRENT | CHANGE_TEXTURE_PARAMS)) {
    if (v.processTextureState != nullptr) v.processTextureState(gc);
    gc->changeFlags |= CHANGE_BOARD_STATE;
  }
  if ((gc->changeFlags & CHANGE_TEXTURE_MATRIX) && v.textureMatrix != nullptr) {
    v.textureMatrix(gc);
    gc->pipeCopyGroups |= PIPE_COPY_TEXTURE;
  }
  // Points on either side of a mode change rerun the texture state even when no texture changed,
  // so both points after triangles and triangles after points get it.
  if ((gc->changeFlags & CHANGE_TEXTURE_SETUP) || old == MODE_POINTS || mode == MODE_POINTS) {
    if (v.textureState != nullptr) v.textureState(gc);
    gc->pipeCopyGroups |= PIPE_COPY_TEXTURE;
    gc->changeFlags |= CHANGE_BOARD_STATE;
  }

  // A change within one class, such as triangles to quads, only marks the board state. A new class
  // or a state change runs the slot.
  if (!(gc->changeFlags & CHANGE_KT_STATE) && cls == oldCls) {
    if (mode != old) gc->changeFlags |= CHANGE_BOARD_STATE;
  } else if (v.ktState != nullptr) {
    v.ktState(gc);
  }

  // Any mode change counts here, even within a class, because the choices inside depend on limits
  // finer than the class.
  if ((gc->changeFlags & CHANGE_ZIRA_CORE) || mode != old) setupZiraCore(gc);

  smoothing(gc, mode);

  const bool bothFill = bothPolygonModesFill(gc);
  // A class change matters only if the new primitives can come out as points or lines and the two
  // sizes differ. Going from lines of width 1 to points of size 1 needs nothing, but points of
  // size 5 do.
  if (((gc->changeFlags & CHANGE_POINT_LINE) ||
       (cls != oldCls && !(bothFill && mode > MODE_LINE_STRIP) && gc->point.size != gc->line.width)) &&
      v.pointSizeOrLineWidth != nullptr) {
    v.pointSizeOrLineWidth(gc);
    gc->changeFlags |= CHANGE_BOARD_STATE;
  }

  // The board flag records what was last sent, so the setter is called only when the wanted state
  // differs from it.
  if (testFlag(gc, CF_BOARD_POLYGON_STIPPLE) != testFlag(gc, CF_POLYGON_STIPPLE) && fb != nullptr) {
    const bool on = testFlag(gc, CF_POLYGON_STIPPLE);
    KelSetPolyStippleEnable(fb, on ? 1 : 0);
    setFlagTo(gc, CF_BOARD_POLYGON_STIPPLE, on);
    gc->changeFlags |= CHANGE_BOARD_STATE;
  }

  if ((gc->changeFlags & CHANGE_LINE_STIPPLE) && v.lineStipple != nullptr) v.lineStipple(gc);

  // Comes after the fog, texture and smoothing steps because it overrides what they may have
  // switched on at the board.
  if (testFlag(gc, CF_SOFTWARE_BUFFERS_ON) && fb != nullptr) {
    KelSetFogEnable(fb, 0);
    KelSetTexEnable(fb, 0);
    KelSetAntialiasingEnable(fb, 0, 0);
    if (testFlag(gc, CF_BLEND)) {
      if (testFlag(gc, CF_BLEND_SOFTWARE)) {
        // The copy is made once and then reused: the flag stays clear until a validation without
        // software buffers marks the shadow stale again.
        if (testFlag(gc, CF_FRAME_SHADOW_STALE) && v.shadowCopy != nullptr) {
          v.shadowCopy(gc);
          clearFlag(gc, CF_FRAME_SHADOW_STALE);
        }
        KelSetBlendEnable(fb, 0);
      } else {
        KelSetBlendEnable(fb, 1);
      }
    }
  } else {
    setFlag(gc, CF_FRAME_SHADOW_STALE);
  }

  if (gc->changeFlags != 0) {
    const VertexFormatChoice f = chooseVertexFormat(gc);
    // A different vertex size turns the board update below into a submission, so this must be
    // decided before boardUpToDate runs.
    if (f.dataWords != gc->vertexFormat.dataWords) gc->changeFlags |= CHANGE_SUBMIT;
    gc->vertexFormat.packetWords = f.packetWords;
    gc->vertexFormat.dataWords = f.dataWords;
    gc->stageRoutines.polymodeVertex = warpfPolymodeWriterFor(f.dataWords);
  }

  ThreadRecord* record = CurrentThreadRecord();
  ThreadGlobalStorage* storage = record != nullptr ? record->storage : nullptr;
  if (storage != nullptr) {
    // No buffer of the old state may stay queued while the pipe states change.
    if (storage->ThreadMode == MT_MODE_WORKLIST) mtFlushWorkList(storage);
    // Chosen after the facing decisions, whose not-fill flag can rule out the work list, and after
    // queued buffers have been flushed.
    mtfManageSlaveThreads(gc, chooseThreadMode(gc, storage));
    boardUpToDate(gc, storage, record->threadIndex);
  }

  warpfCopyGCtoPipeState(gc);
  // Cleared only now, because the pipe copy still reads the change bits and copy groups to decide
  // what to carry over.
  gc->pendingEnableChangeBits = 0;
  gc->changeFlags = 0;
  gc->pipeCopyGroups = 0;
}
