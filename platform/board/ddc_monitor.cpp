// The monitor on a head's DDC lines: the EEPROM slave serving its EDID.
#include "board/ddc_monitor.h"

#include <cstring>

namespace sim {

namespace {

// Builds a monitor's EDID block and serves it bit by bit as an I2C slave. Bus input enters through
// drive(), which compares line levels before and after a change and calls the start, stop,
// clock-rise or clock-fall handler. Rising edges sample the master's bits; falling edges advance
// state_ and set the slave's pull on the data line. A usual read sends a start, 0xA0 and an
// offset, then a second start and 0xA1, after which bytes follow from pointer_ for as long as the
// master acknowledges them.
constexpr uint8_t kEdidHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr size_t kDescriptorStart = 54;
constexpr size_t kDescriptorBytes = 18;
constexpr uint8_t kTagMonitorName = 0xFC;
constexpr uint8_t kTagRangeLimits = 0xFD;
constexpr uint8_t kTagDummy = 0x10;

// Sizes are split into a low byte and high bits packed in a shared byte. An hActive of 1280
// (0x500) with hBlank 408 (0x198) gives p[2] = 0x00, p[3] = 0x98 and p[4] = 0x51. Bits beyond a
// field's width are dropped.
void putDetailed(uint8_t* p, const EdidDetailedTiming& t) {
  p[0] = t.pixelClock10kHz & 0xFF;
  p[1] = t.pixelClock10kHz >> 8;
  p[2] = t.hActive & 0xFF;
  p[3] = t.hBlank & 0xFF;
  p[4] = static_cast<uint8_t>(((t.hActive >> 8) & 0xF) << 4 | ((t.hBlank >> 8) & 0xF));
  p[5] = t.vActive & 0xFF;
  p[6] = t.vBlank & 0xFF;
  p[7] = static_cast<uint8_t>(((t.vActive >> 8) & 0xF) << 4 | ((t.vBlank >> 8) & 0xF));
  p[8] = t.hSyncOffset & 0xFF;
  p[9] = t.hSyncWidth & 0xFF;
  p[10] = static_cast<uint8_t>((t.vSyncOffset & 0xF) << 4 | (t.vSyncWidth & 0xF));
  // Collects the top two bits of all four sync fields. The horizontal ones are 10 bits wide and
  // the vertical ones 6, their low parts being in p[8] to p[10].
  p[11] = static_cast<uint8_t>(((t.hSyncOffset >> 8) & 3) << 6 | ((t.hSyncWidth >> 8) & 3) << 4 |
                               ((t.vSyncOffset >> 4) & 3) << 2 | ((t.vSyncWidth >> 4) & 3));
  p[12] = t.hImageMm & 0xFF;
  p[13] = t.vImageMm & 0xFF;
  p[14] = static_cast<uint8_t>(((t.hImageMm >> 8) & 0xF) << 4 | ((t.vImageMm >> 8) & 0xF));
  p[15] = 0;
  p[16] = 0;
  p[17] = t.flags;
}

// The zeroed first two bytes, where a timing has its pixel clock, tell a reader that this is a
// descriptor and not a timing.
void putMonitorDescriptor(uint8_t* p, uint8_t tag) {
  std::memset(p, 0, kDescriptorBytes);
  p[3] = tag;
}

}  // namespace

std::array<uint8_t, EDID_BLOCK_BYTES> buildEdid(const EdidDescription& d) {
  std::array<uint8_t, EDID_BLOCK_BYTES> e{};
  std::memcpy(e.data(), kEdidHeader, 8);
  // A missing character or one outside A-Z counts as 'A', so the id always holds three valid
  // letters.
  auto letter = [&](size_t i) -> uint16_t {
    char c = i < d.manufacturer.size() ? d.manufacturer[i] : 'A';
    return (c >= 'A' && c <= 'Z') ? uint16_t(c - 'A' + 1) : 1;
  };
  // Five bits per letter with A as 1: "ABC" becomes 0x0443, stored as 04 43.
  uint16_t id = static_cast<uint16_t>(letter(0) << 10 | letter(1) << 5 | letter(2));
  e[8] = id >> 8;  // big-endian, unlike every other field
  e[9] = id & 0xFF;
  e[10] = d.productCode & 0xFF;
  e[11] = d.productCode >> 8;
  for (int i = 0; i < 4; ++i) e[12 + i] = (d.serialNumber >> (8 * i)) & 0xFF;
  e[16] = d.week;
  e[17] = static_cast<uint8_t>(d.year - 1990);
  e[18] = 1;  // EDID version 1.1
  e[19] = 1;
  e[20] = 0x0E;  // analogue input, separate and composite syncs, sync on green
  e[21] = d.maxWidthCm;
  e[22] = d.maxHeightCm;
  e[23] = 120;   // gamma 2.2
  e[24] = 0xEA;  // standby, suspend and active-off; RGB colour; preferred timing first
  // Chromaticity of a common tube (red, green, blue, white points).
  const uint8_t chroma[10] = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};
  std::memcpy(&e[25], chroma, 10);
  std::memcpy(&e[35], d.established.data(), 3);
  for (int i = 0; i < 8; ++i) {
    e[38 + 2 * i] = d.standard[i] >> 8;
    e[39 + 2 * i] = d.standard[i] & 0xFF;
  }
  // The four slots are filled in order of priority: detailed timings, name, range limits, then
  // dummies. Four detailed timings therefore leave no room for the name or the ranges, which are
  // omitted.
  size_t slot = 0;
  for (auto& t : d.detailed) {
    if (slot == 4) break;
    putDetailed(&e[kDescriptorStart + kDescriptorBytes * slot++], t);
  }
  if (!d.name.empty() && slot < 4) {
    uint8_t* p = &e[kDescriptorStart + kDescriptorBytes * slot++];
    putMonitorDescriptor(p, kTagMonitorName);
    size_t n = 0;
    for (; n < d.name.size() && n < 13; ++n) p[5 + n] = static_cast<uint8_t>(d.name[n]);
    // A name shorter than 13 characters ends in a line feed and is padded with spaces: "CRT"
    // becomes 43 52 54 0A and nine 20s. A longer one is cut at 13 with no terminator.
    if (n < 13) p[5 + n++] = 0x0A;
    for (; n < 13; ++n) p[5 + n] = 0x20;
  }
  if (d.hasRanges && slot < 4) {
    uint8_t* p = &e[kDescriptorStart + kDescriptorBytes * slot++];
    putMonitorDescriptor(p, kTagRangeLimits);
    p[5] = d.ranges.minVerticalHz;
    p[6] = d.ranges.maxVerticalHz;
    p[7] = d.ranges.minHorizontalKHz;
    p[8] = d.ranges.maxHorizontalKHz;
    p[9] = d.ranges.maxPixelClock10MHz;
    p[10] = 0;  // no secondary timing formula
    p[11] = 0x0A;
    for (int i = 12; i < 18; ++i) p[i] = 0x20;
  }
  while (slot < 4) putMonitorDescriptor(&e[kDescriptorStart + kDescriptorBytes * slot++], kTagDummy);
  e[126] = 0;  // no extension blocks
  uint8_t sum = 0;
  for (size_t i = 0; i < 127; ++i) sum = static_cast<uint8_t>(sum + e[i]);
  // Makes all 128 bytes add up to 0 modulo 256: a sum of 0x37 gives 0xC9. It has to come last, as
  // it covers every byte before it.
  e[127] = static_cast<uint8_t>(0x100 - sum);
  return e;
}

