// DDC2B over the board control register: an I2C master driven by software, the
// monitor's EDID at bus address 0xA0/0xA1, and the refresh limits it lists.
#pragma once
#include "miniport/adapter_extension.h"

namespace zelvac {

// I2C status values.
constexpr ULONG I2C_OK = 0;
constexpr ULONG I2C_BUS_LOW = 1;      // both lines read low before an attempt
constexpr ULONG I2C_CLOCK_STUCK = 2;  // the clock stayed low through every poll
constexpr ULONG I2C_NO_ACK = 3;       // the receiver did not acknowledge

// DdcReadEdid answers.
constexpr ULONG DDC_EDID_VALID = 79;
constexpr ULONG DDC_EDID_INVALID = 335;

constexpr UCHAR DDC_ADDRESS_WRITE = 0xA0;
constexpr UCHAR DDC_ADDRESS_READ = 0xA1;
constexpr ULONG DDC_ATTEMPTS = 8;
constexpr ULONG I2C_CLOCK_POLLS = 1600;
constexpr ULONG I2C_LINE_STALL_US = 20;
constexpr ULONG I2C_BUS_RESET_STALL_US = 100;

// Board control register values for the lines (1 = released, 0 = driven low).
constexpr ULONG DDC_LINES_BASE = 0xF20;
constexpr ULONG DDC_DATA_RELEASED = 0x90;   // bits 4 and 7
constexpr ULONG DDC_CLOCK_RELEASED = 0x40;  // bit 6
constexpr ULONG DDC_SAMPLE = 0xFFF;         // written before sampling both lines
constexpr ULONG DDC_CLOCK_IN = 1u << 10;
constexpr ULONG DDC_DATA_IN = 1u << 11;
constexpr ULONG DDC_DATA_IN_ALT = 1u << 8;  // heads off slot 0 with 12 3D-RAM chips

constexpr ULONG EdidResolution(ULONG width, ULONG height) { return (width << 16) | (height & 0xFFFF); }

void I2cWriteLinesBoard(HeadExtension& h, ULONG data, ULONG clock);
void I2cReadLinesBoard(HeadExtension& h, ULONG* data, ULONG* clock);
void I2cReadClockBoard(HeadExtension& h, ULONG dataHeld, ULONG* clock);
void I2cSetLines(HeadExtension& h, ULONG data, ULONG clock);
ULONG I2cWaitClockHigh(HeadExtension& h, ULONG dataHeld);
void I2cStart(HeadExtension& h);
void I2cStop(HeadExtension& h);
ULONG I2cWriteByte(HeadExtension& h, UCHAR byte);
ULONG I2cReadByte(HeadExtension& h, UCHAR* byte, bool acknowledge);

ULONG DdcReadBlock(HeadExtension& h, ULONG dac, UCHAR offset);
ULONG DdcReadEdid(HeadExtension& h, ULONG dac, UCHAR offset);
void DdcRestoreLines(HeadExtension& h);
void DdcReadAllEdid(HeadExtension& h);

// Highest refresh the DAC's EDID block lists for the resolution (width in the
// high 16 bits, height in the low 16); 0 when none; 0xFFFFFFFF for a DAC above 1.
ULONG EdidMaxRefresh(const HeadExtension& h, ULONG dac, ULONG resolution);
ULONG EdidMaxRefreshOfBlock(const UCHAR* block, ULONG width, ULONG height);

}  // namespace zelvac
