// The validation-time half of texturing: the board's texel-format word of an
// internal format, the classification of the texture matrix and coordinate
// generation for the texture-coordinate stage, the board's texture registers
// from the current texture's level 0, parameters and environment, the direct
// mip selection, and the eye-linear planes kept ready for the pipeline.
#pragma once
#include "GL/gl.h"
#include "oglnt/kel/k1a/texel_format.h"
#include "win32/win32_types.h"

struct GLContext;
struct PipeState;
struct TexGenBlock;

// Stores the texel-format word of a GL internal format into *word; leaves
// *word as the caller set it for a format the board does not keep.
void warpfSetTexelFormat(GLContext* gc, GLenum internalFormat, TexelFormatWord* word);

// The validation steps, in the order validation calls them.
void warpfSetupTextureMatrix(GLContext* gc);
void warpfSetupTextureState(GLContext* gc);
void warpfSetupKtState(GLContext* gc);
// The texture-replace shortcut of the core set-up: set when the texture's
// colour replaces the fragment's whatever its own colour.
void warpfSetupTextureReplace(GLContext* gc);
// The texture group of the copy into one pipe state: the texture matrix,
// the generation enables and blocks, and the level-0 sizes.
void warpfCopyTextureToPipe(GLContext* gc, PipeState* pipe);

// The board's blend code of a texture environment mode.
constexpr ULONG TEX_BLEND_MODULATE = 0x8000;
constexpr ULONG TEX_BLEND_DECAL = 0;
constexpr ULONG TEX_BLEND_BLEND = 0x10000;
constexpr ULONG TEX_BLEND_REPLACE = 0x18000;
ULONG boardTextureBlend(GLenum envMode);
// Other texture-mode positions the set-up sends.
constexpr ULONG TEX_DIMENSION_2D = 0x40000;
constexpr ULONG TEX_DIMENSION_1D = 0;
constexpr ULONG TEX_U_WRAP_CLAMP = 0x8;
constexpr ULONG TEX_V_WRAP_CLAMP = 0x4;
constexpr ULONG TEX_WRAP_REPEAT = 0;
constexpr ULONG TEX_BORDER_TYPE_NONE = 0;
constexpr ULONG TEX_BORDER_TYPE_BORDERED = 0x1;  // level 0 has a border
constexpr ULONG TEX_SIZE_1D_V = 1;               // the V size code of a 1-D texture

// The eye plane of a block in eye coordinates: the given plane times the
// inverse of the current model-view.
void warpfCalculateEyeParams(GLContext* gc, TexGenBlock* block);
// The eye-coordinate plane carried to object coordinates by the current
// model-view.
void warpfCalculateModelParams(GLContext* gc, TexGenBlock* block);
// After a model-view change: the object-space eye planes of every enabled
// eye-linear coordinate.
void warpfUpdateEyeLinearPlanes(GLContext* gc);
