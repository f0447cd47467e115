// What a new context holds beyond the GL defaults its queries answer: the
// colour-buffer records of every visual, the ancillary records, the pixel
// scales, the render-path masks, the device procedures, the extension string
// the settings choose, and the matrix-stack storage and its failures.
#include <cstring>
#include <string>
#include <vector>

#include "context_fixture.h"
#include "kernel32/kernel32.h"
#include "oglnt/buffer_records.h"
#include "oglnt/context_defaults.h"
#include "oglnt/cw_dispatch.h"
#include "oglnt/cw_dispatch_tables.h"
#include "oglnt/device_procs.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/pixel_maps.h"
#include "oglnt/render_conditions.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/pipe_state.h"

namespace oglt {
namespace {

// Formats: 1 RGBA double with stencil, 5 RGBA single, 6 colour index double
// with stencil, 7 colour index single; all 8-bit colour index, 24-bit depth.
struct VisualCase {
  int format;
  bool doubleBuffered;
  bool colorIndex;
  bool accum;
  bool stencil;
};

void expectColorRecord(const GLContext& g, const BufferRecord& r, const VisualCase& c, const char* which) {
  SCOPED_TRACE(which);
  EXPECT_EQ(r.context, &g);
  EXPECT_EQ(r.readSpan, &_cw_readSpan);
  EXPECT_EQ(r.pick, &__glFBPickProcs);
  EXPECT_EQ(r.resize, &__glFBResize);
  for (BufferEmptyProc p : r.empty) {
    EXPECT_NE(p, nullptr);
    p(const_cast<GLContext*>(&g), const_cast<BufferRecord*>(&r));  // does nothing
  }
  if (c.colorIndex) {
    EXPECT_EQ(r.kind, BUFFER_KIND_COLOR_INDEX);
    EXPECT_EQ(r.elementSize, 1u);
    EXPECT_EQ(r.redMax, 255u);
    EXPECT_EQ(r.redScale, 255.0f);
    EXPECT_EQ(r.greenScale, 1.0f);
    EXPECT_EQ(r.blueScale, 1.0f);
    EXPECT_EQ(r.alphaScale, 1.0f);
    EXPECT_EQ(r.store, &_cw_Store8);
  } else {
    EXPECT_EQ(r.kind, BUFFER_KIND_RGBA);
    EXPECT_EQ(r.elementSize, 4u);
    EXPECT_EQ(r.redMax, 255u);
    EXPECT_EQ(r.greenMax, 255u);
    EXPECT_EQ(r.blueMax, 255u);
    for (float s : {r.redScale, r.greenScale, r.blueScale, r.alphaScale}) EXPECT_EQ(s, 255.0f);
    EXPECT_EQ(r.store, &_cw_StoreRGBTS);
  }
  // The pick procedure's mask: the index write mask within the record's maximum.
  EXPECT_EQ(r.writeMask, g.colorBuffer.indexWriteMask & r.redMax);
  EXPECT_EQ(r.block, nullptr) << "no memory before the first resize";
}

TEST_F(ContextTest, EveryVisualGetsItsRecordsAndScales) {
  const VisualCase cases[] = {
      {1, true, false, true, true},
      {5, false, false, false, false},
      {6, true, true, false, true},
      {7, false, true, false, false},
  };
  for (const VisualCase& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format));
    HDC dc = window(0, 0, 40, 30, c.format);
    ULONG_PTR h = DrvCreateLayerContext(dc, 0);
    ASSERT_NE(h, 0u);
    const GLContext& g = *ctx(h);
    EXPECT_EQ(g.visual.accumPresent, c.accum);
    EXPECT_TRUE(g.visual.depthPresent);
    EXPECT_EQ(g.visual.colorBits, c.colorIndex ? 8 : 32);

    ASSERT_EQ(g.frontBuffer, &g.frontBufferRecord);
    expectColorRecord(g, g.frontBufferRecord, c, "front");
    if (c.doubleBuffered) {
      ASSERT_EQ(g.backBuffer, &g.backBufferRecord);
      expectColorRecord(g, g.backBufferRecord, c, "back");
    } else {
      EXPECT_EQ(g.backBuffer, nullptr);
    }
    EXPECT_EQ(g.colorBuffer.indexWriteMask, c.colorIndex ? 255u : 0u);
    // The front record's reciprocal scales.
    const BufferRecord& f = g.frontBufferRecord;
    EXPECT_FLOAT_EQ(f.oneOverRedScale, 1.0f / 255.0f);
    EXPECT_FLOAT_EQ(f.oneOverGreenScale, c.colorIndex ? 1.0f : 1.0f / 255.0f);
    EXPECT_FLOAT_EQ(f.oneOverBlueScale, c.colorIndex ? 1.0f : 1.0f / 255.0f);
    EXPECT_FLOAT_EQ(f.oneOverAlphaScale, c.colorIndex ? 1.0f : 1.0f / 255.0f);

