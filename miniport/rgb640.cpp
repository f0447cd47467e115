// The IBM RGB640 DAC of a head: register access, set-up for a mode, palette,
// power states and the VGA/native switch.
#include "miniport/rgb640.h"

#include <cstring>

#include "miniport/board_services.h"
#include "miniport/driver_attributes.h"

namespace zelvac {

// Drives a head's DAC over two routes. Most routines use direct registers four bytes apart, where
// an index pair and a data register reach the indexed registers and tables; the power requests go
// through the per-DAC offsets in the head extension. A mode set finds its clock row, writes the
// PLL and pixel control, then reloads the attribute tables and palette. Tables are streamed: the
// index is set once and advances with each data write, so no other indexed access may come
// between. The signature check compares what the DAC reports with the board's stored value and
// nudges two timing registers if they differ.
const DacClockRow kDacClockTable[22] = {
    {25, 0x49, 0x06, 0x06, 2},  {32, 0x2B, 0x04, 0x04, 1},  {36, 0x6E, 0x0A, 0x04, 1},  {40, 0x37, 0x04, 0x04, 2},
    {50, 0x06, 0x00, 0x02, 1},  {57, 0x4D, 0x09, 0x02, 1},  {75, 0x14, 0x03, 0x00, 1},  {79, 0x1B, 0x04, 0x00, 1},
    {95, 0x20, 0x04, 0x00, 1},  {108, 0x1E, 0x03, 0x00, 1}, {120, 0x29, 0x04, 0x00, 1}, {130, 0x2D, 0x04, 0x00, 2},
    {135, 0x41, 0x06, 0x00, 2}, {158, 0x41, 0x05, 0x00, 2}, {160, 0x64, 0x11, 0x00, 2}, {162, 0x64, 0x08, 0x00, 2},
    {176, 0x6E, 0x08, 0x00, 2}, {189, 0x76, 0x08, 0x00, 2}, {203, 0x62, 0x07, 0x00, 2}, {216, 0x70, 0x0E, 0x00, 2},
    {230, 0x4F, 0x04, 0x00, 2}, {245, 0x76, 0x06, 0x00, 2},
};

// Matches the clock exactly and never rounds to a neighbour: 65 falls between the 57 and 75 rows
// and gives null, which makes Rgb640SetMode return FALSE.
const DacClockRow* FindDacClock(ULONG clock) {
  for (const DacClockRow& r : kDacClockTable)
    if (r.clock == clock) return &r;
  return nullptr;
}

void DacWriteDirect(PUCHAR aperture1, ULONG reg, UCHAR value) {
  VideoPortWriteRegisterUchar(aperture1 + REG_DAC_BASE + 4 * reg, value);
}

// Reads a whole ULONG and keeps its low byte, although the matching write is one byte wide.
UCHAR DacReadDirect(PUCHAR aperture1, ULONG reg) {
  return static_cast<UCHAR>(VideoPortReadRegisterUlong(reinterpret_cast<PULONG>(aperture1 + REG_DAC_BASE + 4 * reg)));
}

// Splits the 16-bit index over two registers, low byte first: 0x4800 goes out as 0x00, then 0x48.
// The index stays in the DAC afterwards, and later data writes depend on it.
void Rgb640SetIndex(PUCHAR aperture1, USHORT index) {
  DacWriteDirect(aperture1, DAC_DIRECT_INDEX_LOW, static_cast<UCHAR>(index));
  DacWriteDirect(aperture1, DAC_DIRECT_INDEX_HIGH, static_cast<UCHAR>(index >> 8));
}

void Rgb640WriteData(PUCHAR aperture1, UCHAR value) { DacWriteDirect(aperture1, DAC_DIRECT_INDEXED_DATA, value); }

void Rgb640WriteIndexed(PUCHAR aperture1, USHORT index, UCHAR value) {
  Rgb640SetIndex(aperture1, index);
  Rgb640WriteData(aperture1, value);
}

UCHAR Rgb640ReadIndexed(PUCHAR aperture1, USHORT index) {
  Rgb640SetIndex(aperture1, index);
  return DacReadDirect(aperture1, DAC_DIRECT_INDEXED_DATA);
}

// Bit 0 of dacSelect picks the offset added to both the index and the data register, so the caller
// must set dacSelect first. The index is a single byte, so the tables from 0x0100 up cannot be
// addressed this way.
void DacWriteIndexed(HeadExtension& h, UCHAR index, UCHAR value) {
  PUCHAR r = RegisterFile(h);
  ULONG off = h.perDacOffsets[h.dacSelect & 1];
  VideoPortWriteRegisterUchar(r + h.dacRegisterOffsets[0] + off, index);
  VideoPortWriteRegisterUchar(r + h.dacRegisterOffsets[2] + off, value);
}

UCHAR DacReadIndexed(HeadExtension& h, UCHAR index) {
  PUCHAR r = RegisterFile(h);
  ULONG off = h.perDacOffsets[h.dacSelect & 1];
  VideoPortWriteRegisterUchar(r + h.dacRegisterOffsets[0] + off, index);
  return static_cast<UCHAR>(VideoPortReadRegisterUlong(reinterpret_cast<PULONG>(r + h.dacRegisterOffsets[2] + off)));
}

namespace {

void Wait200() { DelayHundredNanoseconds(WAIT_200MS); }

// One step of the initialisation: an indexed write, then an optional wait.
// Registers 0x03 and 0x04 take each other's value on variant-3 boards.
struct DacInitStep {
  USHORT index;
  UCHAR value;
  bool waitAfter;
  // Zero doubles as "no override", so a step cannot ask for the value 0 on variant 3 alone.
  UCHAR variant3Value = 0;  // used when non-zero and the board is variant 3
};

// Steps run in the order listed, which is not register order, and eleven of them wait afterwards.
// The values for 0x0A and 0x10 to 0x13 only hold until Rgb640SetMode writes those registers for
// the chosen clock.
constexpr DacInitStep kInitSteps[] = {
    {0x0B, 3, true},     {0x0E, 1, true},     {0x13, 5, true},           {0x11, 0x2B, false},       {0x10, 4, false},
    {0x12, 2, true},     {0x02, 0x30, false}, {0x03, 0x31, false, 0x32}, {0x04, 0x32, false, 0x31}, {0x05, 0x33, false},
    {0x06, 0x10, false}, {0x07, 0x11, true},  {0x08, 0, false},          {0x09, 0, false},          {0x0A, 0x47, true},
    {0x0D, 4, true},     {0x0F, 1, true},     {0x20, 0, false},          {0x21, 0, false},          {0x22, 0, false},
    {0x23, 0, false},    {0x30, 0, false},    {0x31, 0, false},          {0x32, 0, false},          {0x40, 0xFF, false},
    {0x41, 0xFF, false}, {0x42, 0xFF, false}, {0x43, 0xFF, false},       {0x44, 0x3F, false},       {0x45, 0x3F, false},
    {0x4B, 8, false},    {0x50, 0, false},    {0x51, 0, false},          {0x52, 0, false},          {0x53, 0, false},
    {0x54, 0, false},    {0x55, 0, false},    {0x56, 0, false},          {0x57, 0, false},          {0x58, 0, false},
    {0x70, 0x1C, false}, {0x71, 0x1B, false}, {0x72, 0xC5, false},       {0x73, 0x38, true},        {0xF0, 0xFF, false},
    {0xF1, 0xFF, false}, {0xF2, 0x0F, true},  {0xFA, 0, true},
};

constexpr UCHAR kOverlayColours[8][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0xFF, 0x00, 0x00},
    {0x11, 0x33, 0x55}, {0x77, 0x99, 0xBB}, {0xDD, 0xEE, 0x00}, {0xFF, 0xFF, 0xFF},
};

constexpr ULONG CURSOR_TABLE_ENTRY = 0x09000000;
constexpr ULONG OVERLAY_ENTRY_DOUBLE_BUFFER = 0x04000048;
constexpr ULONG OVERLAY_ENTRY_SINGLE = 0x00000148;
constexpr ULONG OVERLAY_ENTRY_VARIANT4_CLEAR = 0x100;  // bit 8, cleared on variant 4
constexpr ULONG ATTRIBUTE_TABLE_ENTRIES = 16;

// Sends the entry as four data writes from the top byte down: 0x04000048 goes out as 04, 00, 00,
// 48. The shift is signed so that the loop can end by falling below zero.
void WriteEntryMsbFirst(PUCHAR ap1, ULONG entry) {
  for (int shift = 24; shift >= 0; shift -= 8) Rgb640WriteData(ap1, static_cast<UCHAR>(entry >> shift));
}

// Continues from wherever the index stands, three bytes per entry, so it must directly follow the
// writes it completes.
void WriteWhite(PUCHAR ap1, ULONG entries) {
  for (ULONG i = 0; i < entries * 3; ++i) Rgb640WriteData(ap1, 0xFF);
}

}  // namespace

