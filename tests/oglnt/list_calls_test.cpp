// The list headers of a new context, and calls of lists recorded inside a
// list: the name lookup, the nesting limit, the names a glCallLists array
// gives under the list base, and the release of a name table at deletion.
#include <cstring>
#include <limits>
#include <vector>

#include "context_fixture.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/pixel_object.h"

namespace oglt {
namespace {

struct ListCallsTest : ContextTest {
  ULONG_PTR h = 0;
  GLContext* gc = nullptr;
  size_t baseBlocks = 0;
  DispatchHooks saved{};
  static inline std::vector<std::pair<ULONG, LONG>> calls;  // name and depth of every list run

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ContextTest::SetUp());
    HDC dc = window(0, 0, 16, 16);
    baseBlocks = liveBlocks();
    h = DrvCreateLayerContext(dc, 0);
    ASSERT_NE(h, 0u);
    gc = ctx(h);
    saved = gDispatchHooks;
    calls.clear();
    gDispatchHooks.callList = [](GLContext* g, ListHeader* header, ULONG name) {
      EXPECT_EQ(header->name, name);
      calls.emplace_back(name, g->dl.callDepth);
    };
  }
  void TearDown() override {
    gDispatchHooks = saved;
    if (h != 0) {
      EXPECT_TRUE(DrvDeleteContext(h));
    }
    EXPECT_EQ(liveBlocks(), baseBlocks) << "the context leaves nothing behind";
    ContextTest::TearDown();
  }
  // Enters a list of the name into the share group's table, with a header
  // taken from the context's free chain, as glEndList does.
  ListHeader* define(ULONG name) {
    ListSharedState* space = gc->dl.listShared;
    if (space->nameTable == nullptr)
      space->nameTable = static_cast<ListHeader**>(__glCalloc(gc, LIST_NAME_TABLE_BUCKETS, sizeof(ListHeader*)));
    ListHeader* header = gc->dl.freeHeaders;
    gc->dl.freeHeaders = header->next;
    header->name = name;
    ListHeader*& bucket = space->nameTable[name % LIST_NAME_TABLE_BUCKETS];
    header->next = bucket;
    bucket = header;
    return header;
  }
  // A record's arguments as words, the opcode word left out.
  static std::vector<BYTE> arguments(std::initializer_list<ULONG> words, std::vector<BYTE> bytes = {}) {
    std::vector<BYTE> out(words.size() * 4);
    std::memcpy(out.data(), std::data(words), out.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
    while (out.size() % 4 != 0) out.push_back(0xCC);
    return out;
  }
};

TEST_F(ListCallsTest, ANewContextHasOnePoolOfTwentyFiveFreeHeaders) {
  int count = 0;
  const ListHeader* first = gc->dl.freeHeaders;
  for (const ListHeader* p = first; p != nullptr; p = p->next, ++count) {
    SCOPED_TRACE(count);
    EXPECT_EQ(p, first + count) << "chained in their order in the pool";
    EXPECT_EQ(p->poolStart, count == 0 ? 1 : 0);
    EXPECT_EQ(p->name, 0u);
    EXPECT_EQ(p->recordBytes, 0);
    EXPECT_EQ(p->firstRecord, nullptr);
    EXPECT_EQ(p->ownedPixelObjects, nullptr);
  }
  EXPECT_EQ(count, 25);
}

TEST_F(ListCallsTest, TheResetPointsTheExecutorsOfRecordedCalls) {
  EXPECT_EQ(__glListExecTable[static_cast<uint32_t>(ListOpcode::CallList)], &ListExecCallListTS);
  EXPECT_EQ(__glListExecTable[static_cast<uint32_t>(ListOpcode::CallLists)], &ListExecCallListsTS);
}

TEST_F(ListCallsTest, ACallListRecordRunsTheNamedListOneLevelDeeper) {
  define(5);
  const std::vector<BYTE> five = arguments({5});
  const std::vector<BYTE> six = arguments({6});
  EXPECT_EQ(ListExecCallListTS(gc, five.data(), 4), five.data() + 4) << "the next record follows";
  gc->dl.callDepth = 3;
  EXPECT_EQ(ListExecCallListTS(gc, six.data(), 4), six.data() + 4);  // no list of that name
  EXPECT_EQ(gc->dl.callDepth, 3);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::make_pair(ULONG{5}, LONG{1}));
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

TEST_F(ListCallsTest, ListsRunNestedSixtyFourDeepAndNoDeeper) {
  define(9);
  const std::vector<BYTE> nine = arguments({9});
  gc->dl.callDepth = 63;
  ListExecCallListTS(gc, nine.data(), 4);  // depth 64: runs
  gc->dl.callDepth = 64;
  ListExecCallListTS(gc, nine.data(), 4);  // depth 65: skipped, no error
  EXPECT_EQ(gc->dl.callDepth, 64);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].second, 64);
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

