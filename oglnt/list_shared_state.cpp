// List blocks, list headers and the list name space, as far as the contexts
// need them.
#include "oglnt/list_shared_state.h"

#include "oglnt/gl_context.h"
#include "oglnt/memory.h"

ListExecProc __glListExecTable[2];

ListBlock* __cw_NewBlock(GLContext* gc) {
  auto* block = static_cast<ListBlock*>(__glMalloc(gc, sizeof(ListBlock) + LIST_BLOCK_DATA_BYTES, __FILE__, __LINE__));
  if (block == nullptr) return nullptr;
  block->bytesLeft = LIST_BLOCK_DATA_BYTES;
  block->next = nullptr;
  block->data = reinterpret_cast<BYTE*>(block + 1);
  return block;
}

ListHeaderPool* __cw_NewListHeaders(GLContext* gc) {
  auto* pool = static_cast<ListHeaderPool*>(__glCalloc(gc, 1, sizeof(ListHeaderPool)));
  if (pool == nullptr) return nullptr;
  for (int i = 0; i < LIST_HEADERS_PER_POOL; ++i)
    pool->headers[i].next = i + 1 < LIST_HEADERS_PER_POOL ? &pool->headers[i + 1] : nullptr;
  pool->freeHeaders = &pool->headers[0];
  return pool;
}

void __cw_AddFreeBlock(GLContext* gc, BYTE* address, ULONG bytes) {
  ListFreeRegion** link = &gc->listFreeRegions;
  while (*link != nullptr && (*link)->address < address) link = &(*link)->next;
  auto* node = static_cast<ListFreeRegion*>(__glMalloc(gc, sizeof(ListFreeRegion), __FILE__, __LINE__));
  if (node == nullptr) return;
  node->bytes = bytes;
  node->address = address;
  node->next = *link;
  *link = node;
  // Merge with the following region, then walk once to merge with the preceding one.
  if (node->next != nullptr && node->address + node->bytes == node->next->address) {
    ListFreeRegion* after = node->next;
    node->bytes += after->bytes;
    node->next = after->next;
    __glFree(gc, after);
  }
  for (ListFreeRegion* r = gc->listFreeRegions; r != nullptr && r->next != nullptr; r = r->next) {
    if (r->next == node && r->address + r->bytes == node->address) {
      r->bytes += node->bytes;
      r->next = node->next;
      __glFree(gc, node);
      break;
    }
  }
}

void __glInitListState(GLContext* gc) {
  gc->list.listBase = 0;
  gc->listShared = nullptr;
  gc->listBeingCompiled = nullptr;
}

ListSharedState* __glCreateListSharedState(GLContext* gc) {
  auto* space = static_cast<ListSharedState*>(__glCalloc(gc, 1, sizeof(ListSharedState)));
  if (space == nullptr) return nullptr;
  space->refCount = 1;
  return space;
}

ListSharedState* __glShareListSharedState(GLContext* gc) {
  if (gc->listShared == nullptr) {
    gc->listShared = __glCreateListSharedState(gc);
    return gc->listShared;
  }
  ++gc->listShared->refCount;
  return gc->listShared;
}

void __glFreeListMemory(GLContext* gc) {
  for (ListBlock* b = gc->firstListBlock; b != nullptr;) {
    ListBlock* next = b->next;
    __glFree(gc, b);
    b = next;
  }
  gc->firstListBlock = gc->currentListBlock = nullptr;
  for (ListFreeRegion* r = gc->listFreeRegions; r != nullptr;) {
    ListFreeRegion* next = r->next;
    __glFree(gc, r);
    r = next;
  }
  gc->listFreeRegions = nullptr;
  __glFree(gc, gc->listHeaders);
  gc->listHeaders = nullptr;
}

void __glFreeListState(GLContext* gc) {
  ListSharedState* space = gc->listShared;
  gc->listShared = nullptr;
  if (space != nullptr) {
    if (space->refCount > 1) {
      --space->refCount;
    } else {
      for (ListNameRange* r = space->names; r != nullptr;) {
        ListNameRange* next = r->next;
        __glFree(gc, r);
        r = next;
      }
      __glFree(gc, space);
    }
  }
  __glFreeListMemory(gc);
}
