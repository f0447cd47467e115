// The texture unit: the texture registers decoded and checked against the
// memory, texel fetch by format, GL's nearest and linear filters with repeat
// and clamp, the level of detail and mipmap level choice, and GL's texture
// environment functions by base format.
#include "engine/texture_unit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace sim::engine {

namespace {

// Turns one primitive's texture words into a format, level positions and filter choices, then uses
// them to answer per-fragment requests. load fills the members that sample and combine read, so it
// has to succeed first; the other two are const and keep nothing between fragments. sample takes
// the level of detail from lambda, picks one or two levels and has filter weigh the texels that
// texel fetches and decode converts. combine then mixes the result into the fragment's colour,
// guided by the layout load derived from the format.
constexpr uint32_t CHANNEL_MASK = 0xFF;
constexpr uint32_t TEX_ADDR_UNUSED_BITS = ~(TEX_ADDR_BYTE_MASK | TEX_ADDR_ROW_MASK);

bool knownFormat(TexelFormatWord w) {
  switch (w) {
    case TEXEL_L8:
    case TEXEL_A8:
    case TEXEL_I8:
    case TEXEL_LA88:
    case TEXEL_RGB565:
    case TEXEL_ARGB4444:
    case TEXEL_XRGB8888:
    case TEXEL_ARGB8888: return true;
    default: return false;
  }
}

// load calls this after knownFormat has passed, so the default stands for the 32-bit formats.
uint32_t bytesPerTexel(TexelFormatWord w) {
  switch (texelSizeClass(w)) {
    case TEXEL_SIZE_8: return 1;
    case TEXEL_SIZE_16: return 2;
    default: return 4;
  }
}

// max is both the mask and the divisor, so it has to be all ones from bit 0. A full field then
// gives exactly 1.0: 0xF800 with shift 11 and max 0x1F is 31 / 31.
double field(uint32_t raw, int shift, uint32_t max) { return static_cast<double>((raw >> shift) & max) / max; }

// A texel index of a repeated coordinate, taken into [0, size).
int32_t wrapIndex(int64_t i, int32_t size) {
  // The remainder takes the sign of i, so -1 in a level 8 wide gives -1 and is moved to 7.
  const int64_t m = i % size;
  return static_cast<int32_t>(m < 0 ? m + size : m);
}

}  // namespace

