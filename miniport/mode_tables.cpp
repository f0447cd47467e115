#include "miniport/mode_tables.h"

namespace zelvac {

namespace {

#define MODE(bpp, w, h, hz, kind) {bpp, w, h, hz, nullptr, 0, 0, kind}
#define MODE_END {0, 0, 0, 0, nullptr, 0, 0, 0}

ModeTableEntry kModes12[] = {
    MODE(32, 640, 480, 72, MODE_KIND_640),    MODE(32, 640, 480, 85, MODE_KIND_640),
    MODE(32, 800, 600, 60, MODE_KIND_800),    MODE(32, 800, 600, 72, MODE_KIND_800),
    MODE(32, 1024, 768, 70, MODE_KIND_1024),  MODE(32, 1024, 768, 76, MODE_KIND_1024),
    MODE(32, 1024, 768, 85, MODE_KIND_1024),  MODE(32, 1280, 1024, 60, MODE_KIND_1280),
    MODE(32, 1280, 1024, 65, MODE_KIND_1280), MODE(32, 1280, 1024, 72, MODE_KIND_1280),
    MODE(32, 1280, 1024, 75, MODE_KIND_1280), MODE(32, 1280, 1024, 85, MODE_KIND_1280),
    MODE_END,
};

ModeTableEntry kModes16[] = {
    MODE(32, 640, 480, 72, MODE_KIND_640),    MODE(32, 640, 480, 85, MODE_KIND_640),
    MODE(32, 800, 600, 60, MODE_KIND_800),    MODE(32, 800, 600, 72, MODE_KIND_800),
    MODE(32, 1024, 768, 70, MODE_KIND_1024),  MODE(32, 1024, 768, 76, MODE_KIND_1024),
    MODE(32, 1024, 768, 85, MODE_KIND_1024),  MODE(32, 1280, 1024, 60, MODE_KIND_1280),
    MODE(32, 1280, 1024, 65, MODE_KIND_1280), MODE(32, 1280, 1024, 72, MODE_KIND_1280),
    MODE(32, 1280, 1024, 75, MODE_KIND_1280), MODE(32, 1280, 1024, 85, MODE_KIND_1280),
    MODE_END,
};

ModeTableEntry kModes24[] = {
    MODE(32, 640, 480, 85, MODE_KIND_640),    MODE(32, 800, 600, 72, MODE_KIND_800),
    MODE(32, 1024, 768, 70, MODE_KIND_1024),  MODE(32, 1024, 768, 75, MODE_KIND_1024),
    MODE(32, 1024, 768, 85, MODE_KIND_1024),  MODE(32, 1280, 1024, 60, MODE_KIND_1280),
    MODE(32, 1280, 1024, 75, MODE_KIND_1280), MODE(32, 1280, 1024, 85, MODE_KIND_1280),
    MODE(32, 1600, 1200, 60, MODE_KIND_1600), MODE(32, 1600, 1200, 75, MODE_KIND_1600),
    MODE(32, 1600, 1200, 85, MODE_KIND_1600), MODE(32, 1920, 1200, 75, MODE_KIND_1920),
    MODE_END,
};

ModeTableEntry kModesTwoHeads[] = {
    MODE(32, 640, 480, 72, MODE_KIND_640),         MODE(32, 800, 600, 60, MODE_KIND_800),
    MODE(32, 1024, 768, 70, MODE_KIND_1024),       MODE(32, 1024, 768, 75, MODE_KIND_1024),
    MODE(32, 1280, 1024, 60, MODE_KIND_1280),      MODE(32, 1280, 1024, 66, MODE_KIND_1280),
    MODE(32, 1280, 1024, 72, MODE_KIND_1280),      MODE(32, 1280, 1024, 75, MODE_KIND_1280),
    MODE(32, 1280, 480, 60, MODE_KIND_DUAL_640),   MODE(32, 1280, 480, 72, MODE_KIND_DUAL_640),
    MODE(32, 1600, 600, 60, MODE_KIND_DUAL_800),   MODE(32, 1600, 600, 72, MODE_KIND_DUAL_800),
    MODE(32, 2048, 768, 70, MODE_KIND_DUAL_1024),  MODE(32, 2048, 768, 75, MODE_KIND_DUAL_1024),
    MODE(32, 2560, 1024, 60, MODE_KIND_DUAL_1280), MODE(32, 2560, 1024, 66, MODE_KIND_DUAL_1280),
    MODE(32, 2560, 1024, 72, MODE_KIND_DUAL_1280), MODE(32, 2560, 1024, 75, MODE_KIND_DUAL_1280),
    MODE_END,
};

#undef MODE
#undef MODE_END

constexpr USHORT FB_CONFIG_ALL = 0xFF;
constexpr USHORT FB_CONFIG_8BIT = 0x2F;  // masks 64 to 95
constexpr ULONG FB_CONFIG_8BIT_FIRST = 64;
constexpr ULONG FB_CONFIG_8BIT_LAST = 95;

struct FbConfigTable {
  USHORT words[256];
  constexpr FbConfigTable() : words{} {
    for (ULONG i = 0; i < 256; ++i)
      words[i] = (i >= FB_CONFIG_8BIT_FIRST && i <= FB_CONFIG_8BIT_LAST) ? FB_CONFIG_8BIT : FB_CONFIG_ALL;
  }
};
constexpr FbConfigTable kFbConfig{};

}  // namespace

ModeTableEntry* ModeTable12Chips() { return kModes12; }
ModeTableEntry* ModeTable16Chips() { return kModes16; }
ModeTableEntry* ModeTable24Chips() { return kModes24; }
ModeTableEntry* ModeTableTwoHeads() { return kModesTwoHeads; }

ULONG ModeTableLength(const ModeTableEntry* table) {
  ULONG n = 0;
  while (table && table[n].bitsPerPixel != 0) ++n;
  return n;
}

const USHORT* FrameBufferConfigTable() { return kFbConfig.words; }

}  // namespace zelvac
