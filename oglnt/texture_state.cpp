// The texture environment, the texture parameters and the texture-coordinate
// generation: their defaults, the bodies of glTexEnv, glTexParameter and
// glTexGen in all their forms, and the level-0 hooks.
#include "oglnt/texture_state.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "oglnt/attribute_items.h"
#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/texture_objects.h"
#include "oglnt/zira/stage_slots.h"
#include "oglnt/zira/texture_coordinate_stage.h"
#include "oglnt/zira/texture_setup.h"
#include "oglnt/zira/validation_slots.h"

namespace {

// The texturing steps of validation and the texture-coordinate stage, in
// their slots from the start.
[[maybe_unused]] const bool sTextureSlotsFilled =
    (gValidationSlots.textureMatrix = &warpfSetupTextureMatrix, gValidationSlots.textureState = &warpfSetupTextureState,
     gValidationSlots.ktState = &warpfSetupKtState, gValidationSlots.textureReplace = &warpfSetupTextureReplace,
     gPipelineStageSlots.textureEngine = &warpfTextureEngine, true);

// A true result means the error is already recorded, and the caller must return at once without
// touching any state.
bool rejectedInsideBegin(GLContext* gc) {
  if (!testFlag(gc, CF_IN_BEGIN)) return false;
  __glSetError(gc, GL_INVALID_OPERATION);
  return true;
}

// A float that must be one of some enums: equal bit for bit to the enum's
// exact float.
bool floatIsEnum(GLfloat f, GLenum e) {
  // The enums compared here are small enough to be exact as floats: GL_REPEAT is 10497, so
  // 10497.0f matches while 10497.5f and a NaN do not.
  const GLfloat exact = static_cast<GLfloat>(e);
  return std::memcmp(&f, &exact, sizeof f) == 0;
}
// The same bit-for-bit test for glTexGendv; testing the double itself keeps a value that only
// rounds to the enum when narrowed to float from matching.
bool doubleIsEnum(GLdouble d, GLenum e) {
  const GLdouble exact = static_cast<GLdouble>(e);
  return std::memcmp(&d, &exact, sizeof d) == 0;
}

// A signed 32-bit colour component as a float: (2c + 1) / (2^32 - 1), rounded
// to single precision.
GLfloat intComponent(GLint c) {
  // 2^32 - 1. The sum is done in double, so 2c + 1 cannot overflow: 2147483647 gives 1.0,
  // -2147483648 gives -1.0, and 0 gives about 2.3e-10 rather than exactly 0.
  constexpr double kIntRange = 4294967295.0;
  return static_cast<GLfloat>((2.0 * c + 1.0) / kIntRange);
}

constexpr GLfloat kIntLimit = 2147483648.0f;  // 2^31: the floats that truncate to a 32-bit integer lie inside

// A colour component clamped to [0, 1] as it is specified; one that is no
// number counts as 0.
GLfloat clamp01(GLfloat c) { return !(c >= 0.0f) ? 0.0f : (c > 1.0f ? 1.0f : c); }

// Truncates instead of rounding: 0.5 gives 127.5 and so 127, and only 1.0 reaches 255. The
// component must be a number, which clamp01 has ensured for the border colour.
ULONG colorByte(GLfloat c) {
  const double v = std::trunc(255.0 * c);
  return v < 0.0 ? 0 : (v > 255.0 ? 255 : static_cast<ULONG>(v));
}
// Takes red, green, blue, alpha and packs alpha on top: {1, 0.5, 0, 1} becomes 0xFFFF7F00.
ULONG borderWord(const GLfloat* rgba) {
  return colorByte(rgba[3]) << 24 | colorByte(rgba[0]) << 16 | colorByte(rgba[1]) << 8 | colorByte(rgba[2]);
}

// The common ending of glTexEnv and glTexParameter; the item of the whole
// group is marked before the pick procedure runs.
void textureStateStored(GLContext* gc, bool changed, AttributeItem groupItem = ITEM_NONE) {
  // The settle call stands first in the condition so that it runs even when nothing changed;
  // otherwise pending enables would stay unmerged. A change made with texturing off does not raise
  // this bit.
  if (__glSettleTextureEnables(gc) && changed) gc->changeFlags |= CHANGE_TEXTURE_PARAMS;
  markAttributeItem(gc, groupItem);
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
}

bool envModeOf(GLenum e) { return e == GL_MODULATE || e == GL_DECAL || e == GL_BLEND || e == GL_REPLACE; }
// Writes the result only on a match, so the caller's value stays as it was when false is returned.
bool envModeOfFloat(GLfloat f, GLenum* out) {
  for (GLenum e : {GLenum{GL_MODULATE}, GLenum{GL_DECAL}, GLenum{GL_BLEND}, GLenum{GL_REPLACE}})
    if (floatIsEnum(f, e)) {
      *out = e;
      return true;
    }
  return false;
}

// glTexEnv's vector body, for float and integer values.
template <typename T>
void texEnv(GLContext* gc, GLenum target, GLenum pname, const T* params) {
  // Tells the two kinds of T apart at compile time: 0.5 cast to GLint is 0, cast to GLfloat it
  // stays nonzero.
  constexpr bool isFloat = static_cast<T>(0.5) != 0;
  if (rejectedInsideBegin(gc)) return;
  if (target != GL_TEXTURE_ENV) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  // From here a rejected name or value returns before anything is stored, marked or settled, so a
  // failed call leaves the environment as it was.
  TextureEnvironment& env = gc->texture.env;
  bool changed = false;
  switch (pname) {
    case GL_TEXTURE_ENV_MODE: {
      GLenum mode = 0;
      bool ok;
      if constexpr (isFloat) {
        ok = envModeOfFloat(params[0], &mode);
      } else {
        mode = static_cast<GLenum>(params[0]);
        ok = envModeOf(mode);
      }
      if (!ok) {
        __glSetError(gc, GL_INVALID_ENUM);
        return;
      }
      // Compare before storing: a repeated mode still marks its item but does not ask for the
      // texture parameters to be programmed again.
      changed = env.mode != mode;
      env.mode = mode;
      markAttributeItem(gc, ITEM_TEXTURE_ENV_MODE);
      break;
    }
    // Values are clamped before the comparison, so giving 2.0 twice stores 1.0 once and the second
    // call counts as no change. Negative integer components end as 0.
    case GL_TEXTURE_ENV_COLOR: {
      GLfloat c[4];
      for (int k = 0; k < 4; ++k) {
        if constexpr (isFloat)
          c[k] = clamp01(params[k]);
        else
          c[k] = clamp01(intComponent(params[k]));
      }
      // Once one component differs the result stays true. The clamp has already turned a NaN into
      // 0, which matters because a NaN would compare as different every time.
      for (int k = 0; k < 4; ++k) changed = changed || c[k] != env.color[k];
      if (changed) std::memcpy(env.color, c, sizeof c);
      markAttributeItem(gc, ITEM_TEXTURE_ENV_COLOR);
      break;
    }
    // The value is neither read nor stored, so changed stays false; the common ending still
    // settles the enables and runs the pick procedure.
    case TEXTURE_ENV_PRIVATE_PARAMETER: markAttributeItem(gc, ITEM_TEXTURE_ENV_MODE); break;
    default: __glSetError(gc, GL_INVALID_ENUM); return;
  }
  textureStateStored(gc, changed);
}

// Guards the one-value forms: they pass the address of a single parameter, and
// GL_TEXTURE_ENV_COLOR would make texEnv read four values from it.
bool scalarEnvName(GLContext* gc, GLenum pname) {
  if (pname == GL_TEXTURE_ENV_MODE || pname == TEXTURE_ENV_PRIVATE_PARAMETER) return true;
  __glSetError(gc, GL_INVALID_ENUM);
  return false;
}

// Pairs a GL filter with its board code, so one lookup both validates the filter and yields the
// code.
struct FilterCode {
  GLenum filter;
  ULONG code;
};
// Only two rows: the mipmap filters are valid for minification alone, and their absence here is
// what rejects them for magnification.
constexpr FilterCode kMagFilters[] = {{GL_NEAREST, TEX_MAG_CODE_NEAREST}, {GL_LINEAR, TEX_MAG_CODE_LINEAR}};
constexpr FilterCode kMinFilters[] = {
    {GL_NEAREST, TEX_MIN_CODE_NEAREST},
    {GL_LINEAR, TEX_MIN_CODE_LINEAR},
    {GL_NEAREST_MIPMAP_NEAREST, TEX_MIN_CODE_NEAREST_MIPMAP_NEAREST},
    {GL_LINEAR_MIPMAP_NEAREST, TEX_MIN_CODE_LINEAR_MIPMAP_NEAREST},
    {GL_NEAREST_MIPMAP_LINEAR, TEX_MIN_CODE_NEAREST_MIPMAP_LINEAR},
    {GL_LINEAR_MIPMAP_LINEAR, TEX_MIN_CODE_LINEAR_MIPMAP_LINEAR},
};
// The row returned lies in a constant table and stays valid; null means the filter is not allowed
// for that table. The table's length is deduced, so a new row needs no count.
template <size_t K>
const FilterCode* findFilter(const FilterCode (&table)[K], GLenum f) {
  for (const FilterCode& row : table)
    if (row.filter == f) return &row;
  return nullptr;
}

template <typename T>
void texParameter(GLContext* gc, GLenum target, GLenum pname, const T* params) {
  constexpr bool isFloat = static_cast<T>(0.5) != 0;
  if (rejectedInsideBegin(gc)) return;
  // The working copy takes every value; the bound texture's record takes the
  // wraps, the filters and the border colour at once, and the rest when the
  // bind leaves it.
  TexParamCopy* copy = __glLookUpTextureParams(gc, target);
  // Both lookups come before any store, so the copy and the record are either both updated or both
  // left alone.
  TextureRecord* record = __glLookUpTexture(gc, target);
  if (copy == nullptr || record == nullptr) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  // Change is judged against the working copy; the record is written whether or not the value
  // differs.
  bool changed = false;
  AttributeItem item = ITEM_NONE;
  switch (pname) {
    case GL_TEXTURE_BORDER_COLOR: {
      item = ITEM_TEXTURE_BORDER_COLOR;
      GLfloat c[4];
      for (int k = 0; k < 4; ++k) {
        if constexpr (isFloat)
          c[k] = params[k];
        else
          c[k] = intComponent(params[k]);
      }
      // The values as given are compared with the clamped ones kept, so an out-of-range 2.0 counts
      // as a change on each call although 1.0 is stored again.
      for (int k = 0; k < 4; ++k) changed = changed || c[k] != copy->borderColor[k];
      if (changed) {
        for (int k = 0; k < 4; ++k) copy->borderColor[k] = clamp01(c[k]);
        // The packed word is derived from the clamped colour and must be rebuilt whenever that
        // colour changes, or the two would disagree.
        copy->borderColorWord = borderWord(copy->borderColor);
      }
      std::memcpy(record->params.borderColor, copy->borderColor, sizeof copy->borderColor);
      break;
    }
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_MIN_FILTER: {
      // Filters given as floats are truncated; a float no integer holds names
      // no filter.
      GLenum f = 0;
      if constexpr (isFloat) {
        // The range test must precede the cast, since converting a float outside the integer range
        // is undefined. A NaN fails both comparisons, leaving f at 0, which is in neither table.
        // 9729.7 truncates to 9729, GL_LINEAR.
        if (params[0] > -kIntLimit && params[0] < kIntLimit) f = static_cast<GLenum>(static_cast<GLint>(params[0]));
      } else {
        f = static_cast<GLenum>(params[0]);
      }
      const bool mag = pname == GL_TEXTURE_MAG_FILTER;
      item = mag ? ITEM_TEXTURE_MAG_FILTER : ITEM_TEXTURE_MIN_FILTER;
      const FilterCode* row = mag ? findFilter(kMagFilters, f) : findFilter(kMinFilters, f);
      if (row == nullptr) {
        __glSetError(gc, GL_INVALID_ENUM);
        return;
      }
      GLenum& stored = mag ? copy->magFilter : copy->minFilter;
      ULONG& code = mag ? copy->magCode : copy->minCode;
      // The code is compared as well as the filter, so a copy whose code is out of step with its
      // filter is put right and reported as changed.
      changed = stored != row->filter || code != row->code;
      stored = row->filter;
      code = row->code;
      (mag ? record->params.magFilter : record->params.minFilter) = row->filter;
      break;
    }
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T: {
      // 0 stands for "no match", since neither wrap constant is 0. Float wraps must be exact,
      // unlike filters: 10497.5 is refused here, not truncated to GL_REPEAT.
      GLenum wrap = 0;
      if constexpr (isFloat) {
        if (floatIsEnum(params[0], GL_CLAMP)) wrap = GL_CLAMP;
        if (floatIsEnum(params[0], GL_REPEAT)) wrap = GL_REPEAT;
      } else if (params[0] == GL_CLAMP || params[0] == GL_REPEAT) {
        wrap = static_cast<GLenum>(params[0]);
      }
      if (wrap == 0) {
        __glSetError(gc, GL_INVALID_ENUM);
        return;
      }
      item = ITEM_TEXTURE_WRAP;
      GLenum& stored = pname == GL_TEXTURE_WRAP_S ? copy->wrapS : copy->wrapT;
      changed = stored != wrap;
      stored = wrap;
      (pname == GL_TEXTURE_WRAP_S ? record->params.wrapS : record->params.wrapT) = wrap;
      break;
    }
    default: __glSetError(gc, GL_INVALID_ENUM); return;
  }
  // Reached only after a successful store. The single item is marked here and the item of the
  // whole group in the common ending.
  markAttributeItem(gc, item);
  textureStateStored(gc, changed, ITEM_TEXTURE_PARAMETERS);
}

// Relies on the four names being consecutive, 0x2800 to 0x2803: both filters and both wraps.
// GL_TEXTURE_BORDER_COLOR is 0x1004 and falls outside, as it needs four values.
bool scalarParameterName(GLContext* gc, GLenum pname) {
  if (pname >= GL_TEXTURE_MAG_FILTER && pname <= GL_TEXTURE_WRAP_T) return true;
  __glSetError(gc, GL_INVALID_ENUM);
  return false;
}

// glTexGen's vector body, for float, double and integer values.
template <typename T>
void texGen(GLContext* gc, GLenum coord, GLenum pname, const T* params) {
  if (rejectedInsideBegin(gc)) return;
  if (coord < GL_S || coord > GL_Q) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  // GL_S to GL_Q are consecutive and in TexCoordIndex order, so GL_R, 0x2002, selects block 2. The
  // range check above keeps the index within 0 to 3.
  TexGenBlock& block = gc->texture.gen[coord - GL_S];
  switch (pname) {
    case GL_TEXTURE_GEN_MODE: {
      GLenum mode = 0;
      // The size of T picks out double; the cast of 0.5 then separates float from integer, which
      // have the same size. Each kind is compared exactly.
      for (GLenum e : {GLenum{GL_EYE_LINEAR}, GLenum{GL_OBJECT_LINEAR}, GLenum{GL_SPHERE_MAP}}) {
        bool match;
        if constexpr (sizeof(T) == sizeof(GLdouble))
          match = doubleIsEnum(params[0], e);
        else if constexpr (static_cast<T>(0.5) != 0)
          match = floatIsEnum(params[0], e);
        else
          match = static_cast<GLenum>(params[0]) == e;
        if (match) mode = e;
      }
      if (mode == 0) {
        __glSetError(gc, GL_INVALID_ENUM);
        return;
      }
      block.mode = mode;
      break;
    }
    case GL_OBJECT_PLANE:
      // Plane coefficients are converted by value, not scaled like colours: the integer 3 becomes
      // 3.0. Doubles lose precision to float here.
      for (int k = 0; k < 4; ++k) block.objectPlane[k] = static_cast<GLfloat>(params[k]);
      break;
    case GL_EYE_PLANE:
      for (int k = 0; k < 4; ++k) block.eyePlane[k] = static_cast<GLfloat>(params[k]);
      // The given plane must be stored before these calls. The eye step goes first because
      // eyePlaneObject is defined from the eye-coordinate plane, not from the plane as given.
      warpfCalculateEyeParams(gc, &block);
      warpfCalculateModelParams(gc, &block);
      break;
    default: __glSetError(gc, GL_INVALID_ENUM); return;
  }
  // No comparison with the old values is made: with texturing on, each accepted call raises the
  // bit, even one that repeats the current state.
  if (__glSettleTextureEnables(gc)) gc->changeFlags |= CHANGE_TEXTURE_GEN_ENABLE;
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
  markAttributeItem(gc, ITEM_TEXTURE_GEN);
}

// Only the mode takes a single value; a plane name would make texGen read four from one parameter.
bool scalarGenName(GLContext* gc, GLenum pname) {
  if (pname == GL_TEXTURE_GEN_MODE) return true;
  __glSetError(gc, GL_INVALID_ENUM);
  return false;
}

}  // namespace

