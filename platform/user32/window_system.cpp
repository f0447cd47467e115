// The simulated window system: top-level windows and the device contexts of
// gdi32 and user32.
#include "user32/window_system.h"

#include "machine/machine.h"

namespace sim {

// The table and the enum expand from the same SIM_WINDOW_CALLS list, so the value is its own index
// and a new call needs adding only there. Count has no entry and must not be passed.
const char* windowCallName(WindowCall call) {
  static const char* const names[] = {
#define SIM_WINDOW_CALL_NAME(name) #name,
      SIM_WINDOW_CALLS(SIM_WINDOW_CALL_NAME)
#undef SIM_WINDOW_CALL_NAME
  };
  return names[static_cast<int>(call)];
}

const char* dcKindName(DcKind kind) {
  switch (kind) {
    case DcKind::Window: return "window";
    case DcKind::Screen: return "screen";
    case DcKind::Display: return "display";
  }
  return "?";
}

WindowSystem::WindowSystem(Machine& machine) : machine_(machine) {}
WindowSystem::~WindowSystem() = default;

RECT WindowSystem::screenRect() const {
  return RECT{0, 0, machine_.config().screen.width, machine_.config().screen.height};
}

// A negative size is refused before a handle is used up; a zero size is accepted. Window and
// device-context handles come from one counter (0x10000, 0x10010, ...), so no value is ever both.
// Listeners are not told of a new window.
HWND WindowSystem::createWindow(LONG x, LONG y, LONG width, LONG height) {
  if (width < 0 || height < 0) return nullptr;
  std::lock_guard lock(mutex_);
  HWND hwnd = reinterpret_cast<HWND>(nextHandle_);
  nextHandle_ += 0x10;
  Window w;
  // The object lives on the heap because its address is handed out as a number. It must stay put
  // when the Window is moved into the map.
  w.object = std::make_unique<WindowObject>(WindowObject{hwnd, RECT{x, y, x + width, y + height}});
  windows_.emplace(hwnd, std::move(w));
  return hwnd;
}

// Reports at most one event, and a resize outweighs a move: going from (100, 100) 640x480 to (120,
// 100) 800x600 gives only Resized. An unchanged rectangle gives no event but still succeeds.
bool WindowSystem::moveWindow(HWND hwnd, LONG x, LONG y, LONG width, LONG height) {
  if (width < 0 || height < 0) return false;
  bool moved, resized;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return false;
    RECT& r = it->second.object->client;
    moved = r.left != x || r.top != y;
    resized = r.right - r.left != width || r.bottom - r.top != height;
    r = RECT{x, y, x + width, y + height};
  }
  if (resized)
    notify(hwnd, WindowEvent::Resized);
  else if (moved)
    notify(hwnd, WindowEvent::Moved);
  return true;
}

bool WindowSystem::destroyWindow(HWND hwnd) {
  {
    std::lock_guard lock(mutex_);
    if (windows_.find(hwnd) == windows_.end()) return false;
  }
  // The display driver lets go of the window's buffers and contexts first,
  // while the window object is still valid.
  notify(hwnd, WindowEvent::Destroyed);
  // The lock was dropped while listeners ran, so they could still query the window and its device
  // contexts. It is taken again for the removal.
  std::lock_guard lock(mutex_);
  // Screen and display device contexts hold a null window and so survive. erase returns the next
  // iterator, which keeps the walk valid.
  for (auto it = dcs_.begin(); it != dcs_.end();) it = it->second.window == hwnd ? dcs_.erase(it) : std::next(it);
  windows_.erase(hwnd);
  return true;
}

bool WindowSystem::isWindow(HWND hwnd) const {
  std::lock_guard lock(mutex_);
  return windows_.count(hwnd) != 0;
}

std::optional<RECT> WindowSystem::windowRect(HWND hwnd) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) return std::nullopt;
  return it->second.object->client;
}

// Answers 0 for an unknown window too, so the result alone does not show that the window exists.
int WindowSystem::pixelFormat(HWND hwnd) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? 0 : it->second.pixelFormat;
}

bool WindowSystem::setPixelFormat(HWND hwnd, int format) {
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(hwnd);
    if (it == windows_.end() || format <= 0) return false;
    // The first format stays for the window's life. After 3 is set, asking for 3 again succeeds
    // without a second event, and asking for 4 fails.
    if (it->second.pixelFormat != 0) return it->second.pixelFormat == format;
    it->second.pixelFormat = format;
  }
  notify(hwnd, WindowEvent::PixelFormatSet);
  return true;
}

