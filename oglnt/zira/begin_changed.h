// Validation at glBegin: what the changed state asks for is rebuilt, the
// stage routines and the hardware vertex format are chosen, the board's
// registers brought up to date, and the context's state copied into the pipe
// state of every geometry thread.
#pragma once
#include "win32/win32_types.h"

struct GLContext;

// Copy groups of the context's pipeCopyGroups word.
constexpr ULONG PIPE_COPY_MATRICES = 0x1;  // matrices and bounds
constexpr ULONG PIPE_COPY_LIGHTS = 0x2;
constexpr ULONG PIPE_COPY_TEXTURE = 0x4;
constexpr ULONG PIPE_COPY_CLIP_PLANES = 0x8;

// Change bits of which any asks for the matrices (and the texture state).
constexpr ULONG CHANGE_MATRICES = 0x801F;
// Change bits of which any asks for the fog set-up.
constexpr ULONG CHANGE_FOG_SETUP = 0x10C;
// Change bits of which any asks for the lighting set-up.
constexpr ULONG CHANGE_LIGHTING_SETUP = 0x90;
// Change bits of which any asks for the texture state set-up.
constexpr ULONG CHANGE_TEXTURE_SETUP = 0x100200;
// Change bits of which any keeps the texture LOD state from the shortcut.
constexpr ULONG CHANGE_KT_STATE = 0x1E;
// Change bits of which any asks for the transform routines.
constexpr ULONG CHANGE_ZIRA_CORE = 0x24219F;

// The primitive class of each mode: the polygon mode it stands for.
unsigned primitiveClass(ULONG mode);

// The hardware vertex format of the context's state.
struct VertexFormatChoice {
  ULONG packetWords;
  ULONG dataWords;
};
VertexFormatChoice chooseVertexFormat(const GLContext* gc);
