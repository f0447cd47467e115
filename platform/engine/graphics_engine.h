// The simulated board's graphics engine: it takes the decoded DMA stream of a
// submission packet by packet, in command order, loads state packets into the
// board's register file, keeps each context's three vertex windows, and draws
// the point, line, triangle or bitmap tile that a trigger word or a tile
// names into the window's buffers, with the register state in force at that
// packet. The display driver also hands it its clears, so that they fall
// between the primitives in the order the commands came.
//
// Conventions of the board (what the OpenGL driver leaves to it), each with
// its reason. They agree with GL 1.1's rasterisation given the offsets the
// driver adds to window coordinates: +0.063 in x and -0.001 in y, with y
// growing downwards on the screen.
//
// - Coordinates. X and Y are screen pixels, y downwards; the engine subtracts
//   the window's screen origin. The scissor, the clear rectangle and the
//   bitmap tile positions are screen pixels too. The scissor registers hold
//   inclusive edges (x 16): the driver programs the visible box as left, top,
//   right - 1, bottom - 1.
// - Sub-pixel precision: positions are taken to the nearest 1/16 pixel, the
//   precision in which the driver measures stippled lines and programs the
//   scissor; rounding to the nearest keeps the error within 1/32 pixel and
//   unbiased. With the driver's offsets an edge on a pixel boundary lands on
//   the boundary in y and 1/16 right of it in x, never on a sample point, so
//   integer-aligned rectangles cover exactly the pixels GL says; a vertex at a
//   pixel centre lands 1/16 right of the centre.
// - Sample points: pixel centres (i + 1/2, j + 1/2), GL's.
// - Fill and tie rule: a triangle covers a pixel whose centre lies inside it;
//   a centre exactly on an edge belongs to the triangle for which that edge is
//   a top edge (horizontal, the triangle below it on the screen) or a left
//   edge. Two triangles sharing an edge so write each of its pixels once.
// - Lines of width 1: GL's diamond-exit rule, exactly (in 1/16 pixel): a
//   pixel is lit when the segment runs through the inside of its diamond
//   |x - xc| + |y - yc| < 1/2 and does not end inside it. Wider lines: per
//   column (x-major) or row (y-major) whose centre lies in the half-open span
//   from the first end point, a run of `width` pixels centred on the line.
// - Points: GL's square of the point size: an odd size is centred on the
//   pixel that holds the position, an even one on the nearest pixel corner.
// - Sizes: the size register's integer part; 0 draws as 1.
// - Depth: Z in [0, 1] becomes round(Z x 16777215), clamped to 24 bits, the
//   scale of the clear depth. With the perspective bit of the trigger the
//   depth arrives linear in W: the engine then interpolates 1 / Z linearly on
//   the screen (and colour and fog divided by Z), which makes depth and colour
//   perspective-correct; when any Z of the primitive is not above 0 it
//   interpolates linearly. Without the bit everything is linear on the screen.
// - Colour: the windows carry 0 to 256 (256 is full intensity); a channel
//   becomes floor(v + 1/512) clamped to 0..255, so that k/255 comes back as
//   the byte k; blending works on [0, 1] with the buffer's byte k as k/255.
//   The buffers hold alpha, red, green, blue from the top byte down.
// - Dither: with the texture-mode word's dither bit the byte is
//   floor(255 c + t) with t from a 4 x 4 ordered pattern by the pixel's place;
//   values that are exact bytes never change.
// - Fog: the fog factor register (0 to 256, 256 no fog) blends the colour
//   with the fog colour before the fragment tests; alpha is kept.
// - Flat shading: the second bank of the windows (+ 0x100) addresses the same
//   three windows (bank aliasing); a trigger written through it draws flat, in
//   the colour of the window that took the trigger, which is the vertex GL
//   takes the colour from for lines, triangles, strips and fans; for quads and
//   polygons the driver has already sent the deciding colour with each vertex.
//   Position-only packets go to the first bank, so a one-colour buffer draws
//   the same either way.
// - Triggers: 1, 5, 9 a point in window 0, 1, 2; 0x62 a line of windows 0 and
//   1 (stipple phase in bits 20 and up); 3 a triangle of the three windows;
//   bit 0x10 the perspective bit; 0, or only a stipple phase, draws nothing.
//   Any other bit pattern is refused and logged. The driver never sends the
//   line words 0x66 and 0x6A, whose meaning it leaves open; they are refused.
// - Line stipple (hardware): the pattern counter of a pixel is its distance
//   along the major axis, in screen pixels, from the phase, counted in the
//   direction from window 0's end to window 1's; bit (counter / factor) mod 16
//   of the pattern decides the pixel.
// - Polygon stipple: the bit of row (y mod 32) counted from the window's
//   bottom and column (x mod 32) from its left, bit 31 of a row word first.
// - Antialiasing (mode word bits 0x44): coverage is sampled on a 4 x 4 grid in
//   each pixel (points: the disc of the point size; lines: the rectangle of the
//   line width; triangles: the triangle), and alpha is multiplied by it.
// - Alpha test: the alpha byte (after fog and coverage) against the
//   reference byte of the fragment word.
// - Clears: the clear rectangle within the window and the scissor, into the
//   planes the update location names, under the colour write mask given with
//   the request; depth whenever the depth test is off, and while it is on
//   only when the ancillary write mask keeps depth writes (the driver turns
//   the board's depth writes off together with the test, but GL clears depth
//   under the depth write mask alone).
// - The filter-width codes of the size register do not change the coverage.
// - Stencil: four planes; the reference is masked to them at the board's
//   side; the write mask is the ancillary write mask's top four bits; the test
//   runs only while the display driver has loaded the stencil enable.
// - Depth writes follow the ancillary write mask's depth bits; the depth test
//   the depth-test mask word and the depth-mode word's function.
// - Z constant (depth-mode word bit 0x10000): every fragment takes the Z
//   constant word's depth (bitmaps and the pixel paths).
// - Update locations: front, back, both, or none; right buffers are not kept
//   and draw nothing. Overlay planes are not drawn by the engine.
// - Texturing follows GL 1.1's texturing rules; the board's own choices:
//   - Texture coordinates: the U and V registers carry s and t (the host has
//     divided by q). They are interpolated with the colour's weights, so with
//     the perspective bit they are perspective-correct (s / Z and 1 / Z
//     linear on the screen), and linear without it. A point takes its
//     vertex's coordinates.
//   - Level of detail: the engine measures it itself at each fragment, GL's
//     way: rho is the larger of the lengths of (du/dx, dv/dx) and
//     (du/dy, dv/dy) in level-0 texels per pixel, taken exactly from the
//     interpolation (for a line, du and dv along it per pixel of its
//     length), and lambda = log2 rho. The host's K register and the direct
//     mip select bit are the host's estimates of the same measure, for
//     boards that cannot take derivatives; they are accepted and not used.
//     Lambda above c minifies, else magnifies, with c = 1/2 when
//     magnification is linear and minification takes the nearest mipmap.
//   - Levels: mipmapped minification reads levels 0 to max(log2 width,
//     log2 height) of level 0, each half the size of the one before (down to
//     1); the level words of the mip base level block give their places. The
//     level choice and the blend between two levels are GL's.
//   - Sample points and weights: u = s x width, v = t x height of the level;
//     nearest takes texel (floor u, floor v), linear the four around
//     (u - 1/2, v - 1/2) weighted by the fractions, in double precision.
//   - Wrap: repeat keeps the fraction of s and t (texel indices modulo the
//     size); clamp takes s and t to [0, 1], so nearest never leaves the image
//     and linear reaches one texel beyond it, which is the level's own border
//     on a bordered texture and the border colour word otherwise.
//   - Texels: rows lie in memory in the order the image gives them (the first
//     row is t = 0), 16384 bytes apart, each starting at the level's address;
//     texels of a word from the low bits up. Fields expand as value / maximum
//     (5-6-5 as r / 31, g / 63, b / 31); luminance gives red, green and blue,
//     intensity all four; a format without alpha has alpha 1. The border
//     colour word is decoded as a texel of the format.
//   - Environment: GL's replace, modulate, decal and blend by the texture's
//     base format, on [0, 1] in double precision; the one rounding to bytes
//     is the colour rule's, after fog and blending, so exact byte products
//     come out as GL's. Decal leaves formats other than RGB and RGBA as they
//     are (GL defines only those); blend of RGB and RGBA textures uses the
//     texel's colour as the blend factor. The environment colour word
//     carries no alpha: blend of an intensity texture takes it as 0.
//   - The texture colour joins the fragment before fog, coverage and the
//     fragment tests. Bitmap tiles carry no coordinates and are not textured.
//   - Nothing in the stream is trusted: a texture-mode word with bits the
//     board does not know, a texel format or minification code it does not
//     know, more levels than level words, a level address with bits above
//     the row field, a level whose row would run past 16384 bytes or whose
//     rows would run past texture memory, or U and V that are not finite
//     numbers refuse the primitive (logged); nothing outside memory is read.
//   - Until the mip base level block has been loaded for the context there
//     is no texture: a primitive drawn with texturing asked for then draws
//     untextured and is counted in the log.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "displaydrv/board_register_file.h"
#include "displaydrv/display_log.h"
#include "displaydrv/register_map.h"
#include "displaydrv/window_surfaces.h"
#include "engine/texture_memory_view.h"
#include "machine/machine_config.h"

