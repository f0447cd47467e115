// A thread's DMA buffer pair against the display driver: submissions, the
// continuation flag, the window answer, and state and clears reaching the
// board in command order.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "displaydrv/display_driver.h"
#include "escape_context.h"
#include "gdi32/gdi32.h"
#include "kernel32/teb.h"
#include "machine/machine.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/thread_records.h"
#include "oglnt/zira/dma_ping_pong.h"
#include "user32/user32.h"
#include "user32/window_system.h"

namespace {

constexpr ULONG READ_FRONT = 2, READ_DEPTH = 4, READ_STENCIL = 16;

class DmaPingPongTest : public ::testing::Test, protected zt::EscapeContext {
 protected:
  sim::Machine m{sim::Machine::Defaults()};
  sim::WindowSystem& windows = m.part<sim::WindowSystem>();
  sim::DisplayDriver& driver = m.part<sim::DisplayDriver>();
  ThreadRecord record{};
  DmaWindow window{};
  ULONG changeFlags = 0, changeFlags2 = 0, flagWord3 = 0, loaded[3] = {};
  DmaContextLink link{};
  struct Seen {
    int calls = 0;
    LONG left = 0, top = 0, width = 0, height = 0;
  } seen;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(create(windows));
    record.currentDc = dc;
    TebSetGlSlot(&record);
    DmaBufferDescriptor d{};
    ASSERT_NO_FATAL_FAILURE(getDmaBuffers(d));
    __CW_InitPPBuffersTS(&window, &d, 1);
    link = DmaContextLink{
        fb, &priv, reply.sharedState, &changeFlags, &changeFlags2, &flagWord3, loaded, &registerBase, 0, 0,
        dc, &seen, nullptr,           nullptr};
    link.windowChanged = [](void* o, LONG l, LONG t, LONG w, LONG h) {
      auto* s = static_cast<Seen*>(o);
      s->calls++, s->left = l, s->top = t, s->width = w, s->height = h;
    };
    // The bind realises everything; the first flush carries it to the driver.
    KelOglRealizeAll(fb);
  }
  void TearDown() override {
    destroy();
    TebSetGlSlot(nullptr);
  }

  void writeVertex(ULONG z) { zt::WriteDepthPacket(window, registerBase, z); }
  std::vector<uint32_t> read(ULONG format, LONG x, LONG y, LONG w, LONG h) {
    auto in = withHeader<ReadRectEscape>(OGLESC_READ_RECT);
    in.sharedState = reply.sharedState;
    in.x = x, in.y = y, in.width = w, in.height = h, in.format = format;
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    EXPECT_EQ(ExtEscape(dc, OPENGL_CMD, sizeof(in), reinterpret_cast<LPCSTR>(&in), static_cast<int>(out.size() * 4),
                        reinterpret_cast<LPSTR>(out.data())),
              1);
    return out;
  }
  size_t errors() const {
    for (const auto& e : driver.log().errors)
      ADD_FAILURE() << sim::displayErrorName(e.error) << " " << e.detail << " at " << e.wordOffset;
    return driver.log().errors.size();
  }
};

TEST_F(DmaPingPongTest, ArmingPlacesMarksAndAnEmptyFlushSendsNothing) {
  ULONG_PTR start = (window.bufferClient[0] & ~ULONG_PTR{31}) + 56;
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(window.W), start);
  EXPECT_EQ(window.submitMark, start + (7 * ULONG_PTR{window.size}) / 8 - 320);
  EXPECT_EQ(window.hardLimit, start + window.size - 832);
  // Realise-all state is pending: the empty buffer is still submitted.
  EXPECT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));  // hands the state to the driver
  size_t sent = driver.log().submissions.size();
  ULONG* before = window.W;
  // The board takes what was pending at the next submission.
  changeFlags |= CHANGE_PENDING_FLUSH;
  EXPECT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  changeFlags = 0;
  before = window.W;
  sent = driver.log().submissions.size();
  EXPECT_FALSE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  EXPECT_EQ(driver.log().submissions.size(), sent);
  EXPECT_EQ(window.W, before);
  EXPECT_EQ(errors(), 0u);
}

