// The display driver following a work-list submission's segment list: the
// segments of one half from the first to the last index, in order, wherever
// in the buffers they lie, and every malformed chain refused and logged.
#include <gtest/gtest.h>

#include "display_driver_fixture.h"

using sim::DisplayError;
using zt::withHeader;

namespace {

constexpr uint32_t PRESENT = zt::SEGMENT_PRESENT, LAST = zt::SEGMENT_LAST, FINISHED = zt::SEGMENT_FINISHED;
constexpr size_t HALF_BYTES = 32 * 12;

class SegmentListTest : public zt::DisplayFixture {
 protected:
  HWND w = makeWindow(0, 0, 64, 64);
  HDC dc = GetDC(w);
  HDC own = CreateDCA("display", nullptr, nullptr, nullptr);
  Context c = makeContext(dc);
  DmaBufferDescriptor app = getBuffers(own);    // the application thread's pair: the list lies at its end
  DmaBufferDescriptor slave = getBuffers(own);  // a slave's pair
  ULONG R = c.reply.registerBase;

  struct Segment {
    ULONG_PTR client;  // where its first packet's address word goes
    ULONG_PTR driver;
    std::vector<uint32_t> ids;  // one depth-only vertex packet per id
  };
  // A segment of depth-only vertex packets; the record spans its header up to
  // and including the address-word slot after its last packet.
  uint32_t place(const Segment& s, uint32_t* rec, uint32_t marks) {
    zt::Stream st;
    for (uint32_t id : s.ids) st.packet(R + 0x200 + 14 * 4, 0x80, {id});
    st.words.push_back(0xDEADBEEF);  // the slot of whatever follows
    std::memcpy(reinterpret_cast<void*>(s.client), st.words.data(), st.words.size() * 4);
    rec[0] = marks | static_cast<uint32_t>(st.words.size() - 2);
    rec[1] = static_cast<uint32_t>(s.driver + 4);
    rec[2] = st.words[0];
    return rec[0];
  }
  ULONG_PTR half() const { return app.bufferBClient + app.size - HALF_BYTES; }
  ULONG_PTR halfDriver() const { return app.bufferBDriver + app.size - HALF_BYTES; }
  uint32_t* record(uint32_t index) { return reinterpret_cast<uint32_t*>(half()) + 3 * index; }
  int submit(uint32_t first, uint32_t last, uint32_t length = 0) {
    auto r = withHeader<DmaSubmitRecord>(OGLESC_SUBMIT_DMA);
    r.sharedState = c.reply.sharedState;
    r.submissionWord = app.submissionWord;
    r.byteLength = length;
    r.segmentListClient = half();
    r.segmentListDriver = halfDriver();
    r.firstSegment = first;
    r.lastSegment = last;
    return send(dc, r);
  }
  std::vector<uint32_t> ids() const {
    std::vector<uint32_t> v;
    for (const auto& p : driver.log().packets) v.push_back(p.data.at(0));
    return v;
  }
};

// Segments 4 to 7 of the half: in the application's buffer A, the slave's
// buffer B, an empty one, and the application's buffer A again (before the
// first in memory): decoded in record order.
TEST_F(SegmentListTest, SegmentsAreDecodedInRecordOrderAcrossBuffers) {
  place({app.bufferAClient + 1024, app.bufferADriver + 1024, {1, 2}}, record(4), PRESENT | FINISHED);
  place({slave.bufferBClient + 256, slave.bufferBDriver + 256, {3}}, record(5), PRESENT | FINISHED);
  record(6)[0] = PRESENT | FINISHED;  // a segment of no packet
  place({app.bufferAClient + 128, app.bufferADriver + 128, {4, 5, 6}}, record(7), PRESENT | LAST);
  ASSERT_EQ(submit(4, 7), 1);
  EXPECT_TRUE(driver.log().errors.empty());
  EXPECT_EQ(ids(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  const auto& s = driver.log().submissions.at(0);
  EXPECT_TRUE(s.segmentList);
  EXPECT_EQ(s.firstSegment, 4u);
  EXPECT_EQ(s.lastSegment, 7u);
  EXPECT_EQ(s.segments, 3u);
  EXPECT_EQ(s.packets, 6u);
}

struct MalformedCase {
  const char* name;
  uint32_t marks[3];              // word 0 marks of records 0..2
  uint32_t length;                // word 6
  bool outside;                   // record 1 points outside every buffer
  size_t badSegments;             // BadSegment errors
  size_t badLengths;              // BadLength errors
  std::vector<uint32_t> decoded;  // packets still decoded
};

class MalformedChain : public SegmentListTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedChain, IsLoggedAndItsRecordSkipped) {
  const MalformedCase& m = GetParam();
  place({app.bufferAClient + 512, app.bufferADriver + 512, {10}}, record(0), m.marks[0]);
  place({app.bufferAClient + 768, app.bufferADriver + 768, {11}}, record(1), m.marks[1]);
  place({slave.bufferAClient + 64, slave.bufferADriver + 64, {12}}, record(2), m.marks[2]);
  if (m.outside) record(1)[1] = static_cast<uint32_t>(app.bufferADriver - 4096);
  submit(0, 2, m.length);
  EXPECT_EQ(errors(DisplayError::BadSegment), m.badSegments);
  EXPECT_EQ(errors(DisplayError::BadLength), m.badLengths);
  EXPECT_EQ(ids(), m.decoded);
}

constexpr uint32_t DONE = PRESENT | FINISHED, END = PRESENT | LAST;

INSTANTIATE_TEST_SUITE_P(
    Chains, MalformedChain,
    ::testing::Values(MalformedCase{"WellFormed", {DONE, DONE, END}, 0, false, 0, 0, {10, 11, 12}},
                      MalformedCase{"MiddleWithoutBit31", {DONE, FINISHED, END}, 0, false, 1, 0, {10, 12}},
                      MalformedCase{"MiddleMarkedLast", {DONE, END, END}, 0, false, 1, 0, {10, 12}},
                      MalformedCase{"LastWithoutBit30", {DONE, DONE, PRESENT}, 0, false, 1, 0, {10, 11}},
                      MalformedCase{"LastStillFinished", {DONE, DONE, END | FINISHED}, 0, false, 1, 0, {10, 11}},
                      MalformedCase{"SegmentOutsideTheBuffers", {DONE, DONE, END}, 0, true, 1, 0, {10, 12}},
                      MalformedCase{"ByteLengthBesideTheList", {DONE, DONE, END}, 12, false, 0, 1, {10, 11, 12}}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

}  // namespace
