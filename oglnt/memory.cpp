// The driver's memory helpers over LocalAlloc, LocalReAlloc and LocalFree.
#include "oglnt/memory.h"

#include <cstring>

#include "kernel32/kernel32.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"

namespace {

// Null when the calling thread has no record, so the callers below may pass on a null context.
GLContext* currentContext() {
  ThreadRecord* record = CurrentThreadRecord();
  return record != nullptr ? record->currentContext : nullptr;
}

// A zero-byte request gives null without recording an error, so null alone does not tell a caller
// that memory ran out.
void* allocate(GLContext* gc, SIZE_T bytes, UINT flags) {
  if (bytes == 0) return nullptr;
  void* block = LocalAlloc(flags, bytes);
  if (block == nullptr) __glSetError(gc, GL_OUT_OF_MEMORY);
  return block;
}

// The four cases of a reallocation; failures record GL_OUT_OF_MEMORY and leave
// the old block valid.
void* reallocate(GLContext* gc, void* block, SIZE_T oldBytes, SIZE_T newBytes) {
  if (block == nullptr) return allocate(gc, newBytes, LMEM_FIXED);
  // The old block is gone after this null, whereas the null of a failed reallocation leaves it
  // valid.
  if (newBytes == 0) {
    LocalFree(block);
    return nullptr;
  }
  if (oldBytes == 0) return allocate(gc, newBytes, LMEM_FIXED);
  // LMEM_MOVEABLE lets the block change address; without it, growth that does not fit in place
  // would fail.
  void* moved = LocalReAlloc(block, newBytes, LMEM_MOVEABLE);
  if (moved == nullptr) __glSetError(gc, GL_OUT_OF_MEMORY);
  return moved;
}

}  // namespace

void* __glMalloc(GLContext* gc, SIZE_T bytes, const char*, int) { return allocate(gc, bytes, LMEM_FIXED); }

void* __glCalloc(GLContext* gc, SIZE_T count, SIZE_T elementSize) {
  // The product is taken in 32 bits; one that does not fit is a failed
  // allocation, not a short block.
  const uint64_t bytes = static_cast<uint64_t>(count) * elementSize;
  if (bytes == 0) return nullptr;
  // For example, 65537 elements of 65536 bytes make 4295032832, which cut to 32 bits would ask for
  // only 65536.
  if (bytes > UINT32_MAX) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return nullptr;
  }
  return allocate(gc, static_cast<SIZE_T>(bytes), LMEM_FIXED | LMEM_ZEROINIT);
}

void* __glRealloc(GLContext* gc, void* block, SIZE_T oldBytes, SIZE_T newBytes) {
  return reallocate(gc, block, oldBytes, newBytes);
}

void __glFree(GLContext*, void* block) {
  if (block != nullptr) LocalFree(block);
}

void* __cwMalloc(SIZE_T bytes) { return allocate(currentContext(), bytes, LMEM_FIXED); }

void* __cwRealloc(void* block, SIZE_T oldBytes, SIZE_T newBytes) {
  return reallocate(currentContext(), block, oldBytes, newBytes);
}

void* kelfRealloc(void* block, SIZE_T oldBytes, SIZE_T newBytes) {
  // Unlike in reallocate, a new size of 0 leaves the old block allocated and still the caller's.
  if (newBytes == 0) return nullptr;
  void* fresh = LocalAlloc(LMEM_FIXED, newBytes);
  if (fresh == nullptr) return nullptr;
  if (block != nullptr) {
    // Growing from 16 to 64 bytes copies 16 and leaves the other 48 uninitialised; shrinking from
    // 64 to 16 copies 16.
    std::memcpy(fresh, block, oldBytes < newBytes ? oldBytes : newBytes);
    LocalFree(block);
  }
  return fresh;
}

void __glError(GLContext*, const char*) {}
void __glImplementationError(GLContext*, const char*) {}
