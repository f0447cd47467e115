/*
 * Draws stippled lines, either by cutting each into dashes here or by giving the board the whole
 * line with a pattern phase. Buffer vertices, polygon-mode edges and clipped rings all become
 * pairs of StippleEnd that meet in warpfLineStipple, which picks the way. The place in the pattern
 * lives in the pipe state and carries over between lines, so lines must arrive in drawing order. A
 * restart is only flagged in PIPE1_STIPPLE_RESTART; the next line acts on it. Validation decides
 * whether the board takes the pattern, and installation fills the slots through which other stages
 * call in.
 */
#include "oglnt/zira/line_stipple.h"

#include <bit>
#include <cmath>

#include "GL/gl.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/zira/clipping_stage.h"
#include "oglnt/zira/dma_ping_pong.h"
#include "oglnt/zira/output_engine.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/polygon_modes.h"
#include "oglnt/zira/prim_count.h"
#include "oglnt/zira/slice_colors.h"
#include "oglnt/zira/stage_slots.h"
#include "oglnt/zira/transform_engine.h"
#include "oglnt/zira/validation_slots.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace {

constexpr ULONG PRIM_LINES = 1;
constexpr ULONG PRIM_LINE_STRIP = 3;           // line loops (2) and strips run the pattern on
constexpr ULONG TRIGGER_PRIMITIVE_BITS = 0x3;  // a trigger that draws something
constexpr ULONG TRIGGER_WINDOW_BITS = 0xC;     // the point triggers' window field
constexpr ULONG TRIGGER_WINDOW_SHIFT = 2;
constexpr ULONG TRIGGER_WINDOW_2 = 2;
// Primitive value 1 with the window number in bits 2 and 3: 5 is 1 | 1 << 2, and 9 is 1 | 2 << 2.
constexpr ULONG POINT_TRIGGER[VERTEX_WINDOWS] = {1, 5, 9};
constexpr ULONG WINDOW_STRIDE = 0x40;

inline ULONG word(float f) { return std::bit_cast<ULONG>(f); }
inline ULONG_PTR addr(const ULONG* p) { return reinterpret_cast<ULONG_PTR>(p); }

inline ULONG groupLength(const PipeState* pipe, LONG i) {
  return pipe->inputPointers.flagWords[i] & VERTEX_FLAG_GROUP_COUNT;
}

// The remainder drops the bank, so the same window in another bank gives the same index: an offset
// of 0x80 into a bank is window 2. Offsets past the last window fall back to 0.
int windowIndex(const PipeState* pipe, ULONG window) {
  const ULONG offset = window - pipe->registerBase - VERTEX_WINDOW_OFFSET[0];
  const ULONG w = (offset % VERTEX_WINDOW_BANK) / WINDOW_STRIDE;
  return w < VERTEX_WINDOWS ? static_cast<int>(w) : 0;
}

void flushMidBuffer(PipeState* pipe) {
  if (pipe->dmaLink == nullptr) return;
  pipe->dma.flags3 |= CF2_MID_BUFFER_FLUSH;
  warpfFlushPingPongBuffers(pipe->dma, *pipe->dmaLink, FLUSH_MID_BUFFER);
}
// Called once per line or dash, before its packets are written. The space past hardLimit must
// therefore hold two full packets.
void makeRoom(PipeState* pipe) {
  if (addr(pipe->dma.W) >= pipe->dma.hardLimit) flushMidBuffer(pipe);
}

