// The display driver's allocator of board texture memory: rectangles of rows
// of 16384 bytes, handed out to the OpenGL driver by escape 4352 sub-function
// 22 and given back by the same escape. The allocator is the display
// driver's own business; the OpenGL driver only stores the handle and the
// extra word of a grant and gives them back when freeing.
//
// Rectangles are placed on whole pages (32 bytes by 16 rows): a request is
// rounded up to pages, and the granted size says so. A rectangle goes at the
// lowest row, then the leftmost byte, where it overlaps no other; there is
// no room when it fits nowhere.
#pragma once
#include <cstdint>
#include <map>
#include <optional>

#include "oglnt/kel/k1a/tex_addr_word.h"

namespace sim {

// A packed address or size of board texture memory, unpacked.
struct TexturePlace {
  uint32_t bytes = 0;
  uint32_t rows = 0;
  static TexturePlace unpack(uint32_t word);
  uint32_t packed() const;
};

class BoardTextureMemory {
 public:
  static constexpr uint32_t kRowBytes = TEX_MEMORY_ROW_BYTES;
  static constexpr uint32_t kPageBytes = 32;
  static constexpr uint32_t kPageRows = 16;

  explicit BoardTextureMemory(uint32_t megabytes);

  struct Grant {
    uint32_t handle;
    uint32_t address;  // packed
    uint32_t size;     // packed, whole pages
    uint32_t extra;
  };
  // A rectangle of at least the packed size; none when the size is empty,
  // a whole row wide or more (the size word cannot say it), or when no place
  // is free.
  std::optional<Grant> allocate(uint32_t packedSize);
  // Gives back the grant with this handle; false (nothing freed) unless the
  // handle is live and the address and extra word are the grant's.
  bool free(uint32_t handle, uint32_t address, uint32_t extra);
  // True when [address, address + packed size) lies inside one live grant.
  bool insideGrant(uint32_t address, uint32_t packedSize) const;

  uint32_t rows() const { return rows_; }
  size_t liveGrants() const { return grants_.size(); }

 private:
  struct Rect {
    uint32_t x, y, width, height;  // bytes, rows
    uint32_t extra;
  };
  bool overlapsAny(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const;

  uint32_t rows_;
  std::map<uint32_t, Rect> grants_;  // by handle
  uint32_t nextHandle_ = 1;
};

}  // namespace sim
