// The graphics engine: packets in command order, vertex windows and trigger
// words, the register state decoded per primitive, the fragment pipeline
// into the window's buffers, bitmap tiles and clears.
#include "engine/graphics_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "displaydrv/stream_decoder.h"
#include "engine/engine_registers.h"
#include "engine/fragment_ops.h"
#include "engine/rasteriser.h"
#include "engine/texture_unit.h"

namespace sim {

using namespace engine;

// The list macro expands to one case for each refusal, so a reason added to ENGINE_REFUSALS gets
// its name here without an edit. The meaning argument is dropped; the name alone is returned.
const char* engineRefusalName(EngineRefusal r) {
  switch (r) {
#define ENGINE_REFUSAL_NAME(name, meaning) \
  case EngineRefusal::name: return #name;
    ENGINE_REFUSALS(ENGINE_REFUSAL_NAME)
#undef ENGINE_REFUSAL_NAME
  }
  // Reached when the value matches no listed refusal, such as an integer cast to the enum.
  return "?";
}

namespace {

constexpr double COLOR_SCALE = 256.0;  // window colours and fog factors: 256 is one
// Two to the 24th less one, the same number as DEPTH_MAX, kept as a double so that scaling a depth
// happens in floating point.
constexpr double DEPTH_SCALE = 16777215.0;
constexpr uint32_t DEPTH_MAX = 0x00FFFFFF;
constexpr uint32_t CHANNEL_MASK = 0xFF;

// The registers a vertex must have been given before a primitive uses it.
constexpr uint32_t VERTEX_NEEDED =
    (1u << VR_A) | (1u << VR_R) | (1u << VR_G) | (1u << VR_B) | (1u << VR_X) | (1u << VR_Y) | (1u << VR_Z);

// Register values the board holds before anything loads them: no scissor
// beyond the window, size 1, every fragment test off, copy, all planes.
constexpr uint32_t RESET_SIZE = 1u << SIZE_FIELD_SHIFT;
constexpr uint32_t RESET_FRAGMENT = 1u << FW_BLEND_MODE_SHIFT;
constexpr uint32_t RESET_RASTER_OP = 0x03030303;
constexpr uint32_t RESET_COLOR_MASK = 0xFFFFFFFF;
constexpr uint32_t RESET_ANCILLARY_MASK = 0xFFFFFFFF;

// Takes the word's bits as a float without converting its number: 0x3F800000 gives 1.0. The copy
// through memcpy avoids reading a uint32_t through a float pointer, which the language leaves
// undefined.
float asFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

// Maps a window colour or fog factor to [0, 1]: 128.0 gives 0.5 and 300.0 gives 1.0. Infinity also
// ends at 1, so fire need not test these registers for finiteness as it does positions.
double unit(float v) {
  if (!(v > 0.0f)) return 0.0;  // negative or not a number
  return std::min(static_cast<double>(v) / COLOR_SCALE, 1.0);
}

// A screen position to the nearest 1/16 pixel.
int64_t subpixel(float v) { return static_cast<int64_t>(std::floor(static_cast<double>(v) * SUBPIXEL_ONE + 0.5)); }

// The window must be 0 to 2, since it indexes the table unchecked.
BoardRegisterBlock blockAt(int window, bool flat) {
  static constexpr BoardRegisterBlock kBlocks[2][3] = {
      {BoardRegisterBlock::VertexWindow0, BoardRegisterBlock::VertexWindow1, BoardRegisterBlock::VertexWindow2},
      {BoardRegisterBlock::FlatVertexWindow0, BoardRegisterBlock::FlatVertexWindow1,
       BoardRegisterBlock::FlatVertexWindow2}};
  return kBlocks[flat ? 1 : 0][window];
}

// The register state in force, read from the register file.
struct BoardState {
  // Both members are references, so each read sees the register file as it stands at that moment.
  // The object is a short-lived view and must not outlive either of them.
  const BoardRegisterFile& regs;
  const RegisterBases& bases;
  // The index counts 32-bit words, hence the factor of 4 to reach an address. The reset value
  // stands in for a register that nothing has loaded yet, so callers must pass the value that
  // means "untouched" for that register.
  uint32_t word(BoardRegisterBlock block, uint32_t index, uint32_t reset) const {
    return regs.read(registerBlockAddress(block, bases) + 4 * index).value_or(reset);
  }
  uint32_t driverWord(int word, uint32_t reset) const { return regs.driverWord(bases.context, word).value_or(reset); }
  uint32_t texture(uint32_t w, uint32_t reset = 0) const { return word(BoardRegisterBlock::TextureFragment, w, reset); }
  uint32_t scissorMode(uint32_t w, uint32_t reset) const { return word(BoardRegisterBlock::ScissorMode, w, reset); }
  uint32_t bankA(uint32_t w, uint32_t reset) const { return word(BoardRegisterBlock::AncillaryBankA, w, reset); }
  uint32_t bankB(uint32_t w, uint32_t reset) const { return word(BoardRegisterBlock::AncillaryBankB, w, reset); }
};

// The colour planes the update location names.
std::vector<std::vector<uint32_t>*> colorPlanes(WindowSurface& s, uint32_t location) {
  // Null for a single-buffered surface, so that a back location then selects no plane and drawing
  // changes no colour. The pointers returned are into the surface's own vectors and hold only as
  // long as the surface does.
  std::vector<uint32_t>* back = s.doubleBuffered ? &s.back : nullptr;
  switch (location) {
    case LOC_FRONT:
    case LOC_FRONT_LEFT: return {&s.front};
    case LOC_BACK:
    case LOC_BACK_LEFT:
      if (back) return {back};
      return {};
    case LOC_LEFT:
    case LOC_FRONT_AND_BACK:
      if (back) return {&s.front, back};
      return {&s.front};
    default: return {};  // none, or right buffers the board does not keep
  }
}

// The window pixels the scissor registers leave, inside the window.
RasterState clipState(const BoardState& st, const EngineTarget& t) {
  // Gives a window-relative rectangle whose left and top are inclusive and whose right and bottom
  // are exclusive. It can come out empty or inverted when the scissor misses the window, so
  // callers must test for that or check each pixel.
  RasterState r;
  r.clipLeft = 0, r.clipTop = 0, r.clipRight = t.surface->width, r.clipBottom = t.surface->height;
  // The first word of the block is the right edge, and its presence stands for the whole block:
  // until it is loaded, the clip remains the full window.
  if (auto right = st.regs.read(registerBlockAddress(BoardRegisterBlock::ScissorMode, st.bases))) {
    auto edge = [&](uint32_t w) { return static_cast<int32_t>(st.scissorMode(w, 0)) / SCISSOR_SCALE; };
    r.clipLeft = std::max(r.clipLeft, edge(SM_LEFT) - t.originX);
    r.clipTop = std::max(r.clipTop, edge(SM_TOP) - t.originY);
    // The register names the last pixel inside, so 1 is added to make the bound exclusive. A
    // scissor whose right edge is screen pixel 109, with the window at 10, gives 109 + 1 - 10 =
    // 100.
    r.clipRight = std::min(r.clipRight, static_cast<int32_t>(*right) / SCISSOR_SCALE + 1 - t.originX);
    r.clipBottom = std::min(r.clipBottom, edge(SM_BOTTOM) + 1 - t.originY);
  }
  return r;
}

// Every test and write after rasterisation, for one primitive's state.
class FragmentPipeline final : public FragmentSink {
 public:
  // Decodes every register the fragment stages need once, so the cost is per primitive and not per
  // pixel. The surface, the log and the texture are borrowed and must outlive the pipeline; the
  // colour operation is copied.
  FragmentPipeline(const BoardState& st, WindowSurface& surface, EngineLog& log, const ColorOperation& op,
                   const TextureUnit* texture = nullptr)
      : surface_(surface),
        log_(log),
        op_(op),
        texture_(texture),
        planes_(colorPlanes(surface, st.driverWord(DRIVER_WORD_MAIN_LOCATION, LOC_FRONT))) {
    const uint32_t texMode = st.texture(TF_TEXTURE_MODE);
    fog_ = (texMode & TM_FOG) != 0;
    dither_ = (texMode & TM_DITHER) != 0;
    const uint32_t fogWord = st.texture(TF_FOG_COLOR);
    const int shifts[3] = {FOG_RED_SHIFT, FOG_GREEN_SHIFT, FOG_BLUE_SHIFT};
    // The cap at 255 keeps each fog channel at or below 1 even if its field holds a larger number.
    for (int c = 0; c < 3; ++c)
      fogColor_[c] = std::min<uint32_t>((fogWord >> shifts[c]) & FOG_FIELD_MASK, CHANNEL_MASK) / 255.0;
    const uint32_t fragment = st.texture(TF_FRAGMENT, RESET_FRAGMENT);
    alphaFunc_ = (fragment & FW_ALPHA_FUNC_MASK) >> FW_ALPHA_FUNC_SHIFT;
    alphaRef_ = (fragment & FW_ALPHA_REF_MASK) >> FW_ALPHA_REF_SHIFT;
    antialias_ = (st.scissorMode(SM_MODE, 0) & MODE_ANTIALIAS) != 0;
    colorMask_ = st.bankA(BA_COLOR_WRITE_MASK, RESET_COLOR_MASK);
    const uint32_t ancillary = st.bankB(BB_ANCILLARY_WRITE_MASK, RESET_ANCILLARY_MASK);
    // The depth planes count as one unit: if the write mask has any depth bit set, whole 24-bit
    // values are stored. The test mask below is read the same way, but its reset is 0, so the test
    // stays off until loaded while writes start enabled.
    depthWrite_ = surface.hasDepth && (ancillary & ANCILLARY_DEPTH_BITS) != 0;
    depthTest_ = surface.hasDepth && (st.bankB(BB_DEPTH_TEST_MASK, 0) & ANCILLARY_DEPTH_BITS) != 0;
    const uint32_t depthMode = st.bankB(BB_DEPTH_MODE, 0);
    depthFunc_ = depthMode & DEPTH_MODE_FUNC_MASK;
    // In this mode one depth, joined from two fields of the register, replaces the interpolated
    // depth of every fragment of the primitive.
    if (depthMode & DEPTH_MODE_Z_CONSTANT) {
      const uint32_t z = st.bankB(BB_Z_CONSTANT, 0);
      zConstant_ = ((z & ZC_HIGH_MASK) >> ZC_HIGH_SHIFT) | (z & ZC_LOW_MASK);
      hasZConstant_ = true;
    }
    stencil_ = surface.hasStencil && st.driverWord(DRIVER_WORD_STENCIL_ENABLE, 0) != 0;
    stencilWriteMask_ = (ancillary & ANCILLARY_STENCIL_MASK) >> ANCILLARY_STENCIL_SHIFT;
    stencilRef_ = st.driverWord(DRIVER_WORD_STENCIL_REF, 0) & STENCIL_PLANES_MASK;
    // The shift binds tighter than the last mask, so the field is moved down first and then cut to
    // the stencil planes.
    stencilValueMask_ =
        (st.bankB(BB_STENCIL_MASK, 0) & SM_VALUE_MASK_FIELD) >> SM_VALUE_MASK_SHIFT & STENCIL_PLANES_MASK;
    // One word carries the comparison and all three outcomes: what to do when the stencil test
    // fails, when the stencil passes but depth fails, and when both pass.
    const uint32_t ops = st.bankB(BB_STENCIL_FUNC_OPS, 0);
    stencilFunc_ = (ops & SF_FUNC_MASK) >> SF_FUNC_SHIFT;
    stencilPass_ = (ops >> SF_PASS_SHIFT) & SF_OP_MASK;
    stencilDepthFail_ = (ops >> SF_DEPTH_FAIL_SHIFT) & SF_OP_MASK;
    stencilFail_ = (ops >> SF_FAIL_SHIFT) & SF_OP_MASK;
  }

