// The board's texel layout: a level's image in board texels, the page
// rounding of board texture memory, the rectangle one mipmap chain takes and
// where each level lies in it, and the conversions between client images,
// system images and board texels.
//
// A level's board texels run row by row, top to bottom; each row starts on a
// 32-bit word and the texels of one word run from the low bits up: four
// 8-bit, two 16-bit or one 32-bit texel per word. Board texture memory is
// addressed as rows of 16384 bytes, and a page is 32 bytes wide and 16 rows
// high.
#pragma once
#include "GL/gl.h"
#include "oglnt/kel/k1a/tex_addr_word.h"
#include "oglnt/kel/k1a/texel_format.h"
#include "win32/win32_types.h"

struct GLContext;
struct PixelTransferState;
struct TexLevel;
struct TexLevelSlot;
struct TextureRecord;

// A page of board texture memory.
constexpr ULONG TEX_PAGE_BYTES = 32;
constexpr ULONG TEX_PAGE_ROWS = 16;
// The size that marks a chain too large to lay out (16352 bytes by 4080 rows
// with the top bits set).
constexpr TexAddrWord TEX_CHAIN_TOO_LARGE = 0xFFC3FE0;
// The node array a chain's layout runs on.
constexpr LONG TEX_LAYOUT_NODES = 50;
// The small growth steps of the chain size before it gives up.
constexpr int TEX_LAYOUT_SMALL_STEPS = 513;

// The 32-bit words one row of a level takes, and its rows.
ULONG cwWordsPerRow(LONG width, TexelSizeClass sizeClass);

// The packed size rounded up to whole pages in both fields.
TexAddrWord round_to_full_page(TexAddrWord size);
// Words per row and rows of a slot's level from its logarithms, border and
// size class.
ULONG cw_tex_calc_size_u(const TexLevelSlot* slot);
ULONG cw_tex_calc_size_v(const TexLevelSlot* slot);
// True when both fields of a are below those of b.
bool cw_tex_area_less_than(TexAddrWord a, TexAddrWord b);
bool cw_tex_area_equal(TexAddrWord a, TexAddrWord b);
// The size of one rectangle that holds the record's levels 0 to count - 1,
// or TEX_CHAIN_TOO_LARGE.
TexAddrWord cw_compute_tex_size(const TextureRecord* record, LONG count);
// The board address of each of the slots' levels inside the rectangle of the
// given size at base, as cw_compute_tex_size laid them out: stored in the
// slots' board address words.
void cw_compute_tex_level_addr(TexLevelSlot* slots, LONG count, TexAddrWord base, TexAddrWord size);

// True when the pixel transfer leaves colours as they are: every colour scale
// 1, every colour bias 0 and colour mapping off. Then a client image needs no
// transfer on its way to board texels.
bool colourTransferIsIdentity(const PixelTransferState& t);

// The level's system image to board texels in the format of its internal
// format; the system image is freed. Answers the word count, 0 when the
// texels cannot be had (the system image then stays).
ULONG CW_CreateHWLevelfromSI(GLContext* gc, TexLevel* level);
// The board texels back to a system image of the level's recorded size.
// Answers the board's word count; 0 when the level already has a system
// image, has no board texels, or the image cannot be had.
ULONG CW_CreateSILevelfromHW(GLContext* gc, TexLevel* level);
// An unsigned-byte or unsigned-short client image, rows tightly packed,
// straight to the board texels of the slot's level: image texel (column,
// row) becomes level texel (column + x offset, row + y offset); level texels
// the image does not cover are 0. Other types leave the level as it was.
void CWCreateTextureDirect(GLContext* gc, TextureRecord* record, LONG levelIndex, LONG xoffset, LONG yoffset,
                           LONG width, LONG height, GLenum format, GLenum type, const GLvoid* pixels, bool tight);
