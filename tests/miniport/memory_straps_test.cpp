// Memory straps and what each chip count gives.
#include "miniport/memory_straps.h"

#include <gtest/gtest.h>

namespace {

using namespace zelvac;

// Checks the two steps from strap bits to memory layout: a board variant and strap give a chip
// count and a layout flag, and the count gives memory size, span and mode table. Zero joins them,
// as combinations without a known count decode to 0, which the second step records as 12 chips.
// Masking is traced by 0xF9, whose low three bits are 1, giving 16 chips on variant 4.
TEST(MemoryConfig, StrapsByVariant) {
  struct Case {
    uint32_t variant;
    uint8_t strap;
    uint32_t chips;
    bool alternative;
  } cases[] = {
      {4, 0, 12, false},   {4, 1, 16, false},    {4, 2, 8, false}, {4, 3, 24, false}, {4, 4, 12, true},
      {4, 5, 16, true},    {4, 6, 8, true},      {4, 7, 24, true}, {1, 0, 12, false}, {1, 1, 6, false},
      {1, 2, 4, false},    {1, 3, 24, true},     {2, 4, 0, false}, {3, 5, 0, false},  {1, 6, 0, false},
      {2, 7, 0, false},    {4, 0xF9, 16, false},  // only bits 0-2 count
      {2, 0xFB, 24, true},
  };
  for (const Case& c : cases) {
    const MemoryStraps s = DecodeMemoryStraps(c.variant, c.strap);
    EXPECT_EQ(s.chipCount, c.chips) << "variant " << c.variant << " strap " << int(c.strap);
    EXPECT_EQ(s.alternativeLayout, c.alternative) << "variant " << c.variant << " strap " << int(c.strap);
  }
}

// Memory is 0x140000 bytes per recorded chip, so 12 chips give 0xF00000. The span depends on the
// strap count instead: 8 chips are recorded as 12 but get span 0, and are still reported as 8.
TEST(MemoryConfig, ChipCountGivesMemorySpanAndTable) {
  struct Case {
    uint32_t strapChips, recorded, memory, span, num3DRam;
    ModeTableKind table;
  } cases[] = {
      {12, 12, 0xF00000, 0x3000000, 12, ModeTableKind::Chips12},
      {16, 16, 0x1400000, 0x3000000, 16, ModeTableKind::Chips16},
      {24, 24, 0x1E00000, 0x3000000, 24, ModeTableKind::Chips24},
      {8, 12, 0xF00000, 0, 8, ModeTableKind::Chips12},
      {6, 12, 0xF00000, 0, 6, ModeTableKind::Chips12},
      {4, 12, 0xF00000, 0, 4, ModeTableKind::Chips12},
      {0, 12, 0xF00000, 0, 12, ModeTableKind::Chips12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strapChips);
    const MemoryConfig m = MemoryConfigFor(c.strapChips);
    EXPECT_EQ(m.chipCount, c.recorded);
    EXPECT_EQ(m.frameBufferMemory, c.memory);
    EXPECT_EQ(m.frameBufferSpan, c.span);
    EXPECT_EQ(m.modeTable, c.table);
    EXPECT_EQ(Num3DRamChipsValue(c.strapChips), c.num3DRam);
  }
}

}  // namespace
