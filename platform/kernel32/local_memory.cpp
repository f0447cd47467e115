// The local heap: fixed blocks only (nothing in the system asks for moveable
// ones, which would need LocalLock). Every block is recorded, so a block the
// heap never gave, or one already freed, is refused instead of corrupting
// memory, and a test can count what is still alive.
#include <cstdlib>
#include <cstring>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_internal.h"

using namespace sim::k32;
using Op = sim::Kernel32State::Op;

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  Impl& k = State();
  Checkpoint(k);
  if (uFlags & LMEM_MOVEABLE) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool failing;
  {
    std::lock_guard lock(k.mu);
    failing = k.injectLocked(Op::Allocation);
  }
  if (uBytes > k.config.largestBlock) failing = true;
  void* p = failing ? nullptr : std::malloc(uBytes ? uBytes : 1);  // a zero-byte block is still a block
  if (!p) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (uFlags & LMEM_ZEROINIT) std::memset(p, 0, uBytes);
  std::lock_guard lock(k.mu);
  k.blocks.emplace(p, HeapBlock{uBytes, uBytes});
  k.liveBytes += uBytes;
  return p;
}

HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
  Impl& k = State();
  Checkpoint(k);
  std::unique_lock lock(k.mu);
  auto it = k.blocks.find(hMem);
  if (it == k.blocks.end()) {
    lock.unlock();
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (k.injectLocked(Op::Allocation)) {
    lock.unlock();
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HeapBlock& block = it->second;
  auto* bytes = static_cast<unsigned char*>(hMem);
  if (uBytes <= block.capacity) {
    // Shrinks, and grows back within what was allocated, in place.
    if ((uFlags & LMEM_ZEROINIT) && uBytes > block.size) std::memset(bytes + block.size, 0, uBytes - block.size);
    k.liveBytes = k.liveBytes - block.size + uBytes;
    block.size = uBytes;
    return hMem;
  }
  if (!(uFlags & LMEM_MOVEABLE) || uBytes > k.config.largestBlock) {
    // A fixed block may not move unless the caller allows it.
    lock.unlock();
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* moved = static_cast<unsigned char*>(std::malloc(uBytes));
  if (!moved) {
    lock.unlock();
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memcpy(moved, bytes, block.size);
  if (uFlags & LMEM_ZEROINIT) std::memset(moved + block.size, 0, uBytes - block.size);
  HeapBlock grown{uBytes, uBytes};
  k.liveBytes = k.liveBytes - block.size + uBytes;
  k.blocks.erase(it);
  std::free(bytes);
  k.blocks.emplace(moved, grown);
  return moved;
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
  Impl& k = State();
  Checkpoint(k);
  if (!hMem) return nullptr;
  std::unique_lock lock(k.mu);
  auto it = k.blocks.find(hMem);
  if (it == k.blocks.end()) {
    lock.unlock();
    SetError(ERROR_INVALID_HANDLE);
    return hMem;
  }
  k.liveBytes -= it->second.size;
  k.blocks.erase(it);
  lock.unlock();
  std::free(hMem);
  return nullptr;
}

SIZE_T WINAPI LocalSize(HLOCAL hMem) {
  Impl& k = State();
  Checkpoint(k);
  std::unique_lock lock(k.mu);
  auto it = k.blocks.find(hMem);
  if (it == k.blocks.end()) {
    lock.unlock();
    SetError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return it->second.size;
}