  // A bitmap's fragments keep their colour and take no fog.
  void noFog() { fog_ = false; }

  // Runs texture, fog, coverage, alpha test, stencil, depth and colour in that order; an early
  // return leaves the later stages undone. The position is not checked here, so callers must pass
  // pixels inside the surface.
  void fragment(const Fragment& f) override {
    // Widening y before the multiplication keeps the index from overflowing 32 bits on a large
    // surface.
    const size_t at = static_cast<size_t>(f.y) * surface_.width + f.x;
    double c[4] = {f.color[0], f.color[1], f.color[2], f.color[3]};
    // The interpolated colour is clamped before it is combined with the texel, so the texture
    // environment works on values in [0, 1]. The combined result replaces c and is what fog then
    // sees.
    if (texture_ != nullptr) {
      double texel[4];
      texture_->sample(f.s, f.t, TextureDerivatives{f.dsdx, f.dsdy, f.dtdx, f.dtdy}, texel);
      for (double& v : c) v = std::clamp(v, 0.0, 1.0);
      texture_->combine(texel, c);
    }
    // A factor of 1 leaves the colour alone and 0 gives pure fog. With k = 0.25, a channel of 0.8
    // and fog of 0.4, the result is 0.2 + 0.3 = 0.5. Alpha is left out of the loop, so fog does
    // not alter the alpha test or blending factors taken from alpha.
    if (fog_) {
      const double k = std::clamp(f.fog, 0.0, 1.0);
      for (int i = 0; i < 3; ++i) c[i] = k * c[i] + (1.0 - k) * fogColor_[i];
    }
    // Coverage scales alpha before the alpha test, so a thinly covered edge pixel can be rejected
    // by it.
    if (antialias_) c[3] *= f.coverage;
    // Alpha is quantised without dithering so that the outcome does not depend on where the pixel
    // lies. A fragment that fails leaves stencil, depth and colour as they were.
    if (!alphaPasses(alphaFunc_, quantiseChannel(c[3], false, f.x, f.y), alphaRef_)) return;
    uint32_t z = hasZConstant_ ? zConstant_ : depth24(f.z);
    // The reference and the stored value are both masked before the comparison, but the stored
    // byte that writeStencil updates is the full one.
    if (stencil_) {
      uint8_t& s = surface_.stencil[at];
      const uint32_t stored = s & STENCIL_PLANES_MASK;
      if (!boardCompare(stencilFunc_, stencilRef_ & stencilValueMask_, stored & stencilValueMask_)) {
        writeStencil(s, stencilFail_);
        return;
      }
      // With the depth test off, a fragment that passes the stencil test counts as passing depth
      // too, so the depth-fail operation is never chosen.
      if (depthTest_ && !boardCompare(depthFunc_, z, surface_.depth[at] & DEPTH_MAX)) {
        writeStencil(s, stencilDepthFail_);
        return;
      }
      writeStencil(s, stencilPass_);
    } else if (depthTest_ && !boardCompare(depthFunc_, z, surface_.depth[at] & DEPTH_MAX)) {
      return;
    }
    // Stored after both tests, so a rejected fragment cannot change depth. The write depends on
    // its own flag and not on whether the depth test ran.
    if (depthWrite_) surface_.depth[at] = z;
    // Each plane is combined with its own old pixel, so front and back may end up different when
    // both are drawn. The incoming colour c is not changed by the loop, and bits outside the
    // colour mask keep their old value.
    for (std::vector<uint32_t>* plane : planes_) {
      uint32_t& pixel = (*plane)[at];
      pixel = (pixel & ~colorMask_) | (combine(c, pixel, f.x, f.y) & colorMask_);
    }
    // Counts a fragment once however many planes took it, and also when the draw location selects
    // none.
    ++log_.fragmentsWritten;
  }