namespace sim {

// Why the engine refused a primitive: X(name, meaning).
#define ENGINE_REFUSALS(X)                                                               \
  X(UnknownTrigger, "trigger word the board does not know")                              \
  X(UnfilledWindow, "a window of the primitive was never given its vertex")              \
  X(BadCoordinate, "a position or depth is not a finite number")                         \
  X(CoordinateOutOfRange, "a position lies beyond the board's coordinate range")         \
  X(BadBitmapTile, "bitmap tile fields out of range")                                    \
  X(UnknownColorOperation, "raster-op and blend words the board does not know")          \
  X(BadTexture, "texture words the board cannot use, or a level outside texture memory") \
  X(NoSurface, "the context's window has no buffers")

enum class EngineRefusal : uint8_t {
#define ENGINE_REFUSAL_ENUM(name, meaning) name,
  ENGINE_REFUSALS(ENGINE_REFUSAL_ENUM)
#undef ENGINE_REFUSAL_ENUM
};
const char* engineRefusalName(EngineRefusal r);

enum class PrimitiveKind : uint8_t { Point, Line, Triangle, BitmapTile, Count };

// What the engine did, for tests to read.
struct EngineLog {
  uint64_t drawn[static_cast<int>(PrimitiveKind::Count)] = {};  // primitives drawn (even when clipped away)
  uint64_t fragmentsWritten = 0;  // fragments that passed every test and reached the buffers
  uint64_t outsideWindow = 0;     // primitives that lay wholly outside the window or scissor
  uint64_t textured = 0;          // primitives drawn with texturing
  uint64_t untextured = 0;        // primitives drawn untextured: texturing asked for, no level address ever loaded
  uint64_t clears = 0;
  struct Refusal {
    uint32_t submission;
    EngineRefusal reason;
    std::string detail;
  };
  std::vector<Refusal> refusals;
  std::vector<std::string> notes;  // one line each, e.g. the first untextured primitive

