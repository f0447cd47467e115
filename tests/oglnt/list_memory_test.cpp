// List memory: the first block of a context, the free-region list kept in
// address order and merged on every return, the first fit of a new region,
// the return of a list's memory (one run, chunk by chunk, a level-of-detail
// copy), the objects a list owns, and the release of a context's list memory
// while other contexts still hold its name space.
#include <vector>

#include "list_memory_fixture.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/pixel_object.h"

namespace oglt {
namespace {

using Regions = std::vector<std::pair<const BYTE*, LONG>>;

TEST_F(ListMemoryTest, ANewContextWritesIntoOneFreshBlockAndHasNoFreeRegions) {
  const ListBlock* block = gc->dl.blockChain;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(gc->dl.currentBlock, block);
  EXPECT_EQ(block->remaining, 32768);
  EXPECT_EQ(block->next, nullptr);
  EXPECT_EQ(block->address, reinterpret_cast<const BYTE*>(block + 1)) << "the first byte after the descriptor";
  EXPECT_EQ(gc->dl.freeRegions, nullptr);
  EXPECT_EQ(gc->dl.compilingList, nullptr);
  EXPECT_EQ(gc->dl.writePointer, nullptr);
  EXPECT_NE(gc->dl.freeHeaders, nullptr);
}

// Each row: regions returned in turn (offset into the arena, byte count) and
// the free-region list that results.
struct AddFreeCase {
  const char* what;
  std::vector<std::pair<int, LONG>> returned;
  std::vector<std::pair<int, LONG>> expected;
};

TEST_F(ListMemoryTest, ReturnedRegionsStayInAddressOrderAndMergeWithTheRegionsTheyTouch) {
  const AddFreeCase cases[] = {
      {"the first region is the only node", {{100, 20}}, {{100, 20}}},
      {"a region below the head goes in front", {{100, 20}, {10, 20}}, {{10, 20}, {100, 20}}},
      {"a region above the last goes behind it", {{10, 20}, {100, 20}}, {{10, 20}, {100, 20}}},
      {"a region between two goes between them", {{10, 10}, {200, 10}, {100, 10}}, {{10, 10}, {100, 10}, {200, 10}}},
      {"a region ending where one begins grows it downwards", {{100, 20}, {80, 20}}, {{80, 40}}},
      {"a region beginning where one ends grows it", {{100, 20}, {120, 30}}, {{100, 50}}},
      {"a region filling a gap exactly merges the three", {{10, 10}, {40, 10}, {20, 20}}, {{10, 40}}},
      {"a region touching the last one's end grows the last", {{10, 10}, {50, 10}, {60, 5}}, {{10, 10}, {50, 15}}},
      {"no bytes are no region", {{10, 0}}, {}},
  };
  for (const AddFreeCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto [offset, count] : c.returned) __cw_AddFreeBlock(gc, arena + offset, count);
    Regions expected;
    for (auto [offset, count] : c.expected) expected.emplace_back(arena + offset, count);
    EXPECT_EQ(regions(), expected);
    // The next row starts from an empty list.
    for (ListBlock* r = gc->dl.freeRegions; r != nullptr;) {
      ListBlock* next = r->next;
      __glFree(gc, r);
      r = next;
    }
    gc->dl.freeRegions = nullptr;
  }
}

TEST_F(ListMemoryTest, ARegionWhoseNodeCannotBeHadIsDropped) {
  __cw_AddFreeBlock(gc, arena, 16);
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);
  __cw_AddFreeBlock(gc, arena + 100, 16);
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
  EXPECT_EQ(regions(), (Regions{{arena, 16}}));
  EXPECT_EQ(gc->glErrorCode, GL_OUT_OF_MEMORY);
}

// Each row: the free regions' sizes as a request of L bytes and a link's room
// make them (each region in the arena, apart from the others), and which one
// a request of L bytes takes (-1: a fresh block).
struct FindCase {
  const char* what;
  std::vector<LONG> spare;  // each region holds L + link + spare bytes
  int taken;
};

TEST_F(ListMemoryTest, ARequestTakesTheFirstRegionThatKeepsALinksRoomBehindIt) {
  constexpr LONG L = 64;
  const FindCase cases[] = {
      {"an empty list gives a fresh block", {}, -1},
      {"a head of exactly L and a link is taken", {0, 100}, 0},
      {"a head one byte short is passed over", {-1, 0}, 1},
      {"the walk goes on to the first that holds", {-1, -4, 3, 50}, 2},
      {"none holding gives a fresh block", {-1, -8}, -1},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE*> starts;
    for (size_t i = 0; i < c.spare.size(); ++i) {
      starts.push_back(arena + 400 * i);
      __cw_AddFreeBlock(gc, starts.back(), L + kLink + c.spare[i]);
    }
    ListBlock* found = __cw_FindBlock(gc, L);
    ASSERT_NE(found, nullptr);
    Regions left;
    for (size_t i = 0; i < c.spare.size(); ++i)
      if (static_cast<int>(i) != c.taken) left.emplace_back(starts[i], L + kLink + c.spare[i]);
    EXPECT_EQ(regions(), left) << "the region taken is unlinked, the others stay";
    if (c.taken < 0) {
      EXPECT_EQ(found->remaining, LIST_BLOCK_BYTES);
      EXPECT_EQ(found->address, reinterpret_cast<BYTE*>(found + 1));
    } else {
      EXPECT_EQ(found->address, starts[c.taken]);
      EXPECT_EQ(found->remaining, L + kLink + c.spare[c.taken]);
    }
    EXPECT_EQ(found->next, nullptr);
    __glFree(gc, found);
    for (ListBlock* r = gc->dl.freeRegions; r != nullptr;) {
      ListBlock* next = r->next;
      __glFree(gc, r);
      r = next;
    }
    gc->dl.freeRegions = nullptr;
  }
}