 private:
  // Rounds to the nearest 24-bit step: 0.5 becomes 8388608. Zero, negatives and not-a-number give
  // 0, and the upper bound is tested before the cast because converting a double too large for the
  // type is undefined.
  static uint32_t depth24(double z) {
    if (!(z > 0.0)) return 0;
    const double d = std::floor(z * DEPTH_SCALE + 0.5);
    return d >= DEPTH_SCALE ? DEPTH_MAX : static_cast<uint32_t>(d);
  }
  // The operation works on the whole value and the write mask is applied afterwards. A stored 3
  // incremented under mask 3 becomes 4, whose two low planes are 0, so 0 is stored.
  void writeStencil(uint8_t& s, uint32_t op) const {
    const uint32_t next = stencilOperation(op, s, stencilRef_);
    s = static_cast<uint8_t>((s & ~stencilWriteMask_ & STENCIL_PLANES_MASK) | (next & stencilWriteMask_));
  }
  // All four channels use the same pixel position, so alpha is dithered along with the colours
  // when dithering is on.
  uint32_t pack(const double c[4], int32_t x, int32_t y) const {
    return quantiseChannel(c[3], dither_, x, y) << COLOR_ALPHA_SHIFT |
           quantiseChannel(c[0], dither_, x, y) << COLOR_RED_SHIFT |
           quantiseChannel(c[1], dither_, x, y) << COLOR_GREEN_SHIFT |
           quantiseChannel(c[2], dither_, x, y) << COLOR_BLUE_SHIFT;
  }
  // A logic operation acts on the packed, already dithered word. A blend instead unpacks the old
  // pixel, works in [0, 1] and quantises the result, so dithering applies once, to the blended
  // colour.
  uint32_t combine(const double c[4], uint32_t pixel, int32_t x, int32_t y) const {
    if (!op_.blend) return logicOperation(op_.logicOp, pack(c, x, y), pixel);
    const double d[4] = {channelValue(pixel >> COLOR_RED_SHIFT), channelValue(pixel >> COLOR_GREEN_SHIFT),
                         channelValue(pixel >> COLOR_BLUE_SHIFT), channelValue(pixel >> COLOR_ALPHA_SHIFT)};
    double s[4];
    // An untextured colour has not been clamped by this point, and the blend expects its inputs in
    // [0, 1].
    for (int i = 0; i < 4; ++i) s[i] = std::clamp(c[i], 0.0, 1.0);
    double out[4];
    blendColors(op_.sourceFactor, op_.destinationFactor, s, d, out);
    return pack(out, x, y);
  }

