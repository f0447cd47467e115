// Frames for comparison: one GL 1.1 call script drawn on the simulated
// machine (a window, a context through the system OpenGL library, the
// driver, the board) and on a reference software OpenGL (Mesa's off-screen
// OSMesa, loaded at run time and used only as a peer to compare against).
//
// The two libraries export the same command names, so a script calls its
// commands through a table that each side fills with its own procedures.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GL/gl.h"
#include "machine/machine.h"
#include "win32/win32_types.h"

namespace frametest {

// The commands a script may call: every OpenGL 1.1 command, one slot each,
// named without its "gl" prefix, from the system library's entry-point list.
struct Gl {
#define GL_ENTRY(position, name, ret, params, args, shape, slot, body) ret(*name) params = nullptr;
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
};

using Script = std::function<void(const Gl&)>;

// A frame: rows from the top, each pixel red, green, blue, alpha bytes.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int yFromTop) const { return &rgba[4 * (static_cast<size_t>(yFromTop) * width + x)]; }
};

// How many geometry threads the driver runs the stages on.
enum class GeometryThreads {
  One,       // one processor: every buffer is processed on the application thread
  WorkList,  // two processors and the setting that allows it: buffers go through the work list
};

// What the board does with the submissions: draws them; reads them (decodes
// and checks every packet) without drawing; or takes them unread, so that
// only the host's work costs time.
enum class BoardWork { Draw, Read, None };

// A simulated machine with the driver, one window with pixel format 1 at
// (x, y) and a context made current on it through the system library. The
// display driver's own DMA buffers come from dmaBlocks when it is given.
class GlSession {
 public:
  GlSession(int x, int y, int width, int height, uint32_t dmaBufferBytes = 0, uint32_t processorMask = 1,
            GeometryThreads threads = GeometryThreads::One, BoardWork board = BoardWork::Draw,
            sim::DmaBlockSource* dmaBlocks = nullptr);
  ~GlSession();
  GlSession(const GlSession&) = delete;
  GlSession& operator=(const GlSession&) = delete;

  bool ready() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  sim::Machine& machine() { return *machine_; }
  HWND window() const { return hwnd_; }
  // The frame the context draws into (the back buffer when there is one).
  Frame frame() const;
  // What the board's engine drew and refused, in one line.
  std::string engineSummary() const;
  // The system library's procedures.
  static Gl systemLibrary();

 private:
  std::unique_ptr<sim::Machine> machine_;
  HWND hwnd_ = nullptr;
  HDC dc_ = nullptr;
  HGLRC rc_ = nullptr;
  int width_, height_;
  std::string why_;
};

// What the simulated machine drew (the buffer the context draws into), and
// the GL error the script left; empty frame with `why` when a step failed.
struct MachineFrame {
  Frame frame;
  GLenum error = GL_NO_ERROR;
  std::string why;
  std::string engine;   // what the board's engine drew and refused, in one line
  long threadMode = 0;  // the storage's ThreadMode after the script
};
MachineFrame drawOnMachine(const Script& script, int width, int height, GeometryThreads threads = GeometryThreads::One);

// An OSMesa context of the given size made current on a buffer of its own,
// for scripts run on it one after the other; accumBits: the bits per
// component of its accumulation buffer (none by default).
class OsMesaSession {
 public:
  OsMesaSession(int width, int height, int accumBits = 0);
  ~OsMesaSession();
  OsMesaSession(const OsMesaSession&) = delete;
  OsMesaSession& operator=(const OsMesaSession&) = delete;

  bool ready() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  // The library's procedures.
  const Gl& gl() const { return gl_; }
  // What the context drew, rows from the top.
  Frame frame() const;

 private:
  void* context_ = nullptr;
  void (*destroy_)(void*) = nullptr;
  int width_, height_;
  std::vector<uint8_t> bottomUp_;
  Gl gl_;
  std::string why_;
};

// The same script on OSMesa; nullopt with the reason where it cannot run.
std::optional<Frame> drawOnOsMesa(const Script& script, int width, int height, std::string* why, int accumBits = 0);

// Pixels whose red, green or blue differ by more than `tolerance`, counted
// only where `mask` (rows from the top) is true.
int countDifferences(const Frame& a, const Frame& b, int tolerance,
                     const std::function<bool(int x, int yFromTop)>& mask);

}  // namespace frametest
