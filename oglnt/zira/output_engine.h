// The output stage: the buffer's transformed vertices as vertex packets in the
// geometry thread's DMA buffer, one packet per vertex filling the tail of one
// of the board's three vertex register windows and ending in the trigger word
// that makes the board draw the primitive the vertex completes.
#pragma once
#include "win32/win32_types.h"

struct PipeState;

// A vertex packet's header: the kind in the top byte, the data words below.
constexpr ULONG VERTEX_PACKET_HEADER = 0x80000000;

// Data words of the packet shapes the writers send.
constexpr ULONG FORMAT_WORDS_TEXTURE = 12;  // U V K F A R G B X Y Z T
constexpr ULONG FORMAT_WORDS_FOG = 9;       // F A R G B X Y Z T
constexpr ULONG FORMAT_WORDS_PLAIN = 8;     // A R G B X Y Z T
constexpr ULONG FORMAT_WORDS_POSITION = 4;  // X Y Z T
constexpr ULONG WINDOW_REGISTERS = 16;      // registers of one vertex window
constexpr ULONG REGISTER_BYTES = 4;

// Byte offset in its window of the first register a packet of n data words
// writes: the packet fills the window up to its last register, the trigger.
constexpr ULONG firstRegisterOffset(ULONG dataWords) { return REGISTER_BYTES * (WINDOW_REGISTERS - dataWords); }
constexpr ULONG DEPTH_REGISTER_OFFSET = 0x38;    // register 14, Z: the depth-only packet
constexpr ULONG TRIGGER_REGISTER_OFFSET = 0x3C;  // register 15, T: the trigger-only packet

// The farthest from 0 a window x or y may lie for the board to draw from it;
// beyond it, or at a position or depth that is no finite number, the board
// refuses the primitive.
constexpr float BOARD_POSITION_LIMIT = 65536.0f;

// Snap of the one-colour line strip of a display list: 2^23 + 2^18 added to a
// window coordinate rounds it to the pixel grid in float arithmetic.
constexpr float LINE_STRIP_SNAP = 8650752.0f;
constexpr ULONG LINE_STRIP_SNAP_START = 0xDEADFEFE;  // no vertex sent yet in the group

// One vertex held outside the buffer (a vertex made by clipping, or a pixel
// drawn as a point), written as one full packet.
struct ClipVertex {
  ClipVertex* previous;
  ClipVertex* next;
  double t0, t1;                  // the vertex's parameters in the clipped primitive
  float x, y, z;                  // window coordinates
  float red, green, blue, alpha;  // 0 to 256
  float fog;
  float u, v, k;
  ULONG trigger;
  ULONG windowAddress;  // board byte address of its window, bank included
  ULONG origin;         // 0, 1 or 2: a vertex of the unclipped primitive; 255: made by clipping
  ULONG flags;          // edge marks in the low byte, bit 31 back-facing
  // A triangle's: the weights of its three vertices, the start and end
  // vertex of the edge a new record lies on, and the edge's identifier.
  double w0, w1, w2;
  ULONG edgeStart, edgeEnd;
  ULONG edgeId;
};
constexpr ULONG CLIP_VERTEX_MADE = 255;

// The stage.
void warpfOutputEngine(PipeState* pipe);
// Writers of a slice of `count` vertices from buffer index `first`.
void warpfOutputFastVertexData(PipeState* pipe, LONG first, LONG count);
void warpfOutputSpecialVertexData(PipeState* pipe, LONG first, LONG count);
void warpfOutputPolymodeVertexData(PipeState* pipe, LONG first, LONG count);
// A full DMA buffer mid-primitive: raises the mid-buffer flush mark and
// submits it (type 1); false when the pipe state has nothing to submit through.
bool warpfFlushMidBuffer(PipeState* pipe);
// One ClipVertex as a full vertex packet of the context's format.
void warpfOutputClip(PipeState* pipe, const ClipVertex* vertex);
// Every record of a clip ring from its head in ring order, each written as
// warpfOutputClip writes it.
void outputClipRing(PipeState* pipe, const ClipVertex* ring);
// The first vertex of the group (polygon) that holds `index`.
LONG warpfFindVertexZero(const PipeState* pipe, LONG index);