  WindowSurface& surface_;
  EngineLog& log_;
  ColorOperation op_;
  const TextureUnit* texture_;
  // Pointers into the surface's buffers; resizing or replacing the surface while a pipeline exists
  // would break them.
  std::vector<std::vector<uint32_t>*> planes_;
  bool fog_ = false, dither_ = false, antialias_ = false;
  double fogColor_[3] = {};
  uint32_t alphaFunc_ = 0, alphaRef_ = 0;
  uint32_t colorMask_ = RESET_COLOR_MASK;
  bool depthTest_ = false, depthWrite_ = false, hasZConstant_ = false;
  uint32_t depthFunc_ = 0, zConstant_ = 0;
  bool stencil_ = false;
  uint32_t stencilWriteMask_ = 0, stencilRef_ = 0, stencilValueMask_ = 0, stencilFunc_ = 0;
  uint32_t stencilPass_ = 0, stencilDepthFail_ = 0, stencilFail_ = 0;
};

// Callers test the known flag and refuse before they build a pipeline, so words that are not
// recognised do not get drawn as a copy.
ColorOperation colorOperation(const BoardState& st) {
  return decodeColorOperation(st.bankA(BA_RASTER_OP, RESET_RASTER_OP), st.bankA(BA_BLEND_0, 0), st.bankA(BA_BLEND_1, 0),
                              st.texture(TF_FRAGMENT, RESET_FRAGMENT));
}

}  // namespace

GraphicsEngine::GraphicsEngine(BoardRegisterFile& registers, const EngineConfig& config)
    : registers_(registers), config_(config) {}

// Drops the context's vertex windows, so its next primitive must load its vertices afresh. The
// register file is not touched.
void GraphicsEngine::forgetContext(uint32_t contextBase) { windows_.erase(contextBase); }

// Keeps the earliest refusals up to the configured number and drops later ones without a count, so
// the size of the list is not the total once it is full.
void GraphicsEngine::refuse(uint32_t submission, EngineRefusal reason, std::string detail) {
  if (log_.refusals.size() < config_.refusalsKept) log_.refusals.push_back({submission, reason, std::move(detail)});
}

// Packets take effect strictly in order. A vertex packet goes to the windows and may draw at once
// with the registers as loaded so far, so state must precede the vertices that use it.
void GraphicsEngine::run(const EngineTarget& target, const std::vector<DecodedPacket>& packets, uint32_t submission) {
  for (const DecodedPacket& p : packets) {
    if (p.kind == PACKET_KIND_VERTEX) {
      vertexPacket(target, p, submission);
      continue;
    }
    // The data words go to consecutive registers, 4 bytes apart. They are all stored before the
    // tile check below, because bitmapTile reads its position, extent and rows back from the
    // register file.
    for (uint32_t k = 0; k < p.count; ++k)
      registers_.write(p.address + 4 * k, p.data[k], submission, BoardWriteSource::Packet);
    if (p.block == BoardRegisterBlock::BitmapTile) bitmapTile(target, submission);
  }
}

void GraphicsEngine::vertexPacket(const EngineTarget& target, const DecodedPacket& p, uint32_t submission) {
  int window = -1;
  bool flat = false;
  for (int w = 0; w < VERTEX_WINDOWS; ++w) {
    if (p.block == blockAt(w, false)) window = w;
    if (p.block == blockAt(w, true)) window = w, flat = true;
  }
  if (window < 0) return;  // the decoder lets vertex packets reach only the windows
  // Windows are kept per context, so a context that is interrupted half way through a primitive
  // finds its vertices again.
  ContextWindows& cw = windows_[target.bases.context];
  VertexWindow& vw = cw.window[window];
  // The second condition stops a long packet at the end of the window's registers.
  for (uint32_t k = 0; k < p.count && p.firstRegister + k < VERTEX_WINDOW_REGISTERS; ++k) {
    vw.reg[p.firstRegister + k] = p.data[k];
    // Neither this method nor fire clears these bits, so a vertex stays usable for later
    // primitives. A connected triangle can then be drawn by sending one new vertex and a trigger.
    vw.written |= 1u << (p.firstRegister + k);
  }
  // A packet that stops short of the last register just loads the window; one that ends exactly on
  // it also triggers the primitive.
  if (p.firstRegister + p.count == VERTEX_WINDOW_REGISTERS) fire(target, cw, window, flat, submission);
}

// Checks everything before drawing: the trigger, the windows, the surface, the coordinates, the
// colour operation and the texture. A refusal returns before the first pixel is touched and leaves
// the windows loaded, so the next trigger can still use them.
void GraphicsEngine::fire(const EngineTarget& target, ContextWindows& cw, int window, bool flat, uint32_t submission) {
  const uint32_t t = cw.window[window].reg[VR_T];
  const uint32_t primitive = t & TRIGGER_PRIMITIVE_MASK;
  const uint32_t windowBits = (t & TRIGGER_WINDOW_MASK) >> TRIGGER_WINDOW_SHIFT;
  // Each primitive has its own set of permitted bits, and any bit outside it refuses the trigger.
  // A triangle that names a window is refused, for instance, because only a point may choose one.
  uint32_t allowed = 0;
  switch (primitive) {
    case TRIGGER_POINT: allowed = TRIGGER_PRIMITIVE_MASK | TRIGGER_WINDOW_MASK | TRIGGER_PERSPECTIVE; break;
    case TRIGGER_LINE:
      allowed = TRIGGER_PRIMITIVE_MASK | TRIGGER_LINE_ENDS | TRIGGER_PERSPECTIVE | TRIGGER_PHASE_MASK;
      break;
    case TRIGGER_TRIANGLE: allowed = TRIGGER_PRIMITIVE_MASK | TRIGGER_PERSPECTIVE; break;
    // The primitive bits are not in this mask, so an unrecognised primitive code fails the test
    // below by its own bits.
    default: allowed = TRIGGER_PHASE_MASK; break;  // a stippled line's end that draws nothing keeps its phase
  }
  const bool badLine = primitive == TRIGGER_LINE && (t & TRIGGER_LINE_ENDS) != TRIGGER_LINE_ENDS;
  // The window number is checked here because a point uses it as an array index further down.
  if ((t & ~allowed) != 0 || badLine || windowBits >= VERTEX_WINDOWS) {
    char text[48];
    std::snprintf(text, sizeof text, "trigger 0x%08X in window %d", t, window);
    refuse(submission, EngineRefusal::UnknownTrigger, text);
    return;
  }
  // Comes after the bit check, so a trigger that draws nothing is still refused if it is
  // malformed.
  if (primitive == TRIGGER_NONE) return;
  int used[3];
  int n = 0;
  PrimitiveKind kind;
  if (primitive == TRIGGER_POINT) {
    used[n++] = static_cast<int>(windowBits);
    kind = PrimitiveKind::Point;
  } else if (primitive == TRIGGER_LINE) {
    // A line always runs from window 0 to window 1, whichever of them fired; likewise a triangle
    // takes all three windows in fixed order.
    used[n++] = 0, used[n++] = 1;
    kind = PrimitiveKind::Line;
  } else {
    used[n++] = 0, used[n++] = 1, used[n++] = 2;
    kind = PrimitiveKind::Triangle;
  }
  // Every window the primitive uses must have had its colour and position loaded at some time, not
  // necessarily since the last trigger. Fog is not required and gets a default below.
  for (int k = 0; k < n; ++k) {
    if ((cw.window[used[k]].written & VERTEX_NEEDED) != VERTEX_NEEDED) {
      refuse(submission, EngineRefusal::UnfilledWindow, "window " + std::to_string(used[k]));
      return;
    }
  }
  if (target.surface == nullptr) {
    refuse(submission, EngineRefusal::NoSurface, "primitive");
    return;
  }
  RasterVertex v[3];
  for (int k = 0; k < n; ++k) {
    const uint32_t* r = cw.window[used[k]].reg;
    const float x = asFloat(r[VR_X]), y = asFloat(r[VR_Y]), z = asFloat(r[VR_Z]);
    // This must come before subpixel, since converting a value that is not finite to an integer is
    // undefined. The limit on x and y below then bounds the size of that conversion.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
      refuse(submission, EngineRefusal::BadCoordinate, "window " + std::to_string(used[k]));
      return;
    }
    if (std::fabs(x) > config_.coordinateLimit || std::fabs(y) > config_.coordinateLimit) {
      refuse(submission, EngineRefusal::CoordinateOutOfRange, "window " + std::to_string(used[k]));
      return;
    }
    // The origin is scaled to the same 1/16 units before it is subtracted, in 64 bits. A screen x
    // of 100.5 with the window at 10 gives 1608 - 160 = 1448, which is 90.5 pixels.
    v[k].x = subpixel(x) - int64_t{target.originX} * SUBPIXEL_ONE;
    v[k].y = subpixel(y) - int64_t{target.originY} * SUBPIXEL_ONE;
    v[k].z = z;
    v[k].color[0] = unit(asFloat(r[VR_R]));
    v[k].color[1] = unit(asFloat(r[VR_G]));
    v[k].color[2] = unit(asFloat(r[VR_B]));
    v[k].color[3] = unit(asFloat(r[VR_A]));
    // A window that was never given a fog factor gets 1.0, which leaves its colour unfogged.
    v[k].fog = (cw.window[used[k]].written & (1u << VR_F)) ? unit(asFloat(r[VR_F])) : 1.0;
  }
  const BoardState st{registers_, target.bases};
  const ColorOperation op = colorOperation(st);
  if (!op.known) {
    refuse(submission, EngineRefusal::UnknownColorOperation, "primitive");
    return;
  }
  const uint32_t texMode = st.texture(TF_TEXTURE_MODE);
  TextureUnit texture;
  bool textured = false;
  if (texMode & TM_TEXTURE_ENABLE) {
    if (!registers_.read(registerBlockAddress(BoardRegisterBlock::MipBaseLevels, target.bases))) {
      // No level address was ever loaded for this context: there is no
      // texture to read, and the primitive draws untextured.
      if (log_.untextured++ == 0)
        log_.notes.push_back("texturing asked for before any level address was loaded: drawn untextured");
    } else {
      TextureWords words;
      words.mode = texMode;
      words.border = st.texture(TF_BORDER_COLOR);
      words.environment = st.texture(TF_ENV_COLOR);
      for (int k = 0; k < MIP_LEVEL_WORDS; ++k) words.levels[k] = st.word(BoardRegisterBlock::MipBaseLevels, k, 0);
      // A non-empty answer is the reason the texture cannot be used, and it becomes the detail of
      // the refusal. Without a texture memory callback, the unit is handed an empty view.
      const std::string why = texture.load(words, textureMemory_ ? textureMemory_() : TextureMemoryView{});
      if (!why.empty()) {
        refuse(submission, EngineRefusal::BadTexture, why);
        return;
      }
      // Texture coordinates are tested only on this path, so an untextured primitive is not
      // refused for stray values in those registers.
      for (int k = 0; k < n; ++k) {
        const uint32_t* r = cw.window[used[k]].reg;
        const float s = asFloat(r[VR_U]), t = asFloat(r[VR_V]);
        if (!std::isfinite(s) || !std::isfinite(t)) {
          refuse(submission, EngineRefusal::BadCoordinate, "texture coordinates of window " + std::to_string(used[k]));
          return;
        }
        v[k].s = s, v[k].t = t;
      }
      textured = true;
    }
  }
  // With drawing off, all the checks above still run and log their refusals, but nothing is
  // rasterised and the primitive is not counted as drawn.
  if (!config_.draw) return;
  RasterState rs = clipState(st, target);
  rs.textured = textured;
  const uint32_t sizeWord = st.scissorMode(SM_SIZE, RESET_SIZE);
  rs.size = static_cast<int32_t>((sizeWord & SIZE_FIELD_MASK) >> SIZE_FIELD_SHIFT);
  rs.antialias = (st.scissorMode(SM_MODE, 0) & MODE_ANTIALIAS) != 0;
  rs.perspective = (t & TRIGGER_PERSPECTIVE) != 0;
  rs.originX = target.originX, rs.originY = target.originY;
  rs.windowHeight = target.surface->height;
  rs.flat = flat;
  // The flat colour comes from the window whose trigger fired, so the choice of the last vertex
  // sent decides the colour of the whole primitive.
  if (flat) {
    const uint32_t* r = cw.window[window].reg;
    rs.flatColor[0] = unit(asFloat(r[VR_R]));
    rs.flatColor[1] = unit(asFloat(r[VR_G]));
    rs.flatColor[2] = unit(asFloat(r[VR_B]));
    rs.flatColor[3] = unit(asFloat(r[VR_A]));
  }
  // The raster state keeps a pointer to this array, so it is declared outside the block that fills
  // it and lives until rasterisation ends. Rows never loaded default to all ones, which lets every
  // pixel through.
  uint32_t stipple[POLY_STIPPLE_ROWS];
  if (kind == PrimitiveKind::Triangle && (texMode & TM_POLY_STIPPLE)) {
    for (int k = 0; k < POLY_STIPPLE_ROWS; ++k) stipple[k] = st.driverWord(DRIVER_WORD_POLY_STIPPLE + k, 0xFFFFFFFF);
    rs.polygonStipple = true;
    rs.stippleRows = stipple;
  }
  if (kind == PrimitiveKind::Line) {
    const uint32_t ls = st.texture(TF_LINE_STIPPLE);
    rs.lineStipple = (ls & LS_ENABLE) != 0;
    rs.pattern = ls & LS_PATTERN_MASK;
    rs.repeatShift = static_cast<int>((ls & LS_REPEAT_MASK) >> LS_REPEAT_SHIFT);
    // The phase is taken from the trigger word and the engine keeps no running count, so each
    // segment states where in the pattern it begins.
    rs.phase = static_cast<int32_t>((t & TRIGGER_PHASE_MASK) >> TRIGGER_PHASE_SHIFT);
  }
  FragmentPipeline pipeline(st, *target.surface, log_, op, textured ? &texture : nullptr);
  uint64_t covered = 0;
  // An empty clip skips rasterisation and leaves covered at 0, so the primitive is still counted
  // as drawn and as outside the window.
  if (rs.clipLeft < rs.clipRight && rs.clipTop < rs.clipBottom) {
    switch (kind) {
      case PrimitiveKind::Point: covered = rasterPoint(rs, v[0], pipeline); break;
      case PrimitiveKind::Line: covered = rasterLine(rs, v[0], v[1], pipeline); break;
      default: covered = rasterTriangle(rs, v, pipeline); break;
    }
  }
  ++log_.drawn[static_cast<int>(kind)];
  if (textured) ++log_.textured;
  if (covered == 0) ++log_.outsideWindow;
}

