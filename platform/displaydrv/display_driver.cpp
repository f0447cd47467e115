// The display driver's escape entry, its sub-function table, failure
// injection, the window events it follows, and its context escapes (the
// layer-plane and swap escapes are in layer_escapes.cpp, the buffer regions in
// buffer_regions.cpp).
#include "displaydrv/display_driver.h"

#include <algorithm>

#include "displaydrv/display_driver_impl.h"
#include "board/board.h"
#include "gdi32/pixel_format_table.h"

namespace sim {

const char* displayErrorName(DisplayError e) {
  static const char* const names[] = {
#define DISPLAY_ERROR_NAME(name, meaning) #name,
      DISPLAY_ERRORS(DISPLAY_ERROR_NAME)
#undef DISPLAY_ERROR_NAME
  };
  return names[static_cast<int>(e)];
}

// Every sub-function the driver answers, with the sizes of its records in this
// build. Flags, device contexts and the i386 sizes are the protocol table's.
const DisplayDriver::Impl::SubFunction* DisplayDriver::Impl::findHandler(ULONG number) {
  using I = DisplayDriver::Impl;
  static const SubFunction table[] = {
      {OGLESC_BIND_CONTEXT, sizeof(BindContextEscape), sizeof(BindContextReply), &I::bindContext},
      {OGLESC_DELETE_CONTEXT, sizeof(DeleteContextEscape), 0, &I::deleteContext},
      {OGLESC_RELEASE_CONTEXT, sizeof(ReleaseContextEscape), 0, &I::releaseContext},
      {OGLESC_CREATE_CONTEXT, sizeof(CreateContextEscape), sizeof(CreateContextReply), &I::createContext},
      {OGLESC_DESCRIBE_LAYER_PLANE, sizeof(DescribeLayerPlaneEscape), sizeof(DescribeLayerPlaneReply),
       &I::describeLayerPlane},
      {OGLESC_GET_LAYER_PALETTE, sizeof(GetLayerPaletteEscape), sizeof(GetLayerPaletteReply), &I::getLayerPalette},
      {OGLESC_REALIZE_LAYER_PALETTE, sizeof(RealizeLayerPaletteEscape), 0, &I::realizeLayerPalette},
      {OGLESC_SET_LAYER_PALETTE, sizeof(SetLayerPaletteEscape), 0, &I::setLayerPalette},
      {OGLESC_SWAP_LAYER_BUFFERS, sizeof(SwapLayerBuffersEscape), 0, &I::swapLayerBuffers},
      {OGLESC_WRITE_COLOR_RECT, sizeof(PixelRectEscape), 0, &I::writeColorRect},
      {OGLESC_READ_RECT, sizeof(ReadRectEscape), OGLESC_SIZE_VARIABLE, &I::readRect},
      {OGLESC_TEXTURE_MEMORY, sizeof(TextureMemoryEscape), sizeof(TextureMemoryReply), &I::textureMemory},
      {OGLESC_GET_DMA_BUFFERS, sizeof(DmaBuffersEscape), sizeof(DmaBufferDescriptor), &I::getDmaBuffers},
      {OGLESC_SUBMIT_DMA, sizeof(DmaSubmitRecord), 0, &I::submitDma},
      {OGLESC_DOWNLOAD_TEXTURE_LEVEL, sizeof(TextureDownloadEscape), 0, &I::downloadTextureLevel},
      {OGLESC_COPY_RECT, sizeof(CopyRectEscape), 0, &I::copyRect},
      {OGLESC_THREAD_END, sizeof(ThreadEndEscape), 0, &I::threadEnd},
      {OGLESC_WRITE_COLOR_RECT_PITCHED, sizeof(PixelRectPitchedEscape), 0, &I::writeColorRectPitched},
      {OGLESC_GET_WINDOW_INFO, sizeof(WindowInfoEscape), sizeof(WindowInfoReply), &I::getWindowInfo},
      {OGLESC_WRITE_STENCIL_RECT, sizeof(StencilRectEscape), 0, &I::writeStencilRect},
      {OGLESC_SUBMIT_DMA_ALT, sizeof(DmaSubmitRecord), 0, &I::submitDma},
      {OGLESC_FLUSH_TEXTURE_DMA, sizeof(FlushTextureDmaEscape), 0, &I::flushTextureDma},
      {OGLESC_SWAP_HINT_RECT, sizeof(SwapHintEscape), 0, &I::swapHintRect},
      {OGLESC_NEW_BUFFER_REGION, sizeof(BufferRegionEscape), sizeof(BufferRegionEscape), &I::bufferRegion},
      {OGLESC_READ_BUFFER_REGION, sizeof(BufferRegionEscape), sizeof(BufferRegionEscape), &I::bufferRegion},
      {OGLESC_DRAW_BUFFER_REGION, sizeof(BufferRegionEscape), sizeof(BufferRegionEscape), &I::bufferRegion},
      {OGLESC_BUFFER_REGION_ENABLED, sizeof(BufferRegionEscape), sizeof(BufferRegionEscape), &I::bufferRegion},
      {OGLESC_DELETE_BUFFER_REGION, sizeof(BufferRegionEscape), sizeof(BufferRegionEscape), &I::bufferRegion},
  };
  static_assert(std::size(table) == std::size(kSubFunctions), "every sub-function of the protocol is answered");
  for (const auto& row : table)
    if (row.number == number) return &row;
  return nullptr;
}

DisplayDriver::Impl::Impl(Machine& m, DisplayLog& l)
    : machine(m),
      log(l),
      windows(m.part<WindowSystem>()),
      config(m.config().displayDriver),
      slotInUse(m.config().displayDriver.hardwareContexts, false),
      miniport(m, l),
      dma(m.config().displayDriver.dmaBufferSize, m.config().displayDriver.dmaGuardSize,
          m.config().displayDriver.dmaDriverOffset, &miniport, m.config().displayDriver.dmaBlocks) {
  listenerId = windows.addListener([this](HWND w, WindowEvent e) { onWindowEvent(w, e); });
  // The board is made here, under the machine's lock, so that the texture
  // paths find it later without that lock while they hold the driver's: the
  // machine's lock is always taken before the driver's, never after.
  m.part<Board>();
  // The engine samples textures from the first head's texture memory (BAR1).
  engine.setTextureMemory([this]() -> engine::TextureMemoryView {
    uint32_t bytes = 0;
    const uint8_t* memory = textureMemoryBytes(&bytes);
    return {memory, bytes};
  });
  // Windows that got their pixel format before the driver first ran.
  for (HWND w : windows.allWindows())
    if (windows.pixelFormat(w) != 0) onWindowEvent(w, WindowEvent::PixelFormatSet);
}

DisplayDriver::Impl::~Impl() { windows.removeListener(listenerId); }

DisplayDriver::DisplayDriver(Machine& machine) : impl_(std::make_unique<Impl>(machine, log_)) {}
DisplayDriver::~DisplayDriver() = default;

void DisplayDriver::clearLog() {
  std::lock_guard lock(impl_->mutex);
  log_.clear();
}

void DisplayDriver::failSubFunction(uint32_t subFunction, int nth, int result) {
  std::lock_guard lock(impl_->mutex);
  impl_->failures[{OPENGL_CMD, subFunction}] = {nth, result};
}

void DisplayDriver::failEscape(int escape, int nth, int result) {
  std::lock_guard lock(impl_->mutex);
  impl_->failures[{escape, 0}] = {nth, result};
}

void DisplayDriver::editAnswer(uint32_t subFunction, int nth, AnswerEdit edit, bool onward) {
  std::lock_guard lock(impl_->mutex);
  if (nth <= 0 || !edit)
    impl_->edits.erase(subFunction);
  else
    impl_->edits[subFunction] = {nth, std::move(edit), onward};
}

bool DisplayDriver::Impl::injectedFailure(int escape, uint32_t sub, int* result) {
  auto it = failures.find({escape, sub});
  if (it == failures.end() || it->second.countdown <= 0) return false;
  if (--it->second.countdown != 0) return false;
  *result = it->second.result;
  return true;
}

std::vector<DriverContextView> DisplayDriver::contexts() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<DriverContextView> v;
  for (const auto& [rec, c] : impl_->contexts)
    v.push_back({c->id, c->window, c->layer, c->pixelFormat, c->driverWord, reinterpret_cast<ULONG_PTR>(rec),
                 rec->contextRegisterBase, c->bound, c->swapHints});
  return v;
}