std::string TextureUnit::load(const TextureWords& w, TextureMemoryView memory) {
  char text[96];
  // Refused before a member changes. The later checks return after some members are already
  // written, so a unit whose load failed needs a successful load before it samples.
  if ((w.mode & ~TM_KNOWN_BITS) != 0) {
    std::snprintf(text, sizeof text, "texture-mode word 0x%08X holds bits the board does not know", w.mode);
    return text;
  }
  format_ = w.mode & TM_TEXEL_FORMAT_MASK;
  if (!knownFormat(format_)) {
    std::snprintf(text, sizeof text, "texel format 0x%08X the board does not know", format_);
    return text;
  }
  mipmap_ = (w.mode & TM_MIN_MIPMAP_MASK) >> TM_MIN_MIPMAP_SHIFT;
  if (mipmap_ != TM_MIPMAP_NONE && mipmap_ != TM_MIPMAP_NEAREST && mipmap_ != TM_MIPMAP_LINEAR) {
    std::snprintf(text, sizeof text, "minification code 0x%08X the board does not know", w.mode & TM_MIN_MIPMAP_MASK);
    return text;
  }
  memory_ = memory;
  bytesPerTexel_ = bytesPerTexel(format_);
  layout_ = texelLayout(format_);
  twoD_ = (w.mode & TM_DIMENSION_2D) != 0;
  bordered_ = (w.mode & TM_BORDERED) != 0;
  clampU_ = (w.mode & TM_U_CLAMP) != 0;
  clampV_ = (w.mode & TM_V_CLAMP) != 0;
  magLinear_ = (w.mode & TM_MAG_LINEAR) != 0;
  minLinear_ = (w.mode & TM_MIN_LINEAR) != 0;
  env_ = (w.mode & TM_BLEND_MASK) >> TM_BLEND_SHIFT;
  envColor_[0] = field(w.environment, ENV_RED_SHIFT, CHANNEL_MASK);
  envColor_[1] = field(w.environment, ENV_GREEN_SHIFT, CHANNEL_MASK);
  envColor_[2] = field(w.environment, ENV_BLUE_SHIFT, CHANNEL_MASK);
  // The border word is in the texel format, and decode reads format_, so this has to come after
  // format_ is set.
  decode(w.border, borderColor_);

  const int log2Width = static_cast<int>((w.mode & TM_U_SIZE_MASK) >> TM_U_SIZE_SHIFT);
  // A 1-D texture gets height exponent 0, whatever its height bits say, so the height adds no
  // levels.
  const int log2Height = twoD_ ? static_cast<int>((w.mode & TM_V_SIZE_MASK) >> TM_V_SIZE_SHIFT) : 0;
  // A mipmapped texture needs the whole chain down to 1 x 1: 64 x 16 has exponents 6 and 4, so 7
  // levels.
  levelCount_ = mipmap_ == TM_MIPMAP_NONE ? 1 : std::max(log2Width, log2Height) + 1;
  // Has to precede the loop, which indexes both levels_ and the level words up to levelCount_.
  if (levelCount_ > MIP_LEVEL_WORDS) {
    std::snprintf(text, sizeof text, "%d levels, more than the board's %d level words", levelCount_, MIP_LEVEL_WORDS);
    return text;
  }
  const uint32_t border = bordered_ ? 1 : 0;
  for (int d = 0; d < levelCount_; ++d) {
    Level& l = levels_[d];
    // The shorter side reaches 1 first and stays there: level 5 of 64 x 16 is 2 x 1, as 16 >> 5
    // would be 0.
    l.width = std::max(1, (1 << log2Width) >> d);
    l.height = twoD_ ? std::max(1, (1 << log2Height) >> d) : 1;
    const uint64_t rowTexels = static_cast<uint64_t>(l.width) + 2 * border;
    const uint64_t rowBytes = (rowTexels * bytesPerTexel_ + 3) / 4 * 4;  // whole 32-bit words
    const uint64_t rows = static_cast<uint64_t>(l.height) + 2 * border;
    const uint32_t address = w.levels[d];
    const uint64_t firstByte = texAddrBytes(address), firstRow = texAddrRows(address);
    // Each image row starts one memory row after the last at the same byte column, so a level must
    // fit in the width of a memory row as well as in the size. texel does no bounds check of its
    // own and relies on this one; the 64-bit sums keep it from wrapping.
    if ((address & TEX_ADDR_UNUSED_BITS) != 0 || firstByte + rowBytes > TEX_MEMORY_ROW_BYTES ||
        (firstRow + rows) * TEX_MEMORY_ROW_BYTES > memory.size || memory.bytes == nullptr) {
      std::snprintf(text, sizeof text, "level %d at 0x%08X, %u bytes by %u rows, lies outside texture memory", d,
                    address, static_cast<unsigned>(rowBytes), static_cast<unsigned>(rows));
      return text;
    }
    // With a border this is the place of the corner border texel, not of texel (0, 0); texel adds
    // the one-texel step.
    l.offset = static_cast<uint32_t>(firstRow * TEX_MEMORY_ROW_BYTES + firstByte);
  }
  return {};
}

// Channels the format lacks are filled in: alpha 1 for luminance and RGB, colour 0 for alpha only.
// An RGB565 word 0x07E0 gives green 63 / 63 = 1 and red and blue 0.
void TextureUnit::decode(uint32_t raw, double out[4]) const {
  switch (format_) {
    case TEXEL_L8: out[0] = out[1] = out[2] = field(raw, 0, 0xFF), out[3] = 1.0; break;
    case TEXEL_A8: out[0] = out[1] = out[2] = 0.0, out[3] = field(raw, 0, 0xFF); break;
    case TEXEL_I8: out[0] = out[1] = out[2] = out[3] = field(raw, 0, 0xFF); break;
    case TEXEL_LA88: out[0] = out[1] = out[2] = field(raw, 0, 0xFF), out[3] = field(raw, 8, 0xFF); break;
    case TEXEL_RGB565:
      out[0] = field(raw, 11, 0x1F), out[1] = field(raw, 5, 0x3F), out[2] = field(raw, 0, 0x1F), out[3] = 1.0;
      break;
    case TEXEL_ARGB4444:
      out[0] = field(raw, 8, 0xF), out[1] = field(raw, 4, 0xF), out[2] = field(raw, 0, 0xF),
      out[3] = field(raw, 12, 0xF);
      break;
    case TEXEL_XRGB8888:
      out[0] = field(raw, 16, 0xFF), out[1] = field(raw, 8, 0xFF), out[2] = field(raw, 0, 0xFF), out[3] = 1.0;
      break;
    default:  // 32-bit ARGB
      out[0] = field(raw, 16, 0xFF), out[1] = field(raw, 8, 0xFF), out[2] = field(raw, 0, 0xFF);
      out[3] = field(raw, 24, 0xFF);
      break;
  }
}

