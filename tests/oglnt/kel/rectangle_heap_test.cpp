// The rectangle heap of the mipmap layout: best fit, the cuts and their
// neighbour links, node exhaustion.
#include "oglnt/kel/rectangle_heap.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "machine/faults.h"
#include "machine/machine.h"

namespace {

using Op = sim::Kernel32State::Op;

struct Piece {
  LONG x, y, cx, cy;
  bool operator==(const Piece&) const = default;
};

// The available list in its order.
std::vector<Piece> available(const RmaHeap& h) {
  std::vector<Piece> v;
  for (const OhNode* n = h.available.next; n != &h.available; n = n->next) v.push_back({n->x, n->y, n->cx, n->cy});
  return v;
}

class RectangleHeap : public ::testing::Test {
 protected:
  sim::Machine machine;  // the local heap the node blocks come from
  RmaHeap heap{};
  OhNode nodes[50]{};
  void TearDown() override { rmafvDisableHeap(&heap); }
};

TEST_F(RectangleHeap, AWholeHeapCutThenItsRightPieceCutAgain) {
  ASSERT_TRUE(rmafbEnableTexHeapFreeList(&heap, 384, 256, nodes, 50));
  EXPECT_EQ(available(heap), (std::vector<Piece>{{0, 0, 384, 256}}));

  // 128 words are left on the right, nothing below: one piece the full height.
  OhNode* a = rmafpohAllocate(&heap, 256, 256, RMA_FAIL_WHEN_FULL);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ((Piece{a->x, a->y, a->cx, a->cy}), (Piece{0, 0, 256, 256}));
  EXPECT_EQ(a->state, OH_IN_USE);
  EXPECT_EQ(a->sizeKey, 256u << 16 | 256u);
  EXPECT_EQ(available(heap), (std::vector<Piece>{{256, 0, 128, 256}}));
  ASSERT_EQ(a->right, heap.available.next);
  EXPECT_EQ(a->right->left, a);
  EXPECT_EQ(a->down, &heap.available) << "no bottom piece";

  // In that piece, 128 by 128 leaves a bottom piece and no right piece.
  OhNode* b = rmafpohAllocate(&heap, 128, 128, RMA_FAIL_WHEN_FULL);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ((Piece{b->x, b->y, b->cx, b->cy}), (Piece{256, 0, 128, 128}));
  EXPECT_EQ(available(heap), (std::vector<Piece>{{256, 128, 128, 128}}));
  EXPECT_EQ(b->down, heap.available.next);
  EXPECT_EQ(b->down->up, b);
  EXPECT_EQ(heap.inUse.next, b) << "the newest allocation heads the in-use list";
  EXPECT_EQ(heap.inUse.next->next, a);
}

TEST_F(RectangleHeap, ARequestLargerThanTheHeapFailsAtOnce) {
  ASSERT_TRUE(rmafbEnableTexHeapFreeList(&heap, 64, 32, nodes, 50));
  EXPECT_EQ(rmafpohAllocate(&heap, 65, 1, RMA_FAIL_WHEN_FULL), nullptr);
  EXPECT_EQ(rmafpohAllocate(&heap, 1, 33, RMA_FAIL_WHEN_FULL), nullptr);
  EXPECT_EQ(available(heap), (std::vector<Piece>{{0, 0, 64, 32}}));
  ASSERT_NE(rmafpohAllocate(&heap, 64, 32, RMA_FAIL_WHEN_FULL), nullptr);
  EXPECT_EQ(rmafpohAllocate(&heap, 1, 1, RMA_FAIL_WHEN_FULL), nullptr) << "full";
}

// Equal leftovers: the bottom piece takes the full width and the right one
// the request's height; the right piece is the narrower, and a small request
// goes there.
TEST_F(RectangleHeap, BestFitIsTheNarrowestWideEnoughPiece) {
  ASSERT_TRUE(rmafbEnableTexHeapFreeList(&heap, 192, 192, nodes, 50));
  OhNode* a = rmafpohAllocate(&heap, 64, 64, RMA_FAIL_WHEN_FULL);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(available(heap), (std::vector<Piece>{{64, 0, 128, 64}, {0, 64, 192, 128}}));
  // Both pieces exist: the right one is as high as the cut node, so its down
  // neighbour is the bottom piece; the bottom one is wider than the node.
  OhNode* right = a->right;
  OhNode* bottom = a->down;
  EXPECT_EQ(right->down, bottom);
  EXPECT_EQ(bottom->right, &heap.available);

  OhNode* c = rmafpohAllocate(&heap, 32, 32, RMA_FAIL_WHEN_FULL);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->x, 64);
  EXPECT_EQ(c->y, 0);
  // 96 words right of it against 32 rows below: the right piece the full 64
  // rows, the bottom one the request's 32 words; sorted by size key.
  EXPECT_EQ(available(heap), (std::vector<Piece>{{64, 32, 32, 32}, {96, 0, 96, 64}, {0, 64, 192, 128}}));
}

