// Memory whose end the process cannot read: one readable page followed by
// one that is mapped without access, so a buffer placed against the boundary
// starts readable and runs into memory that faults.
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zt {

class UnreadablePage {
 public:
  static constexpr size_t kPage = 4096;
  UnreadablePage() {
    void* p = mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      base_ = static_cast<uint8_t*>(p);
      mprotect(base_ + kPage, kPage, PROT_NONE);
    }
  }
  ~UnreadablePage() {
    if (base_) munmap(base_, 2 * kPage);
  }
  UnreadablePage(const UnreadablePage&) = delete;
  UnreadablePage& operator=(const UnreadablePage&) = delete;

  bool ok() const { return base_ != nullptr; }
  // Words whose first readableWords lie in the readable page, filled with
  // value; the rest lie in the unreadable one.
  uint32_t* wordsEndingUnreadable(size_t readableWords, uint32_t value) {
    auto* words = reinterpret_cast<uint32_t*>(base_ + kPage) - readableWords;
    for (size_t k = 0; k < readableWords; ++k) words[k] = value;
    return words;
  }
  const void* unreadable() const { return base_ + kPage; }

 private:
  uint8_t* base_ = nullptr;
};

}  // namespace zt