TEST_F(ListCallsTest, ALookupMovesTheListFoundToTheFrontOfItsBucket) {
  ListHeader* five = define(5);
  ListHeader* other = define(5 + 8320);  // the same bucket, now in front
  ListHeader** bucket = &gc->dl.listShared->nameTable[5];
  ASSERT_EQ(*bucket, other);
  EXPECT_EQ(__glLookupList(gc, 5), bucket);
  EXPECT_EQ(*bucket, five);
  EXPECT_EQ(five->next, other);
  EXPECT_EQ(other->next, nullptr);
  EXPECT_EQ(__glLookupList(gc, 5 + 2 * 8320), nullptr);
}

// Each row: a glCallLists record's element type and elements, and the list
// base at execution; every row names list 5, the only one defined.
struct CallListsCase {
  const char* what;
  GLenum type;
  std::vector<BYTE> elements;
  ULONG base;
};

TEST_F(ListCallsTest, ACallListsRecordNamesItsListsUnderTheBaseAtExecution) {
  define(5);
  float f = 4.75f;
  std::vector<BYTE> floatBytes(4);
  std::memcpy(floatBytes.data(), &f, 4);
  const CallListsCase cases[] = {
      {"signed byte -1 and base 6", GL_BYTE, {0xFF}, 6},
      {"unsigned byte 2 and base 3", GL_UNSIGNED_BYTE, {2}, 3},
      {"signed short -2 and base 7", GL_SHORT, {0xFE, 0xFF}, 7},
      {"unsigned short 0x0105 less 0x100 by wrapping", GL_UNSIGNED_SHORT, {0x05, 0x01}, 0xFFFFFF00},
      {"int 5 and base 0", GL_INT, {5, 0, 0, 0}, 0},
      {"unsigned int wrapping past 2^32", GL_UNSIGNED_INT, {0xFF, 0xFF, 0xFF, 0xFF}, 6},
      {"float 4.75 plus base 1 truncated", GL_FLOAT, floatBytes, 1},
      {"two bytes, the first the high one", GL_2_BYTES, {0x00, 0x04}, 1},
      {"three bytes", GL_3_BYTES, {0x00, 0x00, 0x03}, 2},
      {"four bytes", GL_4_BYTES, {0x00, 0x00, 0x00, 0x05}, 0},
  };
  for (const CallListsCase& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    gc->dl.listBase = c.base;
    const std::vector<BYTE> record = arguments({1, c.type}, c.elements);
    const ULONG bytes = static_cast<ULONG>(record.size());
    EXPECT_EQ(ListExecCallListsTS(gc, record.data(), bytes), record.data() + bytes);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(ULONG{5}, LONG{1}));
    EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
  }
}

// A float name whose sum with the base no 32-bit integer holds calls no list.
TEST_F(ListCallsTest, AFloatNameBeyondAnyIntegerCallsNoList) {
  define(5);
  struct Row {
    const char* what;
    float name;
    ULONG base;
  };
  const Row rows[] = {{"a base near 2^32", 2.0f, 0xFFFFFFFF},
                      {"a name of 2^31", 2147483648.0f, 0},
                      {"no number", std::numeric_limits<float>::quiet_NaN(), 5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    calls.clear();
    gc->dl.listBase = r.base;
    std::vector<BYTE> bytes(4);
    std::memcpy(bytes.data(), &r.name, 4);
    const std::vector<BYTE> record = arguments({1, GL_FLOAT}, bytes);
    ListExecCallListsTS(gc, record.data(), static_cast<ULONG>(record.size()));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
  }
}

TEST_F(ListCallsTest, EveryNameOfACallListsRecordRunsInTurn) {
  define(5);
  define(7);
  gc->dl.listBase = 4;
  const std::vector<BYTE> record = arguments({4, GL_UNSIGNED_BYTE}, {1, 2, 3, 1});
  ListExecCallListsTS(gc, record.data(), static_cast<ULONG>(record.size()));
  const std::vector<std::pair<ULONG, LONG>> expected = {{5, 1}, {7, 1}, {5, 1}};  // 6 has no list
  EXPECT_EQ(calls, expected);
}

TEST_F(ListCallsTest, AnUnknownElementTypeRunsNoListAndRecordsInvalidEnum) {
  define(5);
  const std::vector<BYTE> record = arguments({1, 0x9999}, {5, 0, 0, 0});
  ListExecCallListsTS(gc, record.data(), static_cast<ULONG>(record.size()));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_ENUM);
}

// The deletion walks the table: the pool whose first header a list holds is
// freed once, after the free chain that runs through it, and a compiled
// glDrawPixels object a list owns goes through the release procedure
// (TearDown checks that nothing stays allocated).
TEST_F(ListCallsTest, DeletionFreesTheTableItsListsAndTheirObjects) {
  ListHeader* first = define(1);
  ASSERT_EQ(first->poolStart, 1);
  define(2);
  auto* object = static_cast<CWDrawPixels*>(__glCalloc(gc, 1, sizeof(CWDrawPixels)));
  object->image = __glMalloc(gc, 16, __FILE__, __LINE__);
  first->ownedPixelObjects = object;
  EXPECT_TRUE(DrvDeleteContext(h));
  h = 0;
}

}  // namespace
}  // namespace oglt
