// The arithmetic of a mode set and of the variant-4 mode rule: the bank layout
// of a timing width, the engine's frame-buffer configuration register and the
// two DAC configuration words. Pure functions over BoardInfo words; the mode
// set stores and writes what they return.
#pragma once
#include <cstdint>

namespace zelvac {

// Variant-4 boards refuse 16-bit 640x480 (any refresh), 16-bit 800x600 at 60,
// 640x480 at 60 of any depth, and 2560x1024 of any depth but 32.
bool Variant4RefusesMode(uint32_t bitsPerPixel, uint32_t width, uint32_t height, uint32_t refresh);

struct BankLayout {
  uint32_t word20;     // interleave, shifted by the stride selector
  uint32_t word21;     // 4
  uint32_t word22;     // word 20 x 10
  uint32_t word23;     // 16
  uint32_t bankCount;  // word 15: timing width / (2 x word 22), rounded up
  uint32_t j;          // timing width / word 22, rounded up, minus 1
};
BankLayout ComputeBankLayout(uint32_t word20, uint32_t strideSelector, uint32_t timingWidth);

constexpr uint32_t FBC_BASE = 0x81001000;  // frame-buffer configuration register base value
constexpr uint32_t FBC_BANK_SHIFT = 8;     // bank count in bits 8-11
constexpr uint32_t FBC_BANK_MASK = 0xF;
constexpr uint32_t DAC34_MODEL_2100 = 0x4A722060;
constexpr uint32_t DAC34_MODEL_1200 = 0x42721040;
constexpr uint32_t DAC33_BASE = 0x8000;
constexpr uint32_t DAC33_FIELD_SHIFT = 24;  // J OR pixel class x 64, in bits 24-31
constexpr uint32_t DAC33_PIXEL_CLASS_FACTOR = 64;

struct ModeSetRegisterWords {
  uint32_t word24;             // pixel-pipe width plus the stride selector
  uint32_t frameBufferConfig;  // aperture 1 offset 0x600
  uint32_t dacWord33;
  uint32_t dacWord34;
};
// word10: the memory-layout word; word16, word17, word48: the layout flags.
ModeSetRegisterWords ComputeModeSetRegisterWords(bool model2100, uint32_t word10, uint32_t word16, uint32_t word17,
                                                 uint32_t word24, uint32_t word48, uint32_t strideSelector,
                                                 uint32_t bankCount, uint32_t j, uint32_t pixelClass);

}  // namespace zelvac
