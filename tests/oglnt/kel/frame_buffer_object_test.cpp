// The frame-buffer object: creation, slots, setters that compare, the state
// packets of a load and the clear request.
#include <functional>

#include "allocation_walk.h"
#include "fb_fixture.h"
#include "kernel32/kernel32_state.h"
#include "oglnt/zira/global_read_only_state.h"

using namespace kelt;

using FrameBufferObjectTest = FbFixture;

// A new object already carries dirty groups: 0x10184 is 0x10000, 0x100, 0x80 and 0x4 in the first
// word. The flush query still answers 0, so dirty groups alone do not make a flush due. Tests that
// look for the mark of one setter must therefore realize the object first.
TEST_F(FrameBufferObjectTest, FreshObjectHasInitialDirtyWordAndNoFlushDue) {
  EXPECT_EQ(fb->type, FB_TYPE_OPENGL);
  EXPECT_EQ(fb->fbDirtyFlags[0], 0x10184u);
  EXPECT_EQ(fb->fbDirtyFlags[1] | fb->fbDirtyFlags[2] | fb->fbDirtyFlags[3], 0u);
  EXPECT_EQ(KelGetFlushNecessary(fb, 0), 0u);
  EXPECT_EQ(fb->mainPlane, 1u);
  // The procedure tables are filled by fixed index and have gaps: entry 4 here and entry 0 of the
  // extension table stay null, so an index inside a table does not prove that there is a procedure
  // behind it.
  EXPECT_EQ(fb->procs[57], reinterpret_cast<FbProc>(&KelSetDepthTest));
  EXPECT_EQ(fb->procs[75], reinterpret_cast<FbProc>(&KelOglClear));
  EXPECT_EQ(fb->procs[4], nullptr);
  EXPECT_EQ(KelExtensions(fb)->procs[19], reinterpret_cast<FbProc>(&KelGetFlushNecessary));
  EXPECT_EQ(KelExtensions(fb)->procs[0], nullptr);
  EXPECT_EQ(fb->extensionTable[fb->extensionCount], fb);  // the table ends pointing back at the object
  // A name the class does not know gives -1, which cannot be mistaken for a table index, since 0
  // is a valid one.
  EXPECT_EQ(GetExtensionIndex(cls, "anything"), -1);
}

// The rows run on one object that is not rebuilt, so values pile up from row to row. That does no
// harm, because a row is judged only by its second call, which repeats the value its own first
// call has just stored.
TEST_F(FrameBufferObjectTest, EverySetterRaisesNothingWhenTheValueIsUnchanged) {
  struct Row {
    const char* what;
    std::function<void(FrameBufferObject*)> call;
  };
  const LONG rect[4] = {1, 2, 30, 40};
  const Row rows[] = {
      {"depth test", [](auto f) { KelSetDepthTest(f, 3); }},
      {"depth enable", [](auto f) { KelSetDepthTestEnable(f, 1); }},
      {"depth write", [](auto f) { KelSetDepthBufWriteEnable(f, 0); }},
      {"colour masks", [](auto f) { KelOglSetColorMasks(f, 1, 0, 1, 0); }},
      {"alpha ref", [](auto f) { KelSetAlphaRef(f, 0.5f); }},
      {"alpha test", [](auto f) { KelSetAlphaTest(f, 4); }},
      {"blend", [](auto f) { KelSetSrcBlend(f, 3); }},
      {"dst blend", [](auto f) { KelSetDstBlend(f, 5); }},
      {"point size", [](auto f) { KelSetPointSize(f, 4.0f, 0); }},
      {"line width shares the size", [](auto f) { KelSetLineWidth(f, 4.0f, 0); }},
      {"stencil func", [](auto f) { KelSetStencilTest(f, 0x2000); }},
      {"stencil ops", [](auto f) { KelSetStencilUpdate(f, 1, 2, 3, 3); }},
      {"fog colour", [](auto f) { KelSetFogColor(f, 10, 20, 30, 0); }},
      {"texture size", [](auto f) { KelSetTexSize(f, 3, 4, 99); }},
      {"border colour", [](auto f) { KelSetTexBorderColor(f, 1, 0.5f, 0, 0); }},
      {"scissor enable", [](auto f) { KelSetScissorEnable(f, 0); }},
      {"line stipple", [](auto f) { KelSetLineStipple(f, 2, 0xF0F0); }},
      {"z constant", [](auto f) { KelOglSetZConst(f, 1, 0x123456); }},
      {"overlay colour", [](auto f) { KelSetOverlayColor(f, 7); }},
  };
  for (const auto& r : rows) {
    r.call(fb);
    // Realizing empties the dirty words. Without it, the marks of the first call would still be
    // there after the second and the check could not tell a comparing setter from one that marks
    // on every call.
    KelOglRealizeState(fb);
    r.call(fb);
    EXPECT_EQ(dirtyOr(), 0u) << r.what;
  }
  // These store and mark on every call.
  KelSetScissorRect(fb, rect);
  // This realize clears the mark of the first scissor call, so the scissor group found below can
  // only come from the second call with the same rectangle.
  KelOglRealizeState(fb);
  KelSetScissorRect(fb, rect);
  EXPECT_EQ(fb->fbDirtyFlags[0], FB_D0_SCISSOR);
}

