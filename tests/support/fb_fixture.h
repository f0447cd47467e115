// A frame-buffer object built from a hand-made creation reply, with its two
// SharedStateRecords, and a scratch DMA area to load state packets into.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"
#include "oglnt/kel/frame_buffer_object.h"

namespace kelt {

// Each test starts with a frame-buffer object built over two records that hold the same register
// base, bank base and drawable size. The reply names the driver record, while the private record
// is passed to the creation call separately, so a test can change either one and watch the other.
// From there a test dirties state, then calls settle() to reach a quiet starting point or load()
// to get the packet words.
constexpr ULONG REG_BASE = 0x00010000;
constexpr ULONG BANK_BASE = 0x00020000;
constexpr ULONG BANK_A_OFFSET = 0x000;
constexpr ULONG BANK_B_OFFSET = 0x100;
constexpr ULONG BANK_A_SELECT = 0x1000;
constexpr ULONG BANK_B_SELECT = 0x2000;
constexpr LONG WIDTH = 320, HEIGHT = 200;

class FbFixture : public ::testing::Test {
 public:
  // The two records and a creation reply naming them.
  struct Records {
    SharedStateRecord priv{};
    SharedStateRecord driver{};
    CreateContextReply reply(bool ancillary = true, ULONG depthCode = 0);
  };

 protected:
  // Members are initialised in declaration order, so the machine exists before cls is made and rec
  // before the references into it.
  sim::Machine m{sim::Machine::Defaults()};
  Records rec;
  SharedStateRecord& priv = rec.priv;
  SharedStateRecord& driver = rec.driver;
  FrameBufferClass* cls = KelBoot3DFrameBuffer();
  FrameBufferObject* fb = nullptr;
  // Kept between calls, so a second load() in one test passes on what the first left here.
  ULONG loaded[3] = {};
  // The fill value makes words that no load has written easy to recognise.
  std::vector<ULONG> dma = std::vector<ULONG>(256, 0xDEADBEEF);

  CreateContextReply reply(bool ancillary = true, ULONG depthCode = 0) { return rec.reply(ancillary, depthCode); }
  void build(bool ancillary = true, ULONG depthCode = 0) {
    // Both records are filled before the object is created from them.
    for (SharedStateRecord* s : {&priv, &driver}) {
      s->contextRegisterBase = REG_BASE;
      s->ancillaryBankBase = BANK_BASE;
      s->drawableRight = WIDTH;
      s->drawableBottom = HEIGHT;
      s->scissorRightLimit = 1280;
    }
    fb = KelCreateContextFrameBuffer(cls, reply(ancillary, depthCode), REG_BASE, &priv, 0);
    ASSERT_NE(fb, nullptr);
  }
  void SetUp() override { build(); }
  void TearDown() override {
    // The object goes before the class it was created from.
    _DestroyFBogl(fb);
    KelFreeFrameBufferClass(cls);
  }
  // As a submission leaves it: everything realised and handed over.
  void settle() {
    // Realising comes first, so that requests it may raise in priv are cleared as well.
    KelOglRealizeState(fb);
    priv.pendingGroups[0] = priv.pendingGroups[1] = priv.pendingGroups[2] = 0;
    priv.driverRequest = 0;
    priv.clearRequest = 0;
  }
  // Zero only when all four flag words are zero.
  ULONG dirtyOr() const {
    return fb->fbDirtyFlags[0] | fb->fbDirtyFlags[1] | fb->fbDirtyFlags[2] | fb->fbDirtyFlags[3];
  }
  // Realises and loads; returns the words written.
  std::vector<ULONG> load() {
    KelOglRealizeState(fb);
    ULONG* w = dma.data();
    ULONG_PTR driverPos = 0x1000;
    ULONG* last = nullptr;
    LoadState(fb, loaded, &w, &driverPos, &last);
    // The driver's position must advance by four bytes per word written: 5 words take it from
    // 0x1000 to 0x1014.
    EXPECT_EQ(driverPos - 0x1000, static_cast<ULONG_PTR>(w - dma.data()) * 4);
    return std::vector<ULONG>(dma.data(), w);
  }
};

inline CreateContextReply FbFixture::Records::reply(bool ancillary, ULONG depthCode) {
  CreateContextReply r{};
  r.registerBase = REG_BASE;
  r.fbParams.width = WIDTH;
  r.fbParams.height = HEIGHT;
  r.fbParams.overlayBuffer.location = FB_LOCATION_OVERLAY;
  r.fbParams.mainBuffer.location = FB_LOCATION_MAIN;
  r.fbParams.mainBuffer.pixelFormat = depthCode;
  r.fbParams.seed.bankAOffset = BANK_A_OFFSET;
  r.fbParams.seed.bankBOffset = BANK_B_OFFSET;
  r.fbParams.seed.bankASelect = BANK_A_SELECT;
  r.fbParams.seed.bankBSelect = BANK_B_SELECT;
  r.fbParams.seed.ancillaryPlanes = ancillary ? 1 : 0;
  r.fbParams.seed.ancillaryWriteMode = ANCILLARY_MODE_STENCIL;
  r.windowLeft = 0, r.windowTop = 0, r.windowRight = WIDTH, r.windowBottom = HEIGHT;
  // Points into this Records, which must therefore outlive the reply.
  r.sharedState = &driver;
  return r;
}

}  // namespace kelt
