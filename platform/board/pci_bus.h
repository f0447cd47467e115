// The PCI buses of the simulated machine: functions with their 256-byte
// configuration spaces (read-only identity, writable command, cache line,
// latency and base address registers that size as real ones do), the bus
// data answers the HAL gives, and configuration mechanism 1.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

// Configuration space offsets and bits the machine and its drivers use.
constexpr uint32_t PCI_VENDOR_ID = 0x00;
constexpr uint32_t PCI_DEVICE_ID = 0x02;
constexpr uint32_t PCI_COMMAND = 0x04;
constexpr uint32_t PCI_REVISION_CLASS = 0x08;
constexpr uint32_t PCI_CACHE_LINE_SIZE = 0x0C;
constexpr uint32_t PCI_LATENCY_TIMER = 0x0D;
constexpr uint32_t PCI_HEADER_TYPE = 0x0E;
constexpr uint32_t PCI_BAR0 = 0x10;
constexpr uint32_t PCI_SUBSYSTEM_VENDOR_ID = 0x2C;
constexpr uint32_t PCI_SUBSYSTEM_ID = 0x2E;
constexpr uint16_t PCI_COMMAND_IO = 0x0001;          // I/O decoding
constexpr uint16_t PCI_COMMAND_MEMORY = 0x0002;      // memory decoding
constexpr uint16_t PCI_COMMAND_BUS_MASTER = 0x0004;  // bus mastering
constexpr uint16_t PCI_COMMAND_WRITABLE = 0x0157;    // bits a device of this kind implements
constexpr uint32_t PCI_BAR_IO = 0x1;                 // I/O space
constexpr uint32_t PCI_BAR_PREFETCHABLE = 0x8;
constexpr uint32_t PCI_MAX_DEVICES = 32;
constexpr uint32_t PCI_MAX_BUSES = 256;

class PciFunction {
 public:
  PciFunction(uint32_t bus, uint32_t device, uint16_t vendorId, uint16_t deviceId, uint8_t revision,
              uint32_t classCode);

  // A base address register of `size` bytes (a power of two) with its type bits.
  void defineBar(unsigned index, uint32_t size, uint32_t typeBits, uint32_t assigned);
  void setByte(uint32_t offset, uint8_t value) { config_[offset] = value; }
  void setWord(uint32_t offset, uint16_t value);

  uint32_t bus() const { return bus_; }
  uint32_t device() const { return device_; }
  void read(uint32_t offset, uint8_t* out, uint32_t length) const;
  void write(uint32_t offset, const uint8_t* in, uint32_t length);
  uint8_t byte(uint32_t offset) const { return config_[offset]; }
  uint16_t word(uint32_t offset) const;
  uint32_t dword(uint32_t offset) const;
  uint16_t command() const { return word(PCI_COMMAND); }
  // Decoded base of a BAR (type bits cleared); its size.
  uint32_t barBase(unsigned index) const;
  uint32_t barSize(unsigned index) const { return barSize_[index]; }
  bool barIsIo(unsigned index) const { return barType_[index] & PCI_BAR_IO; }

 private:
  uint32_t bus_, device_;
  std::array<uint8_t, 256> config_{};
  std::array<uint8_t, 256> writable_{};
  std::array<uint32_t, 6> barSize_{};
  std::array<uint32_t, 6> barType_{};
};

class PciBus {
 public:
  explicit PciBus(uint32_t busCount) : busCount_(busCount) {}

  void add(std::shared_ptr<PciFunction> f);
  bool busExists(uint32_t bus) const { return bus < busCount_; }
  // Function 0 only: the boards of this machine are single-function devices.
  PciFunction* at(uint32_t bus, uint32_t device, uint32_t function = 0) const;
  const std::vector<std::shared_ptr<PciFunction>>& functions() const { return functions_; }

  // The HAL's answers: 0 for a bus that does not exist, 2 for an empty slot
  // (vendor id 0xFFFF), else the bytes transferred (clipped at 256).
  uint32_t getData(uint32_t bus, uint32_t slotNumber, void* buffer, uint32_t offset, uint32_t length);
  uint32_t setData(uint32_t bus, uint32_t slotNumber, const void* buffer, uint32_t offset, uint32_t length);

  // Mechanism 1: the address latch at 0xCF8 and the data window at 0xCFC-0xCFF.
  void writeAddress(uint32_t value) { address_ = value; }
  uint32_t address() const { return address_; }
  uint32_t readDataPort(uint32_t byteLane, unsigned width);
  void writeDataPort(uint32_t byteLane, unsigned width, uint32_t value);

  // Every configuration write that reached a function, in order.
  struct ConfigWrite {
    uint32_t bus, device, offset, length, value;
  };
  std::vector<ConfigWrite> configWrites() const;
  void forgetWrites();

 private:
  PciFunction* addressed(uint32_t* offset) const;
  void logWrite(const PciFunction& f, uint32_t offset, const uint8_t* in, uint32_t length);

  uint32_t busCount_;
  std::vector<std::shared_ptr<PciFunction>> functions_;
  uint32_t address_ = 0;
  mutable std::mutex mutex_;
  std::vector<ConfigWrite> writes_;
};

}  // namespace sim