size_t DisplayDriver::dmaPairCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->dma.pairCount();
}

std::vector<DmaPairView> DisplayDriver::dmaPairs() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<DmaPairView> v;
  for (const DmaBufferPair* p : impl_->dma.pairs()) {
    DmaPairView view{p->releaseHandle, p->submissionWord, p->buffers[0].size, p->process != nullptr, {}};
    for (int k = 0; k < 2; ++k) {
      const DmaBuffer& b = p->buffers[k];
      view.buffers[k] = {b.client(), b.driver(), b.miniport ? b.miniport->size : 0,
                         b.miniport ? b.miniport->poolFlag != 0 : false};
    }
    v.push_back(view);
  }
  return v;
}

void DisplayDriver::failMiniportRequest(uint32_t ioControlCode, int nth) {
  std::lock_guard lock(impl_->mutex);
  impl_->miniport.failRequest(ioControlCode, nth);
}

const WindowSurface* DisplayDriver::surface(HWND window) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->surfaces.find(window);
  return it == impl_->surfaces.end() ? nullptr : &it->second;
}

WindowSurface* DisplayDriver::mutableSurface(HWND window) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->surfaces.find(window);
  return it == impl_->surfaces.end() ? nullptr : &it->second;
}

int DisplayDriver::escape(HDC dc, const DcInfo& info, int nEscape, int cbInput, const void* input, int cbOutput,
                          void* output) {
  std::lock_guard lock(impl_->mutex);
  switch (nEscape) {
    case OPENGL_CMD: return impl_->openGLCommand(dc, info, cbInput, input, cbOutput, output);
    case QUERY_REGISTRY_ULONG:
    case OPENGL_GETINFO: {
      EscapeLogEntry e{nEscape, 0, 0, info.kind, cbInput, cbOutput, 0, 0, 0, false};
      int result = 0;
      if (impl_->injectedFailure(nEscape, 0, &result)) {
        e.injected = true;
      } else {
        result = nEscape == QUERY_REGISTRY_ULONG ? impl_->queryRegistryUlong(cbInput, input, cbOutput, output)
                                                 : impl_->openGLGetInfo(cbInput, input, cbOutput, output);
      }
      e.result = result;
      log_.escapes.push_back(e);
      return result;
    }
    default: {
      // An escape this driver does not support.
      log_.escapes.push_back({nEscape, 0, 0, info.kind, cbInput, cbOutput, 0, 0, 0, false});
      return 0;
    }
  }
}