DdcMonitor::DdcMonitor(const MonitorConfig& config) : config_(config), edid_(buildEdid(config.edid)) {}

bool DdcMonitor::dataLevel() const {
  if (config_.present && config_.fault == DdcFault::BothLinesLow) return false;
  return masterData_ && !slaveDataLow_;
}

bool DdcMonitor::clockLevel() const {
  if (config_.present && (config_.fault == DdcFault::BothLinesLow || config_.fault == DdcFault::ClockHeldLow))
    return false;
  return masterClock_;
}

uint8_t DdcMonitor::byteAt(uint8_t address) const {
  // The EEPROM holds the one EDID block; the upper half of its 256 bytes is erased.
  if (address >= EDID_BLOCK_BYTES) return 0xFF;
  uint8_t b = edid_[address];
  // readTransactions_ is raised when 0xA1 is accepted, before any byte is fetched, so the first
  // read counts as 1. With badChecksumReads at 2, reads one and two get a wrong last byte and the
  // third a correct one.
  if (address == EDID_BLOCK_BYTES - 1 && readTransactions_ <= config_.badChecksumReads)
    b = static_cast<uint8_t>(b ^ 0x01);
  return b;
}

void DdcMonitor::drive(bool data, bool clock) {
  // Edges are judged on the resulting levels, not on what the board drives, so a line held low by
  // a fault produces no events.
  bool oldData = dataLevel(), oldClock = clockLevel();
  // A change of both lines at once is taken as the clock edge first when the
  // clock falls and as the data edge first when it rises, so that neither
  // reads as a start or stop condition.
  if (clock != masterClock_ && !clock) {
    masterClock_ = clock;
    if (oldClock && !clockLevel()) onClockFall();
    oldClock = clockLevel();
    oldData = dataLevel();
  }
  masterData_ = data;
  bool newData = dataLevel();
  // Data may change freely while the clock is low. With the clock high before and after, a fall is
  // a start and a rise is a stop.
  if (clockLevel() && oldClock && newData != oldData) {
    if (!newData)
      onStart();
    else
      onStop();
  }
  if (clock != masterClock_) {
    masterClock_ = clock;
    if (!oldClock && clockLevel()) onClockRise();
  }
}