void Rgb640Initialize(PUCHAR aperture1, HeadExtension& h) {
  const bool variant3 = h.boardInfo.boardVariant == 3;
  for (const DacInitStep& s : kInitSteps) {
    const UCHAR value = (variant3 && s.variant3Value) ? s.variant3Value : s.value;
    Rgb640WriteIndexed(aperture1, s.index, value);
    if (s.waitAfter) Wait200();
  }
  // One index for all eight colours; the 24 component bytes follow as a stream.
  Rgb640SetIndex(aperture1, RGB640_OVERLAY_COLOURS);
  for (const auto& c : kOverlayColours)
    for (UCHAR component : c) Rgb640WriteData(aperture1, component);
}

// The waiting steps also pause between selecting the register and writing its value, which is why
// Rgb640WriteIndexed is not used here. Register 0x15 is written with no pause.
void Rgb640SetClockControl(PUCHAR aperture1) {
  struct Step {
    USHORT index;
    UCHAR value;
    bool waits;
  };
  static constexpr Step kSteps[] = {{0x14, 6, true}, {0x15, 0x61, false}, {0x16, 2, true}, {0x17, 6, true}};
  for (const Step& s : kSteps) {
    Rgb640SetIndex(aperture1, s.index);
    if (s.waits) Wait200();
    Rgb640WriteData(aperture1, s.value);
    if (s.waits) Wait200();
  }
}

