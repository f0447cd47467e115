// The DMA buffer pairs the display driver hands to each thread, with their
// guard zones.
#include "displaydrv/dma_buffers.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sim {

// Buffers start on a page, as the mapping of real DMA memory would.
static constexpr std::align_val_t kBufferAlignment{4096};

bool DmaBuffer::contains(ULONG_PTR clientAddress, ULONG_PTR bytes) const {
  return clientAddress >= client() && clientAddress - client() <= size && bytes <= size - (clientAddress - client());
}

// The guard zone is compared a block at a time against a block of guard
// bytes; only a block that differs is walked byte by byte, for the offset of
// its first written byte.
namespace {
constexpr uint32_t kGuardBlockBytes = 256;
struct GuardBlock {
  uint8_t bytes[kGuardBlockBytes];
  GuardBlock() { std::memset(bytes, DMA_GUARD_BYTE, sizeof bytes); }
};
const GuardBlock kGuardBlock;
}  // namespace

std::optional<uint32_t> DmaBuffer::checkGuard() {
  const uint8_t* zone = memory + size;
  for (uint32_t block = 0; block < guard; block += kGuardBlockBytes) {
    const uint32_t bytes = std::min(kGuardBlockBytes, guard - block);
    if (std::memcmp(zone + block, kGuardBlock.bytes, bytes) == 0) continue;
    for (uint32_t k = block; k < block + bytes; ++k) {
      if (zone[k] != DMA_GUARD_BYTE) {
        std::memset(memory + size, DMA_GUARD_BYTE, guard);
        return k;
      }
    }
  }
  return std::nullopt;
}

namespace {

// The process's heap, a page-aligned block at a time.
class HeapBlocks final : public DmaBlockSource {
 public:
  uint8_t* take(size_t bytes) override {
    return static_cast<uint8_t*>(::operator new(bytes, kBufferAlignment, std::nothrow));
  }
  void give(uint8_t* block, size_t) override { ::operator delete(block, kBufferAlignment); }
};

DmaBlockSource& heapBlocks() {
  static HeapBlocks heap;
  return heap;
}

// Whether two buffers share a display-driver address. That address is 32 bits
// wide (a segment record carries no more), so the windows are compared modulo
// 2^32: on a 64-bit host two blocks 4 GB apart at the same translation have
// the same display-driver addresses.
bool windowsOverlap(const DmaBuffer& a, const DmaBuffer& b) {
  const uint32_t startA = static_cast<uint32_t>(a.driver());
  const uint32_t startB = static_cast<uint32_t>(b.driver());
  return startB - startA < a.size || startA - startB < b.size;
}

}  // namespace

DmaBufferPool::DmaBufferPool(uint32_t size, uint32_t guard, uint32_t driverOffset, DmaMemorySource* miniport,
                             DmaBlockSource* blocks)
    : size_(size & ~3u),
      guard_(guard),
      driverOffset_(driverOffset & ~3u),
      miniport_(miniport),
      blocks_(blocks != nullptr ? blocks : &heapBlocks()) {}

// Pairs still held when the driver goes (the process ended without its
// thread end) are given back, to the miniport too.
DmaBufferPool::~DmaBufferPool() {
  for (auto& [h, p] : pairs_)
    for (auto& b : p->buffers) freeBuffer(*p, b);
}

void DmaBufferPool::freeBuffer(DmaBufferPair& pair, DmaBuffer& b) {
  if (b.miniport) {
    miniport_->unmap(*b.miniport, pair.process);
    b.miniport.reset();
  } else if (b.memory) {
    blocks_->give(b.memory, blockBytes());
  }
  b.memory = nullptr;
}

bool DmaBufferPool::aliasesHandedOut(const DmaBuffer& b, const DmaBufferPair& pair) const {
  for (const auto& [h, p] : pairs_)
    for (const auto& other : p->buffers)
      if (windowsOverlap(b, other)) return true;
  for (const auto& other : pair.buffers)
    if (&other != &b && other.memory != nullptr && windowsOverlap(b, other)) return true;
  return false;
}

// The board finds a segment by its display-driver address alone: a block
// whose addresses are those of a buffer already handed out would make it read
// the other buffer's words. Such a block is set aside (so that the next one
// taken is another) and given back once the pair is placed.
bool DmaBufferPool::allocateOwn(DmaBufferPair& pair) {
  std::vector<uint8_t*> setAside;
  bool placed = true;
  for (auto& b : pair.buffers) {
    b.size = size_;
    b.guard = guard_;
    b.translation = driverOffset_;
    for (int tries = 0; tries < DMA_ALIAS_TRIES && b.memory == nullptr; ++tries) {
      uint8_t* block = blocks_->take(blockBytes());
      if (block == nullptr) break;
      b.memory = block;
      if (aliasesHandedOut(b, pair)) {
        setAside.push_back(block);
        b.memory = nullptr;
      }
    }
    if (b.memory == nullptr) {
      placed = false;
      break;
    }
  }
  for (uint8_t* block : setAside) blocks_->give(block, blockBytes());
  return placed;
}

// Each buffer asks for a pool chunk, or more when the buffer and its guard
// need more. The miniport may answer with less (a contiguous buffer it had to
// halve): the guard is then carved from the end of what it gave, and the pair
// takes the smaller of the two sizes, since one size word describes both.
bool DmaBufferPool::allocateFromMiniport(DmaBufferPair& pair) {
  const uint64_t wanted = (static_cast<uint64_t>(size_) + guard_ + 4095) & ~uint64_t{4095};
  const uint32_t ask =
      static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(MINIPORT_POOL_CHUNK_BYTES, wanted), 0xFFFFF000u));
  uint32_t usable = size_;
  for (auto& b : pair.buffers) {
    MiniportBufferRecord rec{};
    if (!miniport_->map(ask, &rec, &pair.process)) return false;
    b.miniport = rec;
    b.memory = static_cast<uint8_t*>(rec.address);
    usable = std::min(usable, rec.size > guard_ ? rec.size - guard_ : 0u);
  }
  usable &= ~3u;
  if (usable == 0) return false;
  for (auto& b : pair.buffers) {
    b.size = usable;
    b.guard = guard_;
    // The display driver's address of a buffer is the board's address of it.
    b.translation = static_cast<ULONG_PTR>(b.miniport->physicalAddress) - b.client();
  }
  return true;
}

DmaBufferPair* DmaBufferPool::allocate(std::thread::id thread) {
  auto pair = std::make_unique<DmaBufferPair>();
  pair->thread = thread;
  const bool fromMiniport = miniport_ != nullptr && miniport_->active();
  if (!(fromMiniport ? allocateFromMiniport(*pair) : allocateOwn(*pair))) {
    for (auto& b : pair->buffers) freeBuffer(*pair, b);
    return nullptr;
  }
  for (auto& b : pair->buffers) {
    std::memset(b.memory, 0, b.size);
    std::memset(b.memory + b.size, DMA_GUARD_BYTE, b.guard);
  }
  pair->submissionWord = nextWord_++;
  pair->releaseHandle = reinterpret_cast<ULONG_PTR>(pair.get());
  return keep(std::move(pair));
}

DmaBufferPair* DmaBufferPool::keep(std::unique_ptr<DmaBufferPair> pair) {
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
    freeBuffer(*it->second, b);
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
