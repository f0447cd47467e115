// The attribute stack: glPushAttrib saves the requested groups and appends the
// restore entries of their items; glPopAttrib runs the entries of the items
// changed at the popped level. The context copy gathers a source context's
// state the same way and runs every entry in the destination.
#include "oglnt/attribute_stack.h"

#include <cstring>
#include <iterator>

#include "oglnt/attribute_items.h"
#include "oglnt/context_hooks.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/enable_state.h"
#include "oglnt/gl_error.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/memory.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/debug_error.h"

namespace {

// ---------------------------------------------------------------------------
// The capabilities each group saves with its own state (GL 1.1's attribute
// groups); the enable group saves them all.
enum EnableGroup : LONG {
  // Numbering starts at 1 so that 0 stays free: in a push group it means that no capability
  // belongs to it, and in saveCapabilities it means all of them.
  ENABLES_POINT = 1,
  ENABLES_LINE,
  ENABLES_POLYGON,
  ENABLES_LIGHTING,
  ENABLES_FOG,
  ENABLES_DEPTH,
  ENABLES_STENCIL,
  ENABLES_TRANSFORM,
  ENABLES_SCISSOR,
  ENABLES_COLOR_BUFFER,
  ENABLES_EVAL,
  ENABLES_TEXTURE,
};

// The position of a row in the table is also its slot in the saved capabilities. Saving and
// restoring both go by that position, so they have to walk the same table.
struct SavedCapability {
  GLenum capability;
  EnableGroup group;
};
constexpr SavedCapability kSavedCapabilities[] = {
    {GL_POINT_SMOOTH, ENABLES_POINT},
    {GL_LINE_SMOOTH, ENABLES_LINE},
    {GL_LINE_STIPPLE, ENABLES_LINE},
    {GL_POLYGON_SMOOTH, ENABLES_POLYGON},
    {GL_POLYGON_STIPPLE, ENABLES_POLYGON},
    {GL_CULL_FACE, ENABLES_POLYGON},
    {GL_POLYGON_OFFSET_POINT, ENABLES_POLYGON},
    {GL_POLYGON_OFFSET_LINE, ENABLES_POLYGON},
    {GL_POLYGON_OFFSET_FILL, ENABLES_POLYGON},
    {GL_LIGHTING, ENABLES_LIGHTING},
    {GL_COLOR_MATERIAL, ENABLES_LIGHTING},
    {GL_LIGHT0, ENABLES_LIGHTING},
    {GL_LIGHT1, ENABLES_LIGHTING},
    {GL_LIGHT2, ENABLES_LIGHTING},
    {GL_LIGHT3, ENABLES_LIGHTING},
    {GL_LIGHT4, ENABLES_LIGHTING},
    {GL_LIGHT5, ENABLES_LIGHTING},
    {GL_LIGHT6, ENABLES_LIGHTING},
    {GL_LIGHT7, ENABLES_LIGHTING},
    {GL_FOG, ENABLES_FOG},
    {GL_DEPTH_TEST, ENABLES_DEPTH},
    {GL_STENCIL_TEST, ENABLES_STENCIL},
    {GL_NORMALIZE, ENABLES_TRANSFORM},
    {GL_CLIP_PLANE0, ENABLES_TRANSFORM},
    {GL_CLIP_PLANE1, ENABLES_TRANSFORM},
    {GL_CLIP_PLANE2, ENABLES_TRANSFORM},
    {GL_CLIP_PLANE3, ENABLES_TRANSFORM},
    {GL_CLIP_PLANE4, ENABLES_TRANSFORM},
    {GL_CLIP_PLANE5, ENABLES_TRANSFORM},
    {GL_SCISSOR_TEST, ENABLES_SCISSOR},
    {GL_ALPHA_TEST, ENABLES_COLOR_BUFFER},
    {GL_BLEND, ENABLES_COLOR_BUFFER},
    {GL_DITHER, ENABLES_COLOR_BUFFER},
    {GL_COLOR_LOGIC_OP, ENABLES_COLOR_BUFFER},
    {GL_INDEX_LOGIC_OP, ENABLES_COLOR_BUFFER},
    {GL_AUTO_NORMAL, ENABLES_EVAL},
    {GL_MAP1_COLOR_4, ENABLES_EVAL},
    {GL_MAP1_INDEX, ENABLES_EVAL},
    {GL_MAP1_NORMAL, ENABLES_EVAL},
    {GL_MAP1_TEXTURE_COORD_1, ENABLES_EVAL},
    {GL_MAP1_TEXTURE_COORD_2, ENABLES_EVAL},
    {GL_MAP1_TEXTURE_COORD_3, ENABLES_EVAL},
    {GL_MAP1_TEXTURE_COORD_4, ENABLES_EVAL},
    {GL_MAP1_VERTEX_3, ENABLES_EVAL},
    {GL_MAP1_VERTEX_4, ENABLES_EVAL},
    {GL_MAP2_COLOR_4, ENABLES_EVAL},
    {GL_MAP2_INDEX, ENABLES_EVAL},
    {GL_MAP2_NORMAL, ENABLES_EVAL},
    {GL_MAP2_TEXTURE_COORD_1, ENABLES_EVAL},
    {GL_MAP2_TEXTURE_COORD_2, ENABLES_EVAL},
    {GL_MAP2_TEXTURE_COORD_3, ENABLES_EVAL},
    {GL_MAP2_TEXTURE_COORD_4, ENABLES_EVAL},
    {GL_MAP2_VERTEX_3, ENABLES_EVAL},
    {GL_MAP2_VERTEX_4, ENABLES_EVAL},
    {GL_TEXTURE_1D, ENABLES_TEXTURE},
    {GL_TEXTURE_2D, ENABLES_TEXTURE},
    {GL_TEXTURE_GEN_S, ENABLES_TEXTURE},
    {GL_TEXTURE_GEN_T, ENABLES_TEXTURE},
    {GL_TEXTURE_GEN_R, ENABLES_TEXTURE},
    {GL_TEXTURE_GEN_Q, ENABLES_TEXTURE},
};
// Each row needs a slot in the save record; a longer table would write past the array, so it fails
// to build instead.
static_assert(std::size(kSavedCapabilities) <= SAVED_CAPABILITY_COUNT);

// The item of each enable group's entry, in the order of the enable step.
struct EnableEntry {
  // Ties a group to the item that tells a pop whether any of its capabilities changed. The texture
  // group has no such item and uses ITEM_ALWAYS, so its enables are put back at every pop that
  // saved them.
  EnableGroup group;
  LONG item;
};
constexpr EnableEntry kEnableEntries[] = {
    {ENABLES_POINT, ITEM_ENABLE_POINT},     {ENABLES_LINE, ITEM_ENABLE_LINE},
    {ENABLES_POLYGON, ITEM_ENABLE_POLYGON}, {ENABLES_LIGHTING, ITEM_ENABLE_LIGHTING},
    {ENABLES_FOG, ITEM_ENABLE_FOG},         {ENABLES_DEPTH, ITEM_ENABLE_DEPTH},
    {ENABLES_STENCIL, ITEM_ENABLE_STENCIL}, {ENABLES_TRANSFORM, ITEM_ENABLE_TRANSFORM},
    {ENABLES_SCISSOR, ITEM_ENABLE_SCISSOR}, {ENABLES_COLOR_BUFFER, ITEM_ENABLE_COLOR_BUFFER},
    {ENABLES_EVAL, ITEM_ENABLE_EVAL},       {ENABLES_TEXTURE, ITEM_ALWAYS},
};

// The restore list grows in steps of this many bytes.
constexpr ULONG RESTORE_LIST_STEP = 1024;
// Front and back materials are restored together, so the shininess of both faces is marked along
// with the material itself.
constexpr uint32_t MATERIAL_CHANGES = CHANGE_MATERIAL | CHANGE_FRONT_SHININESS | CHANGE_BACK_SHININESS;

// ---------------------------------------------------------------------------
// Saving.

// The current attributes given since the last drain, or vertices waiting,
// reach the context before it is read; the vertex input's current colour then
// is the GL current colour. Only the calling thread's current context is
// drained: a context copy may read or write another context.
void bringCurrentValuesUpToDate(GLContext* gc) {
  // For a context that is not current on this thread nothing is drained; its GL colour is just
  // worked out from the scaled colour it already holds.
  const ThreadRecord* caller = CurrentThreadRecord();
  if (caller == nullptr || caller->currentContext != gc) {
    for (int k = 0; k < 4; ++k) gc->current.color[k] = gc->currentColor[k] * (1.0f / COLOR_SCALE);
    return;
  }
  const InputPointerSet& in = gc->inputPointers;
  // A set may lack some of these pointers, so each is tested before its word is read. One non-zero
  // word is enough to call for a drain.
  ULONG* given[] = {in.colorGivenBits, in.stGivenBits, in.rqGivenBits, in.normalGivenBits};
  bool attributeGiven = false;
  for (ULONG* g : given) attributeGiven |= g != nullptr && *g != 0;
  if ((gc->vertexCount != 0 || attributeGiven) && gPipelineHooks.drain != nullptr) gPipelineHooks.drain(gc);
  // Comes after the drain, which may have changed the scaled colour. Dividing by COLOR_SCALE
  // brings the components back to GL units.
  for (int k = 0; k < 4; ++k) gc->current.color[k] = gc->currentColor[k] * (1.0f / COLOR_SCALE);
}

// Fills just the slots of the group asked for and leaves the others as they were: for ENABLES_LINE
// these are slots 1 and 2, line smoothing and line stipple. The enable bytes are refreshed before
// the queries.
void saveCapabilities(GLContext* gc, AttribSavedState& s, EnableGroup only) {
  __glRefreshEnableBytes(gc);
  for (size_t i = 0; i < std::size(kSavedCapabilities); ++i)
    if (only == 0 || kSavedCapabilities[i].group == only)
      s.capabilities[i] = __glimcw_IsEnabledTS(gc, kSavedCapabilities[i].capability);
}

// ---------------------------------------------------------------------------
// The restore procedures. While a pop runs them the level bit is 0, so the
// commands they call mark no item.

#define RESTORE(name) void cwfPop_##name(GLContext* gc, AttribSaveRecord* r, const AttribRestoreEntry* e)
// All the restore procedures share one signature, but only the one for capabilities reads its
// entry; the others use this to keep the parameter from being reported as unused.
#define UNUSED_ENTRY (void)e

// Waiting vertices and attributes are drained first, so that they use the values given for them
// and do not overwrite the restored ones afterwards. The scaled colour is then computed from the
// saved GL colour, so that both forms agree.
RESTORE(Color_Normal_TexCoord) {
  UNUSED_ENTRY;
  const AttribSavedState& s = r->saved;
  bringCurrentValuesUpToDate(gc);
  std::memcpy(gc->current.color, s.current.color, sizeof gc->current.color);
  std::memcpy(gc->current.scaledColor, s.current.scaledColor, sizeof gc->current.scaledColor);
  for (int k = 0; k < 4; ++k) gc->currentColor[k] = s.current.color[k] * COLOR_SCALE;
  std::memcpy(gc->currentTexCoord, s.currentTexCoord, sizeof gc->currentTexCoord);
  std::memcpy(gc->currentNormal, s.currentNormal, sizeof gc->currentNormal);
}
RESTORE(EdgeFlag) {
  UNUSED_ENTRY;
  __glimcw_EdgeFlagTS(gc, r->saved.currentEdgeFlag != 0 ? GL_TRUE : GL_FALSE);
}
RESTORE(Index) {
  UNUSED_ENTRY;
  __glimcw_IndexfTS(gc, r->saved.current.index);
}
// Copied whole. Going through glRasterPos would send the saved position through the current
// matrices a second time.
RESTORE(RasterPos) {
  UNUSED_ENTRY;
  gc->rasterPos = r->saved.rasterPos;
}
RESTORE(PointSize) {
  UNUSED_ENTRY;
  __glimcw_PointSizeTS(gc, r->saved.point.size);
}
// Width and stipple share one item, so a change to either brings both back.
RESTORE(Line) {
  UNUSED_ENTRY;
  const GLLineState& l = r->saved.line;
  __glimcw_LineWidthTS(gc, l.width);
  __glimcw_LineStippleTS(gc, l.stippleRepeat, static_cast<GLushort>(l.stipplePattern));
}
RESTORE(CullFace) {
  UNUSED_ENTRY;
  __glimcw_CullFaceTS(gc, r->saved.polygon.cullFace);
}
RESTORE(FrontFace) {
  UNUSED_ENTRY;
  __glimcw_FrontFaceTS(gc, r->saved.polygon.frontFace);
}
// Two calls, because the front and back modes may differ.
RESTORE(PolygonMode) {
  UNUSED_ENTRY;
  __glimcw_PolygonModeTS(gc, GL_FRONT, r->saved.polygon.frontMode);
  __glimcw_PolygonModeTS(gc, GL_BACK, r->saved.polygon.backMode);
}
RESTORE(PolygonOffset) {
  UNUSED_ENTRY;
  __glimcw_PolygonOffsetTS(gc, r->saved.polygon.offsetFactor, r->saved.polygon.offsetUnits);
}
RESTORE(PolygonStipple) {
  UNUSED_ENTRY;
  // The saved rows are a tight image: read them with the unpack modes of
  // one (no skips, no row length, alignment 1, most significant bit first).
  PixelStoreSet& unpack = gc->pixelMode.store.unpack;
  // The application's own unpack modes are held here during the call and put back right after it,
  // so the pop does not disturb them.
  const PixelStoreSet modes = unpack;
  unpack = PixelStoreSet{};
  unpack.alignment = 1;
  __glim_PolygonStippleTS(gc, r->saved.polygonStipple.pattern);
  unpack = modes;
}
// The transfer record comes back whole, the zoom pair with it; the buffer
// procedures are chosen again as after glPixelTransfer and glPixelZoom.
RESTORE(PixelTransfer) {
  UNUSED_ENTRY;
  gc->pixelMode.transfer = r->saved.pixelMode.transfer;
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
}
// Has its own item, so that a change of zoom alone leaves the other transfer values untouched.
RESTORE(PixelZoom) {
  UNUSED_ENTRY;
  gc->pixelMode.transfer.zoomX = r->saved.pixelMode.transfer.zoomX;
  gc->pixelMode.transfer.zoomY = r->saved.pixelMode.transfer.zoomY;
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
}
// The context's maps are freed and the record's copies taken over.
RESTORE(PixelMap) {
  UNUSED_ENTRY;
  for (int i = 0; i < PIXEL_MAP_COUNT; ++i) {
    GLPixelMap& live = gc->pixelMode.maps.map[i];
    GLPixelMap& copy = r->pixelMaps[i];
    if (copy.size == 0) continue;  // the map was empty at the push: nothing saved
    // The live table is released before the copy takes its place. The test keeps the copy from
    // being freed when both already point at the same memory.
    if (live.values != copy.values) __glFree(gc, live.values);
    live = copy;
    // Ownership has moved to the context. Emptying the record's slot keeps freePixelMapCopies from
    // freeing a map that is now in use.
    copy = GLPixelMap{};
  }
}
RESTORE(ReadBuffer) {
  UNUSED_ENTRY;
  __glim_ReadBufferTS(gc, r->saved.pixelMode.readBuffer);
}
// Written straight into the context rather than through glMaterial, so the change flags have to be
// raised here.
RESTORE(MaterialAttributes) {
  UNUSED_ENTRY;
  gc->lighting.front = r->saved.lighting.front;
  gc->lighting.back = r->saved.lighting.back;
  gc->changeFlags |= MATERIAL_CHANGES;
}
RESTORE(ShadeModel) {
  UNUSED_ENTRY;
  __glimcw_ShadeModelTS(gc, r->saved.lighting.shadeModel);
}
RESTORE(ColorMaterial) {
  UNUSED_ENTRY;
  __CW_ColorMaterialTS(gc, r->saved.lighting.colorMaterialFace, r->saved.lighting.colorMaterialMode);
}
RESTORE(LightModelAmbient) {
  UNUSED_ENTRY;
  __glimcw_LightModelfvTS(gc, GL_LIGHT_MODEL_AMBIENT, r->saved.lighting.model.ambient);
}
// The command takes a float vector, so the saved flag is passed as 1.0 or 0.0.
RESTORE(LightModelLocalViewer) {
  UNUSED_ENTRY;
  const GLfloat v = r->saved.lighting.model.localViewer != 0 ? 1.0f : 0.0f;
  __glimcw_LightModelfvTS(gc, GL_LIGHT_MODEL_LOCAL_VIEWER, &v);
}
// This setting is a context flag and not part of the lighting record, which is why saveGroup keeps
// it in a field of its own.
RESTORE(LightModelTwoSide) {
  UNUSED_ENTRY;
  const GLfloat v = r->saved.lightModelTwoSide ? 1.0f : 0.0f;
  __glimcw_LightModelfvTS(gc, GL_LIGHT_MODEL_TWO_SIDE, &v);
}
// The lights keep their positions and directions in eye coordinates: they
// are copied back as stored, not given again through glLight.
RESTORE(Lights) {
  UNUSED_ENTRY;
  std::memcpy(gc->lighting.lights, r->saved.lighting.lights, sizeof gc->lighting.lights);
  gc->changeFlags |= CHANGE_LIGHTING;
}
// This and the other fog procedures store one field each, without calling glFog, and so have to
// raise CHANGE_FOG themselves.
RESTORE(FogColor) {
  UNUSED_ENTRY;
  std::memcpy(gc->fog.color, r->saved.fog.color, sizeof gc->fog.color);
  gc->changeFlags |= CHANGE_FOG;
}
RESTORE(FogIndex) {
  UNUSED_ENTRY;
  gc->fog.index = r->saved.fog.index;
  gc->changeFlags |= CHANGE_FOG;
}
RESTORE(FogDensity) {
  UNUSED_ENTRY;
  gc->fog.density = r->saved.fog.density;
  gc->changeFlags |= CHANGE_FOG;
}
RESTORE(FogStart) {
  UNUSED_ENTRY;
  gc->fog.start = r->saved.fog.start;
  gc->changeFlags |= CHANGE_FOG;
}
RESTORE(FogEnd) {
  UNUSED_ENTRY;
  gc->fog.end = r->saved.fog.end;
  gc->changeFlags |= CHANGE_FOG;
}
RESTORE(FogMode) {
  UNUSED_ENTRY;
  gc->fog.mode = r->saved.fog.mode;
  gc->changeFlags |= CHANGE_FOG;
}
RESTORE(DepthFunc) {
  UNUSED_ENTRY;
  __glim_DepthFuncTS(gc, r->saved.depth.func);
}
RESTORE(DepthClearValue) {
  UNUSED_ENTRY;
  __glim_ClearDepthTS(gc, r->saved.depth.clear);
}
RESTORE(DepthWriteMask) {
  UNUSED_ENTRY;
  __glimcw_DepthMaskTS(gc, r->saved.depth.writeMask);
}
RESTORE(AccumClearValue) {
  UNUSED_ENTRY;
  const GLfloat* c = r->saved.accum.clear;
  __glim_ClearAccumTS(gc, c[0], c[1], c[2], c[3]);
}
// Function, reference and mask are set by a single command and share one item, so they return
// together.
RESTORE(StencilFunc) {
  UNUSED_ENTRY;
  const GLStencilState& s = r->saved.stencil;
  __glim_StencilFuncTS(gc, s.func, s.reference, s.valueMask);
}
RESTORE(StencilOp) {
  UNUSED_ENTRY;
  const GLStencilState& s = r->saved.stencil;
  __glim_StencilOpTS(gc, s.fail, s.depthFail, s.depthPass);
}
RESTORE(StencilClearValue) {
  UNUSED_ENTRY;
  __glim_ClearStencilTS(gc, r->saved.stencil.clear);
}
RESTORE(StencilWriteMask) {
  UNUSED_ENTRY;
  __glim_StencilMaskTS(gc, r->saved.stencil.writeMask);
}
RESTORE(Viewport) {
  UNUSED_ENTRY;
  const GLViewportState& v = r->saved.viewport;
  // The command takes integers, so the saved values are converted to its parameter types.
  __glimcw_ViewportTS(gc, static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width),
                      static_cast<GLsizei>(v.height));
}
RESTORE(DepthRange) {
  UNUSED_ENTRY;
  __glimcw_DepthRangeTS(gc, r->saved.viewport.zNear, r->saved.viewport.zFar);
}
RESTORE(MatrixMode) {
  UNUSED_ENTRY;
  __glimcw_MatrixModeTS(gc, r->saved.transform.matrixMode);
}
// The planes are kept in eye coordinates; their enables belong to the
// transform group's enable entry.
RESTORE(ClipPlanes) {
  UNUSED_ENTRY;
  for (int i = 0; i < USER_CLIP_PLANES; ++i)
    std::memcpy(gc->userClipPlanes[i].plane, r->saved.clipPlanes[i].plane, sizeof gc->userClipPlanes[i].plane);
  gc->changeFlags |= CHANGE_CLIP_PLANES;
}
RESTORE(DrawBuffer) {
  UNUSED_ENTRY;
  __glimcw_DrawBufferTS(gc, r->saved.colorBuffer.drawBuffer);
}
RESTORE(ColorWriteMask) {
  UNUSED_ENTRY;
  const GLColorBufferState& c = r->saved.colorBuffer;
  __glimcw_ColorMaskTS(gc, c.redMask, c.greenMask, c.blueMask, c.alphaMask);
}
RESTORE(IndexWriteMask) {
  UNUSED_ENTRY;
  __glim_IndexMaskTS(gc, r->saved.colorBuffer.indexWriteMask);
}
RESTORE(ColorClearValue) {
  UNUSED_ENTRY;
  const GLfloat* c = r->saved.colorBuffer.clearColor;
  __glim_ClearColorTS(gc, c[0], c[1], c[2], c[3]);
}
RESTORE(IndexClearValue) {
  UNUSED_ENTRY;
  __glim_ClearIndexTS(gc, r->saved.colorBuffer.clearIndex);
}
RESTORE(LogicOp) {
  UNUSED_ENTRY;
  __glim_LogicOpTS(gc, r->saved.colorBuffer.logicOp);
}
RESTORE(AlphaFunc) {
  UNUSED_ENTRY;
  __glim_AlphaFuncTS(gc, r->saved.colorBuffer.alphaFunc, r->saved.colorBuffer.alphaRef);
}
RESTORE(BlendFunc) {
  UNUSED_ENTRY;
  __glim_BlendFuncTS(gc, r->saved.colorBuffer.blendSrc, r->saved.colorBuffer.blendDst);
}
// Copied without a change flag, as the evaluator state and the list base below are.
RESTORE(Hint) {
  UNUSED_ENTRY;
  gc->hints = r->saved.hints;
}
RESTORE(Eval) {
  UNUSED_ENTRY;
  gc->eval = r->saved.eval;
}
RESTORE(ListBase) {
  UNUSED_ENTRY;
  gc->dl.listBase = r->saved.list.listBase;
}
// The texture entries settle the deferred texture enables, and with
// texturing on raise what the texture state needs at the next glBegin.
void textureRestored(GLContext* gc, uint32_t changes) {
  // The changes are raised only if settling the enables reports true; otherwise the restored
  // values just stay in the context.
  if (__glSettleTextureEnables(gc)) gc->changeFlags |= changes;
}
RESTORE(TextureGen) {
  UNUSED_ENTRY;
  // Copied as stored, since glTexGen would transform the eye planes by the modelview matrix of the
  // moment.
  std::memcpy(gc->texture.gen, r->saved.texture.gen, sizeof gc->texture.gen);
  textureRestored(gc, CHANGE_TEXTURE_GEN_ENABLE);
}
RESTORE(TextureParam) {
  UNUSED_ENTRY;
  constexpr GLenum kTargets[TEXTURE_TARGETS_REAL] = {GL_TEXTURE_1D, GL_TEXTURE_2D};
  // One item stands for the parameters of both targets, so both are given again. The wrap modes
  // and filters go through the integer form, the border colour through the float form.
  for (int t = 0; t < TEXTURE_TARGETS_REAL; ++t) {
    const TexParamCopy& p = r->saved.textureParams[t];
    const GLint wrapS = static_cast<GLint>(p.wrapS), wrapT = static_cast<GLint>(p.wrapT);
    const GLint minFilter = static_cast<GLint>(p.minFilter), magFilter = static_cast<GLint>(p.magFilter);
    __glim_TexParameterivTS(gc, kTargets[t], GL_TEXTURE_WRAP_S, &wrapS);
    __glim_TexParameterivTS(gc, kTargets[t], GL_TEXTURE_WRAP_T, &wrapT);
    __glim_TexParameterivTS(gc, kTargets[t], GL_TEXTURE_MIN_FILTER, &minFilter);
    __glim_TexParameterivTS(gc, kTargets[t], GL_TEXTURE_MAG_FILTER, &magFilter);
    __glim_TexParameterfvTS(gc, kTargets[t], GL_TEXTURE_BORDER_COLOR, p.borderColor);
  }
  textureRestored(gc, CHANGE_TEXTURE_PARAMS);
}
RESTORE(TexEnvMode) {
  UNUSED_ENTRY;
  __glim_TexEnviTS(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(r->saved.texture.env.mode));
  textureRestored(gc, CHANGE_TEXTURE_PARAMS);
}
RESTORE(TexEnvColor) {
  UNUSED_ENTRY;
  __glim_TexEnvfvTS(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, r->saved.texture.env.color);
  textureRestored(gc, CHANGE_TEXTURE_PARAMS);
}
RESTORE(Scissor) {
  UNUSED_ENTRY;
  const GLScissorState& s = r->saved.scissor;
  __glimcw_ScissorTS(gc, s.x, s.y, s.width, s.height);
}
// An enable group: each capability back to its saved value, through
// glEnable and glDisable, which skip what did not change.
RESTORE(Able) {
  // One procedure serves all the groups: the entry's group picks the rows. An entry for
  // ENABLES_LINE touches just line smoothing and line stipple.
  for (size_t i = 0; i < std::size(kSavedCapabilities); ++i) {
    if (kSavedCapabilities[i].group != e->group) continue;
    if (r->saved.capabilities[i] != 0)
      __glimcw_EnableTS(gc, kSavedCapabilities[i].capability);
    else
      __glimcw_DisableTS(gc, kSavedCapabilities[i].capability);
  }
}
#undef RESTORE
#undef UNUSED_ENTRY

