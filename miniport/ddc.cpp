// DDC2B over the board control register: the software I2C master, the
// monitor's EDID and the refresh limits it lists.
#include "miniport/ddc.h"

#include "miniport/board_services.h"

namespace zelvac {

// Works the two DDC lines by hand through one register, where writing 1 releases a line and 0
// pulls it low. Line writes and samples build start, stop and byte transfers; DdcReadBlock strings
// these into a block read, and DdcReadEdid repeats that until the block checks out. DdcReadAllEdid
// leaves the results in edidBlock and edidPresent, and the refresh lookups work from stored bytes
// without touching the bus. Clock waits and attempts are bounded, so a silent monitor ends in a
// status, not a hang.
void I2cWriteLinesBoard(HeadExtension& h, ULONG data, ULONG clock) {
  ULONG v = DDC_LINES_BASE | (data ? DDC_DATA_RELEASED : 0) | (clock ? DDC_CLOCK_RELEASED : 0);
  RegWrite(h, REG_BOARD_CONTROL, v);
}

void I2cReadLinesBoard(HeadExtension& h, ULONG* data, ULONG* clock) {
  // Sampling overwrites the line state in the register, so the byte routines drive both lines
  // again right after it.
  RegWrite(h, REG_BOARD_CONTROL, DDC_SAMPLE);
  ULONG v = RegRead(h, REG_BOARD_CONTROL);
  *clock = (v & DDC_CLOCK_IN) ? 1 : 0;
  ULONG dataBit = (h.slot != 0 && h.boardInfo.chipCount == 12) ? DDC_DATA_IN_ALT : DDC_DATA_IN;
  *data = (v & dataBit) ? 1 : 0;
}

// Samples the clock while holding data at the given level. Data must not move while the clock is
// high, or the monitor would see a start or stop.
void I2cReadClockBoard(HeadExtension& h, ULONG dataHeld, ULONG* clock) {
  I2cWriteLinesBoard(h, dataHeld, 1);
  *clock = (RegRead(h, REG_BOARD_CONTROL) & DDC_CLOCK_IN) ? 1 : 0;
}

void I2cSetLines(HeadExtension& h, ULONG data, ULONG clock) {
  I2cWriteLinesBoard(h, data, clock);
  VideoPortStallExecution(I2C_LINE_STALL_US);
}

// A slave may hold the clock low until it is ready, so releasing the clock does not prove that it
// rose. Gives up after I2C_CLOCK_POLLS samples.
ULONG I2cWaitClockHigh(HeadExtension& h, ULONG dataHeld) {
  for (ULONG i = 0; i < I2C_CLOCK_POLLS; ++i) {
    ULONG clock = 0;
    I2cReadClockBoard(h, dataHeld, &clock);
    VideoPortStallExecution(I2C_LINE_STALL_US);
    if (clock) return I2C_OK;
  }
  return I2C_CLOCK_STUCK;
}

// Data falls while the clock is high, which marks a start. Both lines are released first, so this
// also works as a repeated start in the middle of a transfer.
void I2cStart(HeadExtension& h) {
  I2cSetLines(h, 1, 1);
  I2cSetLines(h, 0, 1);
  I2cSetLines(h, 0, 0);
}

void I2cStop(HeadExtension& h) {
  // Data goes low while the clock is low, so that its later rise with the clock high is the stop.
  I2cSetLines(h, 0, 0);
  I2cSetLines(h, 0, 1);
  I2cSetLines(h, 1, 1);
}

ULONG I2cWriteByte(HeadExtension& h, UCHAR byte) {
  // The highest bit goes first, and data changes only while the clock is low: 0xA0 is sent as 1,
  // 0, 1 and five zeros.
  for (int b = 7; b >= 0; --b) {
    ULONG bit = (byte >> b) & 1;
    I2cSetLines(h, bit, 0);
    I2cSetLines(h, bit, 1);
    if (ULONG st = I2cWaitClockHigh(h, bit)) return st;
    I2cSetLines(h, bit, 1);
    I2cSetLines(h, bit, 0);
  }
  // Data is released for the ninth clock so that the slave can pull it low; a line still high when
  // sampled means no acknowledge.
  I2cSetLines(h, 1, 0);
  I2cSetLines(h, 1, 1);
  if (ULONG st = I2cWaitClockHigh(h, 1)) return st;
  ULONG data = 0, clock = 0;
  I2cReadLinesBoard(h, &data, &clock);
  I2cSetLines(h, 1, 1);
  I2cSetLines(h, 1, 0);
  return data ? I2C_NO_ACK : I2C_OK;
}

ULONG I2cReadByte(HeadExtension& h, UCHAR* byte, bool acknowledge) {
  UCHAR value = 0;
  for (int i = 0; i < 8; ++i) {
    // Data stays released during the eight clocks because the monitor drives it.
    I2cSetLines(h, 1, 1);
    if (ULONG st = I2cWaitClockHigh(h, 1)) return st;
    ULONG data = 0, clock = 0;
    I2cReadLinesBoard(h, &data, &clock);
    I2cSetLines(h, 1, 0);
    value = static_cast<UCHAR>((value << 1) | (data & 1));
  }
  *byte = value;
  // The reader answers on the ninth clock: data held low asks for another byte, data released ends
  // the transfer. The byte is already stored by now, even if the clock then sticks.
  if (acknowledge) {
    I2cSetLines(h, 0, 0);
    I2cSetLines(h, 0, 1);
    if (ULONG st = I2cWaitClockHigh(h, 0)) return st;
    I2cSetLines(h, 0, 0);
    I2cSetLines(h, 1, 0);
  } else {
    I2cSetLines(h, 1, 0);
    I2cSetLines(h, 1, 1);
    if (ULONG st = I2cWaitClockHigh(h, 1)) return st;
    I2cSetLines(h, 1, 0);
  }
  return I2C_OK;
}

ULONG DdcReadBlock(HeadExtension& h, ULONG dac, UCHAR offset) {
  I2cSetLines(h, 1, 1);
  ULONG data = 0, clock = 0;
  I2cReadLinesBoard(h, &data, &clock);
  // Released lines should float high. Both low means the bus cannot be used, so nothing is sent,
  // not even a stop.
  if (data == 0 && clock == 0) return I2C_BUS_LOW;
  // dac only picks the buffer to fill. A failed read can leave part of it overwritten.
  UCHAR* block = h.edidBlock[dac & 1];
  I2cStart(h);
  ULONG st = I2cWriteByte(h, DDC_ADDRESS_WRITE);
  if (st == I2C_OK) st = I2cWriteByte(h, offset);
  if (st == I2C_OK) {
    // A repeated start turns the transfer round to reading without giving up the bus, so the
    // offset just sent still applies.
    I2cStart(h);
    st = I2cWriteByte(h, DDC_ADDRESS_READ);
  }
  // Every byte but the last is acknowledged, so the monitor lets go of data before the stop.
  for (ULONG i = 0; st == I2C_OK && i < EDID_BLOCK_SIZE; ++i) st = I2cReadByte(h, &block[i], i + 1 < EDID_BLOCK_SIZE);
  // Sent after a failure too, since an early return from a byte routine leaves the transfer open.
  I2cStop(h);
  return st;
}

namespace {
constexpr UCHAR kEdidHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Both tests are needed: a block of zeros has a valid checksum and is caught only by the header.
bool EdidBlockValid(const UCHAR* block) {
  for (ULONG i = 0; i < 8; ++i)
    if (block[i] != kEdidHeader[i]) return false;
  UCHAR sum = 0;
  for (ULONG i = 0; i < EDID_BLOCK_SIZE; ++i) sum = static_cast<UCHAR>(sum + block[i]);
  return sum == 0;
}
}  // namespace

ULONG DdcReadEdid(HeadExtension& h, ULONG dac, UCHAR offset) {
  I2cSetLines(h, 0, 0);
  I2cSetLines(h, 0, 1);
  I2cSetLines(h, 0, 0);
  I2cSetLines(h, 0, 1);
  // After two clock pulses with data low, data rises while the clock is high. This is a stop,
  // which ends any transfer left open before the first attempt.
  I2cSetLines(h, 1, 1);
  VideoPortStallExecution(I2C_BUS_RESET_STALL_US);
  for (ULONG attempt = 0; attempt < DDC_ATTEMPTS; ++attempt) {
    if (DdcReadBlock(h, dac, offset) == I2C_OK && EdidBlockValid(h.edidBlock[dac & 1])) return DDC_EDID_VALID;
  }
  return DDC_EDID_INVALID;
}

// Sets the monitor's offset back to 0 and sends the read address without fetching a byte. The
// statuses are dropped because this also runs after a failed read, when no monitor may be
// answering.
void DdcRestoreLines(HeadExtension& h) {
  I2cStart(h);
  I2cWriteByte(h, DDC_ADDRESS_WRITE);
  I2cWriteByte(h, 0x00);
  I2cStart(h);
  I2cWriteByte(h, DDC_ADDRESS_READ);
}

void DdcReadAllEdid(HeadExtension& h) {
  for (ULONG dac = 0; dac < DAC_COUNT; ++dac) {
    if (dac == 1 && h.boardInfo.secondDacPresent == 0) {
      h.edidPresent[1] = 0;
      continue;
    }
    h.edidPresent[dac] = DdcReadEdid(h, dac, 0) == DDC_EDID_VALID ? 1 : 0;
    DdcRestoreLines(h);
  }
}

namespace {

// One bit of the block stands for one fixed mode: {36, 3, 1024, 768, 60} is offered when bit 3 of
// byte 36 is set.
struct EstablishedTiming {
  UCHAR byte;
  UCHAR bit;
  USHORT width;
  USHORT height;
  UCHAR refresh;
};
constexpr EstablishedTiming kEstablished[] = {
    {35, 7, 720, 400, 70},  {35, 6, 720, 400, 88},  {35, 5, 640, 480, 60},  {35, 4, 640, 480, 67},
    {35, 3, 640, 480, 72},  {35, 2, 640, 480, 75},  {35, 1, 800, 600, 56},  {35, 0, 800, 600, 60},
    {36, 7, 800, 600, 72},  {36, 6, 800, 600, 75},  {36, 5, 832, 624, 75},  {36, 4, 1024, 768, 43},
    {36, 3, 1024, 768, 60}, {36, 2, 1024, 768, 70}, {36, 1, 1024, 768, 75}, {36, 0, 1280, 1024, 75},
    {37, 7, 1152, 870, 75},
};

// The first byte encodes the width as width / 8 - 31, so 0x61 (97) is 1024. The height comes from
// this table, not from the aspect bits in the second byte.
struct StandardTimingCode {
  UCHAR firstByte;
  USHORT width;
  USHORT height;
};
constexpr StandardTimingCode kStandardCodes[] = {
    {0x31, 640, 480},  {0x3B, 720, 400},   {0x45, 800, 600},   {0x61, 1024, 768},
    {0x71, 1152, 870}, {0x81, 1280, 1024}, {0xA9, 1600, 1200},
};

constexpr ULONG EDID_STANDARD_FIRST = 38;
constexpr ULONG EDID_STANDARD_COUNT = 8;
constexpr ULONG EDID_DETAILED_FIRST = 54;
constexpr ULONG EDID_DETAILED_COUNT = 4;
constexpr ULONG EDID_DETAILED_SIZE = 18;
constexpr ULONG EDID_MIN_PIXEL_CLOCK = 258;  // 10 kHz units; lower clocks mark other descriptors

}  // namespace

// Takes the highest rate for exactly this width and height from the established, standard and
// detailed timings. Returns 0 when none of them lists the size.
ULONG EdidMaxRefreshOfBlock(const UCHAR* e, ULONG width, ULONG height) {
  ULONG best = 0;
  auto raise = [&](ULONG r) {
    if (r > best) best = r;
  };
  for (const EstablishedTiming& t : kEstablished)
    if ((e[t.byte] >> t.bit) & 1)
      if (t.width == width && t.height == height) raise(t.refresh);
  for (ULONG i = 0; i < EDID_STANDARD_COUNT; ++i) {
    const UCHAR* s = e + EDID_STANDARD_FIRST + 2 * i;
    for (const StandardTimingCode& c : kStandardCodes)
      if (c.firstByte == s[0] && c.width == width && c.height == height) raise((s[1] & 0x3F) + 60u);
  }
  for (ULONG i = 0; i < EDID_DETAILED_COUNT; ++i) {
    const UCHAR* d = e + EDID_DETAILED_FIRST + EDID_DETAILED_SIZE * i;
    ULONG clock = d[0] | (static_cast<ULONG>(d[1]) << 8);
    if (clock < EDID_MIN_PIXEL_CLOCK) continue;
    // The high nibble of byte 4 supplies bits 8-11 of the active width and the low nibble those of
    // the blanking: 0x40 * 16 adds 1024.
    ULONG hActive = d[2] + (d[4] & 0xF0) * 16u;
    ULONG hBlank = d[3] + (d[4] & 0x0F) * 256u;
    ULONG vActive = d[5] + (d[7] & 0xF0) * 16u;
    ULONG vBlank = d[6] + (d[7] & 0x0F) * 256u;
    if (hActive != width || vActive != height) continue;
    // Taking 1 off each total lifts a rate just under a whole number past the truncation. A clock
    // of 2517 with totals 800 and 525 gives 60, where the full totals would give 59.
    ULONG hTotal = hActive + hBlank - 1;
    ULONG vTotal = vActive + vBlank - 1;
    if (hTotal == 0 || vTotal == 0) continue;  // a descriptor without blanking lists no refresh
    raise(static_cast<ULONG>((static_cast<ULONGLONG>(clock) * 10000 / hTotal) / vTotal));
  }
  return best;
}

// The width is in the upper 16 bits and the height in the lower, so 0x04000300 is 1024 by 768. The
// block is used as it stands, without a look at edidPresent.
ULONG EdidMaxRefresh(const HeadExtension& h, ULONG dac, ULONG resolution) {
  if (dac > 1) return 0xFFFFFFFF;
  return EdidMaxRefreshOfBlock(h.edidBlock[dac], resolution >> 16, resolution & 0xFFFF);
}

}  // namespace zelvac
