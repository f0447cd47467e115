/*
 * Turns the context's texture state into pipeline flags, generation routine slots, board register
 * settings and the copies a PipeState works from. warpfSetupTextureMatrix decides how coordinates
 * are produced, while warpfSetupTextureState and warpfSetupKtState program the frame buffer object
 * when there is one. Eye planes pass through two stages, first to eye space and then to object
 * space. The second stage must be up to date before warpfCopyTextureToPipe runs, because the pipe
 * receives the planes by value.
 */
#include "oglnt/zira/texture_setup.h"

#include <cstring>

#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"
#include "oglnt/transform_state.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/pipeline_routines.h"
#include "oglnt/zira/texture_coordinate_stage.h"

namespace {

// The internal formats the board keeps, and the texel format of each.
struct TexelFormatRow {
  GLenum internalFormat;
  TexelFormatWord word;
};
// Searched from the top by exact match. The bare numbers 1 to 4 are OpenGL's older component
// counts, which are accepted as internal formats too.
constexpr TexelFormatRow kTexelFormats[] = {
    {1, TEXEL_L8},
    {GL_LUMINANCE, TEXEL_L8},
    {GL_LUMINANCE4, TEXEL_L8},
    {GL_LUMINANCE8, TEXEL_L8},
    {GL_LUMINANCE12, TEXEL_L8},
    {GL_LUMINANCE16, TEXEL_L8},
    {GL_ALPHA, TEXEL_A8},
    {GL_ALPHA4, TEXEL_A8},
    {GL_ALPHA8, TEXEL_A8},
    {GL_ALPHA12, TEXEL_A8},
    {GL_ALPHA16, TEXEL_A8},
    {GL_INTENSITY, TEXEL_I8},
    {GL_INTENSITY4, TEXEL_I8},
    {GL_INTENSITY8, TEXEL_I8},
    {GL_INTENSITY12, TEXEL_I8},
    {GL_INTENSITY16, TEXEL_I8},
    {2, TEXEL_LA88},
    {GL_LUMINANCE_ALPHA, TEXEL_LA88},
    {GL_LUMINANCE4_ALPHA4, TEXEL_LA88},
    {GL_LUMINANCE6_ALPHA2, TEXEL_LA88},
    {GL_LUMINANCE8_ALPHA8, TEXEL_LA88},
    {GL_LUMINANCE12_ALPHA4, TEXEL_LA88},
    {GL_LUMINANCE12_ALPHA12, TEXEL_LA88},
    {GL_LUMINANCE16_ALPHA16, TEXEL_LA88},
    {3, TEXEL_RGB565},
    {GL_RGB, TEXEL_RGB565},
    {GL_R3_G3_B2, TEXEL_RGB565},
    {GL_RGB4, TEXEL_RGB565},
    {GL_RGB5, TEXEL_RGB565},
    {GL_BGR_EXT, TEXEL_RGB565},
    {4, TEXEL_ARGB4444},
    {GL_RGBA, TEXEL_ARGB4444},
    {GL_RGBA2, TEXEL_ARGB4444},
    {GL_RGBA4, TEXEL_ARGB4444},
    {GL_BGRA_EXT, TEXEL_ARGB4444},
    {GL_RGB8, TEXEL_XRGB8888},
    {GL_RGB10, TEXEL_XRGB8888},
    {GL_RGB12, TEXEL_XRGB8888},
    {GL_RGB16, TEXEL_XRGB8888},
    {GL_RGB5_A1, TEXEL_ARGB8888},
    {GL_RGBA8, TEXEL_ARGB8888},
    {GL_RGB10_A2, TEXEL_ARGB8888},
    {GL_RGBA12, TEXEL_ARGB8888},
    {GL_RGBA16, TEXEL_ARGB8888},
};

// The plain component counts, which a board that keeps 32-bit texels
// stores in 32 bits.
constexpr GLenum COMPONENTS_RGB = 3, COMPONENTS_RGBA = 4;

// The word of a level whose internal format the board does not keep: that of
// the level's component count.
constexpr TexelFormatWord kDefaultByComponents[5] = {TEXEL_ARGB4444, TEXEL_L8, TEXEL_LA88, TEXEL_RGB565,
                                                     TEXEL_ARGB4444};

constexpr ULONG MODE_POINTS = 0;

void setFlagTo(GLContext* gc, ContextFlag f, bool on) { on ? setFlag(gc, f) : clearFlag(gc, f); }

const float* topMatrix(const GLContext* gc, int stack) {
  // A stack without a top matrix gives null, which callers treat as the identity or as no
  // transformation.
  const MatrixRecord* top = gc->matrixStacks[stack].top;
  return top != nullptr ? top->matrix : nullptr;
}

// The comparison is exact, so a matrix that differs from the identity only by rounding still takes
// the full matrix path.
bool isIdentity(const float* m) {
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row)
      if (m[4 * column + row] != (row == column ? 1.0f : 0.0f)) return false;
  return true;
}