void Rgb640SetVgaMode(PUCHAR aperture1, bool toVga) {
  Rgb640WriteIndexed(aperture1, RGB640_VGA_CONTROL, toVga ? 2 : 1);
  Wait200();
}

void Rgb640SetReg8(PUCHAR aperture1, bool flag) { Rgb640WriteIndexed(aperture1, RGB640_REG8, flag ? 1 : 0); }

// Both lookups come before the first DAC write, so a FALSE return leaves the DAC as it was. The
// parameters kind and refresh are not used; the timing row alone decides the clock.
BOOLEAN Rgb640SetMode(AdapterExtension* ext, ULONG head, ULONG kind, ULONG refresh, const void* timingRow,
                      BOOLEAN slow) {
  HeadExtension& h = Head(ext, head);
  PUCHAR ap1 = RegisterFile(h);
  const auto* row = static_cast<const TimingRow*>(timingRow);
  if (row == nullptr) return FALSE;
  const DacClockRow* clock = FindDacClock(row->pixelClock);
  if (clock == nullptr) return FALSE;
  // For the 108 MHz row this writes 5 to the range register, 0x1E to M, 3 to N and 0 to P.
  Rgb640WriteIndexed(ap1, RGB640_PLL_RANGE, clock->range == 1 ? 5 : 6);
  Rgb640WriteIndexed(ap1, RGB640_PLL_M, clock->m);
  Rgb640WriteIndexed(ap1, RGB640_PLL_N, clock->n);
  Rgb640WriteIndexed(ap1, RGB640_PLL_P, clock->p);
  const bool chips24 = h.boardInfo.layoutChipCount == 24;
  UCHAR v;
  // With 24 layout chips, slow gives 0x40, and fast gives 0x80 if bit 7 of timing byte 29 is set,
  // otherwise 0x40. With any other chip count, slow gives 0x00 and fast 0x40. After the low bits
  // are forced to 7, the register receives 0x47, 0x87 or 0x07.
  if (slow)
    v = chips24 ? 0x40 : 0x00;
  else
    v = (chips24 && (TimingByte(*row, 29) & 0x80)) ? 0x80 : 0x40;
  Rgb640WriteIndexed(ap1, RGB640_PIXEL_CONTROL, static_cast<UCHAR>((v & 0xF8) | 7));
  Rgb640LoadCursorAndOverlay(ap1, h.boardInfo.boardVariant, h);
  Rgb640LoadPalette(ap1, h);
  return TRUE;
}

