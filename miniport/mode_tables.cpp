// Mode tables, templates, frame-buffer configuration and per-kind words.
#include "miniport/mode_tables.h"

#include <algorithm>
#include <iterator>

namespace zelvac {

namespace {

struct ModeTableSourceRow {
  const ModeTableEntry* entries;
  size_t count;
};

constexpr ModeTableSourceRow kModeTableSources[kModeTableKindCount] = {
    {kModeTable12Chip, kModeTable12ChipEntries},
    {kModeTable16Chip, kModeTable16ChipEntries},
    {kModeTable24Chip, kModeTable24ChipEntries},
    {kModeTableTwoHead, kModeTableTwoHeadEntries},
};

// Each shipped table ends with its ending entry and nowhere before it.
constexpr bool EndsWhereCounted(const ModeTableEntry* t, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (t[i].bitsPerPixel == 0) return false;
  return t[count].bitsPerPixel == 0;
}
static_assert(EndsWhereCounted(kModeTable12Chip, kModeTable12ChipEntries));
static_assert(EndsWhereCounted(kModeTable16Chip, kModeTable16ChipEntries));
static_assert(EndsWhereCounted(kModeTable24Chip, kModeTable24ChipEntries));
static_assert(EndsWhereCounted(kModeTableTwoHead, kModeTableTwoHeadEntries));

}  // namespace

ModeTableKind ModeTableKindFor(uint32_t chipCount, uint32_t headCount) {
  if (headCount >= 2) return ModeTableKind::TwoHead;
  if (chipCount == 16) return ModeTableKind::Chips16;
  if (chipCount == 24) return ModeTableKind::Chips24;
  return ModeTableKind::Chips12;
}

const ModeTableEntry* ModeTableSource(ModeTableKind kind) {
  return kModeTableSources[static_cast<size_t>(kind)].entries;
}

size_t ModeTableEntryCount(ModeTableKind kind) { return kModeTableSources[static_cast<size_t>(kind)].count; }

VIDEO_MODE_INFORMATION* FindModeTemplate(VIDEO_MODE_INFORMATION* records, size_t count, uint32_t bitsPerPixel,
                                         uint32_t width, uint32_t height) {
  for (size_t i = 0; i < count; ++i) {
    VIDEO_MODE_INFORMATION& r = records[i];
    if (r.BitsPerPlane == bitsPerPixel && r.VisScreenWidth == width && r.VisScreenHeight == height) return &r;
  }
  return nullptr;
}

void InitializeModeTableSet(ModeTableSet& set) {
  std::copy(std::begin(kModeTable12Chip), std::end(kModeTable12Chip), set.chips12);
  std::copy(std::begin(kModeTable16Chip), std::end(kModeTable16Chip), set.chips16);
  std::copy(std::begin(kModeTable24Chip), std::end(kModeTable24Chip), set.chips24);
  std::copy(std::begin(kModeTableTwoHead), std::end(kModeTableTwoHead), set.twoHead);
  std::copy(std::begin(kOneHeadModeRecords), std::end(kOneHeadModeRecords), set.oneHeadRecords);
  std::copy(std::begin(kTwoHeadModeRecords), std::end(kTwoHeadModeRecords), set.twoHeadRecords);
}

ModeTableEntry* ModeTableIn(ModeTableSet& set, ModeTableKind kind) {
  switch (kind) {
    case ModeTableKind::Chips16: return set.chips16;
    case ModeTableKind::Chips24: return set.chips24;
    case ModeTableKind::TwoHead: return set.twoHead;
    case ModeTableKind::Chips12: break;
  }
  return set.chips12;
}

VIDEO_MODE_INFORMATION* ModeTemplatesIn(ModeTableSet& set, uint32_t headCount, size_t* count) {
  if (headCount >= 2) {
    if (count) *count = kTwoHeadModeRecordCount;
    return set.twoHeadRecords;
  }
  if (count) *count = kOneHeadModeRecordCount;
  return set.oneHeadRecords;
}

ModeTableSet& DriverModeTables() {
  static ModeTableSet set = [] {
    ModeTableSet s;
    InitializeModeTableSet(s);
    return s;
  }();
  return set;
}

void ResetDriverModeTables() { InitializeModeTableSet(DriverModeTables()); }

ModeTableEntry* ModeTable12Chips() { return DriverModeTables().chips12; }
ModeTableEntry* ModeTable16Chips() { return DriverModeTables().chips16; }
ModeTableEntry* ModeTable24Chips() { return DriverModeTables().chips24; }
ModeTableEntry* ModeTableTwoHeads() { return DriverModeTables().twoHead; }

uint32_t ModeTableLength(const ModeTableEntry* table) {
  uint32_t n = 0;
  while (table && table[n].bitsPerPixel != 0) ++n;
  return n;
}

const uint16_t* FrameBufferConfigTable() { return kFrameBufferConfigTable.data(); }

uint16_t FrameBufferConfigWord(uint32_t userConfigurationMask) {
  return kFrameBufferConfigTable[userConfigurationMask & (kFrameBufferConfigTableSize - 1)];
}

uint16_t ResolutionBitFor(uint32_t width, uint32_t height, uint32_t headCount) {
  switch (width) {
    case 640:
    case 720: return FBCFG_RES_640;
    case 800: return FBCFG_RES_800;
    case 1024:
    case 2046: return FBCFG_RES_1024;
    case 2048: return headCount >= 2 ? FBCFG_RES_1024 : 0;
    case 1280:
      if (height == 480) return FBCFG_RES_640;
      if (height == 1024) return FBCFG_RES_1280;
      return 0;
    case 1600: return height == 1024 ? FBCFG_RES_1280 : FBCFG_RES_800;
    case 1304:
    case 1920:
    case 2560:
    case 5120: return FBCFG_RES_1280;
    default: return 0;
  }
}

bool ResolutionAllowed(uint16_t configWord, uint32_t width, uint32_t height, uint32_t headCount) {
  return (configWord & ResolutionBitFor(width, height, headCount)) != 0;
}

bool DepthAllowedByMask(uint32_t userConfigurationMask, uint32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 8: return true;
    case 12:
    case 16: return (userConfigurationMask & (UCM_16BIT_MODES | UCM_32BIT_MODES)) != 0;
    case 32: return (userConfigurationMask & UCM_32BIT_MODES) != 0;
    default: return false;
  }
}

