// The monitor filter of the mode list.
#include "miniport/monitor_table.h"

namespace zelvac {

namespace {
constexpr bool EveryRowFits() {
  for (const MonitorRow& row : MonitorTable)
    if (row.entryCount > kMonitorRowEntries) return false;
  return MonitorTable[kMonitorDdcCapableRow].entryCount == 0;
}
static_assert(EveryRowFits());
}  // namespace

bool MonitorFilterApplies(uint32_t oemId, uint32_t chipCount) {
  return oemId == kMonitorSelectionOemId && chipCount == 12;
}

bool MonitorFilterKeeps(uint32_t monitorIndex, uint32_t bitsPerPixel, uint32_t width, uint32_t height,
                        uint32_t refreshRate) {
  if (bitsPerPixel != 32) return false;
  if (monitorIndex > kMonitorLastModelRow) return true;
  return MonitorRowListsMode(MonitorTable[monitorIndex], width, height, bitsPerPixel, refreshRate);
}

}  // namespace zelvac
