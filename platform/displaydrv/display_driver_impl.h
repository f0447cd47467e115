// The display driver's inner state and its escape handlers. Private to
// platform/displaydrv: the one place outside the OpenGL driver that speaks the
// escape protocol's records.
#pragma once
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "displaydrv/board_register_file.h"
#include "displaydrv/display_driver.h"
#include "displaydrv/dma_buffers.h"
#include "displaydrv/texture_memory.h"
#include "engine/graphics_engine.h"
#include "machine/machine.h"
#include "oglnt/escape_records.h"
#include "videoport/videoport.h"

namespace sim {

struct DriverContext {
  uint32_t id;
  uint32_t slot;  // hardware context slot: selects the register base
  HWND window;
  int32_t layer;
  int32_t pixelFormat;
  ULONG_PTR driverWord;
  std::unique_ptr<SharedStateRecord> sharedState;
  bool bound = false;
  std::vector<RECT> swapHints;  // since the window's last swap
};

// A buffer region: one buffer of the window of the context that made it, and
// the rectangle its last read saved (window coordinates from the lower-left
// corner, inside the window) with the words of that buffer in it.
struct BufferRegion {
  SharedStateRecord* owner = nullptr;  // the record of the context that made it
  ULONG bufferType = 0;                // REGION_FRONT ... REGION_STENCIL
  bool saved = false;
  LONG x = 0, y = 0, width = 0, height = 0;
  std::vector<uint32_t> words;  // row after row from the bottom
};

constexpr LONG READ_RECT_MAX = 8192;  // wider or taller than any screen of the board
inline bool rectSizeInRange(LONG width, LONG height) {
  return width >= 0 && height >= 0 && width <= READ_RECT_MAX && height <= READ_RECT_MAX;
}

struct LayerPalette {
  std::array<COLORREF, LAYER_PALETTE_SLOTS> entries{};
  bool realized = false;
};

// One escape-4352 call as the handlers see it.
struct EscapeCall {
  HDC dc;
  DcInfo info;
  HWND window;  // the window of the header's window object; null without one
  OPENGLCMD header;
  const uint8_t* in;
  int inSize;
  uint8_t* out;
  int outSize;

  template <class T>
  T input() const {
    T t;
    std::memcpy(&t, in, sizeof(T));
    return t;
  }
  template <class T>
  void answer(const T& t) {
    std::memcpy(out, &t, sizeof(T));
  }
};

// The display driver's requests to the miniport, made from kernel mode as
// EngDeviceIoControl makes them, and the miniport's DMA memory through them.
// A machine without a started miniport gets no answer here.
class MiniportChannel final : public DmaMemorySource {
 public:
  MiniportChannel(Machine& machine, DisplayLog& log);
  bool started() const;
  // One request; an armed failure answers ERROR_INVALID_PARAMETER without
  // reaching the miniport.
  STATUS_BLOCK request(ULONG code, PVOID input, ULONG inputLength, PVOID output, ULONG outputLength) const;
  void failRequest(ULONG code, int nth) { failures_[code] = nth; }

  bool active() override { return started(); }
  bool map(uint32_t bytes, MiniportBufferRecord* record, void** process) override;
  bool unmap(const MiniportBufferRecord& record, void* process) override;

 private:
  Machine& machine_;
  DisplayLog& log_;
  mutable std::map<ULONG, int> failures_;  // by request code: countdown to the failing call
};

struct DisplayDriver::Impl {
  Impl(Machine& machine, DisplayLog& log);
  ~Impl();

  using Handler = int (Impl::*)(EscapeCall&);
  struct SubFunction {
    ULONG number;
    int inSize;   // bytes of the input record in this build
    int outSize;  // bytes of the answer; 0 none; OGLESC_SIZE_VARIABLE computed by the handler
    Handler handler;
  };
  static const SubFunction* findHandler(ULONG number);

  int openGLCommand(HDC dc, const DcInfo& info, int cbInput, const void* input, int cbOutput, void* output);
  int queryRegistryUlong(int cbInput, const void* input, int cbOutput, void* output);
  int openGLGetInfo(int cbInput, const void* input, int cbOutput, void* output);

