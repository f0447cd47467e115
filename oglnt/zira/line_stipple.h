// Line stipple. With a repeat factor the board supports (a power of two from
// 1 to 256) the board stipples by itself and each line's trigger word tells
// it where in the 16-bit pattern the line starts; otherwise every line is cut
// here into its dashes, each sent as a short line or, one pixel long, as a
// point. Both keep the pattern position from segment to segment, from buffer
// to buffer of a cut strip or loop, and restart it where GL restarts it.
#pragma once
#include "win32/win32_types.h"

struct GLContext;
struct PipeState;
struct ClipVertex;

// A pattern of all ones is not stippled.
constexpr ULONG LINE_STIPPLE_SOLID = 0xFFFF;
constexpr ULONG LINE_STIPPLE_BITS = 16;
// Lines within this distance of the rising diagonal are moved by it in y.
constexpr float STIPPLE_DIAGONAL_NUDGE = 0.06125f;
// The phase of a board-stippled line: bits 20 and up of its trigger word.
constexpr int STIPPLE_PHASE_SHIFT = 20;
// The board measures stippled lines on 1/16-pixel positions.
constexpr float STIPPLE_SUBPIXELS = 16.0f;
// The board codes of the repeat factors it stipples: 2^code.
constexpr ULONG BOARD_STIPPLE_CODES = 9;

// Where a line group stands in its stipple pattern between two buffers: the
// pipe state's bit index and consumed length, and whether the next line
// restarts the pattern.
struct StipplePosition {
  ULONG bitIndex;
  float consumed;
  ULONG restart;
  ULONG valid;  // 0 for a position nothing has left yet
};

// One end of a stippled line: the values the dashes interpolate and the
// register window it goes to.
struct StippleEnd {
  float x, y, z;
  float color[4];  // red, green, blue, alpha
  float fog;
  float u, v, k;
  ULONG window;
};

// The output path of a slice of a line run (lines, line loops, line strips).
void warpfOutputLineStippleSpecialVertexData(PipeState* pipe, LONG first, LONG count);
// One line from a to b; trigger is the word the line would carry (0 draws
// nothing but moves the pattern on).
void warpfLineStipple(PipeState* pipe, ULONG trigger, const StippleEnd& a, const StippleEnd& b);
void warpfHwLineStipple(PipeState* pipe, ULONG trigger, const StippleEnd& a, const StippleEnd& b);
// A polygon outline's vertex, handed over by the polygon-mode writers.
void warpfOutputLineStipplePolymode(PipeState* pipe, ULONG index, ULONG window, const float* color, ULONG trigger);
void warpfLineStippleReset(PipeState* pipe);
// The pipe state's stipple position, and the same given to a pipe state.
StipplePosition warpfStipplePosition(const PipeState* pipe);
void warpfSetStipplePosition(PipeState* pipe, const StipplePosition& position);
// Whether the buffer the pipe state holds starts with a line that goes on in
// the pattern where the buffer before left it: a stippled line strip or loop
// cut from the buffer before.
bool warpfStippleContinuesFromBufferBefore(const PipeState* pipe);
// A clipped line's ring of records: every edge in ring order, the pattern
// restarted once (the edge back from the second record draws nothing but
// moves the pattern on).
void warpfOutputLineStippleClip(PipeState* pipe, ClipVertex* ring);
// The end record of a clipped record, for `window`.
StippleEnd warpfStippleEndOfClip(const ClipVertex& record, ULONG window);
// The end record of buffer vertex i with colour `color`, for `window`.
StippleEnd warpfStippleEndOf(const PipeState* pipe, LONG i, const float* color, ULONG window);
// The board's code for a repeat factor, or BOARD_STIPPLE_CODES when it has none.
ULONG warpfBoardStippleCode(ULONG repeat);

// Validation: whether the board stipples, and its pattern.
void warpfLineStippleSetup(GLContext* gc);
// Fills the stipple's slots.
void warpfInstallLineStipple();