void SetPixelFormatFields(PixelFormatWords& words, uint32_t chipCount, uint32_t bitsPerPixel) {
  switch (chipCount) {
    case 8:
      words.interleave20 = 4;
      words.pixelPipeWidth = 1;
      words.interleave19 = 2;
      break;
    case 24:
      words.interleave20 = 16;
      words.pixelPipeWidth = 3;
      words.interleave19 = 8;
      break;
    default:
      words.interleave20 = 8;
      words.pixelPipeWidth = 2;
      words.interleave19 = 4;
      break;
  }
  switch (bitsPerPixel) {
    case 8:
      words.bytesPerPixel = 1;
      words.screenStride = 2048;
      words.strideSelector = 2;
      break;
    case 12:
    case 16:
      words.bytesPerPixel = 2;
      words.screenStride = 4096;
      words.strideSelector = 1;
      break;
    default:
      words.bytesPerPixel = 4;
      words.screenStride = 8192;
      words.strideSelector = 0;
      break;
  }
}

const ModeKindWords& LookupModeKind(uint32_t modeKind) {
  for (const ModeKindWords& row : kModeKindTable)
    if (row.modeKind == modeKind) return row;
  return kModeKindFallback;
}

uint32_t PixelClassFor(const ModeKindWords& row, uint32_t chipCount, uint32_t refreshRate) {
  switch (row.pixelClass) {
    case PixelClassRule::Zero: return 0;
    case PixelClassRule::OneWith24Chips: return chipCount == 24 ? 1 : 0;
    case PixelClassRule::By24ChipRefresh76:
      if (chipCount != 24) return 0;
      return refreshRate < 76 ? 2 : 1;
    case PixelClassRule::By24ChipRefresh75:
      if (chipCount != 24) return 3;
      return refreshRate > 75 ? 2 : 3;
    case PixelClassRule::ThreeFrom24Else2: return chipCount >= 24 ? 3 : 2;
    case PixelClassRule::ThreeWith24Else0: return chipCount == 24 ? 3 : 0;
    case PixelClassRule::Three: return 3;
  }
  return 0;
}

ModeKindSetup ResolveModeKind(uint32_t modeKind, uint32_t chipCount, uint32_t refreshRate) {
  const ModeKindWords& row = LookupModeKind(modeKind);
  ModeKindSetup s{};
  s.timingWidth = row.timingWidth;
  s.timingHeight = row.timingHeight;
  s.setsWord44 = row.setsWord44;
  s.word44 = row.word44;
  s.setsDacSignature = row.setsDacSignature;
  s.dacSignature = row.dacSignature;
  s.layoutKind = row.layoutKind;
  s.pixelClass = PixelClassFor(row, chipCount, refreshRate);
  s.layoutOn16Chips = row.sixteenChipsOn24 && chipCount == 24;
  return s;
}

}  // namespace zelvac
