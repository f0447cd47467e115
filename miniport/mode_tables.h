// The display modes the board offers: the four mode tables chosen by the amount
// of 3D-RAM and the head count, the mode records (templates) the entries share,
// the frame-buffer configuration table with its resolution rule, the per-kind
// words of a mode set and the pixel-format words of a chip count and depth.
// Everything here is data and pure functions over it; the mode-list build and
// the mode set keep their state in the head's records.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "videoport/video_mode_information.h"

namespace zelvac {

// ---------------------------------------------------------------------------
// Mode table entries

// Mode kinds: each selects the board configuration of a mode set.
constexpr uint32_t MODE_KIND_1920X1200 = 3;
constexpr uint32_t MODE_KIND_1600X1200 = 5;
constexpr uint32_t MODE_KIND_1280X1024 = 6;
constexpr uint32_t MODE_KIND_1024X768 = 8;
constexpr uint32_t MODE_KIND_800X600 = 9;
constexpr uint32_t MODE_KIND_640X480 = 11;
constexpr uint32_t MODE_KIND_DUAL_2560X1024 = 81;  // two heads of 1280x1024 across
constexpr uint32_t MODE_KIND_DUAL_2048X768 = 82;   // two heads of 1024x768 across
constexpr uint32_t MODE_KIND_DUAL_1600X600 = 83;   // two heads of 800x600 across
constexpr uint32_t MODE_KIND_DUAL_1280X480 = 84;   // two heads of 640x480 across

// One entry of a mode table (words 0-7). The tables ship with words 4 to 6
// empty; the mode-list build fills them.
struct ModeTableEntry {
  uint32_t bitsPerPixel;  // 0 ends the table
  uint32_t width;
  uint32_t height;
  uint32_t refresh;                    // Hz
  VIDEO_MODE_INFORMATION* modeRecord;  // the template the entry uses
  uint32_t index;                      // its position in the table
  uint32_t valid;                      // 1 when the head offers the mode
  uint32_t kind;                       // MODE_KIND_*
};
#if defined(__i386__)
static_assert(sizeof(ModeTableEntry) == 32);
#endif

// The four tables. Each holds its entries followed by the ending entry.
enum class ModeTableKind : uint32_t {
  Chips12 = 0,  // 12 3D-RAM chips, and any count that is not 16 or 24
  Chips16 = 1,
  Chips24 = 2,
  TwoHead = 3,  // every head when two heads run
};
constexpr size_t kModeTableKindCount = 4;

constexpr size_t kModeTable12ChipEntries = 12;
constexpr size_t kModeTable16ChipEntries = 12;
constexpr size_t kModeTable24ChipEntries = 12;
constexpr size_t kModeTableTwoHeadEntries = 18;

namespace mode_table_detail {
constexpr ModeTableEntry Entry(uint32_t width, uint32_t height, uint32_t refresh, uint32_t kind) {
  return ModeTableEntry{32, width, height, refresh, nullptr, 0, 0, kind};
}
constexpr ModeTableEntry End() { return ModeTableEntry{0, 0, 0, 0, nullptr, 0, 0, 0}; }
}  // namespace mode_table_detail

// The 12-chip list; the 16-chip list has the same entries.
#define ZELVA_MODE_LIST_12_16_CHIP                                   \
  mode_table_detail::Entry(640, 480, 72, MODE_KIND_640X480),         \
      mode_table_detail::Entry(640, 480, 85, MODE_KIND_640X480),     \
      mode_table_detail::Entry(800, 600, 60, MODE_KIND_800X600),     \
      mode_table_detail::Entry(800, 600, 72, MODE_KIND_800X600),     \
      mode_table_detail::Entry(1024, 768, 70, MODE_KIND_1024X768),   \
      mode_table_detail::Entry(1024, 768, 76, MODE_KIND_1024X768),   \
      mode_table_detail::Entry(1024, 768, 85, MODE_KIND_1024X768),   \
      mode_table_detail::Entry(1280, 1024, 60, MODE_KIND_1280X1024), \
      mode_table_detail::Entry(1280, 1024, 65, MODE_KIND_1280X1024), \
      mode_table_detail::Entry(1280, 1024, 72, MODE_KIND_1280X1024), \
      mode_table_detail::Entry(1280, 1024, 75, MODE_KIND_1280X1024), \
      mode_table_detail::Entry(1280, 1024, 85, MODE_KIND_1280X1024), mode_table_detail::End()

inline constexpr ModeTableEntry kModeTable12Chip[kModeTable12ChipEntries + 1] = {ZELVA_MODE_LIST_12_16_CHIP};
inline constexpr ModeTableEntry kModeTable16Chip[kModeTable16ChipEntries + 1] = {ZELVA_MODE_LIST_12_16_CHIP};
#undef ZELVA_MODE_LIST_12_16_CHIP

inline constexpr ModeTableEntry kModeTable24Chip[kModeTable24ChipEntries + 1] = {
    mode_table_detail::Entry(640, 480, 85, MODE_KIND_640X480),
    mode_table_detail::Entry(800, 600, 72, MODE_KIND_800X600),
    mode_table_detail::Entry(1024, 768, 70, MODE_KIND_1024X768),
    mode_table_detail::Entry(1024, 768, 75, MODE_KIND_1024X768),
    mode_table_detail::Entry(1024, 768, 85, MODE_KIND_1024X768),
    mode_table_detail::Entry(1280, 1024, 60, MODE_KIND_1280X1024),
    mode_table_detail::Entry(1280, 1024, 75, MODE_KIND_1280X1024),
    mode_table_detail::Entry(1280, 1024, 85, MODE_KIND_1280X1024),
    mode_table_detail::Entry(1600, 1200, 60, MODE_KIND_1600X1200),
    mode_table_detail::Entry(1600, 1200, 75, MODE_KIND_1600X1200),
    mode_table_detail::Entry(1600, 1200, 85, MODE_KIND_1600X1200),
    mode_table_detail::Entry(1920, 1200, 75, MODE_KIND_1920X1200),
    mode_table_detail::End()};

inline constexpr ModeTableEntry kModeTableTwoHead[kModeTableTwoHeadEntries + 1] = {
    mode_table_detail::Entry(640, 480, 72, MODE_KIND_640X480),
    mode_table_detail::Entry(800, 600, 60, MODE_KIND_800X600),
    mode_table_detail::Entry(1024, 768, 70, MODE_KIND_1024X768),
    mode_table_detail::Entry(1024, 768, 75, MODE_KIND_1024X768),
    mode_table_detail::Entry(1280, 1024, 60, MODE_KIND_1280X1024),
    mode_table_detail::Entry(1280, 1024, 66, MODE_KIND_1280X1024),
    mode_table_detail::Entry(1280, 1024, 72, MODE_KIND_1280X1024),
    mode_table_detail::Entry(1280, 1024, 75, MODE_KIND_1280X1024),
    mode_table_detail::Entry(1280, 480, 60, MODE_KIND_DUAL_1280X480),
    mode_table_detail::Entry(1280, 480, 72, MODE_KIND_DUAL_1280X480),
    mode_table_detail::Entry(1600, 600, 60, MODE_KIND_DUAL_1600X600),
    mode_table_detail::Entry(1600, 600, 72, MODE_KIND_DUAL_1600X600),
    mode_table_detail::Entry(2048, 768, 70, MODE_KIND_DUAL_2048X768),
    mode_table_detail::Entry(2048, 768, 75, MODE_KIND_DUAL_2048X768),
    mode_table_detail::Entry(2560, 1024, 60, MODE_KIND_DUAL_2560X1024),
    mode_table_detail::Entry(2560, 1024, 66, MODE_KIND_DUAL_2560X1024),
    mode_table_detail::Entry(2560, 1024, 72, MODE_KIND_DUAL_2560X1024),
    mode_table_detail::Entry(2560, 1024, 75, MODE_KIND_DUAL_2560X1024),
    mode_table_detail::End()};

// The table a head uses: the two-head list whenever two heads run, else by chip
// count (a count other than 16 or 24 uses the 12-chip list).
ModeTableKind ModeTableKindFor(uint32_t chipCount, uint32_t headCount);
// The table as shipped (words 4 to 6 empty) and its entry count (without the end).
const ModeTableEntry* ModeTableSource(ModeTableKind kind);
size_t ModeTableEntryCount(ModeTableKind kind);

// ---------------------------------------------------------------------------
// Mode records (templates)

constexpr size_t kOneHeadModeRecordCount = 35;
constexpr size_t kTwoHeadModeRecordCount = 11;

constexpr ULONG kModeRecordMillimetersWide = 320;        // one head's picture
constexpr ULONG kModeRecordMillimetersWideDouble = 640;  // records wider than one head
constexpr ULONG kModeRecordMillimetersHigh = 240;
// Video-memory bitmap width/height: heads across (or down) in bits 24-31, the
// size per head in bits 0-23.
constexpr ULONG MODE_BITMAP_HEADS_SHIFT = 24;
constexpr ULONG MODE_BITMAP_SIZE_MASK = 0x00FFFFFF;

namespace mode_table_detail {
// A template as shipped: stride, frequency, mode index and driver attribute flags
// are filled when the list is built and when records are copied out.
constexpr VIDEO_MODE_INFORMATION Record(ULONG width, ULONG height, ULONG bitsPerPixel, ULONG headsAcross) {
  VIDEO_MODE_INFORMATION r{};
  r.Length = sizeof(VIDEO_MODE_INFORMATION);
  r.ModeIndex = 0;
  r.VisScreenWidth = width;
  r.VisScreenHeight = height;
  r.ScreenStride = 0;
  r.NumberOfPlanes = 1;
  r.BitsPerPlane = bitsPerPixel;
  r.Frequency = 0;
  r.XMillimeter = headsAcross > 1 ? kModeRecordMillimetersWideDouble : kModeRecordMillimetersWide;
  r.YMillimeter = kModeRecordMillimetersHigh;
  r.NumberRedBits = 8;
  r.NumberGreenBits = 8;
  r.NumberBlueBits = 8;
  switch (bitsPerPixel) {
    case 32:
      r.RedMask = 0xFF0000;
      r.GreenMask = 0xFF00;
      r.BlueMask = 0xFF;
      break;
    case 16:
      r.RedMask = 0xF800;
      r.GreenMask = 0x7E0;
      r.BlueMask = 0x1F;
      break;
    case 12:
      r.RedMask = 0xF00;
      r.GreenMask = 0xF0;
      r.BlueMask = 0xF;
      break;
    default:
      r.RedMask = 0;
      r.GreenMask = 0;
      r.BlueMask = 0;
      break;
  }
  r.AttributeFlags = VIDEO_MODE_COLOR | VIDEO_MODE_GRAPHICS;
  if (bitsPerPixel == 8) r.AttributeFlags |= VIDEO_MODE_PALETTE_DRIVEN | VIDEO_MODE_MANAGED_PALETTE;
  r.VideoMemoryBitmapWidth = (headsAcross << MODE_BITMAP_HEADS_SHIFT) | (width / headsAcross);
  r.VideoMemoryBitmapHeight = (1u << MODE_BITMAP_HEADS_SHIFT) | height;
  r.DriverSpecificAttributeFlags = 0;
  return r;
}
}  // namespace mode_table_detail

// The one-head records, in the order the build searches them.
inline constexpr VIDEO_MODE_INFORMATION kOneHeadModeRecords[kOneHeadModeRecordCount] = {
    mode_table_detail::Record(1920, 1200, 32, 1), mode_table_detail::Record(1920, 1080, 32, 1),
    mode_table_detail::Record(1600, 1200, 32, 1), mode_table_detail::Record(1600, 1024, 32, 1),
    mode_table_detail::Record(1304, 1141, 32, 1), mode_table_detail::Record(1280, 1024, 32, 1),
    mode_table_detail::Record(1280, 480, 32, 1),  mode_table_detail::Record(1024, 768, 32, 1),
    mode_table_detail::Record(800, 600, 32, 1),   mode_table_detail::Record(640, 480, 32, 1),
    mode_table_detail::Record(640, 350, 32, 1),   mode_table_detail::Record(720, 400, 32, 1),
    mode_table_detail::Record(2560, 1024, 32, 2), mode_table_detail::Record(2046, 768, 32, 2),
    mode_table_detail::Record(2560, 1024, 12, 2), mode_table_detail::Record(2046, 768, 12, 2),
    mode_table_detail::Record(1920, 1200, 12, 1), mode_table_detail::Record(1920, 1080, 12, 1),
    mode_table_detail::Record(1600, 1200, 12, 1), mode_table_detail::Record(1600, 1024, 12, 1),
    mode_table_detail::Record(1280, 1024, 12, 1), mode_table_detail::Record(1024, 768, 12, 1),
    mode_table_detail::Record(800, 600, 12, 1),   mode_table_detail::Record(640, 480, 12, 1),
    mode_table_detail::Record(1920, 1200, 16, 1), mode_table_detail::Record(1920, 1080, 16, 1),
    mode_table_detail::Record(1600, 1200, 16, 1), mode_table_detail::Record(1280, 1024, 16, 1),
    mode_table_detail::Record(1024, 768, 16, 1),  mode_table_detail::Record(800, 600, 16, 1),
    mode_table_detail::Record(640, 480, 16, 1),   mode_table_detail::Record(1280, 1024, 8, 1),
    mode_table_detail::Record(1024, 768, 8, 1),   mode_table_detail::Record(800, 600, 8, 1),
    mode_table_detail::Record(640, 480, 8, 1)};

// The two-head records: the double-width 32-bit records of two heads across, the
// one-head sizes each head shows alone, and the four-heads-across records.
inline constexpr VIDEO_MODE_INFORMATION kTwoHeadModeRecords[kTwoHeadModeRecordCount] = {
    mode_table_detail::Record(2560, 1024, 32, 2), mode_table_detail::Record(2048, 768, 32, 2),
    mode_table_detail::Record(1600, 600, 32, 2),  mode_table_detail::Record(1280, 480, 32, 2),
    mode_table_detail::Record(1280, 1024, 32, 1), mode_table_detail::Record(1024, 768, 32, 1),
    mode_table_detail::Record(800, 600, 32, 1),   mode_table_detail::Record(640, 480, 32, 1),
    mode_table_detail::Record(5120, 1024, 12, 4), mode_table_detail::Record(4096, 768, 12, 4),
    mode_table_detail::Record(5120, 1024, 32, 4)};

// The first record of `records` with this depth, width and height; null when none.
VIDEO_MODE_INFORMATION* FindModeTemplate(VIDEO_MODE_INFORMATION* records, size_t count, uint32_t bitsPerPixel,
                                         uint32_t width, uint32_t height);

// The driver's working copies: the mode tables whose words 4 to 6 the build
// fills and the templates they point at (shared by every entry that matches
// them, so a template holds what the last build wrote into it).
struct ModeTableSet {
  ModeTableEntry chips12[kModeTable12ChipEntries + 1];
  ModeTableEntry chips16[kModeTable16ChipEntries + 1];
  ModeTableEntry chips24[kModeTable24ChipEntries + 1];
  ModeTableEntry twoHead[kModeTableTwoHeadEntries + 1];
  VIDEO_MODE_INFORMATION oneHeadRecords[kOneHeadModeRecordCount];
  VIDEO_MODE_INFORMATION twoHeadRecords[kTwoHeadModeRecordCount];
};

// Loads every table and template as shipped.
void InitializeModeTableSet(ModeTableSet& set);
ModeTableEntry* ModeTableIn(ModeTableSet& set, ModeTableKind kind);
// The templates of one head or of two heads, and their count.
VIDEO_MODE_INFORMATION* ModeTemplatesIn(ModeTableSet& set, uint32_t headCount, size_t* count);

// The loaded driver's one set, as shipped until the mode-list builds fill it.
ModeTableSet& DriverModeTables();
void ResetDriverModeTables();  // back to the tables as shipped (driver entry)
ModeTableEntry* ModeTable12Chips();
ModeTableEntry* ModeTable16Chips();
ModeTableEntry* ModeTable24Chips();
ModeTableEntry* ModeTableTwoHeads();
// Entries before the ending entry; 0 for no table.
uint32_t ModeTableLength(const ModeTableEntry* table);

// ---------------------------------------------------------------------------
// Frame-buffer configuration

// The frame-buffer configuration table: one word per user configuration mask.
constexpr size_t kFrameBufferConfigTableSize = 256;
constexpr uint16_t kFrameBufferConfig8BitOnly = 0x2F;  // masks 64 to 95
constexpr uint16_t kFrameBufferConfigDefault = 0xFF;   // every other mask

// Resolution bits of a configuration word.
constexpr uint16_t FBCFG_RES_640 = 0x1;   // 640 and 720 wide modes, 1280x480
constexpr uint16_t FBCFG_RES_800 = 0x2;   // 800 wide, 1600 wide but 1600x1024
constexpr uint16_t FBCFG_RES_1024 = 0x4;  // 1024 wide, 2046 and (two heads) 2048 wide
constexpr uint16_t FBCFG_RES_1280 = 0x8;  // 1280x1024, 1304, 1600x1024, 1920, 2560, 5120 wide

// Depth bits of the user configuration mask.
constexpr uint32_t UCM_16BIT_MODES = 0x20;  // 12- and 16-bit modes offered
constexpr uint32_t UCM_32BIT_MODES = 0x80;  // 32-bit modes (and 12- and 16-bit ones) offered

constexpr std::array<uint16_t, kFrameBufferConfigTableSize> MakeFrameBufferConfigTable() {
  std::array<uint16_t, kFrameBufferConfigTableSize> t{};
  for (size_t mask = 0; mask < t.size(); ++mask)
    t[mask] = (mask >= 64 && mask <= 95) ? kFrameBufferConfig8BitOnly : kFrameBufferConfigDefault;
  return t;
}
inline constexpr std::array<uint16_t, kFrameBufferConfigTableSize> kFrameBufferConfigTable =
    MakeFrameBufferConfigTable();

const uint16_t* FrameBufferConfigTable();  // the 256 words
// The configuration word of a user configuration mask (masks above 255 use
// their low byte's word).
uint16_t FrameBufferConfigWord(uint32_t userConfigurationMask);
// The resolution bit a mode of this size needs; 0 for a width the board refuses.
uint16_t ResolutionBitFor(uint32_t width, uint32_t height, uint32_t headCount);
// Whether a configuration word lets a mode of this size through.
bool ResolutionAllowed(uint16_t configWord, uint32_t width, uint32_t height, uint32_t headCount);
// Whether the user configuration mask offers this depth (8 bits always).
bool DepthAllowedByMask(uint32_t userConfigurationMask, uint32_t bitsPerPixel);

// ---------------------------------------------------------------------------
// Pixel-format words (BoardInfo words 18, 19, 20, 24, 26 and 29)

struct PixelFormatWords {
  uint32_t bytesPerPixel;   // word 18
  uint32_t interleave19;    // word 19
  uint32_t interleave20;    // word 20
  uint32_t pixelPipeWidth;  // word 24
  uint32_t strideSelector;  // word 26
  uint32_t screenStride;    // word 29, bytes
};

// The pixel-format words of a chip count (8, 24, anything else) and a depth
// (8, 12 or 16, anything else as 32 bits).
void SetPixelFormatFields(PixelFormatWords& words, uint32_t chipCount, uint32_t bitsPerPixel);

// ---------------------------------------------------------------------------
// Per-kind words of the mode set

// How the pixel class of a kind follows the chip count and the refresh.
enum class PixelClassRule : uint32_t {
  Zero,               // 0
  OneWith24Chips,     // 1 with 24 chips, else 0
  By24ChipRefresh76,  // 24 chips: 2 below 76 Hz, else 1; otherwise 0
  By24ChipRefresh75,  // 24 chips: 2 above 75 Hz, else 3; otherwise 3
  ThreeFrom24Else2,   // 3 with 24 or more chips, else 2
  ThreeWith24Else0,   // 3 with exactly 24 chips, else 0
  Three,              // 3
};

constexpr uint32_t LAYOUT_KIND_ONE_HEAD = 0;
constexpr uint32_t LAYOUT_KIND_TWO_HEADS = 3;

struct ModeKindWords {
  uint32_t modeKind;
  uint32_t timingWidth;   // one head's timing (BoardInfo word 30)
  uint32_t timingHeight;  // word 31
  bool setsWord44;
  uint32_t word44;  // per-kind constant
  bool setsDacSignature;
  uint32_t dacSignature;  // word 47
  uint32_t layoutKind;    // word 32
  PixelClassRule pixelClass;
  bool sixteenChipsOn24;  // a 24-chip board lays the mode out on 16 chips
};

constexpr size_t kModeKindCount = 10;
inline constexpr ModeKindWords kModeKindTable[kModeKindCount] = {
    {MODE_KIND_1920X1200, 1920, 1200, true, 0, false, 0, LAYOUT_KIND_ONE_HEAD, PixelClassRule::Zero, false},
    {MODE_KIND_1600X1200, 1600, 1200, true, 0, false, 0, LAYOUT_KIND_ONE_HEAD, PixelClassRule::OneWith24Chips, false},
    {MODE_KIND_1280X1024, 1280, 1024, true, 50824, true, 0x330DCDF0, LAYOUT_KIND_ONE_HEAD,
     PixelClassRule::OneWith24Chips, false},
    {MODE_KIND_1024X768, 1024, 768, true, 40576, true, 0x2D03752D, LAYOUT_KIND_ONE_HEAD,
     PixelClassRule::By24ChipRefresh76, false},
    {MODE_KIND_800X600, 800, 600, true, 50270, true, 0x29AEECED, LAYOUT_KIND_ONE_HEAD,
     PixelClassRule::By24ChipRefresh75, true},
    {MODE_KIND_640X480, 640, 480, true, 21818, true, 0x0F84E654, LAYOUT_KIND_ONE_HEAD, PixelClassRule::ThreeFrom24Else2,
     true},
    {MODE_KIND_DUAL_2560X1024, 1280, 1024, true, 50824, true, 0x330DCDF0, LAYOUT_KIND_TWO_HEADS,
     PixelClassRule::ThreeWith24Else0, false},
    {MODE_KIND_DUAL_2048X768, 1024, 768, true, 40576, true, 0x2D03752D, LAYOUT_KIND_TWO_HEADS,
     PixelClassRule::ThreeWith24Else0, false},
    {MODE_KIND_DUAL_1600X600, 800, 600, true, 50270, true, 0x29AEECED, LAYOUT_KIND_TWO_HEADS, PixelClassRule::Three,
     true},
    {MODE_KIND_DUAL_1280X480, 640, 480, true, 21818, true, 0x0F84E654, LAYOUT_KIND_TWO_HEADS,
     PixelClassRule::ThreeFrom24Else2, true},
};

// Any kind not in the table: 1280x1024 timing, layout 0, class 0, words 44 and
// 47 unchanged.
inline constexpr ModeKindWords kModeKindFallback = {
    0, 1280, 1024, false, 0, false, 0, LAYOUT_KIND_ONE_HEAD, PixelClassRule::Zero, false};

// The table row of a kind; the fallback for any other kind.
const ModeKindWords& LookupModeKind(uint32_t modeKind);
// The pixel class of a row for the head's chip count (BoardInfo word 14 as the
// mode set's reset leaves it, before a 24-chip board drops to 16) and refresh.
uint32_t PixelClassFor(const ModeKindWords& row, uint32_t chipCount, uint32_t refreshRate);

// The per-kind words a mode set takes from its kind, resolved for one head and
// refresh.
struct ModeKindSetup {
  uint32_t timingWidth;
  uint32_t timingHeight;
  bool setsWord44;
  uint32_t word44;
  bool setsDacSignature;
  uint32_t dacSignature;
  uint32_t layoutKind;
  uint32_t pixelClass;
  bool layoutOn16Chips;  // words 14, 24, 20 and 19 become 16, 2, 8 and 4
};
ModeKindSetup ResolveModeKind(uint32_t modeKind, uint32_t chipCount, uint32_t refreshRate);

}  // namespace zelvac
