// The mode tables, templates, frame-buffer configuration table and per-kind
// words against the lists the driver ships.
#include "miniport/mode_tables.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace zelvac;

// Width and height are the whole mode as offered; kind selects the timing of one head. 1280x480
// has kind 84, which is timed as 640x480.
struct Mode {
  uint32_t width, height, refresh, kind;
};

// The expected lists, held here independently of the driver's tables.
const std::vector<Mode> k12ChipList = {{640, 480, 72, 11},  {640, 480, 85, 11},  {800, 600, 60, 9},
                                       {800, 600, 72, 9},   {1024, 768, 70, 8},  {1024, 768, 76, 8},
                                       {1024, 768, 85, 8},  {1280, 1024, 60, 6}, {1280, 1024, 65, 6},
                                       {1280, 1024, 72, 6}, {1280, 1024, 75, 6}, {1280, 1024, 85, 6}};
// Order is part of the expectation, since a mode is requested by its position in the table: index
// 8 is 1600x1200 at 60 Hz here but 1280x1024 at 65 Hz in the 12-chip list. Inserting an entry
// renumbers those after it.
const std::vector<Mode> k24ChipList = {{640, 480, 85, 11},  {800, 600, 72, 9},   {1024, 768, 70, 8},
                                       {1024, 768, 75, 8},  {1024, 768, 85, 8},  {1280, 1024, 60, 6},
                                       {1280, 1024, 75, 6}, {1280, 1024, 85, 6}, {1600, 1200, 60, 5},
                                       {1600, 1200, 75, 5}, {1600, 1200, 85, 5}, {1920, 1200, 75, 3}};
// The first eight entries fit on one head. The last ten, with kinds 81 to 84, are twice as wide as
// their timing and are split across both heads.
const std::vector<Mode> kTwoHeadList = {
    {640, 480, 72, 11},   {800, 600, 60, 9},    {1024, 768, 70, 8},  {1024, 768, 75, 8},  {1280, 1024, 60, 6},
    {1280, 1024, 66, 6},  {1280, 1024, 72, 6},  {1280, 1024, 75, 6}, {1280, 480, 60, 84}, {1280, 480, 72, 84},
    {1600, 600, 60, 83},  {1600, 600, 72, 83},  {2048, 768, 70, 82}, {2048, 768, 75, 82}, {2560, 1024, 60, 81},
    {2560, 1024, 66, 81}, {2560, 1024, 72, 81}, {2560, 1024, 75, 81}};

// headsAcross is how many side-by-side parts the width is divided into, not the number of heads
// fitted: 5120x1024 counts 4 in the two-head list. The expected physical width and bitmap width
// are derived from it.
struct Record {
  uint32_t bpp, width, height, headsAcross;
};
// Positions matter here too: the template search below is checked against records 21 (12-bit
// 1024x768) and 34 (8-bit 640x480), so a record added in the middle moves those numbers.
const std::vector<Record> kOneHeadRecords = {
    {32, 1920, 1200, 1}, {32, 1920, 1080, 1}, {32, 1600, 1200, 1}, {32, 1600, 1024, 1}, {32, 1304, 1141, 1},
    {32, 1280, 1024, 1}, {32, 1280, 480, 1},  {32, 1024, 768, 1},  {32, 800, 600, 1},   {32, 640, 480, 1},
    {32, 640, 350, 1},   {32, 720, 400, 1},   {32, 2560, 1024, 2}, {32, 2046, 768, 2},  {12, 2560, 1024, 2},
    {12, 2046, 768, 2},  {12, 1920, 1200, 1}, {12, 1920, 1080, 1}, {12, 1600, 1200, 1}, {12, 1600, 1024, 1},
    {12, 1280, 1024, 1}, {12, 1024, 768, 1},  {12, 800, 600, 1},   {12, 640, 480, 1},   {16, 1920, 1200, 1},
    {16, 1920, 1080, 1}, {16, 1600, 1200, 1}, {16, 1280, 1024, 1}, {16, 1024, 768, 1},  {16, 800, 600, 1},
    {16, 640, 480, 1},   {8, 1280, 1024, 1},  {8, 1024, 768, 1},   {8, 800, 600, 1},    {8, 640, 480, 1}};