int DisplayDriver::Impl::openGLCommand(HDC dc, const DcInfo& info, int cbInput, const void* input, int cbOutput,
                                       void* output) {
  if (cbInput < static_cast<int>(sizeof(OPENGLCMD))) {
    log.escapes.push_back({OPENGL_CMD, 0, 0, info.kind, cbInput, cbOutput, 0, 0, 0, false});
    error(DisplayError::BadInputSize, NO_SUBMISSION, 0, "no OPENGLCMD header");
    return 0;
  }
  // The system's part: the record travels in a copy whose header carries the
  // window object (flags 1) and the colour translation object (flags 3).
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(input), static_cast<const uint8_t*>(input) + cbInput);
  OPENGLCMD header;
  std::memcpy(&header, copy.data(), sizeof header);
  if (header.flags == OGLCMD_FLAGS_WNDOBJ || header.flags == OGLCMD_FLAGS_WNDOBJ_XLATE)
    header.windowObject = info.windowObject;
  if (header.flags == OGLCMD_FLAGS_WNDOBJ_XLATE) header.colorTranslationObject = info.translationObject;
  std::memcpy(copy.data(), &header, sizeof header);

  size_t at = log.escapes.size();
  log.escapes.push_back({OPENGL_CMD, header.subFunction, header.flags, info.kind, cbInput, cbOutput,
                         header.windowObject, header.colorTranslationObject, 0, false});
  auto finish = [&](int result) {
    log.escapes[at].result = result;
    return result;
  };

  int injected = 0;
  if (injectedFailure(OPENGL_CMD, header.subFunction, &injected)) {
    log.escapes[at].injected = true;
    return finish(injected);
  }
  const SubFunction* sub = findHandler(header.subFunction);
  const SubFunctionInfo* row = findSubFunction(header.subFunction);
  if (sub == nullptr || row == nullptr) {
    error(DisplayError::UnknownSubFunction, NO_SUBMISSION, 0, std::to_string(header.subFunction));
    return finish(0);
  }
  if (cbInput != sub->inSize) {
    error(DisplayError::BadInputSize, NO_SUBMISSION, 0,
          std::string(row->name) + ": " + std::to_string(cbInput) + " bytes, expected " + std::to_string(sub->inSize));
    return finish(0);
  }
  if (sub->outSize != OGLESC_SIZE_VARIABLE && cbOutput != sub->outSize) {
    error(
        DisplayError::BadOutputSize, NO_SUBMISSION, 0,
        std::string(row->name) + ": " + std::to_string(cbOutput) + " bytes, expected " + std::to_string(sub->outSize));
    return finish(0);
  }
  if (header.flags != row->flags) {
    error(DisplayError::BadFlags, NO_SUBMISSION, 0, std::string(row->name) + ": flags " + std::to_string(header.flags));
    return finish(0);
  }
  EscapeCall call{dc,
                  info,
                  header.windowObject ? windows.windowFromObject(header.windowObject) : nullptr,
                  header,
                  copy.data(),
                  cbInput,
                  static_cast<uint8_t*>(output),
                  cbOutput};
  const int result = (this->*(sub->handler))(call);
  if (auto it = edits.find(header.subFunction); it != edits.end() && --it->second.countdown <= 0) {
    DisplayDriver::AnswerEdit edit = it->second.edit;
    if (!it->second.onward) edits.erase(it);
    log.escapes[at].injected = true;
    return finish(edit(result, static_cast<uint8_t*>(output), cbOutput));
  }
  return finish(result);
}

