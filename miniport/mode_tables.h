// The mode tables a head chooses by its 3D-RAM chip count, and the
// frame-buffer configuration table indexed by the user configuration mask.
#pragma once
#include "miniport/adapter_extension.h"

namespace zelvac {

// Mode kinds (select the board configuration of a mode set).
constexpr ULONG MODE_KIND_1920 = 3;
constexpr ULONG MODE_KIND_1600 = 5;
constexpr ULONG MODE_KIND_1280 = 6;
constexpr ULONG MODE_KIND_1024 = 8;
constexpr ULONG MODE_KIND_800 = 9;
constexpr ULONG MODE_KIND_640 = 11;
constexpr ULONG MODE_KIND_DUAL_1280 = 81;
constexpr ULONG MODE_KIND_DUAL_1024 = 82;
constexpr ULONG MODE_KIND_DUAL_800 = 83;
constexpr ULONG MODE_KIND_DUAL_640 = 84;

ModeTableEntry* ModeTable12Chips();
ModeTableEntry* ModeTable16Chips();
ModeTableEntry* ModeTable24Chips();
ModeTableEntry* ModeTableTwoHeads();
ULONG ModeTableLength(const ModeTableEntry* table);  // entries before the end marker

// 256 words indexed by the user configuration mask.
const USHORT* FrameBufferConfigTable();

}  // namespace zelvac