// Fills two tables of sixteen identical 4-byte entries, setting the index anew for each because
// they lie at separate addresses.
void Rgb640LoadCursorAndOverlay(PUCHAR aperture1, ULONG variant, HeadExtension& h) {
  Rgb640SetIndex(aperture1, RGB640_CURSOR_TABLE);
  for (ULONG i = 0; i < ATTRIBUTE_TABLE_ENTRIES; ++i) WriteEntryMsbFirst(aperture1, CURSOR_TABLE_ENTRY);
  ULONG overlay = (h.attributeFlags & ATTR_DOUBLE_BUFFER) ? OVERLAY_ENTRY_DOUBLE_BUFFER : OVERLAY_ENTRY_SINGLE;
  // Only the single-buffer entry changes here, from 0x148 to 0x48; the double-buffer entry has bit
  // 8 clear already.
  if (variant == 4) overlay &= ~OVERLAY_ENTRY_VARIANT4_CLEAR;
  Rgb640SetIndex(aperture1, RGB640_OVERLAY_TABLE);
  for (ULONG i = 0; i < ATTRIBUTE_TABLE_ENTRIES; ++i) WriteEntryMsbFirst(aperture1, overlay);
}

// Writes 16 grey entries from the current index, which the caller must have set. Grouped holds
// each grey for four entries, ungrouped cycles through the four: entry 6 is 85 when grouped and
// 170 when not.
void Rgb640LoadRamp(PUCHAR aperture1, bool grouped) {
  static constexpr UCHAR kGreys[4] = {0, 85, 170, 255};
  for (ULONG i = 0; i < 16; ++i) {
    UCHAR g = grouped ? kGreys[i / 4] : kGreys[i % 4];
    for (int c = 0; c < 3; ++c) Rgb640WriteData(aperture1, g);
  }
}

// Writes a head of 15 or 16 entries, then white for the remaining 1009 or 1008 without setting the
// index again. The head constants must therefore equal the number of entries really written, or
// the white run ends at the wrong entry.
void Rgb640LoadPalette(PUCHAR aperture1, HeadExtension& h) {
  Rgb640SetIndex(aperture1, RGB640_PALETTE);
  if (h.attributeFlags & ATTR_DOUBLE_BUFFER) {
    Rgb640WriteData(aperture1, 0xAA);
    Rgb640WriteData(aperture1, 0xBB);
    Rgb640WriteData(aperture1, 0xCC);
    // Greys climb in steps of 17, from 17 at entry 1 to 238 at entry 14.
    for (ULONG i = 1; i <= 14; ++i)
      for (int c = 0; c < 3; ++c) Rgb640WriteData(aperture1, static_cast<UCHAR>(17 * i));
  } else {
    Rgb640LoadRamp(aperture1, false);
  }
  // The rest of the 1024 entries white, whichever head of the table was loaded.
  WriteWhite(aperture1,
             PALETTE_SIZE - ((h.attributeFlags & ATTR_DOUBLE_BUFFER) ? PALETTE_DOUBLE_BUFFER_HEAD : PALETTE_RAMP_HEAD));
}

void Rgb640Auxiliary(AdapterExtension*, ULONG) {}