// Texel (i, j) of a level, i and j counted from the first texel inside the
// border; positions outside the image are the border.
void TextureUnit::texel(const Level& level, int32_t i, int32_t j, double out[4]) const {
  const bool inside = i >= 0 && i < level.width && j >= 0 && j < level.height;
  // Without stored border texels the constant border colour stands in. The linear filter gets here
  // with a clamped coordinate near an edge, where it asks for index -1 or the level's size.
  if (!inside && !bordered_) {
    std::copy(borderColor_, borderColor_ + 4, out);
    return;
  }
  const uint32_t border = bordered_ ? 1 : 0;
  const uint32_t column = static_cast<uint32_t>(i + static_cast<int32_t>(border));
  const uint32_t row = static_cast<uint32_t>(j + static_cast<int32_t>(border));
  // A stored border shifts the image by one, so i = -1 reads column 0. A bordered 1-D texture has
  // three rows, and its j of 0 reads the middle one.
  const uint8_t* p = memory_.bytes + level.offset + row * TEX_MEMORY_ROW_BYTES + column * bytesPerTexel_;
  uint32_t raw = 0;
  for (uint32_t k = 0; k < bytesPerTexel_; ++k) raw |= static_cast<uint32_t>(p[k]) << (8 * k);  // low bits first
  decode(raw, out);
}

void TextureUnit::filter(int d, bool linear, double s, double t, double out[4]) const {
  const Level& l = levels_[d];
  // Converting an infinity or NaN to an integer further down would be undefined, so such a
  // coordinate counts as 0.
  if (!std::isfinite(s)) s = 0.0;
  if (!std::isfinite(t)) t = 0.0;
  // Repeat keeps the fraction (the whole periods change no texel index);
  // clamp keeps [0, 1].
  s = clampU_ ? std::clamp(s, 0.0, 1.0) : s - std::floor(s);
  t = clampV_ ? std::clamp(t, 0.0, 1.0) : t - std::floor(t);
  const double u = s * l.width, v = twoD_ ? t * l.height : 0.0;
  if (!linear) {
    // u can equal the width: from a clamped s of 1, or from a tiny negative repeated s such as
    // -1e-20, whose fraction rounds to 1. The clamp takes it back to the last texel, the wrap to
    // texel 0.
    int64_t i = static_cast<int64_t>(std::floor(u)), j = static_cast<int64_t>(std::floor(v));
    i = clampU_ ? std::min<int64_t>(i, l.width - 1) : wrapIndex(i, l.width);
    j = clampV_ ? std::min<int64_t>(j, l.height - 1) : wrapIndex(j, l.height);
    texel(l, static_cast<int32_t>(i), static_cast<int32_t>(twoD_ ? j : 0), out);
    return;
  }
  // Texel centres lie at half units. With width 8 and s = 0.5, u is 4 and uu is 3.5, so texels 3
  // and 4 are taken with alpha 0.5 each.
  const double uu = u - 0.5, vv = v - 0.5;
  const auto i0 = static_cast<int64_t>(std::floor(uu));
  const double alpha = uu - static_cast<double>(i0);
  int32_t is[2], js[2] = {0, 0};
  // A clamped index is left as it is, from -1 up to the width, so that texel can blend in the
  // border; a repeated one wraps to the opposite edge.
  for (int k = 0; k < 2; ++k) is[k] = clampU_ ? static_cast<int32_t>(i0 + k) : wrapIndex(i0 + k, l.width);
  double beta = 0.0;
  if (twoD_) {
    const auto j0 = static_cast<int64_t>(std::floor(vv));
    beta = vv - static_cast<double>(j0);
    for (int k = 0; k < 2; ++k) js[k] = clampV_ ? static_cast<int32_t>(j0 + k) : wrapIndex(j0 + k, l.height);
  }
  double a[4], b[4], c[4], e[4];
  texel(l, is[0], js[0], a);
  texel(l, is[1], js[0], b);
  if (twoD_) {
    texel(l, is[0], js[1], c);
    texel(l, is[1], js[1], e);
  } else {
    // beta is 0 for a 1-D texture, so these copies carry no weight; they only let one formula
    // serve both cases.
    std::copy(a, a + 4, c);
    std::copy(b, b + 4, e);
  }
  for (int k = 0; k < 4; ++k)
    out[k] =
        (1 - alpha) * (1 - beta) * a[k] + alpha * (1 - beta) * b[k] + (1 - alpha) * beta * c[k] + alpha * beta * e[k];
}

