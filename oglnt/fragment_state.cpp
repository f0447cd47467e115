// The fragment and buffer state commands, the board encodings they hand to the
// frame-buffer object, and the board layer's blend check.
#include "oglnt/fragment_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "oglnt/attribute_items.h"
#include "oglnt/context_defaults.h"
#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/image_layout.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/render_conditions.h"
#include "oglnt/software_fragment_state.h"

namespace {

// The comparison functions in GL enum order, GL_NEVER first.
struct CompareCodes {
  // The key of the row. The same eight functions serve the alpha, depth and stencil tests, but
  // each test has its own encoding on the board.
  GLenum func;
  ULONG alpha;
  ULONG depth;
  // Holds the forward code of the opposite comparison: GL_LESS gives 1, which is GL_GREATER's code
  // in the depth column. GL_EQUAL, GL_NOTEQUAL, GL_NEVER and GL_ALWAYS keep theirs.
  ULONG depthReversed;  // the depth range runs far to near in mirrored depth mode
  ULONG stencil;
};
// The stencil code is the forward depth code shifted left by 16 bits, as in 5 and 0x50000 for
// GL_LEQUAL. The alpha codes instead fall by 0x2000000 from row to row, down to 0 for GL_ALWAYS.
constexpr CompareCodes kCompareCodes[] = {
    {GL_NEVER, 0xE000000, 4, 4, 0x40000},   {GL_LESS, 0xC000000, 7, 1, 0x70000},
    {GL_EQUAL, 0xA000000, 2, 2, 0x20000},   {GL_LEQUAL, 0x8000000, 5, 3, 0x50000},
    {GL_GREATER, 0x6000000, 1, 7, 0x10000}, {GL_NOTEQUAL, 0x4000000, 6, 6, 0x60000},
    {GL_GEQUAL, 0x2000000, 3, 5, 0x30000},  {GL_ALWAYS, 0, 0, 0, 0},
};

// A null result doubles as the validity test for the alpha, depth and stencil function commands.
const CompareCodes* compareCodes(GLenum func) {
  for (const CompareCodes& c : kCompareCodes)
    if (c.func == func) return &c;
  return nullptr;
}

// The position is the code, so the order must not change: GL_KEEP is 1 and GL_REPLACE is 3.
constexpr GLenum kStencilOps[] = {GL_ZERO, GL_KEEP, GL_INVERT, GL_REPLACE, GL_INCR, GL_DECR};  // by index

// The blend factors: their table index and the board's codes on each side.
constexpr ULONG NOT_ALLOWED = 0xFFFFFFFF;
struct BlendFactorCodes {
  GLenum factor;
  // A row number on the source side and a column number on the destination side. GL_SRC_COLOR and
  // GL_DST_COLOR can therefore share index 2: one is accepted only as a destination, the other
  // only as a source.
  int tableIndex;
  ULONG source;
  ULONG destination;
};
// The source and destination codes are numbered separately: GL_ONE is 2 as a source but 1 as a
// destination. NOT_ALLOWED marks the side on which glBlendFunc refuses the factor.
constexpr BlendFactorCodes kBlendFactors[] = {
    {GL_ZERO, 0, 1, 0},
    {GL_ONE, 1, 2, 1},
    {GL_SRC_COLOR, 2, NOT_ALLOWED, 2},
    {GL_ONE_MINUS_SRC_COLOR, 3, NOT_ALLOWED, 3},
    {GL_SRC_ALPHA, 4, 3, 4},
    {GL_ONE_MINUS_SRC_ALPHA, 5, 4, 5},
    {GL_DST_ALPHA, 6, 7, 6},
    {GL_ONE_MINUS_DST_ALPHA, 7, 8, 7},
    {GL_DST_COLOR, 2, 9, NOT_ALLOWED},
    {GL_ONE_MINUS_DST_COLOR, 3, 10, NOT_ALLOWED},
    {GL_SRC_ALPHA_SATURATE, 8, 11, NOT_ALLOWED},
};

const BlendFactorCodes* blendFactor(GLenum factor) {
  for (const BlendFactorCodes& f : kBlendFactors)
    if (f.factor == factor) return &f;
  return nullptr;
}

// BlendFuncHWTable: 1 where the board blends the pair, by source index (rows)
// and destination index (columns): destination ONE_MINUS_SRC_COLOR only with
// source ZERO, source ONE_MINUS_SRC_ALPHA not with destination SRC_COLOR,
// source SRC_ALPHA_SATURATE only with destination ZERO or ONE.
constexpr int BLEND_SOURCE_INDICES = 9;
// Leaves out index 8, GL_SRC_ALPHA_SATURATE, which has a row but no column.
constexpr int BLEND_DESTINATION_INDICES = 8;
constexpr ULONG BlendFuncHWTable[BLEND_SOURCE_INDICES * BLEND_DESTINATION_INDICES] = {
    1, 1, 1, 1, 1, 1, 1, 1,  // ZERO
    1, 1, 1, 0, 1, 1, 1, 1,  // ONE
    1, 1, 1, 0, 1, 1, 1, 1,  // DST_COLOR
    1, 1, 1, 0, 1, 1, 1, 1,  // ONE_MINUS_DST_COLOR
    1, 1, 1, 0, 1, 1, 1, 1,  // SRC_ALPHA
    1, 1, 0, 0, 1, 1, 1, 1,  // ONE_MINUS_SRC_ALPHA
    1, 1, 1, 0, 1, 1, 1, 1,  // DST_ALPHA
    1, 1, 1, 0, 1, 1, 1, 1,  // ONE_MINUS_DST_ALPHA
    1, 1, 0, 0, 0, 0, 0, 0,  // SRC_ALPHA_SATURATE
};

// The update locations of glDrawBuffer, double- and single-buffered.
struct DrawBufferLocation {
  GLenum mode;
  // A single-buffered drawable has no back buffer, so its column sends the back modes to the front
  // locations: GL_BACK is 3 when double-buffered and 2 otherwise.
  ULONG doubleBuffered;
  ULONG singleBuffered;
};
constexpr DrawBufferLocation kDrawBufferLocations[] = {
    {GL_NONE, 0, 0},  {GL_FRONT_LEFT, 8, 8}, {GL_FRONT_RIGHT, 6, 6}, {GL_BACK_LEFT, 9, 8}, {GL_BACK_RIGHT, 7, 6},
    {GL_FRONT, 2, 2}, {GL_BACK, 3, 2},       {GL_LEFT, 4, 8},        {GL_RIGHT, 5, 6},     {GL_FRONT_AND_BACK, 16, 2},
};

// The reference 1.0 of GL_EQUAL and GL_GEQUAL: fragments of full alpha pass.
constexpr float ALPHA_REF_BELOW_ONE = 0.99f;
// The clear index keeps four fraction bits.
constexpr float CLEAR_INDEX_FRACTION = 16.0f;
constexpr ULONG CLEAR_INDEX_FRACTION_BITS = 4;
// Keeps the fraction when the plane mask is widened. With a redMax of 255 the full mask is 0xFF0 |
// 0xF = 0xFFF.
constexpr ULONG CLEAR_INDEX_FRACTION_MASK = 0xF;
// The clear index in fixed point is taken modulo the range of a ULONG before
// the index planes' mask, which keeps the same low bits.
constexpr double CLEAR_INDEX_FIXED_RANGE = 4294967296.0;
// The software fragment state keeps eight stencil bits.
constexpr GLuint SOFTWARE_STENCIL_MASK = 0xFF;
// 32 rows of 4 bytes, one bit for each pixel, make a tight pattern of 128 bytes.
constexpr int POLYGON_STIPPLE_ROWS = 32;
constexpr int POLYGON_STIPPLE_ROW_BYTES = 4;

bool rejectedInsideBegin(GLContext* gc) {
  if (!testFlag(gc, CF_IN_BEGIN)) return false;
  __glSetError(gc, GL_INVALID_OPERATION);
  return true;
}

// Called after a new value is stored, so that the procedures are chosen from the new state.
void pickAll(GLContext* gc) {
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
}

// The board's object, null in a context that has none.
FrameBufferObject* board(GLContext* gc) { return gc->frameBuffer; }

// Raised along with the calls on the board's object, and also in a context that has none.
void boardChanged(GLContext* gc) { gc->changeFlags |= CHANGE_BOARD_STATE; }

float clampUnit(float v) { return std::clamp(v, 0.0f, 1.0f); }

bool isBackBuffer(GLenum buffer) { return buffer == GL_BACK_LEFT || buffer == GL_BACK_RIGHT || buffer == GL_BACK; }

// True for the auxiliary buffers this visual really has: with two of them, GL_AUX0 and GL_AUX1
// pass and GL_AUX2 does not.
bool isAuxBuffer(const GLContext* gc, GLenum mode) {
  return mode >= GL_AUX0 && mode < GL_AUX0 + GLenum{gc->visual.auxBuffers};
}
// Tells a known name from an unknown one. A known auxiliary buffer the visual lacks is
// GL_INVALID_OPERATION, any other unknown mode GL_INVALID_ENUM.
bool isAnyAuxBuffer(GLenum mode) { return mode >= GL_AUX0 && mode <= GL_AUX3; }

}  // namespace

