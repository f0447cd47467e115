#include "miniport/board_discovery.h"
#include "miniport/driver_attributes.h"
#include "miniport/mode_tables.h"
#include "miniport/registry_settings.h"

namespace zelvac {

// The settings half of a mode-list build: the kept bits survive, every other
// registry bit follows the current values, and the per-mode bits follow the
// chip count and the user configuration mask. Each entry gets its index.
void BuildModeList(AdapterExtension* ext, ULONG head) {
  HeadExtension& h = Head(ext, head);
  h.attributeFlags &= ATTR_KEEP_MASK;
  ReadRegistryParameters(ext, head);
  const ULONG chips = h.boardInfo.chipCount;
  if (chips == 12 || chips == 16 || chips == 24) {
    h.attributeFlags |= ATTR_3DRAM_BOARD;
    const ULONG mask = h.UserConfigurationMask;
    if (mask & UCM_OVERLAY4) h.attributeFlags |= ATTR_OVERLAY4;
    if (mask & UCM_DOUBLE_BUFFER) h.attributeFlags |= ATTR_DOUBLE_BUFFER;
    if (mask & UCM_ALPHA) h.attributeFlags |= ATTR_ALPHA;
    if (mask & UCM_STENCIL) h.attributeFlags |= ATTR_STENCIL;
  }
  ULONG valid = 0;
  for (ULONG i = 0; h.modeTable && h.modeTable[i].bitsPerPixel != 0; ++i) {
    h.modeTable[i].index = i;
    if (h.modeTable[i].valid) ++valid;
  }
  h.validModeCount = valid;
  h.modeEntryCount = ModeTableLength(h.modeTable);
}

}  // namespace zelvac
