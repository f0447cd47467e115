// The list commands as an application sees them: the names glGenLists hands
// out after given deletions, glIsList, glDeleteLists over ranges and gaps,
// glNewList and glEndList with the dispatch and flags they switch and the
// queries that report them, the errors in their order, the records every
// list opens and closes with, the pending current values and the Error
// record, and the execution of lists: nesting, the list base at execution
// time, redefinition while the old list runs, and a list that begins with a
// chunk link.
#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "current_context_fixture.h"
#include "oglnt/context_flags.h"
#include "oglnt/context_hooks.h"
#include "oglnt/cw_dispatch.h"
#include "oglnt/list_commands.h"
#include "oglnt/list_records.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/memory.h"
#include "opengl32/opengl32.h"

namespace oglt {
namespace {

using Ranges = std::vector<std::pair<ULONG, ULONG>>;  // {first, count}

// Record opcodes and header fields by their values in list memory.
constexpr uint32_t kOpCallList = 0, kOpColor4fv = 150, kOpTexCoord4fv = 153, kOpError = 158, kOpOverflowChunk = 161,
                   kOpStartListLOD = 165, kOpEndListLOD = 166;
constexpr uint32_t kLengthShift = 16, kOpcodeMask = 0xFFFF;
constexpr uint32_t kStartListLODArgumentWords = 9;  // two copy addresses, the optimiser word, six box floats
constexpr uint32_t kStateNoCopiesTried = 8;         // the optimiser's state word of a list without copies

class ListCommandTest : public CurrentContextTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CurrentContextTest::SetUp());
    saved = gDispatchHooks;
  }
  void TearDown() override {
    gDispatchHooks = saved;
    CurrentContextTest::TearDown();
  }
  Ranges ranges() const {
    Ranges out;
    for (const UsedNameRange* r = gc->dl.listShared->usedRanges; r != nullptr; r = r->next)
      out.emplace_back(r->first, r->count);
    return out;
  }
  // Lays the used ranges out as given (glGenLists of them, then deletions of
  // the gaps would say the same at more length).
  void setRanges(const Ranges& rs) {
    UsedNameRange** link = &gc->dl.listShared->usedRanges;
    ASSERT_EQ(*link, nullptr);
    for (const auto& [first, count] : rs) {
      auto* r = static_cast<UsedNameRange*>(__glCalloc(gc, 1, sizeof(UsedNameRange)));
      ASSERT_NE(r, nullptr);
      r->first = first;
      r->count = count;
      *link = r;
      link = &r->next;
    }
  }
  bool defined(ULONG name) { return __glLookupList(gc, name) != nullptr; }
  ListHeader* header(ULONG name) {
    ListHeader** slot = __glLookupList(gc, name);
    return slot != nullptr ? *slot : nullptr;
  }
  // Opcode and length of every record of a defined list, chunk links followed.
  std::vector<std::pair<uint32_t, uint32_t>> records(ULONG name) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const ListHeader* h = header(name);
    if (h == nullptr) return out;
    for (const BYTE* r = static_cast<const BYTE*>(h->firstRecord); r != h->endRecord; r = listNextRecord(r)) {
      uint32_t w;
      std::memcpy(&w, r, 4);
      out.emplace_back(w & kOpcodeMask, w >> kLengthShift);
      if (out.size() > 64) break;
    }
    return out;
  }
  // The argument words of the k-th record of a list.
  std::vector<uint32_t> recordWords(ULONG name, size_t k) {
    const ListHeader* h = header(name);
    const BYTE* r = static_cast<const BYTE*>(h->firstRecord);
    for (size_t i = 0; i < k; ++i) r = listNextRecord(r);
    uint32_t w;
    std::memcpy(&w, r, 4);
    std::vector<uint32_t> out((w >> kLengthShift) / 4 - 1);
    std::memcpy(out.data(), r + 4, out.size() * 4);
    return out;
  }
  void define(
      ULONG name, const std::function<void()>& body = [] {}, GLenum mode = GL_COMPILE) {
    glNewList(name, mode);
    body();
    glEndList();
  }
  // Every list run, with its name and nesting depth, through the executor.
  static inline std::vector<std::pair<ULONG, LONG>> runs;
  void countRuns() {
    runs.clear();
    gDispatchHooks.callList = [](GLContext* g, ListHeader* h, ULONG name) {
      runs.emplace_back(name, g->dl.callDepth);
      __cw_CallList(g, h, name);
    };
  }
  static GLint integer(GLenum pname) {
    GLint v = -1;
    glGetIntegerv(pname, &v);
    return v;
  }
  static uint32_t bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
  }
  DispatchHooks saved{};
};