// ---------------------------------------------------------------------------
// The push.

// Appends an entry; false when the list cannot grow.
bool append(GLContext* gc, AttribRestoreList& list, AttribRestoreProc proc, LONG item, LONG group = 0) {
  constexpr ULONG need = sizeof(AttribRestoreEntry);
  if (list.capacity - list.used < need) {
    // Rounds up to whole steps with room for the new entry. An empty list gets 1024 bytes; a full
    // one of 1024 gets (1024 + need) / 1024 + 1 = 2 steps, 2048 bytes.
    const ULONG capacity = ((list.capacity + need) / RESTORE_LIST_STEP + 1) * RESTORE_LIST_STEP;
    void* grown = list.buffer == nullptr ? __glMalloc(gc, capacity, __FILE__, __LINE__)
                                         : __glRealloc(gc, list.buffer, list.capacity, capacity);
    // The list's fields are left as they were, so the caller can still release it with
    // freeRestoreList.
    if (grown == nullptr) return false;
    list.buffer = static_cast<uint8_t*>(grown);
    list.capacity = capacity;
  }
  // The entry carries its own size, which the walks in the pop and the context copy use to step to
  // the next one. It is copied as bytes in both directions, because the buffer is a plain byte
  // array.
  const AttribRestoreEntry entry{proc, item, need, group};
  std::memcpy(list.buffer + list.used, &entry, need);
  list.used += need;
  return true;
}

