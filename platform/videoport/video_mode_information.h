// The video port's mode information record: one display mode as a miniport
// reports it to the display driver (IOCTL_VIDEO_QUERY_AVAIL_MODES and
// IOCTL_VIDEO_QUERY_CURRENT_MODE). Twenty 32-bit words, 80 bytes, in both builds.
#pragma once
#include "win32/win32_types.h"

typedef struct _VIDEO_MODE_INFORMATION {
  ULONG Length;           // of this record: 80
  ULONG ModeIndex;        // the miniport's number for the mode
  ULONG VisScreenWidth;   // visible pixels per line
  ULONG VisScreenHeight;  // visible lines
  ULONG ScreenStride;     // bytes from one line to the next
  ULONG NumberOfPlanes;
  ULONG BitsPerPlane;
  ULONG Frequency;    // refresh rate in Hz
  ULONG XMillimeter;  // size of the visible picture
  ULONG YMillimeter;
  ULONG NumberRedBits;  // DAC resolution per colour
  ULONG NumberGreenBits;
  ULONG NumberBlueBits;
  ULONG RedMask;  // where each colour sits in a pixel (direct colour)
  ULONG GreenMask;
  ULONG BlueMask;
  ULONG AttributeFlags;  // VIDEO_MODE_* below
  ULONG VideoMemoryBitmapWidth;
  ULONG VideoMemoryBitmapHeight;
  ULONG DriverSpecificAttributeFlags;
} VIDEO_MODE_INFORMATION, *PVIDEO_MODE_INFORMATION;
static_assert(sizeof(VIDEO_MODE_INFORMATION) == 80);

constexpr ULONG VIDEO_MODE_COLOR = 0x1;            // colour, not monochrome
constexpr ULONG VIDEO_MODE_GRAPHICS = 0x2;         // graphics, not text
constexpr ULONG VIDEO_MODE_PALETTE_DRIVEN = 0x4;   // pixels index a palette
constexpr ULONG VIDEO_MODE_MANAGED_PALETTE = 0x8;  // the palette is set by the display driver