// One full packet of the context's format for a point on the line.
void sendPoint(PipeState* pipe, const StippleEnd& p, ULONG window, ULONG trigger) {
  // Colour, position and trigger take eight words, fog one more and texture three more. W advances
  // by n + 2 whatever was stored, so n has to match the fields written below.
  const ULONG n = pipe->format.dataWords;
  ULONG* W = pipe->dma.W;
  pipe->dma.lastPacket = W - 2;
  // W rests on the header slot of the next packet; the register address goes into the slot before
  // it, which the previous packet left free.
  W[-1] = window + pipe->format.bankOffset + firstRegisterOffset(n);
  W[0] = VERTEX_PACKET_HEADER | n;
  ULONG* d = W + 1;
  if (n == FORMAT_WORDS_TEXTURE) {
    *d++ = word(p.u);
    *d++ = word(p.v);
    *d++ = word(p.k);
  }
  if (n >= FORMAT_WORDS_FOG) *d++ = word(p.fog);
  *d++ = word(p.color[3]);
  *d++ = word(p.color[0]);
  *d++ = word(p.color[1]);
  *d++ = word(p.color[2]);
  *d++ = word(p.x);
  *d++ = word(p.y);
  *d++ = word(p.z + pipe->polygonOffsetDepth);
  *d = trigger;
  pipe->dma.W += n + 2;
  pipe->dma.L = pipe->dma.W - 2;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// The result's window stays 0, so callers pass the window to sendPoint themselves.
StippleEnd along(const StippleEnd& a, const StippleEnd& b, float t) {
  StippleEnd p{};
  p.x = lerp(a.x, b.x, t);
  p.y = lerp(a.y, b.y, t);
  p.z = lerp(a.z, b.z, t);
  for (int k = 0; k < COLOR_COMPONENTS; ++k) p.color[k] = lerp(a.color[k], b.color[k], t);
  p.fog = lerp(a.fog, b.fog, t);
  p.u = lerp(a.u, b.u, t);
  p.v = lerp(a.v, b.v, t);
  p.k = lerp(a.k, b.k, t);
  return p;
}

void restartIfAsked(PipeState* pipe) {
  // Resetting here rather than where the flag is set means that several requests before a line
  // count as one.
  if (!(pipe->pipeFlags[1] & PIPE1_STIPPLE_RESTART)) return;
  warpfLineStippleReset(pipe);
}

bool patternBit(const PipeState* pipe, ULONG index) { return (pipe->lineStipplePattern >> index & 1u) != 0; }

void stippleSegment(PipeState* pipe, const SliceColors& c, LONG from, LONG to, ULONG trigger) {
  // A flat line has the colour of its second vertex at both ends.
  const float* colorFrom = c.at(c.flat ? to : from);
  const StippleEnd a = warpfStippleEndOf(pipe, from, colorFrom, pipe->vertexWindows[0]);
  const StippleEnd b = warpfStippleEndOf(pipe, to, c.at(to), pipe->vertexWindows[1]);
  warpfLineStipple(pipe, trigger, a, b);
}

}  // namespace

// The colour comes separately from the index because a flat segment's start takes the colour of
// its other end.
StippleEnd warpfStippleEndOf(const PipeState* pipe, LONG i, const float* color, ULONG window) {
  StippleEnd e{};
  e.x = pipe->windowPlanes[0][i];
  e.y = pipe->windowPlanes[1][i];
  e.z = pipe->windowPlanes[2][i];
  for (int k = 0; k < COLOR_COMPONENTS; ++k) e.color[k] = color[k];
  e.fog = pipe->fogFactors[i];
  e.u = pipe->texturePlanes[0][i];
  e.v = pipe->texturePlanes[1][i];
  e.k = pipe->texturePlanes[2][i];
  e.window = window;
  return e;
}

// The code is the exponent of a power of two: a repeat of 4 gives 2. A repeat of 3 has no code and
// returns BOARD_STIPPLE_CODES, which callers test for.
ULONG warpfBoardStippleCode(ULONG repeat) {
  for (ULONG code = 0; code < BOARD_STIPPLE_CODES; ++code)
    if (repeat == 1u << code) return code;
  return BOARD_STIPPLE_CODES;
}

void warpfLineStippleReset(PipeState* pipe) {
  pipe->stippleBitIndex = 0;
  pipe->stippleConsumed = 0.0f;
  pipe->pipeFlags[1] &= ~PIPE1_STIPPLE_RESTART;
}

// A pending restart is part of the position: without it, a line drawn after
// warpfSetStipplePosition would run the pattern on instead of beginning it again.
StipplePosition warpfStipplePosition(const PipeState* pipe) {
  return StipplePosition{pipe->stippleBitIndex, pipe->stippleConsumed, pipe->pipeFlags[1] & PIPE1_STIPPLE_RESTART, 1};
}

void warpfSetStipplePosition(PipeState* pipe, const StipplePosition& position) {
  pipe->stippleBitIndex = position.bitIndex;
  pipe->stippleConsumed = position.consumed;
  pipe->pipeFlags[1] = (pipe->pipeFlags[1] & ~PIPE1_STIPPLE_RESTART) | (position.restart & PIPE1_STIPPLE_RESTART);
}