void DisplayDriver::Impl::error(DisplayError e, uint32_t submission, uint32_t offset, std::string detail) {
  log.errors.push_back({submission, e, offset, std::move(detail)});
}

DriverContext* DisplayDriver::Impl::contextByRecord(SharedStateRecord* record) {
  auto it = contexts.find(record);
  return it == contexts.end() ? nullptr : it->second.get();
}

RECT DisplayDriver::Impl::windowRect(HWND window) const {
  if (window)
    if (auto r = windows.windowRect(window)) return *r;
  return windows.screenRect();  // a device context without a window covers the screen
}

static void setDrawable(SharedStateRecord& s, const RECT& r) {
  s.drawableLeft = r.left;
  s.drawableTop = r.top;
  s.drawableRight = r.right;
  s.drawableBottom = r.bottom;
}

void DisplayDriver::Impl::onWindowEvent(HWND window, WindowEvent event) {
  std::lock_guard lock(mutex);
  switch (event) {
    case WindowEvent::PixelFormatSet: {
      const PIXELFORMATDESCRIPTOR* pfd = pixelFormatDescriptor(windows.pixelFormat(window));
      if (pfd == nullptr) return;
      WindowSurface s;
      s.doubleBuffered = (pfd->dwFlags & PFD_DOUBLEBUFFER) != 0;
      s.hasDepth = pfd->cDepthBits != 0;
      s.hasStencil = pfd->cStencilBits != 0;
      RECT r = windowRect(window);
      s.resize(r.right - r.left, r.bottom - r.top);
      surfaces[window] = std::move(s);
      return;
    }
    case WindowEvent::Moved:
    case WindowEvent::Resized: {
      RECT r = windowRect(window);
      for (auto& [rec, c] : contexts) {
        if (c->window != window) continue;
        setDrawable(*rec, r);
        rec->windowChange |= SSR_WINDOW_CHANGED;
      }
      if (event == WindowEvent::Resized)
        if (auto it = surfaces.find(window); it != surfaces.end())
          it->second.resize(r.right - r.left, r.bottom - r.top);
      return;
    }
    case WindowEvent::Destroyed:
      surfaces.erase(window);
      for (auto it = palettes.begin(); it != palettes.end();)
        it = it->first.first == window ? palettes.erase(it) : std::next(it);
      for (auto& [rec, c] : contexts)
        if (c->window == window) c->window = nullptr;
      return;
  }
}

