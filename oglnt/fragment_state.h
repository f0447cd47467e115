// The per-fragment and buffer state: alpha, blend, depth and stencil tests,
// logic op, write masks, clear values, the draw and read buffers, the scissor
// box and the polygon stipple. Each command validates, stores the GL value,
// hands the board's encoding to the frame-buffer object at once and raises
// the change bit that makes the next glBegin load the board's registers.
#pragma once
#include <cstdint>
#include <optional>

#include "GL/gl.h"
#include "win32/win32_types.h"

struct GLContext;

// The board's four stencil planes.
constexpr ULONG BOARD_STENCIL_MASK = 0xF;

// Board encodings of the comparison functions GL_NEVER to GL_ALWAYS (null
// for any other value).
std::optional<ULONG> boardAlphaFunc(GLenum func);
// reversed: the depth range runs from far to near while the board's range
// keeps its direction (mirrored depth mode).
std::optional<ULONG> boardDepthFunc(GLenum func, bool reversed);
std::optional<ULONG> boardStencilFunc(GLenum func);
// The index of a stencil operation (GL_ZERO, GL_KEEP, GL_INVERT, GL_REPLACE,
// GL_INCR, GL_DECR); the board's fail, depth-fail and depth-pass codes are it
// shifted into their fields.
std::optional<ULONG> boardStencilOpIndex(GLenum op);
constexpr int STENCIL_FAIL_SHIFT = 28;
constexpr int STENCIL_DEPTH_FAIL_SHIFT = 24;
constexpr int STENCIL_DEPTH_PASS_SHIFT = 20;
// The raster-op word of a logic op: its index in every byte.
std::optional<ULONG> boardLogicOp(GLenum op);
// Blend factor codes of the board's source and destination registers (null
// for a factor GL does not allow on that side).
std::optional<ULONG> boardSrcBlend(GLenum factor);
std::optional<ULONG> boardDstBlend(GLenum factor);
// The factor's row or column of BlendFuncHWTable.
int MapBlendingModeToTableIndex(GLenum factor);
// Whether the board blends the pair (BlendFuncHWTable).
bool boardBlendsPair(GLenum source, GLenum destination);
// The update location glDrawBuffer aims the board at; null for the
// auxiliary buffers and any value the board has no location for.
std::optional<ULONG> boardDrawBufferLocation(GLenum mode, bool doubleBuffered);

// The bodies (both immediate dispatch tables hold them).
void __glim_AlphaFuncTS(GLContext* gc, GLenum func, GLclampf ref);
void __glim_BlendFuncTS(GLContext* gc, GLenum sfactor, GLenum dfactor);
void __glim_ClearColorTS(GLContext* gc, GLclampf r, GLclampf g, GLclampf b, GLclampf a);
void __glim_ClearDepthTS(GLContext* gc, GLclampd depth);
void __glim_ClearIndexTS(GLContext* gc, GLfloat c);
void __glim_ClearStencilTS(GLContext* gc, GLint s);
void __glim_ClearAccumTS(GLContext* gc, GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void __glim_IndexMaskTS(GLContext* gc, GLuint mask);
void __glimcw_ColorMaskTS(GLContext* gc, GLboolean r, GLboolean g, GLboolean b, GLboolean a);
void __glimcw_DepthMaskTS(GLContext* gc, GLboolean flag);
void __glim_DepthFuncTS(GLContext* gc, GLenum func);
void __glim_LogicOpTS(GLContext* gc, GLenum op);
void __glim_StencilFuncTS(GLContext* gc, GLenum func, GLint ref, GLuint mask);
void __glim_StencilMaskTS(GLContext* gc, GLuint mask);
void __glim_StencilOpTS(GLContext* gc, GLenum fail, GLenum zfail, GLenum zpass);
void __glim_ReadBufferTS(GLContext* gc, GLenum mode);
// The board part: validates, re-aims the board, then the GL part.
void __glimcw_DrawBufferTS(GLContext* gc, GLenum mode);
// The GL part: stores a mode the board part has validated.
void __glim_DrawBufferTS(GLContext* gc, GLenum mode);
void __glim_PolygonStippleTS(GLContext* gc, const GLubyte* mask);
// The same with a pattern already in the tight 32 rows of 4 bytes (a
// display list's copy): no unpack mode applies.
void __glPolygonStippleTightTS(GLContext* gc, const GLubyte* tight);
void __glimcw_ScissorTS(GLContext* gc, GLint x, GLint y, GLsizei width, GLsizei height);

// The board layer's blend check (DeviceProcs): the software path for a pair
// the board cannot blend, and the board's blend factors.
void kelfhw_set_blend(GLContext* gc);
// Sets RENDER_COND_STENCIL while the stencil test is enabled.
void kelfhw_set_stencil(GLContext* gc);