void InstallRgb640Routines(HeadExtension& h) {
  h.dacSetMode = Rgb640SetMode;
  h.dacAux = Rgb640Auxiliary;
}

// Registers outside the shadow window are still written to the board, just not remembered. Within
// it, 0x380B5 lands at index 0x35.
void WriteTimingRegByte(HeadExtension& h, ULONG reg, UCHAR value) {
  RegWriteByte(h, reg, value);
  if (reg >= 0x38080 && reg < 0x38080 + sizeof(h.timingRegShadow)) h.timingRegShadow[reg - 0x38080] = value;
}

// Answers from memory without touching the board. An address outside the window gives 0, which
// looks the same as a stored 0.
UCHAR TimingRegShadow(const HeadExtension& h, ULONG reg) {
  if (reg >= 0x38080 && reg < 0x38080 + sizeof(h.timingRegShadow)) return h.timingRegShadow[reg - 0x38080];
  return 0;
}

// Returns at the end of a sync pulse; if called during one, the first loop falls straight through.
// Each loop has its own poll limit, so a head without a running sync gives false instead of
// hanging.
bool WaitVerticalSync(const HeadExtension& h) {
  ULONG n = 0;
  while (!(RegRead(h, REG_ENGINE_STATUS) & ENGINE_STATUS_VSYNC))
    if (++n >= BOARD_POLL_LIMIT) return false;
  n = 0;
  while (RegRead(h, REG_ENGINE_STATUS) & ENGINE_STATUS_VSYNC)
    if (++n >= BOARD_POLL_LIMIT) return false;
  return true;
}

namespace {
constexpr USHORT RGB640_SIGNATURE_BYTE0 = 0xFC;  // bits 0-7; 0xFD to 0xFF the higher bytes
constexpr UCHAR SIGNATURE_READY_MASK = 0x06;     // control bits 1-2
constexpr UCHAR SIGNATURE_READY = 0x04;          // bits 1-2 equal 2

// Starts the capture just after one sync and lets another pass before polling for ready, so that a
// frame goes by in between. Control is set back to 0 once the four bytes are read.
ULONG ReadSignature(PUCHAR ap1, const HeadExtension& h) {
  WaitVerticalSync(h);
  Rgb640WriteIndexed(ap1, RGB640_SIGNATURE_CONTROL, 1);
  WaitVerticalSync(h);
  for (ULONG n = 0; n < BOARD_POLL_LIMIT; ++n)
    if ((Rgb640ReadIndexed(ap1, RGB640_SIGNATURE_CONTROL) & SIGNATURE_READY_MASK) == SIGNATURE_READY) break;
  ULONG sig = 0;
  // Reads from 0xFF down to 0xFC, shifting as it goes, so the byte at 0xFC ends in bits 0 to 7.
  for (int i = 3; i >= 0; --i)
    sig = (sig << 8) | Rgb640ReadIndexed(ap1, static_cast<USHORT>(RGB640_SIGNATURE_BYTE0 + i));
  Rgb640WriteIndexed(ap1, RGB640_SIGNATURE_CONTROL, 0);
  return sig;
}
}  // namespace

// A matching signature ends the check with the timing untouched. Otherwise two timing registers
// each move up by one, counted from their shadows, with 255 wrapping to 0. The adjustment is made
// once per call, not repeated until the signature matches.
void Rgb640CheckSync(AdapterExtension* ext, ULONG head) {
  HeadExtension& h = Head(ext, head);
  PUCHAR ap1 = RegisterFile(h);
  Rgb640WriteIndexed(ap1, RGB640_SIGNATURE_CONTROL, 0);
  WaitVerticalSync(h);
  Rgb640WriteIndexed(ap1, 0xF0, 0xFF);
  Rgb640WriteIndexed(ap1, 0xF1, 0xFF);
  Rgb640WriteIndexed(ap1, 0xF2, 0x0F);
  DelayHundredNanoseconds(WAIT_400MS);
  if (ReadSignature(ap1, h) == h.boardInfo.dacSignature) return;
  WriteTimingRegByte(h, REG_BOARD_ID, static_cast<UCHAR>(TimingRegShadow(h, REG_BOARD_ID) + 1));
  WriteTimingRegByte(h, 0x380B5, static_cast<UCHAR>(TimingRegShadow(h, 0x380B5) + 1));
  ReadSignature(ap1, h);
  Rgb640WriteIndexed(ap1, RGB640_SIGNATURE_CONTROL, 0);
}

