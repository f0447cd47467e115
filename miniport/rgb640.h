// The IBM RGB640 DAC of a head: register access, initialisation, clock and
// pixel set-up for a mode, palette and attribute tables, power states, the
// VGA/native switch and the signature check of variant-4 boards.
#pragma once
#include "miniport/adapter_extension.h"
#include "miniport/requests.h"
#include "miniport/timing_row.h"

namespace zelvac {

// Direct register n is at REG_DAC_BASE + 4n.
constexpr ULONG DAC_DIRECT_PALETTE_INDEX = 0;
constexpr ULONG DAC_DIRECT_PALETTE_DATA = 1;
constexpr ULONG DAC_DIRECT_INDEX_LOW = 4;
constexpr ULONG DAC_DIRECT_INDEX_HIGH = 5;
constexpr ULONG DAC_DIRECT_INDEXED_DATA = 6;
constexpr ULONG DAC_DIRECT_POWER_DATA = 10;

// Indexed registers and tables.
constexpr USHORT RGB640_VGA_CONTROL = 0x0B;  // 1 native, 2 VGA, 3 at initialisation
constexpr USHORT RGB640_REG8 = 0x08;
constexpr USHORT RGB640_PIXEL_CONTROL = 0x0A;
constexpr USHORT RGB640_PLL_N = 0x10;
constexpr USHORT RGB640_PLL_M = 0x11;
constexpr USHORT RGB640_PLL_P = 0x12;
constexpr USHORT RGB640_PLL_RANGE = 0x13;      // 5 or 6
constexpr USHORT RGB640_POWER_CONTROL = 0x1A;  // 5 on, 6 standby to off
constexpr USHORT RGB640_DPMS = 0x1E;           // bit 0: display off
constexpr USHORT RGB640_SIGNATURE_CONTROL = 0xFB;
constexpr USHORT RGB640_CURSOR_TABLE = 0x0100;
constexpr USHORT RGB640_OVERLAY_TABLE = 0x0200;
constexpr USHORT RGB640_PALETTE = 0x4000;
constexpr USHORT RGB640_OVERLAY_COLOURS = 0x4800;
constexpr UCHAR RGB640_DPMS_OFF = 0x01;
constexpr UCHAR RGB640_POWER_ON = 5;
constexpr UCHAR RGB640_POWER_SAVE = 6;
constexpr ULONG PALETTE_ENTRIES = 256;            // clut entries the colour-register request may load
constexpr ULONG PALETTE_SIZE = 1024;              // entries of the DAC's palette
constexpr ULONG PALETTE_DOUBLE_BUFFER_HEAD = 15;  // AA BB CC and 14 greys
constexpr ULONG PALETTE_RAMP_HEAD = 16;           // the 16-entry grey ramp

// VIDEO_POWER_MANAGEMENT states.
constexpr ULONG POWER_STATE_ON = 1;
constexpr ULONG POWER_STATE_STANDBY = 2;
constexpr ULONG POWER_STATE_SUSPEND = 3;
constexpr ULONG POWER_STATE_OFF = 4;

struct DacClockRow {
  ULONG clock;  // MHz
  UCHAR m;      // register 0x11
  UCHAR n;      // register 0x10
  UCHAR p;      // register 0x12
  UCHAR range;  // 1: register 0x13 = 5, 2: = 6
};
extern const DacClockRow kDacClockTable[22];
const DacClockRow* FindDacClock(ULONG clock);

void DacWriteDirect(PUCHAR aperture1, ULONG reg, UCHAR value);
UCHAR DacReadDirect(PUCHAR aperture1, ULONG reg);
void Rgb640WriteIndexed(PUCHAR aperture1, USHORT index, UCHAR value);
UCHAR Rgb640ReadIndexed(PUCHAR aperture1, USHORT index);
void Rgb640SetIndex(PUCHAR aperture1, USHORT index);  // then data writes advance it
void Rgb640WriteData(PUCHAR aperture1, UCHAR value);

// Power-management access through the selected DAC's registers 0 and 10.
void DacWriteIndexed(HeadExtension& h, UCHAR index, UCHAR value);
UCHAR DacReadIndexed(HeadExtension& h, UCHAR index);

void Rgb640Initialize(PUCHAR aperture1, HeadExtension& h);
void Rgb640SetClockControl(PUCHAR aperture1);
void Rgb640SetVgaMode(PUCHAR aperture1, bool toVga);
void Rgb640SetReg8(PUCHAR aperture1, bool flag);
BOOLEAN Rgb640SetMode(AdapterExtension* ext, ULONG head, ULONG kind, ULONG refresh, const void* timingRow,
                      BOOLEAN slow);
void Rgb640LoadPalette(PUCHAR aperture1, HeadExtension& h);
void Rgb640LoadRamp(PUCHAR aperture1, bool grouped);
void Rgb640LoadCursorAndOverlay(PUCHAR aperture1, ULONG variant, HeadExtension& h);
void Rgb640CheckSync(AdapterExtension* ext, ULONG head);
void Rgb640Auxiliary(AdapterExtension* ext, ULONG head);  // does nothing
void InstallRgb640Routines(HeadExtension& h);

// A timing-generator or board byte register and its shadow.
void WriteTimingRegByte(HeadExtension& h, ULONG reg, UCHAR value);
UCHAR TimingRegShadow(const HeadExtension& h, ULONG reg);

// Waits for a vertical sync edge pair (engine status bit 24 high, then low).
bool WaitVerticalSync(const HeadExtension& h);
constexpr ULONG ENGINE_STATUS_VSYNC = 0x1000000;

// Requests.
// `clut` holds at least its VideoClutHeader; `length` bytes in all.
VP_STATUS SetColorRegisters(HeadExtension& h, const void* clut, ULONG length);
// Writes the power record into `output` (room for a whole one); answers its length.
ULONG GetPowerState(HeadExtension& h, void* output);
void SetPowerState(HeadExtension& h, const VideoPowerManagement& request);

}  // namespace zelvac