// Two-dimensional texturing: GL_TEXTURE_2D enabled, or a feedback type that
// returns texture coordinates.
bool twoDimensional(const GLContext* gc) {
  return testFlag(gc, CF_TEXTURE_2D) || (gc->texGenEnables & TEXGEN_FEEDBACK_TEXTURE) != 0;
}

constexpr uint32_t kTexGenEnableBit[TEX_COORDS] = {TEXGEN_ENABLE_S, TEXGEN_ENABLE_T, TEXGEN_ENABLE_R, TEXGEN_ENABLE_Q};

TexelFormatWord levelFormat(GLContext* gc, const TexLevel0Description& level0) {
  const LONG c = level0.components;
  // The fallback by component count goes in first, since warpfSetTexelFormat leaves the word alone
  // for a format it does not find. A count outside 0 to 4 uses entry 0, TEXEL_ARGB4444.
  TexelFormatWord word = kDefaultByComponents[c >= 0 && c <= 4 ? c : 0];
  warpfSetTexelFormat(gc, level0.internalFormat, &word);
  return word;
}

// Multiplies the row vector p by a matrix stored by columns, which is how a plane equation is
// transformed. The output must not overlap p, because every pass reads all of p again.
void multiplyRowByMatrix(const float* p, const float* m, float* out) {
  for (int j = 0; j < 4; ++j)
    out[j] = p[0] * m[4 * j] + p[1] * m[4 * j + 1] + p[2] * m[4 * j + 2] + p[3] * m[4 * j + 3];
}

}  // namespace

void warpfSetTexelFormat(GLContext* gc, GLenum internalFormat, TexelFormatWord* word) {
  // Must come before the table, whose rows for 3 and 4 give the 16-bit formats. Only the bare
  // counts are changed; GL_RGB and GL_RGBA still go through the table.
  if (testFlag(gc, CF_TEXELS_32)) {
    if (internalFormat == COMPONENTS_RGB) {
      *word = TEXEL_XRGB8888;
      return;
    }
    if (internalFormat == COMPONENTS_RGBA) {
      *word = TEXEL_ARGB8888;
      return;
    }
  }
  for (const TexelFormatRow& row : kTexelFormats)
    if (row.internalFormat == internalFormat) {
      *word = row.word;
      return;
    }
}

ULONG boardTextureBlend(GLenum envMode) {
  switch (envMode) {
    case GL_MODULATE: return TEX_BLEND_MODULATE;
    case GL_DECAL: return TEX_BLEND_DECAL;
    case GL_BLEND: return TEX_BLEND_BLEND;
    default: return TEX_BLEND_REPLACE;
  }
}

void warpfSetupTextureMatrix(GLContext* gc) {
  // The sphere flags are only ever set in the loop below, so they have to be cleared first or an
  // earlier mode would linger.
  clearFlag(gc, CF_TEXTURE_MATRIX_IDENTITY);
  clearFlag(gc, CF_TEXGEN_SPHERE_S);
  clearFlag(gc, CF_TEXGEN_SPHERE_T);
  const float* m = topMatrix(gc, MATRIX_STACK_TEXTURE);
  const bool identity = m == nullptr || isIdentity(m);
  setFlagTo(gc, CF_TEXTURE_MATRIX_IDENTITY, identity);
  const uint32_t enables = gc->texGenEnables;
  if ((enables & TEXGEN_ENABLES) == 0) {
    clearFlag(gc, CF_TEXGEN_ANY);
    clearFlag(gc, CF_TEXGEN_GENERAL);
    clearFlag(gc, CF_TEXGEN_ST_DIRECT);
  } else {
    setFlag(gc, CF_TEXGEN_ANY);
    // Worked out before the loop because the slot of t depends on the mode of s: one sphere-map
    // call for s fills both coordinates.
    const bool sSphere = (enables & TEXGEN_ENABLE_S) && gc->texture.gen[TEX_COORD_S].mode == GL_SPHERE_MAP;
    for (int c = 0; c < TEX_COORDS; ++c) {
      // A disabled coordinate keeps whatever routine its slot held. The texture stage checks the
      // enable bits before calling a slot, so the old one is not run.
      if (!(enables & kTexGenEnableBit[c])) continue;
      TexGenRoutine& slot = gc->stageRoutines.textureGeneration[c];
      switch (gc->texture.gen[c].mode) {
        case GL_EYE_LINEAR: slot = &warpfTexGenEye; break;
        case GL_OBJECT_LINEAR: slot = &warpfTexGenObject; break;
        case GL_SPHERE_MAP:
          slot = c != TEX_COORD_S && sSphere ? &warpfTexGenSphereMapTAlreadyDone : &warpfTexGenSphereMapSAndOrT;
          // These flags tell the shared sphere-map routine which of the two outputs it may write.
          if (c == TEX_COORD_S) setFlag(gc, CF_TEXGEN_SPHERE_S);
          if (c == TEX_COORD_T) setFlag(gc, CF_TEXGEN_SPHERE_T);
          break;
        default: break;
      }
    }
    // Direct output needs both s and t generated and nothing left to do afterwards. With s alone
    // enabled, for example, t still has to come from the application, so the general path gathers
    // all four coordinates first.
    const uint32_t st = TEXGEN_ENABLE_S | TEXGEN_ENABLE_T, rq = TEXGEN_ENABLE_R | TEXGEN_ENABLE_Q;
    // Feedback reports the generated coordinates themselves: they stay in
    // the generation planes instead of going straight to the board's U, V.
    if ((enables & st) == st && identity && !(enables & rq) && !testFlag(gc, CF_FEEDBACK)) {
      clearFlag(gc, CF_TEXGEN_GENERAL);
      setFlag(gc, CF_TEXGEN_ST_DIRECT);
    } else {
      setFlag(gc, CF_TEXGEN_GENERAL);
      clearFlag(gc, CF_TEXGEN_ST_DIRECT);
    }
  }
  setFlagTo(gc, CF_TEXTURE_2D_APPLIES, twoDimensional(gc));
}