double TextureUnit::lambda(const TextureDerivatives& d) const {
  const double w = levels_[0].width, h = twoD_ ? levels_[0].height : 0.0;
  // Scaling by the level 0 size turns the derivatives into texels per pixel: dsdx = 1/32 at width
  // 128 is 4, which gives a level of detail of 2. A 1-D texture has h = 0, which removes t.
  const double x = std::hypot(d.dsdx * w, d.dtdx * h), y = std::hypot(d.dsdy * w, d.dtdy * h);
  const double rho = std::max(x, y);
  // Written as a negation so that a NaN is caught along with 0; sample then treats the fragment as
  // magnified.
  if (!(rho > 0.0)) return -std::numeric_limits<double>::infinity();
  return std::log2(rho);
}

void TextureUnit::sample(double s, double t, const TextureDerivatives& d, double out[4]) const {
  const double l = lambda(d);
  // The switch between magnification and minification: GL's c.
  const double c = magLinear_ && mipmap_ == TM_MIPMAP_NEAREST ? 0.5 : 0.0;
  // Magnification reads level 0 only. Past this point l is above 0, so the level numbers derived
  // from it are not negative.
  if (!(l > c)) {
    filter(0, magLinear_, s, t, out);
    return;
  }
  if (mipmap_ == TM_MIPMAP_NONE) {
    filter(0, minLinear_, s, t, out);
    return;
  }
  const int q = levelCount_ - 1;
  if (mipmap_ == TM_MIPMAP_NEAREST) {
    // Rounds to the nearest level, with ties going to the finer one: l = 1.5 gives ceil(2.0) - 1 =
    // 1, and l = 1.6 gives ceil(2.1) - 1 = 2. Large values, infinity included, are caught first,
    // before the conversion to int.
    int level = 0;
    if (l > q + 0.5)
      level = q;
    else if (l > 0.5)
      level = static_cast<int>(std::ceil(l + 0.5)) - 1;
    filter(level, minLinear_, s, t, out);
    return;
  }
  // Leaves l below q, so that d1 + 1 further down is at most the last level.
  if (l >= q) {
    filter(q, minLinear_, s, t, out);
    return;
  }
  const int d1 = static_cast<int>(std::floor(l));
  // f is the weight of the coarser level: l = 1.25 takes 0.75 of level 1 and 0.25 of level 2.
  const double f = l - d1;
  double a[4], b[4];
  filter(d1, minLinear_, s, t, a);
  filter(d1 + 1, minLinear_, s, t, b);
  for (int k = 0; k < 4; ++k) out[k] = (1 - f) * a[k] + f * b[k];
}

void TextureUnit::combine(const double tex[4], double c[4]) const {
  // These two keep decode's filler out of the result: an alpha texture leaves the fragment's
  // colour alone, and a luminance or RGB texture leaves its alpha alone.
  const bool alphaOnly = layout_ == TEXEL_LAYOUT_ALPHA;
  const bool colorOnly = layout_ == TEXEL_LAYOUT_LUMINANCE || layout_ == TEXEL_LAYOUT_RGB;
  switch (env_) {
    case TM_BLEND_REPLACE:
      if (!alphaOnly)
        for (int k = 0; k < 3; ++k) c[k] = tex[k];
      if (!colorOnly) c[3] = tex[3];
      break;
    case TM_BLEND_MODULATE:
      if (!alphaOnly)
        for (int k = 0; k < 3; ++k) c[k] *= tex[k];
      if (!colorOnly) c[3] *= tex[3];
      break;
    case TM_BLEND_DECAL:
      // GL defines decal for RGB and RGBA textures; the others leave the
      // fragment as it is.
      if (layout_ == TEXEL_LAYOUT_RGB)
        for (int k = 0; k < 3; ++k) c[k] = tex[k];
      else if (layout_ == TEXEL_LAYOUT_RGBA)
        for (int k = 0; k < 3; ++k) c[k] = c[k] * (1 - tex[3]) + tex[k] * tex[3];
      break;
    // The texel sets how far each channel moves towards the environment colour: c = 0.8, texel
    // 0.25 and environment 0.4 give 0.8 x 0.75 + 0.4 x 0.25 = 0.7.
    default:  // blend with the environment colour
      if (!alphaOnly)
        for (int k = 0; k < 3; ++k) c[k] = c[k] * (1 - tex[k]) + envColor_[k] * tex[k];
      if (layout_ == TEXEL_LAYOUT_INTENSITY)
        c[3] = c[3] * (1 - tex[3]);  // the environment colour word carries no alpha: it counts as 0
      else if (!colorOnly)
        c[3] *= tex[3];
      break;
  }
}

}  // namespace sim::engine
