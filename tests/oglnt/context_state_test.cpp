// The defaults a new context holds, its buffer records, render conditions and
// device procedures.
#include "context_fixture.h"
#include "oglnt/buffer_records.h"
#include "oglnt/context_defaults.h"
#include "oglnt/cw_dispatch_tables.h"
#include "oglnt/device_procs.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/pixel_object.h"
#include "oglnt/render_conditions.h"

namespace oglt {
namespace {

// A pixel format and the visual it must lead to. Format 5 is the case without a back buffer and
// without stencil, format 6 the one with colour indices.
struct DefaultsCase {
  int format;
  bool doubleBuffered;
  bool colorIndex;
  bool stencil;
};

// No context is bound in the loop, so every value read here was set by creation alone.
TEST_F(ContextTest, EveryDefaultReadsBack) {
  const DefaultsCase cases[] = {{1, true, false, true}, {5, false, false, false}, {6, true, true, true}};
  for (const DefaultsCase& c : cases) {
    SCOPED_TRACE(c.format);
    HDC dc = window(0, 0, 40, 30, c.format);
    ULONG_PTR h = DrvCreateLayerContext(dc, 0);
    ASSERT_NE(h, 0u);
    // Has to be a reference: drawBuffer and attributeStackPointer are compared with addresses
    // inside the context, which a copy would not match.
    const GLContext& g = *ctx(h);
    EXPECT_EQ(g.visual.doubleBuffered, c.doubleBuffered);
    EXPECT_EQ(g.visual.colorIndex, c.colorIndex);
    EXPECT_EQ(g.visual.rgba, !c.colorIndex);
    EXPECT_EQ(g.visual.stencilPresent, c.stencil);
    // Drawing and reading start on the same buffer: the back one if the visual has it, otherwise
    // the front one.
    const GLenum buffer = c.doubleBuffered ? GL_BACK : GL_FRONT;
    EXPECT_EQ(g.renderMode.renderMode, GL_RENDER);
    EXPECT_EQ(g.colorBuffer.alphaFunc, GL_ALWAYS);
    EXPECT_EQ(g.colorBuffer.alphaRef, 0.0f);
    EXPECT_EQ(g.colorBuffer.blendSrc, GL_ONE);
    EXPECT_EQ(g.colorBuffer.blendDst, GL_ZERO);
    EXPECT_EQ(g.colorBuffer.logicOp, GL_COPY);
    for (GLfloat v : g.colorBuffer.clearColor) EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(g.colorBuffer.redMask && g.colorBuffer.greenMask && g.colorBuffer.blueMask && g.colorBuffer.alphaMask);
    EXPECT_EQ(g.colorBuffer.drawBuffer, buffer);
    EXPECT_EQ(g.colorBuffer.drawBufferResolved, buffer);
    for (GLfloat v : g.current.color) EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(g.current.index, 1.0f);
    EXPECT_TRUE(g.enable.dither);
    if (c.colorIndex) {
      EXPECT_EQ(g.frontBufferRecord.kind, BUFFER_KIND_COLOR_INDEX);
      EXPECT_EQ(g.frontBufferRecord.redMax, 255u);
      EXPECT_EQ(g.frontBufferRecord.writeMask, 255u);
      EXPECT_EQ(g.colorBuffer.indexWriteMask, 255u);
      // An index is kept unscaled, so 1.0 stays 1.0, while an RGBA component of 1.0 is scaled by
      // the channel maximum to 255.0.
      EXPECT_EQ(g.current.scaledColor[0], 1.0f);
      EXPECT_EQ(g.frontBufferRecord.store, &_cw_Store8);
    } else {
      EXPECT_EQ(g.frontBufferRecord.kind, BUFFER_KIND_RGBA);
      EXPECT_EQ(g.frontBufferRecord.elementSize, 4u);
      EXPECT_EQ(g.colorBuffer.indexWriteMask, 0u);
      for (GLfloat v : g.current.scaledColor) EXPECT_EQ(v, 255.0f);
      EXPECT_EQ(g.frontBufferRecord.store, &_cw_StoreRGBTS);
      EXPECT_FLOAT_EQ(g.frontBufferRecord.oneOverRedScale, 1.0f / 255.0f);
    }
    EXPECT_EQ(g.drawBuffer, c.doubleBuffered ? &g.backBufferRecord : &g.frontBufferRecord);
    EXPECT_EQ(g.stencil.func, GL_ALWAYS);
    EXPECT_EQ(g.stencil.reference, 0);
    // 15 is 2^4 - 1, a mask of four bits. It is expected for format 5 too, so the defaults do not
    // depend on the visual having stencil.
    EXPECT_EQ(g.stencil.valueMask, 15u);
    EXPECT_EQ(g.stencil.writeMask, 15u);
    EXPECT_EQ(g.stencil.fail, GL_KEEP);
    EXPECT_EQ(g.stencil.depthFail, GL_KEEP);
    EXPECT_EQ(g.stencil.depthPass, GL_KEEP);
    EXPECT_EQ(g.stencil.clear, 0);
    EXPECT_EQ(g.depth.func, GL_LESS);
    EXPECT_EQ(g.depth.clear, 1.0);
    EXPECT_TRUE(g.depth.writeMask);
    for (GLubyte b : g.polygonStipple.pattern) EXPECT_EQ(b, 0xFF);
    for (uint32_t w : g.polygonStipple.boardRows) EXPECT_EQ(w, 0xFFFFFFFFu);
    EXPECT_EQ(g.pixelMode.transfer.redScale, 1.0f);
    EXPECT_EQ(g.pixelMode.transfer.depthScale, 1.0f);
    EXPECT_EQ(g.pixelMode.transfer.zoomX, 1.0f);
    EXPECT_EQ(g.pixelMode.transfer.zoomY, 1.0f);
    EXPECT_EQ(g.pixelMode.readBuffer, buffer);
    EXPECT_EQ(g.pixelMode.store.pack.alignment, 4);
    EXPECT_EQ(g.pixelMode.store.unpack.alignment, 4);
    for (GLenum hint :
         {g.hints.perspectiveCorrection, g.hints.pointSmooth, g.hints.lineSmooth, g.hints.polygonSmooth, g.hints.fog})
      EXPECT_EQ(hint, GL_DONT_CARE);
    for (GLfloat v : g.accum.clear) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(g.attributeStackPointer, &g.attributeStack[0]);
    EXPECT_EQ(g.dl.listBase, 0u);
    EXPECT_EQ(g.dl.compilingList, nullptr);
    EXPECT_EQ(g.textureLevelCount, 11);
    // The viewport takes the window's size at creation, before any bind.
    EXPECT_EQ(g.viewport.width, 40);
    EXPECT_EQ(g.viewport.height, 30);
    EXPECT_EQ(g.changeFlags, CHANGE_ALL);
    EXPECT_EQ(g.glErrorCode, GL_NO_ERROR);
    EXPECT_STREQ(g.vendorString, "Calderwyn");
    EXPECT_STREQ(g.rendererString, "Calderwyn Vistrel Technology");
    EXPECT_STREQ(g.versionString, "1.1 3.0");
    EXPECT_STREQ(g.extensionsString, "GL_EXT_bgra");
    ASSERT_NE(g.dl.blockChain, nullptr);
    EXPECT_EQ(g.dl.blockChain->remaining, 32768);
    EXPECT_EQ(g.dl.currentBlock, g.dl.blockChain);
    ASSERT_NE(g.dl.listShared, nullptr);
    EXPECT_EQ(g.dl.listShared->refCount, 1);
    if (c.stencil) {
      EXPECT_EQ(g.stencilBuffer.width, 40);
      // One byte for each pixel: 40 x 30 = 1200. Elements of one byte need no spare bytes for
      // alignment, unlike the larger ones in the resize tests.
      EXPECT_EQ(g.stencilBuffer.allocatedBytes, 40u * 30u);
    }
    // The render path: every class on the software path, none selecting.
    for (uint32_t s : g.renderPath.RenderPathSummary) EXPECT_EQ(s, RENDER_PATH_DC);
    EXPECT_EQ(g.renderPath.currentPrimitiveClass, PRIMITIVE_CLASS_NONE);
    EXPECT_EQ(g.currentDispatch, g.swImmediateTable);
    EXPECT_FALSE(testFlag(&g, CF_SOFTWARE_BUFFERS_ON));
    for (const MatrixStackStorage& s : g.matrixStacks) {
      EXPECT_NE(s.entries, nullptr);
      EXPECT_EQ(s.depth, 0u);
    }
    EXPECT_EQ(g.procs.getWindowInfo, &kelfget_win_info);
    EXPECT_EQ(g.procs.releasePixelObject, &kelfhw_release_pixel_object);
    EXPECT_TRUE(DrvDeleteContext(h));
  }
}

TEST_F(ContextTest, RenderConditionsAndPathSelection) {
  HDC dc = window(0, 0, 20, 10);
  ULONG_PTR h = DrvCreateLayerContext(dc, 0);
  ASSERT_NE(h, 0u);
  GLContext* gc = ctx(h);
  // Set by hand as a marker: a call that changes a summary resets it to PRIMITIVE_CLASS_NONE, and
  // one that changes nothing leaves it alone.
  gc->renderPath.currentPrimitiveClass = PRIMITIVE_CLASS_POLYGONS;
  cw_set_render_info(gc, RENDER_COND_GENERIC_DC, CLASSES_ALL);  // already present
  EXPECT_EQ(gc->renderPath.currentPrimitiveClass, PRIMITIVE_CLASS_POLYGONS);
  cw_clear_render_info(gc, RENDER_COND_LINE_STIPPLE, CLASSES_LINES);  // absent, in no mask
  EXPECT_EQ(gc->renderPath.currentPrimitiveClass, PRIMITIVE_CLASS_POLYGONS);
  cw_set_render_info(gc, RENDER_COND_POINT_SMOOTH, CLASSES_POINTS);
  // The summary was 1 from creation and the new condition adds 2, giving 3. The polygon summary,
  // outside the mask, stays at 1.
  EXPECT_EQ(gc->renderPath.RenderPathSummary[PRIMITIVE_CLASS_POINTS], 3u);
  EXPECT_EQ(gc->renderPath.RenderPathSummary[PRIMITIVE_CLASS_POLYGONS], 1u);
  EXPECT_EQ(gc->renderPath.currentPrimitiveClass, PRIMITIVE_CLASS_NONE);
  cwSelectRenderPath(gc);
  EXPECT_FALSE(testFlag(gc, CF_SOFTWARE_BUFFERS_WANTED)) << "only the polygon summary selects";
  // The mask now includes polygons, so their summary goes from 1 to 3 and the next selection asks
  // for the software buffers.
  cw_set_render_info(gc, RENDER_COND_RENDER_MODE, CLASSES_ALL);
  EXPECT_EQ(gc->renderPath.RenderPathSummary[PRIMITIVE_CLASS_POLYGONS], 3u);
  cwSelectRenderPath(gc);
  EXPECT_TRUE(testFlag(gc, CF_SOFTWARE_BUFFERS_WANTED));
  EXPECT_TRUE(testFlag(gc, CF_SOFTWARE_BUFFERS_ON));
  EXPECT_EQ(gc->drawBuffer->width, 20) << "the software buffers are sized to the drawable";
  // 20 x 10 pixels of 4 bytes are 800; the comparison is a lower bound because a buffer may hold
  // spare bytes for alignment.
  EXPECT_GE(gc->drawBuffer->allocatedBytes, 20u * 10u * 4u);
  EXPECT_EQ(gc->renderPath.currentPrimitiveClass, PRIMITIVE_CLASS_NONE);
  cw_clear_render_info(gc, RENDER_COND_RENDER_MODE, CLASSES_ALL);
  // The flags are read after a new selection, which is what turns a changed summary into buffers
  // switched on or off.
  cwSelectRenderPath(gc);
  EXPECT_FALSE(testFlag(gc, CF_SOFTWARE_BUFFERS_WANTED));
  EXPECT_FALSE(testFlag(gc, CF_SOFTWARE_BUFFERS_ON));
  EXPECT_TRUE(DrvDeleteContext(h));
}

// Works on a local context and record with no drawable, so the sizes come from the arguments
// alone.
TEST_F(ContextTest, BufferResizeGrowsKeepsAndSurvivesFailure) {
  GLContext gc{};
  BufferRecord r{};
  r.elementSize = 4;
  ASSERT_TRUE(__glResizeBuffer(&gc, &r, 100, 100));
  // 100 x 100 x 4 = 40000 bytes, plus 3 so that base can be moved up to a multiple of 4 inside the
  // block.
  EXPECT_EQ(r.allocatedBytes, 40003u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r.base) % 4, 0u);
  BYTE* block = r.block;
  ASSERT_TRUE(__glResizeBuffer(&gc, &r, 50, 50));
  // 50 x 50 needs 10003 bytes, which fit in the 40003 at hand: the block stays and just the
  // dimensions change.
  EXPECT_EQ(r.block, block);
  EXPECT_EQ(r.allocatedBytes, 40003u);
  EXPECT_EQ(r.width, 50);
  // A failed growth keeps the old block and size.
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);
  // 200 x 200 needs 160003 bytes, so this call must allocate and meets the armed failure. The
  // width must still read 50, or the record would describe more than its block holds.
  EXPECT_FALSE(__glResizeBuffer(&gc, &r, 200, 200));
  EXPECT_EQ(r.block, block);
  EXPECT_EQ(r.allocatedBytes, 40003u);
  EXPECT_EQ(r.width, 50);
  EXPECT_EQ(gc.glErrorCode, GL_OUT_OF_MEMORY);
  // A size product beyond 32 bits is refused, not wrapped.
  EXPECT_FALSE(__glResizeBuffer(&gc, &r, 0x10000, 0x10000));
  EXPECT_EQ(r.allocatedBytes, 40003u);
  // block is what was allocated; base may lie a few bytes inside it and must not be passed to the
  // free.
  __glFree(&gc, r.block);
}