TEST_F(DmaPingPongTest, SubmissionLengthCoversExactlyThePackets) {
  writeVertex(5);
  writeVertex(6);
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  const auto& s = driver.log().submissions.back();
  EXPECT_EQ(s.byteLength, 2u * 3 * 4);
  EXPECT_EQ(s.packets, 2u);
  EXPECT_EQ(errors(), 0u);
  EXPECT_EQ(window.current, 1);
}

TEST_F(DmaPingPongTest, MidBufferFlushCarriesTheContinuationFlagAndGoesOnInTheOtherBuffer) {
  ULONG_PTR firstBuffer = window.bufferClient[0];
  writeVertex(1);
  window.flags3 |= CF2_MID_BUFFER_FLUSH;
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_MID_BUFFER));
  EXPECT_EQ(driver.log().submissions.back().continuation, 1u);
  ULONG_PTR w = reinterpret_cast<ULONG_PTR>(window.W);
  EXPECT_TRUE(w >= window.bufferClient[1] && w < window.bufferClient[1] + window.size);
  EXPECT_EQ((w + 4 * window.formatCount[0]) % 32, 8u);  // re-armed to the 32-byte grid
  writeVertex(2);
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  EXPECT_EQ(driver.log().submissions.back().continuation, 0u);
  ULONG_PTR back = reinterpret_cast<ULONG_PTR>(window.W);
  EXPECT_TRUE(back >= firstBuffer && back < firstBuffer + window.size);
  EXPECT_EQ(errors(), 0u);
}

TEST_F(DmaPingPongTest, AWindowMovedOrResizedReachesTheSubmissionsAnswerOnce) {
  windows.moveWindow(hwnd, 30, 40, 80, 60);
  writeVertex(1);
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.left, 30);
  EXPECT_EQ(seen.top, 40);
  EXPECT_EQ(seen.width, 80);
  EXPECT_EQ(seen.height, 60);
  EXPECT_EQ(fb->window.right, 110);
  EXPECT_EQ(changeFlags2 & CHANGE2_WINDOW, CHANGE2_WINDOW);
  EXPECT_EQ(reply.sharedState->windowChange & SSR_WINDOW_CHANGED, 0u);
  EXPECT_EQ(priv.drawableRight, 110);
  writeVertex(2);
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  EXPECT_EQ(seen.calls, 1);
}

TEST_F(DmaPingPongTest, CopyBackKeepsTheDisplayDriversWords) {
  SharedStateRecord& drv = *reply.sharedState;
  drv.packet3LoadCount = 7;
  ULONG bank = drv.ancillaryBankBase;
  ULONG overlay = drv.overlayConfig0;
  priv.packet3LoadCount = 0;
  priv.ancillaryBankBase = 0;
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  EXPECT_EQ(drv.packet3LoadCount, 7u);
  EXPECT_EQ(drv.ancillaryBankBase, bank);
  EXPECT_EQ(drv.overlayConfig0, overlay);
}

TEST_F(DmaPingPongTest, SettersAndTheClearRequestWriteNothingIntoTheBuffer) {
  writeVertex(1);
  ULONG* const W = window.W;
  ULONG* const L = window.L;
  const std::vector<ULONG> before(window.segmentStart, window.segmentStart + 256);
  const size_t sent = driver.log().submissions.size();
  const LONG rect[4] = {1, 2, 30, 40};
  ULONG rows[32] = {};
  KelSetDepthTest(fb, 3);
  KelSetStencilTest(fb, 0x2000);
  KelOglSetColorMasks(fb, 1, 0, 1, 0);
  KelSetBlendEnable(fb, 1);
  KelSetScissorRect(fb, rect);
  KelSetPolyStipple(fb, rows);
  KelOglSetUpdateLoc(fb, 3);
  KelSetPointSize(fb, 2.0f, 1);
  KelSetAntialiasingEnable(fb, 1, 1);
  KelOglSetZConst(fb, 1, 0x10);
  KelSetOverlayColor(fb, 3);
  KelOglClear(fb, 0, 0, KEL_CLEAR_COLOR | KEL_CLEAR_DEPTH);
  EXPECT_EQ(window.W, W);
  EXPECT_EQ(window.L, L);
  EXPECT_EQ(std::vector<ULONG>(window.segmentStart, window.segmentStart + 256), before);
  EXPECT_EQ(driver.log().submissions.size(), sent);
}