// The names glGenLists hands out, glIsList after them, and the ranges kept.
TEST_F(ListCommandTest, GenListsFillsGapsThatFitAndNeverGoesBelowTheFirstRange) {
  EXPECT_EQ(glGenLists(3), 1u);
  EXPECT_EQ(glGenLists(2), 4u);
  EXPECT_EQ(ranges(), (Ranges{{1, 5}}));
  glDeleteLists(2, 1);
  EXPECT_EQ(ranges(), (Ranges{{1, 1}, {3, 3}}));
  EXPECT_EQ(glIsList(2), GL_FALSE);
  EXPECT_EQ(glIsList(3), GL_TRUE) << "a reserved name is a list";
  EXPECT_EQ(glGenLists(2), 6u) << "the gap at 2 is too small";
  EXPECT_EQ(glGenLists(1), 2u) << "the run fills the gap exactly";
  EXPECT_EQ(ranges(), (Ranges{{1, 7}})) << "and the ranges merge";
  EXPECT_EQ(glGenLists(0), 0u);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ListCommandTest, NamesBelowTheFirstUsedRangeAreNotHandedOut) {
  define(5);
  EXPECT_EQ(ranges(), (Ranges{{5, 1}}));
  EXPECT_EQ(glIsList(5), GL_TRUE);
  EXPECT_EQ(glGenLists(2), 6u);
  glDeleteLists(5, 1);
  EXPECT_EQ(glIsList(5), GL_FALSE);
  EXPECT_FALSE(defined(5));
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ListCommandTest, GenListsAnswersZeroWhenTheRunWouldPassTheLastPositiveName) {
  setRanges({{1, 0x7FFFFFF0}});
  EXPECT_EQ(glGenLists(16), 0u);
  EXPECT_EQ(glGenLists(15), 0x7FFFFFF1u) << "the run ends on 0x7FFFFFFF";
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// The ranges after a name is marked used, from given ranges.
struct MarkCase {
  const char* what;
  Ranges before;
  ULONG name;
  Ranges after;
};

TEST_F(ListCommandTest, MarkingANameUsedGrowsMergesOrInsertsRanges) {
  const MarkCase cases[] = {
      {"no range", {}, 9, {{9, 1}}},
      {"below the first, apart", {{5, 2}}, 3, {{3, 1}, {5, 2}}},
      {"just below the first", {{5, 2}}, 4, {{4, 3}}},
      {"inside", {{5, 2}}, 6, {{5, 2}}},
      {"at the end", {{5, 2}}, 7, {{5, 3}}},
      {"closing a gap of one", {{5, 2}, {8, 1}}, 7, {{5, 4}}},
      {"just below the second", {{1, 2}, {8, 1}}, 7, {{1, 2}, {7, 2}}},
      {"between, apart", {{1, 2}, {8, 1}}, 5, {{1, 2}, {5, 1}, {8, 1}}},
      {"after the last", {{1, 2}}, 40, {{1, 2}, {40, 1}}},
      {"the last name", {{1, 2}}, 0xFFFFFFFF, {{1, 2}, {0xFFFFFFFF, 1}}},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(setRanges(c.before));
    __glMarkListUsedTS(gc, c.name);
    EXPECT_EQ(ranges(), c.after);
    glDeleteLists(1, 0x7FFFFFFF);
    glDeleteLists(0x80000000, 0x7FFFFFFF);
    glDeleteLists(0xFFFFFFFF, 1);
    EXPECT_EQ(ranges(), Ranges{});
  }
}

// glDeleteLists(list, range) over given ranges, with lists defined at some names.
struct DeleteCase {
  const char* what;
  Ranges before;
  std::vector<ULONG> definedNames;
  GLuint list;
  GLsizei range;
  Ranges after;
  std::vector<ULONG> stillDefined;
};

TEST_F(ListCommandTest, DeleteListsFreesTheDefinedListsOfTheRunAndTrimsTheRanges) {
  const DeleteCase cases[] = {
      {"two ranges and the gap between", {{1, 3}, {10, 3}}, {2, 3, 10, 11}, 3, 8, {{1, 2}, {11, 2}}, {2, 11}},
      {"the middle of one range", {{1, 9}}, {4, 5, 6}, 5, 1, {{1, 4}, {6, 4}}, {4, 6}},
      {"a whole range", {{1, 2}, {5, 2}}, {5, 6}, 5, 2, {{1, 2}}, {}},
      {"the lower part", {{5, 5}}, {5, 9}, 3, 4, {{7, 3}}, {9}},
      {"names in no range", {{5, 2}}, {5}, 20, 4, {{5, 2}}, {5}},
      {"nothing", {{5, 2}}, {5}, 5, 0, {{5, 2}}, {5}},
      {"a run longer than the table", {{1, 20000}}, {3, 8321, 19999}, 2, 19000, {{1, 1}, {19002, 999}}, {19999}},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(setRanges(c.before));
    for (ULONG name : c.definedNames) {
      define(name);
      ASSERT_TRUE(defined(name));
    }
    ASSERT_EQ(ranges(), c.before);
    glDeleteLists(c.list, c.range);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    EXPECT_EQ(ranges(), c.after);
    for (ULONG name : c.definedNames) {
      const bool kept = std::find(c.stillDefined.begin(), c.stillDefined.end(), name) != c.stillDefined.end();
      EXPECT_EQ(defined(name), kept) << name;
    }
    glDeleteLists(1, 0x7FFFFFFF);
  }
}

// Every error of the list commands, in the order they are tested, and what
// a failed command answers.
struct ErrorCase {
  const char* what;
  std::function<void()> call;
  GLenum error;
};

TEST_F(ListCommandTest, ErrorsComeInTheirOrderAndChangeNothing) {
  static const GLint names[1] = {1};
  const ErrorCase cases[] = {
      {"glNewList inside glBegin, before its value and enum",
       [] {
         glBegin(GL_POINTS);
         glNewList(0, 0x9999);
         glEnd();
       },
       GL_INVALID_OPERATION},
      {"glNewList while compiling, before its value",
       [] {
         glNewList(1, GL_COMPILE);
         glNewList(0, GL_COMPILE);
         glEndList();
       },
       GL_INVALID_OPERATION},
      {"glNewList of name 0, before its enum", [] { glNewList(0, 0x9999); }, GL_INVALID_VALUE},
      {"glNewList of an unknown mode", [] { glNewList(1, GL_COMPILE + 2); }, GL_INVALID_ENUM},
      {"glEndList with no list", [] { glEndList(); }, GL_INVALID_OPERATION},
      {"glEndList inside glBegin",
       [] {
         glNewList(1, GL_COMPILE);
         glBegin(GL_POINTS);
         glEndList();
         glEnd();
         glEndList();
       },
       GL_INVALID_OPERATION},
      {"glGenLists inside glBegin",
       [] {
         glBegin(GL_POINTS);
         EXPECT_EQ(glGenLists(1), 0u);
         glEnd();
       },
       GL_INVALID_OPERATION},
      {"glGenLists of a negative range", [] { EXPECT_EQ(glGenLists(-1), 0u); }, GL_INVALID_VALUE},
      {"glDeleteLists inside glBegin",
       [] {
         glBegin(GL_POINTS);
         glDeleteLists(1, -1);
         glEnd();
       },
       GL_INVALID_OPERATION},
      {"glDeleteLists of a negative range", [] { glDeleteLists(1, -1); }, GL_INVALID_VALUE},
      {"glIsList inside glBegin",
       [] {
         glBegin(GL_POINTS);
         EXPECT_EQ(glIsList(1), GL_FALSE);
         glEnd();
       },
       GL_INVALID_OPERATION},
      {"glListBase inside glBegin",
       [] {
         glBegin(GL_POINTS);
         glListBase(4);
         glEnd();
       },
       GL_INVALID_OPERATION},
      {"glCallLists of a negative count, before its type", [] { glCallLists(-1, 0x9999, names); }, GL_INVALID_VALUE},
      {"glCallLists of an unknown type", [] { glCallLists(1, 0x9999, names); }, GL_INVALID_ENUM},
      {"glCallLists of no names and an unknown type", [] { glCallLists(0, 0x9999, names); }, GL_NO_ERROR},
      {"glCallList of an undefined name", [] { glCallList(77); }, GL_NO_ERROR},
      {"glCallList inside glBegin",
       [] {
         glBegin(GL_POINTS);
         glCallList(1);
         glEnd();
       },
       GL_NO_ERROR},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(glGetError(), c.error);
    EXPECT_EQ(glGetError(), GL_NO_ERROR) << "one error";
    EXPECT_EQ(gc->dl.compilingList, nullptr);
    EXPECT_EQ(integer(GL_LIST_BASE), 0);
    EXPECT_FALSE(testFlag(gc, CF_IN_BEGIN));
    glDeleteLists(1, 0x7FFFFFFF);
  }
}

// Between glNewList and glEndList the compile table is current, the flags
// say which mode, and the queries answer the list; afterwards all is back.
TEST_F(ListCommandTest, NewListSwitchesToTheCompileTableAndEndListBack) {
  const CWDispatchTable* immediate = gc->currentDispatch;
  const CWDispatchTable* execute = gc->executeDispatch;
  for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
    SCOPED_TRACE(mode);
    glNewList(7, mode);
    EXPECT_NE(gc->currentDispatch, immediate) << "a list-compile table";
    EXPECT_FALSE(testFlag(gc, CF_IMMEDIATE_TABLE_CURRENT));
    EXPECT_EQ(gc->executeDispatch, execute);
    EXPECT_TRUE(testFlag(gc, CF_LIST_COMPILING));
    EXPECT_EQ(testFlag(gc, CF_LIST_COMPILE_AND_EXECUTE), mode == GL_COMPILE_AND_EXECUTE);
    EXPECT_EQ(integer(GL_LIST_INDEX), 7);
    EXPECT_EQ(integer(GL_LIST_MODE), static_cast<GLint>(mode));
    EXPECT_EQ(glIsList(7), GL_FALSE) << "not defined before glEndList";
    glEndList();
    EXPECT_EQ(gc->currentDispatch, immediate);
    EXPECT_TRUE(testFlag(gc, CF_IMMEDIATE_TABLE_CURRENT));
    EXPECT_FALSE(testFlag(gc, CF_LIST_COMPILING));
    EXPECT_FALSE(testFlag(gc, CF_LIST_COMPILE_AND_EXECUTE));
    EXPECT_EQ(integer(GL_LIST_INDEX), 0);
    EXPECT_EQ(integer(GL_LIST_MODE), 0);
    EXPECT_EQ(glIsList(7), GL_TRUE);
    glDeleteLists(7, 1);
  }
  glListBase(9);
  EXPECT_EQ(integer(GL_LIST_BASE), 9);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// Every list opens with the StartListLOD record and closes with EndListLOD;
// an empty list has no vertices for copies, so the optimiser leaves every
// argument zero but the state word, which says no copies were tried (8). An
// empty list executes with no effect.
TEST_F(ListCommandTest, AnEmptyListHoldsItsOpeningAndClosingRecordsAndRunsWithoutEffect) {
  define(3);
  const auto rs = records(3);
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0].first, kOpStartListLOD);
  EXPECT_EQ(recordWords(3, 0).size() * 4 + 4, rs[0].second);
  if (sizeof(void*) == 4) {
    EXPECT_EQ(rs[0].second, 4 + 4 * kStartListLODArgumentWords);
  }
  const std::vector<uint32_t> words = recordWords(3, 0);
  const size_t stateWord = 2 * sizeof(void*) / 4;  // after the two copy addresses
  for (size_t k = 0; k < words.size(); ++k) EXPECT_EQ(words[k], k == stateWord ? kStateNoCopiesTried : 0u) << k;
  EXPECT_EQ(rs[1], std::make_pair(kOpEndListLOD, 4u));
  EXPECT_EQ(header(3)->recordBytes, static_cast<LONG>(rs[0].second + rs[1].second));
  countRuns();
  glCallList(3);
  EXPECT_EQ(runs, (std::vector<std::pair<ULONG, LONG>>{{3, 1}}));
  EXPECT_EQ(gc->dl.execFlags & LIST_EXEC_EXECUTING, 0u);
  EXPECT_EQ(gc->dl.callDepth, 0);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ListCommandTest, AListThatCallsItselfRuns64DeepAndStopsWithoutError) {
  define(1, [] { glCallList(1); });
  EXPECT_EQ(records(1)[1], std::make_pair(kOpCallList, 8u));
  countRuns();
  glCallList(1);
  ASSERT_EQ(runs.size(), 64u);
  for (LONG d = 1; d <= 64; ++d) EXPECT_EQ(runs[d - 1], std::make_pair(ULONG{1}, d));
  EXPECT_EQ(gc->dl.callDepth, 0);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
  // glCallLists starts the depth again as well.
  runs.clear();
  const GLubyte one = 1;
  glCallLists(1, GL_UNSIGNED_BYTE, &one);
  EXPECT_EQ(runs.size(), 64u);
}

