// The dispatch tables a context creation fills and installs: the immediate
// tables of both paths, the process-wide list-compile and no-op tables, the
// tables in force before, during and after list compilation on either path,
// and the entry points that reach them.
#include <cstring>
#include <string>

#include "context_fixture.h"
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/cw_dispatch.h"
#include "oglnt/cw_dispatch_tables.h"
#include "oglnt/gl_client_entry_points.h"
#include "oglnt/gl_entry_points.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/render_conditions.h"

namespace oglt {
namespace {

constexpr uint32_t kSlots = CW_DISPATCH_SLOT_COUNT;

std::string slotName(uint32_t s) {
  const char* c = kCWDispatchSlots[s].command;
  return "slot " + std::to_string(s) + (c != nullptr ? std::string(" ") + c : std::string(" (empty)"));
}

class DispatchFillTest : public ContextTest {
 protected:
  void TearDown() override {
    for (ULONG_PTR h : handles) {
      ctx(h)->dl.compilingList = nullptr;
      EXPECT_TRUE(DrvDeleteContext(h));
    }
    handles.clear();
    ContextTest::TearDown();
  }
  GLContext* create(LONG w = 32, LONG h = 16) {
    if (dc == nullptr) dc = window(0, 0, w, h);
    ULONG_PTR handle = DrvCreateLayerContext(dc, 0);
    EXPECT_NE(handle, 0u);
    if (handle == 0) return nullptr;
    handles.push_back(handle);
    return ctx(handle);
  }
  GLContext* createCurrent() {
    GLContext* gc = create();
    if (gc != nullptr) {
      EXPECT_NE(DrvSetContext(dc, reinterpret_cast<ULONG_PTR>(gc), nullptr), nullptr);
    }
    return gc;
  }

