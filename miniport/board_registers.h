// The board's PCI identity, its apertures and the registers the miniport
// touches. Offsets of the register file are from aperture 1.
#pragma once
#include <cstdint>

namespace zelvac {

// PCI identity of the chip family.
constexpr uint16_t BOARD_VENDOR_ID = 0x10BA;
constexpr uint16_t DEVICE_M1200_A = 0x0100;       // model 1200, second head only
constexpr uint16_t DEVICE_M1200_B = 0x0101;       // model 1200, second head only
constexpr uint16_t DEVICE_M1200_C = 0x0102;       // refused
constexpr uint16_t DEVICE_M2100 = 0x0304;         // model 2100, the first head
constexpr uint16_t DEVICE_REFUSED_0300 = 0x0300;  // refused and logged
constexpr uint16_t DEVICE_REFUSED_0301 = 0x0301;  // refused
constexpr uint16_t DEVICE_HEAD_0302 = 0x0302;     // counted without its identity
constexpr uint16_t DEVICE_REFUSED_0308 = 0x0308;  // refused
constexpr uint32_t PCI_ID_M2100 = 0x030410BA;     // first dword of a model 2100's space
constexpr uint32_t PCI_CLASS_VGA = 0x030000;      // VGA-compatible display controller

// PCI configuration space.
constexpr uint32_t PCI_BUS_DATA_TYPE = 4;  // PCIConfiguration
constexpr uint32_t PCI_OFFSET_COMMAND = 0x04;
constexpr uint32_t PCI_OFFSET_CACHE_LINE = 0x0C;  // cache-line size; latency timer at 0x0D
constexpr uint32_t PCI_OFFSET_SUBSYSTEM = 0x2C;   // subsystem vendor id, subsystem id at 0x2E
constexpr uint16_t PCI_CMD_IO_DECODE = 0x0001;    // I/O space decoding
constexpr uint16_t PCI_CMD_MEMORY_DECODE = 0x0002;
constexpr uint16_t PCI_CMD_BUS_MASTER = 0x0004;
constexpr uint16_t PCI_CMD_NATIVE = PCI_CMD_MEMORY_DECODE | PCI_CMD_BUS_MASTER;
constexpr uint32_t PCI_CONFIG_ADDRESS_PORT = 0xCF8;
constexpr uint32_t PCI_CONFIG_DATA_PORT = 0xCFC;
constexpr uint32_t PCI_CONFIG_PORT_COUNT = 8;
constexpr uint32_t PCI_CONFIG_ENABLE = 0x80000000;  // configuration mechanism 1 enable bit
constexpr uint32_t PCI_DEVICES_PER_BUS = 32;
constexpr uint32_t PCI_SCAN_BUS_COUNT = 8;     // buses 0 to 7 on NT 4
constexpr uint32_t LEGACY_PORT_SPAN = 0xD000;  // the I/O ports the port base covers

// Base address registers.
constexpr uint32_t BAR0_MEMORY_MASK = 0xFF000000;   // memory base: low 24 bits cleared
constexpr uint32_t BAR1_TEXTURE_MASK = 0xFFFFFFF0;  // texture window base
constexpr uint32_t BAR2_PORT_MASK = 0xFFFFFFF8;     // board port pair
constexpr uint32_t BOARD_PORT_LENGTH = 8;
constexpr uint32_t BOARD_DATA_PORT_OFFSET = 4;

// Apertures: mask bits and placement from the memory base.
constexpr uint32_t APERTURE_WINDOW = 0x01;     // aperture 0: board window
constexpr uint32_t APERTURE_REGISTERS = 0x02;  // aperture 1: register file
constexpr uint32_t APERTURE_FB_WINDOW = 0x04;  // aperture 2 and its second view
constexpr uint32_t APERTURE_FB = 0x08;         // aperture 3: frame buffer shared with processes
constexpr uint32_t APERTURE_TEXTURE = 0x10;    // aperture 4: texture-memory window
constexpr uint32_t APERTURE_ALL = 0x1F;
constexpr uint32_t APERTURE_COUNT = 5;
constexpr uint32_t APERTURE_ENTRY_COUNT = 6;  // aperture 2 has a second view
constexpr uint32_t APERTURE0_LENGTH = 0x5000;
constexpr uint32_t APERTURE1_OFFSET = 0x800000;
constexpr uint32_t APERTURE1_LENGTH = 0x40100;
constexpr uint32_t APERTURE2_OFFSET = 0xC00000;
constexpr uint32_t APERTURE2_LENGTH = 0x400000;
constexpr uint32_t APERTURE2_VIEW_LENGTH = 0x800;
constexpr uint32_t APERTURE3_OFFSET = 0x1000000;
constexpr uint32_t APERTURE3_LENGTH = 0x2A00000;
constexpr uint32_t TEXTURE_WINDOW_LENGTH = 0x2000000;  // 32 MB

// Engine registers (32-bit).
constexpr uint32_t REG_ENGINE_CONTROL_41C = 0x41C;
constexpr uint32_t REG_ENGINE_STATUS = 0x420;
constexpr uint32_t REG_ENGINE_424 = 0x424;
constexpr uint32_t REG_ENGINE_42C = 0x42C;
constexpr uint32_t REG_ENGINE_430 = 0x430;
constexpr uint32_t REG_SCRATCH_TEST_610 = 0x610;
constexpr uint32_t REG_SCRATCH = 0x634;
constexpr uint32_t REG_CMD_FIRST = 0x1000;  // the nineteen command-engine registers
constexpr uint32_t REG_CMD_LAST = 0x1048;
constexpr uint32_t REG_CMD_START = 0x101C;
constexpr uint32_t REG_CMD_WORD0 = 0x1020;
constexpr uint32_t REG_CMD_WORD1 = 0x1024;
constexpr uint32_t REG_CMD_BUFFER_ADDRESS = 0x1030;
constexpr uint32_t REG_CMD_BUFFER_CONTROL = 0x1038;
constexpr uint32_t REG_CMD_RESET = 0x103C;
constexpr uint32_t ENGINE_ALL_ONES = 0xFFFFFFFF;
constexpr uint32_t ENGINE_430_INIT = 0x100000;
constexpr uint32_t ENGINE_42C_INIT = 0x80000000;
constexpr uint32_t SCRATCH_PATTERN = 0x55;
constexpr uint32_t SCRATCH_DISTURB = 0xFFFFFFAA;  // written elsewhere to catch a floating bus
constexpr uint32_t CMD_BUFFER_CONTROL_VALUE = 8;

// Board control register: native control, DDC lines, VGA hand-over.
constexpr uint32_t REG_BOARD_CONTROL = 0x40000;
constexpr uint32_t BOARD_CONTROL_BIT10 = 1u << 10;  // set by head initialisation
constexpr uint32_t BOARD_CONTROL_BIT14 = 1u << 14;  // cleared by head initialisation
constexpr uint32_t NATIVE_CONTROL_STRAPPED = 3;
constexpr uint32_t NATIVE_CONTROL_UNSTRAPPED = 10;

// Timing-generator and board byte registers.
constexpr uint32_t REG_TIMING_A9 = 0x380A9;
constexpr uint32_t REG_BOARD_ID = 0x380B3;
constexpr uint32_t REG_STRAPS = 0x380BE;
constexpr uint32_t REG_TIMING_RESET = 0x380BF;
constexpr uint8_t STRAP_NATIVE_MASK = 0x03;  // straps 0-1 choose the native control value
constexpr uint8_t STRAP_CHIPS_MASK = 0x07;   // straps 0-2 give the 3D-RAM chip count

// Board variants by the board ID byte.
constexpr uint8_t BOARD_ID_VARIANT1 = 0x00;
constexpr uint8_t BOARD_ID_VARIANT2 = 0xFF;
constexpr uint8_t BOARD_ID_VARIANT4 = 0x04;

// Board index port: VGA window base.
constexpr uint32_t BOARD_INDEX_VGA_WINDOW = 0x800430;
constexpr uint32_t VGA_WINDOW_NATIVE = 0x100000;
constexpr uint32_t VGA_WINDOW_VGA = 0xA0000;

// VGA ports and registers.
constexpr uint32_t VGA_SEQ_INDEX = 0x3C4;
constexpr uint32_t VGA_SEQ_DATA = 0x3C5;
constexpr uint32_t VGA_MISC_READ = 0x3CC;
constexpr uint32_t VGA_MISC_WRITE = 0x3C2;
constexpr uint8_t VGA_SEQ_RESET = 0;
constexpr uint8_t VGA_SEQ_CLOCKING = 1;
constexpr uint8_t VGA_SEQ_SCREEN_OFF = 0x20;  // clocking mode: screen off
constexpr uint8_t VGA_SEQ_SYNC_RESET = 1;
constexpr uint8_t VGA_SEQ_RUN = 3;
constexpr uint8_t VGA_MISC_HANDOVER = 8;

// DAC registers in aperture 1.
constexpr uint32_t REG_DAC_BASE = 0x38000;      // direct register n at + 4n
constexpr uint32_t REG_DAC_DATA10 = 0x38028;    // direct register 10
constexpr uint32_t REG_PALETTE_DATA = 0x38004;  // VGA palette data (direct register 1)

// Texture memory probing.
constexpr uint32_t TEXTURE_PROBE_MARKER = 0xFEEDFACE;

// Waits, in units of 100 ns.
constexpr int32_t WAIT_10MS = 100000;
constexpr int32_t WAIT_20MS = 200000;
constexpr int32_t WAIT_200MS = 2000000;
constexpr int32_t WAIT_400MS = 4000000;
constexpr int32_t DELAY_ENTER_RESET_MODE = -1;

// Every bounded poll of the board gives up after this many reads.
constexpr uint32_t BOARD_POLL_LIMIT = 0x1FFFFF;

}  // namespace zelvac
