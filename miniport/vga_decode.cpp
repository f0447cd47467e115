// The VGA decode of a head and its hand-over to native operation, and the
// display enable.
#include "miniport/board_discovery.h"
#include "miniport/board_services.h"
#include "miniport/rgb640.h"

namespace zelvac {

namespace {
// Moves a head between VGA decode and native operation by writing VGA ports, the indexed board
// port pair, board registers and the PCI command word in a fixed order, with waits between steps.
// SetDisplayEnable turns its flag into a mode for SetVgaDecode, which compares it with the head's
// decodeState and takes one of four paths, by direction and by whether I/O decode is on. Heads of
// another class code only have the new state recorded. The native path keeps the misc output value
// in savedMiscOutput for the way back, so the hand-over has to come first.
PUCHAR PortAddress(const HeadExtension& h, ULONG port) {
  return reinterpret_cast<PUCHAR>(reinterpret_cast<ULONG_PTR>(h.portBase) + port);
}
PULONG BoardPort(const HeadExtension& h, ULONG offset) {
  return reinterpret_cast<PULONG>(static_cast<ULONG_PTR>(h.boardPortBase + offset));
}
// The index port selects the register that the data port then reaches, so no other sequencer
// access may come between the two steps.
UCHAR ReadSequencer(const HeadExtension& h, UCHAR index) {
  VgaWrite(h, VGA_SEQ_INDEX, index);
  return VgaRead(h, VGA_SEQ_DATA);
}
void WriteSequencer(const HeadExtension& h, UCHAR index, UCHAR value) {
  VgaWrite(h, VGA_SEQ_INDEX, index);
  VgaWrite(h, VGA_SEQ_DATA, value);
}
// The shadow takes the clocking value as read, before the screen-off bit is added. A second call
// in a row reads the bit already set, so the shadow then holds it too.
void ScreenOffOnce(HeadExtension& h) {
  h.sequencerShadow = ReadSequencer(h, VGA_SEQ_CLOCKING);
  WriteSequencer(h, VGA_SEQ_CLOCKING, static_cast<UCHAR>(h.sequencerShadow | VGA_SEQ_SCREEN_OFF));
  DelayHundredNanoseconds(WAIT_200MS);
}
void WriteCommandWord(AdapterExtension* ext, HeadExtension& h, USHORT word) {
  if (h.setBusData) h.setBusData(ext, &h, h.slot, &word, PCI_OFFSET_COMMAND, sizeof(word));
}
}  // namespace

UCHAR VgaRead(const HeadExtension& h, ULONG port) { return VideoPortReadPortUchar(PortAddress(h, port)); }
void VgaWrite(const HeadExtension& h, ULONG port, UCHAR value) { VideoPortWritePortUchar(PortAddress(h, port), value); }

void TurnVgaScreenOff(HeadExtension& h) {
  if (!IoDecodeEnabled(h)) return;
  ScreenOffOnce(h);
}

// Selects the window register, writes the base, then sets the index back to 0 so that a later data
// write does not land in the window register.
void SetVgaWindowBase(HeadExtension& h, ULONG base) {
  VideoPortWritePortUlong(BoardPort(h, 0), BOARD_INDEX_VGA_WINDOW);
  DelayHundredNanoseconds(WAIT_10MS);
  VideoPortWritePortUlong(BoardPort(h, BOARD_DATA_PORT_OFFSET), base);
  DelayHundredNanoseconds(WAIT_10MS);
  VideoPortWritePortUlong(BoardPort(h, 0), 0);
  DelayHundredNanoseconds(WAIT_10MS);
}

// A switch to the mode the head is already in does nothing: a second
// hand-over would save the VGA state of a screen that is already native.
BOOLEAN SetVgaDecode(AdapterExtension* ext, ULONG head, ULONG mode) {
  HeadExtension& h = Head(ext, head);
  if (h.decodeState == mode) return TRUE;
  if (ClassCode(h) == PCI_CLASS_VGA) {
    const bool io = IoDecodeEnabled(h);
    PUCHAR ap1 = RegisterFile(h);
    if (mode == DECODE_NATIVE && io) {
      ScreenOffOnce(h);
      ScreenOffOnce(h);
      WriteSequencer(h, VGA_SEQ_RESET, VGA_SEQ_SYNC_RESET);
      DelayHundredNanoseconds(WAIT_200MS);
      h.savedMiscOutput = VgaRead(h, VGA_MISC_READ);
      VgaWrite(h, VGA_MISC_WRITE, VGA_MISC_HANDOVER);
      DelayHundredNanoseconds(WAIT_200MS);
      SetVgaWindowBase(h, VGA_WINDOW_NATIVE);
      DelayHundredNanoseconds(WAIT_10MS);
      RegWrite(h, REG_BOARD_CONTROL, h.nativeControlValue);
      Rgb640SetVgaMode(ap1, false);
    } else if (mode == DECODE_NATIVE) {
      WriteCommandWord(ext, h, PCI_CMD_NATIVE);
    } else if (io) {
      Rgb640SetVgaMode(ap1, true);
      WriteTimingRegByte(h, REG_TIMING_A9, 0);
      RegWrite(h, REG_BOARD_CONTROL, h.vgaControlValue);
      DelayHundredNanoseconds(WAIT_10MS);
      SetVgaWindowBase(h, VGA_WINDOW_VGA);
      DelayHundredNanoseconds(WAIT_10MS);
      WriteSequencer(h, VGA_SEQ_RESET, VGA_SEQ_RUN);
      VgaWrite(h, VGA_MISC_WRITE, VGA_MISC_HANDOVER);
      // Comes after the hand-over value so that the saved setting is the one that stays.
      VgaWrite(h, VGA_MISC_WRITE, static_cast<UCHAR>(h.savedMiscOutput));
      h.sequencerShadow = ReadSequencer(h, VGA_SEQ_CLOCKING);
      WriteSequencer(h, VGA_SEQ_CLOCKING, static_cast<UCHAR>(h.sequencerShadow & ~VGA_SEQ_SCREEN_OFF));
      DelayHundredNanoseconds(WAIT_200MS);
    } else {
      // The whole command word as the scan left it.
      WriteCommandWord(ext, h, static_cast<USHORT>(h.command));
    }
  }
  // Also reached for heads that are not of the VGA class, so a repeated request returns early for
  // them as well.
  h.decodeState = mode;
  return TRUE;
}

BOOLEAN SetDisplayEnable(AdapterExtension* ext, ULONG head, ULONG enable) {
  return SetVgaDecode(ext, head, enable ? DECODE_NATIVE : DECODE_VGA);
}

}  // namespace zelvac