// Draws one tile from the registers that run has just stored. It shares the fragment pipeline with
// the primitives, so alpha, stencil, depth and colour state apply to bitmaps too.
void GraphicsEngine::bitmapTile(const EngineTarget& target, uint32_t submission) {
  const BoardState st{registers_, target.bases};
  auto tile = [&](uint32_t w) { return st.word(BoardRegisterBlock::BitmapTile, w, 0); };
  const uint32_t position = tile(BT_POSITION), extent = tile(BT_EXTENT), control = tile(BT_CONTROL);
  // Both sizes are stored less one: halves of 7 and 7 mean 8 by 8, and 0 means a single row or
  // pixel.
  const uint32_t rows = (extent >> BT_HIGH_SHIFT) + 1, pixels = (extent & BT_HALF_MASK) + 1;
  const uint32_t firstBit = (control & BT_FIRST_BIT_MASK) >> BT_FIRST_BIT_SHIFT;
  // These limits keep the loop start 8 - rows and the bit shift 7 - firstBit - p from going below
  // zero. A first bit of 3 allows 5 pixels, and a sixth is refused. Control bits other than the
  // first bit must equal the fixed pattern exactly.
  if (rows > 8 || pixels > 8 || firstBit + pixels > 8 || (control & ~BT_FIRST_BIT_MASK) != BT_CONTROL_FIXED) {
    char text[64];
    std::snprintf(text, sizeof text, "extent 0x%08X control 0x%08X", extent, control);
    refuse(submission, EngineRefusal::BadBitmapTile, text);
    return;
  }
  if (target.surface == nullptr) {
    refuse(submission, EngineRefusal::NoSurface, "bitmap tile");
    return;
  }
  const ColorOperation op = colorOperation(st);
  if (!op.known) {
    refuse(submission, EngineRefusal::UnknownColorOperation, "bitmap tile");
    return;
  }
  if (!config_.draw) return;
  // The two row words are joined so that byte k sits at bit 8k, with rows 4 to 7 in the upper
  // half.
  const uint64_t bytes = uint64_t{tile(BT_ROWS_0_3)} | uint64_t{tile(BT_ROWS_4_7)} << 32;
  // The result may be negative for a tile that begins left of or above the window; the clip tests
  // in the loops drop those pixels.
  const auto x0 = static_cast<int32_t>(position & BT_HALF_MASK) - target.originX;
  const auto y0 = static_cast<int32_t>(position >> BT_HIGH_SHIFT) - target.originY;
  const uint32_t color = st.word(BoardRegisterBlock::BitmapColor, 0, 0);
  const RasterState clip = clipState(st, target);
  FragmentPipeline pipeline(st, *target.surface, log_, op);
  pipeline.noFog();
  // One fragment is reused for the whole tile, since only x and y differ between its pixels.
  Fragment f{0,
             0,
             0.0,
             {channelValue(color >> COLOR_RED_SHIFT), channelValue(color >> COLOR_GREEN_SHIFT),
              channelValue(color >> COLOR_BLUE_SHIFT), channelValue(color >> COLOR_ALPHA_SHIFT)},
             1.0,
             1.0};
  uint64_t covered = 0;
  // Byte k holds screen row y + 7 - k; bit 7 is the leftmost pixel.
  for (uint32_t k = 8 - rows; k < 8; ++k) {
    const uint32_t byte = (bytes >> (8 * k)) & CHANNEL_MASK;
    f.y = y0 + 7 - static_cast<int32_t>(k);
    if (f.y < clip.clipTop || f.y >= clip.clipBottom) continue;
    for (uint32_t p = 0; p < pixels; ++p) {
      // The first bit skips pixels at the left of the byte: with a first bit of 2, pixel 0 is read
      // from bit 5. A clear bit draws nothing, so the background stays.
      if (((byte >> (7 - firstBit - p)) & 1) == 0) continue;
      f.x = x0 + static_cast<int32_t>(p);
      if (f.x < clip.clipLeft || f.x >= clip.clipRight) continue;
      // Counted before the fragment tests, so a tile hidden entirely by depth or stencil is not
      // reported as outside the window.
      ++covered;
      pipeline.fragment(f);
    }
  }
  ++log_.drawn[static_cast<int>(PrimitiveKind::BitmapTile)];
  if (covered == 0) ++log_.outsideWindow;
}

