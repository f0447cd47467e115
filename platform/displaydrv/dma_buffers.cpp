#include "displaydrv/dma_buffers.h"

#include <cstring>
#include <new>

namespace sim {

// Buffers start on a page, as the mapping of real DMA memory would.
static constexpr std::align_val_t kBufferAlignment{4096};

bool DmaBuffer::contains(ULONG_PTR clientAddress, ULONG_PTR bytes) const {
  return clientAddress >= client() && clientAddress - client() <= size && bytes <= size - (clientAddress - client());
}

std::optional<uint32_t> DmaBuffer::checkGuard() {
  for (uint32_t k = 0; k < guard; ++k) {
    if (memory[size + k] != DMA_GUARD_BYTE) {
      std::memset(memory + size, DMA_GUARD_BYTE, guard);
      return k;
    }
  }
  return std::nullopt;
}

DmaBufferPool::DmaBufferPool(uint32_t size, uint32_t guard, uint32_t driverOffset)
    : size_(size & ~3u), guard_(guard), driverOffset_(driverOffset & ~3u) {}

DmaBufferPool::~DmaBufferPool() {
  for (auto& [h, p] : pairs_)
    for (auto& b : p->buffers) freeBuffer(b);
}

void DmaBufferPool::freeBuffer(DmaBuffer& b) {
  if (b.memory) ::operator delete(b.memory, kBufferAlignment);
  b.memory = nullptr;
}

DmaBufferPair* DmaBufferPool::allocate(std::thread::id thread) {
  auto pair = std::make_unique<DmaBufferPair>();
  pair->thread = thread;
  pair->submissionWord = nextWord_++;
  for (auto& b : pair->buffers) {
    b.size = size_;
    b.guard = guard_;
    b.translation = driverOffset_;
    b.memory = static_cast<uint8_t*>(::operator new(size_ + guard_ + 1, kBufferAlignment, std::nothrow));
    if (!b.memory) {
      for (auto& c : pair->buffers) freeBuffer(c);
      return nullptr;
    }
    std::memset(b.memory, 0, size_);
    std::memset(b.memory + size_, DMA_GUARD_BYTE, guard_);
  }
  pair->releaseHandle = reinterpret_cast<ULONG_PTR>(pair.get());
  DmaBufferPair* p = pair.get();
  pairs_.emplace(p->releaseHandle, std::move(pair));
  return p;
}

bool DmaBufferPool::release(ULONG_PTR releaseHandle, std::vector<std::pair<int, uint32_t>>* overruns) {
  auto it = pairs_.find(releaseHandle);
  if (it == pairs_.end()) return false;
  for (int k = 0; k < 2; ++k) {
    auto& b = it->second->buffers[k];
    if (auto bad = b.checkGuard(); bad && overruns) overruns->emplace_back(k, *bad);
    freeBuffer(b);
  }
  pairs_.erase(it);
  return true;
}

DmaBufferPair* DmaBufferPool::bySubmissionWord(uint32_t word) {
  for (auto& [h, p] : pairs_)
    if (p->submissionWord == word) return p.get();
  return nullptr;
}

std::pair<DmaBufferPair*, DmaBuffer*> DmaBufferPool::find(ULONG_PTR clientAddress, ULONG_PTR bytes) {
  for (auto& [h, p] : pairs_)
    for (auto& b : p->buffers)
      if (b.contains(clientAddress, bytes)) return {p.get(), &b};
  return {nullptr, nullptr};
}

std::pair<DmaBufferPair*, DmaBuffer*> DmaBufferPool::findDriver32(uint32_t driverAddressLow) {
  for (auto& [h, p] : pairs_)
    for (auto& b : p->buffers) {
      uint32_t start = static_cast<uint32_t>(b.driver());
      if (driverAddressLow - start < b.size) return {p.get(), &b};
    }
  return {nullptr, nullptr};
}

std::vector<const DmaBufferPair*> DmaBufferPool::pairs() const {
  std::vector<const DmaBufferPair*> v;
  for (auto& [h, p] : pairs_) v.push_back(p.get());
  return v;
}

}  // namespace sim