// The wide mode is 2048x768 in this list and 2046x768 in the one-head list. The search needs an
// exact width, so neither stands in for the other.
const std::vector<Record> kTwoHeadRecords = {{32, 2560, 1024, 2}, {32, 2048, 768, 2},  {32, 1600, 600, 2},
                                             {32, 1280, 480, 2},  {32, 1280, 1024, 1}, {32, 1024, 768, 1},
                                             {32, 800, 600, 1},   {32, 640, 480, 1},   {12, 5120, 1024, 4},
                                             {12, 4096, 768, 4},  {32, 5120, 1024, 4}};

// The count is asserted before the table is indexed, because the source is a bare pointer without
// a length. A failed ASSERT in a helper leaves only the helper, so the calling test goes on to its
// next table.
void ExpectTable(ModeTableKind kind, const std::vector<Mode>& want, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(ModeTableEntryCount(kind), want.size());
  const ModeTableEntry* t = ModeTableSource(kind);
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t[i].bitsPerPixel, 32u);
    EXPECT_EQ(t[i].width, want[i].width);
    EXPECT_EQ(t[i].height, want[i].height);
    EXPECT_EQ(t[i].refresh, want[i].refresh);
    EXPECT_EQ(t[i].kind, want[i].kind);
    EXPECT_EQ(t[i].modeRecord, nullptr);  // filled by the build
    EXPECT_EQ(t[i].index, 0u);
    EXPECT_EQ(t[i].valid, 0u);
  }
  // Loops over a table stop at the first entry with zero bits per pixel. Without this terminator
  // they would run on past the last mode.
  EXPECT_EQ(t[want.size()].bitsPerPixel, 0u) << "the table ends after its entries";
}

TEST(ModeTables, EveryTableHoldsTheExpectedEntriesInOrder) {
  ExpectTable(ModeTableKind::Chips12, k12ChipList, "12-chip list");
  ExpectTable(ModeTableKind::Chips16, k12ChipList, "16-chip list");
  ExpectTable(ModeTableKind::Chips24, k24ChipList, "24-chip list");
  ExpectTable(ModeTableKind::TwoHead, kTwoHeadList, "two-head list");
}

// Four 32-bit words come before the pointer, so it sits at byte 16 on every target. The fields
// after it move with the pointer size: index is at 20 with 4-byte pointers and at 24 with 8-byte
// ones, which is why the full size is checked for 32-bit x86 only.
TEST(ModeTables, EntryLayoutHasTheTemplatePointerAtWordFour) {
  EXPECT_EQ(offsetof(ModeTableEntry, modeRecord), 16u);
  EXPECT_EQ(offsetof(ModeTableEntry, index), 16u + sizeof(void*));
#if defined(__i386__)
  EXPECT_EQ(sizeof(ModeTableEntry), 32u);
  EXPECT_EQ(offsetof(ModeTableEntry, kind), 28u);
#endif
}

// Two heads win over any chip count listed: 24 chips with two heads take the two-head table, not
// the 24-chip one. With one head, counts without a table of their own, such as 6 and 8, fall back
// to the 12-chip table.
TEST(ModeTables, TableChosenByHeadsThenChipCount) {
  struct Case {
    uint32_t chips, heads;
    ModeTableKind want;
  } cases[] = {
      {12, 1, ModeTableKind::Chips12}, {16, 1, ModeTableKind::Chips16}, {24, 1, ModeTableKind::Chips24},
      {8, 1, ModeTableKind::Chips12},  {6, 1, ModeTableKind::Chips12},  {12, 2, ModeTableKind::TwoHead},
      {24, 2, ModeTableKind::TwoHead}, {16, 2, ModeTableKind::TwoHead},
  };
  for (const Case& c : cases) EXPECT_EQ(ModeTableKindFor(c.chips, c.heads), c.want) << c.chips << " chips, " << c.heads;
}