// Accepted in any state, which is what makes a repeated start work. pointer_ is left alone so that
// an offset written earlier still applies to the read that follows. With no monitor present the
// start is counted, but the state stays Idle.
void DdcMonitor::onStart() {
  ++starts_;
  slaveDataLow_ = false;
  if (!config_.present) return;
  state_ = State::Address;
  shift_ = 0;
  bits_ = 0;
}

void DdcMonitor::onStop() {
  ++stops_;
  slaveDataLow_ = false;
  state_ = State::Idle;
}

void DdcMonitor::onClockRise() {
  bool sda = dataLevel();
  switch (state_) {
    case State::Address:
    case State::Offset:
      // Bits arrive most significant first.
      shift_ = static_cast<uint8_t>(shift_ << 1 | (sda ? 1 : 0));
      ++bits_;
      break;
    // The master acknowledges by pulling data low. It is sampled here and acted on at the next
    // clock fall.
    case State::MasterAck: masterAcked_ = !sda; break;
    default: break;
  }
}

void DdcMonitor::onClockFall() {
  bool ack = config_.present && config_.fault != DdcFault::NoAcknowledge;
  switch (state_) {
    case State::Address:
      // The fall right after a start arrives with no bits sampled, and falls between bits come
      // here too; the byte is judged after the eighth rise.
      if (bits_ < 8) return;
      if ((shift_ == DDC_EEPROM_WRITE || shift_ == DDC_EEPROM_READ) && ack) {
        sending_ = shift_ == DDC_EEPROM_READ;
        if (sending_) ++readTransactions_;
        slaveDataLow_ = true;  // acknowledge during the ninth clock
        state_ = State::AckAddress;
      } else {
        // Another address or a refused acknowledge leaves the line released, and the slave stays
        // silent until the next start or stop.
        state_ = State::Ignore;
      }
      return;
    case State::AckAddress:
      slaveDataLow_ = false;
      bits_ = 0;
      shift_ = 0;
      // This fall ends the acknowledge clock. When sending, the first data bit must go out on the
      // same fall, ready for the master's next rise; bits_ = 1 records that it is already on the
      // line.
      if (sending_) {
        state_ = State::Send;
        shift_ = byteAt(pointer_);
        slaveDataLow_ = !(shift_ & 0x80);
        bits_ = 1;
      } else {
        state_ = State::Offset;
      }
      return;
    case State::Offset:
      if (bits_ < 8) return;
      pointer_ = shift_;
      slaveDataLow_ = true;
      state_ = State::AckOffset;
      return;
    case State::AckOffset:
      // Further bytes of a write would program the EEPROM, which is write-protected.
      slaveDataLow_ = false;
      state_ = State::Ignore;
      return;
    case State::Send:
      if (bits_ < 8) {
        // bits_ is the number of bits already sent. For 0x41 with bits_ at 1, the shift brings a 1
        // to the top, so the line is released; a 0 bit pulls it low.
        slaveDataLow_ = !((shift_ << bits_) & 0x80);
        ++bits_;
        return;
      }
      slaveDataLow_ = false;  // release for the master's acknowledge
      ++bytesSent_;
      // Wraps from 255 to 0, so a long read passes through the erased upper half and then starts
      // the EDID again.
      pointer_ = static_cast<uint8_t>(pointer_ + 1);
      state_ = State::MasterAck;
      masterAcked_ = false;
      return;
    case State::MasterAck:
      if (!masterAcked_) {
        state_ = State::Ignore;  // not acknowledged: the read ends
        return;
      }
      state_ = State::Send;
      shift_ = byteAt(pointer_);
      slaveDataLow_ = !(shift_ & 0x80);
      bits_ = 1;
      return;
    default: return;
  }
}

}  // namespace sim
