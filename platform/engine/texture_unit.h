// The engine's texture unit: the texture registers of one primitive decoded
// into a texture (format, level sizes and places in texture memory, wraps,
// filters, border, environment), the texels read from the board's texture
// memory, the filters, and the environment function that combines a texel
// with the fragment's colour. The choices it makes are the conventions at
// the top of graphics_engine.h.
#pragma once
#include <cstdint>
#include <string>

#include "engine/engine_registers.h"
#include "engine/texture_memory_view.h"
#include "oglnt/kel/k1a/tex_addr_word.h"
#include "oglnt/kel/k1a/texel_format.h"

namespace sim::engine {

// The texture words of the register file, as loaded.
struct TextureWords {
  uint32_t mode = 0;
  uint32_t border = 0;       // the border colour in the level's texel format
  uint32_t environment = 0;  // the environment colour's red, green, blue bytes
  uint32_t levels[MIP_LEVEL_WORDS] = {};
};

// Screen derivatives of the texture coordinates s and t at a fragment, per
// pixel; for a line the derivative along it.
struct TextureDerivatives {
  double dsdx = 0, dsdy = 0, dtdx = 0, dtdy = 0;
};

class TextureUnit {
 public:
  // Decodes the words and checks every level the filters can reach against
  // the memory. Returns an empty string when the texture can be used, else
  // why not (nothing is read then).
  std::string load(const TextureWords& words, TextureMemoryView memory);

  // The filtered texel at (s, t) in red, green, blue, alpha on [0, 1], with
  // the level of detail from the derivatives.
  void sample(double s, double t, const TextureDerivatives& d, double out[4]) const;
  // The texture environment: the texel combined with the fragment's colour
  // (red, green, blue, alpha on [0, 1]) in place.
  void combine(const double texel[4], double color[4]) const;

  // GL's level of detail, log2 of the larger screen-to-texel scale factor of
  // the two screen axes at level 0; minus infinity when nothing changes.
  double lambda(const TextureDerivatives& d) const;
  int levelCount() const { return levelCount_; }

 private:
  struct Level {
    uint32_t offset;        // byte offset of the first row in texture memory
    int32_t width, height;  // texels without border
  };
  void texel(const Level& level, int32_t i, int32_t j, double out[4]) const;
  void decode(uint32_t raw, double out[4]) const;
  void filter(int level, bool linear, double s, double t, double out[4]) const;

  TextureMemoryView memory_;
  TexelFormatWord format_ = 0;
  uint32_t bytesPerTexel_ = 1;
  TexelLayout layout_ = TEXEL_LAYOUT_LUMINANCE;
  bool twoD_ = false, bordered_ = false, clampU_ = false, clampV_ = false;
  bool magLinear_ = false, minLinear_ = false;
  uint32_t mipmap_ = 0;
  uint32_t env_ = 0;
  double envColor_[3] = {};
  double borderColor_[4] = {};
  int levelCount_ = 1;
  Level levels_[MIP_LEVEL_WORDS] = {};
};

}  // namespace sim::engine
