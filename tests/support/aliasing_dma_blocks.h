// A source of DMA buffer blocks whose display-driver addresses repeat: the
// display driver sees a buffer at client address + a fixed offset, cut to 32
// bits, so on a 64-bit host two blocks 4 GB apart have the same ones. The
// source answers every request with the first block it does not have out, in
// this order: the first two blocks of a reservation, two blocks 4 GB and half
// a buffer after them (whose display-driver addresses cover half of theirs,
// as two blocks of a heap would), then the blocks after the first two, one
// after another. The first pair handed out takes the first two; the next one
// is offered the two that alias them.
//
// Only a 64-bit host has such blocks (available() says whether this one does).
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "displaydrv/dma_buffers.h"

namespace zt {

class AliasingDmaBlocks final : public sim::DmaBlockSource {
 public:
  // Bytes from one block to the next: room for a buffer, its guard and the
  // display driver's extra byte, a whole number of pages.
  static constexpr size_t kBlockStride = size_t{1} << 20;
  // Blocks after the first two that the source can hand out.
  static constexpr size_t kFreshBlocks = 16;

  AliasingDmaBlocks() {
    if (!hostHasAliases()) return;
    const size_t bytes = kAliasDistance + kAliasShift + kBlockStride * (kFreshBlocks + 2);
    void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return;
    base_ = static_cast<uint8_t*>(base);
    bytes_ = bytes;
    offsets_ = {0, kBlockStride, kAliasDistance + kAliasShift, kAliasDistance + kAliasShift + kBlockStride};
    for (size_t k = 0; k < kFreshBlocks; ++k) offsets_.push_back(kBlockStride * (k + 2));
    out_.assign(offsets_.size(), false);
  }
  ~AliasingDmaBlocks() override {
    if (base_ != nullptr) munmap(base_, bytes_);
  }
  AliasingDmaBlocks(const AliasingDmaBlocks&) = delete;
  AliasingDmaBlocks& operator=(const AliasingDmaBlocks&) = delete;

  bool available() const { return base_ != nullptr; }

  uint8_t* take(size_t bytes) override {
    if (base_ == nullptr || bytes > kBlockStride) return nullptr;
    for (size_t k = 0; k < offsets_.size(); ++k)
      if (!out_[k]) {
        out_[k] = true;
        ++taken_;
        return base_ + offsets_[k];
      }
    return nullptr;
  }
  void give(uint8_t* block, size_t) override {
    for (size_t k = 0; k < offsets_.size(); ++k)
      if (base_ + offsets_[k] == block && out_[k]) {
        out_[k] = false;
        ++given_;
      }
  }

  // Blocks handed out and given back so far.
  size_t taken() const { return taken_; }
  size_t given() const { return given_; }

 private:
  // The span of a 32-bit address.
  static constexpr size_t kAliasDistance = sizeof(size_t) > 4 ? size_t(uint64_t{1} << 32) : 0;
  // Half a buffer of the machine's default size, a whole number of pages.
  static constexpr size_t kAliasShift = 32768;
  static constexpr bool hostHasAliases() { return kAliasDistance != 0; }

  uint8_t* base_ = nullptr;
  size_t bytes_ = 0;
  std::vector<size_t> offsets_;
  std::vector<bool> out_;
  size_t taken_ = 0, given_ = 0;
};

}  // namespace zt
