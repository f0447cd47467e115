// The HAL's bus-data access as a kernel driver sees it.
#include "hal/hal.h"

#include "board/board.h"
#include "hal/hal_state.h"
#include "machine/machine.h"

namespace {

// Serves the HAL's bus-data calls from the PCI configuration space of the current machine's board.
// Each call is refused with 0 bytes when a failure is set for it, when the bus type is not PCI
// configuration or when the buffer is null; otherwise the board's own count is returned. The calls
// without an offset run the same transfer from offset 0.
sim::Board& board() { return sim::Machine::current().part<sim::Board>(); }
// Callers put this test first in their condition, so it is asked on each call, even one whose
// arguments are then refused.
bool failing(sim::HalCall c) { return sim::Machine::current().part<sim::Hal>().faults().shouldFail(c); }

}  // namespace

ULONG HalGetBusDataByOffset(BUS_DATA_TYPE type, ULONG bus, ULONG slot, PVOID buffer, ULONG offset, ULONG length) {
  if (failing(sim::HalCall::HalGetBusDataByOffset) || type != PCIConfiguration || !buffer) return 0;
  return board().pci().getData(bus, slot, buffer, offset, length);
}

ULONG HalSetBusDataByOffset(BUS_DATA_TYPE type, ULONG bus, ULONG slot, PVOID buffer, ULONG offset, ULONG length) {
  if (failing(sim::HalCall::HalSetBusDataByOffset) || type != PCIConfiguration || !buffer) return 0;
  return board().pci().setData(bus, slot, buffer, offset, length);
}

ULONG HalGetBusData(BUS_DATA_TYPE type, ULONG bus, ULONG slot, PVOID buffer, ULONG length) {
  if (failing(sim::HalCall::HalGetBusData) || type != PCIConfiguration || !buffer) return 0;
  return board().pci().getData(bus, slot, buffer, 0, length);
}

ULONG HalSetBusData(BUS_DATA_TYPE type, ULONG bus, ULONG slot, PVOID buffer, ULONG length) {
  if (failing(sim::HalCall::HalSetBusData) || type != PCIConfiguration || !buffer) return 0;
  return board().pci().setData(bus, slot, buffer, 0, length);
}