bool warpfStippleContinuesFromBufferBefore(const PipeState* pipe) {
  // Only modes 2 and 3 qualify, since separate lines restart the pattern at each segment.
  return (pipe->pipeFlags[0] & PIPE0_LINE_STIPPLE_ACTIVE) && (pipe->bufferFlags & BUFFER_CONTINUES_GROUP) &&
         pipe->primitiveMode > PRIM_LINES && pipe->primitiveMode <= PRIM_LINE_STRIP;
}

void warpfLineStipple(PipeState* pipe, ULONG trigger, const StippleEnd& first, const StippleEnd& second) {
  if (pipe->pipeFlags[1] & PIPE1_HARDWARE_STIPPLE) {
    warpfHwLineStipple(pipe, trigger, first, second);
    return;
  }
  restartIfAsked(pipe);
  StippleEnd a = first;
  const StippleEnd& b = second;
  const ULONG pointTrigger = POINT_TRIGGER[windowIndex(pipe, a.window)];
  const float dx = b.x - a.x;
  float dy = b.y - a.y;
  if (std::fabs(dx - dy) < STIPPLE_DIAGONAL_NUDGE) {
    // A line on the rising diagonal: moved off it, so that the board's
    // diamond rule lights the pixels GL lights.
    a.y += dy > 0.0f ? STIPPLE_DIAGONAL_NUDGE : -STIPPLE_DIAGONAL_NUDGE;
    dy = b.y - a.y;
  }
  StippleEnd bEnd = b;
  bEnd.y = a.y + dy;
  const float total = std::fmax(std::fabs(dx), std::fabs(dy));
  float length = total;
  const auto factor = static_cast<float>(pipe->lineStippleRepeat);
  ULONG bit = pipe->stippleBitIndex;
  float consumed = pipe->stippleConsumed;
  // The part of the current bit that earlier lines used up is owed first. With a repeat of 3 and 1
  // consumed, the first bit covers only 2 more steps.
  float acc = -consumed;
  float tStart = 0.0f;
  while (length > 0.0f) {
    const bool on = patternBit(pipe, bit);
    acc += factor;
    bit = (bit + 1) % LINE_STIPPLE_BITS;
    // Neighbouring bits of equal value merge into one run, so a dash is sent as one line rather
    // than one per bit.
    while (patternBit(pipe, bit) == on && acc <= length) {
      acc += factor;
      bit = (bit + 1) % LINE_STIPPLE_BITS;
    }
    if (acc > length) {
      // The run passes the end of the line, so the last bit is taken back and its used part kept.
      // With a repeat of 2, a length of 5 and three set bits from bit 0, acc reaches 6: bit
      // returns to 2, consumed is 1, and the next line finishes bit 2 with one step.
      bit = (bit + LINE_STIPPLE_BITS - 1) % LINE_STIPPLE_BITS;
      consumed = factor - (acc - length);
      acc = length;
    } else {
      consumed = 0.0f;
    }
    length -= acc;
    // Measured from what remains, so the last dash ends at exactly 1. The division is sound
    // because the loop runs only while length, and so total, is above 0.
    const float tEnd = 1.0f - length / total;
    // Gaps, and lines with trigger 0, send nothing but still move the pattern on.
    if (on && trigger != 0) {
      makeRoom(pipe);
      const StippleEnd p0 = along(a, bEnd, tStart);
      // A dash one step long on a one-wide line goes out as a single point.
      if (acc == 1.0f && pipe->lineWidth == 1.0f) {
        sendPoint(pipe, p0, a.window, pointTrigger);
      } else {
        sendPoint(pipe, p0, a.window, 0);
        sendPoint(pipe, along(a, bEnd, tEnd), b.window, trigger);
      }
    }
    tStart = tEnd;
    acc = 0.0f;
  }
  pipe->stippleBitIndex = bit;
  pipe->stippleConsumed = consumed;
}