    // Pixel state: every scale 1, the read buffer as requested and as used.
    for (GLfloat s : {g.pixelMode.transfer.redScale, g.pixelMode.transfer.greenScale, g.pixelMode.transfer.blueScale,
                      g.pixelMode.transfer.alphaScale, g.pixelMode.transfer.depthScale})
      EXPECT_EQ(s, 1.0f);
    const GLenum buffer = c.doubleBuffered ? GL_BACK : GL_FRONT;
    EXPECT_EQ(g.pixelMode.readBuffer, buffer);
    EXPECT_EQ(g.pixelMode.readBufferResolved, buffer);

    // The ancillary records: the depth mask covers 24 bits; the stencil
    // buffer is sized to the drawable and cleared.
    EXPECT_EQ(g.depthBuffer.writeMask, 0xFFFFFFu);
    if (c.stencil) {
      const BufferRecord& s = g.stencilBuffer;
      EXPECT_EQ(s.context, &g);
      EXPECT_EQ(s.width, 40);
      EXPECT_EQ(s.height, 30);
      EXPECT_EQ(s.rowLength, 40);
      ASSERT_NE(s.block, nullptr);
      for (ULONG i = 0; i < s.allocatedBytes; ++i) ASSERT_EQ(s.block[i], 0) << i;
    } else {
      EXPECT_EQ(g.stencilBuffer.block, nullptr);
    }
    if (c.accum) {
      EXPECT_EQ(g.accumBuffer.kind, BUFFER_KIND_ACCUM);
      EXPECT_EQ(g.accumBuffer.context, &g);
    }
    EXPECT_TRUE(DrvDeleteContext(h));
  }
}

// A new context on a 16x16 window, deleted when the test ends.
struct NewContextTest : ContextTest {
  ULONG_PTR h = 0;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ContextTest::SetUp());
    h = DrvCreateLayerContext(window(0, 0, 16, 16), 0);
    ASSERT_NE(h, 0u);
  }
  void TearDown() override {
    if (h != 0) {
      EXPECT_TRUE(DrvDeleteContext(h));
    }
    ContextTest::TearDown();
  }
};

TEST_F(NewContextTest, RenderPathMasksAndConditionsAtCreation) {
  const RenderPathWords& w = ctx(h)->renderPath;
  auto bits = [](std::initializer_list<uint32_t> conditions) {
    uint32_t v = 0;
    for (uint32_t n : conditions) v |= 1u << n;
    return v;
  };
  const uint32_t common = bits({RENDER_COND_SOFTWARE, RENDER_COND_TEXTURE, RENDER_COND_RENDER_MODE, RENDER_COND_STENCIL,
                                RENDER_COND_UNNAMED_11, RENDER_COND_BLEND, RENDER_COND_UNNAMED_1});
  const uint32_t smoothing[PRIMITIVE_CLASS_COUNT] = {bits({RENDER_COND_POINT_SMOOTH}), bits({RENDER_COND_LINE_SMOOTH}),
                                                     bits({RENDER_COND_POLYGON_SMOOTH})};
  for (int c = 0; c < PRIMITIVE_CLASS_COUNT; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(w.dcInfoMask[c], bits({RENDER_COND_GENERIC_DC}));
    EXPECT_EQ(w.spInfoMask[c], common | smoothing[c]);
    EXPECT_EQ(w.RenderConditions[c], bits({RENDER_COND_GENERIC_DC}));
    EXPECT_EQ(w.RenderPathSummary[c], RENDER_PATH_DC);
  }
  EXPECT_EQ(w.currentPrimitiveClass, PRIMITIVE_CLASS_NONE);
}