// The entries of a group, with the enable entry of its capabilities unless
// the enable group is pushed too.
struct GroupEntry {
  // At a pop the procedure runs if the item was marked at that level, or at each pop for
  // ITEM_ALWAYS.
  AttribRestoreProc proc;
  LONG item;
};
// Describes one glPushAttrib bit. The entries say what to restore; what to save is chosen from the
// same bit in saveGroup, so a new group needs both.
struct PushGroup {
  GLbitfield bit;
  EnableGroup enables;  // 0: the group owns no capability
  const GroupEntry* entries;
  int entryCount;
};

// The edge flag is a vertex attribute and marks no item as it is given: it is
// restored at every pop of the current group, as the colour is.
constexpr GroupEntry kCurrentEntries[] = {{cwfPop_Color_Normal_TexCoord, ITEM_ALWAYS},
                                          {cwfPop_EdgeFlag, ITEM_ALWAYS},
                                          {cwfPop_Index, ITEM_CURRENT_INDEX},
                                          {cwfPop_RasterPos, ITEM_RASTER_POSITION}};
constexpr GroupEntry kPointEntries[] = {{cwfPop_PointSize, ITEM_POINT_SIZE}};
constexpr GroupEntry kLineEntries[] = {{cwfPop_Line, ITEM_LINE}};
constexpr GroupEntry kPolygonEntries[] = {{cwfPop_CullFace, ITEM_CULL_FACE},
                                          {cwfPop_FrontFace, ITEM_FRONT_FACE},
                                          {cwfPop_PolygonMode, ITEM_POLYGON_MODE},
                                          {cwfPop_PolygonOffset, ITEM_POLYGON_OFFSET}};