void warpfHwLineStipple(PipeState* pipe, ULONG trigger, const StippleEnd& a, const StippleEnd& b) {
  restartIfAsked(pipe);
  const float dx = (std::trunc(STIPPLE_SUBPIXELS * b.x) - std::trunc(STIPPLE_SUBPIXELS * a.x)) / STIPPLE_SUBPIXELS;
  const float dy = (std::trunc(STIPPLE_SUBPIXELS * b.y) - std::trunc(STIPPLE_SUBPIXELS * a.y)) / STIPPLE_SUBPIXELS;
  if (dx == 0.0f && dy == 0.0f) return;
  const bool xMajor = std::fabs(dx) >= std::fabs(dy);
  const float delta = xMajor ? dx : dy;
  const float c1 = xMajor ? a.x : a.y;
  // Here stippleConsumed is the whole distance drawn since the reset, not the used part of one bit
  // as in the software loop; stippleBitIndex is not touched.
  const float drawn = pipe->stippleConsumed;
  // The phase is the major-axis place where the pattern would have begun;
  // kept within one period of the pattern so that it fits its field.
  const float period = LINE_STIPPLE_BITS * static_cast<float>(pipe->lineStippleRepeat);
  const float reduced = std::fmod(drawn, period);
  // With a period of 32 and 40 drawn, reduced is 8. Rising from 100 gives 92, rising from 5 gives
  // 29 after adding a period to keep it from going negative, and falling from 100 gives 108.
  const float phase = delta > 0.0f ? c1 - reduced + (c1 < reduced ? period : 0.0f) : c1 + reduced;
  pipe->stippleConsumed = drawn + std::fabs(delta);
  // Checked after the distance is added, so an undrawn line still advances the pattern.
  if (trigger == 0) return;
  makeRoom(pipe);
  const ULONG withPhase = trigger | static_cast<ULONG>(static_cast<LONG>(phase)) << STIPPLE_PHASE_SHIFT;
  sendPoint(pipe, a, pipe->vertexWindows[0], 0);
  sendPoint(pipe, b, pipe->vertexWindows[1], withPhase);
}

void warpfOutputLineStipplePolymode(PipeState* pipe, ULONG index, ULONG window, const float* color, ULONG trigger) {
  const int w = windowIndex(pipe, window);
  // The index and colour pointer are kept, not the values, so both must stay valid until a later
  // trigger draws from this window.
  pipe->stippleWindowVertex[w] = static_cast<LONG>(index);
  pipe->stippleWindowColor[w] = color;
  if ((trigger & TRIGGER_PRIMITIVE_BITS) == 0) return;
  const ULONG windowBits = (trigger & TRIGGER_WINDOW_BITS) >> TRIGGER_WINDOW_SHIFT;
  int other;
  // Finds the window of the line's other end. With a zero window field, 0 and 1 pair up; with a
  // non-zero one, both pair with 2. From window 2, field value 2 selects 0 and other values select
  // 1.
  if (windowBits != 0 && w != 2)
    other = 2;
  else if (w == 0)
    other = 1;
  else if (w == 1)
    other = 0;
  else
    other = windowBits == TRIGGER_WINDOW_2 ? 0 : 1;
  const LONG from = pipe->stippleWindowVertex[other];
  const float* fromColor = pipe->stippleWindowColor[other];
  if (from < 0 || fromColor == nullptr) return;
  const StippleEnd a = warpfStippleEndOf(pipe, from, fromColor, pipe->vertexWindows[0]);
  const StippleEnd b = warpfStippleEndOf(pipe, static_cast<LONG>(index), color, pipe->vertexWindows[1]);
  const ULONG line = (trigger & ~LINE_TRIGGER_REPLACED) | kTriggerTemplateDefaults[TRIGGER_LINE];
  warpfLineStipple(pipe, line, a, b);
}

