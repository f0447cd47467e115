// Mode-set arithmetic worked out by hand, and the variant-4 mode rule.
#include "miniport/mode_set_words.h"

#include <gtest/gtest.h>

#include <string>

#include "miniport/mode_tables.h"

namespace {

using namespace zelvac;

// Depth, size and refresh decide together, so the rows come in near pairs with opposite answers.
// 16-bit 800x600 is refused at 60 Hz and taken at 72; 2560x1024 at 60 Hz is refused at 12 bits and
// taken at 32. A change that looks at one field alone breaks one side of a pair.
TEST(ModeSetWords, Variant4Rule) {
  struct Case {
    uint32_t bpp, w, h, hz;
    bool refused;
  } cases[] = {
      {16, 640, 480, 85, true},    {16, 640, 480, 72, true},  {16, 800, 600, 60, true},  {16, 800, 600, 72, false},
      {32, 640, 480, 60, true},    {8, 640, 480, 60, true},   {32, 640, 480, 72, false}, {12, 2560, 1024, 60, true},
      {32, 2560, 1024, 60, false}, {32, 800, 600, 60, false}, {12, 640, 480, 85, false}, {32, 1280, 1024, 60, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Variant4RefusesMode(c.bpp, c.w, c.h, c.hz), c.refused)
        << c.w << "x" << c.h << "x" << c.bpp << "@" << c.hz;
}

// Modes worked out by hand, from the pixel-format and per-kind words.
TEST(ModeSetWords, BankLayoutAndRegisterWords) {
  struct Case {
    const char* what;
    uint32_t chips, bpp, kind, refresh;
    bool model2100;
    uint32_t word10;
    uint32_t bank, j, word20, word22, word24, fbc, dac33, dac34;
  } cases[] = {
      // 12 chips, 1280x1024 32 bits: word 20 = 8, 22 = 80; banks = 1280 / 160 = 8;
      // J = 16 - 1 = 15; class 0; word 24 = 2.
      {"12 chips 1280x1024@75", 12, 32, MODE_KIND_1280X1024, 75, true, 0, 8, 15, 8, 80, 2, 0x81001802, 0x0F008000,
       0x4A722060},
      // 24 chips, 1600x1200: word 20 = 16, 22 = 160; banks = ceil(1600 / 320) = 5;
      // J = 10 - 1 = 9; class 1; word 24 = 3; alternative layout word 10.
      {"24 chips 1600x1200@60", 24, 32, MODE_KIND_1600X1200, 60, true, 0x20000000, 5, 9, 16, 160, 3, 0x81001503,
       0x49008000, 0x6A722060},
      // 24 chips, 800x600 on 16 chips: word 20 = 8, 22 = 80; banks = ceil(800 / 160) = 5;
      // J = 10 - 1 = 9; class 3 at 75 Hz or below: (9 | 192) << 24.
      {"24 chips 800x600@72 on 16 chips, model 1200", 24, 32, MODE_KIND_800X600, 72, false, 0, 5, 9, 8, 80, 2,
       0x81001502, 0xC9008000, 0x42721040},
      // 16 chips, 1024x768 16 bits: word 20 = 8 << 1 = 16, 22 = 160; banks = ceil(1024 / 320)
      // = 4; J = ceil(1024 / 160) - 1 = 6; word 24 = 2 + 1.
      {"16 chips 1024x768@70 16 bits", 16, 16, MODE_KIND_1024X768, 70, true, 0, 4, 6, 16, 160, 3, 0x81001403,
       0x06008000, 0x4A722060},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PixelFormatWords pf{};
    SetPixelFormatFields(pf, c.chips, c.bpp);
    const ModeKindSetup k = ResolveModeKind(c.kind, c.chips, c.refresh);
    // This has to come before the bank layout, which reads interleave20. 24 chips give 16, 3 and 8
    // here; left alone, 800x600 would get ceil(800 / 320) = 3 banks instead of 5, and word 24
    // would be 3 instead of 2.
    if (k.layoutOn16Chips) {
      pf.interleave20 = 8;
      pf.pixelPipeWidth = 2;
      pf.interleave19 = 4;
    }
    const BankLayout b = ComputeBankLayout(pf.interleave20, pf.strideSelector, k.timingWidth);
    EXPECT_EQ(b.word20, c.word20);
    EXPECT_EQ(b.word21, 4u);
    EXPECT_EQ(b.word22, c.word22);
    EXPECT_EQ(b.word23, 16u);
    EXPECT_EQ(b.bankCount, c.bank);
    EXPECT_EQ(b.j, c.j);
    // The bank count goes to bits 8-11 of the first register over word 24, so 8 banks and 2 give
    // 0x81001802. J and the class share the top byte of the first DAC word: 9 with class 1 is 9 |
    // 64 = 0x49. Word 10 is ORed into the second DAC word, turning 0x4A722060 into 0x6A722060.
    const ModeSetRegisterWords w = ComputeModeSetRegisterWords(c.model2100, c.word10, 0, 0, pf.pixelPipeWidth, 0,
                                                               pf.strideSelector, b.bankCount, b.j, k.pixelClass);
    EXPECT_EQ(w.word24, c.word24);
    EXPECT_EQ(w.frameBufferConfig, c.fbc);
    EXPECT_EQ(w.dacWord33, c.dac33);
    EXPECT_EQ(w.dacWord34, c.dac34);
  }
}

// The flag arguments 0x10, 0x20 and 0x40 each own a single bit, so one that is dropped or shifted
// shows up as its own missing bit. With pipe width 2 the whole word is 0x81001372.
TEST(ModeSetWords, LayoutFlagsAndBankCountBitsInTheRegister) {
  const ModeSetRegisterWords w = ComputeModeSetRegisterWords(true, 0, 0x10, 0x20, 2, 0x40, 0, 0x13, 0, 0);
  EXPECT_EQ(w.frameBufferConfig, 0x81001000u | 0x300u | 0x10u | 0x20u | 0x40u | 2u)
      << "only bits 0-3 of the bank count";
}

}  // namespace
