// One graphics board of the chip family on the PCI bus: its configuration
// space, the memory it decodes through BAR0 (board window, register file,
// frame-buffer window and aperture) and BAR1 (texture memory), its board
// ports through BAR2, the VGA registers of the boot display, the RGB640 DAC
// and the monitor on its DDC lines.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "board/ddc_monitor.h"
#include "board/pci_bus.h"
#include "board/rgb640_dac.h"
#include "machine/machine_config.h"

namespace sim {

class Machine;
class VirtualClock;

// Regions of BAR0, as offsets from the memory base.
constexpr uint32_t BOARD_WINDOW_OFFSET = 0x000000;
constexpr uint32_t BOARD_WINDOW_BYTES = 0x800000;
constexpr uint32_t REGISTER_FILE_OFFSET = 0x800000;
constexpr uint32_t REGISTER_FILE_BYTES = 0x40100;
constexpr uint32_t FRAME_WINDOW_OFFSET = 0xC00000;
constexpr uint32_t FRAME_WINDOW_BYTES = 0x400000;
constexpr uint32_t FRAME_APERTURE_OFFSET = 0x1000000;
constexpr uint32_t FRAME_APERTURE_BYTES = 0x2A00000;
constexpr uint32_t BOARD_MEMORY_BAR_BYTES = 0x4000000;  // BAR0 decodes 64 MB
constexpr uint32_t TEXTURE_WINDOW_BYTES = 0x2000000;    // BAR1 decodes 32 MB
constexpr uint32_t BOARD_PORT_BYTES = 8;                // BAR2: index port, data port at +4

// Registers of the register file (offsets in aperture 1).
constexpr uint32_t REG_ENGINE_STATUS = 0x420;
constexpr uint32_t ENGINE_STATUS_BUSY = 0x000000FF;   // a unit of the engine is working
constexpr uint32_t ENGINE_STATUS_VSYNC = 0x01000000;  // in the vertical sync pulse
constexpr uint32_t REG_SCRATCH = 0x634;
constexpr uint32_t REG_SCRATCH_DISCHARGE = 0x610;
constexpr uint32_t REG_COMMAND_START = 0x101C;
constexpr uint32_t REG_COMMAND_BUFFER = 0x1030;
constexpr uint32_t REG_COMMAND_RESET = 0x103C;
constexpr uint32_t DAC_REGISTERS = 0x38000;
constexpr uint32_t TIMING_REGISTERS = 0x38080;  // byte registers 0x38080-0x380BF
constexpr uint32_t TIMING_REGISTER_COUNT = 0x40;
constexpr uint32_t REG_BOARD_ID = 0x380B3;  // reads the board id; writes go to the timing generator
constexpr uint32_t REG_STRAPS = 0x380BE;
constexpr uint32_t REG_BOARD_ID_LATCH = 0x380BF;  // 0 then 1 latches the board id
constexpr uint8_t BOARD_ID_UNLATCHED = 0xFF;      // the id lines' pull-ups
constexpr uint32_t REG_BOARD_CONTROL = 0x40000;
// Board control register: DDC lines. Writing bit 4 releases the data line,
// bit 6 the clock line; reading shows the clock level in bit 10 and the data
// level in bit 11 (bit 8 on the wiring noted in HeadConfig::ddcDataBit).
constexpr uint32_t BOARD_CONTROL_DDC_DATA_RELEASE = 0x10;
constexpr uint32_t BOARD_CONTROL_DDC_CLOCK_RELEASE = 0x40;
constexpr uint32_t BOARD_CONTROL_DDC_CLOCK_LEVEL = 1u << 10;
// Board port index of the VGA window base (data through the data port).
constexpr uint32_t BOARD_INDEX_VGA_WINDOW = 0x800430;
// The VGA registers the boot display answers.
constexpr uint32_t VGA_MISC_OUTPUT_WRITE = 0x3C2;
constexpr uint32_t VGA_SEQUENCER_INDEX = 0x3C4;
constexpr uint32_t VGA_SEQUENCER_DATA = 0x3C5;
constexpr uint32_t VGA_MISC_OUTPUT_READ = 0x3CC;
constexpr uint32_t VGA_CLASS_CODE = 0x030000;

class BoardHead {
 public:
  BoardHead(Machine& m, const HeadConfig& config, const BoardConfig& board);
  ~BoardHead();
  BoardHead(const BoardHead&) = delete;
  BoardHead& operator=(const BoardHead&) = delete;

