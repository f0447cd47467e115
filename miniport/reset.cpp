// HwVidResetHw: the head back to VGA with its palette, after the command lock.
#include "miniport/board_discovery.h"
#include "miniport/board_services.h"
#include "miniport/dma_memory.h"
#include "miniport/rgb640.h"
#include "miniport/zelvac.h"

namespace zelvac {

namespace {
constexpr UCHAR kVgaPalette[15][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x8F}, {0x00, 0x8F, 0x00}, {0x00, 0x8F, 0x8F}, {0x8F, 0x00, 0x00},
    {0x8F, 0x00, 0x8F}, {0x8F, 0x8F, 0x00}, {0x8F, 0x8F, 0x8F}, {0x82, 0x82, 0x82}, {0x00, 0x00, 0xFF},
    {0x00, 0xFF, 0x00}, {0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0x00}, {0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00},
};

void LoadVgaPalette(HeadExtension& h) {
  PUCHAR r = RegisterFile(h);
  VideoPortWriteRegisterUchar(r + h.dacRegisterOffsets[0] + h.perDacOffsets[h.dacSelect & 1], 0);
  for (const auto& c : kVgaPalette)
    for (UCHAR component : c) VideoPortWriteRegisterUchar(r + REG_PALETTE_DATA, component);
}

// Takes the command lock for the reset; a holder that never lets go is
// overridden after the bounded wait.
void TakeCommandLock(HeadExtension& h) {
  auto* lock = static_cast<volatile ULONG*>(h.commandBuffer.address);
  for (ULONG n = 0; n < BOARD_POLL_LIMIT && *lock == COMMAND_LOCK_HELD; ++n) {}
  *lock = COMMAND_LOCK_HELD;
}
}  // namespace

BOOLEAN HwVidResetHw(PVOID hwDeviceExtension, ULONG, ULONG) {
  auto* ext = static_cast<AdapterExtension*>(hwDeviceExtension);
  DelayHundredNanoseconds(DELAY_ENTER_RESET_MODE);
  BOOLEAN result = FALSE;
  for (ULONG i = 0; i < ext->header.headCount && i < MAX_HEADS; ++i) {
    HeadExtension& h = Head(ext, i);
    if (h.commandBuffer.address) TakeCommandLock(h);
    if (h.commandWritePointer) *static_cast<volatile ULONG*>(h.commandWritePointer) = COMMAND_SHUTDOWN;
    h.resetFlag = 1;
    if (h.decodeState == DECODE_NATIVE && RegisterFile(h)) {
      LoadVgaPalette(h);
      result = SetDisplayEnable(ext, i, 0);
    }
  }
  return result;
}

}  // namespace zelvac