constexpr GroupEntry kPolygonStippleEntries[] = {{cwfPop_PolygonStipple, ITEM_POLYGON_STIPPLE}};
// Entries run in this order. The transfer entry brings the saved zoom back as well, so a zoom
// entry after it stores the same values again.
constexpr GroupEntry kPixelModeEntries[] = {{cwfPop_PixelTransfer, ITEM_PIXEL_TRANSFER},
                                            {cwfPop_PixelZoom, ITEM_PIXEL_ZOOM},
                                            {cwfPop_PixelMap, ITEM_PIXEL_MAPS},
                                            {cwfPop_ReadBuffer, ITEM_READ_BUFFER}};
// The material and light entries depend on ITEM_MATERIAL and ITEM_LIGHTS, not on the finer items
// of single colours or lights. A change that marks only a finer item would not be undone by the
// pop.
constexpr GroupEntry kLightingEntries[] = {{cwfPop_MaterialAttributes, ITEM_MATERIAL},
                                           {cwfPop_ShadeModel, ITEM_SHADE_MODEL},
                                           {cwfPop_ColorMaterial, ITEM_COLOR_MATERIAL},
                                           {cwfPop_LightModelAmbient, ITEM_LIGHT_MODEL_AMBIENT},
                                           {cwfPop_LightModelLocalViewer, ITEM_LIGHT_MODEL_LOCAL_VIEWER},
                                           {cwfPop_LightModelTwoSide, ITEM_LIGHT_MODEL_TWO_SIDE},
                                           {cwfPop_Lights, ITEM_LIGHTS}};
