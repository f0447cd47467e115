// The simulated window system: top-level windows on the screen and the device
// contexts of gdi32 and user32. A test or the demo makes windows through this
// part; the system's code reaches it only through the Win32 functions.
//
// Every Win32 call of gdi32/user32 can be made to fail on its Nth call.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "win32/win32_types.h"

namespace sim {

class Machine;

// The calls a test can make fail: X(name).
#define SIM_WINDOW_CALLS(X) \
  X(CreateDCA)              \
  X(DeleteDC)               \
  X(GetDC)                  \
  X(ReleaseDC)              \
  X(WindowFromDC)           \
  X(GetClientRect)          \
  X(ExtEscape)              \
  X(GetPixelFormat)         \
  X(SetPixelFormat)         \
  X(DescribePixelFormat)

enum class WindowCall {
#define SIM_WINDOW_CALL_ENUM(name) name,
  SIM_WINDOW_CALLS(SIM_WINDOW_CALL_ENUM)
#undef SIM_WINDOW_CALL_ENUM
      Count
};
const char* windowCallName(WindowCall call);

// What kind of device context a handle is.
enum class DcKind : uint8_t {
  Window,   // GetDC of a window
  Screen,   // GetDC(NULL)
  Display,  // CreateDCA("display", ...): the display, no window
};
const char* dcKindName(DcKind kind);

// The window object the system hands the display driver with an OpenGL escape
// (flags 1 and 3): one per window, alive as long as the window.
struct WindowObject {
  HWND window;
  RECT client;  // screen coordinates
};

// The colour translation object handed with flags 3: one per device context.
// The desktop is true colour, so the translation is the identity.
struct TranslationObject {
  HDC dc;
  uint32_t identity;  // 1: colours pass unchanged
};

struct DcInfo {
  DcKind kind;
  HWND window;                  // null for screen and display device contexts
  ULONG_PTR windowObject;       // address of the window's WindowObject, 0 without a window
  ULONG_PTR translationObject;  // address of the TranslationObject
};

// What happened to a window, for the display driver.
enum class WindowEvent { Moved, Resized, PixelFormatSet, Destroyed };
using WindowListener = std::function<void(HWND, WindowEvent)>;

class WindowSystem {
 public:
  explicit WindowSystem(Machine& machine);
  ~WindowSystem();

  // Windows: a top-level window has no frame, so its client area is its rectangle.
  HWND createWindow(LONG x, LONG y, LONG width, LONG height);  // null for a negative size
  bool moveWindow(HWND hwnd, LONG x, LONG y, LONG width, LONG height);
  bool destroyWindow(HWND hwnd);  // and every device context of it
  bool isWindow(HWND hwnd) const;
  std::optional<RECT> windowRect(HWND hwnd) const;  // screen coordinates
  int pixelFormat(HWND hwnd) const;                 // 0 when none is set
  bool setPixelFormat(HWND hwnd, int format);       // once per window, as on Windows
  HWND windowFromObject(ULONG_PTR windowObject) const;
  size_t windowCount() const;
  std::vector<HWND> allWindows() const;
  RECT screenRect() const;

  // Device contexts.
  HDC getDC(HWND hwnd);  // null hwnd: the screen
  bool releaseDC(HWND hwnd, HDC dc);
  HDC createDisplayDC();
  bool deleteDC(HDC dc);
  std::optional<DcInfo> dc(HDC dc) const;
  size_t liveDcCount() const;

  // Failure injection: the Nth call of `call` from now (1 = the next) fails; 0 disarms.
  // For the Win32 functions: true when the machine's faults() arm this call now.
  bool callFails(WindowCall call);

  // Listeners (the display driver), called after the change, outside the lock.
  int addListener(WindowListener listener);
  void removeListener(int id);

 private:
  struct Window {
    std::unique_ptr<WindowObject> object;
    int pixelFormat = 0;
  };
  struct Dc {
    DcKind kind;
    HWND window;
    std::unique_ptr<TranslationObject> translation;
  };
  void notify(HWND hwnd, WindowEvent event);

  Machine& machine_;
  mutable std::recursive_mutex mutex_;
  uintptr_t nextHandle_ = 0x10000;
  std::map<HWND, Window> windows_;
  std::map<HDC, Dc> dcs_;
  int nextListener_ = 1;
  std::map<int, WindowListener> listeners_;
};

}  // namespace sim