// Every comparing setter on a fresh object: a changed value raises exactly
// its groups, the same value again raises nothing.
TEST_F(FrameBufferObjectTest, EverySetterRaisesItsGroupsOnAChangeAndNothingOnARepeat) {
  struct Row {
    const char* what;
    std::function<void(FrameBufferObject*)> call;  // changes the value from its initial one
    // These are the complete values of the four dirty words and are compared for equality, so a
    // setter that raises one group too many fails as surely as one that misses a group. One setter
    // may touch several words: the update layer marks the second, third and fourth.
    ULONG d0, d1, d2, d3;
  };
  const Row rows[] = {
      {"raster op", [](auto f) { KelOglSetRasterOp(f, 0x05050505); }, 0, 0x100, 0, 0},
      {"raster-op enable", [](auto f) { KelOglSetRasterOpEnable(f, 1); }, 0x10000, 0x100, 0, 0},
      {"colour masks", [](auto f) { KelOglSetColorMasks(f, 1, 0, 1, 0); }, 0, 0x1, 0, 0},
      {"index write mask", [](auto f) { KelSetIndexWriteMask(f, 0x0F); }, 0, 0x1, 0, 0},
      {"update layer", [](auto f) { KelSetUpdateLayer(f, 0); }, 0, 0x1, 0x2, 0x80000000},
      {"polygon stipple enable", [](auto f) { KelSetPolyStippleEnable(f, 1); }, 0x40, 0, 0, 0},
      {"fog enable", [](auto f) { KelSetFogEnable(f, 1); }, 0x40, 0, 0, 0},
      {"fog colour", [](auto f) { KelSetFogColor(f, 10, 20, 30, 0); }, 0x400, 0, 0, 0},
      {"point size", [](auto f) { KelSetPointSize(f, 4.0f, 0); }, 0x4, 0, 0, 0},
      {"line width", [](auto f) { KelSetLineWidth(f, 3.0f, 0); }, 0x4, 0, 0, 0},
      {"fill filter width", [](auto f) { KelSetFillAAFilterWidth(f, 0); }, 0x4, 0, 0, 0},
      {"antialiasing", [](auto f) { KelSetAntialiasingEnable(f, 1, 0); }, 0x2, 0, 0, 0},
      {"texture dimension", [](auto f) { KelSetTexDimension(f, 0x1); }, 0x40, 0, 0, 0},
      {"texture enable", [](auto f) { KelSetTexEnable(f, 1); }, 0x40, 0, 0, 0},
      {"texture size", [](auto f) { KelSetTexSize(f, 3, 4, 99); }, 0x40, 0, 0, 0},
      {"texel format", [](auto f) { KelSetTexFormat(f, 0x0C000000); }, 0xC0, 0, 0, 0},
      {"texture border type", [](auto f) { KelSetTexBorderType(f, 0x1); }, 0x40, 0, 0, 0},
      {"texture border colour", [](auto f) { KelSetTexBorderColor(f, 1, 0.5f, 0, 0); }, 0x80, 0, 0, 0},
      {"minification filter", [](auto f) { KelSetTexMin(f, 0x400000); }, 0x40, 0, 0, 0},
      {"magnification filter", [](auto f) { KelSetTexMag(f, 0x100000); }, 0x40, 0, 0, 0},
      {"U wrap", [](auto f) { KelSetTexUWrap(f, 0x2); }, 0x40, 0, 0, 0},
      {"direct mip select", [](auto f) { KelSetTexDirectMipSel(f, 1); }, 0x40, 0, 0, 0},
      {"V wrap", [](auto f) { KelSetTexVWrap(f, 0x1); }, 0x40, 0, 0, 0},
      {"environment colour", [](auto f) { KelSetTexEnvColor(f, 1, 0.5f, 0.25f, 0); }, 0x4000, 0, 0, 0},
      {"texture blend", [](auto f) { KelSetTexBlend(f, 0x4000); }, 0x40, 0, 0, 0},
      {"scissor enable", [](auto f) { KelSetScissorEnable(f, 0); }, 0x1, 0, 0, 0x40000000},
      {"stencil enable", [](auto f) { KelSetStencilEnable(f, 1); }, 0, 0, 0x80002, 0},
      {"stencil function", [](auto f) { KelSetStencilTest(f, 0x2000); }, 0, 0, 0x80000, 0},
      {"stencil value mask", [](auto f) { KelSetStencilMask(f, 0xFF); }, 0, 0, 0x80000, 0},
      {"stencil reference", [](auto f) { KelSetStencilValue(f, 3); }, 0, 0, 0x80000, 0},
      {"stencil operations", [](auto f) { KelSetStencilUpdate(f, 1, 2, 3, 3); }, 0, 0, 0x80000, 0},
      {"alpha enable", [](auto f) { KelSetAlphaEnable(f, 1); }, 0x100, 0, 0, 0},
      {"alpha function", [](auto f) { KelSetAlphaTest(f, 4); }, 0x100, 0, 0, 0},
      {"alpha reference", [](auto f) { KelSetAlphaRef(f, 0.5f); }, 0x100, 0, 0, 0},
      {"depth-test enable", [](auto f) { KelSetDepthTestEnable(f, 1); }, 0, 0, 0x880, 0},
      {"depth function", [](auto f) { KelSetDepthTest(f, 3); }, 0, 0, 0x880, 0},
      {"depth write", [](auto f) { KelSetDepthBufWriteEnable(f, 0); }, 0, 0, 0x2, 0},
      {"blend enable", [](auto f) { KelSetBlendEnable(f, 1); }, 0x10100, 0x14100, 0, 0},
      {"destination blend", [](auto f) { KelSetDstBlend(f, 5); }, 0x10100, 0x14100, 0, 0},
      {"source blend", [](auto f) { KelSetSrcBlend(f, 3); }, 0x10100, 0x14100, 0, 0},
      {"dither", [](auto f) { KelSetDitherEnable(f, 0); }, 0x40, 0, 0, 0},
      {"stencil write mask", [](auto f) { KelSetStencilWriteMask(f, 0x3); }, 0, 0, 0x2, 0},
      {"Z constant", [](auto f) { KelOglSetZConst(f, 1, 0x123456); }, 0, 0, 0xA08, 0},
      {"constant source", [](auto f) { KelOglEnableConstSrc(f, 0); }, 0, 0x504, 0, 0},
      {"overlay colour", [](auto f) { KelSetOverlayColor(f, 7); }, 0x10000, 0x4, 0, 0x80000000},
      {"Z-per-W mode", [](auto f) { KelSetZpWMode(f, 1); }, 0x2, 0, 0, 0},
      {"line stipple enable", [](auto f) { KelSetLineStippleEnable(f, 1); }, 0x8000000, 0, 0, 0},
      {"line stipple", [](auto f) { KelSetLineStipple(f, 2, 0xF0F0); }, 0x8000000, 0, 0, 0},
  };
  for (const auto& r : rows) {
    // Each row gets a new object over zeroed records, because a value left by an earlier row could
    // equal the one set here and hide the change. Line width, for instance, shares its size with
    // point size.
    _DestroyFBogl(fb);
    priv = {};
    driver = {};
    build();
    // The new object starts with 0x10184 in its first dirty word. Realizing it empties that word,
    // so the values compared below hold nothing but what the one setter raised.
    KelOglRealizeState(fb);
    r.call(fb);
    EXPECT_EQ(fb->fbDirtyFlags[0], r.d0) << r.what;
    EXPECT_EQ(fb->fbDirtyFlags[1], r.d1) << r.what;
    EXPECT_EQ(fb->fbDirtyFlags[2], r.d2) << r.what;
    EXPECT_EQ(fb->fbDirtyFlags[3], r.d3) << r.what;
    KelOglRealizeState(fb);
    r.call(fb);
    EXPECT_EQ(dirtyOr(), 0u) << r.what << " repeated";
  }
  // A setter that stores its initial value raises nothing at all.
  _DestroyFBogl(fb);
  priv = {};
  driver = {};
  build();
  KelOglRealizeState(fb);
  // The values passed here are the initial ones: filter width 0 for points and lines, layer 1,
  // depth function 7 and stencil write mask 0xF. Fills differ, since width 0 is a change for them
  // and raises 0x4 in the table above.
  KelSetPointAAFilterWidth(fb, 0);
  KelSetLineAAFilterWidth(fb, 0);
  KelSetUpdateLayer(fb, 1);
  KelSetDepthTest(fb, 7);
  KelSetStencilWriteMask(fb, 0xF);
  EXPECT_EQ(dirtyOr(), 0u);
}