// ---------------------------------------------------------------------------
// Contexts.

// The object type the display driver puts in the first parameter word (the
// OpenGL driver writes its own there).
constexpr ULONG FB_TYPE_WORD = 2;
constexpr ULONG_PTR DRIVER_WORD_TAG = 0x5A000000;  // driver word = tag | context id, checked at deletion

namespace {

// The frame-buffer creation parameters of a context on window rectangle r: the
// drawable's size, the three buffers pitched by the screen, the ancillary
// banks, and the ancillary planes and write mode of the pixel format.
FbCreationParams creationParams(const RECT& r, const RECT& screen, const PIXELFORMATDESCRIPTOR& pfd,
                                const DisplayDriverConfig& config) {
  FbCreationParams p{};
  ULONG pitchLines = static_cast<ULONG>(screen.right & 0xFFFF) | (static_cast<ULONG>(screen.bottom & 0xFFFF) << 16);
  p.type = FB_TYPE_WORD;
  p.width = static_cast<ULONG>(r.right - r.left);
  p.height = static_cast<ULONG>(r.bottom - r.top);
  p.overlayBuffer.location = FB_LOCATION_OVERLAY;
  p.overlayBuffer.halves = pitchLines;
  p.mainBuffer.location = FB_LOCATION_MAIN;
  p.mainBuffer.pixelFormat = 0;  // pixel depth code 0: 8 bits per colour channel
  p.mainBuffer.halves = pitchLines;
  p.ancillaryBuffer.halves = pitchLines;
  p.seed.bankAOffset = config.bankAOffset;
  p.seed.bankBOffset = config.bankBOffset;
  p.seed.bankASelect = config.bankASelect;
  p.seed.bankBSelect = config.bankBSelect;
  p.seed.ancillaryPlanes = (pfd.cDepthBits != 0 || pfd.cStencilBits != 0) ? 1 : 0;
  // The board's colour words are alpha, red, green, blue from the top, the
  // layout of every pixel format it offers.
  p.seed.colorLayout = 1;
  p.seed.ancillaryWriteMode = pfd.cStencilBits != 0 ? ANCILLARY_MODE_STENCIL : ANCILLARY_MODE_OVERLAY;
  return p;
}

}  // namespace

