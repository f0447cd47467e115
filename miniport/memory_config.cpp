// The memory configuration of a head from its straps and settings.
#include "miniport/board_discovery.h"
#include "miniport/board_services.h"
#include "miniport/memory_straps.h"
#include "miniport/mode_tables.h"
#include "miniport/registry_settings.h"

namespace zelvac {

// Turns a head's strap byte into its chip count, frame-buffer sizes and mode table, then publishes
// the results. The board variant and head count must be known beforehand, since they pick the
// strap table and the mode table.
void ConfigureMemory(AdapterExtension* ext, ULONG head) {
  HeadExtension& h = Head(ext, head);
  const MemoryStraps s = DecodeMemoryStraps(h.boardInfo.boardVariant, RegReadByte(h, REG_STRAPS));
  h.boardInfo.memoryLayout = s.alternativeLayout ? MEMORY_LAYOUT_ALTERNATIVE : 0;

  const MemoryConfig m = MemoryConfigFor(s.chipCount);
  h.frameBufferMemorySize = m.frameBufferMemory;
  // A strap count such as 6 gives span 0, which leaves the head's earlier span in place.
  if (m.frameBufferSpan != 0) h.frameBufferSpan = m.frameBufferSpan;
  ModeTableEntry* table = ModeTableIn(DriverModeTables(), ModeTableKindFor(m.chipCount, ext->header.headCount));
  h.modeTable = table;
  h.modeEntryCount = ModeTableLength(table);
  h.boardInfo.chipCount = m.chipCount;
  h.boardInfo.layoutChipCount = m.chipCount;
  h.chipCountCopy = m.chipCount;
  h.frameBufferConfigTable = FrameBufferConfigTable();

  PublishNumber(ext, u"HardwareInformation.MemorySize", h.frameBufferMemorySize);
  PublishString(ext, u"HardwareInformation.AdapterString", u"Brevik Tarrant TK");
  // Takes the raw strap count: 6 is published as 6 although the head records 12.
  PublishNumber(ext, u"Num3DRamChips", Num3DRamChipsValue(s.chipCount));
}

}  // namespace zelvac