void __glInitTexParamDefaults(TexParamCopy* params) {
  TexParamCopy& p = *params;
  // Clears the name, the border colour and its packed word together; the fields set below are
  // those whose default is not zero.
  p = TexParamCopy{};
  p.wrapS = p.wrapT = GL_REPEAT;
  p.minFilter = GL_NEAREST_MIPMAP_LINEAR;
  p.magFilter = GL_LINEAR;
  // The codes must belong to the filters set above, as in kMinFilters and kMagFilters, so change a
  // default filter and its code together.
  p.minCode = TEX_MIN_CODE_NEAREST_MIPMAP_LINEAR;
  p.magCode = TEX_MAG_CODE_LINEAR;
  p.priority = 1.0f;
}

void __glInitTextureEnvironment(GLContext* gc) {
  TextureEnvironment& env = gc->texture.env;
  env = TextureEnvironment{};
  env.mode = GL_MODULATE;
  env.privateValue = TEXTURE_ENV_PRIVATE_DEFAULT;
  for (int c = 0; c < TEX_COORDS; ++c) {
    TexGenBlock& b = gc->texture.gen[c];
    b = TexGenBlock{};
    b.mode = GL_EYE_LINEAR;
  }
  // s is x and t is y, in object and in eye coordinates.
  for (float* p : {gc->texture.gen[TEX_COORD_S].eyePlane, gc->texture.gen[TEX_COORD_S].objectPlane}) p[0] = 1.0f;
  // The t planes become {0, 1, 0, 0}; those of r and q stay all zero from the reset above.
  for (float* p : {gc->texture.gen[TEX_COORD_T].eyePlane, gc->texture.gen[TEX_COORD_T].objectPlane}) p[1] = 1.0f;
  for (TexGenBlock& b : gc->texture.gen) {
    // Must follow the plane defaults. Both derived planes equal the given one, which is what an
    // identity model-view yields, so no matrix is needed here.
    std::memcpy(b.eyePlaneEye, b.eyePlane, sizeof b.eyePlaneEye);
    std::memcpy(b.eyePlaneObject, b.eyePlane, sizeof b.eyePlaneObject);
  }
  for (TexParamCopy& p : gc->textureTargets.params) __glInitTexParamDefaults(&p);
  for (TexLevel0Description& d : gc->textureTargets.level0) d = TexLevel0Description{};
  // The q coordinate starts at 1, so dividing by it leaves s and t as they are.
  gc->currentTexCoord[3] = 1.0f;
}