// Each row: a condition changed for some classes, and what the three
// summaries and the class word are afterwards, starting from a new context
// whose class word was set to polygons.
struct ConditionCase {
  const char* what;
  bool raise;
  uint32_t condition;
  uint32_t classes;
  uint32_t summaries[PRIMITIVE_CLASS_COUNT];
  int32_t classAfter;
};

TEST_F(ContextTest, ConditionChangesRecomputeTheSummariesOnlyWhenABitChanges) {
  const ConditionCase cases[] = {
      {"present condition raised again",
       true,
       RENDER_COND_GENERIC_DC,
       CLASSES_ALL,
       {1, 1, 1},
       PRIMITIVE_CLASS_POLYGONS},
      {"absent condition cleared", false, RENDER_COND_BLEND, CLASSES_ALL, {1, 1, 1}, PRIMITIVE_CLASS_POLYGONS},
      {"line stipple, in no mask, cleared",
       false,
       RENDER_COND_LINE_STIPPLE,
       CLASSES_LINES,
       {1, 1, 1},
       PRIMITIVE_CLASS_POLYGONS},
      {"draw buffer, in no mask, cleared",
       false,
       RENDER_COND_DRAW_BUFFER,
       CLASSES_ALL,
       {1, 1, 1},
       PRIMITIVE_CLASS_POLYGONS},
      {"software raised", true, RENDER_COND_SOFTWARE, CLASSES_ALL, {3, 3, 3}, PRIMITIVE_CLASS_NONE},
      {"render mode raised", true, RENDER_COND_RENDER_MODE, CLASSES_ALL, {3, 3, 3}, PRIMITIVE_CLASS_NONE},
      {"point smoothing raised", true, RENDER_COND_POINT_SMOOTH, CLASSES_POINTS, {3, 1, 1}, PRIMITIVE_CLASS_NONE},
      {"line smoothing raised", true, RENDER_COND_LINE_SMOOTH, CLASSES_LINES, {1, 3, 1}, PRIMITIVE_CLASS_NONE},
      {"polygon smoothing raised", true, RENDER_COND_POLYGON_SMOOTH, CLASSES_POLYGONS, {1, 1, 3}, PRIMITIVE_CLASS_NONE},
      {"line stipple raised, in no mask",
       true,
       RENDER_COND_LINE_STIPPLE,
       CLASSES_LINES,
       {1, 1, 1},
       PRIMITIVE_CLASS_NONE},
      {"the condition that selects cleared",
       false,
       RENDER_COND_GENERIC_DC,
       CLASSES_ALL,
       {0, 0, 0},
       PRIMITIVE_CLASS_NONE},
  };
  HDC dc = window(0, 0, 16, 16);
  for (const ConditionCase& c : cases) {
    SCOPED_TRACE(c.what);
    ULONG_PTR h = DrvCreateLayerContext(dc, 0);
    ASSERT_NE(h, 0u);
    GLContext* gc = ctx(h);
    gc->renderPath.currentPrimitiveClass = PRIMITIVE_CLASS_POLYGONS;
    if (c.raise) {
      cw_set_render_info(gc, c.condition, c.classes);
    } else {
      cw_clear_render_info(gc, c.condition, c.classes);
    }
    for (int k = 0; k < PRIMITIVE_CLASS_COUNT; ++k) EXPECT_EQ(gc->renderPath.RenderPathSummary[k], c.summaries[k]) << k;
    EXPECT_EQ(gc->renderPath.currentPrimitiveClass, c.classAfter);
    EXPECT_TRUE(DrvDeleteContext(h));
  }
}