// Each record is rebuilt from the four values in the expected list, so the rules tying the fields
// together are tested as well as the data. Mode index, stride and frequency must still be zero in
// the templates.
void ExpectRecords(const VIDEO_MODE_INFORMATION* got, size_t count, const std::vector<Record>& want) {
  ASSERT_EQ(count, want.size());
  for (size_t i = 0; i < count; ++i) {
    const VIDEO_MODE_INFORMATION& r = got[i];
    const Record& w = want[i];
    SCOPED_TRACE(std::to_string(w.width) + "x" + std::to_string(w.height) + "x" + std::to_string(w.bpp));
    EXPECT_EQ(r.Length, 80u);
    EXPECT_EQ(r.ModeIndex, 0u);
    EXPECT_EQ(r.VisScreenWidth, w.width);
    EXPECT_EQ(r.VisScreenHeight, w.height);
    EXPECT_EQ(r.ScreenStride, 0u);
    EXPECT_EQ(r.NumberOfPlanes, 1u);
    EXPECT_EQ(r.BitsPerPlane, w.bpp);
    EXPECT_EQ(r.Frequency, 0u);
    EXPECT_EQ(r.XMillimeter, w.headsAcross > 1 ? 640u : 320u);
    EXPECT_EQ(r.YMillimeter, 240u);
    // The colour bit counts stay at 8 in every depth, even where the masks are narrower: a 16-bit
    // record has 5, 6 and 5 mask bits, and an 8-bit one has no masks at all.
    EXPECT_EQ(r.NumberRedBits, 8u);
    EXPECT_EQ(r.NumberGreenBits, 8u);
    EXPECT_EQ(r.NumberBlueBits, 8u);
    uint32_t masks[3] = {0, 0, 0};
    if (w.bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (w.bpp == 16) masks[0] = 0xF800, masks[1] = 0x7E0, masks[2] = 0x1F;
    if (w.bpp == 12) masks[0] = 0xF00, masks[1] = 0xF0, masks[2] = 0xF;
    EXPECT_EQ(r.RedMask, masks[0]);
    EXPECT_EQ(r.GreenMask, masks[1]);
    EXPECT_EQ(r.BlueMask, masks[2]);
    // All records carry the colour and graphics flags (0x3). The 8-bit ones add the two palette
    // flags, which makes 0xF.
    EXPECT_EQ(r.AttributeFlags, w.bpp == 8 ? 0xFu : 0x3u);
    // The top byte holds the parts across and the low bits the width of one part. 2560 over 2
    // gives 0x02000500 and 5120 over 4 gives 0x04000500. The height is packed the same way with a
    // fixed count of 1, so 1024 becomes 0x01000400.
    EXPECT_EQ(r.VideoMemoryBitmapWidth, (w.headsAcross << 24) | (w.width / w.headsAcross));
    EXPECT_EQ(r.VideoMemoryBitmapHeight, (1u << 24) | w.height);
    EXPECT_EQ(r.DriverSpecificAttributeFlags, 0u);
  }
}

// The records are compared field by field, so the structure's size and two late offsets are pinned
// first. A change in packing or in a field's width would shift what callers read, even with every
// value right.
TEST(ModeTables, TemplatesAreTheExpectedRecords) {
  EXPECT_EQ(sizeof(VIDEO_MODE_INFORMATION), 80u);
  EXPECT_EQ(offsetof(VIDEO_MODE_INFORMATION, AttributeFlags), 64u);
  EXPECT_EQ(offsetof(VIDEO_MODE_INFORMATION, DriverSpecificAttributeFlags), 76u);
  {
    SCOPED_TRACE("one head");
    ExpectRecords(kOneHeadModeRecords, kOneHeadModeRecordCount, kOneHeadRecords);
  }
  {
    SCOPED_TRACE("two heads");
    ExpectRecords(kTwoHeadModeRecords, kTwoHeadModeRecordCount, kTwoHeadRecords);
  }
}

// A mode without a template would have no record to describe it, so every table is walked against
// the template list for its head count. A new mode therefore needs both a table entry and a
// template of the same depth and size.
TEST(ModeTables, EveryEntryOfItsTableFindsATemplate) {
  ModeTableSet set;
  InitializeModeTableSet(set);
  for (ModeTableKind kind :
       {ModeTableKind::Chips12, ModeTableKind::Chips16, ModeTableKind::Chips24, ModeTableKind::TwoHead}) {
    const uint32_t heads = kind == ModeTableKind::TwoHead ? 2 : 1;
    size_t n = 0;
    VIDEO_MODE_INFORMATION* records = ModeTemplatesIn(set, heads, &n);
    ModeTableEntry* t = ModeTableIn(set, kind);
    for (size_t i = 0; t[i].bitsPerPixel != 0; ++i) {
      VIDEO_MODE_INFORMATION* r = FindModeTemplate(records, n, t[i].bitsPerPixel, t[i].width, t[i].height);
      ASSERT_NE(r, nullptr) << t[i].width << "x" << t[i].height;
      // The result must lie inside the set's own working copy. A pointer into the shipped
      // constants would hold equal values but could not take the stride and other fields filled in
      // later.
      EXPECT_GE(r, records);
      EXPECT_LT(r, records + n);
      EXPECT_EQ(r->VisScreenWidth, t[i].width);
      EXPECT_EQ(r->BitsPerPlane, 32u);
    }
  }
}

// Depth, width and height must all match; there is no nearest choice. 16-bit 2560x1024 finds
// nothing although the size exists at 32 and 12 bits, and record 10 of the two-head list shows
// that the search reaches the last of the 11.
TEST(ModeTables, TemplateSearchTakesTheFirstMatchAndFindsNothingElse) {
  ModeTableSet set;
  InitializeModeTableSet(set);
  size_t n = 0;
  VIDEO_MODE_INFORMATION* one = ModeTemplatesIn(set, 1, &n);
  ASSERT_EQ(n, 35u);
  EXPECT_EQ(FindModeTemplate(one, n, 12, 1024, 768), &one[21]);
  EXPECT_EQ(FindModeTemplate(one, n, 8, 640, 480), &one[34]);
  EXPECT_EQ(FindModeTemplate(one, n, 16, 2560, 1024), nullptr);
  EXPECT_EQ(FindModeTemplate(one, n, 32, 2048, 768), nullptr) << "one head has 2046 only";
  EXPECT_EQ(FindModeTemplate(one, n, 24, 640, 480), nullptr);
  VIDEO_MODE_INFORMATION* two = ModeTemplatesIn(set, 2, &n);
  ASSERT_EQ(n, 11u);
  EXPECT_EQ(FindModeTemplate(two, n, 32, 5120, 1024), &two[10]);
  EXPECT_EQ(FindModeTemplate(two, n, 32, 1600, 1200), nullptr);
}

// One set is written to, then a second is initialised. The second must be unmarked, which fails if
// the sets share storage or if the writes went through to the shipped constants they are copied
// from.
TEST(ModeTables, WorkingCopiesAreIndependentOfTheShippedData) {
  ModeTableSet set;
  InitializeModeTableSet(set);
  set.chips12[0].valid = 1;
  set.oneHeadRecords[0].ScreenStride = 8192;
  ModeTableSet fresh;
  InitializeModeTableSet(fresh);
  EXPECT_EQ(fresh.chips12[0].valid, 0u);
  EXPECT_EQ(fresh.oneHeadRecords[0].ScreenStride, 0u);
  EXPECT_EQ(kModeTable12Chip[0].valid, 0u);
  EXPECT_EQ(std::memcmp(&fresh.twoHeadRecords, &kTwoHeadModeRecords, sizeof kTwoHeadModeRecords), 0);
}

TEST(ModeTables, DriverTablesResetToTheShippedData) {
  ModeTableEntry* t = ModeTable24Chips();
  ASSERT_EQ(ModeTableLength(t), 12u);
  // A null table counts as empty, so the length can be asked for before a table is attached.
  EXPECT_EQ(ModeTableLength(nullptr), 0u);
  EXPECT_EQ(ModeTableLength(ModeTableTwoHeads()), 18u);
  // The entry is dirtied the way a mode build does it: marked valid and linked to a template that
  // has a stride. The reset must clear the link as well, because the byte compare below includes
  // the pointer.
  t[3].valid = 1;
  t[3].modeRecord = &DriverModeTables().oneHeadRecords[0];
  DriverModeTables().oneHeadRecords[0].ScreenStride = 8192;
  ResetDriverModeTables();
  // The reset refills the tables in place. Heads keep the table's address, so a move to new
  // storage would leave them pointing at the old one.
  EXPECT_EQ(ModeTable24Chips(), t) << "the same storage";
  EXPECT_EQ(std::memcmp(ModeTable24Chips(), kModeTable24Chip, sizeof kModeTable24Chip), 0);
  EXPECT_EQ(DriverModeTables().oneHeadRecords[0].ScreenStride, 0u);
  EXPECT_EQ(ModeTable12Chips(), DriverModeTables().chips12);
  EXPECT_EQ(ModeTable16Chips(), DriverModeTables().chips16);
}

TEST(FrameBufferConfig, TableWordsByMask) {
  for (uint32_t mask = 0; mask < 256; ++mask) {
    // The range 64 to 95 is every mask with bit 6 set and bits 5 and 7 clear. The default mask 141
    // (0x8D) has bit 7 set and reads 0xFF.
    const uint16_t want = (mask >= 64 && mask <= 95) ? 0x2F : 0xFF;
    EXPECT_EQ(kFrameBufferConfigTable[mask], want) << mask;
    EXPECT_EQ(FrameBufferConfigWord(mask), want) << mask;
    EXPECT_EQ(FrameBufferConfigTable()[mask], want) << mask;
  }
  EXPECT_EQ(FrameBufferConfigWord(141), 0xFF);
  EXPECT_EQ(FrameBufferConfigWord(0x40), 0x2F);
  // The table has 256 words, so the lookup cuts the mask down to eight bits: 0x140 becomes 0x40
  // and gives 0x2F. Without that the index would run past the end.
  EXPECT_EQ(FrameBufferConfigWord(0x140), 0x2F) << "a mask past 255 reads its low byte's word";
}

// Width alone does not settle the bit. 1600x1200 has bit 1 but 1600x1024 has bit 3, and 2048x768
// has bit 2 with two heads and none with one. A result of 0 means an unknown size, which is
// refused whatever the configuration word says.
TEST(FrameBufferConfig, ResolutionBitsByWidth) {
  struct Case {
    uint32_t width, height, heads;
    uint16_t bit;
  } cases[] = {
      {640, 480, 1, 0x1},   {640, 350, 1, 0x1},   {720, 400, 1, 0x1},   {1280, 480, 2, 0x1},  {1280, 480, 1, 0x1},
      {800, 600, 1, 0x2},   {1600, 1200, 1, 0x2}, {1600, 600, 2, 0x2},  {1600, 1024, 1, 0x8}, {1024, 768, 1, 0x4},
      {2046, 768, 1, 0x4},  {2046, 768, 2, 0x4},  {2048, 768, 2, 0x4},  {2048, 768, 1, 0x0},  {1280, 1024, 1, 0x8},
      {1280, 1024, 2, 0x8}, {1304, 1141, 1, 0x8}, {1920, 1200, 1, 0x8}, {1920, 1080, 1, 0x8}, {2560, 1024, 2, 0x8},
      {5120, 1024, 2, 0x8}, {4096, 768, 2, 0x0},  {1152, 864, 1, 0x0},  {1280, 960, 1, 0x0},  {0, 0, 1, 0x0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " heads " + std::to_string(c.heads));
    EXPECT_EQ(ResolutionBitFor(c.width, c.height, c.heads), c.bit);
    EXPECT_EQ(ResolutionAllowed(0xFF, c.width, c.height, c.heads), c.bit != 0);
    // 0x2F keeps all four low bits, so it admits the same sizes as 0xFF. The line after it removes
    // just the bit of this size and expects a refusal, which shows that no other bit can admit it.
    EXPECT_EQ(ResolutionAllowed(0x2F, c.width, c.height, c.heads), c.bit != 0);
    EXPECT_FALSE(ResolutionAllowed(static_cast<uint16_t>(0xFF & ~c.bit), c.width, c.height, c.heads));
  }
}

// 8-bit modes pass under each mask tried, even 0, while deeper ones need a bit: 0x20 admits 12 and
// 16 bits but not 32, and 0x40 admits none of them. Depths 15 and 24 are refused even with all
// bits set.
TEST(FrameBufferConfig, DepthByMask) {
  struct Case {
    uint32_t mask, bpp;
    bool allowed;
  } cases[] = {
      {0x8D, 32, true},  {0x8D, 16, true}, {0x8D, 12, true},  {0x8D, 8, true},   {0x40, 32, false},
      {0x40, 16, false}, {0x40, 8, true},  {0x20, 16, true},  {0x20, 12, true},  {0x20, 32, false},
      {0x80, 16, true},  {0x00, 8, true},  {0xFF, 24, false}, {0xFF, 15, false},
  };
  for (const Case& c : cases) EXPECT_EQ(DepthAllowedByMask(c.mask, c.bpp), c.allowed) << c.mask << " " << c.bpp;
}

// Chip count and depth act on separate words. The chips give the interleaves and the pipe width (1
// for 8 chips, 2 for 6, 12 and 16, 3 for 24). The depth gives the rest: 12-bit pixels take 2 bytes
// like 16-bit ones, and the stride is 2048 pixels, so 4 bytes make 8192.
TEST(PixelFormat, WordsByChipCountAndDepth) {
  struct Case {
    uint32_t chips, bpp;
    PixelFormatWords want;  // 18, 19, 20, 24, 26, 29
  } cases[] = {
      {8, 8, {1, 2, 4, 1, 2, 2048}},    {8, 32, {4, 2, 4, 1, 0, 8192}},   {24, 16, {2, 8, 16, 3, 1, 4096}},
      {24, 12, {2, 8, 16, 3, 1, 4096}}, {24, 32, {4, 8, 16, 3, 0, 8192}}, {12, 32, {4, 4, 8, 2, 0, 8192}},
      {16, 8, {1, 4, 8, 2, 2, 2048}},   {6, 16, {2, 4, 8, 2, 1, 4096}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chips) + " chips, " + std::to_string(c.bpp) + " bits");
    // No expected word is 99, so a field the function forgets to write keeps the filler and fails.
    PixelFormatWords w{99, 99, 99, 99, 99, 99};
    SetPixelFormatFields(w, c.chips, c.bpp);
    EXPECT_EQ(w.bytesPerPixel, c.want.bytesPerPixel);
    EXPECT_EQ(w.interleave19, c.want.interleave19);
    EXPECT_EQ(w.interleave20, c.want.interleave20);
    EXPECT_EQ(w.pixelPipeWidth, c.want.pixelPipeWidth);
    EXPECT_EQ(w.strideSelector, c.want.strideSelector);
    EXPECT_EQ(w.screenStride, c.want.screenStride);
  }
}

