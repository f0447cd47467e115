// Display-list memory: blocks, free regions, header pools, the freeing of a
// list's memory and of the objects it owns, and the release of a context's
// list memory.
#include "oglnt/list_memory.h"

#include <cstring>

#include "oglnt/gl_context.h"
#include "oglnt/list_records.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/memory.h"
#include "oglnt/pixel_object.h"
#include "oglnt/zira/list_vertex_blocks.h"

namespace {

// A region qualifies for a request when it keeps a chunk link's room behind it.
bool holds(const ListBlock* region, LONG request) {
  return region->remaining - static_cast<LONG>(LIST_CHUNK_LINK_BYTES) >= request;
}

// Free-region comparisons are on addresses as unsigned numbers.
bool below(const BYTE* a, const BYTE* b) { return reinterpret_cast<ULONG_PTR>(a) < reinterpret_cast<ULONG_PTR>(b); }

ListBlock* newNode(GLContext* gc, BYTE* start, LONG count) {
  auto* node = static_cast<ListBlock*>(__glMalloc(gc, sizeof(ListBlock), __FILE__, __LINE__));
  if (node == nullptr) return nullptr;
  node->remaining = count;
  node->next = nullptr;
  node->address = start;
  return node;
}

void freeChain(GLContext* gc, ListBlock* chain) {
  for (ListBlock* b = chain; b != nullptr;) {
    ListBlock* next = b->next;
    __glFree(gc, b);
    b = next;
  }
}

// The last node of a chain, or null for an empty one.
template <class Node>
Node* lastOf(Node* chain) {
  if (chain == nullptr) return nullptr;
  while (chain->next != nullptr) chain = chain->next;
  return chain;
}

// The group box a Begin block names, given back; 0 (inherit) and all ones
// (no box) name none.
void freeGroupBox(GLContext* gc, const BYTE* record) {
  BlockHead head;
  std::memcpy(&head, record + sizeof(ListRecordHead), sizeof head);
  if (void* box = blockGroupBox(record, head.groupBox))
    __cw_AddFreeBlock(gc, static_cast<BYTE*>(box), LOD_GROUP_BOX_BYTES);
}

}  // namespace

ListBlock* __cw_NewBlock(GLContext* gc) {
  auto* block = static_cast<ListBlock*>(__glMalloc(gc, sizeof(ListBlock) + LIST_BLOCK_BYTES, __FILE__, __LINE__));
  if (block == nullptr) return nullptr;
  block->remaining = LIST_BLOCK_BYTES;
  block->next = nullptr;
  block->address = reinterpret_cast<BYTE*>(block + 1);
  return block;
}

ListBlock* __cw_FindBlock(GLContext* gc, LONG request) {
  ListBlock* head = gc->dl.freeRegions;
  if (head == nullptr) return __cw_NewBlock(gc);
  if (holds(head, request)) {
    gc->dl.freeRegions = head->next;
    head->next = nullptr;
    return head;
  }
  for (ListBlock* previous = head; previous->next != nullptr; previous = previous->next) {
    ListBlock* node = previous->next;
    if (!holds(node, request)) continue;
    previous->next = node->next;
    node->next = nullptr;
    return node;
  }
  return __cw_NewBlock(gc);
}

