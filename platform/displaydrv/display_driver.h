// The display driver: the GDI side of the board's display support, outside the
// system. It answers the OpenGL escapes (4352 with its sub-functions, 145,
// 4353), keeps the contexts, DMA buffer pairs and window buffers it hands out,
// decodes every submitted DMA buffer, and logs what it saw for tests.
//
// gdi32's ExtEscape hands it every escape together with what the system knows
// about the device context.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "displaydrv/board_register_file.h"
#include "displaydrv/display_log.h"
#include "displaydrv/window_surfaces.h"
#include "engine/graphics_engine.h"
#include "user32/window_system.h"
#include "win32/win32_types.h"

namespace sim {

class Machine;

// A context as the display driver keeps it.
struct DriverContextView {
  uint32_t id;  // the driver context id handed out at binding
  HWND window;
  int32_t layer;
  int32_t pixelFormat;
  ULONG_PTR driverWord;
  ULONG_PTR sharedState;  // address of its SharedStateRecord
  uint32_t registerBase;
  bool bound;
  // Hints since the window's last swap, each RECT{x, y, x + width, y + height}
  // in window coordinates from the lower-left corner, clipped to the window.
  std::vector<RECT> swapHints;
};

// A thread's DMA buffer pair as the display driver handed it out.
struct DmaPairView {
  ULONG_PTR releaseHandle;
  uint32_t submissionWord;
  uint32_t size;      // the descriptor's size word
  bool fromMiniport;  // the miniport's buffers mapped into the process
  struct Buffer {
    ULONG_PTR client;
    ULONG_PTR driver;        // the board's address for the miniport's buffers
    uint32_t miniportBytes;  // what the miniport gave (buffer and guard); 0 for the driver's own
    bool poolChunk;          // a chunk of the miniport's write-combined pool
  } buffers[2];
};

class DisplayDriver {
 public:
  explicit DisplayDriver(Machine& machine);
  ~DisplayDriver();
  DisplayDriver(const DisplayDriver&) = delete;
  DisplayDriver& operator=(const DisplayDriver&) = delete;

  // The escape entry point (the system's part of OPENGL_CMD is done here too:
  // the header's object words are filled from the device context per flags).
  int escape(HDC dc, const DcInfo& info, int nEscape, int cbInput, const void* input, int cbOutput, void* output);

  // Failure injection: the Nth call (1 = the next) of an escape-4352 sub-function,
  // or of escape 145 / 4353, answers `result` and does nothing; 0 disarms. A
  // result of 0 or -1 is a failure; a positive one is success with the reply
  // left as the caller passed it.
  void failSubFunction(uint32_t subFunction, int nth, int result = 0);
  void failEscape(int escape, int nth, int result = 0);

  // A broken or hostile peer: the Nth call (1 = the next) of an escape-4352
  // sub-function (and, when `onward`, every later one) is carried out, then
  // `edit` may rewrite its reply and returns the result the caller sees.
  // nth 0 disarms.
  using AnswerEdit = std::function<int(int result, uint8_t* reply, int replyBytes)>;
  void editAnswer(uint32_t subFunction, int nth, AnswerEdit edit, bool onward = false);

  // What happened; read it while no escape runs.
  const DisplayLog& log() const { return log_; }
  void clearLog();

  // The Nth request (1 = the next) of that code to the miniport fails with
  // ERROR_INVALID_PARAMETER without reaching it; 0 disarms.
  void failMiniportRequest(uint32_t ioControlCode, int nth);

  std::vector<DriverContextView> contexts() const;
  size_t dmaPairCount() const;
  std::vector<DmaPairView> dmaPairs() const;
  // The buffer regions that live (made and not yet deleted).
  size_t bufferRegionCount() const;
  // The window's buffers; null for a window without a pixel format.
  const WindowSurface* surface(HWND window) const;
  WindowSurface* mutableSurface(HWND window);

  // The board's register file: a register by byte address, a word the display
  // driver loads itself by (context register base, record word), every write.
  std::optional<uint32_t> boardRegister(uint32_t address) const;
  std::optional<uint32_t> boardDriverWord(uint32_t contextBase, int word) const;
  std::vector<BoardWrite> boardWrites() const;
  std::vector<BoardClear> boardClears() const;  // clears carried out, in order
  // What the board's graphics engine drew and refused; read it while no escape runs.
  const EngineLog& engineLog() const;
  // The board as after power-up: registers, driver words, vertex windows and
  // their histories forgotten (the contexts, buffers and window pixels stay),
  // for a caller that runs many streams and needs each to start alike.
  void resetBoard();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  DisplayLog log_;
};

}  // namespace sim