// A product that would wrap round 64 bits to a small block is refused before
// anything is allocated: 1207959552 x 1908874354 elements (2^61 + 2^28) of 8 bytes would
// otherwise ask for 2 GB and call it enough.
TEST_F(ContextTest, BufferResizeRefusesAProductThatWrapsRound) {
  GLContext gc{};
  BufferRecord r{};
  r.elementSize = 8;
  ASSERT_TRUE(__glResizeBuffer(&gc, &r, 10, 10));
  // 10 x 10 x 8 = 800, plus 7 spare bytes for an alignment of 8.
  EXPECT_EQ(r.allocatedBytes, 807u);
  BYTE* block = r.block;
  // An unchanged counter proves that the size is refused before the allocator is asked. The
  // product is 2^64 + 2^31 bytes, which 64 bits would reduce to 2^31.
  const uint64_t allocations = sim::faults().calls(sim::Kernel32State::Op::Allocation);
  EXPECT_FALSE(__glResizeBuffer(&gc, &r, 1207959552, 1908874354));
  EXPECT_EQ(sim::faults().calls(sim::Kernel32State::Op::Allocation), allocations);
  EXPECT_EQ(r.block, block);
  EXPECT_EQ(r.allocatedBytes, 807u);
  EXPECT_EQ(r.width, 10);
  EXPECT_EQ(r.height, 10);
  EXPECT_EQ(gc.glErrorCode, GL_OUT_OF_MEMORY);
  // With elements of 4 bytes, 0x10000 x 0x4000 gives exactly 2^32. Nothing wraps in 64 bits here,
  // so the refusal has to come from the 32-bit limit on the size.
  r.elementSize = 4;
  EXPECT_FALSE(__glResizeBuffer(&gc, &r, 0x10000, 0x4000)) << "2^32 + 3 bytes do not fit";
  __glFree(&gc, r.block);
}

