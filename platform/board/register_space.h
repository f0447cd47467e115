// Kernel and process views of board registers and apertures that the driver
// reaches only through the port's accessors. Each view is a reserved range of
// address space that faults when touched directly; the accessors decode an
// address in it back to the board's physical address.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace sim {

class Machine;
struct SimProcess;

class RegisterSpace {
 public:
  explicit RegisterSpace(Machine&) {}
  ~RegisterSpace();

  struct View {
    void* base;
    uint64_t physical;
    uint32_t length;
    SimProcess* process;  // null: a kernel view
  };
  void* map(uint64_t physical, uint32_t length, SimProcess* process);  // null when out of space
  bool unmap(void* base);
  // The physical address behind an address inside a view.
  bool decode(const volatile void* p, uint64_t* physical) const;
  const View* find(const void* base) const;
  std::vector<View> views() const;

 private:
  mutable std::mutex mutex_;
  std::map<uintptr_t, View> views_;
};

}  // namespace sim
