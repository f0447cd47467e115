// The PCI buses of the simulated machine and the configuration spaces of
// their functions.
#include "board/pci_bus.h"

#include <algorithm>
#include <cstring>

namespace sim {

// Models PCI configuration space and the two ways software reaches it. PciFunction holds the bytes
// of one function with a mask of writable bits and the size and type of each BAR. PciBus finds a
// function by bus and device, either from a slot number in getData and setData or from the address
// register used by the data port calls. Both write paths end in PciFunction::write and then
// logWrite, whose log is guarded by a mutex.
PciFunction::PciFunction(uint32_t bus, uint32_t device, uint16_t vendorId, uint16_t deviceId, uint8_t revision,
                         uint32_t classCode)
    : bus_(bus), device_(device) {
  setWord(PCI_VENDOR_ID, vendorId);
  setWord(PCI_DEVICE_ID, deviceId);
  // The revision takes the low byte and the class code the three above it, so class 0x030000 is
  // stored as 00 00 03.
  config_[PCI_REVISION_CLASS] = revision;
  config_[PCI_REVISION_CLASS + 1] = classCode & 0xFF;
  config_[PCI_REVISION_CLASS + 2] = (classCode >> 8) & 0xFF;
  config_[PCI_REVISION_CLASS + 3] = (classCode >> 16) & 0xFF;
  writable_[PCI_COMMAND] = PCI_COMMAND_WRITABLE & 0xFF;
  writable_[PCI_COMMAND + 1] = PCI_COMMAND_WRITABLE >> 8;
  writable_[PCI_CACHE_LINE_SIZE] = 0xFF;
  writable_[PCI_LATENCY_TIMER] = 0xFF;
  writable_[0x3C] = 0xFF;  // interrupt line
}

void PciFunction::setWord(uint32_t offset, uint16_t value) {
  config_[offset] = value & 0xFF;
  config_[offset + 1] = value >> 8;
}

// The size must be a power of two, because size - 1 serves as the mask of offset bits. A 32 MB BAR
// assigned 0xE1000000 is rounded down to 0xE0000000.
void PciFunction::defineBar(unsigned index, uint32_t size, uint32_t typeBits, uint32_t assigned) {
  barSize_[index] = size;
  barType_[index] = typeBits;
  uint32_t v = (assigned & ~(size - 1)) | typeBits;
  std::memcpy(&config_[PCI_BAR0 + 4 * index], &v, 4);
}

uint16_t PciFunction::word(uint32_t offset) const {
  return static_cast<uint16_t>(config_[offset] | (config_[offset + 1] << 8));
}

uint32_t PciFunction::dword(uint32_t offset) const {
  uint32_t v;
  std::memcpy(&v, &config_[offset], 4);
  return v;
}

// I/O BARs carry two flag bits below the address and memory BARs four; both are stripped.
uint32_t PciFunction::barBase(unsigned index) const {
  uint32_t v = dword(PCI_BAR0 + 4 * index);
  return barType_[index] & PCI_BAR_IO ? (v & ~3u) : (v & ~0xFu);
}

void PciFunction::read(uint32_t offset, uint8_t* out, uint32_t length) const {
  std::memcpy(out, &config_[offset], length);
}

// Works byte by byte, so one write may cover part of a BAR or run across several registers.
void PciFunction::write(uint32_t offset, const uint8_t* in, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t o = offset + i;
    if (o >= PCI_BAR0 && o < PCI_BAR0 + 24) {
      unsigned bar = (o - PCI_BAR0) / 4;
      // A BAR that was not defined ignores writes, which is how sizing software sees it as absent.
      if (barSize_[bar] == 0) continue;
      // A BAR keeps the bits its size lets it decode; the type bits stay.
      uint32_t cur = dword(PCI_BAR0 + 4 * bar);
      unsigned shift = 8 * ((o - PCI_BAR0) % 4);
      cur = (cur & ~(0xFFu << shift)) | (uint32_t(in[i]) << shift);
      // This is what makes BAR sizing work. Writing all ones to an 8-byte I/O BAR leaves the
      // address bits 0xFFFFFFF8, from which software derives the size 8; the type bits are put
      // back afterwards.
      uint32_t keep = ~(barSize_[bar] - 1) & (barType_[bar] & PCI_BAR_IO ? ~3u : ~0xFu);
      cur = (cur & keep) | barType_[bar];
      std::memcpy(&config_[PCI_BAR0 + 4 * bar], &cur, 4);
      continue;
    }
    // Read-only bits keep their old value without any error.
    config_[o] = (config_[o] & ~writable_[o]) | (in[i] & writable_[o]);
  }
}