void __cw_AddFreeBlock(GLContext* gc, BYTE* start, LONG count) {
  if (count <= 0) return;
  ListBlock*& head = gc->dl.freeRegions;
  if (head == nullptr) {
    head = newNode(gc, start, count);
    return;
  }
  BYTE* const end = start + count;
  ListBlock* previous = nullptr;
  for (ListBlock* n = head; n != nullptr; previous = n, n = n->next) {
    if (n->address == end) {
      // The region ends where n begins: n grows downwards, and the region
      // before it absorbs it when that one ends where the new bytes begin.
      n->address = start;
      n->remaining += count;
      if (previous != nullptr && previous->address + previous->remaining == start) {
        previous->remaining += n->remaining;
        previous->next = n->next;
        __glFree(gc, n);
      }
      return;
    }
    if (n->address + n->remaining == start) {
      // The region begins where n ends: n grows, and absorbs its successor
      // when that begins at n's new end.
      n->remaining += count;
      ListBlock* after = n->next;
      if (after != nullptr && n->address + n->remaining == after->address) {
        n->remaining += after->remaining;
        n->next = after->next;
        __glFree(gc, after);
      }
      return;
    }
  }
  ListBlock* node = newNode(gc, start, count);
  if (node == nullptr) return;
  if (below(start, head->address)) {
    node->next = head;
    head = node;
    return;
  }
  ListBlock* at = head;
  while (at->next != nullptr && !below(start, at->next->address)) at = at->next;
  node->next = at->next;
  at->next = node;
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

void __cw_FreeDLBlock(GLContext* gc, ListHeader* header, int copy) {
  const BYTE* const end = static_cast<const BYTE*>(header->endRecord);
  const BYTE* r = static_cast<const BYTE*>(header->firstRecord);
  if (r == nullptr || end == nullptr) return;
  const auto op = [](const BYTE* record) { return static_cast<ListOpcode>(listRecordOpcode(record)); };
  if (copy == LIST_BASE_COPY && !header->multiChunk) {
    // One contiguous run, returned at once; then the group boxes.
    __cw_AddFreeBlock(gc, header->memoryStart, header->recordBytes);
    for (; r != end; r += listRecordLength(r)) {
      if (listRecordLength(r) == 0) return;
      if (op(r) == ListOpcode::Begin) freeGroupBox(gc, r);
    }
    return;
  }
  // A walk by the records, keeping the start of the current region and the
  // bytes passed in it.
  BYTE* region = header->memoryStart;
  LONG passed = 0;
  while (r != end) {
    const uint32_t length = listRecordLength(r);
    if (length == 0) return;
    switch (op(r)) {
      case ListOpcode::Begin:
        if (copy == LIST_BASE_COPY) freeGroupBox(gc, r);
        passed += static_cast<LONG>(length);
        r += length;
        break;
      case ListOpcode::OverflowListChunk:
      case ListOpcode::LODEndAddr: {
        // The region up to and including this record goes back, unless the
        // list begins with it and a copy is freed: those bytes are the base
        // list's.
        const bool baseBytes = r == header->firstRecord && copy != LIST_BASE_COPY;
        if (!baseBytes) __cw_AddFreeBlock(gc, region, passed + static_cast<LONG>(length));
        r = op(r) == ListOpcode::LODEndAddr ? end : listNextRecord(r);
        region = const_cast<BYTE*>(r);
        passed = 0;
        break;
      }
      case ListOpcode::StartListLOD:
        if (copy != LIST_BASE_COPY) {
          StartListLODRecord start;
          std::memcpy(&start, r, sizeof start);
          BYTE* first = start.copy[copy - 1];
          if (first == nullptr) return;
          start.copy[copy - 1] = nullptr;
          std::memcpy(const_cast<BYTE*>(r), &start, sizeof start);
          // Each copy is preceded by one reserved word.
          region = first - sizeof(uint32_t);
          passed = sizeof(uint32_t);
          r = first;
          break;
        }
        passed += static_cast<LONG>(length);
        r += length;
        break;
      default:
        passed += static_cast<LONG>(length);
        r += length;
        break;
    }
  }
  if (copy == LIST_BASE_COPY) __cw_AddFreeBlock(gc, region, passed);
}

void __cw_FreeList(GLContext* gc, ListHeader* header) {
  listFreeOwnedLevels(gc, header);
  for (CWDrawPixels* o = header->ownedPixelObjects; o != nullptr;) {
    CWDrawPixels* after = o->next;
    if (gc->procs.releasePixelObject != nullptr) gc->procs.releasePixelObject(gc, o);
    o = after;
  }
}

ListHeader* listTakeHeader(GLContext* gc) {
  if (gc->dl.freeHeaders == nullptr) gc->dl.freeHeaders = __cw_NewListHeaders(gc);
  ListHeader* header = gc->dl.freeHeaders;
  if (header == nullptr) return nullptr;
  gc->dl.freeHeaders = header->next;
  header->next = nullptr;
  return header;
}

void listOpenMemory(GLContext* gc, ListHeader* header) {
  BYTE* at = gc->dl.currentBlock != nullptr ? gc->dl.currentBlock->address : nullptr;
  header->memoryStart = at;
  gc->dl.compilingList = header;
  gc->dl.writePointer = at;
}

void listCloseMemory(GLContext* gc) {
  const ListHeader* list = gc->dl.compilingList;
  if (list == nullptr || list->endRecord == nullptr || gc->dl.currentBlock == nullptr) return;
  gc->dl.currentBlock->address = static_cast<BYTE*>(list->endRecord);
}

void listReleaseHeader(GLContext* gc, ListHeader* header) {
  __cw_FreeDLBlock(gc, header, LIST_LOD_COPY_2);
  __cw_FreeDLBlock(gc, header, LIST_LOD_COPY_1);
  __cw_FreeDLBlock(gc, header, LIST_BASE_COPY);
  __cw_FreeList(gc, header);
  __cw_InitListHeader(gc, header);
  header->next = gc->dl.freeHeaders;
  gc->dl.freeHeaders = header;
}

void listPutPoolsAside(ListHeader* chain, ListHeader*& aside) {
  for (ListHeader* h = chain; h != nullptr;) {
    ListHeader* next = h->next;
    if (h->poolStart) {
      h->next = aside;
      aside = h;
    }
    h = next;
  }
}

namespace {

// A list still being compiled when the memory is released is dropped: its
// header goes back to the free chain.
void dropCompilingList(GLContext* gc) {
  if (ListHeader* open = gc->dl.compilingList) {
    __cw_InitListHeader(gc, open);
    open->next = gc->dl.freeHeaders;
    gc->dl.freeHeaders = open;
  }
  gc->dl.compilingList = nullptr;
  gc->dl.writePointer = nullptr;
}

}  // namespace

void listHandOverMemory(GLContext* gc, ListSharedState* space) {
  dropCompilingList(gc);
  DLContextState& dl = gc->dl;
  if (ListBlock* last = lastOf(dl.blockChain)) {
    last->next = space->handedBlocks;
    space->handedBlocks = dl.blockChain;
  }
  if (ListBlock* last = lastOf(dl.freeRegions)) {
    last->next = space->handedBlocks;
    space->handedBlocks = dl.freeRegions;
  }
  if (ListHeader* last = lastOf(dl.freeHeaders)) {
    last->next = space->handedHeaders;
    space->handedHeaders = dl.freeHeaders;
  }
  dl.blockChain = dl.currentBlock = dl.freeRegions = nullptr;
  dl.freeHeaders = nullptr;
}

void listFreeMemory(GLContext* gc, ListSharedState* space, ListHeader* poolsAside) {
  dropCompilingList(gc);
  DLContextState& dl = gc->dl;
  freeChain(gc, dl.blockChain);
  freeChain(gc, dl.freeRegions);
  dl.blockChain = dl.currentBlock = dl.freeRegions = nullptr;
  listPutPoolsAside(dl.freeHeaders, poolsAside);
  dl.freeHeaders = nullptr;
  if (space != nullptr) {
    freeChain(gc, space->handedBlocks);
    space->handedBlocks = nullptr;
    listPutPoolsAside(space->handedHeaders, poolsAside);
    space->handedHeaders = nullptr;
  }
  for (ListHeader* h = poolsAside; h != nullptr;) {
    ListHeader* next = h->next;
    __glFree(gc, h);
    h = next;
  }
}
