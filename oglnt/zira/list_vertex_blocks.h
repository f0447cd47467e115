// Display-list vertex blocks: while a list is compiled, the vertices of a
// glBegin/glEnd group (or of one piece of a group cut at a full buffer) are
// written into the list as one Begin-block record instead of being drawn,
// with the attribute planes in the pipeline's own layout; executing the
// record hands the vertices back to the pipeline.
//
// The record (all words 32 bits; n vertices, s = n rounded up to a multiple
// of 8, w = n / 32 + 1 words of bits):
//   header word (length in bytes, opcode), mode and count, block flags, group
//   box, x/y/z planes (s floats each), colours, normal planes, s/t planes,
//   r/q planes, n vertex flag words, edge-flag words, material part, padding
//   to 16 bytes. Which attribute parts are present follows the block flags.
#pragma once
#include <cstdint>

#include "win32/win32_types.h"

struct GLContext;

// The mode-and-count word of a block: the primitive mode above, n below.
constexpr uint32_t BLOCK_MODE_SHIFT = 16;
constexpr uint32_t BLOCK_COUNT_MASK = 0xFFFF;

// The block's own flag: one colour record for the whole block, given by the
// first vertex alone (the other attribute classes are the buffer flags of
// vertex_input_buffer.h).
constexpr uint32_t BLOCK_COLOR_ONE = 0x200000;
// A block longer than this with a colour at its first vertex alone keeps one
// colour record.
constexpr int BLOCK_ONE_COLOR_MINIMUM = 17;

// A vertex attribute that the group did not give, in the per-vertex parts of
// a block whose class is "some".
constexpr uint32_t BLOCK_NOT_GIVEN = 0xDEADFEFE;

// The group-box word: 0 as the writer leaves it (the block inherits the box
// in force), all ones for no box, else where the LodGroupBox of the group the
// block begins lies, as a signed byte distance from the block's header word.
// A distance fits the 32-bit word on every build (on the i386 build always,
// reckoned modulo 2^32), and it is no address: a block moved or copied
// elsewhere has its word moved with it (blockGroupBoxMoved). Neither 0 nor
// all ones is a distance, since records and boxes lie on 4-byte boundaries
// and a box never lies at its block.
constexpr uint32_t BLOCK_NO_GROUP_BOX_YET = 0;
constexpr uint32_t BLOCK_NO_GROUP_BOX = 0xFFFFFFFF;

// Words of the block before its planes, after the header word.
struct BlockHead {
  uint32_t modeAndCount;
  uint32_t flags;
  uint32_t groupBox;
};
// The bytes before a block's planes: the header word and the head.
constexpr uint32_t BLOCK_PLANES_OFFSET = sizeof(uint32_t) + sizeof(BlockHead);
static_assert(BLOCK_PLANES_OFFSET == 16);
// Records of vertices are padded to this many bytes.
constexpr uint32_t BLOCK_RECORD_ALIGNMENT = 16;

// The box a block's group-box word names (record: the block's header word);
// null for 0 and all ones.
void* blockGroupBox(const void* record, uint32_t groupBoxWord);
// The word that names box from a block at record; all ones (no box) where
// the distance does not fit 32 bits.
uint32_t blockGroupBoxWord(const void* record, const void* box);
// The word of a block moved from one record address to another.
uint32_t blockGroupBoxMoved(uint32_t groupBoxWord, const void* from, const void* to);

// The plane stride of a block of n vertices.
constexpr int blockPlaneStride(int n) { return (n + 7) & ~7; }
// Words of one bit array over a block of n vertices.
constexpr int blockBitWords(int n) { return n / 32 + 1; }

// Writes the current buffer into the list being compiled (glEnd, and the cut
// of a long group, while a list is compiled).
void warpfProcessDLInputBuffer(GLContext* gc);
// Executes one block; block points at its mode-and-count word.
void warpfProcessDLBeginBlock(GLContext* gc, const uint32_t* block);