// The executing bit is set while a list runs and cleared when a nested list
// returns: a probe in the closing record's entry reads it.
TEST_F(ListCommandTest, ANestedListThatReturnsLeavesTheExecutingBitClear) {
  define(2);
  define(1, [] { glCallList(2); });
  static std::vector<bool> executing;
  executing.clear();
  const ListExecProc closing = __glListExecTable[kOpEndListLOD];
  __glListExecTable[kOpEndListLOD] = [](GLContext* g, const void* arguments, ULONG bytes) -> const void* {
    executing.push_back((g->dl.execFlags & LIST_EXEC_EXECUTING) != 0);
    return static_cast<const BYTE*>(arguments) + bytes;
  };
  glCallList(1);
  __glListExecTable[kOpEndListLOD] = closing;
  EXPECT_EQ(executing, (std::vector<bool>{true, false})) << "list 2 closes, then list 1";
  EXPECT_EQ(gc->dl.execFlags, 0u);
}

TEST_F(ListCommandTest, ACallListsRecordTakesTheListBaseOfItsExecution) {
  define(12);
  define(22);
  const GLubyte two = 2;
  glListBase(10);
  define(1, [&] { glCallLists(1, GL_UNSIGNED_BYTE, &two); });
  glListBase(20);
  countRuns();
  glCallList(1);
  EXPECT_EQ(runs, (std::vector<std::pair<ULONG, LONG>>{{1, 1}, {22, 2}}));
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ListCommandTest, AListBaseRecordSetsTheBaseWhenTheListRuns) {
  define(1, [] { glListBase(30); });
  EXPECT_EQ(integer(GL_LIST_BASE), 0) << "compiled only";
  glCallList(1);
  EXPECT_EQ(integer(GL_LIST_BASE), 30);
  define(
      2, [] { glListBase(40); }, GL_COMPILE_AND_EXECUTE);
  EXPECT_EQ(integer(GL_LIST_BASE), 40) << "compiled and executed";
}