constexpr GroupEntry kFogEntries[] = {{cwfPop_FogColor, ITEM_FOG_COLOR},     {cwfPop_FogIndex, ITEM_FOG_INDEX},
                                      {cwfPop_FogDensity, ITEM_FOG_DENSITY}, {cwfPop_FogStart, ITEM_FOG_START},
                                      {cwfPop_FogEnd, ITEM_FOG_END},         {cwfPop_FogMode, ITEM_FOG_MODE}};
constexpr GroupEntry kDepthEntries[] = {{cwfPop_DepthFunc, ITEM_DEPTH_FUNC},
                                        {cwfPop_DepthClearValue, ITEM_DEPTH_CLEAR},
                                        {cwfPop_DepthWriteMask, ITEM_DEPTH_WRITE_MASK}};
constexpr GroupEntry kAccumEntries[] = {{cwfPop_AccumClearValue, ITEM_ACCUM_CLEAR}};
constexpr GroupEntry kStencilEntries[] = {{cwfPop_StencilFunc, ITEM_STENCIL_FUNC},
                                          {cwfPop_StencilOp, ITEM_STENCIL_OP},
                                          {cwfPop_StencilClearValue, ITEM_STENCIL_CLEAR},
                                          {cwfPop_StencilWriteMask, ITEM_STENCIL_WRITE_MASK}};