// The proxy targets have entries in the table but are not reachable here, so glTexParameter
// refuses them.
TexParamCopy* __glLookUpTextureParams(GLContext* gc, GLenum target) {
  switch (target) {
    case GL_TEXTURE_1D: return &gc->textureTargets.params[TEXTURE_TARGET_1D];
    case GL_TEXTURE_2D: return &gc->textureTargets.params[TEXTURE_TARGET_2D];
    default: return nullptr;
  }
}

bool __glSettleTextureEnables(GLContext* gc) {
  uint32_t& enables = gc->contextFlags[CONTEXT_FLAG_WORD_3];
  // Masked bits come from the pending value, the others are kept: enables 0110 with mask 0011 and
  // value 0001 give 0101.
  enables = (gc->pendingEnableValue & gc->pendingEnableMask) | (enables & ~gc->pendingEnableMask);
  gc->changeFlags |= gc->pendingEnableChangeBits;
  // With the mask empty the pending value no longer counts, so settling again leaves the enables
  // alone.
  gc->pendingEnableMask = 0;
  // Tested last, so that the caller decides on the state after the merge.
  return testFlag(gc, CF_TEXTURING_ACTIVE);
}

namespace {
void level0Hook(GLContext* gc, int target, LONG level, LONG components, GLenum internalFormat, LONG log2Width,
                LONG log2Height, LONG border) {
  TexLevel0Description& d = gc->textureTargets.level0[target];
  bool changed = false;
  if (d.level != level || d.components != components || d.internalFormat != internalFormat || d.border != border) {
    d.level = level, d.components = components, d.internalFormat = internalFormat, d.border = border;
    changed = true;
  }
  // The sizes are taken from level 0 only and compared apart from the format, so a change in
  // either group is enough to set changed.
  if (level == 0 && (d.log2Width != log2Width || d.log2Height != log2Height)) {
    d.log2Width = log2Width, d.log2Height = log2Height;
    changed = true;
  }
  // Settling comes first here too, so an image described unchanged still merges the pending
  // enables.
  if (__glSettleTextureEnables(gc) && changed) gc->changeFlags |= CHANGE_TEXTURE_PARAMS;
}
}  // namespace