// The device procedures as the board layer's table gives them, and what the
// procedures that have no visible job of their own do: the path-specific
// table fills leave a table as it was, the other-hardware set-up moves the
// primitive class to polygons only when one is set.
TEST_F(NewContextTest, DeviceProceduresOfANewContext) {
  GLContext* gc = ctx(h);
  const DeviceProcs& p = gc->procs;
  EXPECT_EQ(p.getWindowInfo, &kelfget_win_info);
  EXPECT_EQ(p.getFrameBufferWords, &kelfget_fb_words);
  EXPECT_EQ(p.spare, nullptr);
  EXPECT_EQ(p.releasePixelObject, &kelfhw_release_pixel_object);
  EXPECT_EQ(p.genericInit, &kelfgeneric_init_context);
  EXPECT_EQ(p.softwareRenderingInit, &kelfsoftrend_init_context);
  EXPECT_EQ(p.otherHardwareInit, &kelfotherHW_init_context);
  EXPECT_EQ(p.genericDestroy, &kelfgeneric_destroy_context);
  EXPECT_EQ(p.softwareRenderingDestroy, &kelfsoftrend_destroy_context);
  EXPECT_EQ(p.otherHardwareDestroy, &kelfotherHW_destroy_context);
  EXPECT_EQ(p.fillCommonImmediate, &kelfinit_common_immed_table);
  EXPECT_EQ(p.fillHardwareImmediate, &kelfinit_sw_immed_table);
  EXPECT_EQ(p.fillSoftwareImmediate, &kelfinit_sw_immed_table);
  EXPECT_EQ(p.fillCommonList, &kelfinit_common_dl_table);
  EXPECT_EQ(p.fillHardwareList, &kelfinit_hw_dl_table);
  EXPECT_EQ(p.fillSoftwareList, &kelfinit_sw_dl_table);
  EXPECT_EQ(gc->textureLevelCount, 11) << "levels 0 to 10";

  std::vector<BYTE> table(sizeof(CWDispatchTable));
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<BYTE>(i * 7 + 1);
  const std::vector<BYTE> before = table;
  for (void (*fill)(CWDispatchTable*) :
       {p.fillHardwareImmediate, p.fillSoftwareImmediate, p.fillHardwareList, p.fillSoftwareList}) {
    fill(reinterpret_cast<CWDispatchTable*>(table.data()));
    EXPECT_EQ(table, before) << "a path-specific fill does nothing";
  }

  gc->renderPath.currentPrimitiveClass = PRIMITIVE_CLASS_NONE;
  EXPECT_TRUE(p.otherHardwareInit(gc));
  EXPECT_EQ(gc->renderPath.currentPrimitiveClass, PRIMITIVE_CLASS_NONE);
  gc->renderPath.currentPrimitiveClass = 0;  // points
  EXPECT_TRUE(p.otherHardwareInit(gc));
  EXPECT_EQ(gc->renderPath.currentPrimitiveClass, 2) << "polygons";
  gc->renderPath.currentPrimitiveClass = PRIMITIVE_CLASS_NONE;

  // The matrix stacks: 32, 10 and 10 entries of 196 bytes, one word beside
  // each entry, no depth yet.
  const SIZE_T entryBytes[MATRIX_STACK_COUNT] = {6272, 1960, 1960};
  const SIZE_T wordBytes[MATRIX_STACK_COUNT] = {128, 40, 40};
  for (int i = 0; i < MATRIX_STACK_COUNT; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(gc->matrixStacks[i].entries, nullptr);
    ASSERT_NE(gc->matrixStacks[i].words, nullptr);
    EXPECT_EQ(LocalSize(gc->matrixStacks[i].entries), entryBytes[i]);
    EXPECT_EQ(LocalSize(gc->matrixStacks[i].words), wordBytes[i]);
    EXPECT_EQ(gc->matrixStacks[i].depth, 0u);
  }
  EXPECT_EQ(kMatrixStackDepths[MATRIX_STACK_MODELVIEW] * MATRIX_STACK_ENTRY_BYTES, 6272u);
  EXPECT_EQ(kMatrixStackDepths[MATRIX_STACK_PROJECTION] * MATRIX_STACK_ENTRY_BYTES, 1960u);
  EXPECT_EQ(kMatrixStackDepths[MATRIX_STACK_TEXTURE] * MATRIX_STACK_ENTRY_BYTES, 1960u);
}

// The render-path set-up leaves every stack with the identity on its bottom
// entry (the storage comes uninitialised), the model-view current, and the
// creating thread's first stage slot filled.
TEST_F(NewContextTest, RenderPathSetUpInitialisesTheStacks) {
  GLContext* gc = ctx(h);
  for (int i = 0; i < MATRIX_STACK_COUNT; ++i) {
    const MatrixStackStorage& s = gc->matrixStacks[i];
    ASSERT_EQ(s.top, s.entries) << i;
    for (int e = 0; e < 16; ++e) EXPECT_EQ(s.top->matrix[e], e % 5 == 0 ? 1.0f : 0.0f) << i << ", " << e;
  }
  EXPECT_EQ(gc->currentMatrix, gc->matrixStacks[MATRIX_STACK_MODELVIEW].top);
  EXPECT_EQ(gc->transform.matrixMode, static_cast<GLenum>(GL_MODELVIEW));
  EXPECT_EQ(gc->viewport.zNear, 0.0);
  EXPECT_EQ(gc->viewport.zFar, 1.0);
  ASSERT_NE(gc->pipeState, nullptr);
  EXPECT_EQ(gc->pipeState->stages.empty, &_cw_dummyproc);
}

