// The frame-buffer object: creation, slots, setters that compare, the state
// packets of a load and the clear request.
#include <functional>

#include "fb_fixture.h"
#include "kernel32/kernel32_state.h"
#include "oglnt/zira/global_read_only_state.h"

using namespace kelt;

using FrameBufferObjectTest = FbFixture;

TEST_F(FrameBufferObjectTest, FreshObjectHasInitialDirtyWordAndNoFlushDue) {
  EXPECT_EQ(fb->type, FB_TYPE_OPENGL);
  EXPECT_EQ(fb->fbDirtyFlags[0], 0x10184u);
  EXPECT_EQ(fb->fbDirtyFlags[1] | fb->fbDirtyFlags[2] | fb->fbDirtyFlags[3], 0u);
  EXPECT_EQ(KelGetFlushNecessary(fb, 0), 0u);
  EXPECT_EQ(fb->mainPlane, 1u);
  EXPECT_EQ(fb->procs[57], reinterpret_cast<FbProc>(&KelSetDepthTest));
  EXPECT_EQ(fb->procs[75], reinterpret_cast<FbProc>(&KelOglClear));
  EXPECT_EQ(fb->procs[4], nullptr);
  EXPECT_EQ(KelExtensions(fb)->procs[19], reinterpret_cast<FbProc>(&KelGetFlushNecessary));
  EXPECT_EQ(KelExtensions(fb)->procs[0], nullptr);
  EXPECT_EQ(fb->extensionTable[fb->extensionCount], fb);  // the table ends pointing back at the object
  EXPECT_EQ(GetExtensionIndex(cls, "anything"), -1);
}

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
    KelOglRealizeState(fb);
    r.call(fb);
    EXPECT_EQ(dirtyOr(), 0u) << r.what;
  }
  // These store and mark on every call.
  KelSetScissorRect(fb, rect);
  KelOglRealizeState(fb);
  KelSetScissorRect(fb, rect);
  EXPECT_EQ(fb->fbDirtyFlags[0], FB_D0_SCISSOR);
}

TEST_F(FrameBufferObjectTest, SetterEncodings) {
  KelSetAlphaRef(fb, 1.0f);
  EXPECT_EQ(fb->alphaRef, 0xFF0000u);
  KelSetAlphaRef(fb, 0.5f);
  EXPECT_EQ(fb->alphaRef, 0x800000u);
  KelSetStencilWriteMask(fb, 0xF);
  EXPECT_EQ(fb->stencilWriteMask, 0xF0000000u);
  KelSetPointSize(fb, 2.5f, 1);
  EXPECT_EQ(driver.sizeWord, 0x21005u);
  EXPECT_EQ(driver.pendingGroups[0] & FB_D0_SIZE, FB_D0_SIZE);
  EXPECT_EQ(KelPackColorAGRB(fb, 255, 0, 255, 0), 0xFF00FF00u);  // alpha planes present
}

TEST_F(FrameBufferObjectTest, AlphaTestLoadsPacketSixAlone) {
  settle();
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
  EXPECT_EQ(words[2], priv.textureMode);
  EXPECT_EQ(words[4], 0x10000000u | 0x800000u | 0x4u);  // no blend, alpha reference and function
  EXPECT_EQ(words[5], 0u);
  EXPECT_EQ(words[7], 0u);
  EXPECT_EQ(words[9], 0u);
  EXPECT_EQ(loaded[0], 0x080045C0u);
  EXPECT_EQ(priv.pendingGroups[0], 0u);
  EXPECT_EQ(priv.loadMark, SSR_LOAD_MARK);
}

TEST_F(FrameBufferObjectTest, ColourMaskLoadIsBankAThenControl) {
  settle();
  priv.controlWord = 0x0000A123;
  KelOglSetColorMasks(fb, 1, 0, 1, 1);
  auto words = load();
  ASSERT_EQ(words.size(), 18u);
  const ULONG expect[] = {REG_BASE + 0x600, 0xFE000001, (0x0000A123u & ~0xF000u) | BANK_A_SELECT | 0x04000000u,
                          BANK_BASE + BANK_A_OFFSET, 0x0000000A, 0xFF000000u | 0xFF00u | 0xFFu};
  for (size_t k = 0; k < std::size(expect); ++k) EXPECT_EQ(words[k], expect[k]) << k;
  EXPECT_EQ(words[15], REG_BASE + 0x600);
  EXPECT_EQ(words[16], 0xFE000001u);
  EXPECT_EQ(words[17], 0x0000A123u);
  EXPECT_EQ(driver.packet3LoadCount, 1u);
  EXPECT_EQ(loaded[1], FB_D1_COLOR_MASK);
}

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
  EXPECT_EQ(priv.scissorRight, 1280u * 16);
}

