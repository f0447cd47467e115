// gdi32 over the simulated window system and display driver.
#include "gdi32/gdi32.h"

#include <cctype>
#include <cstring>

#include "displaydrv/display_driver.h"
#include "gdi32/pixel_format_table.h"
#include "machine/machine.h"
#include "user32/dialog_display_settings.h"
#include "user32/window_system.h"

using sim::WindowCall;

// Carries the GDI device-context and pixel-format calls to the current machine's window system,
// and escapes to its display driver. Apart from GetDeviceCaps, each entry point first asks
// callFails whether it is to fail, before it looks at its arguments, and then returns its own
// failure value. Calls that work on an existing context look the handle up in the window system,
// and pixel formats are kept per window, not per context.
static sim::WindowSystem& windows() { return sim::Machine::current().part<sim::WindowSystem>(); }

static bool equalsNoCase(const char* a, const char* b) {
  // tolower is undefined for negative values, so each char goes through unsigned char first.
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // The loop stops at the end of the shorter string, so equality needs both to have ended: "disp"
  // against "display" compares 0 with 'l' and fails.
  return *a == *b;
}

HDC WINAPI CreateDCA(LPCSTR lpszDriver, LPCSTR, LPCSTR, const void*) {
  if (windows().callFails(WindowCall::CreateDCA)) return nullptr;
  // Only the display has a driver on this machine.
  if (lpszDriver == nullptr || !equalsNoCase(lpszDriver, "display")) return nullptr;
  return windows().createDisplayDC();
}

BOOL WINAPI DeleteDC(HDC hdc) {
  if (windows().callFails(WindowCall::DeleteDC)) return FALSE;
  return windows().deleteDC(hdc) ? TRUE : FALSE;
}

int WINAPI ExtEscape(HDC hdc, int nEscape, int cbInput, LPCSTR lpszInData, int cbOutput, LPSTR lpszOutData) {
  if (windows().callFails(WindowCall::ExtEscape)) return -1;
  auto info = windows().dc(hdc);
  if (!info || cbInput < 0 || cbOutput < 0) return -1;
  // A null buffer is accepted only with a length of 0.
  if ((cbInput > 0 && lpszInData == nullptr) || (cbOutput > 0 && lpszOutData == nullptr)) return -1;
  return sim::Machine::current().part<sim::DisplayDriver>().escape(hdc, *info, nEscape, cbInput, lpszInData, cbOutput,
                                                                   lpszOutData);
}

int WINAPI GetPixelFormat(HDC hdc) {
  if (windows().callFails(WindowCall::GetPixelFormat)) return 0;
  auto info = windows().dc(hdc);
  // A pixel format belongs to a window, so a context without one reports 0, which is no valid
  // format number.
  if (!info || info->window == nullptr) return 0;
  return windows().pixelFormat(info->window);
}

int WINAPI DescribePixelFormat(HDC hdc, int iPixelFormat, UINT nBytes, LPPIXELFORMATDESCRIPTOR ppfd) {
  if (windows().callFails(WindowCall::DescribePixelFormat)) return 0;
  if (!windows().dc(hdc)) return 0;
  if (ppfd == nullptr) return sim::pixelFormatCount();  // only the count is asked for
  const PIXELFORMATDESCRIPTOR* pfd = sim::pixelFormatDescriptor(iPixelFormat);
  if (pfd == nullptr) return 0;
  // Copies no more than the caller's buffer or the descriptor holds: 20 copies the first 20 bytes,
  // 100 copies 40.
  std::memcpy(ppfd, pfd, nBytes < sizeof(*pfd) ? nBytes : sizeof(*pfd));
  return sim::pixelFormatCount();
}

// The descriptor argument is ignored; the format number alone decides, and it must be in the
// table.
BOOL WINAPI SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR*) {
  if (windows().callFails(WindowCall::SetPixelFormat)) return FALSE;
  auto info = windows().dc(hdc);
  if (!info || info->window == nullptr || sim::pixelFormatDescriptor(format) == nullptr) return FALSE;
  return windows().setPixelFormat(info->window, format) ? TRUE : FALSE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  if (!windows().dc(hdc)) return 0;
  // The mode the desktop runs in now: ChangeDisplaySettingsA moves it.
  const auto& mode = sim::Display().current;
  switch (index) {
    case HORZRES: return static_cast<int>(mode.width);
    case VERTRES: return static_cast<int>(mode.height);
    case BITSPIXEL: return static_cast<int>(mode.bitsPerPixel);
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case VREFRESH: return static_cast<int>(mode.frequency);
    default: return 0;
  }
}
