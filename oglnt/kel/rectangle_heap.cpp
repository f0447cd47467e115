// The rectangle heap of the mipmap layout: best fit over a size-sorted list
// of available rectangles, with the leftovers of each cut made available.
#include "oglnt/kel/rectangle_heap.h"

#include "kernel32/kernel32.h"

namespace {

// Width decides the order and height breaks ties: 64 by 32 gives 0x00400020, which sorts below 65
// by 1. Heights must stay below 65536 or they would run into the width.
ULONG sizeKey(LONG cx, LONG cy) { return static_cast<ULONG>(cx) << 16 | static_cast<ULONG>(cy); }

// An empty list is a sentinel linked to itself, so inserting and unlinking need no null tests.
void makeEmptyList(OhNode* sentinel, LONG state) {
  sentinel->state = state;
  sentinel->next = sentinel;
  sentinel->prev = sentinel;
}

// The node keeps its old links, so it must be put on another list before anything follows them.
void unlink(OhNode* n) {
  n->prev->next = n->next;
  n->next->prev = n->prev;
}

// With the sentinel as at this appends to the list; with the sentinel's next it puts the node in
// front.
void insertBefore(OhNode* at, OhNode* n) {
  n->next = at;
  n->prev = at->prev;
  at->prev->next = n;
  at->prev = n;
}

// Into the available list before the first node whose size key is at least
// the node's own: among equal keys the newest goes first.
void insertAvailable(RmaHeap* heap, OhNode* n) {
  OhNode* at = heap->available.next;
  while (at != &heap->available && at->sizeKey < n->sizeKey) at = at->next;
  insertBefore(at, n);
}

void putOnFreeList(RmaHeap* heap, OhNode* n) {
  n->state = OH_FREE_NODE;
  n->next = heap->freeNodes;
  heap->freeNodes = n;
}

// Links a block of nodes into the free-node list in their order.
void addFreeNodes(RmaHeap* heap, OhNode* nodes, LONG count) {
  // Each node is pushed on the front, so going backwards makes nodes[0] the first to be taken.
  for (LONG i = count - 1; i >= 0; --i) putOnFreeList(heap, &nodes[i]);
}

bool growNodes(RmaHeap* heap) {
  auto* block = static_cast<OhNodeBlock*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, sizeof(OhNodeBlock)));
  if (block == nullptr) return false;
  // Linking the block into the heap is what lets rmafvDisableHeap free it later.
  block->link = heap->blocks;
  heap->blocks = block;
  addFreeNodes(heap, block->nodes, OH_NODES_PER_BLOCK);
  return true;
}

// A node from the free-node list, a new block's first when the list is empty;
// null when none can be had.
OhNode* takeNode(RmaHeap* heap) {
  if (heap->freeNodes == nullptr && !growNodes(heap)) return nullptr;
  OhNode* n = heap->freeNodes;
  // The list head moves on before the node is cleared, as clearing wipes the next link.
  heap->freeNodes = n->next;
  *n = OhNode{};
  return n;
}

}  // namespace

bool rmafbEnableTexHeapFreeList(RmaHeap* heap, LONG cx, LONG cy, OhNode* nodes, LONG count) {
  *heap = RmaHeap{};
  if (nodes != nullptr && count > 0) {
    addFreeNodes(heap, nodes, count);
  } else if (!growNodes(heap)) {
    return false;
  }
  OhNode* whole = takeNode(heap);
  if (whole == nullptr) return false;

  heap->available.state = OH_AVAILABLE;
  heap->available.cx = heap->available.cy = static_cast<LONG>(OH_SENTINEL_SIZE);
  heap->available.sizeKey = OH_SENTINEL_SIZE;
  makeEmptyList(&heap->available, OH_AVAILABLE);
  makeEmptyList(&heap->inUse, OH_IN_USE);
  makeEmptyList(&heap->permanent, OH_PERMANENT);
  heap->cxMax = cx;
  heap->cyMax = cy;

  whole->state = OH_AVAILABLE;
  whole->cx = cx;
  whole->cy = cy;
  whole->sizeKey = sizeKey(cx, cy);
  // The outer edges point at the sentinel, so neighbour links are not null here.
  whole->left = whole->up = whole->right = whole->down = &heap->available;
  insertBefore(&heap->available, whole);
  return true;
}