  // Sub-functions.
  int createContext(EscapeCall& c);
  int bindContext(EscapeCall& c);
  int releaseContext(EscapeCall& c);
  int deleteContext(EscapeCall& c);
  int describeLayerPlane(EscapeCall& c);
  int getLayerPalette(EscapeCall& c);
  int realizeLayerPalette(EscapeCall& c);
  int setLayerPalette(EscapeCall& c);
  int swapLayerBuffers(EscapeCall& c);
  int readRect(EscapeCall& c);
  int getDmaBuffers(EscapeCall& c);
  int submitDma(EscapeCall& c);
  void walkSegmentList(const DmaSubmitRecord& r, const DriverContext& ctx, uint32_t index, SubmissionEntry& entry);
  int threadEnd(EscapeCall& c);
  int getWindowInfo(EscapeCall& c);
  int flushTextureDma(EscapeCall& c);
  int swapHintRect(EscapeCall& c);
  int writeColorRect(EscapeCall& c);
  int writeColorRectPitched(EscapeCall& c);
  int writeStencilRect(EscapeCall& c);
  int copyRect(EscapeCall& c);
  // A rectangle write's common part: the context, its pending state, the
  // window's plane, then the rows (bottom row first, pitch bytes apart).
  struct RectWrite {
    const char* what;
    SharedStateRecord* sharedState;
    LONG x, y, width, height;
    int64_t pitch;
    const uint32_t* words;
    ULONG buffer;  // BOARD_BUFFER_* of a colour write
    bool stencil;
  };
  int writeRect(EscapeCall& c, const RectWrite& w);
  // The window surface a rectangle escape works on: finds the context by its
  // record (unknown: logged, null), applies its pending state, then the window's
  // surface (none: null).
  WindowSurface* rectTarget(EscapeCall& c, SharedStateRecord* record, const char* what);
  // Buffer regions, on with the settings "SwapCopy" and "DualPlanes".
  int bufferRegion(EscapeCall& c);
  bool regionsEnabled() const;
  BufferRegion* regionOf(const BufferRegionEscape& in, const char* what);
  int readBufferRegion(EscapeCall& c, BufferRegion& region, const BufferRegionEscape& in);
  int drawBufferRegion(EscapeCall& c, BufferRegion& region, const BufferRegionEscape& in);
  // Whether a swap copies the back buffer to the front ("SwapCopy").
  bool swapCopies() const;
  int textureMemory(EscapeCall& c);
  // Copies a level's rows from the calling process into the first head's
  // texture memory; a rectangle outside that memory or outside every live
  // grant is refused and nothing is written.
  int downloadTextureLevel(EscapeCall& c);
  // The first head's texture memory as plain bytes (null without a head).
  uint8_t* textureMemoryBytes(uint32_t* size);

  // Helpers.
  void error(DisplayError e, uint32_t submission = NO_SUBMISSION, uint32_t offset = 0, std::string detail = {});
  DriverContext* contextByRecord(SharedStateRecord* record);
  RECT windowRect(HWND window) const;
  void onWindowEvent(HWND window, WindowEvent event);
  bool injectedFailure(int escape, uint32_t sub, int* result);
  void decodeWords(const uint32_t* words, size_t count, const DriverContext& ctx, uint32_t submission,
                   SubmissionEntry& entry, uint32_t wordBase, bool continuesLoad);
  RegisterBases bases(const DriverContext& ctx) const;
  std::optional<uint32_t> setting(const std::string& name) const;
  // The board side: pending register groups and a pending clear of the
  // context's record, then the state packets of a stream, in command order.
  void applyPendingState(DriverContext& ctx, uint32_t submission);
  void performClear(DriverContext& ctx, uint32_t submission);
  // Where the context's packets draw: its register bases, its window's buffers
  // and their screen origin.
  EngineTarget engineTarget(const DriverContext& ctx);
  void writeBlock(uint32_t address, std::initializer_list<uint32_t> values, uint32_t submission);

  Machine& machine;
  DisplayLog& log;
  WindowSystem& windows;
  const DisplayDriverConfig& config;
  int listenerId;
  mutable std::recursive_mutex mutex;
  std::map<SharedStateRecord*, std::unique_ptr<DriverContext>> contexts;
  std::vector<bool> slotInUse;
  uint32_t nextContextId = 1;
  MiniportChannel miniport;  // before the pool, which gives its buffers back through it
  DmaBufferPool dma;
  BoardRegisterFile board;
  GraphicsEngine engine{board, machine.config().engine};
  std::map<HWND, WindowSurface> surfaces;
  std::map<std::pair<HWND, int32_t>, LayerPalette> palettes;
  std::map<ULONG_PTR, BufferRegion> regions;  // by handle
  // The first head's texture memory.
  BoardTextureMemory textures{machine.config().board.heads.empty() ? 0u
                                                                   : machine.config().board.heads[0].textureMemoryMegs};
  ULONG_PTR nextRegion = 1;
  struct Failure {
    int countdown;
    int result;
  };
  std::map<std::pair<int, uint32_t>, Failure> failures;  // by (escape, sub-function)
  struct Edit {
    int countdown;
    DisplayDriver::AnswerEdit edit;
    bool onward;
  };
  std::map<uint32_t, Edit> edits;  // by sub-function
};

}  // namespace sim