// The first pattern byte becomes the highest byte of the row. Copying the four bytes as a
// little-endian word would give 0x04030201.
TEST_F(ContextTest, StippleRowsPutTheFirstByteOnTop) {
  GLContext gc{};
  gc.polygonStipple.pattern[0] = 1;
  gc.polygonStipple.pattern[1] = 2;
  gc.polygonStipple.pattern[2] = 3;
  gc.polygonStipple.pattern[3] = 4;
  __glConvertStipple(&gc);
  EXPECT_EQ(gc.polygonStipple.boardRows[0], 0x01020304u);
}

// A context current on the test's thread, on a 60x40 window at (5, 7).
struct CurrentWindowContextTest : ContextTest {
  HDC dc = nullptr;
  ULONG_PTR h = 0;
  GLContext* gc = nullptr;
  // A fatal failure in the base SetUp returns from that function alone; the macro passes it on, so
  // nothing below runs on a half-built machine. Each test deletes h itself, since no TearDown is
  // added here.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ContextTest::SetUp());
    dc = window(5, 7, 60, 40);
    h = DrvCreateLayerContext(dc, 0);
    ASSERT_NE(h, 0u);
    gc = ctx(h);
    ASSERT_NE(DrvSetContext(dc, h, nullptr), nullptr);
  }
};