TEST_F(ListCommandTest, RedefiningAListWhileItIsCompiledRunsTheOldOneUntilEndList) {
  define(7);
  define(1, [] { glCallList(7); });
  countRuns();
  glNewList(1, GL_COMPILE_AND_EXECUTE);
  glCallList(1);
  EXPECT_EQ(runs, (std::vector<std::pair<ULONG, LONG>>{{1, 1}, {7, 2}})) << "the old list runs";
  glEndList();
  const auto rs = records(1);
  ASSERT_EQ(rs.size(), 3u) << "only the call is recorded, not what it ran";
  EXPECT_EQ(rs[1].first, kOpCallList);
  runs.clear();
  glCallList(1);
  ASSERT_EQ(runs.size(), 64u) << "the new list calls itself";
  for (const auto& r : runs) EXPECT_EQ(r.first, 1u);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// A bad count or type of a compiled glCallLists becomes an Error record,
// raised at every execution (and at once when the list is also executed).
struct ErrorRecordCase {
  const char* what;
  GLsizei n;
  GLenum type;
  GLenum error;
};

TEST_F(ListCommandTest, ACompiledCallListsErrorIsRaisedAtEveryExecution) {
  static const GLint names[2] = {1, 2};
  const ErrorRecordCase cases[] = {
      {"negative count", -1, GL_INT, GL_INVALID_VALUE},
      {"unknown type", 2, GL_DOUBLE, GL_INVALID_ENUM},
  };
  for (const ErrorRecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (GLenum mode : {GL_COMPILE, GL_COMPILE_AND_EXECUTE}) {
      glNewList(5, mode);
      glCallLists(c.n, c.type, names);
      glEndList();
      EXPECT_EQ(glGetError(), mode == GL_COMPILE ? GL_NO_ERROR : c.error);
      const auto rs = records(5);
      ASSERT_EQ(rs.size(), 3u);
      EXPECT_EQ(rs[1], std::make_pair(kOpError, 8u));
      EXPECT_EQ(recordWords(5, 1), std::vector<uint32_t>{c.error});
      for (int run = 0; run < 2; ++run) {
        glCallList(5);
        EXPECT_EQ(glGetError(), c.error) << "execution " << run;
      }
    }
  }
}

// Current values given outside glBegin/glEnd while a list is compiled are
// recorded before a recorded call and at glEndList; a list only compiled
// leaves the current values alone, and its execution sets them.
TEST_F(ListCommandTest, PendingCurrentValuesAreRecordedBeforeACallAndAtEndList) {
  define(9);
  glNewList(5, GL_COMPILE);
  glColor3f(1, 0, 0);
  glCallList(9);
  glTexCoord4f(0.5f, 0.25f, 2, 4);
  glEndList();
  const auto rs = records(5);
  ASSERT_EQ(rs.size(), 5u);
  EXPECT_EQ(rs[1], std::make_pair(kOpColor4fv, 20u));
  EXPECT_EQ(recordWords(5, 1), (std::vector<uint32_t>{bits(256), bits(0), bits(0), bits(256)}))
      << "the colour in the input buffer's scale, alpha 1";
  EXPECT_EQ(rs[2].first, kOpCallList);
  EXPECT_EQ(rs[3], std::make_pair(kOpTexCoord4fv, 20u));
  EXPECT_EQ(recordWords(5, 3), (std::vector<uint32_t>{bits(0.5f), bits(0.25f), bits(2), bits(4)}));
  EXPECT_EQ(rs[4].first, kOpEndListLOD);
  GLfloat colour[4] = {}, coord[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(std::vector<GLfloat>(colour, colour + 4), (std::vector<GLfloat>{1, 1, 1, 1})) << "compiled only";
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coord);
  EXPECT_EQ(std::vector<GLfloat>(coord, coord + 4), (std::vector<GLfloat>{0, 0, 0, 1}));
  glCallList(5);
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(std::vector<GLfloat>(colour, colour + 4), (std::vector<GLfloat>{1, 0, 0, 1}));
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coord);
  EXPECT_EQ(std::vector<GLfloat>(coord, coord + 4), (std::vector<GLfloat>{0.5f, 0.25f, 2, 4}));
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ListCommandTest, PendingValuesOfAListCompiledAndExecutedTakeEffectAtOnce) {
  glNewList(5, GL_COMPILE_AND_EXECUTE);
  glNormal3f(0, 0, -1);
  glEndList();
  const auto rs = records(5);
  ASSERT_EQ(rs.size(), 3u);
  EXPECT_EQ(rs[1], std::make_pair(uint32_t{151}, 16u)) << "a Normal3fv record";
  GLfloat normal[3] = {};
  glGetFloatv(GL_CURRENT_NORMAL, normal);
  EXPECT_EQ(std::vector<GLfloat>(normal, normal + 3), (std::vector<GLfloat>{0, 0, -1}));
}