int DisplayDriver::Impl::createContext(EscapeCall& c) {
  auto in = c.input<CreateContextEscape>();
  if (c.window == nullptr) {
    error(DisplayError::MissingWindow, NO_SUBMISSION, 0, "create context");
    return 0;
  }
  const PIXELFORMATDESCRIPTOR* pfd = pixelFormatDescriptor(in.pixelFormat);
  bool layerOk = in.layerPlane == 0 || layerPlaneDescriptor(in.pixelFormat, in.layerPlane).has_value();
  if (pfd == nullptr || windows.pixelFormat(c.window) != in.pixelFormat || !layerOk) {
    error(DisplayError::BadPixelFormat, NO_SUBMISSION, 0,
          "format " + std::to_string(in.pixelFormat) + " layer " + std::to_string(in.layerPlane));
    return 0;
  }
  auto slot = std::find(slotInUse.begin(), slotInUse.end(), false);
  if (slot == slotInUse.end()) {
    error(DisplayError::NoHardwareContext);
    return 0;
  }
  auto ctx = std::make_unique<DriverContext>();
  ctx->id = nextContextId++;
  ctx->slot = static_cast<uint32_t>(slot - slotInUse.begin());
  ctx->window = c.window;
  ctx->layer = in.layerPlane;
  ctx->pixelFormat = in.pixelFormat;
  ctx->driverWord = DRIVER_WORD_TAG | ctx->id;
  ctx->sharedState = std::make_unique<SharedStateRecord>();
  SharedStateRecord& s = *ctx->sharedState;
  RECT r = windowRect(c.window);
  RECT screen = windows.screenRect();
  uint32_t registerBase = config.contextRegisterBase + ctx->slot * config.contextRegisterStride;
  engine.forgetContext(registerBase);  // a slot used before starts with empty vertex windows
  setDrawable(s, r);
  s.screenWidth = static_cast<ULONG>(screen.right);
  s.screenHeight = static_cast<ULONG>(screen.bottom);
  s.overlayConfig0 = static_cast<ULONG>(overlayPlanes(*pfd));
  s.overlayConfig1 = in.layerPlane > 0 ? 1 : 0;
  s.contextRegisterBase = registerBase;
  s.ancillaryBankBase = config.ancillaryBankBase;
  s.scissorLimitOff = 0;  // limit the scissor to the screen's right edge
  s.registerBaseMobility = SSR_REGISTER_BASE_FIXED;
  s.scissorRightLimit = static_cast<ULONG>(screen.right);

  CreateContextReply reply{};
  reply.registerBase = registerBase;
  reply.fbParams = creationParams(r, screen, *pfd, config);
  reply.windowLeft = r.left;
  reply.windowTop = r.top;
  reply.windowRight = r.right;
  reply.windowBottom = r.bottom;
  reply.sharedState = ctx->sharedState.get();
  reply.driverWord = ctx->driverWord;
  c.answer(reply);
  *slot = true;
  SharedStateRecord* key = ctx->sharedState.get();
  contexts.emplace(key, std::move(ctx));
  return 1;
}

int DisplayDriver::Impl::bindContext(EscapeCall& c) {
  auto in = c.input<BindContextEscape>();
  DriverContext* ctx = contextByRecord(in.sharedState);
  if (ctx == nullptr || (in.driverContextId != 0 && in.driverContextId != ctx->id)) {
    error(DisplayError::UnknownContext, NO_SUBMISSION, 0, "bind");
    return 0;
  }
  if (c.window == nullptr) {
    error(DisplayError::MissingWindow, NO_SUBMISSION, 0, "bind");
    return 0;
  }
  // A context may be bound to any window of its pixel format.
  if (windows.pixelFormat(c.window) != ctx->pixelFormat) {
    error(DisplayError::BadPixelFormat, NO_SUBMISSION, 0, "bind to a window of another pixel format");
    return 0;
  }
  RECT r = windowRect(c.window);
  if (ctx->window != c.window) {
    ctx->window = c.window;
    setDrawable(*ctx->sharedState, r);
  }
  ctx->bound = true;
  BindContextReply reply{};
  reply.header = c.header;
  reply.drawableLeft = r.left;
  reply.drawableTop = r.top;
  reply.drawableRight = r.right;
  reply.drawableBottom = r.bottom;
  reply.driverContextId = ctx->id;
  c.answer(reply);
  return 1;
}

int DisplayDriver::Impl::releaseContext(EscapeCall& c) {
  auto in = c.input<ReleaseContextEscape>();
  DriverContext* ctx = contextByRecord(in.sharedState);
  if (ctx == nullptr || in.driverContextId != ctx->id) {
    error(DisplayError::UnknownContext, NO_SUBMISSION, 0, "release");
    return 0;
  }
  ctx->bound = false;
  return 1;
}

int DisplayDriver::Impl::deleteContext(EscapeCall& c) {
  auto in = c.input<DeleteContextEscape>();
  DriverContext* ctx = contextByRecord(in.sharedState);
  if (ctx == nullptr || in.driverWord != ctx->driverWord ||
      (in.driverContextId != 0 && in.driverContextId != ctx->id)) {
    error(DisplayError::UnknownContext, NO_SUBMISSION, 0, "delete");
    return 0;
  }
  slotInUse[ctx->slot] = false;
  // Its buffer regions go with it.
  std::erase_if(regions, [&](const auto& r) { return r.second.owner == in.sharedState; });
  contexts.erase(in.sharedState);
  return 1;
}

}  // namespace sim
