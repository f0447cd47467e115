// The packed word of board texture memory, used both as an address and as a
// size. The memory is addressed as rows of 16384 bytes: the low field is the
// byte offset within a row (or the bytes per row of a size), the next the row
// number (or the number of rows).
#pragma once
#include "win32/win32_types.h"

using TexAddrWord = ULONG;

constexpr int TEX_ADDR_BYTE_BITS = 14;  // bits 0-13
constexpr ULONG TEX_ADDR_BYTE_MASK = (1u << TEX_ADDR_BYTE_BITS) - 1;
constexpr int TEX_ADDR_ROW_SHIFT = TEX_ADDR_BYTE_BITS;  // bits 14-25
constexpr ULONG TEX_ADDR_ROW_MASK = 0xFFFu << TEX_ADDR_ROW_SHIFT;
constexpr ULONG TEX_MEMORY_ROW_BYTES = 16384;

constexpr TexAddrWord texAddrWord(ULONG bytes, ULONG rows) {
  return (bytes & TEX_ADDR_BYTE_MASK) | (rows << TEX_ADDR_ROW_SHIFT & TEX_ADDR_ROW_MASK);
}
constexpr ULONG texAddrBytes(TexAddrWord w) { return w & TEX_ADDR_BYTE_MASK; }
constexpr ULONG texAddrRows(TexAddrWord w) { return (w & TEX_ADDR_ROW_MASK) >> TEX_ADDR_ROW_SHIFT; }
