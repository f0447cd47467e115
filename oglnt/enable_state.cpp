// glEnable, glDisable and glIsEnabled, derived from enable_capabilities.def,
// and the board layer's enable and disable hooks.
#include "oglnt/enable_state.h"

#include <iterator>

#include "oglnt/attribute_items.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/render_conditions.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/vertex_input_buffer.h"

// The colour-material selection belongs to the colour-material code; until it
// is linked in an enable of GL_COLOR_MATERIAL keeps only its state.
void warpfColorMaterial(GLContext* gc) __attribute__((weak));
void warpfHackColorMaterials(GLContext* gc) __attribute__((weak));

namespace {

// A zero bit is what marks "no flag"; hasFlag looks at nothing else, so the word named here has no
// effect.
constexpr ContextFlag NO_FLAG{CONTEXT_FLAG_WORD_0, 0};
constexpr bool SKIP_UNCHANGED = true;
constexpr bool ALWAYS_ACTS = false;
using BoardEnable = void (*)(FrameBufferObject* fb, ULONG flag);
constexpr BoardEnable NO_SETTER = nullptr;

// A capability's row with the addresses of its state in one context.
struct Row {
  EnableKind kind;
  GLboolean* byte;  // null when the capability has none
  ContextFlag flag;
  bool skipUnchanged;
  uint32_t enableChange, disableChange;
  BoardEnable setter;
  AttributeItem item;
  uint32_t extra;  // the clip plane, or the texGenEnables bit
};

// Each line of the .def file becomes one case that fills *row with addresses inside this gc, so a
// Row is good for this context only. For an unknown capability *row stays unwritten and the result
// is false; callers must test it before reading the row.
bool rowOf(GLContext* gc, GLenum cap, Row* row) {
  switch (cap) {
#define BYTE(field) &gc->enable.field
#define NO_BYTE nullptr
#define ENABLE_CAPABILITY(cap, byte, flag, kind, skip, on, off, setter, item, extra)        \
  case cap:                                                                                 \
    *row = Row{EnableKind::kind, byte, flag, skip, on, off, setter, item, uint32_t(extra)}; \
    return true;
#include "oglnt/enable_capabilities.def"
#undef ENABLE_CAPABILITY
#undef BYTE
#undef NO_BYTE
    default: return false;
  }
}

bool hasFlag(ContextFlag f) { return f.bit != 0; }
void setFlagTo(GLContext* gc, ContextFlag f, bool on) { on ? setFlag(gc, f) : clearFlag(gc, f); }

// The state a skip-if-unchanged row compares with.
bool currentValue(const GLContext* gc, const Row& r) {
  // Clip planes and texture generation keep their state in words of their own, so they are
  // answered first. For the rest the flag goes before the byte, because __glRefreshEnableBytes
  // derives the byte from the flag.
  switch (r.kind) {
    case EnableKind::CLIP_PLANE: return gc->userClipPlanes[r.extra].enabled != 0;
    case EnableKind::TEX_GEN: return (gc->texGenEnables & r.extra) != 0;
    default: break;
  }
  if (hasFlag(r.flag)) return testFlag(gc, r.flag);
  return r.byte != nullptr && *r.byte != 0;
}

void callBoard(GLContext* gc, BoardEnable setter, bool on) {
  // With no setter or no frame-buffer object the board call is dropped, while the context's own
  // state has already been updated by setCapability.
  if (setter != nullptr && gc->frameBuffer != nullptr) setter(gc->frameBuffer, on ? 1 : 0);
}

// The deferred texturing words: texturingActive follows the requests at the
// next glBegin, and only a real change of it raises the texture change bits.
void requestTexturing(GLContext* gc, bool on) {
  // The value word holds the wanted state and the mask word says that a request exists. An enable
  // sets the bit in both; a disable that really ends texturing clears it in the value and sets it
  // in the mask.
  gc->pendingEnableChangeBits |= CHANGE_TEXTURE_TARGET;
  if (on) {
    gc->pendingEnableValue |= CF_TEXTURING_ACTIVE.bit;
    gc->pendingEnableMask |= CF_TEXTURING_ACTIVE.bit;
    return;
  }
  // setCapability writes the row's flag before calling here, so these tests see the targets that
  // remain. With 1D and 2D both on, disabling 2D finds 1D still set and returns without a request;
  // disabling 1D afterwards asks for texturing to go off.
  const bool targetLeft = testFlag(gc, CF_TEXTURE_1D) || testFlag(gc, CF_TEXTURE_2D);
  const bool feedbackNeedsTexture =
      gc->renderMode.renderMode == GL_FEEDBACK && (gc->texGenEnables & TEXGEN_FEEDBACK_TEXTURE) != 0;
  if (targetLeft || feedbackNeedsTexture) return;
  gc->pendingEnableValue &= ~CF_TEXTURING_ACTIVE.bit;
  gc->pendingEnableMask |= CF_TEXTURING_ACTIVE.bit;
}

// The colour given since the last vertex reaches the material it was meant
// for before colour material stops following the current colour.
void settlePendingMaterialColor(GLContext* gc) {
  const ULONG* given = gc->inputPointers.colorGivenBits;
  // Nothing is pending unless a colour was given at the current vertex position; a null bit array
  // counts as none.
  if (given == nullptr || !givenBit(given, gc->vertexCount)) return;
  warpfProcessVertDataImmediate(gc, gc->validatedMode);
  // The function is a weak symbol whose address is null when no definition is linked, so the
  // address has to be tested before the call.
  if (&warpfHackColorMaterials != nullptr) warpfHackColorMaterials(gc);
}

void setCapability(GLContext* gc, GLenum cap, bool on) {
  // Between glBegin and glEnd the call is refused before any hook or state is touched.
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  // The hook runs ahead of the row lookup, so it is also called for unknown capabilities and for
  // repeated enables or disables. A hook has to ignore what it does not handle, as kelfhw_enable
  // and kelfhw_disable do through conditionOf.
  if (on) {
    if (gc->procs.enableHook != nullptr) gc->procs.enableHook(gc, cap);
  } else if (gc->procs.disableHook != nullptr) {
    gc->procs.disableHook(gc, cap);
  }
  Row r;
  if (!rowOf(gc, cap, &r)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  // Without stencil planes an enable is dropped without a GL error and the state stays as it was.
  // The procedure pick still runs, as it does on the normal path.
  if (r.kind == EnableKind::STENCIL && on && !gc->visual.stencilPresent) {
    if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
    return;
  }
  // Enabling a skip-if-unchanged capability that is already on raises no change bits and makes no
  // board call. Rows marked ALWAYS_ACTS go through the whole block every time.
  if (!(r.skipUnchanged && currentValue(gc, r) == on)) {
    // This has to come before the flag and byte are cleared, so that the pending colour is
    // processed while colour material is still on.
    if (r.kind == EnableKind::COLOR_MATERIAL && !on) settlePendingMaterialColor(gc);
    if (hasFlag(r.flag)) setFlagTo(gc, r.flag, on);
    if (r.byte != nullptr) *r.byte = on ? 1 : 0;
    gc->changeFlags |= on ? r.enableChange : r.disableChange;
    if (r.kind != EnableKind::STENCIL || on) markAttributeItem(gc, r.item);
    switch (r.kind) {
      case EnableKind::PLAIN:
      case EnableKind::STENCIL: callBoard(gc, r.setter, on); break;
      case EnableKind::BLEND:
        // Only turning blending on marks the frame shadow stale, whereas the board setter and then
        // blendHook run in both directions.
        if (on) setFlag(gc, CF_FRAME_SHADOW_STALE);
        callBoard(gc, r.setter, on);
        if (gc->procs.blendHook != nullptr) gc->procs.blendHook(gc);
        break;
      case EnableKind::COLOR_MATERIAL:
        if (&warpfColorMaterial != nullptr) warpfColorMaterial(gc);
        break;
      case EnableKind::INDEX_LOGIC_OP:
        // On layer plane 0 only the context state and change bits are updated; the board setter is
        // reserved for other planes.
        if (gc->layerPlane != 0) callBoard(gc, r.setter, on);
        break;
      case EnableKind::CLIP_PLANE:
        gc->userClipPlanes[r.extra].enabled = on ? 1 : 0;
        // The mask repeats the planes' enabled words and must change with them. With plane 0 on,
        // the mask is 1; enabling plane 2 gives 1 | 4 = 5, and disabling it gives 1 again.
        gc->clipPlaneMask = on ? gc->clipPlaneMask | (1u << r.extra) : gc->clipPlaneMask & ~(1u << r.extra);
        break;
      case EnableKind::TEX_GEN:
        // Only the row's own bit may change, because the same word also carries
        // TEXGEN_FEEDBACK_TEXTURE. With S and T on (0x30), disabling S leaves 0x20.
        gc->texGenEnables = on ? gc->texGenEnables | r.extra : gc->texGenEnables & ~r.extra;
        break;
      case EnableKind::TEXTURE_TARGET: requestTexturing(gc, on); break;
    }
  }
  // Runs for each accepted capability, even when the block above was skipped as unchanged; the
  // error paths return before it.
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
}

// The client arrays glIsEnabled answers from the enabled-array mask.
struct ArrayCapability {
  GLenum capability;
  uint32_t bit;
};
// Read only by __glimcw_IsEnabledTS, after the capability table has given no answer; setCapability
// does not consult it.
constexpr ArrayCapability kArrayCapabilities[] = {
    {GL_VERTEX_ARRAY, ARRAY_ENABLE_VERTEX},
    {GL_NORMAL_ARRAY, ARRAY_ENABLE_NORMAL},
    {GL_COLOR_ARRAY, ARRAY_ENABLE_COLOR},
    {GL_INDEX_ARRAY, ARRAY_ENABLE_INDEX},
    {GL_TEXTURE_COORD_ARRAY, ARRAY_ENABLE_TEXTURE_COORD},
    {GL_EDGE_FLAG_ARRAY, ARRAY_ENABLE_EDGE_FLAG},
};

// The capabilities whose render condition the board layer keeps.
struct ConditionCapability {
  GLenum capability;
  uint32_t condition;
  uint32_t classes;
  // When set, conditionOf finds the row only on colour-index visuals and treats the capability as
  // absent on the others.
  bool colorIndexOnly;
  bool disableOnly;  // the condition is only ever cleared
};
// Line stipple is the odd row: it applies to every visual, but kelfhw_enable skips it, so from
// these hooks its condition is only cleared.
constexpr ConditionCapability kConditionCapabilities[] = {
    {GL_POINT_SMOOTH, RENDER_COND_POINT_SMOOTH, CLASSES_POINTS, true, false},
    {GL_LINE_SMOOTH, RENDER_COND_LINE_SMOOTH, CLASSES_LINES, true, false},
    {GL_POLYGON_SMOOTH, RENDER_COND_POLYGON_SMOOTH, CLASSES_POLYGONS, true, false},
    {GL_LINE_STIPPLE, RENDER_COND_LINE_STIPPLE, CLASSES_LINES, false, true},
};

// Null means that there is no condition to touch, either because the capability has no row or
// because its row does not apply to this visual.
const ConditionCapability* conditionOf(const GLContext* gc, GLenum cap) {
  for (const ConditionCapability& c : kConditionCapabilities)
    if (c.capability == cap) return c.colorIndexOnly && !gc->visual.colorIndex ? nullptr : &c;
  return nullptr;
}

}  // namespace

// The same .def file expanded as plain facts: BYTE now yields true instead of an address, so the
// table needs no context. Its rows keep the order of the .def file.
const EnableCapabilityInfo kEnableCapabilities[] = {
#define BYTE(field) true
#define NO_BYTE false
#define ENABLE_CAPABILITY(cap, byte, flag, kind, skip, on, off, setter, item, extra) \
  {cap, #cap, EnableKind::kind, skip, byte, setter != NO_SETTER, on, off, item},
#include "oglnt/enable_capabilities.def"
#undef ENABLE_CAPABILITY
#undef BYTE
#undef NO_BYTE
};
const int kEnableCapabilityCount = static_cast<int>(std::size(kEnableCapabilities));

void __glimcw_EnableTS(GLContext* gc, GLenum cap) { setCapability(gc, cap, true); }
void __glimcw_DisableTS(GLContext* gc, GLenum cap) { setCapability(gc, cap, false); }

// Bytes with a flag are copied from it and texture-generation bytes from texGenEnables. A byte
// with neither is itself the state and is left alone.
void __glRefreshEnableBytes(GLContext* gc) {
#define BYTE(field) &gc->enable.field
#define NO_BYTE nullptr
#define ENABLE_CAPABILITY(cap, byte, flag, kind, skip, on, off, setter, item, extra)                      \
  if (GLboolean* b = byte; b != nullptr) {                                                                \
    if (hasFlag(flag)) *b = testFlag(gc, flag) ? 1 : 0;                                                   \
    if (EnableKind::kind == EnableKind::TEX_GEN) *b = (gc->texGenEnables & uint32_t(extra)) != 0 ? 1 : 0; \
  }
#include "oglnt/enable_capabilities.def"
#undef ENABLE_CAPABILITY
#undef BYTE
#undef NO_BYTE
  // Rebuilt from zero, so a bit whose plane has since been disabled does not survive.
  gc->clipPlaneMask = 0;
  for (int i = 0; i < USER_CLIP_PLANES; ++i)
    if (gc->userClipPlanes[i].enabled != 0) gc->clipPlaneMask |= 1u << i;
}

GLboolean __glimcw_IsEnabledTS(GLContext* gc, GLenum cap) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return GL_FALSE;
  }
  // Has to come before the reads below, since both the bytes and clipPlaneMask may lag behind the
  // words they mirror.
  __glRefreshEnableBytes(gc);
  Row r;
  if (rowOf(gc, cap, &r)) {
    bool on;
    // Clip planes are answered from the rebuilt mask, other rows from their byte, and rows without
    // a byte from their flag.
    if (r.kind == EnableKind::CLIP_PLANE)
      on = (gc->clipPlaneMask & (1u << r.extra)) != 0;
    else if (r.byte != nullptr)
      on = *r.byte != 0;
    else
      on = testFlag(gc, r.flag);
    return on ? GL_TRUE : GL_FALSE;
  }
  for (const ArrayCapability& a : kArrayCapabilities)
    if (a.capability == cap) return (gc->enabledArrayMask & a.bit) != 0 ? GL_TRUE : GL_FALSE;
  __glSetError(gc, GL_INVALID_ENUM);
  return GL_FALSE;
}

void kelfhw_enable(GLContext* gc, GLenum cap) {
  // On an RGB visual GL_LINE_SMOOTH gives null here and nothing is set; on a colour-index visual
  // its condition is set for CLASSES_LINES.
  const ConditionCapability* c = conditionOf(gc, cap);
  if (c != nullptr && !c->disableOnly) cw_set_render_info(gc, c->condition, c->classes);
}

void kelfhw_disable(GLContext* gc, GLenum cap) {
  const ConditionCapability* c = conditionOf(gc, cap);
  if (c != nullptr) cw_clear_render_info(gc, c->condition, c->classes);
}
