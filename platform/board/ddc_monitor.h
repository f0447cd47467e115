// The monitor on a head's DDC lines: a DDC2B EEPROM slave at I2C address
// 0xA0 (write) / 0xA1 (read) serving the EDID built from the monitor's
// description, on an open-drain bus whose level is the AND of what the
// board and the monitor drive. Fault modes make the lines or the slave fail.
#pragma once
#include <array>
#include <cstdint>

#include "machine/machine_config.h"

namespace sim {

constexpr uint8_t DDC_EEPROM_WRITE = 0xA0;
constexpr uint8_t DDC_EEPROM_READ = 0xA1;
constexpr size_t EDID_BLOCK_BYTES = 128;

// The 128 bytes of an EDID 1.1 block with its header and checksum.
std::array<uint8_t, EDID_BLOCK_BYTES> buildEdid(const EdidDescription& d);

class DdcMonitor {
 public:
  explicit DdcMonitor(const MonitorConfig& config);

  // The board's drive of both lines: true releases a line, false pulls it low.
  void drive(bool data, bool clock);
  bool dataLevel() const;
  bool clockLevel() const;

  const std::array<uint8_t, EDID_BLOCK_BYTES>& edid() const { return edid_; }
  // Another monitor plugged in whose EEPROM holds these bytes as they are,
  // header and checksum included (a broken or hostile monitor).
  void replaceEdid(const std::array<uint8_t, EDID_BLOCK_BYTES>& bytes) { edid_ = bytes; }
  // Bus events seen by the monitor.
  uint32_t starts() const { return starts_; }
  uint32_t stops() const { return stops_; }
  uint32_t blockReads() const { return readTransactions_; }  // reads addressed at 0xA1
  uint32_t bytesSent() const { return bytesSent_; }
  uint8_t wordAddress() const { return pointer_; }

 private:
  enum class State : uint8_t { Idle, Address, AckAddress, Offset, AckOffset, Send, MasterAck, Ignore };
  void onStart();
  void onStop();
  void onClockRise();
  void onClockFall();
  uint8_t byteAt(uint8_t address) const;

  MonitorConfig config_;
  std::array<uint8_t, EDID_BLOCK_BYTES> edid_{};
  bool masterData_ = true, masterClock_ = true;
  bool slaveDataLow_ = false;
  State state_ = State::Idle;
  uint8_t shift_ = 0;
  int bits_ = 0;
  uint8_t pointer_ = 0;
  bool sending_ = false;
  uint32_t starts_ = 0, stops_ = 0, readTransactions_ = 0, bytesSent_ = 0;
  bool masterAcked_ = false;
};

}  // namespace sim