TEST_F(FrameBufferObjectTest, SetterEncodings) {
  KelSetAlphaRef(fb, 1.0f);
  EXPECT_EQ(fb->alphaRef, 0xFF0000u);
  // The reference sits in bits 16 to 23. 0.5 x 255 is 127.5 and is stored as 0x80, whereas the
  // border and environment colours truncate the same value to 0x7F.
  KelSetAlphaRef(fb, 0.5f);
  EXPECT_EQ(fb->alphaRef, 0x800000u);
  // The four mask bits move to the top of the word: 0xF shifted left by 28 is 0xF0000000.
  KelSetStencilWriteMask(fb, 0xF);
  EXPECT_EQ(fb->stencilWriteMask, 0xF0000000u);
  // The word is read with no realize in between, so the setter itself writes it to the driver
  // record and marks the size group pending there. A size of 1 is 0x800 in this word, so 0x1000 in
  // 0x21005 is 2: the half of 2.5 is not kept.
  KelSetPointSize(fb, 2.5f, 1);
  EXPECT_EQ(driver.sizeWord, 0x21005u);
  EXPECT_EQ(driver.pendingGroups[0] & FB_D0_SIZE, FB_D0_SIZE);
  EXPECT_EQ(KelPackColorAGRB(fb, 255, 0, 255, 0), 0xFF00FF00u);  // alpha planes present
}

