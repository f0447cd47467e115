// The hardware of one head: the board variant, the straps, the set-up of the
// head's registers and the detection of texture memory.
#include "miniport/board_discovery.h"
#include "miniport/board_services.h"
#include "miniport/dma_memory.h"
#include "miniport/mode_set.h"
#include "miniport/registry_settings.h"
#include "miniport/rgb640.h"

namespace zelvac {

namespace {

// Resets a head's engines, identifies its board and chip revision, sets up the RGB640 and the
// command buffer, and measures texture memory by writing and reading back markers. Register access
// needs the head's apertures mapped first. Straps are read before the main set-up, which repeats
// the board detection after its own resets, and texture probing comes last. Results are left in
// the head's fields for the adapter search and mode setting to use.
bool IsBootVga(const HeadExtension& h) { return ClassCode(h) == PCI_CLASS_VGA && IoDecodeEnabled(h); }

// One set bit within the mask is enough to select the strapped value.
ULONG NativeControlFromStraps(const HeadExtension& h) {
  return (RegReadByte(h, REG_STRAPS) & STRAP_NATIVE_MASK) ? NATIVE_CONTROL_STRAPPED : NATIVE_CONTROL_UNSTRAPPED;
}

}  // namespace

// Holds the timing reset at 0 for 10 ms and waits 200 ms after release before reading the
// identifier. An identifier that is not listed counts as variant 3. The timing routine is chosen
// here, so mode setting depends on this having run.
void DetectBoardVariant(AdapterExtension* ext, ULONG head) {
  HeadExtension& h = Head(ext, head);
  TurnVgaScreenOff(h);
  WriteTimingRegByte(h, REG_TIMING_RESET, 0);
  DelayHundredNanoseconds(WAIT_10MS);
  WriteTimingRegByte(h, REG_TIMING_RESET, 1);
  DelayHundredNanoseconds(WAIT_200MS);
  UCHAR id = RegReadByte(h, REG_BOARD_ID);
  ULONG variant;
  switch (id) {
    case BOARD_ID_VARIANT1: variant = 1; break;
    case BOARD_ID_VARIANT2: variant = 2; break;
    case BOARD_ID_VARIANT4: variant = 4; break;
    default: variant = 3; break;
  }
  h.boardInfo.boardVariant = variant;
  h.setTiming = SetTimingRoutineFor(variant);
  PublishString(ext, u"HardwareInformation.DacType", u"IBM 640");
}

void ReadBoardStraps(AdapterExtension* ext, ULONG head) {
  HeadExtension& h = Head(ext, head);
  if (h.boardClass != BOARD_CLASS_ACCEPTED) return;
  h.vgaControlValue = 0;
  // Slot 0 takes the strapped value without reading the straps, and InitHeadHardware makes the
  // same distinction.
  if (h.slot == 0) {
    h.nativeControlValue = NATIVE_CONTROL_STRAPPED;
    return;
  }
  DetectBoardVariant(ext, head);
  TurnVgaScreenOff(h);
  h.nativeControlValue = NativeControlFromStraps(h);
}

void InitHeadHardware(AdapterExtension* ext, ULONG head) {
  HeadExtension& h = Head(ext, head);
  InitWcPool(h.wcPool);

  // A head that is the active boot VGA skips this first reset and gets only the one below.
  if (!IsBootVga(h)) {
    RegWrite(h, REG_ENGINE_CONTROL_41C, 0);
    DelayHundredNanoseconds(WAIT_200MS);
    RegWrite(h, REG_ENGINE_CONTROL_41C, ENGINE_ALL_ONES);
    DelayHundredNanoseconds(WAIT_200MS);
    RegWrite(h, REG_ENGINE_430, ENGINE_430_INIT);
  }
  RegWrite(h, REG_ENGINE_424, 0);
  RegWrite(h, REG_ENGINE_CONTROL_41C, 0);
  DelayHundredNanoseconds(WAIT_200MS);
  RegWrite(h, REG_ENGINE_CONTROL_41C, ENGINE_ALL_ONES);
  DelayHundredNanoseconds(WAIT_200MS);
  // The reset is a pulse with a 200 ms wait after each edge, and the command registers are cleared
  // only once it is over.
  RegWrite(h, REG_CMD_RESET, 1);
  DelayHundredNanoseconds(WAIT_200MS);
  RegWrite(h, REG_CMD_RESET, 0);
  DelayHundredNanoseconds(WAIT_200MS);
  for (ULONG r = REG_CMD_FIRST; r <= REG_CMD_LAST; r += 4) RegWrite(h, r, 0);

  if (h.deviceId == DEVICE_M2100) {
    // The scratch register answers only on a working revision-1 chip; a chip
    // that fails it is taken as revision 0 and refused.
    RegWrite(h, REG_SCRATCH, SCRATCH_PATTERN);
    // A write of another register comes between pattern and readback, so the answer has to come
    // from the scratch register and not from the value last on the bus.
    RegWrite(h, REG_SCRATCH_TEST_610, SCRATCH_DISTURB);
    ULONG revision = RegRead(h, REG_SCRATCH) == SCRATCH_PATTERN ? 1 : 0;
    if (revision) RegWrite(h, REG_SCRATCH, 0);
    // Only the low byte is replaced: 0x03000005 becomes 0x03000001 on a passing chip. BringUpHead
    // reads this byte to decide whether to go on.
    h.revisionAndClass = (h.revisionAndClass & ~0xFFu) | revision;
    h.boardInfo.revisionId = revision;
  }

  RegWrite(h, REG_ENGINE_42C, ENGINE_42C_INIT);

  if (h.slot != 0) {
    DetectBoardVariant(ext, head);
    TurnVgaScreenOff(h);
    RegWrite(h, REG_BOARD_CONTROL, NativeControlFromStraps(h));
  } else {
    RegWrite(h, REG_BOARD_CONTROL, NATIVE_CONTROL_STRAPPED);
  }

  DelayHundredNanoseconds(WAIT_200MS);
  Rgb640SetClockControl(RegisterFile(h));
  DetectBoardVariant(ext, head);
  Rgb640Initialize(RegisterFile(h), h);

  ULONG control = RegRead(h, REG_BOARD_CONTROL);
  // Reads the register back first, so the bits set from the straps survive while bit 14 is cleared
  // and bit 10 set.
  RegWrite(h, REG_BOARD_CONTROL, (control & ~BOARD_CONTROL_BIT14) | BOARD_CONTROL_BIT10);

  // A failed allocation does not stop the set-up; the null write pointer records that there is no
  // command buffer.
  if (AllocCommandBuffer(h, &h.commandBuffer, TRUE)) {
    RegWrite(h, REG_CMD_BUFFER_ADDRESS, h.commandBuffer.physicalAddress);
    RegWrite(h, REG_CMD_BUFFER_CONTROL, CMD_BUFFER_CONTROL_VALUE);
    auto* words = static_cast<volatile ULONG*>(h.commandBuffer.address);
    words[0] = COMMAND_LOCK_FREE;
    // Word 0 is the lock, so commands start at word 1, which is zeroed as well.
    h.commandWritePointer = const_cast<PULONG>(words + 1);
    *h.commandWritePointer = 0;
  } else {
    h.commandWritePointer = nullptr;
  }
}

void DetectTextureMemory(AdapterExtension* ext, ULONG head) {
  HeadExtension& h = Head(ext, head);
  const bool m1200 = h.deviceId == DEVICE_M1200_A || h.deviceId == DEVICE_M1200_B;
  if (!m1200 && h.deviceId != DEVICE_M2100) return;
  PUCHAR window = h.apertures[AP_ENTRY_TEXTURE].kernelAddress;
  // Without a mapped window the texture fields keep their earlier values and no size is published.
  if (!window) return;
  auto write = [&](ULONG off, ULONG v) { VideoPortWriteRegisterUlong(reinterpret_cast<PULONG>(window + off), v); };
  auto read = [&](ULONG off) { return VideoPortReadRegisterUlong(reinterpret_cast<PULONG>(window + off)); };

  struct Probe {
    ULONG offset;
    ULONG size;
  };
  // Ordered from the largest size down, because the first offset that holds its marker decides. A
  // marker kept at 0x1001000 after 0x2000 failed means 16 MB.
  static constexpr Probe kProbes[] = {{0x2000, 32u << 20}, {0x1001000, 16u << 20}, {0x1000, 8u << 20}, {0, 4u << 20}};

  ULONG saved0 = 0, saved4 = 0;
  if (m1200) {
    write(0x2000, TEXTURE_PROBE_MARKER);
    // These two words are overwritten by the probing, so on the M1200 they are saved here and
    // written back at the end.
    saved0 = read(0);
    saved4 = read(4);
  }
  ULONG size = 0;
  for (const Probe& p : kProbes) {
    write(p.offset, TEXTURE_PROBE_MARKER);
    // Puts a different value on the bus before the readback, so a marker merely left over there is
    // not taken for memory.
    write(4, 0);
    if (read(p.offset) == TEXTURE_PROBE_MARKER) {
      size = p.size;
      break;
    }
  }
  if (m1200) {
    write(0, saved0);
    write(4, saved4);
  }
  // Published in megabytes: 16 << 20 becomes 16, and 0 when no probe held.
  PublishNumber(ext, u"TextureMemoryMegs", size >> 20);
  h.textureMemorySize = size;
  // The window length is fixed and does not follow the size found.
  h.textureWindowLength = TEXTURE_WINDOW_LENGTH;
  h.apertures[AP_ENTRY_TEXTURE].length = TEXTURE_WINDOW_LENGTH;
}

}  // namespace zelvac