TEST_F(CurrentWindowContextTest, WindowInfoAndPixelObjectRelease) {
  WindowRect r{};
  gc->procs.getWindowInfo(gc, &r);
  EXPECT_EQ(r.width, 60);
  EXPECT_EQ(r.height, 40);
  m.display().failSubFunction(OGLESC_GET_WINDOW_INFO, 1);
  // r still holds 60 x 40 from the call before, so the zeros show that a failed escape overwrites
  // the size and does not leave old values standing.
  gc->procs.getWindowInfo(gc, &r);
  EXPECT_EQ(r.width, 0);
  EXPECT_EQ(r.height, 0);

  const size_t before = liveBlocks();
  auto* object = static_cast<CWDrawPixels*>(__glCalloc(gc, 1, sizeof(CWDrawPixels)));
  object->image = __glMalloc(gc, 64, __FILE__, __LINE__);
  // The object and its image are two blocks, and the count below shows that both are freed. The
  // result is 1 for an object released and 0 for null, which is accepted.
  EXPECT_EQ(gc->procs.releasePixelObject(gc, object), 1);
  EXPECT_EQ(gc->procs.releasePixelObject(gc, nullptr), 0);
  EXPECT_EQ(liveBlocks(), before);
  EXPECT_TRUE(DrvReleaseContext(h));
  EXPECT_TRUE(DrvDeleteContext(h));
}

