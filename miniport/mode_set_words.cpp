// Mode-set arithmetic and the variant-4 mode rule.
#include "miniport/mode_set_words.h"

namespace zelvac {

namespace {
// Works out the words of a mode set by integer arithmetic alone and refuses certain modes on
// variant 4. ComputeBankLayout runs first, because its bank count and j are inputs to
// ComputeModeSetRegisterWords. Divisions round up, and a zero divisor yields 0 instead of
// faulting.
uint32_t CeilDiv(uint32_t a, uint32_t b) { return b == 0 ? 0 : (a + b - 1) / b; }
}  // namespace

bool Variant4RefusesMode(uint32_t bitsPerPixel, uint32_t width, uint32_t height, uint32_t refresh) {
  if (bitsPerPixel == 16 && width == 640 && height == 480) return true;
  if (bitsPerPixel == 16 && width == 800 && height == 600 && refresh == 60) return true;
  if (width == 640 && height == 480 && refresh == 60) return true;
  if (width == 2560 && height == 1024 && bitsPerPixel != 32) return true;
  return false;
}

BankLayout ComputeBankLayout(uint32_t word20, uint32_t strideSelector, uint32_t timingWidth) {
  BankLayout b{};
  b.word21 = 4;
  b.word23 = 16;
  // Interleave 8, selector 1 and width 1280 give word20 16, word22 160, bankCount 4 and j 7.
  b.word20 = word20 << strideSelector;
  b.word22 = b.word20 * 10;
  b.bankCount = CeilDiv(timingWidth, 2 * b.word22);
  const uint32_t units = CeilDiv(timingWidth, b.word22);
  b.j = units > 0 ? units - 1 : 0;
  return b;
}

ModeSetRegisterWords ComputeModeSetRegisterWords(bool model2100, uint32_t word10, uint32_t word16, uint32_t word17,
                                                 uint32_t word24, uint32_t word48, uint32_t strideSelector,
                                                 uint32_t bankCount, uint32_t j, uint32_t pixelClass) {
  ModeSetRegisterWords w{};
  w.word24 = word24 + strideSelector;
  // The mask confines the bank count to its four bits; a count of 4 contributes 0x400.
  w.frameBufferConfig =
      FBC_BASE | ((bankCount & FBC_BANK_MASK) << FBC_BANK_SHIFT) | word48 | word16 | word17 | w.word24;
  w.dacWord34 = word10 | (model2100 ? DAC34_MODEL_2100 : DAC34_MODEL_1200);
  // J must stay below 64 to leave the class bits alone: j 7 with class 1 gives 0x47, making the
  // word 0x47008000.
  w.dacWord33 = ((j | pixelClass * DAC33_PIXEL_CLASS_FACTOR) << DAC33_FIELD_SHIFT) | DAC33_BASE;
  return w;
}

}  // namespace zelvac
