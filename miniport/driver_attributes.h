// DriverAttributeFlags: the settings bits handed to the display driver in every
// mode record and in BoardInfo word 51.
#pragma once
#include <cstdint>

namespace zelvac {

constexpr uint32_t ATTR_PIXEL_PERFECT = 0x10;                // "PixelPerfect"
constexpr uint32_t ATTR_FORCE_HW_CURSOR = 0x20;              // "ForceHwCursor"
constexpr uint32_t ATTR_REPORT16 = 0x80;                     // "Report16Support"
constexpr uint32_t ATTR_16BIT_EMULATOR = 0x100;              // "16BitEmulator"
constexpr uint32_t ATTR_FAST_STRBLT = 0x200;                 // "FastStrBlt"
constexpr uint32_t ATTR_SWAP_COPY = 0x1000;                  // "SwapCopy"
constexpr uint32_t ATTR_DUAL_PLANES = 0x2000;                // "DualPlanes"
constexpr uint32_t ATTR_DUAL_PLANES_OFFSCREEN = 0x4000;      // "DualPlanesOffscreen"
constexpr uint32_t ATTR_SWAP_SYNC = 0x10000;                 // "SwapSync"
constexpr uint32_t ATTR_3DRAM_BOARD = 0x60000;               // 12, 16 or 24 3D-RAM chips
constexpr uint32_t ATTR_STENCIL = 0x80000;                   // user configuration mask bit 0x08
constexpr uint32_t ATTR_ALPHA = 0x100000;                    // user configuration mask bit 0x04
constexpr uint32_t ATTR_OVERLAY4 = 0x200000;                 // user configuration mask bit 0x10
constexpr uint32_t ATTR_DOUBLE_BUFFER = 0x400000;            // user configuration mask bit 0x02
constexpr uint32_t ATTR_TEXEL32 = 0x800000;                  // "Default32BitTexels"
constexpr uint32_t ATTR_SOFTIMAGE = 0x1000000;               // "SoftimageSupport"
constexpr uint32_t ATTR_PRO_DESIGNER = 0x2000000;            // "ProDesignerSupport"
constexpr uint32_t ATTR_SPLIT_SCREEN = 0x4000000;            // "SplitScreenRendering"
constexpr uint32_t ATTR_STEREO = 0x8000000;                  // "StereoOpenGL"
constexpr uint32_t ATTR_STEREO_DEFAULT_RES = 0x10000000;     // "StereoDefaultResolution"
constexpr uint32_t ATTR_3D_EXTENSIONS_DISABLE = 0x20000000;  // "3DExtensions.Disable"

// Bits a mode-list build keeps before the settings are read again.
constexpr uint32_t ATTR_KEEP_MASK = 0xF0008ECF;

// User configuration mask bits that raise per-mode attribute bits.
constexpr uint32_t UCM_DOUBLE_BUFFER = 0x02;
constexpr uint32_t UCM_ALPHA = 0x04;
constexpr uint32_t UCM_STENCIL = 0x08;
constexpr uint32_t UCM_OVERLAY4 = 0x10;

}  // namespace zelvac
