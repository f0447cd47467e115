// The pipeline's allocation wrappers.
#include "oglnt/zira/memory.h"

#include <cstdint>
#include <cstring>

#include "kernel32/kernel32.h"
#include "oglnt/gl_context.h"
#include "oglnt/memory.h"

// Allocates, resizes and frees blocks, with LocalFree as the release. A zero size gives null
// without an error, so null alone does not prove failure. The functions that take a context record
// a failed allocation on it as GL_OUT_OF_MEMORY; the aligned one reports failure only through
// null.
void* warpfMalloc(GLContext* gc, SIZE_T bytes, const char*, int) {
  if (bytes == 0) return nullptr;
  void* block = __cwMalloc(bytes);
  if (block == nullptr) __glSetError(gc, GL_OUT_OF_MEMORY);
  return block;
}

void* warpfRealloc(GLContext* gc, void* block, SIZE_T oldBytes, SIZE_T newBytes) {
  if (block == nullptr) return warpfMalloc(gc, newBytes, nullptr, 0);
  if (newBytes == 0) {
    warpfFree(gc, block);
    return nullptr;
  }
  void* moved = __cwRealloc(block, oldBytes, newBytes);
  if (moved == nullptr) __glSetError(gc, GL_OUT_OF_MEMORY);
  return moved;
}

void* warpfCalloc(GLContext* gc, SIZE_T count, SIZE_T size) {
  if (count == 0 || size == 0) return nullptr;
  // Dividing avoids the overflow it tests for: with a 32-bit SIZE_T, 0x10000 x 0x10001 would wrap
  // to 0x10000 bytes.
  if (count > SIZE_MAX / size) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return nullptr;
  }
  void* block = warpfMalloc(gc, count * size, nullptr, 0);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

void warpfFree(GLContext*, void* block) {
  if (block != nullptr) LocalFree(block);
}

void* warpfAlignedMalloc(SIZE_T bytes, SIZE_T alignment, void** raw, void** aligned) {
  void* block = nullptr;
  if (bytes <= SIZE_MAX - alignment) block = LocalAlloc(LPTR, bytes + alignment);
  void* rounded = nullptr;
  if (block != nullptr) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    // Adding alignment - 1 before masking rounds up: 0x1008 with alignment 16 becomes 0x1017, then
    // 0x1010.
    rounded = reinterpret_cast<void*>((address + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1));
  }
  if (raw != nullptr) *raw = block;
  if (aligned != nullptr) *aligned = rounded;
  return rounded;
}
