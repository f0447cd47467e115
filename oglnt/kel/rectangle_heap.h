// A rectangle heap run on the driver's own memory: how the levels of a
// mipmap chain sit inside one rectangle of board texture memory. Sizes are in
// 32-bit words across and rows down. A heap is set up empty, filled by best
// fit and taken down within one layout computation; no rectangle is freed on
// its own.
//
// Every rectangle is an OhNode. Available rectangles are on a list sorted by
// their size key (width in the high half, height in the low) and closed by a
// sentinel whose key is the largest; allocated ones go to the front of the
// in-use list. Splitting a rectangle links the pieces as neighbours (left,
// up, right, down), a sentinel standing for the heap's edges.
#pragma once
#include "win32/win32_types.h"

enum OhNodeState : LONG {
  OH_FREE_NODE = -1,  // on the free-node list
  OH_AVAILABLE = 0,
  OH_IN_USE = 1,
  OH_PERMANENT = 2,  // only the sentinel of that list
};

struct OhNode {
  LONG state;  // OhNodeState
  LONG x, y;   // column in words, row
  LONG cx, cy;  // width in words, height in rows
  LONG cxReserved, cyReserved;  // 0 unless the rectangle is reserved
  OhNode* next;  // links of the list the node is on
  OhNode* prev;
  ULONG sizeKey;  // cx << 16 | cy
  OhNode* left;   // the neighbouring rectangles made by splits
  OhNode* up;
  OhNode* right;
  OhNode* down;
  ULONG userWord;  // 0 when allocated
};
#if defined(__i386__)
static_assert(sizeof(OhNode) == 15 * 4);
#endif

constexpr int OH_NODES_PER_BLOCK = 66;
constexpr ULONG OH_NODE_BLOCK_BYTES = 4000;

// A block of nodes the heap allocated itself: a link word, then the nodes.
struct OhNodeBlock {
  OhNodeBlock* link;
  OhNode nodes[OH_NODES_PER_BLOCK];
};
#if defined(__i386__)
static_assert(sizeof(OhNodeBlock) <= OH_NODE_BLOCK_BYTES);
#endif

constexpr ULONG OH_SENTINEL_SIZE = 0x7FFFFFFF;  // cx, cy and size key of the available sentinel

struct RmaHeap {
  LONG cxMax, cyMax;  // the heap's size in words and rows
  OhNode available;   // closes the available list, sorted ascending by size key
  OhNode inUse;       // head of the in-use list, most recent first
  OhNode permanent;   // its list stays empty
  OhNode* freeNodes;  // nodes ready for use, linked by next
  OhNodeBlock* blocks;
};

// The allocation flag callers pass: fail when nothing fits. It also makes a
// leftover of 1 word or row worth keeping when a rectangle is cut.
constexpr ULONG RMA_FAIL_WHEN_FULL = 1;

// Sets up an empty heap of cx words by cy rows. With a node array its count
// nodes make the free-node list; without one the heap allocates a block of
// 66. False only when no node could be had.
bool rmafbEnableTexHeapFreeList(RmaHeap* heap, LONG cx, LONG cy, OhNode* nodes, LONG count);
// Allocates a cx by cy rectangle (flags: RMA_FAIL_WHEN_FULL); null when
// nothing fits.
OhNode* rmafpohAllocate(RmaHeap* heap, LONG cx, LONG cy, ULONG flags);
// Finds the narrowest available rectangle wide enough, the lowest of those
// high enough, and cuts it to cx by cy; null when none fits.
OhNode* rmafpohMakeRoomAnywhere(RmaHeap* heap, LONG cx, LONG cy, ULONG flags);
// Cuts a node to cx by cy and makes its leftovers available; false when a
// leftover's node could not be had (the node then stays as it was).
bool rmafbFreeRightAndBottomSpace(RmaHeap* heap, OhNode* node, LONG cx, LONG cy, ULONG flag);
// Frees the node blocks the heap allocated; a caller's node array is the
// caller's.
void rmafvDisableHeap(RmaHeap* heap);
