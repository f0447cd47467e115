// The DMA buffer pairs the display driver hands to each thread: two buffers,
// each followed by a guard zone that the driver checks at every submission and
// when the buffers come back.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "win32/win32_types.h"

namespace sim {

constexpr uint8_t DMA_GUARD_BYTE = 0xFD;  // fills every guard zone

struct DmaBuffer {
  uint8_t* memory = nullptr;  // size bytes, then the guard zone
  uint32_t size = 0;
  uint32_t guard = 0;
  ULONG_PTR client() const { return reinterpret_cast<ULONG_PTR>(memory); }
  ULONG_PTR translation = 0;  // display-driver address minus client address
  ULONG_PTR driver() const { return client() + translation; }
  bool contains(ULONG_PTR clientAddress, ULONG_PTR bytes) const;
  // Offset of the first guard byte that was written, if any; refills the zone.
  std::optional<uint32_t> checkGuard();
};

struct DmaBufferPair {
  ULONG_PTR releaseHandle;
  std::thread::id thread;
  uint32_t submissionWord;
  DmaBuffer buffers[2];
};

class DmaBufferPool {
 public:
  DmaBufferPool(uint32_t size, uint32_t guard, uint32_t driverOffset);
  ~DmaBufferPool();

  DmaBufferPair* allocate(std::thread::id thread);  // null when memory runs out
  // Frees the pair of that handle; false for a handle never given out.
  bool release(ULONG_PTR releaseHandle, std::vector<std::pair<int, uint32_t>>* overruns);
  DmaBufferPair* bySubmissionWord(uint32_t word);
  // The buffer holding the client address range, and the pair it belongs to.
  std::pair<DmaBufferPair*, DmaBuffer*> find(ULONG_PTR clientAddress, ULONG_PTR bytes);
  std::pair<DmaBufferPair*, DmaBuffer*> findDriver32(uint32_t driverAddressLow);
  size_t pairCount() const { return pairs_.size(); }
  std::vector<const DmaBufferPair*> pairs() const;

 private:
  void freeBuffer(DmaBuffer& b);
  uint32_t size_, guard_, driverOffset_;
  uint32_t nextWord_ = 1;
  std::map<ULONG_PTR, std::unique_ptr<DmaBufferPair>> pairs_;  // by release handle
};

}  // namespace sim