// Every check comes before the first write, so a refused request leaves the palette unchanged. The
// length test comes first, so a short buffer is reported ahead of a bad range.
VP_STATUS SetColorRegisters(HeadExtension& h, const void* clut, ULONG length) {
  VideoClutHeader header;
  std::memcpy(&header, clut, sizeof(header));
  const USHORT count = header.numEntries, first = header.firstEntry;
  const auto* bytes = static_cast<const UCHAR*>(clut);
  if (length < sizeof(header) + 4 * static_cast<ULONG>(count)) return ERROR_INSUFFICIENT_BUFFER;
  if (count == 0) return ERROR_INVALID_PARAMETER;
  // The end may equal the limit: first 250 with count 6 reaches 256 and passes, while count 7 is
  // refused.
  if (first >= PALETTE_ENTRIES || static_cast<ULONG>(first) + count > PALETTE_ENTRIES) return ERROR_INVALID_PARAMETER;
  PUCHAR ap1 = RegisterFile(h);
  Rgb640SetIndex(ap1, static_cast<USHORT>(RGB640_PALETTE + first));  // one address per entry
  for (ULONG i = 0; i < count; ++i) {
    // Entries are four bytes apart after a 4-byte header; the fourth byte of each is skipped.
    const UCHAR* e = bytes + 4 + 4 * i;
    Rgb640WriteData(ap1, e[0]);
    Rgb640WriteData(ap1, e[1]);
    Rgb640WriteData(ap1, e[2]);
  }
  return NO_ERROR;
}

namespace {
constexpr ULONG DPMS_VERSION = 1;
}  // namespace

// Only on and off can be answered: standby and suspend set the same DPMS bit as off, so they read
// back as off.
ULONG GetPowerState(HeadExtension& h, void* output) {
  VideoPowerManagement answer{sizeof(VideoPowerManagement), DPMS_VERSION, 0};
  // Without the board's own decoding the power state is not known and not answered.
  size_t bytes = offsetof(VideoPowerManagement, powerState);
  if (h.decodeState == 1) {
    answer.powerState = (DacReadIndexed(h, RGB640_DPMS) & RGB640_DPMS_OFF) ? POWER_STATE_OFF : POWER_STATE_ON;
    bytes = sizeof(answer);
  }
  std::memcpy(output, &answer, bytes);
  return sizeof(VideoPowerManagement);
}

// The indexed helpers take their DAC from dacSelect, so it is set to 0 for the duration and put
// back at the end; a return added in between would leave the wrong DAC selected. An unknown state
// writes nothing. The DPMS register is read first so that its other seven bits survive.
void SetPowerState(HeadExtension& h, const VideoPowerManagement& request) {
  if (h.decodeState != 1) return;
  const ULONG state = request.powerState;
  const ULONG savedSelect = h.dacSelect;
  h.dacSelect = 0;
  if (state == POWER_STATE_ON) {
    DacWriteIndexed(h, RGB640_DPMS, static_cast<UCHAR>(DacReadIndexed(h, RGB640_DPMS) & ~RGB640_DPMS_OFF));
    DacWriteIndexed(h, RGB640_POWER_CONTROL, RGB640_POWER_ON);
  } else if (state == POWER_STATE_STANDBY || state == POWER_STATE_SUSPEND || state == POWER_STATE_OFF) {
    DacWriteIndexed(h, RGB640_DPMS, static_cast<UCHAR>(DacReadIndexed(h, RGB640_DPMS) | RGB640_DPMS_OFF));
    DacWriteIndexed(h, RGB640_POWER_CONTROL, RGB640_POWER_SAVE);
  }
  h.dacSelect = savedSelect;
}

}  // namespace zelvac