  HDC dc = nullptr;
  std::vector<ULONG_PTR> handles;
  ListHeader compilingList{};  // stands for the list glNewList opened
};

TEST_F(DispatchFillTest, AfterCreationTheSoftwarePathImmediateTableIsInForce) {
  GLContext* gc = create();
  ASSERT_NE(gc, nullptr);
  ASSERT_NE(gc->swImmediateTable, nullptr);
  ASSERT_NE(gc->hwImmediateTable, gc->swImmediateTable);
  EXPECT_EQ(gc->currentDispatch, gc->swImmediateTable);
  EXPECT_EQ(gc->executeDispatch, gc->swImmediateTable);
  EXPECT_TRUE(testFlag(gc, CF_IMMEDIATE_TABLE_CURRENT));
  EXPECT_EQ(gc->renderPath.currentPrimitiveClass, PRIMITIVE_CLASS_NONE) << "restored after the selection";
  EXPECT_FALSE(testFlag(gc, CF_SOFTWARE_BUFFERS_WANTED)) << "no condition wants the software buffers";
  EXPECT_FALSE(testFlag(gc, CF_SOFTWARE_BUFFERS_ON));
}

// Both immediate tables hold, slot for slot, the immediate body of the slot
// as far as it is linked, and nothing in the empty slots.
TEST_F(DispatchFillTest, ImmediateTablesAreEqualAndHoldTheImmediateBodies) {
  GLContext* gc = create();
  ASSERT_NE(gc, nullptr);
  for (uint32_t s = 0; s < kSlots; ++s) {
    EXPECT_EQ(CWTableSlot(gc->hwImmediateTable, s), CWTableSlot(gc->swImmediateTable, s)) << slotName(s);
    EXPECT_EQ(CWTableSlot(gc->hwImmediateTable, s), CWImmediateBody(s)) << slotName(s);
  }
  for (uint32_t s : {0u, 1u, 2u, 3u, 53u, 173u, 174u, 211u, 212u, 213u, 214u, 215u, 216u, 217u, 218u, 219u, 220u}) {
    EXPECT_EQ(CWTableSlot(gc->hwImmediateTable, s), nullptr) << slotName(s);
    EXPECT_EQ(CWTableSlot(gc->swImmediateTable, s), nullptr) << slotName(s);
  }
  // The bodies that are the tables' own are always there.
  EXPECT_EQ(gc->swImmediateTable->Hint, &__glimcw_HintTS);
  EXPECT_EQ(gc->swImmediateTable->Rectf, &__glimcw_RectfTS);
  EXPECT_EQ(gc->swImmediateTable->Rectsv, &__glimcw_RectsvTS);
  for (uint32_t s = static_cast<uint32_t>(CWSlot::Rectf); s <= static_cast<uint32_t>(CWSlot::Rectsv); ++s)
    EXPECT_NE(CWTableSlot(gc->hwImmediateTable, s), nullptr) << slotName(s);
}

// What each slot of the list-compile tables holds, by the slot's kind.
TEST_F(DispatchFillTest, ListCompileTablesHoldCompilersAndTheCommandsThatActAtOnce) {
  GLContext* gc = create();
  ASSERT_NE(gc, nullptr);
  struct Row {
    uint32_t first, last;
    CWListKind kind;
  };
  // The runs of slots whose list-compile entry is the immediate body or
  // nothing; every other non-empty slot holds its compiler.
  const Row rows[] = {
      {0, 3, CWListKind::EMPTY},         {27, 28, CWListKind::IMMEDIATE},   {53, 53, CWListKind::EMPTY},
      {94, 95, CWListKind::IMMEDIATE},   {104, 104, CWListKind::NONE},      {163, 163, CWListKind::IMMEDIATE},
      {168, 168, CWListKind::NONE},      {169, 171, CWListKind::IMMEDIATE}, {173, 174, CWListKind::EMPTY},
      {175, 204, CWListKind::IMMEDIATE}, {211, 220, CWListKind::EMPTY},
  };
  auto kindOf = [&](uint32_t s) {
    for (const Row& r : rows)
      if (s >= r.first && s <= r.last) return r.kind;
    return CWListKind::COMPILER;
  };
  for (const CWDispatchTable* t : {&__glcwLCompTable, &__glurpLCompTable}) {
    for (uint32_t s = 0; s < kSlots; ++s) {
      const CWAnyProc held = CWTableSlot(t, s);
      EXPECT_EQ(held, CWTableSlot(&__glcwLCompTable, s)) << slotName(s) << ": both paths equal";
      switch (kindOf(s)) {
        case CWListKind::EMPTY:
        case CWListKind::NONE: EXPECT_EQ(held, nullptr) << slotName(s); break;
        case CWListKind::IMMEDIATE: EXPECT_EQ(held, CWImmediateBody(s)) << slotName(s); break;
        case CWListKind::COMPILER:
          EXPECT_EQ(held, CWListCompileEntry(s)) << slotName(s);
          if (CWImmediateBody(s) != nullptr || held != nullptr) {
            EXPECT_NE(held, CWImmediateBody(s)) << slotName(s) << " compiles, it does not act";
          }
          break;
      }
    }
  }
  // glReadPixels and glSelectBuffer act only through their direct entry points.
  EXPECT_EQ(__glcwLCompTable.ReadPixels, nullptr);
  EXPECT_EQ(__glurpLCompTable.SelectBuffer, nullptr);
  EXPECT_EQ(CWTableSlot(gc->swImmediateTable, 104), CWImmediateBody(104));
  EXPECT_EQ(CWTableSlot(gc->swImmediateTable, 168), CWImmediateBody(168));
  EXPECT_EQ(CWTableSlot(&__glurpLCompTable, static_cast<uint32_t>(CWSlot::IsEnabled)),
            CWImmediateBody(static_cast<uint32_t>(CWSlot::IsEnabled)));
}

// What the no-op table holds, written out here apart from the fill.
enum class Noop { EMPTY, NO_OP, NO_OP_INT, NO_OP_VOID };
struct NoopRun {
  uint32_t first, last;
  Noop body;
};
constexpr NoopRun kNoopRuns[] = {
    {0, 3, Noop::EMPTY},         {4, 52, Noop::NO_OP_VOID},    {53, 53, Noop::EMPTY},   {54, 162, Noop::NO_OP_VOID},
    {163, 163, Noop::NO_OP},     {164, 168, Noop::NO_OP_VOID}, {169, 170, Noop::NO_OP}, {171, 174, Noop::NO_OP_VOID},
    {175, 176, Noop::NO_OP},     {177, 202, Noop::NO_OP_VOID}, {203, 204, Noop::NO_OP}, {205, 210, Noop::NO_OP_VOID},
    {211, 211, Noop::NO_OP},     {212, 216, Noop::NO_OP_VOID}, {217, 218, Noop::NO_OP}, {219, 219, Noop::NO_OP_VOID},
    {220, 220, Noop::NO_OP_INT}, {221, 229, Noop::EMPTY},
};

void expectNoopContents(const CWDispatchTable* t) {
  const CWAnyProc bodies[] = {nullptr, reinterpret_cast<CWAnyProc>(&__no_op), reinterpret_cast<CWAnyProc>(&__no_op_int),
                              reinterpret_cast<CWAnyProc>(&__no_op_void)};
  uint32_t covered = 0;
  for (const NoopRun& r : kNoopRuns) {
    for (uint32_t s = r.first; s <= r.last; ++s, ++covered) {
      EXPECT_EQ(CWTableSlot(t, s), bodies[static_cast<int>(r.body)]) << slotName(s);
      EXPECT_NE(CWTableSlot(t, s), reinterpret_cast<CWAnyProc>(&__no_error)) << slotName(s);
    }
  }
  EXPECT_EQ(covered, kSlots);
}

TEST_F(DispatchFillTest, NoopTableHoldsTheNoopBodiesInTheirSlots) {
  gProcessTablesFilled = false;  // this creation is the process's first
  std::memset(&__glNoopTable, 0xA5, sizeof(__glNoopTable));
  ASSERT_NE(create(), nullptr);
  expectNoopContents(&__glNoopTable);
  // The fill clears what was there before.
  CWDispatchTable local;
  std::memset(&local, 0x5A, sizeof(local));
  init_Noop_ImmedTable(&local);
  expectNoopContents(&local);
  EXPECT_EQ(__no_op(), 0);
  EXPECT_EQ(__no_op_int(), 0);
  EXPECT_EQ(__no_error(), 0);
  __no_op_void();
}

TEST(DispatchFills, EveryFillStartsFromAnEmptyTableAndSpecialisationsChangeNothing) {
  CWDispatchTable a, b, c;
  std::memset(&a, 0x5A, sizeof(a));
  std::memset(&b, 0x5A, sizeof(b));
  kelfinit_common_immed_table(&a);
  kelfinit_common_dl_table(&b);
  for (uint32_t s = 0; s < kSlots; ++s) {
    EXPECT_EQ(CWTableSlot(&a, s), CWImmediateBody(s)) << slotName(s);
    const CWAnyProc expected =
        s == static_cast<uint32_t>(CWSlot::IsEnabled) ? CWImmediateBody(s) : CWListCompileEntry(s);
    EXPECT_EQ(CWTableSlot(&b, s), expected) << slotName(s);
  }
  for (void (*specialise)(CWDispatchTable*) : {kelfinit_sw_immed_table, kelfinit_hw_dl_table, kelfinit_sw_dl_table}) {
    std::memcpy(&c, &a, sizeof(c));
    specialise(&c);
    EXPECT_EQ(std::memcmp(&c, &a, sizeof(c)), 0);
  }
  // The common slots alone: the commands that act at once, glIsEnabled not among them.
  std::memset(&c, 0, sizeof(c));
  initCommonTableSlots(&c);
  for (uint32_t s = 0; s < kSlots; ++s) {
    const bool common = (s == 27 || s == 28 || s == 94 || s == 95 || s == 163 || (s >= 169 && s <= 171) || s == 175 ||
                         (s >= 177 && s <= 204));
    EXPECT_EQ(CWTableSlot(&c, s), common ? CWImmediateBody(s) : nullptr) << slotName(s);
  }
}

// _cw_set_proc_ptrs on each path, with and without a list being compiled.
TEST_F(DispatchFillTest, TablesInForceFollowThePathAndListCompilation) {
  struct Case {
    const char* what;
    bool hardwarePath;
    bool compiling;
  };
  const Case cases[] = {
      {"software path, immediate", false, false},      {"software path, compiling", false, true},
      {"hardware path, immediate", true, false},       {"hardware path, compiling", true, true},
      {"software path after glEndList", false, false},
  };
  GLContext* gc = create();
  ASSERT_NE(gc, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.hardwarePath)
      cw_clear_render_info(gc, RENDER_COND_GENERIC_DC, CLASSES_ALL);
    else
      cw_set_render_info(gc, RENDER_COND_GENERIC_DC, CLASSES_ALL);
    ASSERT_EQ(gc->renderPath.RenderPathSummary[PRIMITIVE_CLASS_POLYGONS], c.hardwarePath ? 0u : RENDER_PATH_DC);
    // The software-buffer bits: the hardware path leaves them, the software
    // path without RENDER_PATH_SP clears them.
    setFlag(gc, CF_SOFTWARE_BUFFERS_WANTED);
    gc->dl.compilingList = c.compiling ? &compilingList : nullptr;
    cwSelectRenderPath(gc);
    CWDispatchTable* immediate = c.hardwarePath ? gc->hwImmediateTable : gc->swImmediateTable;
    CWDispatchTable* compile = c.hardwarePath ? &__glcwLCompTable : &__glurpLCompTable;
    EXPECT_EQ(gc->currentDispatch, c.compiling ? compile : immediate);
    EXPECT_EQ(gc->executeDispatch, immediate);
    EXPECT_EQ(testFlag(gc, CF_IMMEDIATE_TABLE_CURRENT), !c.compiling);
    EXPECT_EQ(testFlag(gc, CF_SOFTWARE_BUFFERS_WANTED), c.hardwarePath);
    EXPECT_EQ(gc->renderPath.currentPrimitiveClass, PRIMITIVE_CLASS_NONE);
  }
}

TEST_F(DispatchFillTest, ASoftwareBufferConditionSwitchesTheBuffersOnAndSizesThem) {
  GLContext* gc = create(40, 20);
  ASSERT_NE(gc, nullptr);
  cw_set_render_info(gc, RENDER_COND_RENDER_MODE, CLASSES_ALL);  // feedback or selection
  gc->dl.compilingList = &compilingList;
  _cw_set_proc_ptrs(gc, 0);  // class none: the summary counts as 0, the hardware path
  EXPECT_EQ(gc->currentDispatch, &__glcwLCompTable);
  EXPECT_EQ(gc->executeDispatch, gc->hwImmediateTable);
  EXPECT_FALSE(testFlag(gc, CF_SOFTWARE_BUFFERS_ON));
  cwSelectRenderPath(gc);  // polygons for the call
  EXPECT_EQ(gc->currentDispatch, &__glurpLCompTable);
  EXPECT_EQ(gc->executeDispatch, gc->swImmediateTable);
  EXPECT_TRUE(testFlag(gc, CF_SOFTWARE_BUFFERS_WANTED));
  EXPECT_TRUE(testFlag(gc, CF_SOFTWARE_BUFFERS_ON));
  EXPECT_EQ(gc->drawBuffer->width, 40);
  EXPECT_EQ(gc->drawBuffer->height, 20);
  // A class that is set is used as it is: the point summary without the
  // software-buffer condition.
  cw_clear_render_info(gc, RENDER_COND_RENDER_MODE, CLASSES_ALL);
  gc->renderPath.currentPrimitiveClass = PRIMITIVE_CLASS_POINTS;
  gc->dl.compilingList = nullptr;
  cwSelectRenderPath(gc);
  EXPECT_EQ(gc->renderPath.currentPrimitiveClass, PRIMITIVE_CLASS_POINTS);
  EXPECT_EQ(gc->currentDispatch, gc->swImmediateTable);
  EXPECT_FALSE(testFlag(gc, CF_SOFTWARE_BUFFERS_WANTED));
  EXPECT_FALSE(testFlag(gc, CF_SOFTWARE_BUFFERS_ON));
  _cw_set_proc_ptrs(nullptr, 1);  // no context: nothing to do
}

// A later creation, on another thread, leaves the process-wide tables alone:
// a thread compiling through them meanwhile sees no slot change.
TEST_F(DispatchFillTest, ALaterCreationDoesNotRefillTheProcessWideTables) {
  GLContext* a = create();
  ASSERT_NE(a, nullptr);
  a->dl.compilingList = &compilingList;
  cwSelectRenderPath(a);
  ASSERT_EQ(a->currentDispatch, &__glurpLCompTable);

  CWDispatchTable before[3];
  std::memcpy(&before[0], &__glNoopTable, sizeof(CWDispatchTable));
  std::memcpy(&before[1], &__glcwLCompTable, sizeof(CWDispatchTable));
  std::memcpy(&before[2], &__glurpLCompTable, sizeof(CWDispatchTable));
  // A mark in a slot that every fill empties: a refill would remove it.
  const auto mark = reinterpret_cast<cw_slot_signature::Empty*>(reinterpret_cast<CWAnyProc>(&__no_error));
  __glNoopTable.empty0 = __glcwLCompTable.empty0 = __glurpLCompTable.empty0 = mark;

  GLContext* b = nullptr;
  onNewThread([&] { b = create(); });  // another application thread
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(__glNoopTable.empty0, mark);
  EXPECT_EQ(__glcwLCompTable.empty0, mark);
  EXPECT_EQ(__glurpLCompTable.empty0, mark);
  __glNoopTable.empty0 = __glcwLCompTable.empty0 = __glurpLCompTable.empty0 = nullptr;
  EXPECT_EQ(std::memcmp(&before[0], &__glNoopTable, sizeof(CWDispatchTable)), 0);
  EXPECT_EQ(std::memcmp(&before[1], &__glcwLCompTable, sizeof(CWDispatchTable)), 0);
  EXPECT_EQ(std::memcmp(&before[2], &__glurpLCompTable, sizeof(CWDispatchTable)), 0);

  // The compiling context is untouched; the new one has tables of its own
  // with the same contents.
  EXPECT_EQ(a->currentDispatch, &__glurpLCompTable);
  EXPECT_EQ(a->executeDispatch, a->swImmediateTable);
  EXPECT_FALSE(testFlag(a, CF_IMMEDIATE_TABLE_CURRENT));
  EXPECT_NE(b->swImmediateTable, a->swImmediateTable);
  EXPECT_EQ(std::memcmp(b->swImmediateTable, a->swImmediateTable, sizeof(CWDispatchTable)), 0);
  EXPECT_EQ(b->currentDispatch, b->swImmediateTable);
}

// glHint's body given the hint already held, the glRect bodies and the unsigned-byte colour-index entry
// points leave the whole context as it was and record no error.
TEST_F(DispatchFillTest, BodiesWithoutEffectLeaveTheContextUnchanged) {
  GLContext* gc = createCurrent();
  ASSERT_NE(gc, nullptr);
  gc->glErrorCode = GL_NO_ERROR;
  std::vector<unsigned char> before(sizeof(GLContext));
  std::memcpy(before.data(), gc, sizeof(GLContext));
  const GLfloat f[2] = {1, 2};
  const GLdouble d[2] = {1, 2};
  const GLint i[2] = {1, 2};
  const GLshort s[2] = {1, 2};
  const GLubyte index = 9;
  const CWDispatchTable* t = gc->currentDispatch;
  t->Hint(gc, GL_FOG_HINT, GL_DONT_CARE);  // the hint it holds already
  t->Rectf(gc, 0, 0, 4, 4);
  t->Rectfv(gc, f, f + 1);
  t->Rectd(gc, 0, 0, 4, 4);
  t->Rectdv(gc, d, d + 1);
  t->Recti(gc, 0, 0, 4, 4);
  t->Rectiv(gc, i, i + 1);
  t->Rects(gc, 0, 0, 4, 4);
  t->Rectsv(gc, s, s + 1);
  glcltIndexub(7);
  glcltIndexubv(&index);
  EXPECT_EQ(std::memcmp(before.data(), gc, sizeof(GLContext)), 0);
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
}

// A table entry point reaches the slot of the table in force; an empty slot
// records GL_INVALID_OPERATION.
TEST_F(DispatchFillTest, TableEntryPointsCallTheSlotInForce) {
  GLContext* gc = createCurrent();
  ASSERT_NE(gc, nullptr);
  static GLbitfield seen = 0;
  seen = 0;
  CWDispatchTable test{};
  test.Clear = [](GLContext*, GLbitfield mask) { seen = mask; };
  CWDispatchTable* saved = gc->currentDispatch;
  gc->currentDispatch = &test;
  gc->glErrorCode = GL_NO_ERROR;
  glcltClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(seen, static_cast<GLbitfield>(GL_COLOR_BUFFER_BIT));
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR);
  glcltViewport(0, 0, 4, 4);  // empty in this table
  EXPECT_EQ(gc->glErrorCode, GL_INVALID_OPERATION);
  gc->currentDispatch = saved;
}