// The window information goes to the thread's current device context, and
// after a release (no current device context) to the thread's own display
// device context.
TEST_F(CurrentWindowContextTest, WindowInformationAsksTheCurrentOrTheOwnDeviceContext) {
  WindowRect r{};
  // SetUp has already sent escapes for creation and binding; without this the log would hold more
  // than the one query.
  m.display().clearLog();
  gc->procs.getWindowInfo(gc, &r);
  ASSERT_EQ(m.display().log().escapes.size(), 1u);
  EXPECT_EQ(m.display().log().escapes[0].subFunction, OGLESC_GET_WINDOW_INFO);
  EXPECT_EQ(m.display().log().escapes[0].dcKind, sim::DcKind::Window);
  EXPECT_EQ(r.x, 5);
  EXPECT_EQ(r.y, 7);
  EXPECT_EQ(r.width, 60);
  EXPECT_EQ(r.height, 40);
  // The context itself stays valid after the release, so getWindowInfo can still be called through
  // it; what the thread has lost is its current device context.
  EXPECT_TRUE(DrvReleaseContext(h));
  m.display().clearLog();
  gc->procs.getWindowInfo(gc, &r);
  ASSERT_EQ(m.display().log().escapes.size(), 1u);
  EXPECT_EQ(m.display().log().escapes[0].dcKind, sim::DcKind::Display);
  EXPECT_TRUE(DrvDeleteContext(h));
}

}  // namespace
}  // namespace oglt