  const HeadConfig& config() const { return config_; }
  PciFunction& pci() { return *pci_; }
  std::shared_ptr<PciFunction> pciShared() { return pci_; }
  Rgb640Dac& dac() { return dac_; }
  DdcMonitor& monitor() { return monitor_; }

  // Physical decode: true when the address falls in a BAR this head decodes.
  bool decodesMemory(uint64_t physical) const;
  bool decodesPort(uint32_t port) const;
  bool answersVga() const;  // the boot display with I/O decoding on
  uint32_t readMemory(uint64_t physical, unsigned width);
  void writeMemory(uint64_t physical, unsigned width, uint32_t value);
  // Plain memory behind RAM-like regions (board window, frame buffer, texture
  // memory) for mappings into a process; null for the register file.
  uint8_t* hostMemory(uint64_t physical, uint64_t length);
  uint32_t readPort(uint32_t port, unsigned width);
  void writePort(uint32_t port, unsigned width, uint32_t value);

  // What a test reads back.
  struct RegisterWrite {
    uint32_t offset;  // in aperture 1
    unsigned width;
    uint32_t value;
    uint64_t timeNs;
  };
  const std::vector<RegisterWrite>& registerWrites() const { return registerWrites_; }
  // Writes made after the log was full (they took effect, only the log lacks them).
  uint64_t unloggedRegisterWrites() const { return unloggedRegisterWrites_; }
  void forgetWrites() {
    registerWrites_.clear();
    unloggedRegisterWrites_ = 0;
    dac_.forgetWrites();
  }
  uint32_t reg(uint32_t offset) const;  // last value stored in a 32-bit register
  uint8_t timingRegister(uint32_t offset) const { return timing_[offset - TIMING_REGISTERS]; }
  uint32_t boardControl() const { return boardControl_; }
  uint32_t vgaWindowBase() const { return vgaWindowBase_; }
  uint8_t sequencer(unsigned index) const { return sequencer_[index & 7]; }
  uint8_t miscOutput() const { return miscOutput_; }
  uint32_t textureMemoryBytes() const { return config_.textureMemoryMegs << 20; }
  uint32_t engineStarts() const { return engineStarts_; }
  int ddcDataBit() const;

 private:
  uint32_t readRegister(uint32_t offset, unsigned width);
  void writeRegister(uint32_t offset, unsigned width, uint32_t value);
  uint32_t readTexture(uint32_t offset);
  void writeTexture(uint32_t offset, uint32_t value);
  bool texturePopulated(uint32_t offset) const;
  uint8_t* region(uint64_t physical, uint64_t length);
  uint32_t engineStatus() const;
  void startEngine();

  Machine& machine_;
  VirtualClock& clock_;
  HeadConfig config_;
  uint64_t frameNs_;
  uint64_t vsyncPulseNs_;
  std::shared_ptr<PciFunction> pci_;
  Rgb640Dac dac_;
  DdcMonitor monitor_;
  std::array<uint8_t*, 4> storage_{};       // board window, frame window, frame aperture, texture
  std::map<uint32_t, uint32_t> registers_;  // 32-bit registers, by offset
  std::array<uint8_t, TIMING_REGISTER_COUNT> timing_{};
  uint32_t boardControl_ = 0;
  bool idLatchArmed_ = false;  // 0x380BF was written 0
  uint64_t idLatchedAt_ = 0;   // when 0x380BF went from 0 to 1
  bool idLatched_ = false;
  uint32_t scratchDischarge_ = 0;
  uint32_t textureBus_ = 0;  // last word driven on the texture memory bus
  uint32_t boardIndex_ = 0;
  uint32_t vgaWindowBase_ = 0xA0000;
  std::array<uint8_t, 8> sequencer_{0x03, 0x01, 0x0F, 0x00, 0x0E, 0, 0, 0};
  uint8_t sequencerIndex_ = 0;
  uint8_t miscOutput_ = 0x67;  // colour, RAM on, 28 MHz clock: text mode 3
  bool engineBusy_ = false;
  uint32_t engineStarts_ = 0;
  std::vector<RegisterWrite> registerWrites_;
  uint64_t unloggedRegisterWrites_ = 0;
};

}  // namespace sim
