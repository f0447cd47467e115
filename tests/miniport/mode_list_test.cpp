// The mode list a head offers: its table's entries checked against the user
// configuration mask, the board variant, the monitor's EDID and the chosen
// monitor, as the display driver reads it through the mode requests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "miniport/driver_attributes.h"
#include "miniport/mode_tables.h"
#include "miniport_machine.h"

namespace {

using namespace zelvac;
using namespace zelvac::test;
using sim::Machine;

// Boots one machine per row and compares the modes it offers with the table indices listed there.
// MachineFor turns a row into heads and registry values, where -1 leaves a value unset, and
// QueryModes reads the list as the display driver does, asking for the count first and the records
// second. The remaining tests cover buffers that are too short and settings changed after boot,
// which have to show in the next query.
struct ModeListCase {
  const char* what;
  uint8_t boardId, straps;
  bool twoHeads;
  int oemId, monitorIndex;   // -1: value absent
  int mask;                  // -1: the default (141)
  bool ddc;                  // "EnableDDC": the default monitor's EDID is read
  std::vector<ULONG> valid;  // entry indices offered, in order
};

// The default monitor lists 640x480 at 60/72/75, 800x600 at 56/60/72/75,
// 1024x768 at 60/70/75 and 1280x1024 at 75 (established), 1280x1024 at 85
// and 1600x1200 at 75 (standard timings), and 40 x 30 cm.
const ModeListCase kCases[] = {
    {"12 chips, mask 141: the whole 12-chip list",
     4,
     0,
     false,
     -1,
     -1,
     -1,
     false,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"mask 0x40: 8-bit colour only drops every 32-bit entry", 4, 0, false, -1, -1, 0x40, false, {}},
    {"mask 0: nothing checked", 0, 0, false, -1, -1, 0, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"OEMId 1, MonitorIndex 6, 12 chips", 4, 0, false, 1, 6, -1, false, {6, 11}},
    {"OEMId 1, MonitorIndex 0 (Generic Multisync)", 0, 0, false, 1, 0, -1, false, {2, 7}},
    {"OEMId 1, MonitorIndex 7 leaves 32-bit entries alone",
     4,
     0,
     false,
     1,
     7,
     -1,
     false,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"OEMId 1 without MonitorIndex: no filter", 4, 0, false, 1, -1, -1, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"OEMId 1, MonitorIndex 6, 16 chips: no filter",
     4,
     1,
     false,
     1,
     6,
     -1,
     false,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"OEMId 2, MonitorIndex 6: no filter", 4, 0, false, 2, 6, -1, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"12 chips, EDID: refreshes above the monitor's go", 4, 0, false, -1, -1, -1, true, {0, 2, 3, 4, 7, 8, 9, 10, 11}},
    {"24 chips, EDID: 1920x1200 is not listed", 4, 3, false, -1, -1, -1, true, {1, 2, 3, 5, 6, 7, 8, 9}},
    {"24 chips, variant 1, no EDID", 0, 3, false, -1, -1, -1, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"two heads, EDID: double-width modes checked per head",
     4,
     1,
     true,
     -1,
     -1,
     -1,
     true,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
    {"two heads, mask 0x40", 4, 1, true, -1, -1, 0x40, false, {}},
    {"two heads, 24 chips: the two-head list",
     0,
     3,
     true,
     -1,
     -1,
     -1,
     false,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
    {"8 chips count as 12: the 12-chip list and the monitor filter", 4, 2, false, 1, 6, -1, false, {6, 11}},
    {"variant 3, 6 chips: the 12-chip list", 0x02, 1, false, -1, -1, -1, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"variant 2, 24 chips alternative: the 24-chip list",
     0xFF,
     3,
     false,
     -1,
     -1,
     -1,
     false,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {"OEMId 1, MonitorIndex 6 and the EDID: both must list the mode", 4, 0, false, 1, 6, -1, true, {11}},
};

// Asks for the count and record size, then fetches that many records. The checks here are EXPECTs
// because gtest's ASSERT macros need a function returning void, so a failure is reported but the
// caller goes on.
std::vector<VIDEO_MODE_INFORMATION> QueryModes(MiniportMachine& mm, ULONG* count) {
  ULONG answer[2] = {};
  STATUS_BLOCK sb = mm.request(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, answer, sizeof(answer));
  EXPECT_EQ(sb.Status, NO_ERROR);
  EXPECT_EQ(sb.Information, 8u);
  EXPECT_EQ(answer[1], 80u);
  *count = answer[0];
  // The spare record keeps the buffer pointer usable when no mode is offered, as with mask 0x40.
  // The length passed below leaves it out.
  std::vector<VIDEO_MODE_INFORMATION> modes(answer[0] + 1);
  STATUS_BLOCK status = mm.request(IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, modes.data(),
                                   static_cast<ULONG>(answer[0] * sizeof(VIDEO_MODE_INFORMATION)));
  EXPECT_EQ(status.Status, NO_ERROR);
  EXPECT_EQ(status.Information, answer[0] * 80u);
  // Cuts the vector down to the records the driver says it wrote, which also drops the spare one.
  modes.resize(status.Information / 80);
  return modes;
}

MiniportMachine MachineFor(const ModeListCase& c) {
  sim::HeadConfig a = HeadAt(0, 12);
  a.id(c.boardId).strapBits(c.straps);
  std::vector<sim::HeadConfig> heads{a};
  if (c.twoHeads) {
    // The second head gets the same board id and straps as the first, so both describe the same
    // variant and chip count.
    sim::HeadConfig b = HeadAt(0, 5, DEVICE_M1200_A);
    b.id(c.boardId).strapBits(c.straps);
    heads.push_back(b);
  }
  MiniportMachine mm(Machine::Defaults().heads(heads));
  if (c.oemId >= 0) mm.set("OEMId", static_cast<uint32_t>(c.oemId));
  // Zero is a real monitor index with a row of its own, so absence needs a separate value and the
  // test is for >= 0.
  if (c.monitorIndex >= 0) mm.set("MonitorIndex", static_cast<uint32_t>(c.monitorIndex));
  if (c.mask >= 0) mm.set("UserConfigurationMask", static_cast<uint32_t>(c.mask));
  if (c.ddc) mm.set("EnableDDC", 1);
  return mm;
}

// The expected numbers are indices into the head's mode table, not positions in the list. With
// OEMId 1 and MonitorIndex 6 on 12 chips, two records come back and their ModeIndex values are 6
// and 11. Adding the EDID leaves 11 alone, since a mode has to pass both filters.
TEST(ModeList, OfferedEntriesByBoardSettingsAndMonitor) {
  for (const ModeListCase& c : kCases) {
    SCOPED_TRACE(c.what);
    MiniportMachine mm = MachineFor(c);
    mm.boot();
    ASSERT_EQ(mm.findStatus(), NO_ERROR);
    ASSERT_EQ(mm.ext()->header.headCount, c.twoHeads ? 2u : 1u);
    ULONG count = 0;
    std::vector<VIDEO_MODE_INFORMATION> modes = QueryModes(mm, &count);
    EXPECT_EQ(count, c.valid.size());
    std::vector<ULONG> got;
    for (const auto& m : modes) got.push_back(m.ModeIndex);
    EXPECT_EQ(got, c.valid);
    // Each record is its entry's template with the entry's index and refresh.
    const HeadExtension& h = mm.head(0);
    for (const auto& m : modes) {
      // Stops before the table is read, because an index outside it would make the lookup below
      // run past its end.
      ASSERT_LT(m.ModeIndex, h.modeEntryCount);
      const ModeTableEntry& e = h.modeTable[m.ModeIndex];
      EXPECT_EQ(m.VisScreenWidth, e.width);
      EXPECT_EQ(m.VisScreenHeight, e.height);
      EXPECT_EQ(m.Frequency, e.refresh);
      EXPECT_EQ(m.BitsPerPlane, e.bitsPerPixel);
      // The stride is the same 8192 bytes for each mode, whatever its width.
      EXPECT_EQ(m.ScreenStride, 8192u);
      EXPECT_EQ(m.Length, 80u);
      if (c.ddc) {
        // The EDID gives 40 x 30 cm, reported here in millimetres.
        EXPECT_EQ(m.XMillimeter, 400u);
        EXPECT_EQ(m.YMillimeter, 300u);
      }
    }
    // Counts the whole table, not the modes offered: it stays 12 or 18 even in the rows whose list
    // is empty.
    EXPECT_EQ(h.modeEntryCount, c.twoHeads ? 18u : 12u);
  }
}

TEST(ModeList, RecordsBufferOneRecordShortIsRefused) {
  MiniportMachine mm;
  mm.boot();
  ULONG count = 0;
  QueryModes(mm, &count);
  ASSERT_GT(count, 0u);
  std::vector<VIDEO_MODE_INFORMATION> modes(count);
  // The buffer itself is large enough and only the stated length is one byte short, so the refusal
  // must come from the length check. No partial list is returned: Information is 0.
  STATUS_BLOCK status = mm.request(IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, modes.data(), count * 80 - 1);
  EXPECT_EQ(status.Status, ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(status.Information, 0u);
  ULONG answer[2] = {};
  // The count answer is two ULONGs, 8 bytes, so 7 is refused and 8 is accepted.
  status = mm.request(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, answer, 7);
  EXPECT_EQ(status.Status, ERROR_INSUFFICIENT_BUFFER);
  status = mm.request(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, answer, 8);
  EXPECT_EQ(status.Status, NO_ERROR);
  EXPECT_EQ(status.Information, 8u);
  EXPECT_EQ(answer[0], count);
}

// A setting written between two rebuilds reaches every record of the next
// list; the bits a build keeps survive the rebuild when the setting goes.
TEST(ModeList, AttributeBitsFollowTheSettingsAcrossRebuilds) {
  MiniportMachine mm;
  mm.boot();
  // Reads the list afresh on each call, which is how a setting written just before becomes visible
  // without another boot.
  auto flagsOfAll = [&](uint32_t bit, bool set) {
    ULONG count = 0;
    std::vector<VIDEO_MODE_INFORMATION> modes = QueryModes(mm, &count);
    // Inside a lambda this returns from the lambda only, so the test goes on with its next check.
    ASSERT_EQ(modes.size(), 12u);
    for (const auto& m : modes)
      EXPECT_EQ((m.DriverSpecificAttributeFlags & bit) != 0, set) << m.VisScreenWidth << "@" << m.Frequency;
  };
  flagsOfAll(ATTR_SWAP_COPY, false);
  mm.set("SwapCopy", 1);
  flagsOfAll(ATTR_SWAP_COPY, true);
  mm.set("SwapCopy", 0);
  flagsOfAll(ATTR_SWAP_COPY, false);
  // The mask's per-mode bits follow the mask: 141 gives alpha and stencil.
  flagsOfAll(ATTR_ALPHA | ATTR_STENCIL, true);
  // Replaces the default 141 with a mask that drops alpha and stencil and asks for double
  // buffering. All 12 modes are still offered, as the size check in flagsOfAll confirms.
  mm.set("UserConfigurationMask", 0x82);
  flagsOfAll(ATTR_DOUBLE_BUFFER, true);
  flagsOfAll(ATTR_ALPHA, false);
  flagsOfAll(ATTR_STENCIL, false);
  // This bit does not come from the mask and has to survive the change.
  flagsOfAll(ATTR_3DRAM_BOARD, true);
  EXPECT_EQ(mm.head(0).attributeFlags & ATTR_DOUBLE_BUFFER, ATTR_DOUBLE_BUFFER);
}

}  // namespace