// Compares addresses and never follows the number it is given, so a value that matches no live
// window simply gives null.
HWND WindowSystem::windowFromObject(ULONG_PTR windowObject) const {
  std::lock_guard lock(mutex_);
  for (const auto& [hwnd, w] : windows_)
    if (reinterpret_cast<ULONG_PTR>(w.object.get()) == windowObject) return hwnd;
  return nullptr;
}

size_t WindowSystem::windowCount() const {
  std::lock_guard lock(mutex_);
  return windows_.size();
}

std::vector<HWND> WindowSystem::allWindows() const {
  std::lock_guard lock(mutex_);
  std::vector<HWND> v;
  for (const auto& [hwnd, w] : windows_) v.push_back(hwnd);
  return v;
}

// Every call makes a new device context with its own handle, even for the same window, and each
// stays in the map until it is released or its window is destroyed.
HDC WindowSystem::getDC(HWND hwnd) {
  std::lock_guard lock(mutex_);
  if (hwnd != nullptr && windows_.count(hwnd) == 0) return nullptr;
  HDC dc = reinterpret_cast<HDC>(nextHandle_);
  nextHandle_ += 0x10;
  Dc d{hwnd ? DcKind::Window : DcKind::Screen, hwnd, std::make_unique<TranslationObject>(TranslationObject{dc, 1})};
  dcs_.emplace(dc, std::move(d));
  return dc;
}

bool WindowSystem::releaseDC(HWND hwnd, HDC dc) {
  std::lock_guard lock(mutex_);
  // The window must be the one the context was made for, so a screen context is released with a
  // null window.
  auto it = dcs_.find(dc);
  // A device context made by CreateDCA is deleted, not released.
  if (it == dcs_.end() || it->second.kind == DcKind::Display || it->second.window != hwnd) return false;
  dcs_.erase(it);
  return true;
}

HDC WindowSystem::createDisplayDC() {
  std::lock_guard lock(mutex_);
  HDC dc = reinterpret_cast<HDC>(nextHandle_);
  nextHandle_ += 0x10;
  dcs_.emplace(dc, Dc{DcKind::Display, nullptr, std::make_unique<TranslationObject>(TranslationObject{dc, 1})});
  return dc;
}

// The counterpart of createDisplayDC; contexts from getDC are refused and must go through
// releaseDC.
bool WindowSystem::deleteDC(HDC dc) {
  std::lock_guard lock(mutex_);
  auto it = dcs_.find(dc);
  if (it == dcs_.end() || it->second.kind != DcKind::Display) return false;
  dcs_.erase(it);
  return true;
}

// The answer is a snapshot, but the two addresses in it point at live objects. They hold only
// until the window is destroyed or the device context is released or deleted.
std::optional<DcInfo> WindowSystem::dc(HDC dc) const {
  std::lock_guard lock(mutex_);
  auto it = dcs_.find(dc);
  if (it == dcs_.end()) return std::nullopt;
  DcInfo info{it->second.kind, it->second.window, 0, reinterpret_cast<ULONG_PTR>(it->second.translation.get())};
  if (it->second.window) {
    auto w = windows_.find(it->second.window);
    if (w != windows_.end()) info.windowObject = reinterpret_cast<ULONG_PTR>(w->second.object.get());
  }
  return info;
}

size_t WindowSystem::liveDcCount() const {
  std::lock_guard lock(mutex_);
  return dcs_.size();
}

bool WindowSystem::callFails(WindowCall call) { return machine_.faults().shouldFail(call); }

int WindowSystem::addListener(WindowListener listener) {
  std::lock_guard lock(mutex_);
  listeners_.emplace(nextListener_, std::move(listener));
  // Answers the key just used and then steps on. Ids start at 1 and are not reused after a
  // removal.
  return nextListener_++;
}

void WindowSystem::removeListener(int id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

// Listeners are called in id order from a copy made under the lock, so one may add or remove
// listeners, or call back into this class, without disturbing the loop. A listener removed while
// the loop runs is still called from the copy. Callers must have left their own locked scope
// first.
void WindowSystem::notify(HWND hwnd, WindowEvent event) {
  std::vector<WindowListener> copy;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, l] : listeners_) copy.push_back(l);
  }
  for (auto& l : copy) l(hwnd, event);
}

}  // namespace sim