void __CW_TexImage1DTS(GLContext* gc, GLenum, LONG level, LONG components, GLenum internalFormat, LONG log2Width,
                       LONG border) {
  // The target argument is not used: the index is fixed, and the height is passed as 0, the
  // logarithm of one row.
  level0Hook(gc, TEXTURE_TARGET_1D, level, components, internalFormat, log2Width, 0, border);
}

void __CW_TexImage2DTS(GLContext* gc, GLenum, LONG level, LONG components, GLenum internalFormat, LONG log2Width,
                       LONG log2Height, LONG border) {
  level0Hook(gc, TEXTURE_TARGET_2D, level, components, internalFormat, log2Width, log2Height, border);
}

// ---------------------------------------------------------------------------
// The command bodies.

void __glim_TexEnvfvTS(GLContext* gc, GLenum target, GLenum pname, const GLfloat* params) {
  texEnv(gc, target, pname, params);
}
void __glim_TexEnvivTS(GLContext* gc, GLenum target, GLenum pname, const GLint* params) {
  texEnv(gc, target, pname, params);
}
void __glim_TexEnvfTS(GLContext* gc, GLenum target, GLenum pname, GLfloat param) {
  // The name check must come before the body, which receives the address of one value. It also
  // runs before the glBegin check, so a bad name gives GL_INVALID_ENUM even there.
  if (scalarEnvName(gc, pname)) texEnv(gc, target, pname, &param);
}
void __glim_TexEnviTS(GLContext* gc, GLenum target, GLenum pname, GLint param) {
  if (scalarEnvName(gc, pname)) texEnv(gc, target, pname, &param);
}

