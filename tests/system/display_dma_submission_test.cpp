// Submissions from DMA buffers the miniport gave: the display driver finds
// the packets by their client addresses and the segments by the board
// addresses the descriptor carries, so both kinds of submission decode with
// no complaint, and the guard zones still catch an overrun.
#include <gtest/gtest.h>

#include <cstring>

#include "display_driver_fixture.h"
#include "miniport/zelvac.h"
#include "videoport/video_port_state.h"

namespace {

using sim::DisplayError;
using zt::withHeader;

class MiniportDisplayDma : public zt::DisplayFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(m.part<sim::VideoPort>().loadDriver(DriverEntry), 0u);
    w = makeWindow(0, 0, 64, 64);
    dc = GetDC(w);
    own = CreateDCA("display", nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DeleteDC(own);
    ReleaseDC(w, dc);
  }
  HWND w = nullptr;
  HDC dc = nullptr, own = nullptr;

  int threadEnd(ULONG_PTR handle) {
    auto in = withHeader<ThreadEndEscape>(OGLESC_THREAD_END);
    in.releaseHandle = handle;
    return send(own, in);
  }
  size_t addressErrors() const {
    return errors(DisplayError::OutsideBuffer) + errors(DisplayError::AddressMismatch) +
           errors(DisplayError::BadSegment) + errors(DisplayError::UnknownSubmissionWord);
  }
};

TEST_F(MiniportDisplayDma, PacketsAndSegmentsAreFoundAtTheMiniportsAddresses) {
  auto c = makeContext(dc);
  DmaBufferDescriptor d = getBuffers(own);
  ASSERT_TRUE(driver.dmaPairs().at(0).fromMiniport);
  const ULONG R = c.reply.registerBase;

  // Straight from buffer A.
  zt::Stream s;
  s.packet(R + 0x220, 0x80, {1, 2, 3, 4, 5, 6, 7, 0});
  ASSERT_EQ(submitWords(dc, d, c, s.words), 1);
  EXPECT_EQ(addressErrors(), 0u);
  ASSERT_EQ(driver.log().packets.size(), 1u);

  // A segment list in buffer A's end chaining a segment of each buffer: the
  // records carry board addresses, each buffer at its own; a count runs from
  // the header to the address slot after the last packet.
  zt::Stream s1, s2;
  s1.packet(R + 0x260, 0x80, {1, 2, 3, 4, 5, 6, 7, 0});
  s2.packet(R + 0x2A0, 0x80, {1, 2, 3, 4, 5, 6, 7, 3});
  std::memcpy(reinterpret_cast<void*>(d.bufferAClient + 256), s1.words.data(), s1.words.size() * 4);
  std::memcpy(reinterpret_cast<void*>(d.bufferBClient + 512), s2.words.data(), s2.words.size() * 4);
  const ULONG_PTR half = d.bufferAClient + d.size - 384;
  auto* rec = reinterpret_cast<uint32_t*>(half);
  zt::WriteSegmentRecord(rec, zt::SEGMENT_PRESENT | zt::SEGMENT_FINISHED, s1, d.bufferADriver + 256);
  zt::WriteSegmentRecord(rec + 3, zt::SEGMENT_PRESENT | zt::SEGMENT_LAST, s2, d.bufferBDriver + 512);
  auto r = withHeader<DmaSubmitRecord>(OGLESC_SUBMIT_DMA);
  r.sharedState = c.reply.sharedState;
  r.submissionWord = d.submissionWord;
  r.segmentListClient = half;
  r.segmentListDriver = half + (d.bufferADriver - d.bufferAClient);
  r.lastSegment = 1;
  ASSERT_EQ(send(dc, r), 1);
  EXPECT_EQ(addressErrors(), 0u);
  EXPECT_EQ(driver.log().packets.size(), 3u);

  // Buffer B's board address does not describe a segment in buffer A.
  rec[4] = static_cast<uint32_t>(d.bufferBDriver - 0x40000);
  ASSERT_EQ(send(dc, r), 1);
  EXPECT_EQ(errors(DisplayError::BadSegment), 1u);

  reinterpret_cast<uint8_t*>(d.bufferAClient)[d.size] = 0;  // the first byte past A
  EXPECT_EQ(threadEnd(d.releaseHandle), 1);
  EXPECT_EQ(errors(DisplayError::GuardOverrun), 1u);
  EXPECT_EQ(driver.dmaPairCount(), 0u);
}

}  // namespace