void warpfSetupTextureState(GLContext* gc) {
  FrameBufferObject* fb = gc->frameBuffer;
  // The texture-replace shortcut depends on the environment and the texel
  // format, which change without asking for the core set-up: it is derived
  // again here, where their changes arrive.
  clearFlag(gc, CF_TEXTURE_REPLACE_SHORTCUT);
  if (!testFlag(gc, CF_TEXTURING_ACTIVE)) {
    if (fb != nullptr) KelSetTexEnable(fb, 0);
    return;
  }
  // Has to follow the clearing above, because this call can set the shortcut flag but does not
  // clear it.
  warpfSetupTextureReplace(gc);
  const bool twoD = twoDimensional(gc);
  const int target = twoD ? TEXTURE_TARGET_2D : TEXTURE_TARGET_1D;
  const TexLevel0Description& level0 = gc->textureTargets.level0[target];
  const TexParamCopy& params = gc->textureTargets.params[target];
  // The level-of-detail bit belongs to the pipeline and is decided even
  // without a board object.
  setFlagTo(gc, CF_TEXTURE_VERTEX_NODES, gc->validatedMode != MODE_POINTS && params.minFilter != params.magFilter);
  if (fb == nullptr) return;
  // An unusable texture turns the unit off, but the rest of the state is still programmed.
  KelSetTexEnable(fb, testFlag(gc, CF_TEXTURE_UNUSABLE) ? 0 : 1);
  const ULONG borderType = level0.border != 0 ? TEX_BORDER_TYPE_BORDERED : TEX_BORDER_TYPE_NONE;
  if (twoD) {
    KelSetTexDimension(fb, TEX_DIMENSION_2D);
    KelSetTexBorderType(fb, borderType);
    KelSetTexSize(fb, static_cast<ULONG>(level0.log2Width), static_cast<ULONG>(level0.log2Height), 0);
  } else {
    KelSetTexDimension(fb, TEX_DIMENSION_1D);
    KelSetTexBorderType(fb, borderType);
    // The height argument is the constant TEX_SIZE_1D_V, since a one-dimensional level has no
    // height of its own to pass.
    KelSetTexSize(fb, static_cast<ULONG>(level0.log2Width), TEX_SIZE_1D_V, 0);
  }
  KelSetTexFormat(fb, levelFormat(gc, level0));
  KelSetTexBlend(fb, boardTextureBlend(gc->texture.env.mode));
  // Anything other than GL_CLAMP is programmed as repeat.
  KelSetTexUWrap(fb, params.wrapS == GL_CLAMP ? TEX_U_WRAP_CLAMP : TEX_WRAP_REPEAT);
  KelSetTexVWrap(fb, params.wrapT == GL_CLAMP ? TEX_V_WRAP_CLAMP : TEX_WRAP_REPEAT);
  KelSetTexMag(fb, params.magCode);
  KelSetTexMin(fb, params.minCode);
  const float* env = gc->texture.env.color;
  // The board call takes alpha first, while OpenGL keeps the colour as red, green, blue, alpha;
  // hence index 3 leads. The border colour below is passed in the same order.
  KelSetTexEnvColor(fb, env[3], env[0], env[1], env[2]);
  const float* border = params.borderColor;
  KelSetTexBorderColor(fb, border[3], border[0], border[1], border[2]);
}

