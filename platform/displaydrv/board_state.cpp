// The board side of a submission: the register groups a context's
// SharedStateRecord marks as pending are loaded into the register file, and a
// pending clear is handed to the graphics engine, which carries it out into
// the window's buffers before the submission's packets (platform/engine).
//
// The clear rectangle and the scissor are screen pixels, like every position
// the board takes; the engine's conventions say the rest (a depth write mask
// the board has never been loaded with writes every plane; the stencil write
// mask reaches the board only inside the ancillary write mask while the
// stencil test is on).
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
    for (int k = 53; k <= 65; ++k)
      board.write(R + REG_MIP + 4 * (k - 53), q[k], submission, BoardWriteSource::SharedState);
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

EngineTarget DisplayDriver::Impl::engineTarget(const DriverContext& ctx) {
  EngineTarget t{bases(ctx)};
  auto it = surfaces.find(ctx.window);
  t.surface = it == surfaces.end() ? nullptr : &it->second;
  RECT r = windowRect(ctx.window);
  t.originX = r.left;
  t.originY = r.top;
  return t;
}

void DisplayDriver::Impl::performClear(DriverContext& ctx, uint32_t submission) {
  SharedStateRecord& s = *ctx.sharedState;
  if (s.clearRequest == 0) return;
  s.clearRequest = 0;
  EngineTarget target = engineTarget(ctx);
  if (target.surface == nullptr) return;
  EngineClear request{s.clearMask,  s.clearLeft,      s.clearTop,   s.clearRight,  s.clearBottom,
                      s.clearColor, s.clearWriteMask, s.clearDepth, s.clearStencil};
  GraphicsEngine::Rect r = engine.clear(target, request, submission);
  if (r.left < r.right && r.top < r.bottom)
    board.recordClear({submission, 0, s.clearMask, r.left, r.top, r.right, r.bottom});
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

const EngineLog& DisplayDriver::engineLog() const { return impl_->engine.log(); }

void DisplayDriver::resetBoard() {
  std::lock_guard lock(impl_->mutex);
  impl_->board.reset();
  impl_->engine.reset();
}

std::vector<BoardWrite> DisplayDriver::boardWrites() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->board.writes();
}

}  // namespace sim