  uint64_t count(PrimitiveKind k) const { return drawn[static_cast<int>(k)]; }
  size_t refusalCount(EngineRefusal r) const {
    size_t n = 0;
    for (const auto& x : refusals) n += x.reason == r;
    return n;
  }
};

// Where a context's packets draw: its register bases, its window's buffers
// and the screen position of the buffers' top-left pixel.
struct EngineTarget {
  RegisterBases bases;
  WindowSurface* surface = nullptr;
  int32_t originX = 0;
  int32_t originY = 0;
};

// A clear as the display driver carries it out: board clear bits, the
// rectangle in screen pixels (right and bottom exclusive), the values and the
// colour write mask.
struct EngineClear {
  uint32_t mask;
  int32_t left, top, right, bottom;
  uint32_t color, colorWriteMask;
  uint32_t depth;
  uint32_t stencil;
};
constexpr uint32_t ENGINE_CLEAR_DEPTH = 0x1;
constexpr uint32_t ENGINE_CLEAR_COLOR = 0x8;
constexpr uint32_t ENGINE_CLEAR_STENCIL = 0x10;

class GraphicsEngine {
 public:
  GraphicsEngine(BoardRegisterFile& registers, const EngineConfig& config);

  // The packets of one stream, in order: state packets load registers, vertex
  // packets fill windows and fire on their trigger words, bitmap tiles draw.
  void run(const EngineTarget& target, const std::vector<DecodedPacket>& packets, uint32_t submission);
  // A clear into the target's buffers, limited to the window and the scissor.
  // Returns the rectangle written in window pixels (empty: nothing written).
  struct Rect {
    int32_t left, top, right, bottom;
  };
  Rect clear(const EngineTarget& target, const EngineClear& request, uint32_t submission);

  // A hardware context that begins or ends: its windows hold no vertex.
  void forgetContext(uint32_t contextBase);

  // Where the board's texture memory is, asked once per textured primitive
  // (the memory may move with the board's address decoding). Without a
  // source there is no texture memory, and every level lies outside it.
  using TextureMemorySource = std::function<engine::TextureMemoryView()>;
  void setTextureMemory(TextureMemorySource source) { textureMemory_ = std::move(source); }

  const EngineLog& log() const { return log_; }
  void clearLog() { log_ = EngineLog{}; }
  // As after power-up: no context's windows hold a vertex, the log is empty.
  void reset() {
    windows_.clear();
    log_ = EngineLog{};
  }

  struct VertexWindow {
    uint32_t reg[16] = {};
    uint32_t written = 0;  // bit per register given since the context began
  };
  struct ContextWindows {
    VertexWindow window[3];
  };

 private:
  void vertexPacket(const EngineTarget& target, const DecodedPacket& p, uint32_t submission);
  void fire(const EngineTarget& target, ContextWindows& cw, int window, bool flat, uint32_t submission);
  void bitmapTile(const EngineTarget& target, uint32_t submission);
  void refuse(uint32_t submission, EngineRefusal reason, std::string detail);

  BoardRegisterFile& registers_;
  const EngineConfig& config_;
  EngineLog log_;
  std::map<uint32_t, ContextWindows> windows_;  // by context register base
  TextureMemorySource textureMemory_;
};

}  // namespace sim
