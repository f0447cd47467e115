// The board side of a submission: the register groups a context's
// SharedStateRecord marks as pending are loaded into the register file, a
// pending clear is carried out into the window's buffers, and the state
// packets of the stream are applied in command order.
//
// Knobs of the simulation: the clear and scissor rectangles are window
// coordinates with the origin at the top left, as the window's buffers are
// kept; a depth write mask the board has never been loaded with writes every
// plane; the stencil write mask reaches the board only inside the ancillary
// write mask (its top four bits) while the stencil test is on, so a stencil
// clear honours those bits then and writes every stencil plane otherwise.
#include <algorithm>

#include "displaydrv/display_driver_impl.h"
#include "displaydrv/stream_decoder.h"

namespace sim {

namespace {

// Pending-group bits of record words 13-15 and the blocks that carry them.
constexpr uint32_t P13_SCISSOR_MODE = 0x7;
constexpr uint32_t P13_MIP_LEVELS = 0x10;
constexpr uint32_t P13_STIPPLE = 0x20;
constexpr uint32_t P13_TEXTURE_FRAGMENT = 0x080045C0;
constexpr uint32_t P13_CONTROL = 0x10000;  // also the stencil words
constexpr uint32_t P12_MAIN_LOC = 0x20000000;
constexpr uint32_t P12_OVERLAY_LOC = 0x8000000;
constexpr uint32_t P12_LAYER = 0x80000000;

constexpr uint32_t CLEAR_DEPTH = 0x1;
constexpr uint32_t CLEAR_COLOR = 0x8;
constexpr uint32_t CLEAR_STENCIL = 0x10;
constexpr uint32_t ANCILLARY_DEPTH_BITS = 0x0FFF0FFF;
constexpr int ANCILLARY_STENCIL_SHIFT = 28;   // bits 28-31: the four stencil planes
constexpr int DRIVER_WORD_STENCIL_ENABLE = 121;
constexpr uint32_t DEPTH_MASK_24 = 0x00FFFFFF;
constexpr uint32_t LOCATION_BACK = 3;
constexpr uint32_t SCISSOR_SCALE = 16;

constexpr uint32_t REG_MIP = 0x500, REG_TEXTURE_FRAGMENT = 0x5C0, REG_CONTROL = 0x600, REG_SCISSOR_MODE = 0x700;

const uint32_t* words(const SharedStateRecord& s) { return reinterpret_cast<const uint32_t*>(&s); }

}  // namespace

void DisplayDriver::Impl::writeBlock(uint32_t address, std::initializer_list<uint32_t> values, uint32_t submission) {
  for (uint32_t v : values) {
    board.write(address, v, submission, BoardWriteSource::SharedState);
    address += 4;
  }
}

void DisplayDriver::Impl::applyPendingState(DriverContext& ctx, uint32_t submission) {
  SharedStateRecord& s = *ctx.sharedState;
  const uint32_t* q = words(s);
  const uint32_t R = s.contextRegisterBase;
  const uint32_t p13 = s.pendingGroups[0], p14 = s.pendingGroups[1], p15 = s.pendingGroups[2];
  if (p14 != 0) {
    writeBlock(s.ancillaryBankBase + config.bankAOffset,
               {q[97], q[98], q[99], q[100], q[101], q[102], q[103], 0, q[105], q[106]}, submission);
  }
  if (p15 != 0) {
    writeBlock(s.ancillaryBankBase + config.bankBOffset,
               {q[111], q[112], q[113], q[114], q[115], q[116], q[117], 0, q[119], q[120], q[122], q[123]}, submission);
  }
  if (p14 != 0 || p15 != 0 || (p13 & P13_CONTROL)) {
    writeBlock(R + REG_CONTROL, {q[50]}, submission);
    for (int k = 121; k <= 124; ++k) board.loadDriverWord(R, k, q[k]);
  }
  if (p13 & P13_SCISSOR_MODE) {
    uint32_t right = q[36];
    if (s.scissorLimitOff == 0 && static_cast<int32_t>(right) / 16 > static_cast<int32_t>(s.scissorRightLimit))
      right = s.scissorRightLimit * SCISSOR_SCALE;
    writeBlock(R + REG_SCISSOR_MODE, {right, q[37], q[38], q[39], q[40], q[41]}, submission);
  }
  if (p13 & P13_MIP_LEVELS) {
    for (int k = 53; k <= 65; ++k) board.write(R + REG_MIP + 4 * (k - 53), q[k], submission, BoardWriteSource::SharedState);
  }
  if (p13 & P13_TEXTURE_FRAGMENT)
    writeBlock(R + REG_TEXTURE_FRAGMENT, {q[43], q[44], q[45], 0, q[46], 0, q[48], 0, q[47]}, submission);
  if (p13 & P13_STIPPLE)
    for (int k = 65; k <= 96; ++k) board.loadDriverWord(R, k, q[k]);
  if (s.driverRequest & P12_MAIN_LOC) board.loadDriverWord(R, 31, q[31]);
  if (s.driverRequest & P12_LAYER) board.loadDriverWord(R, 33, q[33]);
  if (s.driverRequest & P12_OVERLAY_LOC) board.loadDriverWord(R, 34, q[34]);
  s.driverRequest = 0;
  s.pendingGroups[0] = s.pendingGroups[1] = s.pendingGroups[2] = 0;
  performClear(ctx, submission);
}

void DisplayDriver::Impl::performClear(DriverContext& ctx, uint32_t submission) {
  SharedStateRecord& s = *ctx.sharedState;
  if (s.clearRequest == 0) return;
  s.clearRequest = 0;
  auto it = surfaces.find(ctx.window);
  if (it == surfaces.end()) return;
  WindowSurface& surf = it->second;
  const uint32_t R = s.contextRegisterBase;
  // The clear rectangle, inside the drawable and the board's scissor.
  int32_t left = std::max<int32_t>(s.clearLeft, 0), top = std::max<int32_t>(s.clearTop, 0);
  int32_t right = std::min<int32_t>(s.clearRight, surf.width), bottom = std::min<int32_t>(s.clearBottom, surf.height);
  if (auto sr = board.read(R + REG_SCISSOR_MODE)) {
    right = std::min<int32_t>(right, static_cast<int32_t>(*sr) / 16);
    bottom = std::min<int32_t>(bottom, static_cast<int32_t>(*board.read(R + REG_SCISSOR_MODE + 4)) / 16);
    left = std::max<int32_t>(left, static_cast<int32_t>(*board.read(R + REG_SCISSOR_MODE + 8)) / 16);
    top = std::max<int32_t>(top, static_cast<int32_t>(*board.read(R + REG_SCISSOR_MODE + 12)) / 16);
  }
  if (left >= right || top >= bottom) return;
  board.recordClear({submission, 0, s.clearMask, left, top, right, bottom});
  std::optional<uint32_t> ancillary = board.read(s.ancillaryBankBase + config.bankBOffset);
  uint32_t location = board.driverWord(R, 31).value_or(s.mainUpdateLocation);
  std::vector<uint32_t>& color = (location == LOCATION_BACK && surf.doubleBuffered) ? surf.back : surf.front;
  bool depth = (s.clearMask & CLEAR_DEPTH) && surf.hasDepth && (!ancillary || (*ancillary & ANCILLARY_DEPTH_BITS));
  // The stencil write mask as the board holds it: only while the stencil test is on.
  uint8_t stencilMask = 0xFF;
  if (ancillary && board.driverWord(R, DRIVER_WORD_STENCIL_ENABLE).value_or(0) != 0)
    stencilMask = static_cast<uint8_t>(*ancillary >> ANCILLARY_STENCIL_SHIFT);
  bool stencil = (s.clearMask & CLEAR_STENCIL) && surf.hasStencil;
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) {
      size_t at = static_cast<size_t>(y) * surf.width + x;
      if (s.clearMask & CLEAR_COLOR) color[at] = (color[at] & ~s.clearWriteMask) | (s.clearColor & s.clearWriteMask);
      if (depth) surf.depth[at] = s.clearDepth & DEPTH_MASK_24;
      if (stencil)
        surf.stencil[at] = static_cast<uint8_t>((surf.stencil[at] & ~stencilMask) | (s.clearStencil & stencilMask));
    }
  }
}

void DisplayDriver::Impl::applyPackets(const std::vector<DecodedPacket>& packets, uint32_t submission) {
  for (const auto& p : packets) {
    if (p.kind == PACKET_KIND_VERTEX) continue;
    for (uint32_t k = 0; k < p.count; ++k)
      board.write(p.address + 4 * k, p.data[k], submission, BoardWriteSource::Packet);
  }
}

std::optional<uint32_t> DisplayDriver::boardRegister(uint32_t address) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->board.read(address);
}

std::optional<uint32_t> DisplayDriver::boardDriverWord(uint32_t contextBase, int word) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->board.driverWord(contextBase, word);
}

std::vector<BoardClear> DisplayDriver::boardClears() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->board.clears();
}

std::vector<BoardWrite> DisplayDriver::boardWrites() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->board.writes();
}

}  // namespace sim