TEST_F(FrameBufferObjectTest, StencilAndStippleAskForASubmission) {
  settle();
  KelSetStencilTest(fb, 0x2000);
  EXPECT_EQ(MayILoad(fb, 0), KEL_LOAD_SUBMIT_FIRST);
  settle();
  ULONG rows[32] = {};
  KelSetPolyStipple(fb, rows);
  EXPECT_EQ(MayILoad(fb, 0), KEL_LOAD_SUBMIT_FIRST);
}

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
  EXPECT_EQ(priv.driverRequest, 0xF7FFFFFFu);
  EXPECT_EQ(MayILoad(fb, 0), KEL_LOAD_SUBMIT_FIRST);
}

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
  for (uint32_t nth = 1;; ++nth) {
    size_t before = k32.liveBlocks();
    k32.failNth(sim::Kernel32State::Op::Allocation, nth);
    FrameBufferClass* cls = KelBoot3DFrameBuffer();
    FrameBufferObject* fb = cls ? KelCreateContextFrameBuffer(cls, rec.reply(), REG_BASE, &rec.priv, 0) : nullptr;
    k32.failNth(sim::Kernel32State::Op::Allocation, 0);
    bool built = fb != nullptr;
    _DestroyFBogl(fb);
    KelFreeFrameBufferClass(cls);
    EXPECT_EQ(k32.liveBlocks(), before) << nth;
    if (built) {
      EXPECT_EQ(nth, 4u);  // the class, its name table and the object: all three failed in turn first
      break;
    }
  }
}

TEST_F(FrameBufferObjectTest, BorderColourFollowsTheTexelFormat) {
  struct Row {
    ULONG format;
    float a, r, g, b;
    ULONG expect;
  };
  const Row rows[] = {
      {0x0C000000, 1, 1, 0.5f, 0, 0xFFFF7F00},           // class 3: A R G B bytes
      {0x0A000000, 1, 1, 0.5f, 0, 0xFBE0},               // class 2, sub-format 2: 5-6-5 (127.5 truncates)
      {0x09000000, 1, 1, 0.5f, 0, 0xFF70},               // class 2, sub-format 1: 4-4-4-4
      {0x08000000, 0.5f, 1, 0, 0, (127u << 8) | 255u},   // class 2, sub-format 0: A R
      {0x00000000, 0.5f, 1, 0, 0, 255u},                 // class 0, sub-format 0: R
      {0x02000000, 0.5f, 1, 0, 0, 127u},                 // class 0, sub-format 2: A
  };
  for (const auto& r : rows) {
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
  ULONG saved = globalReadOnlyState.applicationWord;
  globalReadOnlyState.applicationWord = 0x425;  // the Marquee preset
  KelSetSrcBlend(fb, 3);
  KelSetSrcBlend(fb, 2);
  KelOglRealizeState(fb);
  EXPECT_EQ(priv.fragmentWord, 1u << 28);
  globalReadOnlyState.applicationWord = saved;
}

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
      {true, 1, 0xF0F0},       // four bits a channel: alpha 12, red 4
  };
  for (const auto& r : rows) {
    FbFixture::Records rec;
    FrameBufferClass* cls = KelBoot3DFrameBuffer();
    FrameBufferObject* fb = KelCreateContextFrameBuffer(cls, rec.reply(r.ancillary, r.depthCode), REG_BASE, &rec.priv, 0);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(KelPackColorAGRB(fb, 255, 0, 255, 0), r.expect) << r.ancillary << r.depthCode;
    _DestroyFBogl(fb);
    KelFreeFrameBufferClass(cls);
  }
}