// A piece wide enough but too low is passed over.
TEST_F(RectangleHeap, APieceTooLowIsPassedOver) {
  ASSERT_TRUE(rmafbEnableTexHeapFreeList(&heap, 256, 80, nodes, 50));
  ASSERT_NE(rmafpohAllocate(&heap, 128, 64, RMA_FAIL_WHEN_FULL), nullptr);
  EXPECT_EQ(available(heap), (std::vector<Piece>{{0, 64, 128, 16}, {128, 0, 128, 80}}));
  OhNode* n = rmafpohAllocate(&heap, 100, 20, RMA_FAIL_WHEN_FULL);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->x, 128);
  EXPECT_EQ(n->y, 0);
}

// Leftovers under 4 words or rows stay with the allocation.
TEST_F(RectangleHeap, SmallLeftoversStayWithTheRectangle) {
  ASSERT_TRUE(rmafbEnableTexHeapFreeList(&heap, 67, 35, nodes, 50));
  OhNode* n = rmafpohAllocate(&heap, 64, 32, RMA_FAIL_WHEN_FULL);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ((Piece{n->x, n->y, n->cx, n->cy}), (Piece{0, 0, 67, 35}));
  EXPECT_TRUE(available(heap).empty());
}

// Without a node array the heap takes a block of its own; when no node can
// be had a cut fails and leaves the heap as it was.
TEST_F(RectangleHeap, NodesRunningOutFailTheCutAndKeepTheHeap) {
  OhNode two[2]{};
  ASSERT_TRUE(rmafbEnableTexHeapFreeList(&heap, 256, 256, two, 2));
  EXPECT_EQ(heap.blocks, nullptr);
  // The cut needs a right and a bottom piece: one node is left, the block for
  // the second cannot be allocated.
  sim::faults().failAfter(Op::Allocation, 1, true);
  EXPECT_EQ(rmafpohAllocate(&heap, 64, 64, RMA_FAIL_WHEN_FULL), nullptr);
  sim::faults().failAfter(Op::Allocation, 0);
  EXPECT_EQ(available(heap), (std::vector<Piece>{{0, 0, 256, 256}}));
  ASSERT_NE(heap.freeNodes, nullptr) << "the node taken for the right piece went back";
  // With allocations working the heap grows a block and the cut succeeds.
  ASSERT_NE(rmafpohAllocate(&heap, 64, 64, RMA_FAIL_WHEN_FULL), nullptr);
  EXPECT_NE(heap.blocks, nullptr);
  EXPECT_EQ(available(heap).size(), 2u);
}

TEST_F(RectangleHeap, WithoutNodesAndWithoutMemoryNoHeapIsMade) {
  sim::faults().failAfter(Op::Allocation, 1, true);
  EXPECT_FALSE(rmafbEnableTexHeapFreeList(&heap, 16, 16, nullptr, 0));
  sim::faults().failAfter(Op::Allocation, 0);
  const size_t before = machine.part<sim::Kernel32State>().liveBlocks();
  ASSERT_TRUE(rmafbEnableTexHeapFreeList(&heap, 16, 16, nullptr, 0));
  EXPECT_NE(heap.blocks, nullptr);
  EXPECT_EQ(machine.part<sim::Kernel32State>().liveBlocks(), before + 1);
  rmafvDisableHeap(&heap);
  EXPECT_EQ(machine.part<sim::Kernel32State>().liveBlocks(), before);
}

}  // namespace