// Writes the buffers directly, without the fragment tests, logic operation, blend or dithering. It
// returns the window-relative rectangle it covered, which is empty when there is no surface or
// nothing lies inside the clip; neither case logs a refusal.
GraphicsEngine::Rect GraphicsEngine::clear(const EngineTarget& target, const EngineClear& c, uint32_t) {
  Rect r{0, 0, 0, 0};
  if (target.surface == nullptr) return r;
  WindowSurface& surf = *target.surface;
  const BoardState st{registers_, target.bases};
  const RasterState clip = clipState(st, target);
  // The rectangle comes from the context's record, which the application can
  // write: its edges may lie anywhere in 32 bits, so they are taken to window
  // pixels in 64 bits and only the part inside the clip is kept.
  const int64_t left = std::max<int64_t>(int64_t{c.left} - target.originX, clip.clipLeft);
  const int64_t top = std::max<int64_t>(int64_t{c.top} - target.originY, clip.clipTop);
  const int64_t right = std::min<int64_t>(int64_t{c.right} - target.originX, clip.clipRight);
  const int64_t bottom = std::min<int64_t>(int64_t{c.bottom} - target.originY, clip.clipBottom);
  if (left >= right || top >= bottom) return Rect{0, 0, 0, 0};
  // The casts lose nothing, because a non-empty rectangle lies within the clip's 32-bit bounds.
  r = Rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
           static_cast<int32_t>(bottom)};
  // Counts a clear whose rectangle is not empty, even if its mask or the write masks leave every
  // buffer unchanged.
  ++log_.clears;
  const uint32_t ancillary = st.bankB(BB_ANCILLARY_WRITE_MASK, RESET_ANCILLARY_MASK);
  // The same location word that steers drawing picks the colour planes, with the front as its
  // default.
  auto planes = colorPlanes(surf, st.driverWord(DRIVER_WORD_MAIN_LOCATION, LOC_FRONT));
  // GL clears depth whatever the depth test: the driver turns the board's
  // depth writes off with the test, so only while the test is on does the
  // write mask (glDepthMask) hold a clear back, as the stencil mask does.
  const bool depthTestOn = (st.bankB(BB_DEPTH_TEST_MASK, 0) & ANCILLARY_DEPTH_BITS) != 0;
  const bool depthWritable = !depthTestOn || (ancillary & ANCILLARY_DEPTH_BITS) != 0;
  const bool depth = (c.mask & ENGINE_CLEAR_DEPTH) && surf.hasDepth && depthWritable;
  // The stencil write mask reaches the board only while the stencil test is on.
  uint32_t stencilMask = STENCIL_PLANES_MASK;
  if (st.driverWord(DRIVER_WORD_STENCIL_ENABLE, 0) != 0) stencilMask = ancillary >> ANCILLARY_STENCIL_SHIFT;
  const bool stencil = (c.mask & ENGINE_CLEAR_STENCIL) && surf.hasStencil;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) {
      const size_t at = static_cast<size_t>(y) * surf.width + x;
      // Colour is held back by the mask that comes with the clear itself, not by the colour write
      // mask in the registers that drawing uses.
      if (c.mask & ENGINE_CLEAR_COLOR)
        for (auto* plane : planes) (*plane)[at] = ((*plane)[at] & ~c.colorWriteMask) | (c.color & c.colorWriteMask);
      if (depth) surf.depth[at] = c.depth & DEPTH_MAX;
      if (stencil)
        surf.stencil[at] = static_cast<uint8_t>((surf.stencil[at] & ~stencilMask) | (c.stencil & stencilMask));
    }
  }
  return r;
}

}  // namespace sim