TEST_F(ListCommandTest, AListWhoseFirstRecordDidNotFitRunsFromTheNextChunk) {
  // Room for less than the opening record and a chunk link's room behind it.
  ListBlock* block = gc->dl.currentBlock;
  ASSERT_NE(block, nullptr);
  block->remaining = static_cast<LONG>(sizeof(StartListLODRecord) + LIST_CHUNK_LINK_BYTES);
  glNewList(4, GL_COMPILE);
  glColor3f(0, 1, 0);
  glEndList();
  const ListHeader* h = header(4);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->firstRecord, h->memoryStart);
  uint32_t first;
  std::memcpy(&first, h->firstRecord, 4);
  EXPECT_EQ(first & kOpcodeMask, kOpOverflowChunk);
  EXPECT_EQ(h->multiChunk, 1);
  const auto rs = records(4);
  ASSERT_EQ(rs.size(), 4u);
  EXPECT_EQ(rs[1].first, kOpStartListLOD);
  EXPECT_EQ(rs[2].first, kOpColor4fv);
  glCallList(4);
  GLfloat colour[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(std::vector<GLfloat>(colour, colour + 4), (std::vector<GLfloat>{0, 1, 0, 1}));
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

// A list defined in one context runs in another that shares the name space.
TEST_F(ListCommandTest, ContextsThatShareListsSeeTheSameNames) {
  define(6);
  HGLRC other = wglCreateContext(dc);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(wglShareLists(rc, other));
  ASSERT_TRUE(wglMakeCurrent(dc, other));
  EXPECT_EQ(glIsList(6), GL_TRUE);
  EXPECT_EQ(glGenLists(1), 7u);
  glDeleteLists(6, 1);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  EXPECT_EQ(glIsList(6), GL_FALSE);
  EXPECT_EQ(glIsList(7), GL_TRUE);
  EXPECT_TRUE(wglDeleteContext(other));
}

}  // namespace
}  // namespace oglt