TEST_F(DmaPingPongTest, HandOverWritesOnlyTheWordsTheDriverComputes) {
  // The words the display driver writes itself: the window-change bit (2),
  // the drawable rectangle (3-6), its words 7 and 8, the screen size (9, 10),
  // the Z-constant field (11), the count of loads of the control packet (16),
  // the overlay configuration (32, 35), the bank words the packets carry as
  // it left them (99, 100, 103, 113, 117, 119, 120), the register and bank
  // bases (127, 128) and its words 129-134. They hold stale values in the
  // private copy; none of them may reach the display driver's record.
  const int driverOwned[] = {2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  16,  32,  35,  99,
                             100, 103, 113, 117, 119, 120, 127, 128, 129, 130, 131, 132, 133, 134};
  // Register words the OpenGL driver computes (main update location, overlay
  // colour and location, scissor and mode, texture and fragment words,
  // mip levels, stipple rows, bank words, stencil words): the private copy's
  // values go over as they are. (The control word, 50, comes back from the
  // display driver first.)
  std::vector<int> computed = {31, 33,  34,  36,  37,  38,  39,  40,  43,  44,  45,  46,  47,  48, 97,
                               98, 101, 102, 105, 106, 111, 112, 114, 115, 116, 121, 122, 123, 124};
  for (int k = 52; k <= 96; ++k) computed.push_back(k);
  auto* pw = reinterpret_cast<ULONG*>(&priv);
  const auto* dw = reinterpret_cast<const ULONG*>(reply.sharedState);
  auto stale = [](int k) { return 0x5A5A0000u + static_cast<ULONG>(k); };
  auto mark = [](int k) { return 0x3C3C0000u + static_cast<ULONG>(k); };
  KelOglRealizeState(fb);  // nothing dirty from here on but the size
  for (int k : driverOwned) pw[k] = stale(k);
  for (int k : computed) pw[k] = mark(k);
  KelSetPointSize(fb, 3.0f, 0);
  changeFlags |= CHANGE_PENDING_FLUSH;
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  for (int k : driverOwned) EXPECT_NE(dw[k], stale(k)) << "word " << k;
  for (int k : computed) EXPECT_EQ(dw[k], mark(k)) << "word " << k;
  for (int k = 0; k < SSR_WORDS; ++k)
    EXPECT_EQ(ssrWordComputedByDriver(k),
              std::find(std::begin(driverOwned), std::end(driverOwned), k) == std::end(driverOwned))
        << k;
  EXPECT_EQ(reply.sharedState->sizeWord, (2u * 32 + 3) * 2048 + 5);  // a computed word goes over
  for (int k : {3, 4, 5, 6, 9, 10, 11, 129, 130, 131}) EXPECT_EQ(pw[k], dw[k]) << "word " << k << " comes back";
  EXPECT_EQ(errors(), 0u);
}

TEST_F(DmaPingPongTest, StateLoadedInTheStreamReachesTheBoardOnceAndInOrder) {
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));  // hand over the bind's state
  writeVertex(1);
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));  // the board loads it first
  auto base = driver.boardWrites().size();
  KelSetAlphaEnable(fb, 1);
  KelSetAlphaTest(fb, 4);
  warpfProcessPingPongBuffers(window, link, FLUSH_ORDINARY);
  writeVertex(2);
  KelSetAlphaTest(fb, 4);  // unchanged: nothing more
  ASSERT_EQ(MayILoad(fb, 0), KEL_LOAD_NOTHING);
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  auto writes = driver.boardWrites();
  size_t fragmentWrites = 0;
  for (size_t k = base; k < writes.size(); ++k)
    if (writes[k].address == registerBase + 0x5C0 + 8) {
      ++fragmentWrites;
      EXPECT_EQ(writes[k].source, sim::BoardWriteSource::Packet);
      EXPECT_EQ(writes[k].value & 0xF, 4u);
    }
  EXPECT_EQ(fragmentWrites, 1u);
  EXPECT_EQ(driver.boardRegister(registerBase + 0x5C0 + 8).value_or(0) & 0xF, 4u);
  EXPECT_EQ(errors(), 0u);
}

