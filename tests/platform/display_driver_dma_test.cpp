// The display driver's DMA buffer pairs and submissions.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "display_driver_fixture.h"

using sim::DisplayError;
using zt::withHeader;

namespace {

class DisplayDmaTest : public zt::DisplayFixture {
 protected:
  HWND w = makeWindow(0, 0, 64, 64);
  HDC dc = GetDC(w);
  HDC own = CreateDCA("display", nullptr, nullptr, nullptr);

  int threadEnd(ULONG_PTR handle) {
    auto in = withHeader<ThreadEndEscape>(OGLESC_THREAD_END);
    in.releaseHandle = handle;
    return send(own, in);
  }
};

TEST_F(DisplayDmaTest, DescriptorDescribesTwoMappedBuffers) {
  m.registry().setDword(m.config().displayDriver.deviceKey, "ChosenOpenGLApplication", 1061);
  m.registry().setDword(m.config().displayDriver.deviceKey, "Default32BitTexels", 1);
  DmaBufferDescriptor d = getBuffers(own);
  EXPECT_EQ(d.size, 65536u);
  EXPECT_NE(d.bufferAClient, d.bufferBClient);
  EXPECT_EQ(d.bufferAClient % 32, 0u);
  EXPECT_EQ(d.bufferBClient % 32, 0u);
  // The display driver sees each buffer at a fixed translation, low two bits clear.
  EXPECT_EQ(d.bufferADriver - d.bufferAClient, d.bufferBDriver - d.bufferBClient);
  EXPECT_EQ((d.bufferADriver - d.bufferAClient) & 3, 0u);
  EXPECT_NE(d.bufferADriver, d.bufferAClient);
  EXPECT_EQ(d.applicationWord, 1061u);
  EXPECT_EQ(d.texels32, 1u);
  EXPECT_NE(d.releaseHandle, 0u);
  // The whole of both buffers is the process's to write.
  std::memset(reinterpret_cast<void*>(d.bufferAClient), 0x11, d.size);
  std::memset(reinterpret_cast<void*>(d.bufferBClient), 0x22, d.size);
  DmaBufferDescriptor e = getBuffers(own);
  EXPECT_NE(e.submissionWord, d.submissionWord);
  EXPECT_EQ(driver.dmaPairCount(), 2u);
  EXPECT_EQ(threadEnd(d.releaseHandle), 1);
  EXPECT_EQ(threadEnd(e.releaseHandle), 1);
  EXPECT_EQ(driver.dmaPairCount(), 0u);
  EXPECT_TRUE(driver.log().errors.empty());
}

TEST_F(DisplayDmaTest, DefaultsWhenTheBoardSettingsAreAbsent) {
  DmaBufferDescriptor d = getBuffers(own);
  EXPECT_EQ(d.applicationWord, APPLICATION_WORD_NONE);
  EXPECT_EQ(d.texels32, 0u);
  EXPECT_EQ(d.readOnlyWord0, 0u);
  threadEnd(d.releaseHandle);
}

TEST_F(DisplayDmaTest, ThreadEndWithAnUnknownHandleIsRefusedAndLogged) {
  DmaBufferDescriptor d = getBuffers(own);
  EXPECT_EQ(threadEnd(d.releaseHandle + 8), 0);
  EXPECT_EQ(errors(DisplayError::UnknownReleaseHandle), 1u);
  EXPECT_EQ(threadEnd(d.releaseHandle), 1);
  EXPECT_EQ(threadEnd(d.releaseHandle), 0);  // already given back
  EXPECT_EQ(errors(DisplayError::UnknownReleaseHandle), 2u);
}

// Writing one byte past either buffer is caught: at the next submission and when
// the buffers come back.
TEST_F(DisplayDmaTest, GuardZonesCatchAnOverrun) {
  auto c = makeContext(dc);
  DmaBufferDescriptor d = getBuffers(own);
  zt::Stream s;
  s.packet(c.reply.registerBase + 0x600, 0xFE, {0});
  ASSERT_EQ(submitWords(dc, d, c, s.words), 1);
  EXPECT_EQ(errors(DisplayError::GuardOverrun), 0u);

  reinterpret_cast<uint8_t*>(d.bufferBClient)[d.size + 3] = 0;  // inside B's guard
  ASSERT_EQ(submitWords(dc, d, c, s.words), 1);
  ASSERT_EQ(errors(DisplayError::GuardOverrun), 1u);
  EXPECT_EQ(driver.log().errors.back().wordOffset, 3u);
  EXPECT_EQ(driver.log().errors.back().detail, "buffer B");
  EXPECT_EQ(driver.log().submissions.back().errors, 1u);

  reinterpret_cast<uint8_t*>(d.bufferAClient)[d.size] = 0;  // the first byte past A
  EXPECT_EQ(threadEnd(d.releaseHandle), 1);
  ASSERT_EQ(errors(DisplayError::GuardOverrun), 2u);
  EXPECT_EQ(driver.log().errors.back().detail, "buffer A");
}

// The offset logged is that of the first guard byte written, wherever in the
// zone it lies, and the zone is whole again for the next submission. The zone
// is one page of 4096 bytes.
TEST_F(DisplayDmaTest, AnOverrunIsLoggedAtItsFirstWrittenByte) {
  auto c = makeContext(dc);
  DmaBufferDescriptor d = getBuffers(own);
  zt::Stream s;
  s.packet(c.reply.registerBase + 0x600, 0xFE, {0});
  const struct {
    const char* what;
    std::vector<uint32_t> written;  // offsets into buffer A's guard zone
    uint32_t logged;
  } cases[] = {
      {"the first byte", {0}, 0},
      {"one byte in the middle", {1001}, 1001},
      {"either side of a 256-byte step", {255, 256}, 255},
      {"just after a 256-byte step", {256}, 256},
      {"two far apart, the later written first", {3000, 700}, 700},
      {"the last byte", {4095}, 4095},
  };
  size_t overruns = 0;
  for (const auto& k : cases) {
    for (uint32_t offset : k.written) reinterpret_cast<uint8_t*>(d.bufferAClient)[d.size + offset] = 0x5A;
    ASSERT_EQ(submitWords(dc, d, c, s.words), 1) << k.what;
    ASSERT_EQ(errors(DisplayError::GuardOverrun), ++overruns) << k.what;
    EXPECT_EQ(driver.log().errors.back().wordOffset, k.logged) << k.what;
    EXPECT_EQ(driver.log().errors.back().detail, "buffer A") << k.what;
    // Refilled: the next submission finds nothing.
    ASSERT_EQ(submitWords(dc, d, c, s.words), 1) << k.what;
    EXPECT_EQ(errors(DisplayError::GuardOverrun), overruns) << k.what;
  }
  EXPECT_EQ(threadEnd(d.releaseHandle), 1);
  EXPECT_EQ(errors(DisplayError::GuardOverrun), overruns);
}

class SmallBufferTest : public zt::DisplayFixture {
 protected:
  SmallBufferTest() : DisplayFixture(sim::Machine::Defaults().dmaBufferSize(512)) {}
};

TEST_F(SmallBufferTest, BufferSizeIsAKnob) {
  HDC own = CreateDCA("display", nullptr, nullptr, nullptr);
  DmaBufferDescriptor d = getBuffers(own);
  EXPECT_EQ(d.size, 512u);
}

// A submission decodes the packets from the first address word for the byte
// length, checks where they lie, and keeps a snapshot of the shared state.
TEST_F(DisplayDmaTest, SubmissionDecodesPacketsAndSnapshotsTheSharedState) {
  auto c = makeContext(dc);
  DmaBufferDescriptor d = getBuffers(own);
  ULONG R = c.reply.registerBase;
  c.reply.sharedState->pendingGroups[0] = 0x7;
  zt::Stream s;
  s.packet(R + 0x600, 0xFE, {0x04001000})
      .packet(R + 0x700, 0x00, {16, 32, 48, 64, 0x10, 0x800})
      .packet(R + 0x220, 0x80, {1, 2, 3, 4, 5, 6, 7, 0x13});
  ASSERT_EQ(submitWords(dc, d, c, s.words), 1);
  const auto& log = driver.log();
  ASSERT_EQ(log.submissions.size(), 1u);
  EXPECT_EQ(log.submissions[0].packets, 3u);
  EXPECT_EQ(log.submissions[0].errors, 0u);
  EXPECT_EQ(log.submissions[0].contextId, c.id);
  ASSERT_EQ(log.packets.size(), 3u);
  EXPECT_EQ(log.packets[1].block, sim::BoardRegisterBlock::ScissorMode);
  EXPECT_EQ(log.packets[1].data[5], 0x800u);
  EXPECT_EQ(log.packets[2].block, sim::BoardRegisterBlock::VertexWindow0);
  EXPECT_EQ(log.packets[2].firstRegister, 8u);
  ASSERT_EQ(log.sharedStates.size(), 1u);
  EXPECT_EQ(log.sharedStates[0].words[13], 0x7u);
  EXPECT_EQ(log.sharedStates[0].words[127], R);
  EXPECT_TRUE(log.errors.empty());
}

TEST_F(DisplayDmaTest, SubmissionRecordsThatDoNotAddUpAreRecorded) {
  auto c = makeContext(dc);
  DmaBufferDescriptor d = getBuffers(own);
  zt::Stream s;
  s.packet(c.reply.registerBase + 0x600, 0xFE, {0});
  auto base = withHeader<DmaSubmitRecord>(OGLESC_SUBMIT_DMA);
  base.firstAddressClient = d.bufferAClient;
  base.firstHeaderDriver = d.bufferADriver + 4;
  base.byteLength = static_cast<ULONG>(s.words.size() * 4);
  base.sharedState = c.reply.sharedState;
  base.submissionWord = d.submissionWord;
  std::memcpy(reinterpret_cast<void*>(d.bufferAClient), s.words.data(), s.words.size() * 4);

  struct Case {
    const char* what;
    std::function<void(DmaSubmitRecord&)> change;
    DisplayError error;
  } cases[] = {
      {"length past the buffer", [&](DmaSubmitRecord& r) { r.byteLength = d.size + 4; }, DisplayError::OutsideBuffer},
      {"start outside every buffer", [&](DmaSubmitRecord& r) { r.firstAddressClient = d.bufferAClient - 64; },
       DisplayError::OutsideBuffer},
      {"driver address of the header wrong", [&](DmaSubmitRecord& r) { r.firstHeaderDriver += 4; },
       DisplayError::AddressMismatch},
      {"length not whole words", [&](DmaSubmitRecord& r) { r.byteLength += 2; }, DisplayError::BadLength},
      {"length one word short", [&](DmaSubmitRecord& r) { r.byteLength -= 4; }, DisplayError::PacketPastLength},
      {"unknown submission word", [&](DmaSubmitRecord& r) { r.submissionWord += 99; },
       DisplayError::UnknownSubmissionWord},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    driver.clearLog();
    DmaSubmitRecord r = base;
    k.change(r);
    send(dc, r);
    EXPECT_EQ(errors(k.error), 1u);
  }
  driver.clearLog();
  DmaSubmitRecord r = base;
  r.sharedState = reinterpret_cast<SharedStateRecord*>(d.bufferAClient);
  EXPECT_EQ(send(dc, r), 0);
  EXPECT_EQ(errors(DisplayError::UnknownContext), 1u);
  // The alternate submission takes the same record.
  r = base;
  r.header.subFunction = OGLESC_SUBMIT_DMA_ALT;
  driver.clearLog();
  EXPECT_EQ(send(dc, r), 1);
  EXPECT_EQ(driver.log().submissions.at(0).subFunction, OGLESC_SUBMIT_DMA_ALT);
  EXPECT_EQ(driver.log().packets.size(), 1u);
  // A zero-length submission (nothing written, something pending) is fine.
  r = base;
  r.byteLength = 0;
  driver.clearLog();
  EXPECT_EQ(send(dc, r), 1);
  EXPECT_TRUE(driver.log().errors.empty());
  EXPECT_EQ(driver.log().submissions.size(), 1u);
}

// In work-list mode the packets come through the segment list at the end of the
// application thread's buffers.
TEST_F(DisplayDmaTest, SegmentListSubmissionDecodesEverySegment) {
  auto c = makeContext(dc);
  DmaBufferDescriptor d = getBuffers(own);
  ULONG R = c.reply.registerBase;
  ULONG_PTR translation = d.bufferADriver - d.bufferAClient;
  // Two segments: one in buffer A at offset 256, one in buffer B at offset 512.
  zt::Stream s1, s2;
  s1.packet(R + 0x220, 0x80, {1, 2, 3, 4, 5, 6, 7, 0});
  s1.packet(R + 0x260, 0x80, {1, 2, 3, 4, 5, 6, 7, 0});
  s2.packet(R + 0x2A0, 0x80, {1, 2, 3, 4, 5, 6, 7, 3});
  uint32_t* a = reinterpret_cast<uint32_t*>(d.bufferAClient + 256);
  uint32_t* b = reinterpret_cast<uint32_t*>(d.bufferBClient + 512);
  std::memcpy(a, s1.words.data(), s1.words.size() * 4);
  std::memcpy(b, s2.words.data(), s2.words.size() * 4);
  // The segment starts at the first header and ends with the address-word slot
  // after its last packet; the record carries the address word before it.
  ULONG_PTR half = d.bufferAClient + d.size - 384;
  uint32_t* rec = reinterpret_cast<uint32_t*>(half);
  zt::WriteSegmentRecord(rec, zt::SEGMENT_PRESENT | zt::SEGMENT_FINISHED, s1, d.bufferADriver + 256);
  zt::WriteSegmentRecord(rec + 3, zt::SEGMENT_PRESENT | zt::SEGMENT_LAST, s2, d.bufferBDriver + 512);
  auto r = withHeader<DmaSubmitRecord>(OGLESC_SUBMIT_DMA);
  r.sharedState = c.reply.sharedState;
  r.submissionWord = d.submissionWord;
  r.segmentListClient = half;
  r.segmentListDriver = half + translation;
  r.firstSegment = 0;
  r.lastSegment = 1;
  ASSERT_EQ(send(dc, r), 1);
  EXPECT_TRUE(driver.log().errors.empty());
  ASSERT_EQ(driver.log().packets.size(), 3u);
  EXPECT_EQ(driver.log().packets[2].block, sim::BoardRegisterBlock::VertexWindow2);
  EXPECT_TRUE(driver.log().submissions[0].segmentList);

  // A last segment without its mark, and a finished last segment, are malformed.
  rec[3] &= ~zt::SEGMENT_LAST;
  send(dc, r);
  zt::WriteSegmentRecord(rec + 3, zt::SEGMENT_PRESENT | zt::SEGMENT_LAST | zt::SEGMENT_FINISHED, s2,
                         d.bufferBDriver + 512);
  send(dc, r);
  EXPECT_EQ(errors(DisplayError::BadSegment), 2u);

  // Segment indices that would reach past the buffers, and a misaligned list.
  driver.clearLog();
  auto far = r;
  far.firstSegment = 0x40000000;
  far.lastSegment = 0x40000001;
  send(dc, far);
  far = r;
  far.lastSegment = 0xFFFFFFFF;
  send(dc, far);
  far = r;
  far.segmentListClient += 2;
  far.segmentListDriver += 2;
  send(dc, far);
  EXPECT_EQ(errors(DisplayError::BadSegment), 3u);
  EXPECT_TRUE(driver.log().packets.empty());
}

// Each thread gets its own pair on its own display device context and submits
// from it; the driver keeps them apart.
TEST_F(DisplayDmaTest, ThreadsKeepTheirOwnPairs) {
  auto c = makeContext(dc);
  constexpr int kThreads = 4, kSubmissions = 25;
  std::vector<std::thread> threads;
  std::vector<DmaBufferDescriptor> got(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      HDC mine = CreateDCA("display", nullptr, nullptr, nullptr);
      HDC cur = GetDC(w);
      auto in = withHeader<DmaBuffersEscape>(OGLESC_GET_DMA_BUFFERS);
      DmaBufferDescriptor d{};
      if (send(mine, in, &d) != 1) return;
      got[t] = d;
      zt::Stream s;
      s.packet(c.reply.registerBase + 0x600, 0xFE, {static_cast<uint32_t>(t)});
      for (int k = 0; k < kSubmissions; ++k) submitWords(cur, d, c, s.words);
      ReleaseDC(w, cur);
      DeleteDC(mine);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(driver.dmaPairCount(), static_cast<size_t>(kThreads));
  EXPECT_EQ(driver.log().submissions.size(), static_cast<size_t>(kThreads * kSubmissions));
  EXPECT_TRUE(driver.log().errors.empty());
  for (int t = 0; t < kThreads; ++t) {
    for (int u = t + 1; u < kThreads; ++u) EXPECT_NE(got[t].bufferAClient, got[u].bufferAClient);
    EXPECT_EQ(threadEnd(got[t].releaseHandle), 1);
  }
  EXPECT_EQ(driver.dmaPairCount(), 0u);
}

}  // namespace