// From glNewList to glEndList a table entry point reaches the list-compile
// table of the path, and executeDispatch keeps the immediate bodies.
TEST_F(DispatchFillTest, WhileCompilingTableEntriesReachTheCompileTable) {
  GLContext* gc = createCurrent();
  ASSERT_NE(gc, nullptr);
  static const char* reached = nullptr;
  reached = nullptr;
  auto* const savedCompile = __glurpLCompTable.Clear;
  auto* const savedImmediate = gc->swImmediateTable->Clear;
  __glurpLCompTable.Clear = [](GLContext*, GLbitfield) { reached = "compiler"; };
  gc->swImmediateTable->Clear = [](GLContext*, GLbitfield) { reached = "immediate"; };
  gc->dl.compilingList = &compilingList;  // glNewList
  cwSelectRenderPath(gc);
  glcltClear(GL_COLOR_BUFFER_BIT);
  EXPECT_STREQ(reached, "compiler");
  gc->executeDispatch->Clear(gc, GL_COLOR_BUFFER_BIT);
  EXPECT_STREQ(reached, "immediate");
  reached = nullptr;
  gc->dl.compilingList = nullptr;  // glEndList
  cwSelectRenderPath(gc);
  glcltClear(GL_COLOR_BUFFER_BIT);
  EXPECT_STREQ(reached, "immediate");
  __glurpLCompTable.Clear = savedCompile;
  gc->swImmediateTable->Clear = savedImmediate;
}

// The missing list names a table entry point exactly when its slot's
// immediate body is not linked.
TEST(DispatchFills, MissingBodiesListTableEntriesWithoutTheirSlotBody) {
  const auto missing = MissingGLEntryBodies();
  auto listed = [&](std::string_view n) { return std::find(missing.begin(), missing.end(), n) != missing.end(); };
  int tableEntries = 0;
  for (const GLEntryInfo& e : kGLEntryPoints) {
    if (e.shape != GLEntryShape::TABLE) continue;
    ++tableEntries;
    EXPECT_EQ(listed(e.name), CWImmediateBody(static_cast<uint32_t>(e.slot)) == nullptr) << e.name;
  }
  EXPECT_EQ(tableEntries, 158);
  EXPECT_FALSE(listed("glIndexub"));
  EXPECT_FALSE(listed("glIndexubv"));
}

}  // namespace
}  // namespace oglt
