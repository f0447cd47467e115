// One context whose list memory a test compiles into directly: lists are
// opened and closed on the context's current region as glNewList and
// glEndList do, with headers the fixture owns, and records appended by
// length. The test may also lay regions of its own arena into the free-region
// list. TearDown checks that the context leaves nothing allocated.
#pragma once
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "context_fixture.h"
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"
#include "oglnt/list_memory.h"
#include "oglnt/list_records.h"

namespace oglt {

struct ListMemoryTest : ContextTest {
  ULONG_PTR h = 0;
  GLContext* gc = nullptr;
  size_t baseBlocks = 0;
  // Headers of the test's lists; a released one may sit in the context's
  // free chain, so they outlive the context.
  ListHeader lists[4]{};
  // Memory of the test's own, laid into the free regions by hand.
  alignas(8) BYTE arena[4096]{};

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ContextTest::SetUp());
    HDC dc = window(0, 0, 16, 16);
    baseBlocks = liveBlocks();
    h = DrvCreateLayerContext(dc, 0);
    ASSERT_NE(h, 0u);
    gc = ctx(h);
  }
  void TearDown() override {
    if (h != 0) {
      EXPECT_TRUE(DrvDeleteContext(h));
    }
    EXPECT_EQ(liveBlocks(), baseBlocks) << "the context leaves nothing behind";
    ContextTest::TearDown();
  }

  // Opens list i on the current region, as glNewList does.
  ListHeader* open(int i, ULONG name = 1) {
    ListHeader* list = &lists[i];
    *list = ListHeader{};
    list->name = name;
    listOpenMemory(gc, list);
    return list;
  }
  // Closes the list being compiled, as glEndList does.
  void close() {
    listCloseMemory(gc);
    gc->dl.compilingList = nullptr;
    gc->dl.writePointer = nullptr;
  }
  // Appends a record of the length (a PixelMapfv record, whose length is
  // free) with its argument bytes set to `fill`; answers its address.
  BYTE* append(uint32_t bytes, ListOpcode op = ListOpcode::PixelMapfv, BYTE fill = 0x5A) {
    auto* r = static_cast<BYTE*>(__cw_AppendRecord(gc, bytes, op));
    if (r != nullptr) std::memset(r + sizeof(ListRecordHead), fill, bytes - sizeof(ListRecordHead));
    return r;
  }
  // The free regions in list order: start and byte count.
  std::vector<std::pair<const BYTE*, LONG>> regions() const {
    std::vector<std::pair<const BYTE*, LONG>> out;
    for (const ListBlock* r = gc->dl.freeRegions; r != nullptr; r = r->next) out.emplace_back(r->address, r->remaining);
    return out;
  }
  static std::vector<std::pair<const BYTE*, LONG>> sorted(std::vector<std::pair<const BYTE*, LONG>> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  static constexpr LONG kLink = static_cast<LONG>(LIST_CHUNK_LINK_BYTES);
};

}  // namespace oglt