void __glim_TexParameterfvTS(GLContext* gc, GLenum target, GLenum pname, const GLfloat* params) {
  texParameter(gc, target, pname, params);
}
void __glim_TexParameterivTS(GLContext* gc, GLenum target, GLenum pname, const GLint* params) {
  texParameter(gc, target, pname, params);
}
void __glim_TexParameterfTS(GLContext* gc, GLenum target, GLenum pname, GLfloat param) {
  if (scalarParameterName(gc, pname)) texParameter(gc, target, pname, &param);
}
void __glim_TexParameteriTS(GLContext* gc, GLenum target, GLenum pname, GLint param) {
  if (scalarParameterName(gc, pname)) texParameter(gc, target, pname, &param);
}

void __glim_TexGenfvTS(GLContext* gc, GLenum coord, GLenum pname, const GLfloat* params) {
  texGen(gc, coord, pname, params);
}
void __glim_TexGendvTS(GLContext* gc, GLenum coord, GLenum pname, const GLdouble* params) {
  // The doubles go to texGen unconverted, so that a mode is matched at full precision; only plane
  // coefficients are narrowed.
  texGen(gc, coord, pname, params);
}
void __glim_TexGenivTS(GLContext* gc, GLenum coord, GLenum pname, const GLint* params) {
  texGen(gc, coord, pname, params);
}
void __glim_TexGenfTS(GLContext* gc, GLenum coord, GLenum pname, GLfloat param) {
  if (scalarGenName(gc, pname)) texGen(gc, coord, pname, &param);
}
void __glim_TexGendTS(GLContext* gc, GLenum coord, GLenum pname, GLdouble param) {
  if (scalarGenName(gc, pname)) texGen(gc, coord, pname, &param);
}
void __glim_TexGeniTS(GLContext* gc, GLenum coord, GLenum pname, GLint param) {
  if (scalarGenName(gc, pname)) texGen(gc, coord, pname, &param);
}
