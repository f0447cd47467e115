// Memory straps and chip-count configuration.
#include "miniport/memory_straps.h"

#include <cstddef>

namespace zelvac {

namespace {

// Two table lookups take a strap byte to a chip count and then to memory sizes. The board variant
// picks the strap table, and the decoded count is searched for among the chip rows, with a 12-chip
// fallback. The tables are constant, so the functions keep no state.
struct StrapRow {
  uint32_t chips;
  bool alternative;
};

// Indexed by strap bits 0-2.
constexpr StrapRow kVariant4Straps[8] = {
    {12, false}, {16, false}, {8, false}, {24, false}, {12, true}, {16, true}, {8, true}, {24, true},
};
constexpr StrapRow kOtherVariantStraps[8] = {
    {12, false}, {6, false}, {4, false}, {24, true}, {0, false}, {0, false}, {0, false}, {0, false},
};

struct ChipRow {
  uint32_t chips, memory, span;
  ModeTableKind table;
};
constexpr ChipRow kChipRows[] = {
    {12, 0xF00000, 0x3000000, ModeTableKind::Chips12},
    {16, 0x1400000, 0x3000000, ModeTableKind::Chips16},
    {24, 0x1E00000, 0x3000000, ModeTableKind::Chips24},
};
// Used for strap counts 0, 4, 6 and 8. Its memory equals the 12-chip row's, but span 0 tells the
// caller to set none.
constexpr ChipRow kOtherChipCount = {12, 0xF00000, 0, ModeTableKind::Chips12};

}  // namespace

MemoryStraps DecodeMemoryStraps(uint32_t variant, uint8_t strapByte) {
  const StrapRow* table = variant == kMemoryVariantOwnStraps ? kVariant4Straps : kOtherVariantStraps;
  // The mask keeps the index within the eight rows whatever the upper strap bits hold.
  const StrapRow& row = table[strapByte & STRAP_CHIPS_MASK];
  return MemoryStraps{row.chips, row.alternative};
}

MemoryConfig MemoryConfigFor(uint32_t strapChipCount) {
  const ChipRow* found = &kOtherChipCount;
  for (const ChipRow& row : kChipRows)
    if (row.chips == strapChipCount) found = &row;
  return MemoryConfig{found->chips, found->memory, found->span, found->table};
}

uint32_t Num3DRamChipsValue(uint32_t strapChipCount) { return strapChipCount == 0 ? 12 : strapChipCount; }

}  // namespace zelvac