TEST_F(ListMemoryTest, TwoListsOfStateRecordsInOneBlockFreeIntoOneRegion) {
  ListHeader* a = open(0, 1);
  append(8, ListOpcode::Enable);
  append(12, ListOpcode::BlendFunc);
  close();
  ListHeader* b = open(1, 2);
  append(20, ListOpcode::Viewport);
  close();
  EXPECT_EQ(b->memoryStart, static_cast<BYTE*>(a->endRecord)) << "the second list follows the first";
  __cw_FreeDLBlock(gc, a, LIST_BASE_COPY);
  EXPECT_EQ(regions(), (Regions{{a->memoryStart, 20}}));
  __cw_FreeDLBlock(gc, b, LIST_BASE_COPY);
  EXPECT_EQ(regions(), (Regions{{a->memoryStart, 40}}));
}

TEST_F(ListMemoryTest, AListOfTwoChunksReturnsEachChunkUpToItsEnd) {
  ListBlock* first = gc->dl.currentBlock;
  first->remaining = 40;  // the block's other bytes play no part
  ListHeader* list = open(0);
  BYTE* const start = list->memoryStart;
  append(8);
  // 32 bytes remain: a 24-byte record leaves less than a link's room.
  BYTE* second = append(24);
  close();
  ASSERT_EQ(list->multiChunk, 1);
  ASSERT_NE(gc->dl.currentBlock, first);
  EXPECT_EQ(regions(), (Regions{{start + 8 + kLink, 32 - kLink}})) << "the first chunk's tail behind the link";
  __cw_FreeDLBlock(gc, list, LIST_BASE_COPY);
  // The first chunk up to and including the link merges with its tail; the
  // second is returned from its start to the list's end.
  EXPECT_EQ(sorted(regions()), sorted({{start, 40}, {second, 24}}));
}

TEST_F(ListMemoryTest, ACopyThatDoesNotExistFreesNothing) {
  ListHeader* list = open(0);
  void* lod = __cw_AppendRecord(gc, sizeof(StartListLODRecord), ListOpcode::StartListLOD);
  ASSERT_NE(lod, nullptr);
  const StartListLODRecord start{listRecordWord(lod), {}, 0, {}};
  std::memcpy(lod, &start, sizeof start);
  append(8, ListOpcode::Enable);
  close();
  __cw_FreeDLBlock(gc, list, LIST_LOD_COPY_2);
  __cw_FreeDLBlock(gc, list, LIST_LOD_COPY_1);
  EXPECT_TRUE(regions().empty());
}

TEST_F(ListMemoryTest, ACopyIsReturnedWithItsReservedWordAndItsWordCleared) {
  ListHeader* list = open(0, 7);
  auto* lod = static_cast<BYTE*>(__cw_AppendRecord(gc, sizeof(StartListLODRecord), ListOpcode::StartListLOD));
  ASSERT_NE(lod, nullptr);
  StartListLODRecord start{};
  start.header = listRecordWord(lod);
  append(8, ListOpcode::Enable);
  close();
  // A copy behind the list, as the optimiser lays one: a reserved word, one
  // record and the LODEndAddr record that ends the copy.
  BYTE* copy = gc->dl.currentBlock->address;
  const uint32_t identity = listRecordHeader(listOpcodeBytes(ListOpcode::LoadIdentity), ListOpcode::LoadIdentity);
  const LODEndAddrRecord endAddr{listRecordHeader(sizeof(LODEndAddrRecord), ListOpcode::LODEndAddr), 7};
  std::memcpy(copy + 4, &identity, sizeof identity);
  std::memcpy(copy + 8, &endAddr, sizeof endAddr);
  start.copy[0] = copy + 4;
  std::memcpy(lod, &start, sizeof start);
  __cw_FreeDLBlock(gc, list, LIST_LOD_COPY_2);
  EXPECT_TRUE(regions().empty()) << "no second copy";
  __cw_FreeDLBlock(gc, list, LIST_LOD_COPY_1);
  EXPECT_EQ(regions(), (Regions{{copy, 4 + 4 + 8}}));
  std::memcpy(&start, lod, sizeof start);
  const BYTE* const copyWord = start.copy[0];
  EXPECT_EQ(copyWord, nullptr);
  __cw_FreeDLBlock(gc, list, LIST_BASE_COPY);
  EXPECT_EQ(regions(), (Regions{{list->memoryStart, list->recordBytes + 16}})) << "the base list merges with it";
}