// A packet is loaded whole even when one group in it is dirty. The three alpha setters raise only
// 0x100, yet nine data words follow the two header words, and the groups reported as loaded are
// 0x080045C0: line stipple 0x8000000, environment colour 0x4000, fog colour 0x400, alpha 0x100,
// border colour 0x80 and texture mode 0x40.
TEST_F(FrameBufferObjectTest, AlphaTestLoadsPacketSixAlone) {
  settle();
  // Proves the starting point: with nothing pending the load is empty, so the words checked later
  // stem from the alpha setters.
  ASSERT_EQ(MayILoad(fb, 0), KEL_LOAD_NOTHING);
  EXPECT_TRUE(load().empty());
  KelSetAlphaEnable(fb, 1);
  KelSetAlphaTest(fb, 0x4);
  KelSetAlphaRef(fb, 0.5f);
  ASSERT_EQ(MayILoad(fb, 0), KEL_LOAD_NOW);
  auto words = load();
  ASSERT_EQ(words.size(), 11u);
  EXPECT_EQ(words[0], REG_BASE + 0x5C0);
  EXPECT_EQ(words[1], 0xFE000009u);
  EXPECT_EQ(words[2], 0u);  // the texture-mode group was never dirty: the word as the record holds it
  EXPECT_EQ(words[4], 0x10000000u | 0x800000u | 0x4u);  // no blend, alpha reference and function
  EXPECT_EQ(words[5], 0u);
  EXPECT_EQ(words[7], 0u);
  EXPECT_EQ(words[9], 0u);
  EXPECT_EQ(loaded[0], 0x080045C0u);
  EXPECT_EQ(priv.pendingGroups[0], 0u);
  EXPECT_EQ(priv.loadMark, SSR_LOAD_MARK);
}