void warpfSetupKtState(GLContext* gc) {
  FrameBufferObject* fb = gc->frameBuffer;
  if (fb != nullptr)
    KelSetTexDirectMipSel(fb, gc->validatedMode != MODE_POINTS && !testFlag(gc, CF_PERSPECTIVE_DEPTH) ? 1 : 0);
  // Raised even without a frame buffer object, so the change is not lost.
  gc->changeFlags |= CHANGE_BOARD_STATE;
}

void warpfSetupTextureReplace(GLContext* gc) {
  const int target = testFlag(gc, CF_TEXTURE_2D) ? TEXTURE_TARGET_2D : TEXTURE_TARGET_1D;
  const TexelFormatWord word = levelFormat(gc, gc->textureTargets.level0[target]);
  const GLenum mode = gc->texture.env.mode;
  // GL_DECAL blends by texture alpha, so with a format that has no alpha it yields the plain
  // texture colour, the same as GL_REPLACE. With TEXEL_ARGB4444 the alpha matters and the flag
  // stays off.
  if (mode == GL_REPLACE || (mode == GL_DECAL && (word == TEXEL_RGB565 || word == TEXEL_XRGB8888)))
    setFlag(gc, CF_TEXTURE_REPLACE_SHORTCUT);
}

void warpfCopyTextureToPipe(GLContext* gc, PipeState* pipe) {
  const float* m = topMatrix(gc, MATRIX_STACK_TEXTURE);
  if (m != nullptr) std::memcpy(pipe->textureMatrix, m, sizeof pipe->textureMatrix);
  pipe->texGenEnables = gc->texGenEnables;
  for (int c = 0; c < TEX_COORDS; ++c) {
    const TexGenBlock& from = gc->texture.gen[c];
    PipeTexGenBlock& to = pipe->texGen[c];
    to.mode = from.mode;
    std::memcpy(to.objectPlane, from.objectPlane, sizeof to.objectPlane);
    std::memcpy(to.eyePlane, from.eyePlane, sizeof to.eyePlane);
    std::memcpy(to.eyePlaneEye, from.eyePlaneEye, sizeof to.eyePlaneEye);
    std::memcpy(to.eyePlaneObject, from.eyePlaneObject, sizeof to.eyePlaneObject);
  }
  // The sizes must come from the target that is actually drawn with, as the orthographic level
  // computation scales U and V by them.
  const TexLevel0Description& level0 =
      gc->textureTargets.level0[twoDimensional(gc) ? TEXTURE_TARGET_2D : TEXTURE_TARGET_1D];
  pipe->textureLog2Width = level0.log2Width;
  pipe->textureLog2Height = level0.log2Height;
}

// Multiplies the given plane by the inverse of the modelview matrix current at the time of the
// call. The result is stored separately, so later modelview changes do not alter it.
void warpfCalculateEyeParams(GLContext* gc, TexGenBlock* block) {
  const float* m = topMatrix(gc, MATRIX_STACK_MODELVIEW);
  if (m == nullptr) {
    std::memcpy(block->eyePlaneEye, block->eyePlane, sizeof block->eyePlaneEye);
    return;
  }
  float inverse[16];
  warpfInvertMatrixAffine(gc, m, inverse);
  multiplyRowByMatrix(block->eyePlane, inverse, block->eyePlaneEye);
}

// Folds the current modelview matrix into the eye-space plane, so that it can be evaluated on
// object positions. With a translation of 5 along x, the plane (1, 0, 0, 0) becomes (1, 0, 0, 5),
// and object x = 2 yields the eye value 7. It reads eyePlaneEye, so warpfCalculateEyeParams must
// have run for this block.
void warpfCalculateModelParams(GLContext* gc, TexGenBlock* block) {
  const float* m = topMatrix(gc, MATRIX_STACK_MODELVIEW);
  if (m == nullptr) {
    std::memcpy(block->eyePlaneObject, block->eyePlaneEye, sizeof block->eyePlaneObject);
    return;
  }
  multiplyRowByMatrix(block->eyePlaneEye, m, block->eyePlaneObject);
}

void warpfUpdateEyeLinearPlanes(GLContext* gc) {
  // Repeats only the second stage, the one that depends on the present modelview matrix.
  // Coordinates that are disabled or use another mode are passed over, and their object-space
  // planes may be out of date.
  for (int c = 0; c < TEX_COORDS; ++c)
    if ((gc->texGenEnables & kTexGenEnableBit[c]) && gc->texture.gen[c].mode == GL_EYE_LINEAR)
      warpfCalculateModelParams(gc, &gc->texture.gen[c]);
}
