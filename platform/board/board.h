// The simulated machine's expansion bus: the PCI buses with the heads of the
// board family and any other devices the config places, and the routing of
// physical memory and I/O port accesses to whoever decodes them. Tests reach
// it as m.part<sim::Board>() to look at a head, configuration space and logs.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "board/board_head.h"
#include "board/pci_bus.h"

namespace sim {

class Machine;

class Board {
 public:
  explicit Board(Machine& m);
  ~Board();

  PciBus& pci() { return pci_; }
  size_t headCount() const { return heads_.size(); }
  BoardHead& head(size_t i) { return *heads_.at(i); }
  BoardHead* headAt(uint32_t bus, uint32_t slot);

  // Physical memory space of the PCI bus.
  BoardHead* memoryOwner(uint64_t physical);
  uint32_t readMemory(uint64_t physical, unsigned width);  // all ones when nobody decodes it
  void writeMemory(uint64_t physical, unsigned width, uint32_t value);
  uint8_t* hostMemory(uint64_t physical, uint64_t length);

  // I/O space: configuration mechanism 1 and whichever head decodes the port.
  uint32_t readPort(uint32_t port, unsigned width);
  void writePort(uint32_t port, unsigned width, uint32_t value);
  struct PortWrite {
    uint32_t port;
    unsigned width;
    uint32_t value;
  };
  std::vector<PortWrite> portWrites() const;

  // Forgets the logs of writes (ports, configuration space, every head's
  // registers and DAC) that a long run would otherwise grow without end.
  void forgetWrites();

 private:
  Machine& machine_;
  PciBus pci_;
  std::vector<std::unique_ptr<BoardHead>> heads_;
  mutable std::recursive_mutex mutex_;
  std::vector<PortWrite> portWrites_;
};

}  // namespace sim
