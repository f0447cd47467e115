// Kernel and process views of board registers and apertures that fault when
// touched directly.
#include "board/register_space.h"

#include <sys/mman.h>

namespace sim {

// Views that were never unmapped are released here without taking the lock, so no other thread may
// still use the object.
RegisterSpace::~RegisterSpace() {
  for (auto& [addr, v] : views_) munmap(v.base, v.length);
}

void* RegisterSpace::map(uint64_t physical, uint32_t length, SimProcess* process) {
  if (length == 0) return nullptr;
  // PROT_NONE makes a direct access fault, and MAP_NORESERVE keeps a large aperture from claiming
  // swap for memory it never holds.
  void* p = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  std::lock_guard lock(mutex_);
  views_[reinterpret_cast<uintptr_t>(p)] = View{p, physical, length, process};
  return p;
}

bool RegisterSpace::unmap(void* base) {
  std::lock_guard lock(mutex_);
  auto it = views_.find(reinterpret_cast<uintptr_t>(base));
  if (it == views_.end()) return false;
  munmap(it->second.base, it->second.length);
  views_.erase(it);
  return true;
}

bool RegisterSpace::decode(const volatile void* p, uint64_t* physical) const {
  std::lock_guard lock(mutex_);
  auto a = reinterpret_cast<uintptr_t>(p);
  auto it = views_.upper_bound(a);
  // upper_bound finds the first view above the address, so the candidate is the one before it.
  // With views at 0x1000 and 0x5000, address 0x1010 finds 0x5000 and steps back to 0x1000.
  if (it == views_.begin()) return false;
  --it;
  if (a >= it->first + it->second.length) return false;
  *physical = it->second.physical + (a - it->first);
  return true;
}

// Matches a view's exact base, unlike decode. The pointer refers to the map's own entry and dies
// with unmap.
const RegisterSpace::View* RegisterSpace::find(const void* base) const {
  std::lock_guard lock(mutex_);
  auto it = views_.find(reinterpret_cast<uintptr_t>(base));
  return it == views_.end() ? nullptr : &it->second;
}

std::vector<RegisterSpace::View> RegisterSpace::views() const {
  std::lock_guard lock(mutex_);
  std::vector<View> out;
  for (auto& [a, v] : views_) out.push_back(v);
  return out;
}

}  // namespace sim
