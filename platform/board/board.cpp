// The simulated machine's expansion bus: the PCI buses with their devices and
// the routing of memory and I/O port accesses.
#include "board/board.h"

#include "hal/hal.h"
#include "machine/machine.h"
#include "ntoskrnl/virtual_clock.h"

namespace sim {

// Builds the heads and other PCI devices from the machine's configuration, then routes each memory
// or port access to the first head that decodes it. The PCI configuration ports are served before
// the heads are asked. A read that nobody claims returns all ones and still costs virtual time,
// while an unclaimed write has no effect on a device. One mutex covers the accesses and the log of
// port writes.
Board::Board(Machine& m) : machine_(m), pci_(m.config().board.pciBuses) {
  const BoardConfig& cfg = m.config().board;
  const HeadConfig defaults;
  bool vgaTaken = false;
  for (size_t i = 0; i < cfg.heads.size(); ++i) {
    HeadConfig h = cfg.heads[i];
    const uint32_t step = static_cast<uint32_t>(i);
    // Only addresses left at their defaults are moved apart, by head index: head 2 moves up by
    // 0x10000000 in memory and 0x20 in ports. A configured address is kept.
    if (h.memoryBase == defaults.memoryBase) h.memoryBase += step * 0x8000000;
    if (h.textureWindowBase == defaults.textureWindowBase) h.textureWindowBase += step * 0x8000000;
    if (h.portBase == defaults.portBase) h.portBase = static_cast<uint16_t>(h.portBase + step * 0x10);
    if (h.classCode == VGA_CLASS_CODE && (h.command & PCI_COMMAND_IO)) {
      // Only the first VGA head with I/O enabled keeps it; later ones lose the command bit, so
      // they do not compete for the same ports.
      if (vgaTaken) h.command &= ~PCI_COMMAND_IO;
      vgaTaken = true;
    }
    heads_.push_back(std::make_unique<BoardHead>(m, h, cfg));
    pci_.add(heads_.back()->pciShared());
  }
  for (auto& d : cfg.otherDevices)
    pci_.add(std::make_shared<PciFunction>(d.bus, d.slot, d.vendorId, d.deviceId, d.revisionId, d.classCode));
}

Board::~Board() = default;

BoardHead* Board::headAt(uint32_t bus, uint32_t slot) {
  for (auto& h : heads_)
    if (h->config().bus == bus && h->config().slot == slot) return h.get();
  return nullptr;
}

BoardHead* Board::memoryOwner(uint64_t physical) {
  for (auto& h : heads_)
    if (h->decodesMemory(physical)) return h.get();
  return nullptr;
}

uint32_t Board::readMemory(uint64_t physical, unsigned width) {
  std::lock_guard lock(mutex_);
  if (BoardHead* h = memoryOwner(physical)) return h->readMemory(physical, width);
  machine_.part<VirtualClock>().advanceNs(machine_.config().board.registerAccessNs);
  // Width 1 gives 0xFF and width 2 gives 0xFFFF. Width 4 is handled apart because shifting a
  // 32-bit value by 32 is undefined.
  return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

void Board::writeMemory(uint64_t physical, unsigned width, uint32_t value) {
  std::lock_guard lock(mutex_);
  if (BoardHead* h = memoryOwner(physical)) h->writeMemory(physical, width, value);
}

uint8_t* Board::hostMemory(uint64_t physical, uint64_t length) {
  std::lock_guard lock(mutex_);
  BoardHead* h = memoryOwner(physical);
  return h ? h->hostMemory(physical, length) : nullptr;
}

uint32_t Board::readPort(uint32_t port, unsigned width) {
  std::lock_guard lock(mutex_);
  uint32_t none = width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
  // Only a 4-byte access reaches the address register; a narrower one goes on to the tests below.
  if (port == CONFIG_ADDRESS_PORT && width == 4) return pci_.address();
  if (port >= CONFIG_DATA_PORT && port < CONFIG_DATA_PORT + 4) return pci_.readDataPort(port - CONFIG_DATA_PORT, width);
  for (auto& h : heads_)
    if (h->decodesPort(port)) return h->readPort(port, width);
  machine_.part<VirtualClock>().advanceNs(machine_.config().board.registerAccessNs);
  return none;
}

void Board::writePort(uint32_t port, unsigned width, uint32_t value) {
  std::lock_guard lock(mutex_);
  // Logged before routing, so configuration writes and writes that no head claims are recorded
  // too.
  portWrites_.push_back(PortWrite{port, width, value});
  if (port == CONFIG_ADDRESS_PORT && width == 4) {
    pci_.writeAddress(value);
    return;
  }
  if (port >= CONFIG_DATA_PORT && port < CONFIG_DATA_PORT + 4) {
    pci_.writeDataPort(port - CONFIG_DATA_PORT, width, value);
    return;
  }
  for (auto& h : heads_)
    if (h->decodesPort(port)) {
      h->writePort(port, width, value);
      return;
    }
}

std::vector<Board::PortWrite> Board::portWrites() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can walk it while writes continue.
  return portWrites_;
}

void Board::forgetWrites() {
  // Held across all the logs so that no access through the board falls between their clearing.
  std::lock_guard lock(mutex_);
  portWrites_.clear();
  pci_.forgetWrites();
  for (auto& h : heads_) h->forgetWrites();
}

}  // namespace sim
