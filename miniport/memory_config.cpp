#include "miniport/board_discovery.h"
#include "miniport/board_services.h"
#include "miniport/mode_tables.h"
#include "miniport/registry_settings.h"

namespace zelvac {

namespace {

struct StrapChips {
  UCHAR chips;        // 0: the strap gives no count
  bool alternative;   // the alternative memory layout
};

constexpr StrapChips kStrapsVariant4[8] = {{12, false}, {16, false}, {8, false}, {24, false},
                                           {12, true},  {16, true},  {8, true},  {24, true}};
constexpr StrapChips kStrapsOther[8] = {{12, false}, {6, false}, {4, false}, {24, true},
                                        {0, false},  {0, false}, {0, false}, {0, false}};

constexpr ULONG FB_SPAN = 0x3000000;
constexpr ULONG FB_SIZE_12 = 0xF00000;   // 15 MB
constexpr ULONG FB_SIZE_16 = 0x1400000;  // 20 MB
constexpr ULONG FB_SIZE_24 = 0x1E00000;  // 30 MB
constexpr ULONG CHIPS_DEFAULT = 12;

}  // namespace

void ConfigureMemory(AdapterExtension* ext, ULONG head) {
  HeadExtension& h = Head(ext, head);
  const UCHAR strap = RegReadByte(h, REG_STRAPS) & STRAP_CHIPS_MASK;
  const StrapChips s = (h.boardInfo.boardVariant == 4 ? kStrapsVariant4 : kStrapsOther)[strap];
  h.boardInfo.memoryLayout = s.alternative ? MEMORY_LAYOUT_ALTERNATIVE : 0;

  ULONG chips = s.chips;
  ModeTableEntry* table;
  switch (chips) {
    case 12:
      h.frameBufferMemorySize = FB_SIZE_12;
      h.frameBufferSpan = FB_SPAN;
      table = ModeTable12Chips();
      break;
    case 16:
      h.frameBufferMemorySize = FB_SIZE_16;
      h.frameBufferSpan = FB_SPAN;
      table = ModeTable16Chips();
      break;
    case 24:
      h.frameBufferMemorySize = FB_SIZE_24;
      h.frameBufferSpan = FB_SPAN;
      table = ModeTable24Chips();
      break;
    default:
      h.frameBufferMemorySize = FB_SIZE_12;
      table = ModeTable12Chips();
      chips = CHIPS_DEFAULT;
      break;
  }
  if (ext->header.headCount > 1) table = ModeTableTwoHeads();
  h.modeTable = table;
  h.modeEntryCount = ModeTableLength(table);
  h.boardInfo.chipCount = chips;
  h.boardInfo.layoutChipCount = chips;
  h.chipCountCopy = chips;
  h.frameBufferConfigTable = FrameBufferConfigTable();

  PublishNumber(ext, u"HardwareInformation.MemorySize", h.frameBufferMemorySize);
  PublishString(ext, u"HardwareInformation.AdapterString", u"Brevik Tarrant TK");
  PublishNumber(ext, u"Num3DRamChips", s.chips ? s.chips : CHIPS_DEFAULT);
}

}  // namespace zelvac
