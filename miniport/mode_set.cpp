// The mode set of a head: the per-mode board configuration, the timing
// generator, the DAC set-up and the set-timing routines of the variants.
#include "miniport/mode_set.h"

#include <cstring>

#include "miniport/board_discovery.h"
#include "miniport/board_services.h"
#include "miniport/crtc_registers.h"
#include "miniport/driver_attributes.h"
#include "miniport/mode_set_words.h"
#include "miniport/mode_tables.h"
#include "miniport/rgb640.h"
#include "miniport/timing_table.h"

namespace zelvac {

namespace {

// Routine offsets.
constexpr ULONG OFFSET_ROUTINE_A = 5;
constexpr ULONG OFFSET_ROUTINE_B = 6;
constexpr ULONG OFFSET_ROUTINE_B_24 = 10;

// Board control register bits of the timing reset and of routine C.
constexpr ULONG BOARD_CONTROL_RESET_KEEP = 0xFDD;
constexpr ULONG BOARD_CONTROL_TIMING_HOLD = 0xF00;  // bits 8-11
constexpr ULONG BOARD_CONTROL_TIMING_RUN = 0x002;   // bit 1
// Keeps bits 0, 1, 4 and 5. Bit 2, the alternative bank bit, is dropped so that routine C decides
// it afresh.
constexpr ULONG BOARD_CONTROL_V4_KEEP = 0x33;

// Routine C's timing register 0x380A9 and sync-control bits.
constexpr UCHAR V4_A9_DOUBLE_BUFFER = 0x40;  // attribute bit 22 moved to bit 6
constexpr UCHAR V4_A9_SLOW = 0x01;
constexpr UCHAR V4_A9_MASK = 0x7F;
constexpr UCHAR V4_SYNC_LAYOUT16 = 0x28;
constexpr UCHAR V4_SYNC_LAYOUT32 = 0x10;

// Engine set-up registers.
constexpr ULONG REG_ENGINE_610 = 0x610;
constexpr ULONG REG_ENGINE_614 = 0x614;
constexpr ULONG REG_ENGINE_618 = 0x618;
constexpr ULONG REG_ENGINE_624 = 0x624;
constexpr ULONG REG_ENGINE_628 = 0x628;
constexpr ULONG REG_ENGINE_RECT = 0x62C;
constexpr ULONG REG_ENGINE_START = 0x64C;
constexpr ULONG ENGINE_CLEAR_START = 0x9040832;
constexpr ULONG ENGINE_FINAL_START = 0x10408B2;
constexpr ULONG ENGINE_BUSY_MASK = 0xEC000001;
// The busy mask plus bits 25 and 28, a stricter test used around the 3D-RAM control block load.
constexpr ULONG ENGINE_IDLE_MASK = 0xFE000001;

// The 3D-RAM control block in the frame-buffer window.
constexpr ULONG RAM_CONTROL_BLOCK = 0x3FE700;
constexpr ULONG RAM_CONTROL_SLOTS = 16;
constexpr ULONG FBC_RAM_CONTROL_KEEP = 0xFF0FFF;
constexpr ULONG FBC_RAM_CONTROL_SET = 0x500F000;

// LoadRamControlBlock leaves a slot holding this value unwritten.
constexpr ULONG kNoByte = ~0u;

// Polls the engine status until the masked bits read 0; false when it never does.
bool WaitEngine(const HeadExtension& h, ULONG mask) {
  // The poll is bounded so that a stuck engine cannot hang the mode set. The callers ignore the
  // result and carry on after a timeout.
  for (ULONG n = 0; n < BOARD_POLL_LIMIT; ++n)
    if ((RegRead(h, REG_ENGINE_STATUS) & mask) == 0) return true;
  return false;
}

// One engine pass over the screen: colour words, the rectangle inset by
// `inset` pixels, the start word, then a wait until the engine is done.
void EnginePass(const HeadExtension& h, ULONG colour, ULONG word628, ULONG inset, ULONG start) {
  const BoardInfo& bi = h.boardInfo;
  RegWrite(h, REG_ENGINE_610, colour);
  RegWrite(h, REG_ENGINE_614, colour);
  for (ULONG r = REG_ENGINE_618; r <= REG_ENGINE_624; r += 4) RegWrite(h, r, ENGINE_ALL_ONES);
  RegWrite(h, REG_ENGINE_628, word628);
  // Height goes in the upper half, width in the lower: 1280x1024 with inset 1 gives 0x03FF04FF.
  // The start word follows last, once the pass's other registers are loaded.
  RegWrite(h, REG_ENGINE_RECT, ((bi.timingHeight - inset) << 16) | (bi.timingWidth - inset));
  RegWrite(h, REG_ENGINE_START, start);
  WaitEngine(h, ENGINE_BUSY_MASK);
}

// The second pass covers a slightly smaller rectangle than the first when firstInset is 1:
// 1277x1021 against 1279x1023 on a 1280x1024 screen.
void ClearPasses(const HeadExtension& h, ULONG firstInset) {
  EnginePass(h, 0xFFFFFF, 0, firstInset, ENGINE_CLEAR_START);
  EnginePass(h, 0, 0x10001, 3, ENGINE_CLEAR_START);
}

// Loads the 3D-RAM control block through the frame-buffer window (slow clocks).
void LoadRamControlBlock(AdapterExtension* ext, ULONG head) {
  HeadExtension& h = Head(ext, head);
  // Remembers whether the window was already mapped, so that only a mapping made here is undone at
  // the end. If mapping fails the load is skipped and routine C continues without it.
  const bool wasMapped = h.apertures[AP_ENTRY_FB_WINDOW].kernelAddress != nullptr;
  if (!wasMapped && MapHeadApertures(ext, APERTURE_FB_WINDOW, head, 1) != NO_ERROR) return;
  PUCHAR window = h.apertures[AP_ENTRY_FB_WINDOW].kernelAddress;
  const ULONG block[RAM_CONTROL_SLOTS] = {
      0xFFFFFFFF, 0, 0,        0,          0x3030303, 0xA000000, 0,   kNoByte,
      0,          0, 0xFF0000, 0x33300000, kNoByte,   kNoByte,   256, h.boardInfo.layoutFlags0 == 16 ? 1u : 0u};
  WaitEngine(h, ENGINE_IDLE_MASK);
  const ULONG fbc = RegRead(h, REG_FRAME_BUFFER_CONFIG);
  // The window writes need a temporary configuration: bits 12-15 and 24-31 are replaced and the
  // rest kept, so 0x81001802 becomes 0x0500F802. The engine must be idle before this change and
  // again before the saved value returns.
  RegWrite(h, REG_FRAME_BUFFER_CONFIG, (fbc & FBC_RAM_CONTROL_KEEP) | FBC_RAM_CONTROL_SET);
  for (ULONG i = 0; i < RAM_CONTROL_SLOTS; ++i)
    if (block[i] != kNoByte)
      VideoPortWriteRegisterUlong(reinterpret_cast<PULONG>(window + RAM_CONTROL_BLOCK + 4 * i), block[i]);
  WaitEngine(h, ENGINE_IDLE_MASK);
  RegWrite(h, REG_FRAME_BUFFER_CONFIG, fbc);
  if (!wasMapped) UnmapHeadApertures(ext, APERTURE_FB_WINDOW, head, 1);
}

UCHAR SwapSyncBit(const HeadExtension& h) { return h.SwapSync == 0 ? TIMING_SYNC_SEPARATE : 0; }

}  // namespace

// Fills only the first two interleave words; SetCurrentMode derives the other three from the bank
// layout. BuildModeList also calls this for every matched entry, so these words need not describe
// the current mode until a mode set recomputes them.
void StorePixelFormat(BoardInfo& bi, const PixelFormatWords& w) {
  bi.bytesPerPixel = w.bytesPerPixel;
  bi.interleave[0] = w.interleave19;
  bi.interleave[1] = w.interleave20;
  bi.pixelPipeWidth = w.pixelPipeWidth;
  bi.strideSelector = w.strideSelector;
  bi.screenStride = w.screenStride;
}

void PulseTimingReset(HeadExtension& h) {
  // The keep mask clears bit 1, which holds the generator during the first write, and bit 5. A
  // register value of 0x33 is thus written as 0xF11, then 10 ms later as 0xF13.
  const ULONG keep = RegRead(h, REG_BOARD_CONTROL) & BOARD_CONTROL_RESET_KEEP;
  RegWrite(h, REG_BOARD_CONTROL, keep | BOARD_CONTROL_TIMING_HOLD);
  DelayHundredNanoseconds(WAIT_10MS);
  RegWrite(h, REG_BOARD_CONTROL, keep | BOARD_CONTROL_TIMING_HOLD | BOARD_CONTROL_TIMING_RUN);
}

void ToggleOnVsync(HeadExtension& h, BOOLEAN set) {
  WaitVerticalSync(h);
  // Starts from the shadow copy, so the register's other bits keep their recorded values.
  const UCHAR v = TimingRegShadow(h, REG_TIMING_A9);
  WriteTimingRegByte(h, REG_TIMING_A9, static_cast<UCHAR>(set ? (v | TIMING_A9_TOGGLE) : (v & ~TIMING_A9_TOGGLE)));
}

ULONG ProgramCrtc(AdapterExtension* ext, ULONG head, ULONG kind, ULONG refresh, BOOLEAN slow, ULONG offset) {
  HeadExtension& h = Head(ext, head);
  BoardInfo& bi = h.boardInfo;
  TimingRow* rows = DriverTimingRows();
  // Must precede the lookup, which has to search the rewritten rows.
  if (ext->header.headCount == 2) RewriteTimingRowsForTwoHeads(rows);
  const TimingRow* row = FindTimingRow(rows, bi.timingWidth, bi.timingHeight, refresh);
  // Each set-timing routine replaces this loading value with its final sync bits after ProgramCrtc
  // returns.
  WriteTimingRegByte(h, REG_TIMING_SYNC_CONTROL, TIMING_SYNC_LOADING);
  CrtcInputs in{};
  in.variant4 = bi.boardVariant == 4;
  // Tests the layout count, not the fitted count: a 24-chip board whose mode kind forces a 16-chip
  // layout does not run at half rate.
  in.halfRate = bi.layoutChipCount == 24 && !in.variant4;
  in.pixelPipeWidth = bi.pixelPipeWidth;
  in.routineOffset = offset;
  in.pciSubsystemId = h.subsystemId;
  in.slow = slow != 0;
  const CrtcProgram prog = ComputeCrtcProgram(*row, in);
  for (const CrtcByteWrite& w : prog.writes) WriteTimingRegByte(h, w.reg, w.value);
  RegWrite(h, REG_BOARD_CONTROL, h.nativeControlValue);
  // A missing DAC routine counts as a refusal. The timing registers are already written by then,
  // but the DAC configuration words are loaded only on acceptance.
  const bool accepted =
      h.dacSetMode != nullptr && h.dacSetMode(ext, head, kind, refresh, row, prog.slow ? TRUE : FALSE);
  if (accepted) {
    RegWrite(h, REG_DAC_CONFIG_33, bi.dacConfig[0]);
    RegWrite(h, REG_DAC_CONFIG_34, bi.dacConfig[1]);
  }
  // Comes after the DAC words are loaded, which could set bit 27 again. Only the register changes,
  // for example from 0x4A722060 to 0x42722060; the stored word keeps the bit.
  if (bi.timingWidth == 640 && bi.layoutChipCount >= 16)
    RegWrite(h, REG_DAC_CONFIG_34, RegRead(h, REG_DAC_CONFIG_34) & ~DAC34_BIT27);
  // BoardInfo carries the first registers of the shadow (as many as its words hold).
  std::memcpy(bi.timingShadow, h.timingRegShadow, sizeof(bi.timingShadow));
  // The set-timing routines read 0 as failure, so a refused mode ends as FALSE.
  return accepted ? row->pixelClock : 0;
}

BOOLEAN SetTimingA(AdapterExtension* ext, ULONG head, ULONG kind, ULONG refresh) {
  HeadExtension& h = Head(ext, head);
  const ULONG clock = ProgramCrtc(ext, head, kind, refresh, FALSE, OFFSET_ROUTINE_A);
  WriteTimingRegByte(h, REG_TIMING_SYNC_CONTROL, SwapSyncBit(h));
  return clock > 0;
}

BOOLEAN SetTimingB(AdapterExtension* ext, ULONG head, ULONG kind, ULONG refresh) {
  HeadExtension& h = Head(ext, head);
  // A mode that forces the 16-chip layout gets offset 6 even on a 24-chip board.
  const ULONG offset = h.boardInfo.layoutChipCount == 24 ? OFFSET_ROUTINE_B_24 : OFFSET_ROUTINE_B;
  const ULONG clock = ProgramCrtc(ext, head, kind, refresh, FALSE, offset);
  UCHAR sync = SwapSyncBit(h);
  if (h.attributeFlags & ATTR_DOUBLE_BUFFER) sync |= TIMING_SYNC_DOUBLE_BUFFER;
  WriteTimingRegByte(h, REG_TIMING_SYNC_CONTROL, sync);
  return clock > 0;
}

// Programs the timing first, then the bank selection, a timing reset and the engine passes. A
// refused clock does not cut this short; it only makes the final result FALSE.
BOOLEAN SetTimingC(AdapterExtension* ext, ULONG head, ULONG kind, ULONG refresh) {
  HeadExtension& h = Head(ext, head);
  BoardInfo& bi = h.boardInfo;
  const ULONG clock = ProgramCrtc(ext, head, kind, refresh, FALSE, 0);
  const bool slow = SlowClock(clock, bi.pixelPipeWidth);
  UCHAR sync = SwapSyncBit(h);
  if (bi.layoutFlags0 == 16) sync |= V4_SYNC_LAYOUT16;
  if (bi.layoutFlags0 == 32) sync |= V4_SYNC_LAYOUT32;
  // Double buffering, a slow clock and pipe width 2 give 0x40 + 0x01 + 0x04 = 0x45; the
  // alternative bank bit of a layout without 24 chips raises it to 0x55.
  UCHAR g = static_cast<UCHAR>(((h.attributeFlags & ATTR_DOUBLE_BUFFER) ? V4_A9_DOUBLE_BUFFER : 0) |
                               (slow ? V4_A9_SLOW : 0) | (bi.pixelPipeWidth << 1));
  h.nativeControlValue &= BOARD_CONTROL_V4_KEEP;
  ULONG control = RegRead(h, REG_BOARD_CONTROL) & BOARD_CONTROL_V4_KEEP;
  if (bi.memoryLayout == MEMORY_LAYOUT_ALTERNATIVE) {
    if (bi.layoutChipCount == 24) {
      // Recorded in the saved control values as well as the register, because ProgramCrtc reloads
      // the register from nativeControlValue at the next mode set.
      h.nativeControlValue |= BOARD_CONTROL_ALT_BANK;
      h.vgaControlValue |= BOARD_CONTROL_ALT_BANK;
      control |= BOARD_CONTROL_ALT_BANK;
    } else {
      g |= TIMING_A9_ALT_BANK;
    }
  }
  g &= V4_A9_MASK;
  // Must come before the pulse, which reads the register back and preserves the bank bit. The A9
  // and sync bytes follow once the generator runs again.
  RegWrite(h, REG_BOARD_CONTROL, control);
  PulseTimingReset(h);
  WriteTimingRegByte(h, REG_TIMING_A9, g);
  WriteTimingRegByte(h, REG_TIMING_SYNC_CONTROL, sync);
  ClearPasses(h, 1);
  if (slow) {
    LoadRamControlBlock(ext, head);
    // The screen is cleared again after the control block load, before the final fixed-size engine
    // start.
    ClearPasses(h, 1);
    // Written out here because EnginePass puts one colour in both 0x610 and 0x614 and sizes its
    // rectangle from the timing, while this start needs two different words and a fixed rectangle.
    RegWrite(h, REG_ENGINE_610, 0xF0);
    RegWrite(h, REG_ENGINE_614, 0xF00F00);
    for (ULONG r = REG_ENGINE_618; r <= REG_ENGINE_624; r += 4) RegWrite(h, r, 0xF0F0F0F0);
    RegWrite(h, REG_ENGINE_628, 0x100010);
    RegWrite(h, REG_ENGINE_RECT, 0x3F003F);
    RegWrite(h, REG_ENGINE_START, ENGINE_FINAL_START);
    Rgb640CheckSync(ext, head);
  }
  return clock > 0;
}

// Any value other than 1 and 4, including 0, selects routine B.
SetTimingRoutine SetTimingRoutineFor(ULONG boardVariant) {
  switch (boardVariant) {
    case 1: return SetTimingA;
    case 4: return SetTimingC;
    default: return SetTimingB;
  }
}

// Builds the mode's board words in dependency order: pixel format, mode kind, bank layout,
// register words, then timing. Registers change along the way, so FALSE does not mean that the
// earlier mode is still intact.
BOOLEAN SetCurrentMode(AdapterExtension* ext, ULONG head, const ModeTableEntry& entry) {
  HeadExtension& h = Head(ext, head);
  BoardInfo& bi = h.boardInfo;
  // A head leaves VGA operation at its first mode set and stays native.
  SetVgaDecode(ext, head, DECODE_NATIVE);

  // Clears the words of the previous mode so that none leaks into this one.
  bi.bankCount = bi.layoutFlags0 = bi.layoutFlags1 = 0;
  for (ULONG& w : bi.interleave) w = 0;
  bi.pixelPipeWidth = bi.word25 = 0;
  bi.timingWidth = bi.timingHeight = 0;
  bi.dacConfig[0] = bi.dacConfig[1] = 0;
  bi.word27 = 4;
  bi.word28 = 1;
  // Restarts from the fitted count, since the previous mode may have lowered the layout to 16
  // chips.
  bi.layoutChipCount = bi.chipCount;
  PixelFormatWords pf{};
  SetPixelFormatFields(pf, bi.layoutChipCount, entry.bitsPerPixel);
  StorePixelFormat(bi, pf);

  const ModeKindSetup k = ResolveModeKind(entry.kind, bi.layoutChipCount, entry.refresh);
  bi.timingWidth = k.timingWidth;
  bi.timingHeight = k.timingHeight;
  // When the kind supplies no value, the one from an earlier mode stays.
  if (k.setsWord44) bi.perKindConstant = k.word44;
  if (k.setsDacSignature) bi.dacSignature = k.dacSignature;
  bi.layoutKind = k.layoutKind;
  // Overrides the pixel-format words, so it must follow StorePixelFormat and precede the bank
  // layout, which reads interleave[1].
  if (k.layoutOn16Chips) {
    bi.layoutChipCount = 16;
    bi.pixelPipeWidth = 2;
    bi.interleave[1] = 8;
    bi.interleave[0] = 4;
  }

  // Tests the pipe width before the stride selector is added to it below.
  Rgb640SetReg8(RegisterFile(h), bi.pixelPipeWidth == 3);

  // interleave[1] is both input and output. StorePixelFormat resets it at each mode set, otherwise
  // the stride shift would accumulate.
  const BankLayout b = ComputeBankLayout(bi.interleave[1], bi.strideSelector, bi.timingWidth);
  bi.interleave[1] = b.word20;
  bi.interleave[2] = b.word21;
  bi.interleave[3] = b.word22;
  bi.interleave[4] = b.word23;
  bi.bankCount = b.bankCount;

  const bool model2100 = h.deviceId == DEVICE_M2100;
  // This model's timing reset is pulsed low for 10 ms and given 20 ms to settle before the mode's
  // registers are written.
  if (model2100) {
    WriteTimingRegByte(h, REG_TIMING_RESET, 0);
    DelayHundredNanoseconds(WAIT_10MS);
    WriteTimingRegByte(h, REG_TIMING_RESET, 1);
    DelayHundredNanoseconds(WAIT_20MS);
  }
  const ModeSetRegisterWords w =
      ComputeModeSetRegisterWords(model2100, bi.memoryLayout, bi.layoutFlags0, bi.layoutFlags1, bi.pixelPipeWidth,
                                  bi.layoutBit, bi.strideSelector, b.bankCount, b.j, k.pixelClass);
  // From here on the width includes the stride selector: 2 with selector 1 becomes 3. The
  // set-timing routines work with this sum.
  bi.pixelPipeWidth = w.word24;
  RegWrite(h, REG_FRAME_BUFFER_CONFIG, w.frameBufferConfig);
  // Only stored here; ProgramCrtc writes both words once the DAC accepts the mode.
  bi.dacConfig[0] = w.dacWord33;
  bi.dacConfig[1] = w.dacWord34;

  // The routine is chosen when the board variant is detected; a head whose
  // variant was never read cannot time a mode.
  return h.setTiming ? h.setTiming(ext, head, entry.kind, entry.refresh) : FALSE;
}

}  // namespace zelvac