// The storage comes as the three entry blocks, then the three word blocks;
// whichever cannot be had, the set-up fails with GL_OUT_OF_MEMORY recorded in
// the context being made, and what it made is freed with it.
TEST_F(ContextTest, MatrixStackStorageFailsTheSetUpAndIsFreed) {
  const size_t baseBlocks = liveBlocks();
  for (uint32_t n = 1; n <= 7; ++n) {
    SCOPED_TRACE(n);
    GLContext gc{};
    sim::faults().failAfter(sim::Kernel32State::Op::Allocation, n);
    const bool ok = kelfgeneric_init_context(&gc);
    sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 0);
    EXPECT_EQ(ok, n == 7);
    for (int i = 0; i < MATRIX_STACK_COUNT; ++i) {
      EXPECT_EQ(gc.matrixStacks[i].entries != nullptr, n == 7 || static_cast<uint32_t>(i) + 1 < n) << i;
      EXPECT_EQ(gc.matrixStacks[i].words != nullptr, n == 7 || static_cast<uint32_t>(i) + 4 < n) << i;
    }
    EXPECT_EQ(gc.glErrorCode, n == 7 ? GL_NO_ERROR : GL_OUT_OF_MEMORY);
    freeRenderPathBuffers(&gc);
    EXPECT_EQ(liveBlocks(), baseBlocks);
    for (const MatrixStackStorage& s : gc.matrixStacks) EXPECT_EQ(s.entries, nullptr);
  }
}

struct ExtensionCase {
  uint32_t swapCopy;
  uint32_t dualPlanes;
  const char* extensions;
};

TEST_F(ContextTest, TheSettingsChooseTheExtensionString) {
  const ExtensionCase cases[] = {{0, 0, "GL_EXT_bgra"},
                                 {1, 0, "GL_EXT_bgra GL_WIN_swap_hint"},
                                 {1, 1, "GL_EXT_bgra GL_WIN_swap_hint GL_KTX_buffer_region"},
                                 {0, 1, "GL_EXT_bgra"},
                                 {0, 0, "GL_EXT_bgra"}};  // read again at every creation
  HDC dc = window(0, 0, 16, 16);
  const std::string key = m.machine.config().displayDriver.deviceKey;
  for (const ExtensionCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.swapCopy) + " " + std::to_string(c.dualPlanes));
    m.machine.registry().setDword(key, "SwapCopy", c.swapCopy);
    m.machine.registry().setDword(key, "DualPlanes", c.dualPlanes);
    ULONG_PTR h = DrvCreateLayerContext(dc, 0);
    ASSERT_NE(h, 0u);
    EXPECT_STREQ(ctx(h)->extensionsString, c.extensions);
    EXPECT_STREQ(ctx(h)->versionString, "1.1 3.0");
    EXPECT_TRUE(DrvDeleteContext(h));
  }
}

// The layer plane is kept in 8 bits with its sign: an underlay stays negative
// in the records sent to the display driver at release and deletion.
TEST(ContextRecord, TheLayerPlaneKeepsItsSign) {
  GLContext g{};
  for (int plane : {-15, -1, 0, 1, 15}) {
    g.layerPlane = static_cast<decltype(g.layerPlane)>(plane);
    EXPECT_EQ(static_cast<LONG>(g.layerPlane), plane);
  }
}

