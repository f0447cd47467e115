// The diagnostic requests. Every offset, count, coordinate, bus place and
// list length is checked against the aperture, the record and the input
// before it is used; apertures 3 and 4, which stay unmapped after start-up,
// are mapped for the one access and freed again.
#include "hal/hal.h"
#include "miniport/board_discovery.h"
#include "miniport/crtc_registers.h"
#include "miniport/dma_memory.h"
#include "miniport/mode_set.h"
#include "miniport/request_support.h"
#include "miniport/rgb640.h"
#include "ntoskrnl/ntddk.h"

namespace zelvac {

namespace {

// Serves diagnostic requests that read, write and time one head's registers, apertures, pixels and
// PCI configuration space. A handler takes its arguments from the packet as 32-bit words or as a
// record, checks them, and then works through shared helpers for aperture mapping, register lists
// and command-buffer starts. Handlers with output set the returned byte count after the work has
// succeeded, and failures are reported as ERROR_INVALID_PARAMETER. Polling for the engine or the
// command lock is bounded by BOARD_POLL_LIMIT. A failure part way through does not undo register
// writes already made.
constexpr ULONG PCI_CONFIG_BYTES = 256;
// A slot number holds the device in its low five bits and the function in the three bits above
// them.
constexpr ULONG PCI_SLOT_DEVICE_MASK = 0x1F;
constexpr ULONG PCI_SLOT_FUNCTION_MASK = 0x7;
constexpr ULONG PCI_SLOT_FUNCTION_SHIFT = 5;
constexpr ULONG PCI_COMMAND_RESTORE = 0x40;
// The modes are cumulative: 0 only reads, 1 also puts back the saved command word, and 2 puts back
// the saved header before that command word.
constexpr ULONG SAVE_MODE_READ = 0;
constexpr ULONG SAVE_MODE_COMMAND = 1;
constexpr ULONG SAVE_MODE_HEADER = 2;
constexpr ULONG ALT_LAYOUT_LAST_ROW = 1023;  // the second layout's 32-bit pixels stop here

bool RegisterWord(ULONG offset) { return WordInside(offset, APERTURE1_LENGTH); }
bool RegisterByte(ULONG offset) { return offset < APERTURE1_LENGTH; }

// A 32-bit word of aperture 3 or 4, mapped for the access.
bool ApertureWord(AdapterExtension* ext, const HeadExtension& h, ULONG entry, ULONG offset, bool write, ULONG* value,
                  ULONG size = 4) {
  const ApertureEntry& a = h.apertures[entry];
  // The offset is compared first, so the subtraction cannot wrap. With length 0x1000 and size 4,
  // offset 0xFFC passes and 0xFFD fails.
  if (offset > a.length || a.length - offset < size) return false;
  PHYSICAL_ADDRESS at{};
  at.QuadPart = static_cast<LONGLONG>(a.physicalAddress) + offset;
  // Only the accessed bytes are mapped, in memory space. A failed mapping is reported to the
  // caller like a bad offset.
  PVOID base = VideoPortGetDeviceBase(ext, at, size, FALSE);
  if (!base) return false;
  // Sizes 1 and 2 use the low bytes of the value on a write and zero-extend it on a read; any
  // other size is handled as 32 bits.
  if (size == 1) {
    if (write)
      VideoPortWriteRegisterUchar(static_cast<PUCHAR>(base), static_cast<UCHAR>(*value));
    else
      *value = VideoPortReadRegisterUchar(static_cast<PUCHAR>(base));
  } else if (size == 2) {
    if (write)
      VideoPortWriteRegisterUshort(static_cast<PUSHORT>(base), static_cast<USHORT>(*value));
    else
      *value = VideoPortReadRegisterUshort(static_cast<PUSHORT>(base));
  } else {
    if (write)
      VideoPortWriteRegisterUlong(static_cast<PULONG>(base), *value);
    else
      *value = VideoPortReadRegisterUlong(static_cast<PULONG>(base));
  }
  VideoPortFreeDeviceBase(ext, base);
  return true;
}

// The byte offset of a frame-buffer pixel, or false outside aperture 3.
bool PixelOffset(ULONG x, ULONG y, ULONG size, ULONG* offset) {
  ULONG plane;
  // The size selects a plane within the aperture, not the distance between pixels: x advances by
  // four bytes for all three sizes.
  switch (size) {
    case 1: plane = 0; break;
    case 2: plane = PIXEL_PLANE_16; break;
    case 4: plane = PIXEL_PLANE_32; break;
    default: return false;
  }
  // The x limit keeps a pixel inside its row. The y limit is counted from the rows that fit behind
  // the 32-bit plane and applies to the smaller sizes as well; it also keeps the row product from
  // overflowing.
  if (x >= PIXEL_ROW_BYTES / 4 || y >= (APERTURE3_LENGTH - PIXEL_PLANE_32) / PIXEL_ROW_BYTES) return false;
  *offset = plane + 4 * x + PIXEL_ROW_BYTES * y;
  return *offset + size <= APERTURE3_LENGTH;
}

bool PixelAccess(AdapterExtension* ext, const HeadExtension& h, ULONG x, ULONG y, ULONG size, bool write,
                 ULONG* value) {
  ULONG offset;
  return PixelOffset(x, y, size, &offset) && ApertureWord(ext, h, AP_ENTRY_FB, offset, write, value, size);
}

// Succeeds as soon as one read shows all the mask bits clear, and gives up after BOARD_POLL_LIMIT
// reads.
bool WaitEngine(const HeadExtension& h, ULONG mask) {
  for (ULONG n = 0; n < BOARD_POLL_LIMIT; ++n)
    if ((RegRead(h, REG_ENGINE_STATUS) & mask) == 0) return true;
  return false;
}

// Runs a register write list of `length` bytes; false for an entry that
// leaves the list or the register file, or a wait that never ends.
bool RunRegisterList(const HeadExtension& h, const UCHAR* list, ULONG length) {
  // An entry has three header words followed by its data words. The first header word is skipped,
  // the second is the register offset, and the third holds the data count in its low bits and the
  // engine wait mask above them.
  ULONG pos = 0;
  // The position never passes the length, because a header is taken only when 12 bytes remain and
  // the data count is checked before it is added. The subtraction therefore cannot wrap.
  while (length - pos >= 12) {
    ULONG offset, control;
    std::memcpy(&offset, list + pos + 4, 4);
    std::memcpy(&control, list + pos + 8, 4);
    pos += 12;
    const ULONG count = control & REGISTER_LIST_COUNT_MASK;
    const ULONG wait = control >> REGISTER_LIST_WAIT_SHIFT;
    // Dividing the remaining bytes avoids overflow in count times four. In a 20-byte list, 8 bytes
    // remain after the header, so a count of 2 passes and 3 fails.
    if (count > (length - pos) / 4) return false;
    // The whole run of registers is checked before the first is written, so an entry is never half
    // done because of its range. Entries before it have already taken effect.
    if (offset > APERTURE1_LENGTH || (APERTURE1_LENGTH - offset) / 4 < count || (offset & 3)) return false;
    // The wait comes before this entry's writes, so the registers change only once the named
    // engine bits are clear.
    if (wait && !WaitEngine(h, wait)) return false;
    for (ULONG i = 0; i < count; ++i) {
      ULONG v;
      std::memcpy(&v, list + pos + 4 * i, 4);
      RegWrite(h, offset + 4 * i, v);
    }
    pos += 4 * count;
  }
  // Leftover bytes too few for a header make the list fail, although its complete entries have
  // already run. An empty list succeeds.
  return pos == length;
}

void PutTiming(PVIDEO_REQUEST_PACKET p, LARGE_INTEGER start, LARGE_INTEGER end, LARGE_INTEGER frequency) {
  // Each 64-bit counter is split with its high word first, in the order start, end, frequency. A
  // start of 0x100000002 is stored as 1, 2.
  TimingResult t{static_cast<ULONG>(start.QuadPart >> 32),     static_cast<ULONG>(start.QuadPart),
                 static_cast<ULONG>(end.QuadPart >> 32),       static_cast<ULONG>(end.QuadPart),
                 static_cast<ULONG>(frequency.QuadPart >> 32), static_cast<ULONG>(frequency.QuadPart)};
  std::memcpy(p->OutputBuffer, &t, sizeof(t));
}

// The command-buffer kick; `started` receives the counter before the start.
bool Kick(const HeadExtension& h, AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, LARGE_INTEGER* started) {
  // The first word of the command buffer serves as its lock. It must stay volatile, since this
  // function never releases the lock and depends on seeing it change from outside.
  volatile ULONG* lock = static_cast<volatile ULONG*>(h.commandBuffer.address);
  if (!lock) return false;
  ULONG n = 0;
  while (*lock == COMMAND_LOCK_HELD)
    if (++n >= BOARD_POLL_LIMIT) return false;
  *lock = COMMAND_LOCK_HELD;
  // The buffer address and both command words must be in place before the start register is
  // written, so that write comes last.
  RegWrite(h, REG_CMD_BUFFER_ADDRESS, h.commandBuffer.physicalAddress);
  RegWrite(h, REG_CMD_WORD0, GetWord(p, 0));
  RegWrite(h, REG_CMD_WORD1, GetWord(p, 1));
  // The counter is taken after the lock wait and the setup writes, which keeps both out of the
  // measured time.
  if (started) *started = KeQueryPerformanceCounter(nullptr);
  RegWrite(h, REG_CMD_START, GetWord(p, 2));
  // The counter is volatile so that the compiler keeps this delay loop, which has no other effect.
  volatile ULONG spin = 0;
  while (spin < KICK_SPIN_STEPS) spin = spin + 1;
  if (*lock == COMMAND_LOCK_HELD) {
    for (n = 0; *lock == COMMAND_LOCK_HELD; ++n)
      if (n >= BOARD_POLL_LIMIT) {
        // A start that does not finish within the poll limit restarts the engine and still returns
        // true. False means that there was no buffer or that the lock was still held before the
        // start.
        RestartCommandEngine(ext, head);
        return true;
      }
  }
  return true;
}

// The head that owns a bus place, or null: configuration space of other
// devices is not reachable through these requests.
const HeadExtension* HeadAtPlace(AdapterExtension* ext, ULONG bus, ULONG slot) {
  // Bus and slot must both match exactly. The function bits are part of the slot number, so
  // another function of the same device is a different place.
  for (ULONG i = 0; i < ext->header.headCount && i < MAX_HEADS; ++i)
    if (ext->heads[i].busNumber == bus && ext->heads[i].slot == slot) return &ext->heads[i];
  return nullptr;
}

bool ConfigWord(ULONG offset) { return WordInside(offset, PCI_CONFIG_BYTES); }

}  // namespace

// The target is the selected head's own slot. Input words 0 and 1 are not looked at; word 2 is the
// offset and word 3 the data.
VP_STATUS DiagSetBusData(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  HeadExtension& h = Head(ext, head);
  const ULONG offset = GetWord(p, 2);
  ULONG data = GetWord(p, 3);
  if (!ConfigWord(offset)) return ERROR_INVALID_PARAMETER;
  return h.setBusData(ext, &h, h.slot, &data, offset, 4) == 4 ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

// Works through all heads and ignores the head argument. Without input the mode is the
// command-word restore, so even an empty request writes to the devices.
VP_STATUS DiagSavePciConfig(AdapterExtension* ext, ULONG, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  ULONG mode = SAVE_MODE_COMMAND;
  if (p->InputBufferLength) {
    if (p->InputBufferLength < 4) return ERROR_INVALID_PARAMETER;
    mode = GetWord(p, 0);
    if (mode > SAVE_MODE_HEADER) return ERROR_INVALID_PARAMETER;
  }
  // The output is optional, but when a buffer is given its size must match the result exactly.
  if (p->OutputBufferLength != 0 && p->OutputBufferLength != sizeof(PciHeaderResult)) return ERROR_INVALID_PARAMETER;
  PciHeaderResult result{};
  // Each turn overwrites the result, so the caller receives the header of the last head, as it
  // stood before the restore. A failed read stops the loop with the earlier heads already
  // restored.
  for (ULONG i = 0; i < ext->header.headCount && i < MAX_HEADS; ++i) {
    HeadExtension& h = ext->heads[i];
    SavedPciHeader now{};
    if (h.getBusData(ext, &h, h.slot, &now, 0, sizeof(now)) != sizeof(now)) return ERROR_INVALID_PARAMETER;
    result = PciHeaderResult{now.vendorId,
                             now.deviceId,
                             now.command,
                             now.status,
                             now.revisionId,
                             now.progIf,
                             now.subClass,
                             now.baseClass,
                             now.cacheLineSize,
                             now.latencyTimer,
                             {now.baseAddress[0], now.baseAddress[1]}};
    SavedPciHeader& saved = ext->header.savedPciHeaders[i];
    if (mode == SAVE_MODE_HEADER) {
      // The header is written from a copy, with an interim command word in place of the saved one,
      // so the saved header itself stays unchanged.
      SavedPciHeader restore = saved;
      restore.command = PCI_COMMAND_RESTORE;
      h.setBusData(ext, &h, h.slot, &restore, 0, sizeof(restore));
    }
    // In the header mode this runs after the whole header is back, so the base addresses are in
    // place before the saved command word takes effect.
    if (mode != SAVE_MODE_READ) {
      USHORT command = saved.command;
      h.setBusData(ext, &h, h.slot, &command, PCI_OFFSET_COMMAND, sizeof(command));
    }
  }
  if (p->OutputBufferLength == sizeof(PciHeaderResult)) {
    std::memcpy(p->OutputBuffer, &result, sizeof(result));
    *info = sizeof(result);
  }
  return NO_ERROR;
}

VP_STATUS DiagQuerySummary(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  const HeadExtension& h = Head(ext, head);
  const BoardInfo& b = h.boardInfo;
  // The fields are filled by position and must follow the order of the structure's declaration.
  // The board variant goes in twice.
  DiagSummary s{
      h.deviceId,     h.vendorId,  2,         h.revisionAndClass, {h.boardWords[0], h.boardWords[1], h.boardWords[2]},
      b.boardVariant, b.chipCount, b.dacKind, b.boardVariant};
  std::memcpy(p->OutputBuffer, &s, sizeof(s));
  *info = sizeof(s);
  return NO_ERROR;
}

namespace {

// Under the alternative 3D-RAM layout the frame buffer is split into banks of
// the mode's bank width (two interleave spans, BoardInfo word 22 each) that
// alternate across the screen and down it; the aperture shows one bank at a
// time, chosen by the bank bits of the board control register and of timing
// register 0x380A9.
bool AlternativeLayout(const HeadExtension& h) {
  // Without a current mode the ordinary pixel path is used, whatever the board's layout says.
  return h.currentModeEntry != nullptr && h.boardInfo.memoryLayout == MEMORY_LAYOUT_ALTERNATIVE;
}

bool OddBank(const BoardInfo& bi, ULONG x, ULONG y) {
  // Banks form a checkerboard. With an interleave of 64 the bank width is 128: the pixel (130, 10)
  // gives 1 + 0 and is odd, while (130, 130) gives 1 + 1 and is even. A width of zero counts as
  // even and avoids the division.
  const ULONG bankWidth = 2 * bi.interleave[3];
  if (bankWidth == 0) return false;
  return ((x / bankWidth + y / bankWidth) & 1) != 0;
}

// A pixel read of the alternative layout: the bank steered to the pixel's,
// and for a 32-bit pixel of the second layout the frame-buffer configuration
// register set to the ordinary layout between two vertical syncs; both are
// put back after the read. False when the pixel cannot be read.
bool ReadAlternativePixel(AdapterExtension* ext, HeadExtension& h, ULONG x, ULONG y, ULONG size, ULONG* value) {
  const BoardInfo& bi = h.boardInfo;
  const bool secondLayout = size == 4 && bi.layoutFlags1 != 0;
  // Rows past the limit succeed with the no-value marker, and no register is touched.
  if (secondLayout && y > ALT_LAYOUT_LAST_ROW) {
    *value = DIAG_NO_VALUE;
    return true;
  }
  ULONG offset;
  // The coordinates are checked before any register changes, so this early return has nothing to
  // put back.
  if (!PixelOffset(x, y, size, &offset)) return false;
  const bool odd = OddBank(bi, x, y);
  // Both original values are kept for the restore at the end; the timing register's value comes
  // from its shadow.
  const ULONG control = RegRead(h, REG_BOARD_CONTROL);
  const UCHAR bank = TimingRegShadow(h, REG_TIMING_A9);
  // The bank bits of the two registers must agree, so both are set for an odd bank and both are
  // cleared for an even one.
  RegWrite(h, REG_BOARD_CONTROL, odd ? (control | BOARD_CONTROL_ALT_BANK) : (control & ~BOARD_CONTROL_ALT_BANK));
  WriteTimingRegByte(h, REG_TIMING_A9,
                     static_cast<UCHAR>(odd ? (bank | TIMING_A9_ALT_BANK) : (bank & ~TIMING_A9_ALT_BANK)));
  ULONG layout = 0;
  if (secondLayout) {
    WaitVerticalSync(h);
    layout = RegRead(h, REG_FRAME_BUFFER_CONFIG);
    // Only the bits named by layoutFlags1 are cleared: 0xF3 with flags 0x30 becomes 0xC3.
    RegWrite(h, REG_FRAME_BUFFER_CONFIG, layout & ~bi.layoutFlags1);
  }
  // The outcome is held back until the registers are restored, so a failed mapping does not leave
  // the bank or the layout switched.
  const bool read = ApertureWord(ext, h, AP_ENTRY_FB, offset, false, value, size);
  if (secondLayout) {
    WaitVerticalSync(h);
    RegWrite(h, REG_FRAME_BUFFER_CONFIG, layout);
  }
  RegWrite(h, REG_BOARD_CONTROL, control);
  WriteTimingRegByte(h, REG_TIMING_A9, bank);
  return read;
}

}  // namespace

static VP_STATUS ReadPixel(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info, ULONG addY) {
  HeadExtension& h = Head(ext, head);
  const ULONG y = GetWord(p, 1);
  // Rejects a row whose sum with addY would wrap. With addY 480 the largest accepted y is
  // 0xFFFFFE1F, which gives exactly 0xFFFFFFFF.
  if (y > ~addY) return ERROR_INVALID_PARAMETER;
  ULONG value = 0;
  const bool read = AlternativeLayout(h) ? ReadAlternativePixel(ext, h, GetWord(p, 0), y + addY, GetWord(p, 2), &value)
                                         : PixelAccess(ext, h, GetWord(p, 0), y + addY, GetWord(p, 2), false, &value);
  if (!read) return ERROR_INVALID_PARAMETER;
  PutWord(p, 0, value);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS DiagReadPixel(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  return ReadPixel(ext, head, p, info, 0);
}

VP_STATUS DiagReadPixelLower(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  // Rows are counted from the timing height down: with a height of 480, row 5 of the request reads
  // row 485.
  return ReadPixel(ext, head, p, info, Head(ext, head).boardInfo.timingHeight);
}

VP_STATUS DiagReadRegister(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  const ULONG offset = GetWord(p, 0);
  if (!RegisterWord(offset)) return ERROR_INVALID_PARAMETER;
  PutWord(p, 0, RegRead(Head(ext, head), offset));
  *info = 4;
  return NO_ERROR;
}

VP_STATUS DiagReadTextureWord(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  ULONG v = 0;
  if (!ApertureWord(ext, Head(ext, head), AP_ENTRY_TEXTURE, GetWord(p, 0), false, &v)) return ERROR_INVALID_PARAMETER;
  PutWord(p, 0, v);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS DiagWriteRegister(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  const ULONG offset = GetWord(p, 0);
  if (!RegisterWord(offset)) return ERROR_INVALID_PARAMETER;
  RegWrite(Head(ext, head), offset, GetWord(p, 1));
  return NO_ERROR;
}

VP_STATUS DiagWritePciConfig(AdapterExtension* ext, ULONG, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  const ULONG bus = GetWord(p, 0), slot = GetWord(p, 1), offset = GetWord(p, 2);
  ULONG data = GetWord(p, 3);
  // The bus and slot come from the input and may name any head, not just the selected one, so they
  // are matched against the known heads before the HAL is called.
  if (!HeadAtPlace(ext, bus, slot) || !ConfigWord(offset)) return ERROR_INVALID_PARAMETER;
  return HalSetBusDataByOffset(PCIConfiguration, bus, slot, &data, offset, 4) == 4 ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

VP_STATUS DiagReadPciConfig(AdapterExtension* ext, ULONG, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  const ULONG bus = GetWord(p, 0), slot = GetWord(p, 1), offset = GetWord(p, 2);
  ULONG data = 0;
  if (!HeadAtPlace(ext, bus, slot) || !ConfigWord(offset)) return ERROR_INVALID_PARAMETER;
  if (HalGetBusDataByOffset(PCIConfiguration, bus, slot, &data, offset, 4) != 4) return ERROR_INVALID_PARAMETER;
  PutWord(p, 0, data);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS DiagWriteRegisterList(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  // An empty input is refused here because RunRegisterList would accept an empty list as complete.
  if (p->InputBufferLength > REGISTER_LIST_MAX_BYTES || p->InputBufferLength == 0) return ERROR_INVALID_PARAMETER;
  return RunRegisterList(Head(ext, head), static_cast<const UCHAR*>(p->InputBuffer), p->InputBufferLength)
             ? NO_ERROR
             : ERROR_INVALID_PARAMETER;
}

VP_STATUS DiagTimeRegisterList(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  const HeadExtension& h = Head(ext, head);
  if (p->InputBufferLength > REGISTER_LIST_MAX_BYTES) return ERROR_INVALID_PARAMETER;
  // The repeat count shares the first word of the input with the first list entry. This works
  // because RunRegisterList skips the first word of each entry.
  const ULONG repeat = GetWord(p, 0);
  if (repeat > DIAG_REPEAT_LIMIT) return ERROR_INVALID_PARAMETER;
  LARGE_INTEGER frequency{};
  const LARGE_INTEGER start = KeQueryPerformanceCounter(&frequency);
  for (ULONG r = 0; r < repeat; ++r)
    if (!RunRegisterList(h, static_cast<const UCHAR*>(p->InputBuffer), p->InputBufferLength))
      return ERROR_INVALID_PARAMETER;
  // The engine must be idle before the end time is taken, so the measurement covers the work the
  // list started and not just the writes. With a repeat of zero it covers only this wait.
  if (!WaitEngine(h, ENGINE_IDLE_MASK)) return ERROR_INVALID_PARAMETER;
  PutTiming(p, start, KeQueryPerformanceCounter(nullptr), frequency);
  *info = sizeof(TimingResult);
  return NO_ERROR;
}

VP_STATUS DiagKickCommandBuffer(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  return Kick(Head(ext, head), ext, head, p, nullptr) ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

VP_STATUS DiagTimeCommandBuffer(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  LARGE_INTEGER frequency{}, start{};
  // This call only fetches the frequency; the start time comes from Kick, right before the start
  // register is written.
  KeQueryPerformanceCounter(&frequency);
  if (!Kick(Head(ext, head), ext, head, p, &start)) return ERROR_INVALID_PARAMETER;
  PutTiming(p, start, KeQueryPerformanceCounter(nullptr), frequency);
  *info = sizeof(TimingResult);
  return NO_ERROR;
}

VP_STATUS DiagRunScript(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  const HeadExtension& h = Head(ext, head);
  const ULONG have = p->InputBufferLength / 4;
  if (have == 0) return NO_ERROR;
  // The first word is the script's total length in words, itself included. A length of 6 holds a
  // read in words 1 and 2 and a write in words 3 to 5.
  const ULONG words = GetWord(p, 0);
  if (words > have) return ERROR_INVALID_PARAMETER;  // the script must lie inside the input
  for (ULONG i = 1; i + 1 < words;) {
    const ULONG op = GetWord(p, i), offset = GetWord(p, i + 1);
    if (op == SCRIPT_READ) {
      if (!RegisterWord(offset)) return ERROR_INVALID_PARAMETER;
      // The value is dropped; the operation performs the bus read and returns nothing to the
      // caller.
      RegRead(h, offset);
      i += 2;
    } else if (op == SCRIPT_WRITE && i + 2 < words) {
      if (!RegisterWord(offset)) return ERROR_INVALID_PARAMETER;
      RegWrite(h, offset, GetWord(p, i + 2));
      i += 3;
    } else {
      // An unknown operation or a write cut short ends the script without an error, and the
      // operations before it stand. A bad register offset, by contrast, fails the request.
      break;
    }
  }
  return NO_ERROR;
}

// Rebuilds the slot number from device and function and accepts it only if it is the head's own.
// Device 3 with function 1 gives 35.
static bool BusDataPlace(const HeadExtension& h, const BusDataRecord& r, ULONG* slot) {
  *slot = ((r.function & PCI_SLOT_FUNCTION_MASK) << PCI_SLOT_FUNCTION_SHIFT) | (r.device & PCI_SLOT_DEVICE_MASK);
  return *slot == h.slot && ConfigWord(r.offset) && r.repeat <= DIAG_REPEAT_LIMIT;
}

VP_STATUS DiagWriteBusData(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  HeadExtension& h = Head(ext, head);
  BusDataRecord r = GetRecord<BusDataRecord>(p);
  ULONG slot;
  if (!BusDataPlace(h, r, &slot)) return ERROR_INVALID_PARAMETER;
  for (ULONG i = 0; i < r.repeat; ++i)
    if (h.setBusData(ext, &h, slot, &r.data, r.offset, 4) != 4) return ERROR_INVALID_PARAMETER;
  return NO_ERROR;
}

VP_STATUS DiagReadBusData(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  HeadExtension& h = Head(ext, head);
  BusDataRecord r = GetRecord<BusDataRecord>(p);
  // The data starts at zero because a repeat count of zero succeeds without a read and still
  // returns this word.
  ULONG slot, data = 0;
  if (!BusDataPlace(h, r, &slot)) return ERROR_INVALID_PARAMETER;
  for (ULONG i = 0; i < r.repeat; ++i)
    if (h.getBusData(ext, &h, slot, &data, r.offset, 4) != 4) return ERROR_INVALID_PARAMETER;
  PutWord(p, 0, data);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS DiagRepeatWrite(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  const RepeatRecord r = GetRecord<RepeatRecord>(p);
  if (!RegisterWord(r.offset) || r.count > DIAG_REPEAT_LIMIT) return ERROR_INVALID_PARAMETER;
  for (ULONG i = 0; i < r.count; ++i) RegWrite(Head(ext, head), r.offset, r.value);
  return NO_ERROR;
}

VP_STATUS DiagRepeatRead(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  const RepeatRecord r = GetRecord<RepeatRecord>(p);
  if (!RegisterWord(r.offset) || r.count > DIAG_REPEAT_LIMIT) return ERROR_INVALID_PARAMETER;
  // The last value read is returned, or zero when the count is zero.
  ULONG v = 0;
  for (ULONG i = 0; i < r.count; ++i) v = RegRead(Head(ext, head), r.offset);
  PutWord(p, 0, v);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS DiagStridedRead(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  const StridedReadRecord r = GetRecord<StridedReadRecord>(p);
  if (r.count > p->OutputBufferLength / 4) return ERROR_INVALID_PARAMETER;
  // All offsets are checked before the first register is read, so a bad one fails the request
  // without touching the hardware.
  for (ULONG i = 0; i < r.count; ++i) {
    // The sum is formed in 64 bits because it could wrap in 32: offset 0 with stride 0x80000000
    // would come back to 0 at the third read.
    const uint64_t at = r.offset + static_cast<uint64_t>(i) * r.stride;
    // The comparison with the aperture length must come before the cast, which would otherwise cut
    // a large offset down to one that looks valid.
    if (at > APERTURE1_LENGTH || !RegisterWord(static_cast<ULONG>(at))) return ERROR_INVALID_PARAMETER;
  }
  for (ULONG i = 0; i < r.count; ++i) PutWord(p, i, RegRead(Head(ext, head), r.offset + i * r.stride));
  *info = 4 * r.count;
  return NO_ERROR;
}

VP_STATUS DiagRegisterMaskTest(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  static constexpr ULONG kMasks[16] = {0xFFFFFF, 0xFFFF00, 0xFFFF00, 0x7FFF8000, 0,      0,      0,        1023,
                                       1023,     1023,     1023,     1023,       0x7FFF, 0x7FFF, 0xFFFFFF, 28};
  constexpr ULONG FIRST_WORD = 7, FIRST_REGISTER = 0x1C;
  const HeadExtension& h = Head(ext, head);
  const ULONG repeat = GetWord(p, 0);
  if (repeat > DIAG_REPEAT_LIMIT) return ERROR_INVALID_PARAMETER;
  ULONG words[16], result[16];
  for (ULONG i = 0; i < 16; ++i) {
    // The index is placed in both halves and then masked. Index 14 gives 0xE000E under mask
    // 0xFFFFFF, and index 15 gives 0xC under mask 28.
    words[i] = kMasks[i] & (i | (i << 16));
    result[i] = ~0u;
  }
  for (ULONG r = 0; r < repeat; ++r) {
    // Words 7 to 15 go to the registers 0x1C to 0x3C. All are written before any is read back, and
    // they keep the test words afterwards.
    for (ULONG i = FIRST_WORD; i < 16; ++i) RegWrite(h, FIRST_REGISTER + 4 * (i - FIRST_WORD), words[i]);
    for (ULONG i = FIRST_WORD; i < 16; ++i) result[i] &= RegRead(h, FIRST_REGISTER + 4 * (i - FIRST_WORD));
  }
  (void)result;  // not returned
  return NO_ERROR;
}

VP_STATUS DiagFill(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  return DiagRepeatWrite(ext, head, p, info);
}

VP_STATUS DiagWriteRegisterByte(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  const ULONG offset = GetWord(p, 0);
  if (!RegisterByte(offset)) return ERROR_INVALID_PARAMETER;
  RegWriteByte(Head(ext, head), offset, static_cast<UCHAR>(GetWord(p, 1)));
  return NO_ERROR;
}

VP_STATUS DiagRepeatWriteRegisterByte(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  const ULONG offset = GetWord(p, 0), count = GetWord(p, 2);
  // The count is bounded because the loop runs to its end within the request; a count of zero
  // succeeds without a write.
  if (!RegisterByte(offset) || count > DIAG_REPEAT_LIMIT) return ERROR_INVALID_PARAMETER;
  for (ULONG i = 0; i < count; ++i) RegWriteByte(Head(ext, head), offset, static_cast<UCHAR>(GetWord(p, 1)));
  return NO_ERROR;
}

VP_STATUS DiagWriteAperture4(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  ULONG v = GetWord(p, 1);
  return ApertureWord(ext, Head(ext, head), AP_ENTRY_TEXTURE, GetWord(p, 0), true, &v) ? NO_ERROR
                                                                                       : ERROR_INVALID_PARAMETER;
}

VP_STATUS DiagWritePixel(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  ULONG v = GetWord(p, 3);
  if (!PixelAccess(ext, Head(ext, head), GetWord(p, 0), GetWord(p, 1), GetWord(p, 2), true, &v))
    return ERROR_INVALID_PARAMETER;
  // The write leaves the value as it was, so the caller gets back all 32 bits of its input word
  // even for a smaller pixel.
  PutWord(p, 0, v);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS DiagWriteAperture3(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  ULONG v = GetWord(p, 1);
  return ApertureWord(ext, Head(ext, head), AP_ENTRY_FB, GetWord(p, 0), true, &v) ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

VP_STATUS DiagReadAperture3(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  const ULONG offset = GetWord(p, 0);
  // An offset beyond the read limit skips the mapping and succeeds with this marker, unlike a
  // failed access below the limit.
  ULONG v = DIAG_NO_VALUE;
  if (offset <= APERTURE3_READ_LIMIT && !ApertureWord(ext, Head(ext, head), AP_ENTRY_FB, offset, false, &v))
    return ERROR_INVALID_PARAMETER;
  PutWord(p, 0, v);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS DiagToggleSignal(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR*) {
  HeadExtension& h = Head(ext, head);
  const ULONG bit = GetWord(p, 0);
  if (bit > 15) return ERROR_INVALID_PARAMETER;
  // Bits 0 to 7 lie in the low register and 8 to 15 in the high one. Bit 10 flips mask 0x04 of the
  // high register, based on its shadow.
  const ULONG reg = bit < 8 ? TIMING_SIGNAL_LOW : TIMING_SIGNAL_HIGH;
  WriteTimingRegByte(h, reg, static_cast<UCHAR>(TimingRegShadow(h, reg) ^ (1u << (bit & 7))));
  return NO_ERROR;
}

VP_STATUS DiagPixelTest(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET p, ULONG_PTR* info) {
  const HeadExtension& h = Head(ext, head);
  const PixelRecord r = GetRecord<PixelRecord>(p);
  // The last possible row number is refused because the test also writes the row below, and y + 1
  // would wrap to row 0.
  if (r.repeat > DIAG_REPEAT_LIMIT || r.y == ~0u) return ERROR_INVALID_PARAMETER;
  ULONG read = 0;
  for (ULONG i = 0; i < r.repeat; ++i) {
    // The complement is written to the next row between the write and the read-back, so the data
    // last written differs from the value expected. The handler does not compare; it returns the
    // last value read.
    ULONG v = r.value, inverted = ~r.value;
    if (!PixelAccess(ext, h, r.x, r.y, r.size, true, &v) ||
        !PixelAccess(ext, h, r.x, r.y + 1, r.size, true, &inverted) ||
        !PixelAccess(ext, h, r.x, r.y, r.size, false, &read))
      return ERROR_INVALID_PARAMETER;
  }
  PutWord(p, 0, read);
  *info = 4;
  return NO_ERROR;
}

VP_STATUS DiagNudgeTiming(AdapterExtension* ext, ULONG head, PVIDEO_REQUEST_PACKET, ULONG_PTR*) {
  HeadExtension& h = Head(ext, head);
  // Each low byte is raised by one from its shadow. The cast makes 0xFF wrap to 0, and no carry is
  // passed on to another register here.
  for (ULONG reg : {CRTC_PIXEL_TOTAL_LOW, CRTC_PIXEL_DISPLAY_LOW})
    WriteTimingRegByte(h, reg, static_cast<UCHAR>(TimingRegShadow(h, reg) + 1));
  return ERROR_INVALID_PARAMETER;  // the request always ends so
}

}  // namespace zelvac