void warpfOutputLineStippleSpecialVertexData(PipeState* pipe, LONG first, LONG count) {
  if (count <= 0) return;
  const ULONG* flags = pipe->inputPointers.flagWords;
  const SliceColors c = sliceColorsOf(pipe);
  const ULONG lineTrigger = pipe->triggerTemplate[TRIGGER_LINE];
  LONG groupStart = first;
  // A zero length means the range begins inside a group, whose start must be looked up to know
  // which vertices begin a segment.
  if (groupLength(pipe, first) == 0) {
    ULONG start = 0, remaining = 0;
    warpfGetPrimCountRemaining(pipe, static_cast<ULONG>(first), &start, &remaining);
    groupStart = static_cast<LONG>(start);
  }
  if (pipe->primitiveMode == PRIM_LINES) {
    // With a group starting at 0 and first at 5, i becomes 6: segment 4-5 belongs to the range
    // holding vertex 4. For the same reason the loop may read one vertex past its range, but not
    // past vertexCount.
    LONG i = first + ((first - groupStart) % 2);
    for (; i + 1 < first + count + 1 && i + 1 < static_cast<LONG>(pipe->vertexCount); i += 2) {
      if (i != first && groupLength(pipe, i) != 0) groupStart = i;
      pipe->pipeFlags[1] |= PIPE1_STIPPLE_RESTART;
      stippleSegment(pipe, c, i, i + 1, (flags[i + 1] & VERTEX_MARK_NO_TRIGGER) ? 0 : lineTrigger);
    }
    return;
  }
  // Line loops and strips: the pattern runs on over the segments of a group,
  // and on from the buffer before when the group was cut there.
  for (LONG i = first; i < first + count; ++i) {
    if (groupLength(pipe, i) != 0) {
      // A group cut at the buffer's end goes on at vertex 0 of the next, where a restart would
      // break the pattern.
      const bool continued = i == 0 && (pipe->bufferFlags & BUFFER_CONTINUES_GROUP);
      if (!continued) pipe->pipeFlags[1] |= PIPE1_STIPPLE_RESTART;
      continue;
    }
    if (i == 0) continue;
    const bool noTrigger = (flags[i] & VERTEX_MARK_NO_TRIGGER) != 0;
    // A marked vertex that opens the range is skipped without advancing the pattern; later marked
    // ones advance it with trigger 0.
    if (i == first && noTrigger) continue;
    stippleSegment(pipe, c, i - 1, i, noTrigger ? 0 : lineTrigger);
  }
}

StippleEnd warpfStippleEndOfClip(const ClipVertex& r, ULONG window) {
  StippleEnd e{};
  e.x = r.x, e.y = r.y, e.z = r.z;
  e.color[0] = r.red, e.color[1] = r.green, e.color[2] = r.blue, e.color[3] = r.alpha;
  e.fog = r.fog;
  e.u = r.u, e.v = r.v, e.k = r.k;
  e.window = window;
  return e;
}

void warpfOutputLineStippleClip(PipeState* pipe, ClipVertex* ring) {
  if (ring == nullptr) return;
  // One restart serves the whole ring, so the pattern runs on around the corners. The ring must be
  // closed, as the walk ends only on returning to its first vertex.
  pipe->pipeFlags[1] |= PIPE1_STIPPLE_RESTART;
  const ClipVertex* r = ring;
  do {
    const ClipVertex* end = r->next;
    // An edge takes its trigger from its end vertex; one that draws nothing still uses up its
    // length of pattern.
    const ULONG trigger = (end->trigger & TRIGGER_PRIMITIVE_BITS) != 0
                              ? (end->trigger & ~LINE_TRIGGER_REPLACED) | kTriggerTemplateDefaults[TRIGGER_LINE]
                              : 0;
    warpfLineStipple(pipe, trigger, warpfStippleEndOfClip(*r, pipe->vertexWindows[0]),
                     warpfStippleEndOfClip(*end, pipe->vertexWindows[1]));
    r = end;
  } while (r != ring);
}

void warpfLineStippleSetup(GLContext* gc) {
  const ULONG code = warpfBoardStippleCode(static_cast<ULONG>(gc->line.stippleRepeat));
  const bool board = testFlag(gc, CF_LINE_STIPPLE) && code < BOARD_STIPPLE_CODES;
  // Nothing is written when the choice stands and the stipple values are unchanged. The change
  // flag is needed because a new pattern can leave the choice as it was.
  if (board == testFlag(gc, CF_BOARD_LINE_STIPPLE) && !(gc->changeFlags & CHANGE_LINE_STIPPLE)) return;
  FrameBufferObject* fb = gc->frameBuffer;
  if (board) {
    setFlag(gc, CF_BOARD_LINE_STIPPLE);
    if (fb != nullptr) {
      KelSetLineStippleEnable(fb, 1);
      KelSetLineStipple(fb, code, gc->line.stipplePattern);
    }
  } else {
    clearFlag(gc, CF_BOARD_LINE_STIPPLE);
    if (fb != nullptr) KelSetLineStippleEnable(fb, 0);
  }
  gc->changeFlags |= CHANGE_BOARD_STATE;
}

void warpfInstallLineStipple() {
  gPipelineStageSlots.lineStippleWriter = &warpfOutputLineStippleSpecialVertexData;
  gPipelineStageSlots.outputLineStippleClip = &warpfOutputLineStippleClip;
  gValidationSlots.lineStipple = &warpfLineStippleSetup;
}
