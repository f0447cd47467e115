// Bitmaps: the board draws a one-bit image from bitmap packets, a colour
// packet and one packet per non-empty 8 x 8 tile with its screen position;
// an image that crosses the drawable box is drawn pixel by pixel instead,
// each set bit a one-pixel point.
#pragma once
#include <array>

#include "GL/gl.h"
#include "win32/win32_types.h"

struct GLContext;

// The bitmap registers, from the context's register base.
constexpr ULONG BITMAP_COLOR_REGISTER = 0x610;  // one word: the packed colour
constexpr ULONG BITMAP_TILE_REGISTER = 0x620;   // five words, BitmapTileWord order
enum BitmapTileWord : int {
  TILE_ROWS_0_3 = 0,  // image bytes of tile rows 0-3, row 0 in the low byte
  TILE_ROWS_4_7 = 1,  // rows 4-7; the tile's top row is always the top byte
  TILE_POSITION = 2,  // (screen row of the top row << 16) | screen column of the first pixel
  TILE_EXTENT = 3,    // ((rows - 1) << 16) | (pixels per row - 1)
  TILE_CONTROL = 4,   // BITMAP_TILE_CONTROL | (first bit << 8)
  BITMAP_TILE_WORDS = 5,
};
constexpr ULONG BITMAP_TILE_CONTROL = 0x01000872;
constexpr int BITMAP_TILE_FIRST_BIT_SHIFT = 8;
constexpr int BITMAP_TILE_HIGH_SHIFT = 16;
constexpr int BITMAP_TILE_SIZE = 8;  // rows of a tile, pixels of a byte
// Raster colour (0..256) to the board's byte: times 255/256, rounded.
constexpr float BITMAP_COLOR_SCALE = 0.99609375f;
constexpr float BITMAP_COLOR_MAX = 255.0f;
// Raster depth to the board's constant depth.
constexpr float BITMAP_DEPTH_SCALE = 16777215.0f;
// Screen position rounding of the image's bottom-left pixel.
constexpr float BITMAP_POSITION_NUDGE = 0.0001f;

// Entry i is i with its eight bits in reverse order (least significant bit
// first images).
extern const std::array<UCHAR, 256> reverseBitsTable;

// The packet path: the colour and constant depth set, pending register state
// out first, then the packets.
void warpfDrawBitmapFaster(GLContext* gc, GLboolean lsbFirst, GLsizei width, GLsizei height, GLfloat x, GLfloat y,
                           LONG unused0, LONG unused1, const GLubyte* bitmap, GLint tight);
// The colour packet and the tile packets at the calling thread's DMA write
// pointer, from (x, y), the screen position of the image's bottom-left pixel.
// A bitmap whose packets do not fit in the room left goes on in the next
// buffer after a submission, with the colour packet again.
void warpfEmbedBitmap(GLContext* gc, LONG x, LONG y, GLsizei width, GLsizei height, LONG unused0, LONG unused1,
                      GLboolean lsbFirst, LONG skipRows, LONG bytesPerRow, LONG firstPixel, LONG rightPixels,
                      ULONG color, const GLubyte* bitmap);
// The pixel path: every set bit whose row lies within the drawable box's rows
// as a one-pixel point.
void warpfDrawBitmap(GLContext* gc, GLboolean lsbFirst, GLsizei width, GLsizei height, GLfloat x, GLfloat y,
                     LONG unused0, LONG unused1, const GLubyte* bitmap, GLint tight);
// The raster colour in the board's packed form, each component clamped to a byte.
ULONG warpfBitmapColor(GLContext* gc);
