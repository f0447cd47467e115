// The mode set of a head: the per-mode board configuration, the timing
// generator programmed from the timing table, the DAC set-up, and the
// set-timing routines of the board variants.
#pragma once
#include "miniport/adapter_extension.h"

namespace zelvac {

struct PixelFormatWords;

// Stores the pixel-format words of a mode in the head's board information.
void StorePixelFormat(BoardInfo& bi, const PixelFormatWords& w);

// Sets a valid entry of the head's mode table; TRUE when the board took it.
// The first mode set moves the head to native operation.
BOOLEAN SetCurrentMode(AdapterExtension* ext, ULONG head, const ModeTableEntry& entry);

// Programs the timing generator for the mode state's timing size and the
// refresh; `offset` is the set-timing routine's pixel-count offset. Returns the
// row's pixel clock, or 0 when the DAC has no clock for it.
ULONG ProgramCrtc(AdapterExtension* ext, ULONG head, ULONG kind, ULONG refresh, BOOLEAN slow, ULONG offset);

// The set-timing routines: A for variant 1, B for variants 2 and 3, C for 4.
BOOLEAN SetTimingA(AdapterExtension* ext, ULONG head, ULONG kind, ULONG refresh);
BOOLEAN SetTimingB(AdapterExtension* ext, ULONG head, ULONG kind, ULONG refresh);
BOOLEAN SetTimingC(AdapterExtension* ext, ULONG head, ULONG kind, ULONG refresh);
SetTimingRoutine SetTimingRoutineFor(ULONG boardVariant);

// Waits for a vertical sync, then sets or clears bit 5 of timing register 0x380A9.
void ToggleOnVsync(HeadExtension& h, BOOLEAN set);
// Holds the timing generator in reset through the board control register and
// lets it run again.
void PulseTimingReset(HeadExtension& h);

// Byte registers of the mode set.
constexpr ULONG REG_TIMING_SYNC_CONTROL = 0x380B0;  // 0x80 while the timing is loaded
constexpr UCHAR TIMING_SYNC_LOADING = 0x80;
constexpr UCHAR TIMING_SYNC_SEPARATE = 0x40;       // "SwapSync" 0
constexpr UCHAR TIMING_SYNC_DOUBLE_BUFFER = 0x12;  // routine B with double buffering
constexpr UCHAR TIMING_A9_TOGGLE = 0x20;           // bit 5, toggled on a vertical sync
// The bank bits of the alternative 3D-RAM layout: the board control
// register's for a 24-chip layout, timing register 0x380A9's for the others.
constexpr ULONG BOARD_CONTROL_ALT_BANK = 0x04;
constexpr UCHAR TIMING_A9_ALT_BANK = 0x10;
// Word registers of aperture 1.
constexpr ULONG REG_FRAME_BUFFER_CONFIG = 0x600;
constexpr ULONG REG_DAC_CONFIG_33 = 0x604;
constexpr ULONG REG_DAC_CONFIG_34 = 0x608;
constexpr ULONG DAC34_BIT27 = 1u << 27;  // cleared for 640 wide modes on 16 or more chips

}  // namespace zelvac