TEST_F(DmaPingPongTest, ClearThenReadBackGivesTheClearValuesInsideTheScissorOnly) {
  sim::WindowSurface* s = driver.mutableSurface(hwnd);
  ASSERT_NE(s, nullptr);
  std::fill(s->front.begin(), s->front.end(), 0x11223344u);
  if (s->hasDepth) std::fill(s->depth.begin(), s->depth.end(), 0x123u);
  if (s->hasStencil) std::fill(s->stencil.begin(), s->stencil.end(), uint8_t{2});
  KelOglSetUpdateLoc(fb, 2);  // draw into the front buffer
  // Columns 4-19 and rows 6-15 of the window at (10, 20): screen pixels, inclusive edges.
  const LONG scissor[4] = {14, 26, 29, 35};
  KelSetScissorRect(fb, scissor);
  KelSetClearColorRGBA(fb, 1, 0, 0, 1);
  KelSetClearDepth(fb, 0.5f);
  KelSetClearStencil(fb, 5);
  KelOglClear(fb, 0, 0, KEL_CLEAR_COLOR | KEL_CLEAR_DEPTH | KEL_CLEAR_STENCIL);
  writeVertex(1);  // geometry given before the clear
  changeFlags |= CHANGE_PENDING_FLUSH;
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  // The request travels to the driver with this submission and is carried
  // out before the packets of the next one.
  EXPECT_EQ(s->front[0], 0x11223344u);
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  RECT wr{10, 20, 74, 68};
  auto color = read(READ_FRONT, wr.left, wr.top + 47, 64, 48);  // rows go up from the bottom row
  auto at = [&](const std::vector<uint32_t>& v, int x, int y) { return v[static_cast<size_t>(47 - y) * 64 + x]; };
  EXPECT_EQ(at(color, 4, 6), 0xFFFF0000u);
  EXPECT_EQ(at(color, 19, 15), 0xFFFF0000u);
  EXPECT_EQ(at(color, 3, 6), 0x11223344u);
  EXPECT_EQ(at(color, 20, 15), 0x11223344u);
  EXPECT_EQ(at(color, 4, 16), 0x11223344u);
  if (s->hasDepth) {
    auto depth = read(READ_DEPTH, wr.left, wr.top + 47, 64, 48);
    EXPECT_EQ(at(depth, 5, 7), 8388607u);
    EXPECT_EQ(at(depth, 0, 0), 0x123u);
  }
  if (s->hasStencil) {
    auto st = read(READ_STENCIL, wr.left, wr.top + 47, 64, 48);
    EXPECT_EQ(at(st, 5, 7) >> BOARD_STENCIL_SHIFT, 5u);
    EXPECT_EQ(at(st, 30, 30) >> BOARD_STENCIL_SHIFT, 2u);
  }
  EXPECT_EQ(errors(), 0u);
}

TEST_F(DmaPingPongTest, ClearHonoursTheColourAndStencilWriteMasks) {
  struct Row {
    const char* what;
    ULONG red, green, blue, alpha;  // colour write enables
    ULONG stencilTest, stencilWriteMask;
    uint32_t color;   // 0x11223344 old, 0xFFFF0000 cleared: alpha, red, green, blue bytes
    uint8_t stencil;  // 2 old, 5 cleared
  };
  const Row rows[] = {
      {"red and blue only", 1, 0, 1, 0, 0, 0xF, 0x11FF3300, 5},
      {"green and alpha only", 0, 1, 0, 1, 0, 0xF, 0xFF220044, 5},
      {"no colour channel", 0, 0, 0, 0, 0, 0xF, 0x11223344, 5},
      {"stencil planes 0 and 1", 1, 1, 1, 1, 1, 0x3, 0xFFFF0000, 1},
      {"stencil planes 2 and 3", 1, 1, 1, 1, 1, 0xC, 0xFFFF0000, 6},
      {"no stencil plane", 1, 1, 1, 1, 1, 0x0, 0xFFFF0000, 2},
  };
  sim::WindowSurface* s = driver.mutableSurface(hwnd);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->hasStencil);
  KelOglSetUpdateLoc(fb, 2);
  KelSetClearColorRGBA(fb, 1, 0, 0, 1);
  KelSetClearStencil(fb, 5);
  for (const Row& r : rows) {
    std::fill(s->front.begin(), s->front.end(), 0x11223344u);
    std::fill(s->stencil.begin(), s->stencil.end(), uint8_t{2});
    KelOglSetColorMasks(fb, r.red, r.green, r.blue, r.alpha);
    KelSetStencilWriteMask(fb, r.stencilWriteMask);
    KelSetStencilEnable(fb, r.stencilTest);
    KelOglClear(fb, 0, 0, KEL_CLEAR_COLOR | KEL_CLEAR_STENCIL);
    changeFlags |= CHANGE_PENDING_FLUSH;
    ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY)) << r.what;
    ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY)) << r.what;
    auto color = read(READ_FRONT, 10, 20 + 47, 64, 48);
    auto stencil = read(READ_STENCIL, 10, 20 + 47, 64, 48);
    EXPECT_EQ(color[47 * 64 + 3], r.color) << r.what;
    EXPECT_EQ(stencil[47 * 64 + 3] >> BOARD_STENCIL_SHIFT, r.stencil) << r.what;
  }
  EXPECT_EQ(errors(), 0u);
}

