// Board texture memory: the display driver's rectangle allocator, the
// escape that hands its rectangles to the OpenGL driver, and the download of
// a level's texels into them.
#include "displaydrv/texture_memory.h"

#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "displaydrv/display_driver_impl.h"
#include "ntoskrnl/kernel_services.h"

namespace sim {

namespace {
constexpr uint32_t kMostRows = texAddrRows(TEX_ADDR_ROW_MASK);  // the row field's reach
constexpr uint32_t kExtraTag = 0x7E000000;     // marks the extra words of this allocator's grants

uint32_t roundUp(uint32_t v, uint32_t unit) { return (v + unit - 1) / unit * unit; }
}  // namespace

TexturePlace TexturePlace::unpack(uint32_t word) { return {texAddrBytes(word), texAddrRows(word)}; }
uint32_t TexturePlace::packed() const { return texAddrWord(bytes, rows); }

BoardTextureMemory::BoardTextureMemory(uint32_t megabytes) : rows_(megabytes * (1u << 20) / kRowBytes) {
  if (rows_ > kMostRows) rows_ = kMostRows;
}

bool BoardTextureMemory::overlapsAny(uint32_t x, uint32_t y, uint32_t w, uint32_t h) const {
  for (const auto& [handle, r] : grants_)
    if (x < r.x + r.width && r.x < x + w && y < r.y + r.height && r.y < y + h) return true;
  return false;
}

std::optional<BoardTextureMemory::Grant> BoardTextureMemory::allocate(uint32_t packedSize) {
  if ((packedSize & ~(TEX_ADDR_BYTE_MASK | TEX_ADDR_ROW_MASK)) != 0) return std::nullopt;  // bits above the row field
  const TexturePlace want = TexturePlace::unpack(packedSize);
  if (want.bytes == 0 || want.rows == 0) return std::nullopt;
  const uint32_t w = roundUp(want.bytes, kPageBytes);
  const uint32_t h = roundUp(want.rows, kPageRows);
  // A whole row is wider than the size word can say.
  if (w >= kRowBytes || h > rows_) return std::nullopt;
  // Candidate corners: the memory's origin and the right and bottom edges of
  // the live grants; the lowest row first, then the leftmost byte.
  std::set<uint32_t> xs{0}, ys{0};
  for (const auto& [handle, r] : grants_) {
    xs.insert(r.x + r.width);
    ys.insert(r.y + r.height);
  }
  for (uint32_t y : ys) {
    if (y + h > rows_) break;
    for (uint32_t x : xs) {
      if (x + w > kRowBytes) break;
      if (overlapsAny(x, y, w, h)) continue;
      const uint32_t handle = nextHandle_++;
      if (nextHandle_ == 0) nextHandle_ = 1;
      const uint32_t extra = kExtraTag | (handle & 0xFFFFFF);
      grants_[handle] = Rect{x, y, w, h, extra};
      return Grant{handle, TexturePlace{x, y}.packed(), TexturePlace{w, h}.packed(), extra};
    }
  }
  return std::nullopt;
}

bool BoardTextureMemory::free(uint32_t handle, uint32_t address, uint32_t extra) {
  auto it = grants_.find(handle);
  if (it == grants_.end()) return false;
  const Rect& r = it->second;
  if (TexturePlace{r.x, r.y}.packed() != address || r.extra != extra) return false;
  grants_.erase(it);
  return true;
}

bool BoardTextureMemory::insideGrant(uint32_t address, uint32_t packedSize) const {
  const TexturePlace at = TexturePlace::unpack(address);
  const TexturePlace size = TexturePlace::unpack(packedSize);
  for (const auto& [handle, r] : grants_)
    if (at.bytes >= r.x && at.rows >= r.y && at.bytes + size.bytes <= r.x + r.width &&
        at.rows + size.rows <= r.y + r.height)
      return true;
  return false;
}

int DisplayDriver::Impl::textureMemory(EscapeCall& c) {
  const auto in = c.input<TextureMemoryEscape>();
  TextureMemoryReply reply{};
  switch (in.operation) {
    case TEXTURE_MEMORY_ALLOCATE: {
      const auto grant = textures.allocate(in.packedSize);
      if (grant) {
        reply = TextureMemoryReply{grant->handle, 0, grant->address, grant->size, grant->extra};
      } else {
        // No room is an answer, not a fault: the caller evicts and asks again.
        reply = TextureMemoryReply{0, 0, TEXTURE_MEMORY_NO_ROOM, 0, 0};
      }
      c.answer(reply);
      return 1;
    }
    case TEXTURE_MEMORY_FREE:
      if (!textures.free(in.handle, in.boardAddress, in.extraWord)) {
        error(DisplayError::UnknownTextureGrant, NO_SUBMISSION, 0,
              "texture free: handle " + std::to_string(in.handle) + " address " + std::to_string(in.boardAddress));
        return 0;
      }
      reply = TextureMemoryReply{0, 0, TEXTURE_MEMORY_NO_ROOM, 0, 0};
      c.answer(reply);
      return 1;
    default:
      error(DisplayError::UnknownTextureOperation, NO_SUBMISSION, 0,
            "texture memory operation " + std::to_string(in.operation));
      return 0;
  }
}

uint8_t* DisplayDriver::Impl::textureMemoryBytes(uint32_t* size) {
  *size = 0;
  Board& board = machine.part<Board>();
  if (board.headCount() == 0) return nullptr;
  BoardHead& head = board.head(0);
  // BAR1's plain memory: texture row r, byte b lies at r x 16384 + b.
  uint8_t* memory = head.hostMemory(head.pci().barBase(1), head.textureMemoryBytes());
  if (memory != nullptr) *size = head.textureMemoryBytes();
  return memory;
}

// The board never trusts the stream: the rectangle must lie inside texture
// memory and inside one live grant, else nothing is written.
int DisplayDriver::Impl::downloadTextureLevel(EscapeCall& c) {
  const auto in = c.input<TextureDownloadEscape>();
  const std::string what = "texture download at " + std::to_string(in.boardAddress) + ", " +
                           std::to_string(in.widthWords) + " words by " + std::to_string(in.heightRows) + " rows";
  if (in.widthWords == 0 || in.heightRows == 0 || in.texels == 0) {
    error(DisplayError::EmptyTextureDownload, NO_SUBMISSION, 0, what);
    return 0;
  }
  uint32_t memoryBytes = 0;
  uint8_t* memory = textureMemoryBytes(&memoryBytes);
  const TexturePlace at = TexturePlace::unpack(in.boardAddress);
  const uint64_t rowBytes = uint64_t{in.widthWords} * 4;
  const bool addressWord = (in.boardAddress & ~(TEX_ADDR_BYTE_MASK | TEX_ADDR_ROW_MASK)) == 0;
  const bool inside = memory != nullptr && addressWord && at.bytes + rowBytes <= BoardTextureMemory::kRowBytes &&
                      (uint64_t{at.rows} + in.heightRows) * BoardTextureMemory::kRowBytes <= memoryBytes;
  if (!inside) {
    error(DisplayError::TextureDownloadOutsideMemory, NO_SUBMISSION, 0, what);
    return 0;
  }
  if (!textures.insideGrant(in.boardAddress, TexturePlace{static_cast<uint32_t>(rowBytes), in.heightRows}.packed())) {
    error(DisplayError::TextureDownloadOutsideGrant, NO_SUBMISSION, 0, what);
    return 0;
  }
  // The rows are read from the process whole before any reaches the board,
  // so texels that cannot be read leave texture memory as it was.
  std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * in.heightRows);
  if (!machine.part<Kernel>().readUserMemory(rows.data(), reinterpret_cast<const void*>(in.texels), rows.size())) {
    error(DisplayError::UnreadableClientMemory, NO_SUBMISSION, 0, what);
    return 0;
  }
  for (uint32_t r = 0; r < in.heightRows; ++r)
    std::memcpy(memory + (uint64_t{at.rows} + r) * BoardTextureMemory::kRowBytes + at.bytes,
                rows.data() + r * rowBytes, rowBytes);
  return 1;
}

}  // namespace sim