constexpr GroupEntry kViewportEntries[] = {{cwfPop_Viewport, ITEM_VIEWPORT}, {cwfPop_DepthRange, ITEM_DEPTH_RANGE}};
constexpr GroupEntry kTransformEntries[] = {{cwfPop_MatrixMode, ITEM_MATRIX_MODE},
                                            {cwfPop_ClipPlanes, ITEM_CLIP_PLANES}};
constexpr GroupEntry kColorBufferEntries[] = {{cwfPop_DrawBuffer, ITEM_DRAW_BUFFER},
                                              {cwfPop_ColorWriteMask, ITEM_COLOR_WRITE_MASK},
                                              {cwfPop_IndexWriteMask, ITEM_INDEX_WRITE_MASK},
                                              {cwfPop_ColorClearValue, ITEM_COLOR_CLEAR},
                                              {cwfPop_IndexClearValue, ITEM_INDEX_CLEAR},
                                              {cwfPop_LogicOp, ITEM_LOGIC_OP},
                                              {cwfPop_AlphaFunc, ITEM_ALPHA_FUNC},
                                              {cwfPop_BlendFunc, ITEM_BLEND_FUNC}};
constexpr GroupEntry kHintEntries[] = {{cwfPop_Hint, ITEM_HINTS}};
constexpr GroupEntry kEvalEntries[] = {{cwfPop_Eval, ITEM_EVAL_GRIDS}};
constexpr GroupEntry kListEntries[] = {{cwfPop_ListBase, ITEM_LIST_BASE}};
constexpr GroupEntry kTextureEntries[] = {{cwfPop_TextureGen, ITEM_TEXTURE_GEN},
                                          {cwfPop_TextureParam, ITEM_TEXTURE_PARAMETERS},
                                          {cwfPop_TexEnvMode, ITEM_TEXTURE_ENV_MODE},
                                          {cwfPop_TexEnvColor, ITEM_TEXTURE_ENV_COLOR}};
constexpr GroupEntry kScissorEntries[] = {{cwfPop_Scissor, ITEM_SCISSOR_BOX}};

// The count is taken from the array itself, so adding an entry to a group needs no second edit.
#define GROUP(bit, enables, entries) \
  { bit, enables, entries, static_cast<int>(std::size(entries)) }
// For the enable group, which has no entry array: gather recognises its bit and appends the
// capability entries itself.
#define GROUP_NONE(bit) \
  { bit, EnableGroup{}, nullptr, 0 }
// The groups in the order of the push; the enable group's own step stands
// at its place.
constexpr PushGroup kPushGroups[] = {
    GROUP(GL_CURRENT_BIT, EnableGroup{}, kCurrentEntries),
    GROUP(GL_POINT_BIT, ENABLES_POINT, kPointEntries),
    GROUP(GL_LINE_BIT, ENABLES_LINE, kLineEntries),
    GROUP(GL_POLYGON_BIT, ENABLES_POLYGON, kPolygonEntries),
    GROUP(GL_POLYGON_STIPPLE_BIT, EnableGroup{}, kPolygonStippleEntries),
    GROUP(GL_PIXEL_MODE_BIT, EnableGroup{}, kPixelModeEntries),
    GROUP(GL_LIGHTING_BIT, ENABLES_LIGHTING, kLightingEntries),
    GROUP(GL_FOG_BIT, ENABLES_FOG, kFogEntries),
    GROUP(GL_DEPTH_BUFFER_BIT, ENABLES_DEPTH, kDepthEntries),
    GROUP(GL_ACCUM_BUFFER_BIT, EnableGroup{}, kAccumEntries),
    GROUP(GL_STENCIL_BUFFER_BIT, ENABLES_STENCIL, kStencilEntries),
    GROUP(GL_VIEWPORT_BIT, EnableGroup{}, kViewportEntries),
    GROUP(GL_TRANSFORM_BIT, ENABLES_TRANSFORM, kTransformEntries),
    GROUP_NONE(GL_ENABLE_BIT),
    GROUP(GL_COLOR_BUFFER_BIT, ENABLES_COLOR_BUFFER, kColorBufferEntries),
    GROUP(GL_HINT_BIT, EnableGroup{}, kHintEntries),
    GROUP(GL_EVAL_BIT, ENABLES_EVAL, kEvalEntries),
    GROUP(GL_LIST_BIT, EnableGroup{}, kListEntries),
    GROUP(GL_TEXTURE_BIT, ENABLES_TEXTURE, kTextureEntries),
    GROUP(GL_SCISSOR_BIT, ENABLES_SCISSOR, kScissorEntries),
};
#undef GROUP
#undef GROUP_NONE

// A group without a row would get ITEM_ALWAYS: it would be restored more often than needed, but
// not be missed.
LONG enableItem(EnableGroup group) {
  for (const EnableEntry& e : kEnableEntries)
    if (e.group == group) return e.item;
  return ITEM_ALWAYS;
}