TEST_F(DmaPingPongTest, ANewRegisterBaseReachesTheContextThePacketsAndItsHolders) {
  struct Rebuilt {
    int calls = 0;
    ULONG base = 0;
  };
  static Rebuilt rebuilt;
  rebuilt = {};
  link.registerBaseChanged = [](void*, ULONG base) { rebuilt.calls++, rebuilt.base = base; };
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  SharedStateRecord& drv = *reply.sharedState;
  ULONG moved = registerBase + 0x1000;
  drv.registerBaseMobility = 2;
  drv.contextRegisterBase = moved;
  windows.moveWindow(hwnd, 12, 22, 64, 48);
  changeFlags |= CHANGE_PENDING_FLUSH;  // the answer comes with an empty submission
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  EXPECT_EQ(registerBase, moved);
  EXPECT_EQ(priv.contextRegisterBase, moved);
  EXPECT_EQ(rebuilt.calls, 1);
  EXPECT_EQ(rebuilt.base, moved);
  KelSetAlphaTest(fb, 3);
  warpfProcessPingPongBuffers(window, link, FLUSH_ORDINARY);
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  EXPECT_TRUE(driver.boardRegister(moved + 0x5C0 + 8).has_value());
  EXPECT_EQ(errors(), 0u);
}

TEST_F(DmaPingPongTest, AClearWithNothingWrittenSendsAZeroLengthSegment) {
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  ASSERT_FALSE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  KelOglClear(fb, 0, 0, KEL_CLEAR_DEPTH);
  ULONG* w = window.W;
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  EXPECT_EQ(w[2], DMA_EMPTY_SEGMENT_HEADER);
  EXPECT_EQ(driver.log().submissions.back().byteLength, 0u);
  EXPECT_NE(reply.sharedState->clearRequest, 0u);  // handed over for the next submission
  EXPECT_EQ(errors(), 0u);
}

TEST_F(DmaPingPongTest, AFailedSubmissionStillSwitchesBuffers) {
  driver.failSubFunction(OGLESC_SUBMIT_DMA, 1);
  writeVertex(1);
  size_t sent = driver.log().submissions.size();
  EXPECT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  EXPECT_EQ(driver.log().submissions.size(), sent);  // the driver did nothing
  EXPECT_EQ(window.current, 1);
}

TEST_F(DmaPingPongTest, StateLoadRoomIsHalfTheDistanceToTheSubmitMark) {
  ASSERT_EQ(window.size, 65536u);
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  // Just past the room: the load becomes a submission.
  ULONG room = 28512;
  window.W = window.segmentStart + 3 * (room / 12 + 1);  // whole depth-only packets, just past the room
  window.L = window.W - 2;
  // Fill the gap with depth-only vertex packets so the stream stays well formed.
  for (ULONG* p = window.segmentStart; p < window.W; p += 3) {
    p[-1] = registerBase + 0x200 + 14 * 4;
    p[0] = dmaPacketHeader(DMA_PACKET_VERTEX, 1);
    p[1] = 0;
  }
  size_t sent = driver.log().submissions.size();
  KelSetAlphaTest(fb, 5);
  warpfProcessPingPongBuffers(window, link, FLUSH_ORDINARY);
  EXPECT_EQ(driver.log().submissions.size(), sent + 1);
  EXPECT_EQ(changeFlags & CHANGE_PENDING_FLUSH, CHANGE_PENDING_FLUSH);
  EXPECT_EQ(errors(), 0u);
}

