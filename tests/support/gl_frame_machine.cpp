// The machine side of the frame harness: one window with pixel format 1, a
// context through the system OpenGL library, the script, glFinish, and the
// pixels of the buffer drawn into as the board holds them.
#include <cstdlib>

#include "displaydrv/display_driver.h"
#include "gdi32/gdi32.h"
#include "kernel32/kernel32.h"
#include "oglnt/driver_exports.h"
#include "oglnt/gl_context.h"
#include "oglnt/thread_records.h"
#include "opengl32/opengl32.h"
#include "tests/support/gl_frame.h"
#include "user32/user32.h"
#include "user32/window_system.h"

// Runs an OpenGL script on a simulated machine, returns the picture with the GL error and engine
// counts, and compares two pictures. drawOnMachine builds a GlSession, gives up with its reason if
// that is not ready, passes the script the table from systemLibrary, and reads every result while
// the session is still alive. The constructor makes the context current on the calling thread, and
// frame() looks it up through that thread's record, so building, drawing and reading belong on one
// thread. DllInitialize is declared because its address is handed to the machine as the driver
// module's entry.
extern "C" BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace frametest {
namespace {
constexpr const char* kDriver = "vm2ogl";
constexpr int kMainUpdateLocationWord = 31;  // of the context's shared-state record
constexpr uint32_t kFront = 2, kBack = 3;
// A mask with bits 0 and 1 set: two processors.
constexpr uint32_t kTwoProcessors = 0x3;
}  // namespace

// The .def file is expanded once per entry point, so an entry named Finish becomes gl.Finish =
// &::glFinish. Each entry there needs a member of the same name in Gl.
Gl GlSession::systemLibrary() {
  Gl gl;
#define GL_ENTRY(position, name, ret, params, args, shape, slot, body) gl.name = &::gl##name;
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
  return gl;
}

// A failure does not throw: it leaves its reason in why_ and keeps the handles made so far for the
// destructor to release.
GlSession::GlSession(int x, int y, int width, int height, uint32_t dmaBufferBytes, uint32_t processorMask,
                     GeometryThreads threads, BoardWork board, sim::DmaBlockSource* dmaBlocks)
    : width_(width), height_(height) {
  // WorkList replaces the caller's processorMask with the two-processor mask.
  const bool workList = threads == GeometryThreads::WorkList;
  sim::MachineConfig config = sim::Machine::Defaults()
                                  .processors(workList ? kTwoProcessors : processorMask)
                                  .openglDriver(kDriver)
                                  .inProcessModule(kDriver, &DllInitialize, vm2oglContextExports())
                                  .engineDraws(board == BoardWork::Draw)
                                  .engineReadsPackets(board != BoardWork::None);
  // A size of 0 keeps the machine's default.
  if (dmaBufferBytes != 0) config.dmaBufferSize(dmaBufferBytes);
  config.dmaBlocks(dmaBlocks);
  // config is moved from here, so the device key below is read back from the machine. The registry
  // setting needs the machine to exist and is written before any window or context is made.
  machine_ = std::make_unique<sim::Machine>(std::move(config));
  // The slave geometry thread is started only where the setting says 0.
  if (workList) machine_->registry().setDword(machine_->config().displayDriver.deviceKey, "DbgForceSingleThread", 0);
  hwnd_ = machine_->part<sim::WindowSystem>().createWindow(x, y, width, height);
  dc_ = hwnd_ != nullptr ? GetDC(hwnd_) : nullptr;
  if (dc_ == nullptr || !SetPixelFormat(dc_, 1, nullptr)) {
    why_ = "no window with pixel format 1";
    return;
  }
  rc_ = wglCreateContext(dc_);
  if (rc_ == nullptr || !wglMakeCurrent(dc_, rc_)) why_ = "no current context";
}

// Undoes the constructor in reverse: the context stops being current before it is deleted, and the
// DC goes back before its window is destroyed. Each handle is tested because the constructor may
// have stopped early.
GlSession::~GlSession() {
  wglMakeCurrent(nullptr, nullptr);
  if (rc_ != nullptr) wglDeleteContext(rc_);
  if (dc_ != nullptr) ReleaseDC(hwnd_, dc_);
  if (hwnd_ != nullptr) machine_->part<sim::WindowSystem>().destroyWindow(hwnd_);
}

Frame GlSession::frame() const {
  Frame f;
  const sim::WindowSurface* surface = machine_->part<sim::DisplayDriver>().surface(hwnd_);
  // The frame returned here is still empty; drawOnMachine recognises it by its width of 0.
  if (surface == nullptr || surface->width != width_ || surface->height != height_) return f;
  // The buffer the board draws into: the context's main-plane update
  // location (2 front, 3 back), loaded by the display driver.
  const sim::DisplayDriver& display = machine_->part<sim::DisplayDriver>();
  // With no current context, or no such word on the board, the front buffer is read.
  const GLContext* gc = CurrentThreadRecord() != nullptr ? CurrentThreadRecord()->currentContext : nullptr;
  const uint32_t location =
      gc != nullptr ? display.boardDriverWord(gc->registerBase, kMainUpdateLocationWord).value_or(kFront) : kFront;
  const std::vector<uint32_t>& words = location == kBack && surface->doubleBuffered ? surface->back : surface->front;
  f.width = width_;
  f.height = height_;
  // Widening before the multiplication keeps the byte count from overflowing int.
  f.rgba.resize(4 * static_cast<size_t>(width_) * height_);
  // Bounded by both sizes: missing words leave zero bytes, surplus words are ignored.
  for (size_t i = 0; i < words.size() && i < f.rgba.size() / 4; ++i) {
    const uint32_t w = words[i];  // alpha, red, green, blue from the top byte
    // For example 0xFF204060 is stored as 0x20, 0x40, 0x60, 0xFF.
    f.rgba[4 * i + 0] = static_cast<uint8_t>(w >> 16);
    f.rgba[4 * i + 1] = static_cast<uint8_t>(w >> 8);
    f.rgba[4 * i + 2] = static_cast<uint8_t>(w);
    f.rgba[4 * i + 3] = static_cast<uint8_t>(w >> 24);
  }
  return f;
}

std::string GlSession::engineSummary() const {
  const sim::EngineLog& log = machine_->part<sim::DisplayDriver>().engineLog();
  std::string s = "engine: " + std::to_string(log.count(sim::PrimitiveKind::Point)) + " points, " +
                  std::to_string(log.count(sim::PrimitiveKind::Line)) + " lines, " +
                  std::to_string(log.count(sim::PrimitiveKind::Triangle)) + " triangles, " +
                  std::to_string(log.fragmentsWritten) + " fragments, " + std::to_string(log.clears) + " clears, " +
                  std::to_string(log.outsideWindow) + " outside";
  for (const auto& r : log.refusals)
    s += "; refused: " + std::string(sim::engineRefusalName(r.reason)) + " " + r.detail;
  return s;
}

MachineFrame drawOnMachine(const Script& script, int width, int height, GeometryThreads threads) {
  MachineFrame out;
  // The 0 keeps the default DMA buffer size, and the 1 is a one-processor mask.
  GlSession session(0, 0, width, height, 0, 1, threads);
  if (!session.ready()) {
    out.why = session.why();
    return out;
  }
  const Gl gl = GlSession::systemLibrary();
  script(gl);
  gl.Finish();
  out.error = gl.GetError();
  // Read before the session ends, since its destructor releases the current context.
  if (CurrentThreadRecord() != nullptr && CurrentThreadRecord()->storage != nullptr)
    out.threadMode = CurrentThreadRecord()->storage->ThreadMode.load();
  out.frame = session.frame();
  out.engine = session.engineSummary();
  if (out.frame.width == 0) out.why = "the window has no buffers of its size";
  return out;
}

// Counts pixels, not channels. The loop runs over a's size, so b must hold every pixel of a that
// the mask admits.
int countDifferences(const Frame& a, const Frame& b, int tolerance,
                     const std::function<bool(int x, int yFromTop)>& mask) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (!mask(x, y)) continue;
      const uint8_t* p = a.at(x, y);
      const uint8_t* q = b.at(x, y);
      // Alpha is not compared. With a tolerance of 2, red 10 against 12 passes and 10 against 13
      // counts; the break keeps a pixel from counting twice.
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(p[c]) - int(q[c])) > tolerance) {
          ++n;
          break;
        }
    }
  return n;
}

}  // namespace frametest
