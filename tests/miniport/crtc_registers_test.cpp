// Timing-generator values of timing rows, worked out by hand from the rows'
// bytes for the half-rate layout, the full-rate layout and variant 4.
#include "miniport/crtc_registers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zelvac;

const TimingRow& Row(uint32_t w, uint32_t h, uint32_t hz) {
  const TimingRow* r = FindTimingRow(kTimingTable.data(), w, h, hz);
  EXPECT_EQ(r->width, w);
  EXPECT_EQ(r->refresh, hz);
  return *r;
}

struct Case {
  const char* what;
  uint32_t w, h, hz;
  CrtcInputs in;
  // 0x38080, 81, 84, 85, 86, 87, 90, 91, 92, 9E, B3, B4, B5, B6
  uint8_t values[14];
  uint32_t f, e, a;
  bool slow;
};

const Case kCases[] = {
    // 12 chips, routine A: a = 5, shift 2. f = (0xCE + 4) * 4 - 5, e = 0x9F * 4 - 5.
    {"12 chips 1280x1024@60, routine A",
     1280,
     1024,
     60,
     {false, false, 2, 5, 0, false},
     {0xCE, 0x9F, 0xA6, 0x14, 0x28, 0x00, 0x01, 0x04, 0x00, 0x0D, 0x43, 0x03, 0x77, 0x02},
     835,
     631,
     5,
     false},
    // 24 chips half rate, routine B: h = (0x109 + 10) / 2 = 137, l = 0xC7 + 1 = 200.
    {"24 chips 1600x1200@60, half rate, routine B",
     1600,
     1200,
     60,
     {true, false, 3, 10, 0, false},
     {0x84, 0x63, 0x68, 0x6C, 0xE2, 0x00, 0xB1, 0x02, 0xB0, 0x0D, 0x1A, 0x02, 0x86, 0x01},
     538,
     390,
     10,
     false},
    // 24 chips half rate: 1920x1200@75: h = (0x13E + 10) / 2 = 164, l = 0xEF + 1 = 240.
    {"24 chips 1920x1200@75, half rate, routine B",
     1920,
     1200,
     75,
     {true, false, 3, 10, 0, false},
     {0x9F, 0x77, 0x7C, 0x88, 0xE2, 0x00, 0xB3, 0x06, 0xB0, 0x0D, 0x86, 0x02, 0xD6, 0x01},
     646,
     470,
     10,
     false},
    // Variant 4, 12 chips (pipe 2), 75 MHz: not slow, a = 8, shift 2.
    {"variant 4 1024x768@70, pipe 2",
     1024,
     768,
     70,
     {false, true, 2, 0, 0, false},
     {0xA1, 0x7F, 0x83, 0x14, 0x24, 0xE7, 0x03, 0x09, 0x00, 0x00, 0x8C, 0x02, 0xF4, 0x01},
     652,
     500,
     8,
     false},
    // Variant 4, pipe 2, 32 MHz: slow, a = 12, shift 3; sync end 0x18 has bit 4 and the
    // start 0x53 lacks bit 5: 0x0F.
    {"variant 4 640x480@72, pipe 2, slow",
     640,
     480,
     72,
     {false, true, 2, 0, 0, false},
     {0x66, 0x4F, 0x53, 0x0F, 0x06, 0x26, 0xE9, 0x0C, 0xE0, 0x00, 0x44, 0x03, 0x6C, 0x02},
     836,
     620,
     12,
     true},
    // The same with a subsystem id of 27 to 79 keeps the sync end byte.
    {"variant 4 640x480@72, subsystem 40",
     640,
     480,
     72,
     {false, true, 2, 0, 40, false},
     {0x66, 0x4F, 0x53, 0x18, 0x06, 0x26, 0xE9, 0x0C, 0xE0, 0x00, 0x44, 0x03, 0x6C, 0x02},
     836,
     620,
     12,
     true},
    // Variant 4, 24 chips (pipe 3), 162 MHz: not slow, a = 10, shift 1; start 0xD0 lacks
    // bit 5: sync end 0.
    {"variant 4 1600x1200@60, pipe 3",
     1600,
     1200,
     60,
     {false, true, 3, 0, 0, false},
     {0x09, 0xC7, 0xD0, 0x00, 0xE2, 0x00, 0xB1, 0x02, 0xB0, 0x8D, 0x10, 0x02, 0x84, 0x01},
     528,
     388,
     10,
     false},
    // Variant 4, pipe 3, 75 MHz is below 100: slow, a = 16, shift 2.
    {"variant 4 1024x768@70, pipe 3, slow",
     1024,
     768,
     70,
     {false, true, 3, 0, 0, false},
     {0xA1, 0x7F, 0x83, 0x14, 0x24, 0xE7, 0x03, 0x09, 0x00, 0x00, 0x84, 0x02, 0xEC, 0x01},
     644,
     492,
     16,
     true},
};

const uint32_t kOrder[14] = {0x38080, 0x38081, 0x38084, 0x38085, 0x38086, 0x38087, 0x38090,
                             0x38091, 0x38092, 0x3809E, 0x380B3, 0x380B4, 0x380B5, 0x380B6};

TEST(CrtcRegisters, ValuesWorkedOutByHand) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const CrtcProgram p = ComputeCrtcProgram(Row(c.w, c.h, c.hz), c.in);
    for (size_t i = 0; i < 14; ++i) {
      EXPECT_EQ(p.writes[i].reg, kOrder[i]) << i;
      EXPECT_EQ(p.writes[i].value, c.values[i]) << "register 0x" << std::hex << kOrder[i];
    }
    EXPECT_EQ(p.f, c.f);
    EXPECT_EQ(p.e, c.e);
    EXPECT_EQ(p.offset, c.a);
    EXPECT_EQ(p.slow, c.slow);
  }
}

TEST(CrtcRegisters, SlowClockByPipeWidth) {
  EXPECT_TRUE(SlowClock(99, 3));
  EXPECT_FALSE(SlowClock(100, 3));
  EXPECT_TRUE(SlowClock(49, 2));
  EXPECT_FALSE(SlowClock(50, 2));
  EXPECT_FALSE(SlowClock(75, 1));
}

}  // namespace