// A 65,536-byte buffer: the submit mark lies 7 x 65,536 / 8 - 320 = 57,024
// bytes and the hard limit 65,536 - 832 = 64,704 bytes after the start, which
// is 56 bytes into the buffer when the buffer starts on a 32-byte boundary;
// re-arming after a submission keeps the same distances from the new start.
TEST_F(DmaPingPongTest, TheMarksOfASixtyFourKilobyteBuffer) {
  ASSERT_EQ(window.size, 65536u);
  for (int buffer = 0; buffer < 2; ++buffer) {
    SCOPED_TRACE(buffer);
    const ULONG_PTR start = reinterpret_cast<ULONG_PTR>(window.segmentStart);
    if (buffer == 0) {
      ASSERT_EQ(window.bufferClient[0] % 32, 0u);
      EXPECT_EQ(start, window.bufferClient[0] + 56);
    }
    EXPECT_EQ(window.submitMark - start, 57024u);
    EXPECT_EQ(window.hardLimit - start, 64704u);
    writeVertex(1);
    ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  }
  EXPECT_EQ(errors(), 0u);
}

// The state-load room of a 65,536-byte buffer is (57,344 - 320) / 2 = 28,512
// bytes: with exactly that much written the state still goes into the stream.
TEST_F(DmaPingPongTest, AStateLoadWithExactlyTheRoomUsedGoesIntoTheStream) {
  ASSERT_EQ(window.size, 65536u);
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  const ULONG room = 28512;  // 2,376 depth-only packets of 12 bytes
  for (ULONG k = 0; k < room / 12; ++k) writeVertex(0);
  ASSERT_EQ(reinterpret_cast<BYTE*>(window.W) - reinterpret_cast<BYTE*>(window.segmentStart), room);
  ULONG* const at = window.W;
  const size_t sent = driver.log().submissions.size();
  KelSetAlphaTest(fb, 5);
  warpfProcessPingPongBuffers(window, link, FLUSH_ORDINARY);
  EXPECT_EQ(driver.log().submissions.size(), sent) << "no submission";
  EXPECT_EQ(at[-1], registerBase + 0x5C0);  // packet 6 where the next packet's address word goes
  EXPECT_EQ(at[0], 0xFE000009u);
  EXPECT_EQ(window.W, at + 11);
  EXPECT_EQ(window.L, at + 9);
  EXPECT_EQ(flagWord3 & CF2_STATE_LOADED, CF2_STATE_LOADED);
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  EXPECT_EQ(errors(), 0u);
}

// A buffer that fills while the writers write goes out with the state the
// stream already carried: the display driver's record holds the words those
// packets loaded and does not load them a second time.
TEST_F(DmaPingPongTest, AMidBufferHandOverMarksTheStreamsStateCurrentAtTheDriver) {
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_ORDINARY));
  SharedStateRecord& drv = *reply.sharedState;
  const ULONG depthCode = reply.fbParams.mainBuffer.pixelFormat;  // the pixel depth code
  KelSetAlphaEnable(fb, 1);
  KelSetAlphaTest(fb, 6);
  warpfProcessPingPongBuffers(window, link, FLUSH_ORDINARY);
  ASSERT_EQ(loaded[0], 0x080045C0u) << "packet 6 went into the stream";
  EXPECT_NE(drv.fragmentWord & 0xF, 6u) << "not at the driver yet";
  writeVertex(1);
  window.flags3 |= CF2_MID_BUFFER_FLUSH;
  ASSERT_TRUE(warpfFlushPingPongBuffers(window, link, FLUSH_MID_BUFFER));
  // No blending: (depth code << 30) | 0x10000000 | alpha reference 0 | function 6.
  EXPECT_EQ(drv.fragmentWord, (depthCode << 30) | 0x10000000u | 6u);
  EXPECT_EQ(drv.pendingGroups[0] & 0x080045C0u, 0u) << "the driver does not load them again";
  EXPECT_EQ(loaded[0] | loaded[1] | loaded[2], 0u);
  EXPECT_EQ(window.flags3 & CF2_STATE_LOADED, 0u);
  EXPECT_EQ(flagWord3 & CF2_STATE_LOADED, 0u);
  EXPECT_EQ(priv.fragmentWord, drv.fragmentWord);
  EXPECT_EQ(errors(), 0u);
}

}  // namespace
