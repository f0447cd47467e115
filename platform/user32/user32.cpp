// user32's device-context and window calls over the simulated window system.
#include "user32/user32.h"

#include "machine/machine.h"
#include "user32/window_system.h"

using sim::WindowCall;

// Looked up on each call instead of being kept, so the functions below follow whichever machine is
// current.
static sim::WindowSystem& windows() { return sim::Machine::current().part<sim::WindowSystem>(); }

HDC WINAPI GetDC(HWND hWnd) {
  // Failure injection is asked before any state is touched, so an injected failure creates no
  // device context.
  if (windows().callFails(WindowCall::GetDC)) return nullptr;
  return windows().getDC(hWnd);
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
  if (windows().callFails(WindowCall::ReleaseDC)) return 0;
  return windows().releaseDC(hWnd, hDC) ? 1 : 0;
}

HWND WINAPI WindowFromDC(HDC hDC) {
  if (windows().callFails(WindowCall::WindowFromDC)) return nullptr;
  auto info = windows().dc(hDC);
  return info ? info->window : nullptr;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  if (lpRect == nullptr || windows().callFails(WindowCall::GetClientRect)) return FALSE;
  // The rectangle is in screen coordinates and is moved to the origin: {100, 50, 740, 530} is
  // answered as {0, 0, 640, 480}.
  auto r = windows().windowRect(hWnd);
  if (!r) return FALSE;
  *lpRect = RECT{0, 0, r->right - r->left, r->bottom - r->top};
  return TRUE;
}