// Copies the group's state of the context into the record's saved state.
void saveGroup(GLContext* gc, AttribSavedState& s, GLbitfield bit) {
  switch (bit) {
    case GL_CURRENT_BIT:
      // gather has brought the current values up to date just before this, so the GL colour copied
      // here is not stale.
      s.current = gc->current;
      std::memcpy(s.currentTexCoord, gc->currentTexCoord, sizeof s.currentTexCoord);
      std::memcpy(s.currentNormal, gc->currentNormal, sizeof s.currentNormal);
      s.currentEdgeFlag = gc->currentEdgeFlag;
      s.rasterPos = gc->rasterPos;
      break;
    case GL_POINT_BIT: s.point = gc->point; break;
    case GL_LINE_BIT: s.line = gc->line; break;
    case GL_POLYGON_BIT: s.polygon = gc->polygon; break;
    case GL_POLYGON_STIPPLE_BIT: s.polygonStipple = gc->polygonStipple; break;
    // This copies the map pointers, not the tables behind them. gather then makes real copies in
    // the record's pixelMaps, and the pixel map restore uses those.
    case GL_PIXEL_MODE_BIT: s.pixelMode = gc->pixelMode; break;
    case GL_LIGHTING_BIT:
      s.lighting = gc->lighting;
      s.lightModelTwoSide = testFlag(gc, CF_LIGHT_MODEL_TWO_SIDE);
      break;
    case GL_FOG_BIT: s.fog = gc->fog; break;
    case GL_DEPTH_BUFFER_BIT: s.depth = gc->depth; break;
    case GL_ACCUM_BUFFER_BIT: s.accum = gc->accum; break;
    case GL_STENCIL_BUFFER_BIT: s.stencil = gc->stencil; break;
    case GL_VIEWPORT_BIT: s.viewport = gc->viewport; break;  // in every depth mode
    case GL_TRANSFORM_BIT:
      s.transform = gc->transform;
      // The planes are kept outside the transform record and need a copy of their own.
      std::memcpy(s.clipPlanes, gc->userClipPlanes, sizeof s.clipPlanes);
      break;
    case GL_COLOR_BUFFER_BIT: s.colorBuffer = gc->colorBuffer; break;
    case GL_HINT_BIT: s.hints = gc->hints; break;
    case GL_EVAL_BIT: s.eval = gc->eval; break;
    case GL_LIST_BIT: s.list.listBase = gc->dl.listBase; break;
    case GL_TEXTURE_BIT:
      // The texture record is saved whole, although the restores read just the coordinate
      // generation and the environment from it. The parameters of the targets are saved beside it.
      s.texture = gc->texture;
      std::memcpy(s.textureParams, gc->textureTargets.params, sizeof s.textureParams);
      break;
    case GL_SCISSOR_BIT: s.scissor = gc->scissor; break;
    default: break;
  }
}

// Copies the context's non-empty pixel maps into the record; false when a
// copy cannot be had (the record then holds the copies made so far).
bool copyPixelMaps(GLContext* gc, const PixelMapTable& from, GLPixelMap (&to)[PIXEL_MAP_COUNT]) {
  for (int i = 0; i < PIXEL_MAP_COUNT; ++i) {
    const GLPixelMap& m = from.map[i];
    // An empty map leaves its slot in the record at size 0, which the restore takes as nothing to
    // put back.
    if (m.size <= 0 || m.values == nullptr) continue;
    // Every entry takes four bytes, the size of a GLuint and of a GLfloat alike, so integer and
    // colour maps are copied the same way.
    const SIZE_T bytes = static_cast<SIZE_T>(m.size) * sizeof(GLuint);
    void* copy = __glMalloc(gc, bytes, __FILE__, __LINE__);
    if (copy == nullptr) return false;
    std::memcpy(copy, m.values, bytes);
    to[i] = GLPixelMap{m.size, copy};
  }
  return true;
}

// The slots are emptied as well as freed, because the record stays on its stack level and is used
// again by a later push.
void freePixelMapCopies(GLContext* gc, AttribSaveRecord* r) {
  for (GLPixelMap& m : r->pixelMaps) {
    __glFree(gc, m.values);
    m = GLPixelMap{};
  }
}

void freeRestoreList(GLContext* gc, AttribRestoreList& list) {
  __glFree(gc, list.buffer);
  // Resetting the whole list also clears used and capacity, so that a later append starts with a
  // new allocation.
  list = AttribRestoreList{};
}

// Saves the groups of mask from source into the record and appends their
// entries; false when an allocation failed.
bool gather(GLContext* gc, GLContext* source, AttribSaveRecord* r, GLbitfield mask) {
  // gc supplies the memory and source is read. A push passes one context for both; a context copy
  // passes the destination as gc, because its restores may take over the pixel map copies.
  AttribRestoreList& list = r->restores;
  // Known before the loop, because groups that come earlier in the table than the enable group
  // must already leave their capabilities to it.
  const bool withEnables = (mask & GL_ENABLE_BIT) != 0;
  for (const PushGroup& g : kPushGroups) {
    if ((mask & g.bit) == 0) continue;
    if (g.bit == GL_ENABLE_BIT) {
      saveCapabilities(source, r->saved, EnableGroup{});
      // Twelve entries rather than one, so that a pop puts back just the groups whose enable item
      // was marked.
      for (const EnableEntry& e : kEnableEntries)
        if (!append(gc, list, cwfPop_Able, e.item, e.group)) return false;
      continue;
    }
    if (g.bit == GL_CURRENT_BIT) bringCurrentValuesUpToDate(source);
    // Entries first, state second: nothing runs until the whole gather has succeeded, so the order
    // within a group does not matter.
    for (int i = 0; i < g.entryCount; ++i)
      if (!append(gc, list, g.entries[i].proc, g.entries[i].item)) return false;
    saveGroup(source, r->saved, g.bit);
    if (g.bit == GL_PIXEL_MODE_BIT && !copyPixelMaps(gc, source->pixelMode.maps, r->pixelMaps)) return false;
    // With GL_LINE_BIT alone the list gets the line entry and one capability entry for
    // ENABLES_LINE. If GL_ENABLE_BIT is pushed too, the second is left out, since the enable group
    // saves and restores all capabilities.
    if (g.enables != 0 && !withEnables) {
      if (!append(gc, list, cwfPop_Able, enableItem(g.enables), g.enables)) return false;
      saveCapabilities(source, r->saved, g.enables);
    }
  }
  return true;
}

// Records the GL error and passes the same code to the debug report.
void rejected(GLContext* gc, GLenum error) {
  __glSetError(gc, error);
  warpfDebugError(error);
}

}  // namespace