// Bank A is reached by switching the control word, so the load has to end by writing the record's
// own control word back, or later register writes would go out with bank A still selected. In the
// switching word the low bits 0x123 of 0xA123 are kept, the 0xA in bits 12 to 15 becomes 1 and bit
// 26 is set.
TEST_F(FrameBufferObjectTest, ColourMaskLoadIsBankAThenControl) {
  settle();
  priv.controlWord = 0x0000A123;
  // Distinct values show which words pass through: 0x99, 0x100 and 0x103 appear in the packet
  // unchanged, while 0x104 does not appear in it.
  priv.word99 = 0x99, priv.word100 = 0x100, priv.word103 = 0x103, priv.word104 = 0x104;  // as the driver left them
  // Green is the channel switched off, which leaves bits 16 to 23 of the mask clear and gives
  // 0xFF00FFFF.
  KelOglSetColorMasks(fb, 1, 0, 1, 1);
  auto words = load();
  // Control word selecting bank A, the ten bank-A words, the control word again.
  const ULONG expect[] = {REG_BASE + 0x600,
                          0xFE000001,
                          0x04001123,
                          BANK_BASE + BANK_A_OFFSET,
                          0x0000000A,
                          0xFF00FFFF,  // red 0xFF00, blue 0xFF, alpha 0xFF000000
                          0,
                          0x99,
                          0x100,
                          0x03030303,
                          0,
                          0x103,
                          0,
                          0,
                          0,
                          REG_BASE + 0x600,
                          0xFE000001,
                          0x0000A123};
  // The size check must stop the test on a mismatch, because the loop indexes words by the length
  // of the expected list.
  ASSERT_EQ(words.size(), std::size(expect));
  for (size_t k = 0; k < std::size(expect); ++k) EXPECT_EQ(words[k], expect[k]) << k;
  EXPECT_EQ(driver.packet3LoadCount, 1u);
  EXPECT_EQ(loaded[1], FB_D1_COLOR_MASK);
  EXPECT_EQ(loaded[0], 0x10000u);
}

// Several encodings can be checked by hand. The fog colour holds red, green and blue shifted by
// 22, 12 and 2: 10, 20 and 30 give 0x02800000, 0x14000 and 0x78, together 0x02814078. The
// environment colour truncates each channel to a byte, so 0.5 is 0x7F and 0.25 is 0x3F. The border
// colour is 31 << 11 for red plus 127 >> 2 = 31 shifted by 5 for green, which is 0xFBE0.
TEST_F(FrameBufferObjectTest, FullPacketSixCarriesEveryTextureAndFragmentWord) {
  settle();
  KelSetTexEnable(fb, 1);
  KelSetTexSize(fb, 3, 4, 0);
  KelSetTexFormat(fb, 0x0A000000);  // class 2, sub-format 2
  KelSetFogEnable(fb, 1);
  KelSetTexBorderColor(fb, 1, 1, 0.5f, 0);
  KelSetAlphaEnable(fb, 1);
  KelSetAlphaTest(fb, 4);
  KelSetAlphaRef(fb, 0.5f);
  KelSetFogColor(fb, 10, 30, 20, 0);  // red, blue, green
  KelSetLineStippleEnable(fb, 1);
  KelSetLineStipple(fb, 2, 0xF0F0);
  KelSetTexEnvColor(fb, 0, 1, 0.5f, 0.25f);
  ASSERT_EQ(MayILoad(fb, 0), KEL_LOAD_NOW);
  auto words = load();
  const ULONG expect[] = {REG_BASE + 0x5C0,
                          0xFE000009,
                          0xBA288340,  // enabled, sizes 3 and 4, format, filters, blend; fog and dither
                          0xFBE0,      // 5-6-5 border colour
                          0x10800004,  // no blend, alpha reference 0.5 and function 4
                          0,
                          0x02814078,
                          0,
                          0x9000F0F0,
                          0,
                          0x00FF7F3F};
  ASSERT_EQ(words.size(), std::size(expect));
  for (size_t k = 0; k < std::size(expect); ++k) EXPECT_EQ(words[k], expect[k]) << k;
  EXPECT_EQ(loaded[0], 0x080045C0u);
}

