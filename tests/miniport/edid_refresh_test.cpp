// The refresh limits an EDID block lists, as the mode list asks for them.
#include <gtest/gtest.h>

#include <cstring>

#include "miniport/ddc.h"

namespace zelvac {
namespace {

// Builds 128-byte EDID blocks by hand and checks the refresh rate the miniport finds in them for a
// resolution. A block starts as zeros, and its setters fill in timing bytes and return the block,
// so one row can chain several entries that compete. No header or checksum is written, so the
// lookup has to work from the timing bytes alone. The last test goes through a HeadExtension,
// where the DAC number picks the block.
struct Block {
  UCHAR b[128] = {};
  Block& established(int byte, int bit) {
    b[byte] |= static_cast<UCHAR>(1u << bit);
    return *this;
  }
  Block& standard(int i, UCHAR first, UCHAR second) {
    b[38 + 2 * i] = first;
    b[39 + 2 * i] = second;
    return *this;
  }
  // The clock counts in units of 10 kHz. Sizes are split into a low byte and a shared byte of high
  // bits: 1280 (0x500) and 408 (0x198) give 0x00, 0x98 and 0x51.
  Block& detailed(int i, USHORT clock, USHORT hActive, USHORT hBlank, USHORT vActive, USHORT vBlank) {
    UCHAR* d = b + 54 + 18 * i;
    d[0] = static_cast<UCHAR>(clock);
    d[1] = static_cast<UCHAR>(clock >> 8);
    d[2] = static_cast<UCHAR>(hActive);
    d[3] = static_cast<UCHAR>(hBlank);
    d[4] = static_cast<UCHAR>(((hActive >> 8) << 4) | ((hBlank >> 8) & 0xF));
    d[5] = static_cast<UCHAR>(vActive);
    d[6] = static_cast<UCHAR>(vBlank);
    d[7] = static_cast<UCHAR>(((vActive >> 8) << 4) | ((vBlank >> 8) & 0xF));
    return *this;
  }
};

struct RefreshCase {
  const char* what;
  Block block;
  ULONG width, height, expected;
};

TEST(EdidMaxRefresh, AnswersTheHighestListedRefresh) {
  // The detailed rows divide clock by total pixels: 135000000 / (1688 * 1066) gives 75, and
  // 2580000 / (800 * 525) gives 6. Clock 257 would also give 6, so its 0 shows the entry was
  // skipped.
  const RefreshCase cases[] = {
      {"nothing listed", Block{}, 1024, 768, 0},
      {"established 640x480 at 60 and 75", Block{}.established(35, 5).established(35, 2), 640, 480, 75},
      {"interlaced 1024x768 counts as 43", Block{}.established(36, 4), 1024, 768, 43},
      {"1280x1024 at 75 established", Block{}.established(36, 0), 1280, 1024, 75},
      {"1152x870 established", Block{}.established(37, 7), 1152, 870, 75},
      {"standard 0x3B at 85 for 720x400", Block{}.standard(0, 0x3B, 25), 720, 400, 85},
      {"standard 0x3B says nothing of 800x600", Block{}.standard(0, 0x3B, 25), 800, 600, 0},
      {"standard ignores the aspect bits", Block{}.standard(3, 0x81, 0xC0 | 15), 1280, 1024, 75},
      {"standard 1600x1200 at 85", Block{}.standard(7, 0xA9, 25), 1600, 1200, 85},
      {"unknown standard code", Block{}.standard(0, 0x01, 0x01), 640, 480, 0},
      {"detailed 1280x1024 at 135 MHz", Block{}.detailed(0, 13500, 1280, 408, 1024, 42), 1280, 1024, 75},
      {"detailed with clock 257 is skipped", Block{}.detailed(1, 257, 640, 160, 480, 45), 640, 480, 0},
      {"detailed with clock 258 counts", Block{}.detailed(1, 258, 640, 160, 480, 45), 640, 480, 6},
      {"detailed beats a lower standard", Block{}.standard(0, 0x81, 0).detailed(2, 13500, 1280, 408, 1024, 42), 1280,
       1024, 75},
      {"standard beats a lower detailed", Block{}.standard(0, 0x81, 25).detailed(2, 13500, 1280, 408, 1024, 42), 1280,
       1024, 85},
  };
  for (const RefreshCase& c : cases)
    EXPECT_EQ(EdidMaxRefreshOfBlock(c.block.b, c.width, c.height), c.expected) << c.what;
}

TEST(EdidMaxRefresh, DacAboveOneAnswersAllOnes) {
  static HeadExtension h{};
  EXPECT_EQ(EdidMaxRefresh(h, 2, EdidResolution(640, 480)), 0xFFFFFFFFu);
  std::memset(h.edidBlock[1], 0, 128);
  h.edidBlock[1][35] = 0x04;  // 640x480 at 75
  // edidPresent[1] is still 0, so the lookup goes by the block's bytes and leaves that flag to its
  // caller.
  EXPECT_EQ(EdidMaxRefresh(h, 1, EdidResolution(640, 480)), 75u);
  EXPECT_EQ(EdidMaxRefresh(h, 0, EdidResolution(640, 480)), 0u);
}

}  // namespace
}  // namespace zelvac