// ---------------------------------------------------------------------------
// Board encodings.

std::optional<ULONG> boardAlphaFunc(GLenum func) {
  const CompareCodes* c = compareCodes(func);
  return c ? std::optional<ULONG>(c->alpha) : std::nullopt;
}
std::optional<ULONG> boardDepthFunc(GLenum func, bool reversed) {
  const CompareCodes* c = compareCodes(func);
  return c ? std::optional<ULONG>(reversed ? c->depthReversed : c->depth) : std::nullopt;
}
std::optional<ULONG> boardStencilFunc(GLenum func) {
  const CompareCodes* c = compareCodes(func);
  return c ? std::optional<ULONG>(c->stencil) : std::nullopt;
}
std::optional<ULONG> boardStencilOpIndex(GLenum op) {
  for (ULONG i = 0; i < std::size(kStencilOps); ++i)
    if (kStencilOps[i] == op) return i;
  return std::nullopt;
}
std::optional<ULONG> boardLogicOp(GLenum op) {
  // Repeats the four-bit operation in each byte of the word. GL_COPY is 3 above GL_CLEAR and
  // becomes 0x03030303.
  constexpr ULONG EVERY_BYTE = 0x01010101;
  if (op < GL_CLEAR || op > GL_SET) return std::nullopt;
  return (op - GL_CLEAR) * EVERY_BYTE;
}
std::optional<ULONG> boardSrcBlend(GLenum factor) {
  // Empty both for an unknown factor and for one that is not allowed on this side, so glBlendFunc
  // can treat the two alike.
  const BlendFactorCodes* f = blendFactor(factor);
  return f && f->source != NOT_ALLOWED ? std::optional<ULONG>(f->source) : std::nullopt;
}
std::optional<ULONG> boardDstBlend(GLenum factor) {
  const BlendFactorCodes* f = blendFactor(factor);
  return f && f->destination != NOT_ALLOWED ? std::optional<ULONG>(f->destination) : std::nullopt;
}
int MapBlendingModeToTableIndex(GLenum factor) {
  const BlendFactorCodes* f = blendFactor(factor);
  return f ? f->tableIndex : -1;
}
// Looks the pair up by row and column. GL_ONE with GL_ONE_MINUS_SRC_COLOR reads entry 1 * 8 + 3 =
// 11, which is 0, so the board cannot blend it.
bool boardBlendsPair(GLenum source, GLenum destination) {
  const int s = MapBlendingModeToTableIndex(source), d = MapBlendingModeToTableIndex(destination);
  // Index 8 as a destination would read into the next row, or past the table's end from the last
  // row.
  if (s < 0 || d < 0 || d >= BLEND_DESTINATION_INDICES) return false;
  return BlendFuncHWTable[s * BLEND_DESTINATION_INDICES + d] != 0;
}
std::optional<ULONG> boardDrawBufferLocation(GLenum mode, bool doubleBuffered) {
  for (const DrawBufferLocation& l : kDrawBufferLocations)
    if (l.mode == mode) return doubleBuffered ? l.doubleBuffered : l.singleBuffered;
  // The auxiliary buffers have no entry, so for them the caller leaves the board's location as it
  // is.
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The board layer's checks.

void kelfhw_set_blend(GLContext* gc) {
  if (gc->visual.colorIndex) return;
  const GLColorBufferState& cb = gc->colorBuffer;
  const bool on = gc->enable.blend != 0;
  // A pair the board cannot blend sets the render condition for all classes and the software blend
  // flag. Switching blending off or choosing a supported pair takes both back, so this must run
  // after either changes.
  if (on && !boardBlendsPair(cb.blendSrc, cb.blendDst)) {
    cw_set_render_info(gc, RENDER_COND_BLEND, CLASSES_ALL);
    setFlag(gc, CF_BLEND_SOFTWARE);
    setFlag(gc, CF_FRAME_SHADOW_STALE);
  } else {
    cw_clear_render_info(gc, RENDER_COND_BLEND, CLASSES_ALL);
    clearFlag(gc, CF_BLEND_SOFTWARE);
  }
  // Blending off leaves the board's factors at (ONE, ZERO).
  const ULONG source = on ? boardSrcBlend(cb.blendSrc).value_or(*boardSrcBlend(GL_ONE)) : *boardSrcBlend(GL_ONE);
  // The fallback matters when a stored factor has no code for its side; dereferencing the empty
  // result would be undefined. GL_ONE and GL_ZERO have codes, so their own dereference holds.
  const ULONG destination = on ? boardDstBlend(cb.blendDst).value_or(*boardDstBlend(GL_ZERO)) : *boardDstBlend(GL_ZERO);
  if (FrameBufferObject* fb = board(gc)) {
    KelSetSrcBlend(fb, source);
    KelSetDstBlend(fb, destination);
  }
  boardChanged(gc);
}

// Depends on the enable alone: the functions and operations chosen do not affect this condition.
void kelfhw_set_stencil(GLContext* gc) {
  if (gc->enable.stencilTest)
    cw_set_render_info(gc, RENDER_COND_STENCIL, CLASSES_ALL);
  else
    cw_clear_render_info(gc, RENDER_COND_STENCIL, CLASSES_ALL);
}

// ---------------------------------------------------------------------------
// Fragment tests.

void __glim_AlphaFuncTS(GLContext* gc, GLenum func, GLclampf ref) {
  if (rejectedInsideBegin(gc)) return;
  if (!compareCodes(func)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  ref = clampUnit(ref);
  // A reference of exactly 1.0 would demand full alpha to the last bit. Both functions become
  // GL_GEQUAL against 0.99, so an alpha of 0.995 passes. The context stores the replaced values
  // too, not those the application gave.
  if (ref == 1.0f && (func == GL_GEQUAL || func == GL_EQUAL)) {
    func = GL_GEQUAL;
    ref = ALPHA_REF_BELOW_ONE;
  }
  gc->colorBuffer.alphaFunc = func;
  gc->colorBuffer.alphaRef = ref;
  pickAll(gc);
  if (FrameBufferObject* fb = board(gc)) {
    // The dereference relies on the check at the top; GL_GEQUAL, the possible replacement, is in
    // the table as well.
    KelSetAlphaTest(fb, *boardAlphaFunc(func));
    KelSetAlphaRef(fb, ref);
  }
  boardChanged(gc);
  markAttributeItem(gc, ITEM_ALPHA_FUNC);
  ffSetAlphaFunc(gc, func, ref);
}

void __glim_BlendFuncTS(GLContext* gc, GLenum sfactor, GLenum dfactor) {
  if (gc->visual.colorIndex) return;  // colour-index contexts do not blend
  if (rejectedInsideBegin(gc)) return;
  // Each factor is tested for its own side, so GL_DST_COLOR is refused as a destination although
  // it is a known factor. Nothing is stored unless both pass.
  if (!boardSrcBlend(sfactor) || !boardDstBlend(dfactor)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  gc->colorBuffer.blendSrc = sfactor;
  gc->colorBuffer.blendDst = dfactor;
  // Runs after both factors are stored, so that it sees the new pair and not half of it. The
  // board's object is not called directly here.
  if (gc->procs.blendHook != nullptr) gc->procs.blendHook(gc);
  pickAll(gc);
  markAttributeItem(gc, ITEM_BLEND_FUNC);
  ffSetBlendFunc(gc, sfactor, dfactor);
}

void __glim_DepthFuncTS(GLContext* gc, GLenum func) {
  if (rejectedInsideBegin(gc)) return;
  if (!compareCodes(func)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  const bool mirrored = testFlag(gc, CF_MIRRORED_DEPTH);
  // In mirrored depth mode the board's code also depends on the order of the depth range, so an
  // unchanged function may still need a new code and the shortcut is not taken.
  if (!mirrored && func == gc->depth.func) return;
  gc->depth.func = func;
  pickAll(gc);
  // With near 1 and far 0 in mirrored mode GL_LEQUAL is sent as 3 instead of 5. The context keeps
  // the function as the application gave it.
  const bool reversed = mirrored && gc->viewport.zNear > gc->viewport.zFar;
  if (FrameBufferObject* fb = board(gc)) KelSetDepthTest(fb, *boardDepthFunc(func, reversed));
  boardChanged(gc);
  markAttributeItem(gc, ITEM_DEPTH_FUNC);
  ffSetDepthFunc(gc, func);
}

void __glim_StencilFuncTS(GLContext* gc, GLenum func, GLint ref, GLuint mask) {
  if (rejectedInsideBegin(gc)) return;
  if (!compareCodes(func)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  // Tested after the function, so an unknown function records an error even in a context without
  // stencil planes, while a valid one is quietly ignored there.
  if (!gc->visual.stencilPresent) return;
  // A negative reference counts as 0: -3 is stored and sent as 0.
  ref = std::max(ref, 0);  // the board masks the reference to its planes
  GLStencilState& st = gc->stencil;
  st.func = func;
  st.reference = ref;
  st.valueMask = mask & BOARD_STENCIL_MASK;
  if (FrameBufferObject* fb = board(gc)) {
    KelSetStencilTest(fb, *boardStencilFunc(func));
    KelSetStencilValue(fb, static_cast<ULONG>(ref));
    KelSetStencilMask(fb, mask & BOARD_STENCIL_MASK);
  }
  markAttributeItem(gc, ITEM_STENCIL_FUNC);
  boardChanged(gc);
  // The software state receives the clamped reference but its own cut of the application's mask,
  // not the board's.
  ffSetStencilFunc(gc, func, ref, mask & SOFTWARE_STENCIL_MASK);
}

void __glim_StencilMaskTS(GLContext* gc, GLuint mask) {
  if (rejectedInsideBegin(gc)) return;
  if (!gc->visual.stencilPresent) return;
  // Masked before the comparison, so two masks that differ only in bits outside the board's planes
  // count as equal.
  const GLuint planes = mask & BOARD_STENCIL_MASK;
  if (planes == gc->stencil.writeMask) return;
  gc->stencil.writeMask = planes;
  if (FrameBufferObject* fb = board(gc)) KelSetStencilWriteMask(fb, planes);
  boardChanged(gc);
  markAttributeItem(gc, ITEM_STENCIL_WRITE_MASK);
  ffSetStencilMask(gc, mask);
}

void __glim_StencilOpTS(GLContext* gc, GLenum fail, GLenum zfail, GLenum zpass) {
  if (rejectedInsideBegin(gc)) return;
  // Tested before the operations, unlike in glStencilFunc: without stencil planes even an unknown
  // operation records no error.
  if (!gc->visual.stencilPresent) return;
  // All three are looked up before anything is stored, so one bad operation leaves the whole set
  // unchanged.
  const auto f = boardStencilOpIndex(fail), df = boardStencilOpIndex(zfail), dp = boardStencilOpIndex(zpass);
  if (!f || !df || !dp) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  GLStencilState& st = gc->stencil;
  st.fail = fail;
  st.depthFail = zfail;
  st.depthPass = zpass;
  // Each index is shifted into its own field. The fail operation is passed twice, in the last two
  // arguments.
  if (FrameBufferObject* fb = board(gc))
    KelSetStencilUpdate(fb, *dp << STENCIL_DEPTH_PASS_SHIFT, *df << STENCIL_DEPTH_FAIL_SHIFT, *f << STENCIL_FAIL_SHIFT,
                        *f << STENCIL_FAIL_SHIFT);
  markAttributeItem(gc, ITEM_STENCIL_OP);
  boardChanged(gc);
  ffSetStencilOp(gc, fail, zfail, zpass);
}

void __glim_LogicOpTS(GLContext* gc, GLenum op) {
  if (rejectedInsideBegin(gc)) return;
  // The code is found before the comparison with the current operation, and it is reused for the
  // board below.
  const auto code = boardLogicOp(op);
  if (!code) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (op == gc->colorBuffer.logicOp) return;
  gc->colorBuffer.logicOp = op;
  pickAll(gc);
  if (FrameBufferObject* fb = board(gc)) KelOglSetRasterOp(fb, *code);
  boardChanged(gc);
  markAttributeItem(gc, ITEM_LOGIC_OP);
  ffSetLogicOp(gc, op);
}

// ---------------------------------------------------------------------------
// Write masks.

void __glim_IndexMaskTS(GLContext* gc, GLuint mask) {
  if (rejectedInsideBegin(gc)) return;
  // Bits beyond the index planes are dropped, so the stored mask can differ from the one given:
  // 0x1FF becomes 0xFF when redMax is 255.
  mask &= gc->frontBufferRecord.redMax;
  gc->colorBuffer.indexWriteMask = mask;
  if (FrameBufferObject* fb = board(gc)) KelSetIndexWriteMask(fb, mask);
  boardChanged(gc);
  markAttributeItem(gc, ITEM_INDEX_WRITE_MASK);
}

void __glimcw_ColorMaskTS(GLContext* gc, GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  if (rejectedInsideBegin(gc)) return;
  GLColorBufferState& cb = gc->colorBuffer;
  cb.redMask = r, cb.greenMask = g, cb.blueMask = b, cb.alphaMask = a;
  if (FrameBufferObject* fb = board(gc)) KelOglSetColorMasks(fb, r, g, b, a);
  boardChanged(gc);
  markAttributeItem(gc, ITEM_COLOR_WRITE_MASK);
}

void __glimcw_DepthMaskTS(GLContext* gc, GLboolean flag) {
  if (rejectedInsideBegin(gc)) return;
  gc->depth.writeMask = flag;
  if (FrameBufferObject* fb = board(gc)) KelSetDepthBufWriteEnable(fb, flag);
  // Depth writes have a change bit of their own, raised in addition to the board's.
  gc->changeFlags |= CHANGE_DEPTH_WRITES | CHANGE_BOARD_STATE;
  markAttributeItem(gc, ITEM_DEPTH_WRITE_MASK);
}

// ---------------------------------------------------------------------------
// Clear values.

void __glim_ClearColorTS(GLContext* gc, GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
  if (rejectedInsideBegin(gc)) return;
  GLfloat* c = gc->colorBuffer.clearColor;
  c[0] = clampUnit(r), c[1] = clampUnit(g), c[2] = clampUnit(b), c[3] = clampUnit(a);
  if (FrameBufferObject* fb = board(gc)) KelSetClearColorRGBA(fb, c[0], c[1], c[2], c[3]);
  boardChanged(gc);
  // The software clear colours are kept in the front buffer's component scale: 0.5 with a scale of
  // 255 becomes 127.5. Front and back get the same value, and the stored clear colour stays
  // between 0 and 1.
  if (gc->visual.rgba) {
    const BufferRecord& front = gc->frontBufferRecord;
    const float scale[4] = {front.redScale, front.greenScale, front.blueScale, front.alphaScale};
    for (int k = 0; k < 4; ++k) gc->frontClear.color[k] = gc->backClear.color[k] = c[k] * scale[k];
  }
  markAttributeItem(gc, ITEM_COLOR_CLEAR);
  // Passes the scaled colour, so it has to follow the scaling above.
  ffClearColor(gc, gc->frontClear.color);
}

void __glim_ClearIndexTS(GLContext* gc, GLfloat c) {
  if (rejectedInsideBegin(gc)) return;
  const ULONG mask = (gc->frontBufferRecord.redMax << CLEAR_INDEX_FRACTION_BITS) | CLEAR_INDEX_FRACTION_MASK;
  // The fixed-point value's low bits, for an index of any magnitude; one that
  // is not a finite number has no integer part and clears to 0.
  const double fixed = std::fmod(static_cast<double>(c) * CLEAR_INDEX_FRACTION, CLEAR_INDEX_FIXED_RANGE);
  // With a redMax of 255, index 300.5 becomes 4808, masked to 712, and is stored as 44.5. The step
  // through a signed 64-bit integer makes negative indices wrap: -1 becomes -16, masked to 4080,
  // which is 255.
  const ULONG index = std::isnan(fixed) ? 0 : static_cast<ULONG>(static_cast<int64_t>(fixed)) & mask;
  const GLfloat stored = static_cast<GLfloat>(index) / CLEAR_INDEX_FRACTION;
  gc->colorBuffer.clearIndex = stored;
  if (gc->visual.colorIndex) gc->frontClear.index = gc->backClear.index = stored;
  // The board gets the whole part alone, 44 in the case of 44.5; the fraction stays in the
  // context's values.
  if (FrameBufferObject* fb = board(gc)) KelSetClearColorIndex(fb, static_cast<ULONG>(stored));
  boardChanged(gc);
  markAttributeItem(gc, ITEM_INDEX_CLEAR);
}

void __glim_ClearDepthTS(GLContext* gc, GLclampd depth) {
  if (rejectedInsideBegin(gc)) return;
  if (depth == gc->depth.clear) return;  // compared before the clamp
  // The stored value lies between 0 and 1, so repeating a depth of 2.0 does not match the stored
  // 1.0 and goes through the full update again.
  gc->depth.clear = std::clamp(depth, 0.0, 1.0);
  if (FrameBufferObject* fb = board(gc)) KelSetClearDepth(fb, static_cast<float>(gc->depth.clear));
  boardChanged(gc);
  markAttributeItem(gc, ITEM_DEPTH_CLEAR);
}

void __glim_ClearStencilTS(GLContext* gc, GLint s) {
  if (rejectedInsideBegin(gc)) return;
  if (!gc->visual.stencilPresent) return;
  // Masked before the comparison and the store, so the context, the board and the software state
  // hold the same value.
  s &= static_cast<GLint>(BOARD_STENCIL_MASK);
  if (s == gc->stencil.clear) return;
  gc->stencil.clear = s;
  if (FrameBufferObject* fb = board(gc)) KelSetClearStencil(fb, static_cast<ULONG>(s));
  boardChanged(gc);
  markAttributeItem(gc, ITEM_STENCIL_CLEAR);
  ffClearStencil(gc, static_cast<ULONG>(s));
}

void __glim_ClearAccumTS(GLContext* gc, GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  if (rejectedInsideBegin(gc)) return;
  GLfloat* c = gc->accum.clear;
  // Accumulation values are signed, so the range is -1 to 1 and not the 0 to 1 of the clear
  // colour.
  c[0] = std::clamp(r, -1.0f, 1.0f), c[1] = std::clamp(g, -1.0f, 1.0f);
  c[2] = std::clamp(b, -1.0f, 1.0f), c[3] = std::clamp(a, -1.0f, 1.0f);
  if (FrameBufferObject* fb = board(gc)) KelSetClearAccum(fb, c[0], c[1], c[2], c[3]);
  boardChanged(gc);
  markAttributeItem(gc, ITEM_ACCUM_CLEAR);
}

// ---------------------------------------------------------------------------
// Buffers.

void __glim_ReadBufferTS(GLContext* gc, GLenum mode) {
  if (rejectedInsideBegin(gc)) return;
  const bool doubleBuffered = gc->visual.doubleBuffered != 0;
  // Taken before the new choice is stored, because GL_LEFT and GL_RIGHT stay on whichever of front
  // or back is being read: after GL_BACK, GL_LEFT resolves to GL_BACK_LEFT.
  const bool readingBack = isBackBuffer(gc->pixelMode.readBufferResolved);
  GLenum resolved;
  switch (mode) {
    case GL_FRONT_LEFT:
    case GL_FRONT: resolved = GL_FRONT; break;
    case GL_BACK_LEFT:
    case GL_BACK: resolved = GL_BACK; break;
    case GL_FRONT_RIGHT: resolved = GL_FRONT_RIGHT; break;
    case GL_BACK_RIGHT: resolved = GL_BACK_RIGHT; break;
    case GL_LEFT: resolved = readingBack ? GL_BACK_LEFT : GL_FRONT_LEFT; break;
    case GL_RIGHT: resolved = readingBack ? GL_BACK_RIGHT : GL_FRONT_RIGHT; break;
    default:
      if (!isAnyAuxBuffer(mode)) {
        __glSetError(gc, GL_INVALID_ENUM);
        return;
      }
      // A known auxiliary name beyond the visual's count is an operation error, not an enum error.
      if (!isAuxBuffer(gc, mode)) {
        __glSetError(gc, GL_INVALID_OPERATION);
        return;
      }
      resolved = mode;
      break;
  }
  // The switch resolves back modes without looking at the visual, so they are refused here, before
  // anything is stored.
  if ((mode == GL_BACK_LEFT || mode == GL_BACK || mode == GL_BACK_RIGHT) && !doubleBuffered) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  gc->pixelMode.readBufferResolved = resolved;
  // The application's own mode is kept beside the resolved one, which alone decides the next
  // GL_LEFT or GL_RIGHT.
  gc->pixelMode.readBuffer = mode;
  pickAll(gc);
  markAttributeItem(gc, ITEM_READ_BUFFER);
}

namespace {

// The draw buffer a valid mode stores, or the error the mode records; a
// rejected mode changes nothing.
struct DrawBufferChoice {
  GLenum error;
  // Meaningful only when error is GL_NO_ERROR; the rejected choices carry 0.
  GLenum stored;
};

DrawBufferChoice chooseDrawBuffer(const GLContext* gc, GLenum mode) {
  const bool doubleBuffered = gc->visual.doubleBuffered != 0;
  switch (mode) {
    case GL_NONE:
    case GL_FRONT_LEFT:
    case GL_FRONT_RIGHT:
    case GL_FRONT:
    case GL_LEFT:
    case GL_RIGHT: return {GL_NO_ERROR, mode};
    case GL_BACK_LEFT:
    case GL_BACK_RIGHT:
    case GL_BACK:
      return doubleBuffered ? DrawBufferChoice{GL_NO_ERROR, mode} : DrawBufferChoice{GL_INVALID_OPERATION, 0};
    // With a single buffer this is stored as GL_FRONT, although the mode is accepted as valid.
    case GL_FRONT_AND_BACK: return {GL_NO_ERROR, doubleBuffered ? mode : GLenum{GL_FRONT}};
    default:
      if (isAuxBuffer(gc, mode)) return {GL_NO_ERROR, mode};
      return {isAnyAuxBuffer(mode) ? GLenum{GL_INVALID_OPERATION} : GLenum{GL_INVALID_ENUM}, 0};
  }
}

}  // namespace

// Does the board and render-condition side, then hands the mode to __glim_DrawBufferTS, which
// stores it. The choice is checked here first so that a rejected mode changes neither side.
void __glimcw_DrawBufferTS(GLContext* gc, GLenum mode) {
  if (rejectedInsideBegin(gc)) return;
  const DrawBufferChoice choice = chooseDrawBuffer(gc, mode);
  if (choice.error != GL_NO_ERROR) {
    __glSetError(gc, choice.error);
    return;
  }
  cw_clear_render_info(gc, RENDER_COND_DRAW_BUFFER, CLASSES_ALL);
  const bool front = mode == GL_FRONT_LEFT || mode == GL_FRONT_RIGHT || mode == GL_FRONT;
  // A front mode, or a context without a back buffer, draws to the front buffer record; any other
  // accepted mode takes the back one.
  gc->drawBuffer = front || gc->backBuffer == nullptr ? gc->frontBuffer : gc->backBuffer;
  const auto location = boardDrawBufferLocation(mode, gc->visual.doubleBuffered != 0);
  if (FrameBufferObject* fb = board(gc); fb != nullptr && location) KelOglSetUpdateLoc(fb, *location);
  boardChanged(gc);
  // Repeats both checks on the same mode and visual. It stores the resolved and the given mode
  // before the procedures are picked again.
  __glim_DrawBufferTS(gc, mode);
  markAttributeItem(gc, ITEM_DRAW_BUFFER);
}

void __glim_DrawBufferTS(GLContext* gc, GLenum mode) {
  if (rejectedInsideBegin(gc)) return;
  const DrawBufferChoice choice = chooseDrawBuffer(gc, mode);
  if (choice.error != GL_NO_ERROR) {
    __glSetError(gc, choice.error);
    return;
  }
  gc->colorBuffer.drawBufferResolved = choice.stored;
  gc->colorBuffer.drawBuffer = mode;
  pickAll(gc);
}

namespace {

// The pattern in the context's GL bytes reaches the board, the software
// stipple buffer and the attribute groups.
void installPolygonStipple(GLContext* gc) {
  GLPolygonStippleState& ps = gc->polygonStipple;
  // The conversion must come first: the board and the software buffer are both given boardRows,
  // while the commands fill the GL bytes in pattern.
  __glConvertStipple(gc);
  if (FrameBufferObject* fb = board(gc)) KelSetPolyStipple(fb, ps.boardRows);
  boardChanged(gc);
  ffSetStippleBuffer(gc, ps.boardRows);
  markAttributeItem(gc, ITEM_POLYGON_STIPPLE);
}

}  // namespace

void __glim_PolygonStippleTS(GLContext* gc, const GLubyte* mask) {
  if (rejectedInsideBegin(gc)) return;
  if (mask == nullptr) return;  // no pattern to read
  // The 32 x 32 bitmap is read under the unpack modes into the tight rows.
  GLPolygonStippleState& ps = gc->polygonStipple;
  __glFillImage(gc, POLYGON_STIPPLE_ROW_BYTES * 8, POLYGON_STIPPLE_ROWS, GL_COLOR_INDEX, GL_BITMAP, mask, ps.pattern);
  installPolygonStipple(gc);
}

// Takes a pattern already packed tightly, so the unpack modes must not be applied to it a second
// time. The pointer is not tested and must lead to as many bytes as the context's pattern holds.
void __glPolygonStippleTightTS(GLContext* gc, const GLubyte* tight) {
  if (rejectedInsideBegin(gc)) return;
  GLPolygonStippleState& ps = gc->polygonStipple;
  std::memcpy(ps.pattern, tight, sizeof ps.pattern);
  installPolygonStipple(gc);
}

void __glimcw_ScissorTS(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height) {
  if (rejectedInsideBegin(gc)) return;
  // Zero is allowed and gives an empty box; a negative size leaves the old box in place.
  if (width < 0 || height < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  GLScissorState& s = gc->scissor;
  s.x = x, s.y = y, s.width = width, s.height = height;
  const double scale = gc->drawable.windowScale;
  ScaledScissorBounds& b = gc->scaledScissor;
  b.left = static_cast<float>(static_cast<double>(x) * scale);
  // The sum is formed in double because x + width can exceed a 32-bit integer: 2147483647 + 1
  // would overflow. The scaled result is narrowed to float last, while the unscaled box keeps the
  // exact integers.
  b.right = static_cast<float>((static_cast<double>(x) + static_cast<double>(width)) * scale);
  b.bottom = static_cast<float>(static_cast<double>(y) * scale);
  b.top = static_cast<float>((static_cast<double>(y) + static_cast<double>(height)) * scale);
  gc->changeFlags |= CHANGE_VIEWPORT;
  markAttributeItem(gc, ITEM_SCISSOR_BOX);
}
