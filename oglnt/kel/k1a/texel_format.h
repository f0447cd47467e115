// The board's texel-format word: how the texels of a texture level lie in the
// board's texture memory. The size class says how many bits one texel takes,
// the type code tells the formats of one size class apart, and the component
// layout says which components the texel carries. The texture set-up sends
// the word to the board's texture-mode register; the texel conversions pack
// and unpack level images by it.
#pragma once
#include "win32/win32_types.h"

using TexelFormatWord = ULONG;

constexpr int TEXEL_SIZE_CLASS_SHIFT = 26;  // bits 26-27
constexpr ULONG TEXEL_SIZE_CLASS_MASK = 0x3u << TEXEL_SIZE_CLASS_SHIFT;
constexpr int TEXEL_TYPE_SHIFT = 24;  // bits 24-25
constexpr ULONG TEXEL_TYPE_MASK = 0x3u << TEXEL_TYPE_SHIFT;
constexpr int TEXEL_LAYOUT_SHIFT = 12;  // bits 12-14
constexpr ULONG TEXEL_LAYOUT_MASK = 0x7u << TEXEL_LAYOUT_SHIFT;

// Size classes.
enum TexelSizeClass : ULONG { TEXEL_SIZE_8 = 1, TEXEL_SIZE_16 = 2, TEXEL_SIZE_32 = 3 };
// Component layouts.
enum TexelLayout : ULONG {
  TEXEL_LAYOUT_LUMINANCE = 0,
  TEXEL_LAYOUT_LUMINANCE_ALPHA = 1,
  TEXEL_LAYOUT_RGB = 2,
  TEXEL_LAYOUT_RGBA = 3,
  TEXEL_LAYOUT_ALPHA = 4,
  TEXEL_LAYOUT_INTENSITY = 5,
};
// Type codes within a size class.
constexpr ULONG TEXEL_TYPE_PLAIN = 0;   // the 8-bit formats and 16-bit luminance-alpha
constexpr ULONG TEXEL_TYPE_ARGB = 1;    // 16-bit ARGB 4-4-4-4 and both 32-bit formats
constexpr ULONG TEXEL_TYPE_RGB565 = 2;  // 16-bit RGB 5-6-5

constexpr TexelFormatWord texelFormatWord(TexelSizeClass size, ULONG type, TexelLayout layout) {
  return static_cast<ULONG>(size) << TEXEL_SIZE_CLASS_SHIFT | type << TEXEL_TYPE_SHIFT |
         static_cast<ULONG>(layout) << TEXEL_LAYOUT_SHIFT;
}
constexpr TexelSizeClass texelSizeClass(TexelFormatWord w) {
  return static_cast<TexelSizeClass>((w & TEXEL_SIZE_CLASS_MASK) >> TEXEL_SIZE_CLASS_SHIFT);
}
constexpr TexelLayout texelLayout(TexelFormatWord w) {
  return static_cast<TexelLayout>((w & TEXEL_LAYOUT_MASK) >> TEXEL_LAYOUT_SHIFT);
}

// The eight formats the board keeps.
constexpr TexelFormatWord TEXEL_L8 = texelFormatWord(TEXEL_SIZE_8, TEXEL_TYPE_PLAIN, TEXEL_LAYOUT_LUMINANCE);
constexpr TexelFormatWord TEXEL_A8 = texelFormatWord(TEXEL_SIZE_8, TEXEL_TYPE_PLAIN, TEXEL_LAYOUT_ALPHA);
constexpr TexelFormatWord TEXEL_I8 = texelFormatWord(TEXEL_SIZE_8, TEXEL_TYPE_PLAIN, TEXEL_LAYOUT_INTENSITY);
constexpr TexelFormatWord TEXEL_LA88 = texelFormatWord(TEXEL_SIZE_16, TEXEL_TYPE_PLAIN, TEXEL_LAYOUT_LUMINANCE_ALPHA);
constexpr TexelFormatWord TEXEL_RGB565 = texelFormatWord(TEXEL_SIZE_16, TEXEL_TYPE_RGB565, TEXEL_LAYOUT_RGB);
constexpr TexelFormatWord TEXEL_ARGB4444 = texelFormatWord(TEXEL_SIZE_16, TEXEL_TYPE_ARGB, TEXEL_LAYOUT_RGBA);
constexpr TexelFormatWord TEXEL_XRGB8888 = texelFormatWord(TEXEL_SIZE_32, TEXEL_TYPE_ARGB, TEXEL_LAYOUT_RGB);
constexpr TexelFormatWord TEXEL_ARGB8888 = texelFormatWord(TEXEL_SIZE_32, TEXEL_TYPE_ARGB, TEXEL_LAYOUT_RGBA);
