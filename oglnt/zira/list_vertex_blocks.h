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

// The group-box word as written: no box yet.
constexpr uint32_t BLOCK_NO_GROUP_BOX_YET = 0;
constexpr uint32_t BLOCK_NO_GROUP_BOX = 0xFFFFFFFF;

// Words of the block before its planes, after the header word.
struct BlockHead {
  uint32_t modeAndCount;
  uint32_t flags;
  uint32_t groupBox;
};

// The plane stride of a block of n vertices.
constexpr int blockPlaneStride(int n) { return (n + 7) & ~7; }
// Words of one bit array over a block of n vertices.
constexpr int blockBitWords(int n) { return n / 32 + 1; }

// Writes the current buffer into the list being compiled (glEnd, and the cut
// of a long group, while a list is compiled).
void warpfProcessDLInputBuffer(GLContext* gc);
// Executes one block; block points at its mode-and-count word.
void warpfProcessDLBeginBlock(GLContext* gc, const uint32_t* block);