void PciBus::add(std::shared_ptr<PciFunction> f) { functions_.push_back(std::move(f)); }

// Functions other than 0 are reported as absent.
PciFunction* PciBus::at(uint32_t bus, uint32_t device, uint32_t function) const {
  if (function != 0) return nullptr;
  for (auto& f : functions_)
    if (f->bus() == bus && f->device() == device) return f.get();
  return nullptr;
}

uint32_t PciBus::getData(uint32_t bus, uint32_t slotNumber, void* buffer, uint32_t offset, uint32_t length) {
  if (!busExists(bus)) return 0;
  // The slot number packs the device in bits 0-4 and the function in bits 5-7: 0x29 means device
  // 9, function 1.
  PciFunction* f = at(bus, slotNumber & 0x1F, (slotNumber >> 5) & 7);
  // Results differ by cause: 0 for a bus that does not exist, 2 for an empty slot. The rest of the
  // caller's buffer is left as it was.
  if (!f) {
    // The HAL fills in the invalid vendor id for an empty slot.
    if (offset == 0 && length >= 2) {
      uint16_t none = 0xFFFF;
      std::memcpy(buffer, &none, 2);
    }
    return 2;
  }
  if (offset >= 256) return 0;
  // Cuts the transfer at the end of the 256 bytes: 16 bytes from offset 250 become 6.
  uint32_t n = std::min<uint32_t>(length, 256 - offset);
  f->read(offset, static_cast<uint8_t*>(buffer), n);
  return n;
}

uint32_t PciBus::setData(uint32_t bus, uint32_t slotNumber, const void* buffer, uint32_t offset, uint32_t length) {
  if (!busExists(bus)) return 0;
  PciFunction* f = at(bus, slotNumber & 0x1F, (slotNumber >> 5) & 7);
  if (!f) return 2;
  if (offset >= 256) return 0;
  uint32_t n = std::min<uint32_t>(length, 256 - offset);
  f->write(offset, static_cast<const uint8_t*>(buffer), n);
  logWrite(*f, offset, static_cast<const uint8_t*>(buffer), n);
  return n;
}

PciFunction* PciBus::addressed(uint32_t* offset) const {
  // Bit 31 enables configuration access. 0x80004810 selects bus 0, device 9, function 0 and offset
  // 0x10, the first BAR.
  if (!(address_ & 0x80000000u)) return nullptr;
  uint32_t bus = (address_ >> 16) & 0xFF;
  uint32_t device = (address_ >> 11) & 0x1F;
  uint32_t function = (address_ >> 8) & 7;
  *offset = address_ & 0xFC;
  if (!busExists(bus)) return nullptr;
  return at(bus, device, function);
}

uint32_t PciBus::readDataPort(uint32_t byteLane, unsigned width) {
  uint32_t offset;
  PciFunction* f = addressed(&offset);
  uint32_t mask = width >= 4 ? 0xFFFFFFFFu : ((1u << (8 * width)) - 1);
  if (!f) return mask;  // master abort: all ones
  uint32_t v = 0;
  // Expects a byteLane of 0 to 3. An access stops at the end of the addressed dword, so lane 2
  // with width 4 transfers two bytes.
  f->read(offset + byteLane, reinterpret_cast<uint8_t*>(&v), std::min<uint32_t>(width, 4 - byteLane));
  return v & mask;
}

void PciBus::writeDataPort(uint32_t byteLane, unsigned width, uint32_t value) {
  uint32_t offset;
  PciFunction* f = addressed(&offset);
  if (!f) return;
  uint32_t n = std::min<uint32_t>(width, 4 - byteLane);
  f->write(offset + byteLane, reinterpret_cast<const uint8_t*>(&value), n);
  logWrite(*f, offset + byteLane, reinterpret_cast<const uint8_t*>(&value), n);
}

// Records the value as it was sent, before masking by the writable bits or BAR size. The length is
// the full one, but at most the first four bytes are kept.
void PciBus::logWrite(const PciFunction& f, uint32_t offset, const uint8_t* in, uint32_t length) {
  uint32_t v = 0;
  std::memcpy(&v, in, std::min<uint32_t>(length, 4));
  std::lock_guard lock(mutex_);
  writes_.push_back(ConfigWrite{f.bus(), f.device(), offset, length, v});
}

std::vector<PciBus::ConfigWrite> PciBus::configWrites() const {
  // The log is copied under the lock, so a caller can walk the result while other threads add
  // entries.
  std::lock_guard lock(mutex_);
  return writes_;
}

void PciBus::forgetWrites() {
  std::lock_guard lock(mutex_);
  writes_.clear();
}

}  // namespace sim