// The rectangle comes in as left, top, right, bottom but goes out as right, bottom, left, top, in
// sixteenths of a pixel. The right edge 5000 is cut to 1280 before scaling, giving 20480, and the
// record keeps the cut value too. The other edges pass unchanged.
TEST_F(FrameBufferObjectTest, ScissorPacketLimitsTheRightEdgeToTheScreen) {
  settle();
  const LONG rect[4] = {8, 4, 5000, 100};
  KelSetScissorRect(fb, rect);
  auto words = load();
  ASSERT_EQ(words.size(), 8u);
  EXPECT_EQ(words[0], REG_BASE + 0x700);
  EXPECT_EQ(words[1], 0xFE000006u);
  EXPECT_EQ(words[2], 1280u * 16);
  EXPECT_EQ(words[3], 100u * 16);
  EXPECT_EQ(words[4], 8u * 16);
  EXPECT_EQ(words[5], 4u * 16);
  EXPECT_EQ(words[6], 0u);        // mode word
  EXPECT_EQ(words[7], 0x20805u);  // size word: high field 2, size 1, filter code 5
  EXPECT_EQ(priv.scissorRight, 1280u * 16);
}

TEST_F(FrameBufferObjectTest, StencilAndStippleAskForASubmission) {
  settle();
  KelSetStencilTest(fb, 0x2000);
  EXPECT_EQ(MayILoad(fb, 0), KEL_LOAD_SUBMIT_FIRST);
  // Settling again removes the stencil group, so the second answer is owed to the polygon stipple
  // alone.
  settle();
  ULONG rows[32] = {};
  KelSetPolyStipple(fb, rows);
  EXPECT_EQ(MayILoad(fb, 0), KEL_LOAD_SUBMIT_FIRST);
}

// The top bits of the fragment word depend on the pair of factors: source 3 with destination 5
// gives 2 there, while source 2 with the same destination gives 1 in a later test. Bit 0x80 is set
// in both cases.
TEST_F(FrameBufferObjectTest, BlendWords) {
  settle();
  KelSetBlendEnable(fb, 1);
  KelSetSrcBlend(fb, 3);
  KelSetDstBlend(fb, 5);
  KelOglRealizeState(fb);
  EXPECT_EQ(priv.rasterOp, 0xD0D0D0D0u);
  EXPECT_EQ(priv.blendWords[0], 0u);
  EXPECT_EQ(priv.blendWords[1], 0u);
  EXPECT_EQ(priv.fragmentWord, (2u << 28) | 0x80u);
}

TEST_F(FrameBufferObjectTest, RealizeAllLeavesEveryGroupPending) {
  KelOglRealizeAll(fb);
  // Every bit is requested but 0x08000000. The main-plane test below makes the same call and finds
  // the overlay location bit clear, so that is the one held back.
  EXPECT_EQ(priv.driverRequest, 0xF7FFFFFFu);
  EXPECT_EQ(MayILoad(fb, 0), KEL_LOAD_SUBMIT_FIRST);
}

