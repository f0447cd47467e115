// The 3D-RAM configuration of a head: the chip count and layout its memory
// straps select, and what a chip count gives (frame-buffer memory and span, the
// mode table). Data and pure functions; find-adapter reads the strap byte.
#pragma once
#include <cstdint>

#include "miniport/board_registers.h"
#include "miniport/mode_tables.h"

namespace zelvac {

// The strap byte is REG_STRAPS; STRAP_CHIPS_MASK selects the chip configuration.
constexpr uint32_t kMemoryVariantOwnStraps = 4;  // the variant with its own strap table

struct MemoryStraps {
  uint32_t chipCount;  // 0 when the straps give no count
  bool alternativeLayout;
};

// The chip count and layout of strap bits 0-2 on a board variant.
MemoryStraps DecodeMemoryStraps(uint32_t variant, uint8_t strapByte);

struct MemoryConfig {
  uint32_t chipCount;          // as recorded: 12, 16 or 24 (any other count is recorded as 12)
  uint32_t frameBufferMemory;  // bytes
  uint32_t frameBufferSpan;    // bytes; 0 when the count sets none
  ModeTableKind modeTable;     // the one-head table
};

// What a strap chip count gives. The count written to "Num3DRamChips" is the
// strap count itself, 12 when the straps give none.
MemoryConfig MemoryConfigFor(uint32_t strapChipCount);
uint32_t Num3DRamChipsValue(uint32_t strapChipCount);

}  // namespace zelvac
