// The words of the board's register blocks that the graphics engine reads, by
// their place in the block, and the fields inside them. The blocks themselves
// (addresses, lengths) are the register map's (displaydrv/register_map.def).
#pragma once
#include <cstdint>

namespace sim::engine {

// Vertex window registers (16 per window).
enum VertexRegister : uint32_t {
  VR_U = 4,
  VR_V = 5,
  VR_K = 6,
  VR_F = 7,  // fog factor, 0 to 256
  VR_A = 8,  // colour, 0 to 256, alpha first
  VR_R = 9,
  VR_G = 10,
  VR_B = 11,
  VR_X = 12,  // screen position, pixels
  VR_Y = 13,
  VR_Z = 14,  // depth, 0 to 1
  VR_T = 15,  // trigger word
  VERTEX_WINDOW_REGISTERS = 16,
};
constexpr int VERTEX_WINDOWS = 3;
constexpr uint32_t VERTEX_WINDOW_BYTES = 0x40;
constexpr uint32_t FLAT_BANK_OFFSET = 0x100;  // the second bank of the three windows

// Trigger word fields.
constexpr uint32_t TRIGGER_PRIMITIVE_MASK = 0x3;
constexpr uint32_t TRIGGER_NONE = 0, TRIGGER_POINT = 1, TRIGGER_LINE = 2, TRIGGER_TRIANGLE = 3;
constexpr uint32_t TRIGGER_WINDOW_MASK = 0xC;  // the window of a point
constexpr int TRIGGER_WINDOW_SHIFT = 2;
constexpr uint32_t TRIGGER_PERSPECTIVE = 0x10;       // depth arrives linear in W
constexpr uint32_t TRIGGER_LINE_ENDS = 0x60;         // a line between windows 0 and 1 (always set in a line word)
constexpr uint32_t TRIGGER_PHASE_MASK = 0xFFF00000;  // line stipple phase
constexpr int TRIGGER_PHASE_SHIFT = 20;

// Texture and fragment block (context base + 0x5C0).
enum TextureFragmentWord : uint32_t {
  TF_TEXTURE_MODE = 0,
  TF_BORDER_COLOR = 1,
  TF_FRAGMENT = 2,
  TF_FOG_COLOR = 4,
  TF_LINE_STIPPLE = 6,
  TF_ENV_COLOR = 8,
};
// Texture-mode word.
constexpr uint32_t TM_TEXTURE_ENABLE = 0x80000000;
constexpr uint32_t TM_POLY_STIPPLE = 0x40000000;
constexpr uint32_t TM_FOG = 0x20000000;
constexpr uint32_t TM_DITHER = 0x10000000;
// The texture fields of the texture-mode word (meaningful while the enable
// bit is set). The texel format sits in its own word's positions (size class,
// type code and component layout of the texel-format word).
constexpr uint32_t TM_TEXEL_FORMAT_MASK = 0x0F007000;
constexpr uint32_t TM_MIN_LINEAR = 0x00400000;       // minification: linear within a level
constexpr uint32_t TM_MIN_MIPMAP_MASK = 0x00300000;  // minification: which levels
constexpr int TM_MIN_MIPMAP_SHIFT = 20;
constexpr uint32_t TM_MIPMAP_NONE = 0, TM_MIPMAP_NEAREST = 1, TM_MIPMAP_LINEAR = 2;
constexpr uint32_t TM_MAG_LINEAR = 0x00080000;    // magnification: linear
constexpr uint32_t TM_DIMENSION_2D = 0x00040000;  // clear: one-dimensional
constexpr uint32_t TM_BLEND_MASK = 0x00018000;    // the texture environment function
constexpr int TM_BLEND_SHIFT = 15;
constexpr uint32_t TM_BLEND_DECAL = 0, TM_BLEND_MODULATE = 1, TM_BLEND_BLEND = 2, TM_BLEND_REPLACE = 3;
constexpr uint32_t TM_U_SIZE_MASK = 0x00000F00;  // log2 of level 0's width without border
constexpr int TM_U_SIZE_SHIFT = 8;
constexpr uint32_t TM_V_SIZE_MASK = 0x000000F0;  // log2 of level 0's height without border
constexpr int TM_V_SIZE_SHIFT = 4;
constexpr uint32_t TM_U_CLAMP = 0x8;  // clear: repeat
constexpr uint32_t TM_V_CLAMP = 0x4;
constexpr uint32_t TM_DIRECT_MIP = 0x2;  // the host's K is a mip-level word
constexpr uint32_t TM_BORDERED = 0x1;    // every level carries a one-texel border
// Every bit the texture-mode word may hold.
constexpr uint32_t TM_KNOWN_BITS = TM_TEXTURE_ENABLE | TM_POLY_STIPPLE | TM_FOG | TM_DITHER | TM_TEXEL_FORMAT_MASK |
                                   TM_MIN_LINEAR | TM_MIN_MIPMAP_MASK | TM_MAG_LINEAR | TM_DIMENSION_2D |
                                   TM_BLEND_MASK | TM_U_SIZE_MASK | TM_V_SIZE_MASK | TM_U_CLAMP | TM_V_CLAMP |
                                   TM_DIRECT_MIP | TM_BORDERED;
// Environment colour word: red, green, blue bytes; no alpha.
constexpr int ENV_RED_SHIFT = 16, ENV_GREEN_SHIFT = 8, ENV_BLUE_SHIFT = 0;
// Mip base level block (context base + 0x500): one address word per level,
// level 0 first.
constexpr int MIP_LEVEL_WORDS = 12;
// Fragment word.
constexpr uint32_t FW_BLEND_MODE_MASK = 0x30000000;
constexpr int FW_BLEND_MODE_SHIFT = 28;
constexpr uint32_t FW_BLEND_MODE_PLAIN = 1;  // no alpha weighting: logic ops and the plain factor pairs
constexpr uint32_t FW_DEST_FLAGS_MASK = 0xC0;
constexpr uint32_t FW_ALPHA_FUNC_MASK = 0x0E000000;  // failing outcomes: 1 less, 2 equal, 4 greater
constexpr int FW_ALPHA_FUNC_SHIFT = 25;
constexpr uint32_t FW_ALPHA_REF_MASK = 0x00FF0000;
constexpr int FW_ALPHA_REF_SHIFT = 16;
// Fog colour: three 10-bit fields holding 0 to 255.
constexpr int FOG_RED_SHIFT = 22, FOG_GREEN_SHIFT = 12, FOG_BLUE_SHIFT = 2;
constexpr uint32_t FOG_FIELD_MASK = 0x3FF;
// Line stipple word.
constexpr uint32_t LS_ENABLE = 0x80000000;
constexpr uint32_t LS_REPEAT_MASK = 0x78000000;  // factor 1 << code
constexpr int LS_REPEAT_SHIFT = 27;
constexpr uint32_t LS_PATTERN_MASK = 0xFFFF;

// Scissor and mode block (context base + 0x700).
enum ScissorModeWord : uint32_t {
  SM_RIGHT = 0,  // inclusive edges, screen pixels x 16
  SM_BOTTOM = 1,
  SM_LEFT = 2,
  SM_TOP = 3,
  SM_MODE = 4,
  SM_SIZE = 5,
};
constexpr int32_t SCISSOR_SCALE = 16;
constexpr uint32_t MODE_ANTIALIAS = 0x44;
constexpr uint32_t SIZE_FIELD_MASK = 0xF800;  // integer primitive size, bits 11-15
constexpr int SIZE_FIELD_SHIFT = 11;

// Ancillary bank A.
enum BankAWord : uint32_t {
  BA_COLOR_WRITE_MASK = 0,
  BA_RASTER_OP = 4,
  BA_BLEND_0 = 8,
  BA_BLEND_1 = 9,
};
// Ancillary bank B.
enum BankBWord : uint32_t {
  BB_ANCILLARY_WRITE_MASK = 0,
  BB_Z_CONSTANT = 1,
  BB_DEPTH_TEST_MASK = 3,
  BB_DEPTH_MODE = 5,
  BB_STENCIL_MASK = 10,
  BB_STENCIL_FUNC_OPS = 11,
};
constexpr uint32_t ANCILLARY_DEPTH_BITS = 0x0FFF0FFF;  // depth planes in an ancillary word
constexpr uint32_t ANCILLARY_STENCIL_MASK = 0xF0000000;
constexpr int ANCILLARY_STENCIL_SHIFT = 28;
constexpr uint32_t DEPTH_MODE_FUNC_MASK = 0x7;
constexpr uint32_t DEPTH_MODE_Z_CONSTANT = 0x10000;
// Z-constant word: the 24-bit depth split in two 12-bit halves.
constexpr uint32_t ZC_LOW_MASK = 0xFFF;
constexpr uint32_t ZC_HIGH_MASK = 0x0FFF0000;
constexpr int ZC_HIGH_SHIFT = 4;
// Stencil mask word and function-and-operations word.
constexpr uint32_t SM_VALUE_MASK_FIELD = 0x0FF00000;
constexpr int SM_VALUE_MASK_SHIFT = 20;
constexpr uint32_t SF_FUNC_MASK = 0x70000;
constexpr int SF_FUNC_SHIFT = 16;
constexpr int SF_PASS_SHIFT = 20, SF_DEPTH_FAIL_SHIFT = 24, SF_FAIL_SHIFT = 28;
constexpr uint32_t SF_OP_MASK = 0xF;
constexpr uint32_t STENCIL_PLANES_MASK = 0xF;  // the board's four stencil planes

// Words the display driver loads itself (shared-state record word numbers).
constexpr int DRIVER_WORD_MAIN_LOCATION = 31;
constexpr int DRIVER_WORD_POLY_STIPPLE = 65;  // 32 rows
constexpr int DRIVER_WORD_STENCIL_ENABLE = 121;
constexpr int DRIVER_WORD_STENCIL_REF = 124;
constexpr int POLY_STIPPLE_ROWS = 32;

// Update locations (the draw buffer codes).
enum UpdateLocation : uint32_t {
  LOC_NONE = 0,
  LOC_FRONT = 2,
  LOC_BACK = 3,
  LOC_LEFT = 4,
  LOC_RIGHT = 5,
  LOC_FRONT_RIGHT = 6,
  LOC_BACK_RIGHT = 7,
  LOC_FRONT_LEFT = 8,
  LOC_BACK_LEFT = 9,
  LOC_FRONT_AND_BACK = 16,
};

// Bitmap tile block (context base + 0x620).
enum BitmapTileWord : uint32_t { BT_ROWS_0_3 = 0, BT_ROWS_4_7 = 1, BT_POSITION = 2, BT_EXTENT = 3, BT_CONTROL = 4 };
constexpr uint32_t BT_CONTROL_FIXED = 0x01000872;  // the control word's fixed part
constexpr uint32_t BT_FIRST_BIT_MASK = 0x700;
constexpr int BT_FIRST_BIT_SHIFT = 8;
constexpr uint32_t BT_HALF_MASK = 0xFFFF;
constexpr int BT_HIGH_SHIFT = 16;

// Colour words of the window's buffers: alpha, red, green, blue from the top.
constexpr int COLOR_ALPHA_SHIFT = 24, COLOR_RED_SHIFT = 16, COLOR_GREEN_SHIFT = 8, COLOR_BLUE_SHIFT = 0;

}  // namespace sim::engine