// Cutting 64 by 32 to 16 by 8 leaves 48 across and 24 down. The right piece is larger, so it
// becomes 48 by 32, and the bottom piece becomes 16 by 24.
bool rmafbFreeRightAndBottomSpace(RmaHeap* heap, OhNode* node, LONG cx, LONG cy, ULONG flag) {
  const LONG rightWidth = node->cx - cx;
  const LONG bottomHeight = node->cy - cy;
  const LONG minimum = (flag & RMA_FAIL_WHEN_FULL) != 0 ? 1 : 4;
  // The larger leftover keeps the node's full extent across it.
  const bool rightIsTall = rightWidth > bottomHeight;
  const bool wantRight = rightWidth >= minimum;
  const bool wantBottom = bottomHeight >= minimum;

  // Both nodes are obtained before the rectangle is changed, so a failure can back out by
  // returning the first.
  OhNode* right = wantRight ? takeNode(heap) : nullptr;
  if (wantRight && right == nullptr) return false;
  OhNode* bottom = wantBottom ? takeNode(heap) : nullptr;
  if (wantBottom && bottom == nullptr) {
    if (right != nullptr) putOnFreeList(heap, right);
    return false;
  }

  // A leftover below the minimum stays in the rectangle: cutting a width of 64 to 62 with a
  // minimum of 4 leaves it 64 wide.
  const LONG newCx = wantRight ? cx : node->cx;
  const LONG newCy = wantBottom ? cy : node->cy;
  if (right != nullptr) {
    right->state = OH_AVAILABLE;
    right->x = node->x + cx;
    right->y = node->y;
    right->cx = rightWidth;
    right->cy = rightIsTall ? node->cy : cy;
    right->sizeKey = sizeKey(right->cx, right->cy);
    right->up = node->up;
    right->down = node->down;
    right->right = node->right;
    right->left = node;
  }
  if (bottom != nullptr) {
    bottom->state = OH_AVAILABLE;
    bottom->x = node->x;
    bottom->y = node->y + cy;
    bottom->cx = rightIsTall ? cx : node->cx;
    bottom->cy = bottomHeight;
    bottom->sizeKey = sizeKey(bottom->cx, bottom->cy);
    bottom->left = node->left;
    bottom->right = node->right;
    bottom->down = node->down;
    bottom->up = node;
  }
  node->cx = newCx;
  node->cy = newCy;
  if (bottom != nullptr) node->down = bottom;
  if (right != nullptr) node->right = right;
  if (right != nullptr && bottom != nullptr) {
    if (right->cy == node->cy) right->down = bottom;
    if (bottom->cx == node->cx) bottom->right = right;
  }
  // The node may still be on the available list, now with a smaller key than its place there
  // implies. rmafpohAllocate takes it off straight after the cut.
  node->sizeKey = sizeKey(node->cx, node->cy);
  if (right != nullptr) insertAvailable(heap, right);
  if (bottom != nullptr) insertAvailable(heap, bottom);
  return true;
}

OhNode* rmafpohMakeRoomAnywhere(RmaHeap* heap, LONG cx, LONG cy, ULONG) {
  if (cx > heap->cxMax || cy > heap->cyMax) return nullptr;
  // The key skips narrower rectangles, then the height is tested separately, since a wider one may
  // be too low. Asking for 16 by 8 among 16 by 4, 16 by 32 and 64 by 16 picks 16 by 32.
  const ULONG key = sizeKey(cx, cy);
  OhNode* n = heap->available.next;
  while (n != &heap->available && n->sizeKey < key) n = n->next;
  while (n != &heap->available && n->cy < cy) n = n->next;
  if (n == &heap->available) return nullptr;
  return rmafbFreeRightAndBottomSpace(heap, n, cx, cy, 0) ? n : nullptr;
}

OhNode* rmafpohAllocate(RmaHeap* heap, LONG cx, LONG cy, ULONG flags) {
  OhNode* n = rmafpohMakeRoomAnywhere(heap, cx, cy, flags);
  if (n == nullptr) return nullptr;
  n->userWord = 0;
  // Both lists use the same links, so the node must leave the available list before it joins the
  // other.
  unlink(n);
  n->state = OH_IN_USE;
  insertBefore(heap->inUse.next, n);
  return n;
}

void rmafvDisableHeap(RmaHeap* heap) {
  OhNodeBlock* b = heap->blocks;
  while (b != nullptr) {
    // The link lies inside the block and must be read before the block is freed.
    OhNodeBlock* next = b->link;
    LocalFree(b);
    b = next;
  }
  // Rectangles whose nodes came from these blocks are invalid from here on. With the list emptied,
  // a second call does nothing.
  heap->blocks = nullptr;
  heap->freeNodes = nullptr;
}
