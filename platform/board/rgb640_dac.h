// The board's IBM RGB640 DAC as the register file presents it: sixteen
// direct byte registers, an indexed space reached through an index pair and a
// data register (the index advancing after each data access, palette data by
// colour component), a short indexed path for power management, the palette
// and overlay colours, the PLL and the signature unit. Some registers take
// time to settle: indexed data written before they have settled is lost.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace sim {

class VirtualClock;

// Direct registers: byte offsets from the DAC's base (0x38000 in aperture 1).
constexpr uint32_t RGB640_PALETTE_WRITE_INDEX = 0x00;  // also the short index
constexpr uint32_t RGB640_PALETTE_DATA = 0x04;
constexpr uint32_t RGB640_PIXEL_MASK = 0x08;
constexpr uint32_t RGB640_PALETTE_READ_INDEX = 0x0C;
constexpr uint32_t RGB640_INDEX_LOW = 0x10;
constexpr uint32_t RGB640_INDEX_HIGH = 0x14;
constexpr uint32_t RGB640_INDEXED_DATA = 0x18;
constexpr uint32_t RGB640_INDEX_CONTROL = 0x1C;
constexpr uint32_t RGB640_SHORT_DATA = 0x28;  // indexed data at the short index
constexpr uint32_t RGB640_DIRECT_SPAN = 0x40;

// Indexed addresses.
constexpr uint32_t RGB640_VGA_CONTROL = 0x0B;  // 1 native, 2 VGA
constexpr uint32_t RGB640_PLL_N = 0x10;
constexpr uint32_t RGB640_PLL_M = 0x11;
constexpr uint32_t RGB640_PLL_P = 0x12;
constexpr uint32_t RGB640_PLL_RANGE = 0x13;
constexpr uint32_t RGB640_POWER_RANGE = 0x1A;
constexpr uint32_t RGB640_POWER = 0x1E;              // bit 0: output off
constexpr uint32_t RGB640_SIGNATURE_CONTROL = 0xFB;  // bit 0 run; bits 1-2 read 2 when done
constexpr uint8_t RGB640_SIGNATURE_DONE = 0x04;
constexpr uint32_t RGB640_SIGNATURE_BYTE0 = 0xFC;  // bits 0-7 of the signature, up to 0xFF
constexpr uint32_t RGB640_PALETTE = 0x4000;        // one address per entry, 3 components
constexpr uint32_t RGB640_OVERLAY = 0x4800;
constexpr uint32_t RGB640_PALETTE_ENTRIES = 2048;
constexpr uint32_t RGB640_OVERLAY_ENTRIES = 8;

class Rgb640Dac {
 public:
  struct Timing {
    uint64_t settleNs;
    uint64_t frameNs;
    uint32_t signature;
  };
  Rgb640Dac(VirtualClock& clock, Timing timing) : clock_(clock), timing_(timing) {}

  uint8_t readDirect(uint32_t offset);
  void writeDirect(uint32_t offset, uint8_t value);

  // What a test reads back.
  uint8_t indexed(uint32_t index) const;
  std::array<uint8_t, 3> palette(uint32_t entry) const { return palette_.at(entry); }
  std::array<uint8_t, 3> overlay(uint32_t entry) const { return overlay_.at(entry); }
  uint32_t indexPointer() const { return index_; }
  struct IndexedWrite {
    uint32_t index;
    uint8_t value;
    uint64_t timeNs;
    bool dropped;  // written while the DAC was settling
  };
  const std::vector<IndexedWrite>& writes() const { return writes_; }
  void forgetWrites() { writes_.clear(); }
  uint32_t settleViolations() const;
  bool settling() const;
  void setSignature(uint32_t s) { timing_.signature = s; }

 private:
  static bool startsSettling(uint32_t index);
  uint8_t readIndexed(uint32_t index);
  void writeIndexed(uint32_t index, uint8_t value);
  void advance();
  bool signatureDone() const;

  VirtualClock& clock_;
  Timing timing_;
  std::array<uint8_t, 16> direct_{};
  std::array<uint8_t, RGB640_PALETTE> low_{};  // indexed registers below the palette
  std::array<std::array<uint8_t, 3>, RGB640_PALETTE_ENTRIES> palette_{};
  std::array<std::array<uint8_t, 3>, RGB640_OVERLAY_ENTRIES> overlay_{};
  uint32_t index_ = 0;
  uint32_t component_ = 0;  // of the indexed palette path
  uint32_t vgaEntry_ = 0;   // of the direct palette path
  uint32_t vgaComponent_ = 0;
  uint64_t settleUntil_ = 0;
  uint64_t signatureStart_ = 0;
  bool signatureRunning_ = false;
  std::vector<IndexedWrite> writes_;
};

}  // namespace sim
