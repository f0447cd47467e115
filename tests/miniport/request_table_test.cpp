// Every served request at its minimum buffer lengths and one byte short of
// each, walked from the request table itself.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "miniport_machine.h"

namespace zelvac::test {
namespace {

// What each request answers at its minimum lengths with zero-filled buffers
// on the default machine: {status, information}.
struct AtMinimum {
  VP_STATUS status;
  ULONG_PTR information;
};

// The map is built on the first call and shared afterwards. The included file supplies its
// initializer entries, keyed by request code, so a new request needs an entry there as well as in
// the table below.
const std::map<ULONG, AtMinimum>& Expected() {
  static const std::map<ULONG, AtMinimum> m = {
#include "request_table_expected.inc"
  };
  return m;
}

// Sends zero-filled buffers with exactly the given lengths. The vectors hold one byte more, so a
// length of 0 never leaves them empty, and a zero length goes out with a null pointer. A minimum
// input of 1, as for 0x23250C, thus becomes a null input in the short call.
STATUS_BLOCK Send(MiniportMachine& mm, ULONG code, ULONG in, ULONG out) {
  std::vector<UCHAR> input(in + 1, 0), output(out + 1, 0);
  return mm.request(code, in ? input.data() : nullptr, in, out ? output.data() : nullptr, out);
}

TEST(RequestTable, EveryCodeAtItsMinimumAndOneByteShort) {
  for (ULONG i = 0; i < RequestCount(); ++i) {
    const RequestEntry& r = RequestTable()[i];
    SCOPED_TRACE(r.name);
    {
      // The short calls get a machine of their own, so nothing they leave behind can change the
      // answer at the minimum lengths further down.
      MiniportMachine shortMachine;
      ASSERT_EQ(shortMachine.boot(), 0u);
      // Lengths are unsigned: without this test a minimum of 0 less 1 would wrap to 0xFFFFFFFF
      // instead of being one byte short.
      if (r.minInput) {
        // The output length stays at its minimum, so the refusal can only be due to the input; the
        // next block swaps the roles.
        STATUS_BLOCK sb = Send(shortMachine, r.code, r.minInput - 1, r.minOutput);
        EXPECT_EQ(sb.Status, r.shortStatus);
        EXPECT_EQ(sb.Information, 0u);
      }
      if (r.minOutput) {
        STATUS_BLOCK sb = Send(shortMachine, r.code, r.minInput, r.minOutput - 1);
        EXPECT_EQ(sb.Status, r.shortStatus);
        EXPECT_EQ(sb.Information, 0u);
      }
    }
    MiniportMachine mm;
    ASSERT_EQ(mm.boot(), 0u);
    STATUS_BLOCK sb = Send(mm, r.code, r.minInput, r.minOutput);
    // The bound is 1 rather than 0 for requests without output, because a request may report a
    // bare 1 as its answer, as the screen-saver request does.
    EXPECT_LE(sb.Information, std::max<ULONG_PTR>(r.minOutput, 1));
    auto e = Expected().find(r.code);
    // A served code without an entry is a failure, but the loop goes on so that one run names the
    // remaining mismatches too.
    if (e == Expected().end()) {
      ADD_FAILURE() << "no expectation";
      continue;
    }
    EXPECT_EQ(sb.Status, e->second.status);
    EXPECT_EQ(sb.Information, e->second.information);
  }
}

// The served codes with their minimum lengths and the status of a short
// buffer, written out as the drivers and the tab that send them count on:
// 122 for the standard requests and the first private set, 87 for the head
// selection and every diagnostic request. Records that carry a pointer are
// sized by the build; their i386 sizes are checked beside them.
struct ExpectedRequest {
  ULONG code;
  ULONG minInput, minOutput;
  VP_STATUS shortStatus;
};
constexpr ULONG kShare = sizeof(VideoShareMemory);                // 16 on i386
constexpr ULONG kShareOut = sizeof(VideoShareMemoryInformation);  // 12 on i386
constexpr ULONG kUserBuffer = sizeof(UserBufferRecord);           // 24 on i386
constexpr ULONG kApertures = sizeof(ApertureMapRecord);           // 80 on i386
#if defined(__i386__)
// A field added to one of these records stops the i386 build here, before a test can run with a
// changed layout.
static_assert(kShare == 16 && kShareOut == 12 && kUserBuffer == 24 && kApertures == 80);
#endif
constexpr VP_STATUS kShort = ERROR_INSUFFICIENT_BUFFER;
constexpr VP_STATUS kBad = ERROR_INVALID_PARAMETER;
// Rows hold the code, the minimum input, the minimum output and the short status. They are looked
// up by code, so their order is free, but their number must match the request table.
const ExpectedRequest kExpectedRequests[] = {
    {0x230400, 0, 0, kShort},
    {0x230404, 0, 8, kShort},
    {0x230408, 0, 80, kShort},
    {0x23040C, 4, 0, kShort},
    {0x230410, 0, 0, kShort},
    {0x23041C, 4, 0, kShort},
    {0x23046C, 12, 0, kShort},
    {0x230470, 0, 12, kShort},
    {0x230474, kShare, kShareOut, kShort},
    {0x230478, kShare, 0, kShort},
    {0x2324C4, 16, kUserBuffer, kShort},
    {0x2324C8, kUserBuffer, 0, kShort},
    {0x2324D0, 4, 0, kShort},
    {0x2324D4, 0, 8, kShort},
    {0x2324D8, 0, kUserBuffer, kShort},
    {0x2324DC, 0, 212, kShort},
    {0x2324E8, 4, 0, kBad},
    {0x2324EC, 0, 4, kShort},
    {0x2324F0, 4, kApertures, kShort},
    {0x2324F4, kApertures, 4, kShort},
    {0x232504, 0, 4, kShort},
    {0x232508, 208, 0, kShort},
    {0x23250C, 1, 0, kShort},
    {0x232510, 0, 4, kShort},
    {0x232514, 0, 256, kShort},
    {0x232518, 2, 4, kShort},
    {0x23251C, 0, 0, kShort},
    {0x232520, 0, 0, kShort},
    {0x232500, 16, 0, kBad},
    {0x232540, 0, 0, kBad},
    {0x232580, 0, 44, kBad},
    {0x232584, 12, 4, kBad},
    {0x2325FC, 12, 4, kBad},
    {0x232588, 8, 4, kBad},
    {0x232604, 8, 4, kBad},
    {0x23258C, 8, 0, kBad},
    {0x232590, 16, 0, kBad},
    {0x232594, 16, 4, kBad},
    {0x232598, 4, 0, kBad},
    {0x23259C, 0, 0, kBad},
    {0x2325A0, 4, 24, kBad},
    {0x2325A4, 16, 0, kBad},
    {0x2325A8, 0, 0, kBad},
    {0x2325AC, 24, 0, kBad},
    {0x2325B0, 24, 4, kBad},
    {0x2325B4, 12, 0, kBad},
    {0x2325B8, 12, 4, kBad},
    {0x2325BC, 12, 0, kBad},
    {0x2325C0, 4, 0, kBad},
    {0x2325C4, 12, 0, kBad},
    {0x2325D4, 8, 0, kBad},
    {0x2325D8, 12, 0, kBad},
    {0x2325DC, 8, 0, kBad},
    {0x2325E8, 16, 4, kBad},
    {0x2325EC, 8, 0, kBad},
    {0x2325F0, 8, 4, kBad},
    {0x2325F4, 16, 24, kBad},
    {0x2325F8, 4, 0, kBad},
    {0x232608, 20, 4, kBad},
    {0x23260C, 0, 0, kBad},
    {0x232610, 4, kUserBuffer, kBad},
    {0x232614, kUserBuffer, 0, kBad},
};

TEST(RequestTable, ServesEachCodeWithItsLengthsAndShortStatus) {
  // The codes above are distinct, so equal counts plus a hit for each of them leave no room in the
  // request table for an extra or doubled code.
  ASSERT_EQ(RequestCount(), std::size(kExpectedRequests));
  for (const ExpectedRequest& d : kExpectedRequests) {
    SCOPED_TRACE(testing::Message() << std::hex << d.code);
    const RequestEntry* found = nullptr;
    for (ULONG i = 0; i < RequestCount(); ++i)
      if (RequestTable()[i].code == d.code) found = &RequestTable()[i];
    // The three comparisons below dereference the entry, so a missing code has to end the test.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->minInput, d.minInput) << found->name;
    EXPECT_EQ(found->minOutput, d.minOutput) << found->name;
    EXPECT_EQ(found->shortStatus, d.shortStatus) << found->name;
  }
}

// The lengths the variable requests work out from their input: the mode
// records, the strided read, the register list and the PCI header save.
TEST(RequestTable, LengthsWorkedOutFromTheInput) {
  MiniportMachine mm;
  ASSERT_EQ(mm.boot(), 0u);
  ULONG counts[2] = {};
  ASSERT_EQ(mm.request(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, counts, 8).Status, NO_ERROR);
  // Besides being wrong, a count of 0 would make counts[0] * 80 - 1 wrap to a huge length below.
  ASSERT_GT(counts[0], 0u);
  // Room for one 80-byte record more than the count, so the second call can offer too much and
  // show that Information reports what was written.
  std::vector<UCHAR> modes(counts[0] * 80 + 80);
  STATUS_BLOCK sb = mm.request(IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, modes.data(), counts[0] * 80 - 1);
  EXPECT_EQ(sb.Status, ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(sb.Information, 0u);
  sb = mm.request(IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, modes.data(), counts[0] * 80 + 80);
  EXPECT_EQ(sb.Status, NO_ERROR);
  EXPECT_EQ(sb.Information, counts[0] * 80u) << "the records, not the buffer";

  // Count, first offset and step: three words from 0x400, four bytes apart, need 3 * 4 = 12 bytes
  // of output. That length passes and 11 is refused, with 87 rather than 122.
  ULONG strided[3] = {3, 0x400, 4};
  ULONG out[4] = {};
  sb = mm.request(IOCTL_BOARD_DIAG_STRIDED_READ, strided, 12, out, 12);
  EXPECT_EQ(sb.Status, NO_ERROR);
  EXPECT_EQ(sb.Information, 12u);
  sb = mm.request(IOCTL_BOARD_DIAG_STRIDED_READ, strided, 12, out, 11);
  EXPECT_EQ(sb.Status, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(sb.Information, 0u);

  // One word over the limit. The zero fill hardly matters, since the length alone is what is being
  // tried.
  std::vector<UCHAR> list(REGISTER_LIST_MAX_BYTES + 4, 0);
  sb = mm.request(IOCTL_BOARD_DIAG_WRITE_REGISTER_LIST, list.data(), REGISTER_LIST_MAX_BYTES + 4);
  EXPECT_EQ(sb.Status, ERROR_INVALID_PARAMETER) << "a list of more than 4000 bytes";

  ULONG mode = 1;
  UCHAR header[48 + 1] = {};
  sb = mm.request(IOCTL_BOARD_DIAG_SAVE_PCI_CONFIG, &mode, 4, header, 48);
  EXPECT_EQ(sb.Status, NO_ERROR);
  sb = mm.request(IOCTL_BOARD_DIAG_SAVE_PCI_CONFIG, &mode, 4, header, 47);
  EXPECT_EQ(sb.Status, ERROR_INVALID_PARAMETER) << "any other non-zero output length";
  // Mode 3 goes out without an output buffer, so the two lengths tried above play no part in this
  // refusal.
  mode = 3;
  sb = mm.request(IOCTL_BOARD_DIAG_SAVE_PCI_CONFIG, &mode, 4, nullptr, 0);
  EXPECT_EQ(sb.Status, ERROR_INVALID_PARAMETER) << "modes 0 to 2 only";
}

TEST(RequestTable, CodesWithoutAnEntryEndWith87) {
  MiniportMachine mm;
  ASSERT_EQ(mm.boot(), 0u);
  // Input and output share 256 bytes, more than the fixed minimums of nearly all served requests,
  // so a short buffer is not what ends these calls. Several of the codes lie between served ones:
  // 0x2324CC sits between 0x2324C8 and 0x2324D0.
  ULONG out[64] = {};
  for (ULONG code : {0x2324CCu, 0x2324E0u, 0x2324E4u, 0x2324F8u, 0x2324FCu, 0x230420u, 0x230460u, 0x12345678u}) {
    STATUS_BLOCK sb = mm.request(code, out, sizeof(out), out, sizeof(out));
    EXPECT_EQ(sb.Status, ERROR_INVALID_PARAMETER) << std::hex << code;
    EXPECT_EQ(sb.Information, 0u);
  }
}

TEST(RequestTable, CodesAreBoardCodesWithBufferedTransfer) {
  for (ULONG i = 0; i < RequestCount(); ++i) {
    const ULONG code = RequestTable()[i].code;
    // A control code holds the method in its low two bits and the device type above bit 15.
    // 0x230400 splits into type 0x23, the video device type, function 0x100 and method 0.
    EXPECT_EQ(code & 3u, 0u) << RequestTable()[i].name;  // METHOD_BUFFERED
    EXPECT_EQ(code >> 16, 0x23u) << RequestTable()[i].name;
  }
}

}  // namespace
}  // namespace zelvac::test