TEST_F(ListMemoryTest, TheGroupBoxABeginBlockNamesIsReturnedWithTheList) {
  ListHeader* list = open(0);
  auto* block = static_cast<BYTE*>(__cw_AppendRecord(gc, 16, ListOpcode::Begin));
  ASSERT_NE(block, nullptr);
  // The box lies in list memory a little behind the list; the word holds
  // its distance from the block.
  BYTE* const box = block + 16 + 64;
  const uint32_t words[3] = {0, 0, 16 + 64};
  std::memcpy(block + 4, words, sizeof words);
  close();
  __cw_FreeDLBlock(gc, list, LIST_BASE_COPY);
  EXPECT_EQ(sorted(regions()), sorted({{list->memoryStart, 16}, {box, LOD_GROUP_BOX_BYTES}}));
}

TEST_F(ListMemoryTest, ReleasingAListGivesBackItsMemoryAndItsPixelObjects) {
  static std::vector<void*> released;
  released.clear();
  auto saved = gc->procs.releasePixelObject;
  gc->procs.releasePixelObject = [](GLContext*, void* object) {
    released.push_back(object);
    return 1;
  };
  ListHeader* list = open(0, 3);
  append(12);
  close();
  CWDrawPixels objects[2]{};
  objects[0].next = &objects[1];
  list->ownedPixelObjects = &objects[0];
  ListHeader* freeBefore = gc->dl.freeHeaders;
  listReleaseHeader(gc, list);
  gc->procs.releasePixelObject = saved;
  EXPECT_EQ(released, (std::vector<void*>{&objects[0], &objects[1]}));
  EXPECT_EQ(regions(), (Regions{{list->memoryStart, 12}}));
  EXPECT_EQ(gc->dl.freeHeaders, list);
  EXPECT_EQ(list->next, freeBefore);
  EXPECT_EQ(list->name, 0u);
  EXPECT_EQ(list->recordBytes, 0);
  EXPECT_EQ(list->firstRecord, nullptr);
  EXPECT_EQ(list->ownedPixelObjects, nullptr);
  // The header goes back to the fixture before the context is deleted.
  gc->dl.freeHeaders = list->next;
}

TEST_F(ListMemoryTest, TheFreeChainGivesItsHeadAndMakesAPoolWhenEmpty) {
  ListHeader* pool = gc->dl.freeHeaders;
  std::vector<ListHeader*> taken;
  for (int i = 0; i < LIST_HEADERS_PER_POOL; ++i) taken.push_back(listTakeHeader(gc));
  EXPECT_EQ(taken.front(), pool);
  EXPECT_EQ(taken.back(), pool + LIST_HEADERS_PER_POOL - 1);
  EXPECT_EQ(gc->dl.freeHeaders, nullptr);
  ListHeader* more = listTakeHeader(gc);
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->poolStart, 1) << "the first header of a new pool";
  EXPECT_EQ(more->next, nullptr);
  taken.push_back(more);
  for (ListHeader* t : taken) {
    t->next = gc->dl.freeHeaders;
    gc->dl.freeHeaders = t;
  }
}

// Two contexts share lists; the list compiled into the second's memory stays
// readable after the second is deleted, and the first's free regions may lie
// in that memory. The last deletion frees it all (the fixture checks that
// nothing stays allocated).
TEST_F(ListMemoryTest, AContextDeletedWhileItsListsAreSharedLeavesItsMemoryToTheGroup) {
  HDC dc = window(20, 0, 16, 16);
  const ULONG_PTR other = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(other, 0u);
  ASSERT_TRUE(DrvShareLists(h, other));
  GLContext* g2 = ctx(other);
  ListHeader* list = listTakeHeader(g2);
  ASSERT_NE(list, nullptr);
  list->name = 4;
  listOpenMemory(g2, list);
  auto* record = static_cast<BYTE*>(__cw_AppendRecord(g2, 8, ListOpcode::Enable));
  ASSERT_NE(record, nullptr);
  std::memset(record + 4, 0x11, 4);
  listCloseMemory(g2);
  g2->dl.compilingList = nullptr;
  g2->dl.writePointer = nullptr;
  // A second list stays open: deleting a compiling context drops it.
  ListHeader* open = listTakeHeader(g2);
  listOpenMemory(g2, open);
  ListSharedState* space = gc->dl.listShared;
  space->nameTable = static_cast<ListHeader**>(__glCalloc(gc, LIST_NAME_TABLE_BUCKETS, sizeof(ListHeader*)));
  space->nameTable[4] = list;

  EXPECT_TRUE(DrvDeleteContext(other));
  EXPECT_EQ(space->refCount, 1);
  EXPECT_EQ(listRecordOpcode(list->firstRecord), static_cast<uint32_t>(ListOpcode::Enable));
  EXPECT_EQ(record[4], 0x11);
  // The list is deleted in the first context: its bytes, in the second
  // context's block, go to the first context's free regions.
  space->nameTable[4] = nullptr;
  listReleaseHeader(gc, list);
  EXPECT_EQ(regions(), (Regions{{record, 8}}));
}

}  // namespace
}  // namespace oglt
