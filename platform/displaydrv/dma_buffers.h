// The DMA buffer pairs the display driver hands to each thread: two buffers,
// each followed by a guard zone that the driver checks at every submission and
// when the buffers come back. While the miniport runs, the buffers are the
// miniport's (chunks of its write-combined pool, or contiguous buffers) mapped
// into the calling process; without it the driver allocates them itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "win32/win32_types.h"

namespace sim {

constexpr uint8_t DMA_GUARD_BYTE = 0xFD;  // fills every guard zone

// The miniport's answer to IOCTL_BOARD_MAP_BUFFER, given back whole in
// IOCTL_BOARD_UNMAP_BUFFER.
struct MiniportBufferRecord {
  ULONG callerWord;
  PVOID memoryDescriptor;  // kept by the kernel-mode caller for the unmap
  PVOID address;           // in the process the buffer was mapped into
  ULONG physicalAddress;   // the board's (bus-side) address of the first byte
  ULONG size;
  ULONG poolFlag;  // 1: a chunk of the write-combined pool
};
#if defined(__i386__)
static_assert(sizeof(MiniportBufferRecord) == 24);
#endif

// What the miniport takes as one chunk of its write-combined pool; each buffer
// asks at least this much, so that a pair comes from the pool while it has
// chunks free.
constexpr uint32_t MINIPORT_POOL_CHUNK_BYTES = 0x20000;

// The miniport's buffers as the display driver asks for them.
class DmaMemorySource {
 public:
  virtual ~DmaMemorySource() = default;
  // True while new pairs are to come from the miniport.
  virtual bool active() = 0;
  // One buffer of about `bytes` mapped into the calling process, which
  // `process` receives; false when the miniport gave none.
  virtual bool map(uint32_t bytes, MiniportBufferRecord* record, void** process) = 0;
  // Gives the buffer back in the process it was mapped into.
  virtual bool unmap(const MiniportBufferRecord& record, void* process) = 0;
};

// Where the display driver's own buffers come from while the miniport gives
// none: page-aligned blocks of the process's heap, unless the pool is handed
// a source of its own.
class DmaBlockSource {
 public:
  virtual ~DmaBlockSource() = default;
  // A page-aligned block of `bytes`, or null when there is none.
  virtual uint8_t* take(size_t bytes) = 0;
  // Gives back a block that take answered with the same size.
  virtual void give(uint8_t* block, size_t bytes) = 0;
};

// Blocks the pool takes, at most, for one buffer whose display-driver
// addresses would be those of a buffer already handed out; then the pair is
// refused.
constexpr int DMA_ALIAS_TRIES = 8;

struct DmaBuffer {
  uint8_t* memory = nullptr;  // size bytes, then the guard zone
  uint32_t size = 0;
  uint32_t guard = 0;
  ULONG_PTR client() const { return reinterpret_cast<ULONG_PTR>(memory); }
  ULONG_PTR translation = 0;  // display-driver address minus client address
  ULONG_PTR driver() const { return client() + translation; }
  std::optional<MiniportBufferRecord> miniport;  // set for a buffer of the miniport's
  bool contains(ULONG_PTR clientAddress, ULONG_PTR bytes) const;
  // Offset of the first guard byte that was written, if any; refills the zone.
  std::optional<uint32_t> checkGuard();
};

struct DmaBufferPair {
  ULONG_PTR releaseHandle;
  std::thread::id thread;
  uint32_t submissionWord;
  void* process = nullptr;  // where the miniport mapped the buffers; null for the driver's own
  DmaBuffer buffers[2];
};

class DmaBufferPool {
 public:
  // size: bytes of each buffer (at most what the miniport's buffer leaves
  // after the guard); miniport: null for a driver that allocates alone;
  // blocks: where its own buffers come from (null: the process's heap).
  DmaBufferPool(uint32_t size, uint32_t guard, uint32_t driverOffset, DmaMemorySource* miniport = nullptr,
                DmaBlockSource* blocks = nullptr);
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
  DmaBufferPair* keep(std::unique_ptr<DmaBufferPair> pair);
  bool allocateOwn(DmaBufferPair& pair);
  bool aliasesHandedOut(const DmaBuffer& b, const DmaBufferPair& pair) const;
  size_t blockBytes() const { return size_t{size_} + guard_ + 1; }
  bool allocateFromMiniport(DmaBufferPair& pair);
  void freeBuffer(DmaBufferPair& pair, DmaBuffer& b);
  uint32_t size_, guard_, driverOffset_;
  DmaMemorySource* miniport_;
  DmaBlockSource* blocks_;
  uint32_t nextWord_ = 1;
  std::map<ULONG_PTR, std::unique_ptr<DmaBufferPair>> pairs_;  // by release handle
};

}  // namespace sim
