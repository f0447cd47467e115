// The texture state a context keeps for the pipeline and the board: the
// texture environment, the four texture-generation blocks, the working copy
// of each target's parameters and the description of level 0 of the 1-D and
// 2-D targets; and the bodies of glTexEnv, glTexParameter and glTexGen,
// which store that state and raise the change bits that make the next glBegin
// program the board's texture registers. The texture objects and images
// themselves live in texture_objects.h; a bind exchanges the working copy of
// its target with the bound texture's record.
#pragma once
#include <cstdint>

#include "GL/gl.h"
#include "oglnt/enable_state.h"
#include "win32/win32_types.h"

struct GLContext;

// The four texture-generation enables of texGenEnables together.
constexpr uint32_t TEXGEN_ENABLES = TEXGEN_ENABLE_S | TEXGEN_ENABLE_T | TEXGEN_ENABLE_R | TEXGEN_ENABLE_Q;

// Texture targets by index.
enum TextureTargetIndex : int {
  TEXTURE_TARGET_1D = 0,
  TEXTURE_TARGET_2D = 1,
  TEXTURE_TARGET_PROXY_1D = 2,
  TEXTURE_TARGET_PROXY_2D = 3,
  TEXTURE_TARGET_COUNT = 4,
  TEXTURE_TARGETS_REAL = 2,  // the 1-D and 2-D targets, which have a level-0 description
};

// The board's filter codes (the positions of the texture-mode word).
constexpr ULONG TEX_MAG_CODE_NEAREST = 0;
constexpr ULONG TEX_MAG_CODE_LINEAR = 0x80000;
constexpr ULONG TEX_MIN_CODE_NEAREST = 0;
constexpr ULONG TEX_MIN_CODE_LINEAR = 0x400000;
constexpr ULONG TEX_MIN_CODE_NEAREST_MIPMAP_NEAREST = 0x100000;
constexpr ULONG TEX_MIN_CODE_LINEAR_MIPMAP_NEAREST = 0x500000;
constexpr ULONG TEX_MIN_CODE_NEAREST_MIPMAP_LINEAR = 0x200000;
constexpr ULONG TEX_MIN_CODE_LINEAR_MIPMAP_LINEAR = 0x600000;

// The private environment parameter: accepted by glTexEnv, changed by nothing.
constexpr GLenum TEXTURE_ENV_PRIVATE_PARAMETER = 108000;
constexpr ULONG TEXTURE_ENV_PRIVATE_DEFAULT = 108001;

// The texture environment, in this order.
struct TextureEnvironment {
  GLenum mode;         // GL_MODULATE, GL_DECAL, GL_BLEND or GL_REPLACE
  ULONG privateValue;  // the private parameter's value
  GLfloat color[4];    // red, green, blue, alpha as given, not clamped
};

// One coordinate's texture generation (s, t, r, q), 17 words.
struct TexGenBlock {
  GLenum mode;                // GL_EYE_LINEAR, GL_OBJECT_LINEAR or GL_SPHERE_MAP
  GLfloat eyePlane[4];        // as given to GL_EYE_PLANE
  GLfloat eyePlaneEye[4];     // the given plane times the inverse of the model-view current then
  GLfloat objectPlane[4];     // as given to GL_OBJECT_PLANE
  GLfloat eyePlaneObject[4];  // the eye-coordinate plane times the current model-view
};
static_assert(sizeof(TexGenBlock) == 17 * 4);
enum TexCoordIndex : int { TEX_COORD_S = 0, TEX_COORD_T = 1, TEX_COORD_R = 2, TEX_COORD_Q = 3, TEX_COORDS = 4 };

// The context's working copy of one target's parameters, 13 words.
struct TexParamCopy {
  GLenum wrapS, wrapT;  // GL_CLAMP or GL_REPEAT
  GLenum minFilter, magFilter;
  ULONG minCode, magCode;  // the board's filter codes
  GLfloat borderColor[4];  // red, green, blue, alpha, clamped to [0, 1]
  ULONG borderColorWord;   // alpha in bits 24-31, red 16-23, green 8-15, blue 0-7
  GLuint name;
  GLfloat priority;
};
static_assert(sizeof(TexParamCopy) == 13 * 4);

// The description of level 0 of a target, six words.
struct TexLevel0Description {
  LONG level;  // always 0
  LONG components;
  GLenum internalFormat;
  LONG log2Width;
  LONG log2Height;  // 0 for the 1-D target
  LONG border;
};
static_assert(sizeof(TexLevel0Description) == 6 * 4);

struct TextureRecord;
struct TextureObject;

struct TexContextState {
  TexParamCopy params[TEXTURE_TARGET_COUNT];
  TexLevel0Description level0[TEXTURE_TARGETS_REAL];
  // The texture objects (texture_objects.h), per target index: the record and
  // the object bound to each target, and the context's own default objects,
  // all three tables of TEXTURE_TARGET_COUNT entries made when the context is.
  TextureRecord** currentRecords;
  TextureObject** boundObjects;
  TextureObject* defaultObjects;
};

// The defaults of a new context: environment GL_MODULATE, generation
// GL_EYE_LINEAR with the default planes, every target's parameters at their
// defaults and no level 0.
void __glInitTextureEnvironment(GLContext* gc);
// The parameters of a new texture: wraps GL_REPEAT, filters
// GL_NEAREST_MIPMAP_LINEAR and GL_LINEAR with their board codes, border
// colour 0, name 0, priority 1.0.
void __glInitTexParamDefaults(TexParamCopy* params);

// The parameter copy of GL_TEXTURE_1D or GL_TEXTURE_2D; null for any other
// target.
TexParamCopy* __glLookUpTextureParams(GLContext* gc, GLenum target);

// The pending texture enables settled, as every texture state setter does
// before it decides on its change bits: true when texturing is then on.
bool __glSettleTextureEnables(GLContext* gc);

// Level 0 of the 1-D or 2-D target described anew (the hooks the texture
// image commands call): the description is stored when it differs, and with
// texturing on a change raises the texture state bit.
void __CW_TexImage1DTS(GLContext* gc, GLenum target, LONG level, LONG components, GLenum internalFormat, LONG log2Width,
                       LONG border);
void __CW_TexImage2DTS(GLContext* gc, GLenum target, LONG level, LONG components, GLenum internalFormat, LONG log2Width,
                       LONG log2Height, LONG border);