// The process-wide dispatch tables are filled at the first creation of the
// process only; the list executor's entries for a glCallList and a
// glCallLists inside a list are pointed again by every context's reset.
TEST_F(ContextTest, TheProcessWideTablesAreFilledAtTheFirstCreationOnly) {
  gProcessTablesFilled = false;  // as in a process that made no context yet
  HDC dc = window(0, 0, 16, 16);
  ULONG_PTR a = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(a, 0u);
  EXPECT_TRUE(gProcessTablesFilled);
  EXPECT_EQ(__glListExecTable[0], &ListExecCallListTS);
  EXPECT_EQ(__glListExecTable[1], &ListExecCallListsTS);
  __glcwLCompTable.NewList = nullptr;  // a fill would put it back
  __glListExecTable[0] = __glListExecTable[1] = nullptr;
  ULONG_PTR b = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(__glcwLCompTable.NewList, nullptr) << "the second creation fills no process-wide table";
  EXPECT_EQ(__glListExecTable[0], &ListExecCallListTS);
  EXPECT_EQ(__glListExecTable[1], &ListExecCallListsTS);
  EXPECT_TRUE(DrvDeleteContext(a));
  EXPECT_TRUE(DrvDeleteContext(b));
  ULONG_PTR c = DrvCreateLayerContext(dc, 0);  // the static first context again
  ASSERT_NE(c, 0u);
  EXPECT_EQ(__glcwLCompTable.NewList, nullptr);
  EXPECT_TRUE(DrvDeleteContext(c));
  gProcessTablesFilled = false;  // the next creation fills the tables whole again
}

// Each group's defaults, set again by its own procedure over a scribbled
// record: the values a new context answers for that group.
TEST_F(NewContextTest, EachGroupProcedureSetsItsGroupsDefaults) {
  GLContext& g = *ctx(h);
  std::memset(&g.stencil, 0x5A, sizeof(g.stencil));
  __glInitStencilState(&g);
  EXPECT_EQ(g.stencil.func, static_cast<GLenum>(GL_ALWAYS));
  EXPECT_EQ(g.stencil.reference, 0);
  EXPECT_EQ(g.stencil.valueMask, 15u);
  EXPECT_EQ(g.stencil.writeMask, 15u);
  for (GLenum op : {g.stencil.fail, g.stencil.depthFail, g.stencil.depthPass})
    EXPECT_EQ(op, static_cast<GLenum>(GL_KEEP));
  EXPECT_EQ(g.stencil.clear, 0);

  std::memset(&g.depth, 0x5A, sizeof(g.depth));
  __glInitDepthState(&g);
  EXPECT_EQ(g.depth.func, static_cast<GLenum>(GL_LESS));
  EXPECT_EQ(g.depth.clear, 1.0);
  EXPECT_EQ(g.depth.writeMask, GL_TRUE);

  g.attributeStackPointer = &g.attributeStack[5];
  __glInitAttributeState(&g);
  EXPECT_EQ(g.attributeStackPointer, &g.attributeStack[0]);

  std::memset(&g.hints, 0x5A, sizeof(g.hints));
  __glInitHintState(&g);
  for (GLenum hint :
       {g.hints.perspectiveCorrection, g.hints.pointSmooth, g.hints.lineSmooth, g.hints.polygonSmooth, g.hints.fog})
    EXPECT_EQ(hint, static_cast<GLenum>(GL_DONT_CARE));

  std::memset(&g.polygonStipple, 0, sizeof(g.polygonStipple));
  __glInitPolygonState(&g);
  for (GLubyte b : g.polygonStipple.pattern) EXPECT_EQ(b, 0xFF);
  for (uint32_t row : g.polygonStipple.boardRows) EXPECT_EQ(row, 0xFFFFFFFFu);

  std::memset(&g.accum, 0x5A, sizeof(g.accum));
  __glInitAccumState(&g);
  for (GLfloat c : g.accum.clear) EXPECT_EQ(c, 0.0f);

  __glFreePixelMaps(&g);
  std::memset(&g.pixelMode, 0x5A, sizeof(g.pixelMode));
  g.pixelMode.store.pack.alignment = g.pixelMode.store.unpack.alignment = 1;
  __glInitPixelState(&g);
  for (GLfloat v : {g.pixelMode.transfer.redScale, g.pixelMode.transfer.greenScale, g.pixelMode.transfer.blueScale,
                    g.pixelMode.transfer.alphaScale, g.pixelMode.transfer.depthScale, g.pixelMode.transfer.zoomX,
                    g.pixelMode.transfer.zoomY})
    EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(g.pixelMode.store.pack.alignment, 4);
  EXPECT_EQ(g.pixelMode.store.unpack.alignment, 4);
  EXPECT_EQ(g.pixelMode.readBuffer, static_cast<GLenum>(GL_BACK)) << "format 1 is double-buffered";
  for (const GLPixelMap& map : g.pixelMode.maps.map) EXPECT_EQ(map.size, 1);
}

}  // namespace
}  // namespace oglt