// Clears are gathered until the state is realized: the depth and colour calls end up in one mask,
// 0x9, and an ignored bit alone leaves nothing pending. The depth is scaled to 24 bits, 0.5 x
// 16777215 = 8388607.5, and truncated.
TEST_F(FrameBufferObjectTest, ClearRequestAccumulatesAndReachesTheRecord) {
  KelSetClearColorRGBA(fb, 1, 0, 0, 1);
  KelSetClearDepth(fb, 0.5f);
  KelOglClear(fb, 0, 0, KEL_CLEAR_IGNORED);
  EXPECT_EQ(fb->priv->clearPending, 0u);
  KelOglClear(fb, 0, 0, KEL_CLEAR_DEPTH);
  KelOglClear(fb, 0, 0, KEL_CLEAR_COLOR);
  EXPECT_NE(KelGetFlushNecessary(fb, 0), 0u);
  KelOglRealizeState(fb);
  EXPECT_EQ(priv.clearMask, 0x9u);
  EXPECT_EQ(priv.clearColor, 0xFF00FF00u);
  EXPECT_EQ(priv.clearDepth, 8388607u);
  EXPECT_EQ(priv.clearRequest, SSR_CLEAR_DRAWABLE);
  const LONG smaller[4] = {10, 10, 20, 20};
  // The border has to be set before the clear is realized. It turns the same colour clear from one
  // of the whole drawable into a partial one.
  KelSetClearBorder(fb, smaller);
  KelOglClear(fb, 0, 0, KEL_CLEAR_COLOR);
  KelOglRealizeState(fb);
  EXPECT_EQ(priv.clearRequest, SSR_CLEAR_PARTIAL);
  EXPECT_EQ(fb->priv->clearPending, 0u);
}

TEST(FrameBufferObjectAlloc, EveryAllocationFailingInTurnLeavesNothing) {
  sim::Machine m{sim::Machine::Defaults()};
  auto& k32 = m.part<sim::Kernel32State>();
  FbFixture::Records rec;
  // Counted before the class exists, so the comparison after each round covers the class, its name
  // table and the object together.
  const size_t before = k32.liveBlocks();
  FrameBufferClass* cls = nullptr;
  FrameBufferObject* fb = nullptr;
  const uint32_t builtAt = zt::WalkAllocationFailures(
      64,
      [&] {
        cls = KelBoot3DFrameBuffer();
        // The object pointer must be set to null when the class could not be made. Otherwise it
        // would keep the address from an earlier round and the clean-up would release that block a
        // second time.
        fb = cls ? KelCreateContextFrameBuffer(cls, rec.reply(), REG_BASE, &rec.priv, 0) : nullptr;
        return fb != nullptr;
      },
      [&](uint32_t n, bool) {
        // The clean-up runs after failed rounds as well, so both calls have to accept null. The
        // object is released before the class it was created from.
        _DestroyFBogl(fb);
        KelFreeFrameBufferClass(cls);
        EXPECT_EQ(k32.liveBlocks(), before) << n;
      });
  EXPECT_EQ(builtAt, 4u);  // the class, its name table and the object: all three failed in turn first
}

TEST_F(FrameBufferObjectTest, BorderColourFollowsTheTexelFormat) {
  struct Row {
    ULONG format;
    float a, r, g, b;
    ULONG expect;
  };
  // Bits 26 and 27 of the format give the class and bits 24 and 25 the sub-format: 0x0A000000 has
  // 1010 there, class 2 and sub-format 2. In the 4-4-4-4 row, green 0.5 is 127, whose high nibble
  // is 7, so alpha, red, green and blue make 0xFF70.
  const Row rows[] = {
      {0x0C000000, 1, 1, 0.5f, 0, 0xFFFF7F00},          // class 3: A R G B bytes
      {0x0A000000, 1, 1, 0.5f, 0, 0xFBE0},              // class 2, sub-format 2: 5-6-5 (127.5 truncates)
      {0x09000000, 1, 1, 0.5f, 0, 0xFF70},              // class 2, sub-format 1: 4-4-4-4
      {0x08000000, 0.5f, 1, 0, 0, (127u << 8) | 255u},  // class 2, sub-format 0: A R
      {0x00000000, 0.5f, 1, 0, 0, 255u},                // class 0, sub-format 0: R
      {0x02000000, 0.5f, 1, 0, 0, 127u},                // class 0, sub-format 2: A
  };
  for (const auto& r : rows) {
    // Neighbouring rows can share a colour, as the last two do, and then the colour setter sees no
    // change. The result still has to follow the format, which works because a format change
    // raises 0xC0, including the border colour group 0x80.
    KelSetTexFormat(fb, r.format);
    KelSetTexBorderColor(fb, r.a, r.r, r.g, r.b);
    KelOglRealizeState(fb);
    EXPECT_EQ(priv.textureBorderColor, r.expect) << std::hex << r.format;
  }
}