void __glimcw_PushAttribTS(GLContext* gc, GLbitfield mask) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    rejected(gc, GL_INVALID_OPERATION);
    return;
  }
  // One unknown bit rejects the whole call; the known groups in the mask are not pushed.
  if ((mask & ~ATTRIB_GROUP_BITS) != 0) {
    rejected(gc, GL_INVALID_VALUE);
    return;
  }
  // Points at the first free level, one past the last pushed, so the pointer equals the end of the
  // stack when every level is in use.
  void** slot = gc->attributeStackPointer;
  if (slot >= gc->attributeStack + ATTRIBUTE_STACK_DEPTH) {
    rejected(gc, GL_STACK_OVERFLOW);
    return;
  }
  // A record is allocated the first time its level is reached. It stays there after a pop, so
  // later pushes at that depth need no new record.
  if (*slot == nullptr) {
    *slot = __glCalloc(gc, 1, sizeof(AttribSaveRecord));
    if (*slot == nullptr) return;  // GL_OUT_OF_MEMORY is recorded
  }
  auto* r = static_cast<AttribSaveRecord*>(*slot);
  // A record used before still holds old saved state. With an empty list no entry refers to it,
  // and gather overwrites the groups it saves.
  r->restores = AttribRestoreList{};
  r->mask = mask;
  if (!gather(gc, gc, r, mask)) {
    // A level half saved would restore null or stale state: it is not pushed.
    freeRestoreList(gc, r->restores);
    freePixelMapCopies(gc, r);
    r->mask = 0;
    return;  // GL_OUT_OF_MEMORY is recorded
  }
  // Stack pointer and level bit move together, and only once everything is saved. Changes made
  // from now on are marked with the next bit, for example 2 after 1, which tells them apart from
  // those of the enclosing level.
  gc->attributeStackPointer = slot + 1;
  gc->pushLevelBit <<= 1;
}

void __glimcw_PopAttribTS(GLContext* gc) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    rejected(gc, GL_INVALID_OPERATION);
    return;
  }
  if (gc->attributeStackPointer == nullptr || gc->attributeStackPointer <= gc->attributeStack) {
    rejected(gc, GL_STACK_UNDERFLOW);
    return;
  }
  // The bit under which commands have been marking items since the matching push.
  const uint32_t level = gc->pushLevelBit;
  uint32_t marks[ATTRIBUTE_ITEM_COUNT];
  // The entries are judged by this copy, so the clearing of words during the loop cannot affect
  // whether a later entry runs.
  std::memcpy(marks, gc->itemPushMasks, sizeof marks);
  gc->attributeStackPointer -= 1;
  auto* r = static_cast<AttribSaveRecord*>(*gc->attributeStackPointer);
  // The list is taken out of the record first, so the record is already free of it while the
  // restores run. The buffer is released after the loop.
  AttribRestoreList list = r->restores;
  r->restores = AttribRestoreList{};

  // For level 4 this is every bit except 1 and 2: the popped level and whatever lies above it.
  const uint32_t levelAndAbove = ~(level - 1);
  gc->pushLevelBit = 0;  // the restoring commands mark nothing
  // The loop goes on only while a whole entry fits in the used part, and steps by the size stored
  // in each one.
  for (ULONG at = 0; at + sizeof(AttribRestoreEntry) <= list.used;) {
    AttribRestoreEntry e;
    std::memcpy(&e, list.buffer + at, sizeof e);
    at += e.size;
    // Has to be tested before the item is used as an index, because ITEM_ALWAYS has no word in the
    // mask array.
    if (e.item == ITEM_ALWAYS) {
      e.proc(gc, r, &e);
      continue;
    }
    uint32_t& word = gc->itemPushMasks[attributeItemWord(e.item)];
    // No mark at this level means the value is still the one that was pushed, so there is nothing
    // to undo.
    if ((marks[attributeItemWord(e.item)] & level) == 0) continue;
    e.proc(gc, r, &e);
    // The item has its pushed value again, so this level's mark goes. Lower bits stay, because an
    // enclosing level may have changed the item before the push.
    word &= ~levelAndAbove;
  }
  // An item changed at this level whose group the level did not save keeps
  // its change for the enclosing level, whose pop restores it.
  const uint32_t enclosing = level >> 1;
  // With level 4, a word of 5 (changed at levels 4 and 1) becomes 3: bit 4 is replaced by bit 2 of
  // the enclosing level and bit 1 is kept.
  for (uint32_t& word : gc->itemPushMasks)
    if ((word & levelAndAbove) != 0) word = (word & ~levelAndAbove) | enclosing;

  freeRestoreList(gc, list);
  freePixelMapCopies(gc, r);  // copies no entry took over
  // Marking is switched on again, one level down, after the last restoring command has run.
  gc->pushLevelBit = enclosing;
  r->mask = 0;
  // Some restores copy state without calling a GL command, so the procedures are chosen again once
  // at the end for all of them.
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
}

// Returns 0 on success and -1 for a null context or failed memory. The temporary record is of the
// same kind as a stack level but does not touch either context's stack.
int __glCopyContext(GLContext* source, GLContext* destination, GLbitfield mask) {
  if (source == nullptr || destination == nullptr) return -1;
  auto* r = static_cast<AttribSaveRecord*>(__glCalloc(destination, 1, sizeof(AttribSaveRecord)));
  if (r == nullptr) return -1;
  int result = 0;
  // Unknown bits are dropped here, where glPushAttrib would reject the call.
  if (gather(destination, source, r, mask & ATTRIB_GROUP_BITS)) {
    // Every entry runs whatever its item: the marks describe changes within one context and say
    // nothing about how two contexts differ.
    for (ULONG at = 0; at + sizeof(AttribRestoreEntry) <= r->restores.used;) {
      AttribRestoreEntry e;
      std::memcpy(&e, r->restores.buffer + at, sizeof e);
      at += e.size;
      e.proc(destination, r, &e);
    }
    // Whatever the destination's pipeline and board held before is stale.
    destination->changeFlags = CHANGE_ALL;
    if (destination->frameBuffer != nullptr && gFrameBufferHooks.realizeAll != nullptr)
      gFrameBufferHooks.realizeAll(destination->frameBuffer);
    if (destination->pickAllProcs != nullptr) destination->pickAllProcs(destination);
  } else {
    // The gather failed before any entry ran, so none of the saved state has been applied to the
    // destination.
    result = -1;
  }
  // Shared by both outcomes. After a success it frees the map copies that no restore took over,
  // after a failure whatever had been gathered so far.
  freeRestoreList(destination, r->restores);
  freePixelMapCopies(destination, r);
  __glFree(destination, r);
  return result;
}

void __glFreeAttributeStack(GLContext* gc) {
  // Goes through the whole array and not just the levels still pushed, because popped levels keep
  // their records.
  for (void*& level : gc->attributeStack) {
    if (level == nullptr) continue;
    auto* r = static_cast<AttribSaveRecord*>(level);
    freeRestoreList(gc, r->restores);
    freePixelMapCopies(gc, r);
    __glFree(gc, r);
    // Clearing the slot makes a second call find nothing left to free.
    level = nullptr;
  }
}
