// glEnable, glDisable and glIsEnabled. The capabilities are one table
// (enable_capabilities.def); a capability lives in its byte of GLEnableState,
// in a contextFlags bit the pipeline copies at the next glBegin, or in a word
// of its own (clip-plane enable words, texGenEnables), and the board's own
// enables are set at once through the frame-buffer object.
#pragma once
#include <cstdint>

#include "GL/gl.h"
#include "oglnt/context_flags.h"

struct GLContext;

// Change bits of the capabilities that raise several at once.
constexpr uint32_t CHANGE_NONE = 0;
constexpr uint32_t CHANGE_LIGHTING_ON = CHANGE_FACING | CHANGE_MODELVIEW | CHANGE_LIGHTING;    // 0x91
constexpr uint32_t CHANGE_FOG_ENABLE = CHANGE_FOG | CHANGE_SUBMIT;                             // 0x1100
constexpr uint32_t CHANGE_POLYGON_STIPPLE_ENABLE = CHANGE_BOARD_STATE | CHANGE_POINT_LINE;     // 0x4800
constexpr uint32_t CHANGE_TEXTURE_GEN_ENABLE = CHANGE_TEXTURE_PARAMS | CHANGE_TEXTURE_MATRIX;  // 0x220
// Raised at the glBegin at which a texture-target enable changes texturingActive.
constexpr uint32_t CHANGE_TEXTURE_TARGET = CHANGE_TEXTURE_CURRENT | CHANGE_TEXTURE_ENABLE | CHANGE_SUBMIT |
                                           CHANGE_TEXTURE_PARAMS | CHANGE_LIGHTING | CHANGE_TEXTURE_MATRIX;  // 0x1032A0

// texGenEnables.
constexpr uint32_t TEXGEN_ENABLE_Q = 0x04;
constexpr uint32_t TEXGEN_ENABLE_R = 0x08;
constexpr uint32_t TEXGEN_ENABLE_S = 0x10;
constexpr uint32_t TEXGEN_ENABLE_T = 0x20;
constexpr uint32_t TEXGEN_FEEDBACK_TEXTURE = 0x4000000;  // the feedback type carries texture coordinates

// enabledArrayMask: the client arrays.
constexpr uint32_t ARRAY_ENABLE_EDGE_FLAG = 0x01;
constexpr uint32_t ARRAY_ENABLE_TEXTURE_COORD = 0x02;
constexpr uint32_t ARRAY_ENABLE_COLOR = 0x04;
constexpr uint32_t ARRAY_ENABLE_INDEX = 0x08;
constexpr uint32_t ARRAY_ENABLE_NORMAL = 0x10;
constexpr uint32_t ARRAY_ENABLE_VERTEX = 0x20;

// What a capability's row does beside its byte, flag, change bits and item.
enum class EnableKind : uint8_t {
  PLAIN,
  STENCIL,
  BLEND,
  COLOR_MATERIAL,
  INDEX_LOGIC_OP,
  CLIP_PLANE,
  TEX_GEN,
  TEXTURE_TARGET,
};

// One row of the table, for tests and tools.
struct EnableCapabilityInfo {
  GLenum capability;
  const char* name;  // "GL_DEPTH_TEST"
  EnableKind kind;
  bool skipUnchanged;
  bool hasByte;
  bool hasBoardSetter;
  uint32_t enableChange;
  uint32_t disableChange;
  int item;
};
extern const EnableCapabilityInfo kEnableCapabilities[];
extern const int kEnableCapabilityCount;

// The bodies (both immediate dispatch tables hold them).
void __glimcw_EnableTS(GLContext* gc, GLenum cap);
void __glimcw_DisableTS(GLContext* gc, GLenum cap);
GLboolean __glimcw_IsEnabledTS(GLContext* gc, GLenum cap);

// The board layer's enable and disable hooks (DeviceProcs): the render
// conditions of the capabilities the board cannot always draw.
void kelfhw_enable(GLContext* gc, GLenum cap);
void kelfhw_disable(GLContext* gc, GLenum cap);

// Sets the bytes that mirror flag bits from the bits and rebuilds
// clipPlaneMask from the clip-plane enable words (glIsEnabled and
// glPushAttrib read the bytes).
void __glRefreshEnableBytes(GLContext* gc);
