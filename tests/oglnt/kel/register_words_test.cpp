// The register words a frame-buffer object realises and the state packets a
// load writes, word for word. Every expected word is worked out by hand from
// the object's initial values and the setters' arguments; the comments show
// the sums.
#include <iterator>
#include <limits>
#include <vector>

#include "fb_fixture.h"
#include "oglnt/settings.h"

using namespace kelt;

namespace {

// The fixture's object after a context switch has realised everything and a
// submission has handed it to the display driver, with the words the display
// driver owns holding marks of their own.
class RegisterWordsTest : public FbFixture {
 protected:
  void SetUp() override {
    FbFixture::SetUp();
    priv.controlWord = 0x0000A123;
    priv.zConstantField = 0x5;
    priv.word99 = 0x99, priv.word100 = 0x100, priv.word103 = 0x103;
    priv.word113 = 0x113, priv.word117 = 0x117, priv.word119 = 0x119, priv.word120 = 0x120;
    KelOglRealizeAll(fb);
    settle();
  }
  static void expectWords(const std::vector<ULONG>& words, const std::vector<ULONG>& expect) {
    ASSERT_EQ(words.size(), expect.size());
    for (size_t k = 0; k < expect.size(); ++k)
      EXPECT_EQ(words[k], expect[k]) << "word " << k << std::hex << " " << words[k];
  }
};

// R = 0x10000, B = 0x20000, bank A offset 0 with select 0x1000, bank B
// offset 0x100 with select 0x2000 (the fixture's reply).
TEST_F(RegisterWordsTest, AFullLoadIsSixtyNineWordsInPacketOrder) {
  KelOglSetColorMasks(fb, 1, 0, 1, 1);  // packet 1
  KelSetDepthTestEnable(fb, 1);         // packet 2
  KelSetDepthTest(fb, 3);
  const LONG scissor[4] = {8, 4, 100, 50};
  KelSetScissorRect(fb, scissor);  // packet 4 (the scissor is enabled at creation)
  const ULONG mips[3] = {0x100, 0x200, 0x300};
  KelSetMipMapBaseLevels(fb, mips, 3);  // packet 5
  KelSetAlphaEnable(fb, 1);             // packet 6
  KelSetAlphaTest(fb, 4);
  KelSetAlphaRef(fb, 0.5f);
  ASSERT_EQ(MayILoad(fb, 0), KEL_LOAD_NOW);
  const std::vector<ULONG> words = load();
  const std::vector<ULONG> expect = {
      // Packet 1: the control word with bank A selected, (0xA123 & 0xFFFF0FFF) | 0x1000 | 0x04000000 ...
      0x10600,
      0xFE000001,
      0x04001123,
      // ... then the ten bank-A words: colour mask red 0xFF00 | blue 0xFF | alpha 0xFF000000, overlay colour
      // word 0, 99, 100, raster op copy, plane select ((2 << 2) | 2) << 24, 103, 0, blend words 0 and 0.
      0x20000,
      0x0000000A,
      0xFF00FFFF,
      0,
      0x99,
      0x100,
      0x03030303,
      0x0A000000,
      0x103,
      0,
      0,
      0,
      // Packet 2: bank B selected, (0xA123 & 0xFFFF0FFF) | 0x2000 | 0x04000000 ...
      0x10600,
      0xFE000001,
      0x04002123,
      // ... then twelve bank-B words: ancillary mask 0x0FFF0FFF (depth writes on, stencil test off in
      // write mode 2), Z constant 5 << 12, 113, depth-test mask 0x0FFF0FFF, overlay raster op copy,
      // depth mode 0x0A000000 | 0x200 | function 3, 117, 0, 119, 120, stencil off: 0 and 0x33300000.
      0x20100,
      0x0000000C,
      0x0FFF0FFF,
      0x00005000,
      0x113,
      0x0FFF0FFF,
      0x03030303,
      0x0A000203,
      0x117,
      0,
      0x119,
      0x120,
      0,
      0x33300000,
      // Packet 3: the control word again.
      0x10600,
      0xFE000001,
      0x0000A123,
      // Packet 4: right 100 x 16, bottom 50 x 16, left 8 x 16, top 4 x 16, mode word 0,
      // size ((2 x 32) | 1) x 2048 | 5.
      0x10700,
      0x00000006,
      1600,
      800,
      128,
      64,
      0,
      0x20805,
      // Packet 5: twelve mip words and the first stipple row (all ones).
      0x10500,
      0x0000000D,
      0x100,
      0x200,
      0x300,
      0,
      0,
      0,
      0,
      0,
      0,
      0,
      0,
      0,
      0xFFFFFFFF,
      // Packet 6: texture mode (dither only) 0x10000000, border colour 0 (an 8-bit format, red 0),
      // fragment 0x10000000 | alpha reference (128 << 16) | function 4, 0, fog colour 0, 0, line stipple 0, 0,
      // environment colour 0.
      0x105C0,
      0x00000009,
      0x10000000,
      0,
      0x10800004,
      0,
      0,
      0,
      0,
      0,
      0,
  };
  ASSERT_EQ(expect.size(), 69u);
  expectWords(words, expect);
  EXPECT_EQ(loaded[0], 0x10000u | 0x7u | 0x10u | 0x080045C0u);
  EXPECT_EQ(loaded[1], 0x1u);
  EXPECT_EQ(loaded[2], 0x880u);
  EXPECT_EQ(priv.pendingGroups[0] | priv.pendingGroups[1] | priv.pendingGroups[2], 0u);
  EXPECT_EQ(driver.packet3LoadCount, 1u);
}

TEST_F(RegisterWordsTest, TheLastPacketPointerNamesTheStartOfPacketSix) {
  KelOglSetColorMasks(fb, 1, 0, 1, 1);
  KelSetAlphaTest(fb, 4);
  KelOglRealizeState(fb);
  ULONG* w = dma.data();
  ULONG_PTR driverPos = 0x1000;
  ULONG* last = nullptr;
  LoadState(fb, loaded, &w, &driverPos, &last);
  // Packets 1 (15 words) and 3 (3 words) come first.
  EXPECT_EQ(last, dma.data() + 18);
  EXPECT_EQ(w, dma.data() + 18 + 11);
  EXPECT_EQ(driverPos, 0x1000u + 29 * 4);
}

TEST_F(RegisterWordsTest, PacketFiveAloneOpensTheLoad) {
  const ULONG mips[2] = {0xAAAA, 0xBBBB};
  KelSetMipMapBaseLevels(fb, mips, 2);
  const std::vector<ULONG> words = load();
  expectWords(words, {0x10500, 0xFE00000D, 0xAAAA, 0xBBBB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF});
  EXPECT_EQ(priv.mipBaseLevelCount, 2u);
  EXPECT_EQ(loaded[0], 0x10u);
}

// Each row: the settings SwapCopy and 3DStudioMaxSupport and the main update
// location; the copy bit 0x200 of the depth-mode word is left out only when
// both are on and the board draws into the back buffer.
TEST_F(RegisterWordsTest, TheDepthModeWordKeepsTheCopyBitUnlessSwapCopyDrawsTheBack) {
  struct Row {
    ULONG swapCopy, studioMax, location, expect;
  };
  const Row rows[] = {
      {0, 0, 2, 0x0A000200}, {1, 1, 2, 0x0A000200}, {1, 0, 3, 0x0A000200}, {0, 1, 3, 0x0A000200}, {1, 1, 3, 0x0A000000},
  };
  const ULONG savedSwap = bSwapCopy, savedStudio = b3DStudioMaxSupport;
  for (const Row& r : rows) {
    bSwapCopy = r.swapCopy;
    b3DStudioMaxSupport = r.studioMax;
    KelOglSetUpdateLoc(fb, r.location);
    KelOglRealizeAll(fb);
    EXPECT_EQ(priv.depthMode, r.expect) << r.swapCopy << r.studioMax << r.location;
  }
  bSwapCopy = savedSwap;
  b3DStudioMaxSupport = savedStudio;
}

TEST_F(RegisterWordsTest, StencilOnWords) {
  KelSetStencilEnable(fb, 1);
  KelSetStencilMask(fb, 0x1AB);  // only the low 8 bits reach the word
  KelSetStencilValue(fb, 9);
  KelSetStencilTest(fb, 0x2000);
  KelSetStencilUpdate(fb, 0x200000, 0x2000000, 0x20000000, 0x20000000);
  ASSERT_EQ(MayILoad(fb, 0), KEL_LOAD_SUBMIT_FIRST) << "stencil goes with a submission";
  KelOglRealizeState(fb);
  EXPECT_EQ(priv.stencilEnable, 1u);
  EXPECT_EQ(priv.stencilMask, 0xFAB00000u);  // 0xF0000000 | (0xAB << 20)
  EXPECT_EQ(priv.stencilRef, 9u);
  EXPECT_EQ(priv.stencilFuncOps, 0x22202000u);  // 0x2000 | 0x200000 | 0x2000000 | 0x20000000
  // Write mode 2 with the test on: the stencil write mask word (0xF0000000 at
  // creation) joins the depth bits.
  EXPECT_EQ(priv.ancillaryWriteMask, 0xFFFF0FFFu);  // 0xF0000000 | 0x0FFF0FFF
  EXPECT_EQ(priv.pendingGroups[0] & 0x10000u, 0x10000u);
  // Off again: the words of a disabled test.
  KelSetStencilEnable(fb, 0);
  KelOglRealizeState(fb);
  EXPECT_EQ(priv.stencilMask, 0u);
  EXPECT_EQ(priv.stencilFuncOps, 0x33300000u);
  EXPECT_EQ(priv.ancillaryWriteMask, 0x0FFF0FFFu);
}

TEST_F(RegisterWordsTest, TheZConstantWordSplitsTheDepthAroundTheDriversField) {
  KelOglSetZConst(fb, 1, 0xABCDEF);
  KelOglRealizeState(fb);
  // (0xABC000 << 4) | (5 << 12) | 0xDEF
  EXPECT_EQ(priv.zConstant, 0x0ABC5DEFu);
  EXPECT_EQ(priv.overlayRasterOp, 0x63636363u) << "the Z constant forces the overlay raster op";
  EXPECT_EQ(priv.depthMode, 0x0A010200u) << "plane select, Z-constant bit, copy bit";
  // An overlay configured without an index mask: the overlay colour takes the top bits.
  priv.overlayConfig0 = 1;
  priv.overlayConfig1 = 0;
  KelSetOverlayColor(fb, 7);
  KelOglSetZConst(fb, 1, 0x000123);
  KelOglRealizeState(fb);
  EXPECT_EQ(priv.overlayColor, 7u);
  EXPECT_EQ(priv.zConstant, 0x70005123u);  // (7 << 28) | (5 << 12) | 0x123
}

TEST_F(RegisterWordsTest, TheOverlayRasterOpFollowsTheOverlaysOwnRasterOp) {
  KelSetUpdateLayer(fb, 0);  // draw into the overlay plane; word 35 is 0
  KelOglSetRasterOp(fb, 0x06060606);
  KelOglRealizeState(fb);
  EXPECT_EQ(priv.overlayRasterOp, 0x03030303u) << "not enabled yet: copy";
  EXPECT_EQ(priv.rasterOp, 0x03030303u) << "the main planes' raster op is untouched";
  KelOglSetRasterOpEnable(fb, 1);
  KelOglRealizeState(fb);
  EXPECT_EQ(priv.overlayRasterOp, 0x06060606u);
}

// Each row: the overlay configuration words 32 and 35, the ancillary planes,
// and the plane-select and overlay colour words the constant source realises.
TEST(RegisterWordsPlanes, ThePlaneSelectWordNamesTheOverlayAndTheMissingAncillaryPlanes) {
  struct Row {
    const char* what;
    ULONG config32, config35;
    bool ancillary;
    ULONG planeSelect, overlayColorWord;
  };
  const Row rows[] = {
      {"main planes with ancillary planes", 0, 0, true, 0x0A000000, 0},
      {"an overlay with its index mask", 1, 1, true, 0x0A010000, 0x07000000},
      {"an overlay without index mask", 1, 0, true, 0x0A000000, 0},
      {"no ancillary planes", 0, 0, false, 0x0A000200, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    sim::Machine m{sim::Machine::Defaults()};
    FbFixture::Records rec;
    rec.priv.overlayConfig0 = r.config32;
    rec.priv.overlayConfig1 = r.config35;
    FrameBufferClass* cls = KelBoot3DFrameBuffer();
    FrameBufferObject* fb = KelCreateContextFrameBuffer(cls, rec.reply(r.ancillary), REG_BASE, &rec.priv, 0);
    ASSERT_NE(fb, nullptr);
    KelSetOverlayColor(fb, 7);
    KelOglEnableConstSrc(fb, 0);  // on at creation: a change
    EXPECT_EQ(fb->fbDirtyFlags[1] & 0x504u, 0x504u);
    KelOglRealizeState(fb);
    EXPECT_EQ(rec.priv.planeSelect, r.planeSelect);
    EXPECT_EQ(rec.priv.overlayColorWord, r.overlayColorWord);
    _DestroyFBogl(fb);
    KelFreeFrameBufferClass(cls);
  }
}

}  // namespace

// Colours and sizes that GL stores without clamping (the environment colour),
// or that reach the object unclamped (a NaN clear or fog colour, a huge point
// size), still make defined words: a value no 32-bit integer holds becomes
// the lowest integer, as the processor's conversion gives it. Its low 31 bits
// are zero, so a field shifted up by it is 0. Ordinary values keep their
// truncated fields.
TEST_F(RegisterWordsTest, ValuesBeyondAnIntegerMakeDefinedWords) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float huge = 1e30f;
  // Fog colour on the 0-255 scale: red 200 << 22, green 100 << 12, blue 3 << 2.
  KelSetFogColor(fb, 200.0f, 3.0f, 100.0f, 0.0f);
  KelOglRealizeAll(fb);
  EXPECT_EQ(priv.fogColor, (200u << 22) | (100u << 12) | (3u << 2));
  KelSetFogColor(fb, nan, huge, -huge, 0.0f);
  KelOglRealizeAll(fb);
  EXPECT_EQ(priv.fogColor, 0u);
  // Environment colour: trunc(0.5 x 255) = 127 in the red field; green is
  // beyond and shifted out; blue is beyond and unshifted, so the word holds
  // the lowest integer's one bit.
  KelSetTexEnvColor(fb, 0.0f, 0.5f, nan, huge);
  KelOglRealizeAll(fb);
  EXPECT_EQ(priv.texEnvColor, (127u << 16) | static_cast<ULONG>(std::numeric_limits<LONG>::min()));
  // Size word: (high field 2 x 32 | size) x 2048 | filter width 5. A size
  // beyond an integer puts the lowest integer's one bit in the size field,
  // and the multiply by 2048 carries it out of the word.
  KelSetPointSize(fb, 3.0f, 0);
  KelOglRealizeAll(fb);
  EXPECT_EQ(priv.sizeWord, ((64u | 3u) * 2048u) | 5u);
  KelSetPointSize(fb, huge, 0);
  KelOglRealizeAll(fb);
  EXPECT_EQ(priv.sizeWord, (64u * 2048u) | 5u);
}