// Kinds 81 to 84 repeat the sizes and words of 6, 8, 9 and 11 and differ only in layout 3. Kinds 3
// and 5 set word 44 to zero, which is not the same as leaving it alone as the fallback does; hence
// the separate flags.
TEST(ModeKinds, TimingSizeAndWordsByKind) {
  struct Case {
    uint32_t kind, width, height;
    bool sets44;
    uint32_t word44;
    bool sets47;
    uint32_t word47, layout;
  } cases[] = {
      {3, 1920, 1200, true, 0, false, 0, 0},
      {5, 1600, 1200, true, 0, false, 0, 0},
      {6, 1280, 1024, true, 50824, true, 0x330DCDF0, 0},
      {8, 1024, 768, true, 40576, true, 0x2D03752D, 0},
      {9, 800, 600, true, 50270, true, 0x29AEECED, 0},
      {11, 640, 480, true, 21818, true, 0x0F84E654, 0},
      {81, 1280, 1024, true, 50824, true, 0x330DCDF0, 3},
      {82, 1024, 768, true, 40576, true, 0x2D03752D, 3},
      {83, 800, 600, true, 50270, true, 0x29AEECED, 3},
      {84, 640, 480, true, 21818, true, 0x0F84E654, 3},
      {7, 1280, 1024, false, 0, false, 0, 0},  // not a kind: the fallback
      {0, 1280, 1024, false, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const ModeKindSetup s = ResolveModeKind(c.kind, 12, 60);
    EXPECT_EQ(s.timingWidth, c.width);
    EXPECT_EQ(s.timingHeight, c.height);
    EXPECT_EQ(s.setsWord44, c.sets44);
    // With the flag clear the value has no meaning and the caller keeps what it had, so it is
    // compared only when set.
    if (c.sets44) {
      EXPECT_EQ(s.word44, c.word44);
    }
    EXPECT_EQ(s.setsDacSignature, c.sets47);
    if (c.sets47) {
      EXPECT_EQ(s.dacSignature, c.word47);
    }
    EXPECT_EQ(s.layoutKind, c.layout);
  }
}

// The refresh limit lies between 75 and 76 Hz: with 24 chips, kind 8 drops from class 2 to 1 there
// and kind 9 from 3 to 2. The 16-chip layout appears only with 24 chips and the small kinds 9, 11,
// 83 and 84, and does not depend on the rate.
TEST(ModeKinds, PixelClassAndSixteenChipLayout) {
  struct Case {
    uint32_t kind, chips, refresh, pixelClass;
    bool on16;
  } cases[] = {
      {3, 24, 75, 0, false},  {3, 12, 75, 0, false},  {5, 24, 60, 1, false},  {5, 16, 60, 0, false},
      {6, 24, 85, 1, false},  {6, 12, 60, 0, false},  {8, 24, 70, 2, false},  {8, 24, 75, 2, false},
      {8, 24, 76, 1, false},  {8, 24, 85, 1, false},  {8, 16, 70, 0, false},  {9, 24, 72, 3, true},
      {9, 24, 75, 3, true},   {9, 24, 76, 2, true},   {9, 12, 85, 3, false},  {11, 24, 85, 3, true},
      {11, 16, 85, 2, false}, {11, 12, 72, 2, false}, {81, 24, 60, 3, false}, {81, 12, 60, 0, false},
      {82, 24, 70, 3, false}, {82, 16, 70, 0, false}, {83, 12, 60, 3, false}, {83, 24, 60, 3, true},
      {84, 12, 60, 2, false}, {84, 24, 72, 3, true},  {99, 24, 60, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + ", " + std::to_string(c.chips) + " chips, " +
                 std::to_string(c.refresh) + " Hz");
    const ModeKindSetup s = ResolveModeKind(c.kind, c.chips, c.refresh);
    EXPECT_EQ(s.pixelClass, c.pixelClass);
    EXPECT_EQ(s.layoutOn16Chips, c.on16);
  }
}

// An unknown kind does not fail but falls back to 1280x1024 timing, so a missing row would go
// unnoticed at run time. Comparing the kind stored in the row found exposes the fallback.
TEST(ModeKinds, EveryKindOfEveryTableHasItsOwnRow) {
  for (ModeTableKind kind :
       {ModeTableKind::Chips12, ModeTableKind::Chips16, ModeTableKind::Chips24, ModeTableKind::TwoHead}) {
    const ModeTableEntry* t = ModeTableSource(kind);
    for (size_t i = 0; t[i].bitsPerPixel != 0; ++i)
      EXPECT_EQ(LookupModeKind(t[i].kind).modeKind, t[i].kind) << t[i].kind;
  }
}

}  // namespace
