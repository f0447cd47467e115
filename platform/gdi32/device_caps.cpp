// GetDeviceCaps for the screen: what the display runs in now.
#include "gdi32/gdi32.h"
#include "user32/dialog_display_settings.h"

namespace {
// Answers screen capability queries, taking size, depth and refresh rate from the display mode
// current at the time of the call and the rest from fixed values.
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int VREFRESH = 116;
constexpr int DESKTOPVERTRES = 117;
constexpr int DESKTOPHORZRES = 118;
constexpr int DT_RASDISPLAY = 1;
// A 17-inch monitor's visible area, in millimetres: what the EDID-less
// display reports for its physical size.
constexpr int screenWidthMm = 320;
constexpr int screenHeightMm = 240;
}  // namespace

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  // The handle is only tested for null; the answers do not depend on which device context it is.
  if (!hdc) return 0;
  const auto& mode = sim::Display().current;
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZSIZE: return screenWidthMm;
    case VERTSIZE: return screenHeightMm;
    case HORZRES:
    case DESKTOPHORZRES: return static_cast<int>(mode.width);
    case VERTRES:
    case DESKTOPVERTRES: return static_cast<int>(mode.height);
    case BITSPIXEL: return static_cast<int>(mode.bitsPerPixel);
    case PLANES: return 1;
    // Counts colours only up to 8 bits per pixel, where 1 << 8 gives 256; deeper modes report -1.
    case NUMCOLORS: return mode.bitsPerPixel <= 8 ? (1 << mode.bitsPerPixel) : -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    // Only an 8-bit mode has a palette here: a 4-bit mode reports 16 colours but a palette size of
    // 0.
    case SIZEPALETTE: return mode.bitsPerPixel == 8 ? 256 : 0;
    case VREFRESH: return static_cast<int>(mode.frequency);
    // An index not listed gives 0, the same value as a null handle.
    default: return 0;
  }
}
