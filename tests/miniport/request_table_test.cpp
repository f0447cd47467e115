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

const std::map<ULONG, AtMinimum>& Expected() {
  static const std::map<ULONG, AtMinimum> m = {
#include "request_table_expected.inc"
  };
  return m;
}

STATUS_BLOCK Send(MiniportMachine& mm, ULONG code, ULONG in, ULONG out) {
  std::vector<UCHAR> input(in + 1, 0), output(out + 1, 0);
  return mm.request(code, in ? input.data() : nullptr, in, out ? output.data() : nullptr, out);
}

TEST(RequestTable, EveryCodeAtItsMinimumAndOneByteShort) {
  for (ULONG i = 0; i < RequestCount(); ++i) {
    const RequestEntry& r = RequestTable()[i];
    SCOPED_TRACE(r.name);
    {
    MiniportMachine shortMachine;
    ASSERT_EQ(shortMachine.boot(), 0u);
    if (r.minInput) {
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
    EXPECT_LE(sb.Information, std::max<ULONG_PTR>(r.minOutput, 1));
    auto e = Expected().find(r.code);
    if (e == Expected().end()) { ADD_FAILURE() << "no expectation"; continue; }
    EXPECT_EQ(sb.Status, e->second.status);
    EXPECT_EQ(sb.Information, e->second.information);
  }
}

TEST(RequestTable, CodesWithoutAnEntryEndWith87) {
  MiniportMachine mm;
  ASSERT_EQ(mm.boot(), 0u);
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
    EXPECT_EQ(code & 3u, 0u) << RequestTable()[i].name;  // METHOD_BUFFERED
    EXPECT_EQ(code >> 16, 0x23u) << RequestTable()[i].name;
  }
}

}  // namespace
}  // namespace zelvac::test