TEST_F(FrameBufferObjectTest, BlendOneOneMinusSrcAlphaFlagDependsOnTheApplicationPreset) {
  settle();
  KelSetBlendEnable(fb, 1);
  KelSetSrcBlend(fb, 2);
  KelSetDstBlend(fb, 5);
  KelOglRealizeState(fb);
  EXPECT_EQ(priv.fragmentWord, (1u << 28) | 0x80u);
  // The application word is global and outlives the fixture, so it is saved here and put back at
  // the end. The checks in between must not end the test early, or later tests would run with the
  // preset.
  ULONG saved = globalReadOnlyState.applicationWord;
  globalReadOnlyState.applicationWord = 0x425;  // the Marquee preset
  // Going to 3 and back to 2 is deliberate. The setter compares, so setting 2 again directly would
  // raise nothing and the fragment word would keep the value worked out before the preset changed.
  KelSetSrcBlend(fb, 3);
  KelSetSrcBlend(fb, 2);
  KelOglRealizeState(fb);
  EXPECT_EQ(priv.fragmentWord, 1u << 28);
  globalReadOnlyState.applicationWord = saved;
}

// Realizing everything on an untouched object writes the initial state to the record, so these
// values document the defaults: size 1 with filter code 5, and all colour channels writable.
TEST_F(FrameBufferObjectTest, RealizeAllOnTheMainPlanes) {
  KelOglRealizeAll(fb);
  EXPECT_EQ(priv.driverRequest & FB_D3_OVERLAY_LOC, 0u);
  EXPECT_EQ(priv.pendingGroups[0] & SSR_P13_REALIZE_ALL, SSR_P13_REALIZE_ALL);
  EXPECT_EQ(priv.mainUpdateLocation, KEL_MAIN_LOCATION_INITIAL);
  EXPECT_EQ(priv.sizeWord, 0x20805u);
  EXPECT_EQ(priv.ancillaryWriteMask, 0x0FFF0FFFu);  // depth writes on, stencil test off
  EXPECT_EQ(priv.stencilFuncOps, 0x33300000u);
  EXPECT_EQ(priv.colorWriteMask, 0xFFFFFFFFu);
}

// Plane layout and pixel depth are fixed when the object is created, so each row builds its own
// records, class and object. With depth code 1 each channel keeps four bits: alpha 0xF shifted by
// 12 and red 0xF shifted by 4 make 0xF0F0.
TEST(FrameBufferObjectPacking, ColourPackingByPixelDepthAndPlanes) {
  sim::Machine m{sim::Machine::Defaults()};
  struct Row {
    bool ancillary;
    ULONG depthCode;
    ULONG expect;  // KelPackColorAGRB(255, 0, 255, 0)
  };
  const Row rows[] = {
      {false, 0, 0x0000FF00},  // red in bits 8-15, alpha dropped
      {true, 0, 0xFF00FF00},
      {true, 1, 0xF0F0},  // four bits a channel: alpha 12, red 4
  };
  for (const auto& r : rows) {
    FbFixture::Records rec;
    FrameBufferClass* cls = KelBoot3DFrameBuffer();
    FrameBufferObject* fb =
        KelCreateContextFrameBuffer(cls, rec.reply(r.ancillary, r.depthCode), REG_BASE, &rec.priv, 0);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(KelPackColorAGRB(fb, 255, 0, 255, 0), r.expect) << r.ancillary << r.depthCode;
    _DestroyFBogl(fb);
    KelFreeFrameBufferClass(cls);
  }
}
