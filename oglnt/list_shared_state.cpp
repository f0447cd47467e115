// List blocks, list headers and the list name space, as far as the contexts
// need them.
#include "oglnt/list_shared_state.h"

#include "oglnt/gl_context.h"
#include "oglnt/memory.h"
#include "oglnt/pixel_object.h"

ListExecProc __glListExecTable[2];

namespace {

// Moves the first header of every pool met in a chain onto `aside`: the
// pools are freed only after every chain that may run through them was walked.
void putPoolsAside(ListHeader* chain, ListHeader*& aside) {
  for (ListHeader* h = chain; h != nullptr;) {
    ListHeader* next = h->next;
    if (h->poolStart) {
      h->next = aside;
      aside = h;
    }
    h = next;
  }
}

void freePools(GLContext* gc, ListHeader* aside) {
  for (ListHeader* h = aside; h != nullptr;) {
    ListHeader* next = h->next;
    __glFree(gc, h);
    h = next;
  }
}

// Empties and frees the name table of a space no context holds any more:
// the compiled glDrawPixels objects of its lists go through the context's
// release procedure, and the pools its headers start go aside.
void freeNameTable(GLContext* gc, ListSharedState* space, ListHeader*& aside) {
  if (space->nameTable == nullptr) return;
  for (ULONG b = 0; b < LIST_NAME_TABLE_BUCKETS; ++b) {
    for (ListHeader* h = space->nameTable[b]; h != nullptr; h = h->next) {
      for (CWDrawPixels* o = h->ownedPixelObjects; o != nullptr;) {
        CWDrawPixels* after = o->next;
        if (gc->procs.releasePixelObject != nullptr) gc->procs.releasePixelObject(gc, o);
        o = after;
      }
      h->ownedPixelObjects = nullptr;
    }
    putPoolsAside(space->nameTable[b], aside);
  }
  __glFree(gc, space->nameTable);
  space->nameTable = nullptr;
}

// Frees the context's list blocks and free regions, and the pools of its
// free headers together with those already put aside.
void freeListMemory(GLContext* gc, ListHeader* aside) {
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
  putPoolsAside(gc->freeHeaders, aside);
  gc->freeHeaders = nullptr;
  freePools(gc, aside);
}

}  // namespace

ListBlock* __cw_NewBlock(GLContext* gc) {
  auto* block = static_cast<ListBlock*>(__glMalloc(gc, sizeof(ListBlock) + LIST_BLOCK_DATA_BYTES, __FILE__, __LINE__));
  if (block == nullptr) return nullptr;
  block->bytesLeft = LIST_BLOCK_DATA_BYTES;
  block->next = nullptr;
  block->data = reinterpret_cast<BYTE*>(block + 1);
  return block;
}

ListHeader* __cw_NewListHeaders(GLContext* gc) {
  auto* pool = static_cast<ListHeader*>(__glMalloc(gc, LIST_HEADERS_PER_POOL * sizeof(ListHeader), __FILE__, __LINE__));
  if (pool == nullptr) return nullptr;
  for (int i = 0; i < LIST_HEADERS_PER_POOL; ++i) {
    ListHeader& h = pool[i];
    __cw_InitListHeader(gc, &h);
    h.next = i + 1 < LIST_HEADERS_PER_POOL ? &pool[i + 1] : nullptr;
    h.poolStart = i == 0 ? 1 : 0;
    h.memoryStart = nullptr;
    h.reserved = 0;
  }
  return pool;
}

void __cw_InitListHeader(GLContext*, ListHeader* header) {
  header->name = 0;
  header->recordBytes = 0;
  header->ownedLevels = nullptr;
  header->ownedPixelObjects = nullptr;
  header->firstRecord = nullptr;
  header->endRecord = nullptr;
  header->multiChunk = 0;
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
  // The table is one for the process; every context's reset points these
  // two entries before any list can run.
  __glListExecTable[LIST_EXEC_CALL_LIST] = ListExecCallListTS;
  __glListExecTable[LIST_EXEC_CALL_LISTS] = ListExecCallListsTS;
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

void __glFreeListMemory(GLContext* gc) { freeListMemory(gc, nullptr); }

void __glFreeListState(GLContext* gc) {
  ListHeader* aside = nullptr;
  ListSharedState* space = gc->listShared;
  gc->listShared = nullptr;
  if (space != nullptr) {
    if (space->refCount > 1) {
      --space->refCount;
    } else {
      freeNameTable(gc, space, aside);
      for (ListNameRange* r = space->names; r != nullptr;) {
        ListNameRange* next = r->next;
        __glFree(gc, r);
        r = next;
      }
      __glFree(gc, space);
    }
  }
  freeListMemory(gc, aside);
}
