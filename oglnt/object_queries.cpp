// The object queries: a light, a face's material, a user clip plane, the
// texture environment, a coordinate's texture generation, a target's texture
// parameters and levels, and the pixel maps. Each collects the object's
// values as floats and writes them in the caller's type: colours on the
// integer scale of a component of 1.0 (as glGetIntegerv answers them),
// enums and counts exactly, other values truncated. Inside glBegin/glEnd,
// and for an object or parameter the command does not know, nothing is
// written.
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/kel/texture_residency.h"
#include "oglnt/light_state.h"
#include "oglnt/pixel_maps.h"
#include "oglnt/state_queries.h"
#include "oglnt/texture_levels.h"
#include "oglnt/texture_objects.h"
#include "oglnt/texture_state.h"
#include "oglnt/zira/vertex_input_buffer.h"

namespace {

constexpr int OBJECT_QUERY_MAX_VALUES = 4;

// How an object's values reach an integer answer.
enum class IntegerForm : uint8_t {
  TRUNCATED,  // toward zero (enums and counts are whole already)
  COLOR,      // a component of 1.0 at 2^31, limited to the integers
};

// The values one query collects.
struct ObjectAnswer {
  GLfloat values[OBJECT_QUERY_MAX_VALUES];
  int count;
  IntegerForm form;
};

bool rejectedInsideBegin(GLContext* gc) {
  if (!testFlag(gc, CF_IN_BEGIN)) return false;
  __glSetError(gc, GL_INVALID_OPERATION);
  return true;
}

ObjectAnswer answerOf(const GLfloat* v, int count, IntegerForm form = IntegerForm::TRUNCATED) {
  ObjectAnswer a{};
  std::memcpy(a.values, v, count * sizeof(GLfloat));
  a.count = count;
  a.form = form;
  return a;
}
ObjectAnswer answerOf(GLfloat v) { return answerOf(&v, 1); }
ObjectAnswer enumAnswer(GLenum e) { return answerOf(static_cast<GLfloat>(e)); }
ObjectAnswer colorAnswer(const GLfloat* v) { return answerOf(v, 4, IntegerForm::COLOR); }

// Toward zero, limited to the integer range; NaN answers 0.
GLint truncated(double v) {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<GLint>(v);
}

template <class T>
void writeAnswer(GLContext* gc, const ObjectAnswer& a, T* out) {
  if constexpr (std::is_same_v<T, GLint>) {
    if (a.form == IntegerForm::COLOR) {
      __glConvertResult(gc, QueryKind::NORMALISED, a.values, QueryResultType::INTEGER, out, a.count);
      return;
    }
    for (int k = 0; k < a.count; ++k) out[k] = truncated(a.values[k]);
  } else {
    for (int k = 0; k < a.count; ++k) out[k] = static_cast<T>(a.values[k]);
  }
}

// ---------------------------------------------------------------------------
// Lights and materials.

// The light's values for pname; false for a pname glGetLight does not know.
bool lightAnswer(const GLLightRecord& l, GLenum pname, ObjectAnswer* a) {
  switch (pname) {
    case GL_AMBIENT: *a = colorAnswer(l.ambient); return true;
    case GL_DIFFUSE: *a = colorAnswer(l.diffuse); return true;
    case GL_SPECULAR: *a = colorAnswer(l.specular); return true;
    case GL_POSITION: {
      // A positional light keeps x, y and z divided by w: the eye-space
      // position answered is the homogeneous one glLight transformed.
      const GLfloat w = l.position[3];
      const GLfloat scale = w != 0.0f ? w : 1.0f;
      const GLfloat p[4] = {l.position[0] * scale, l.position[1] * scale, l.position[2] * scale, w};
      *a = answerOf(p, 4);
      return true;
    }
    case GL_SPOT_DIRECTION: *a = answerOf(l.spotDirection, 3); return true;
    case GL_SPOT_EXPONENT: *a = answerOf(l.spotExponent); return true;
    case GL_SPOT_CUTOFF: *a = answerOf(l.spotCutoff); return true;
    case GL_CONSTANT_ATTENUATION: *a = answerOf(l.constantAttenuation); return true;
    case GL_LINEAR_ATTENUATION: *a = answerOf(l.linearAttenuation); return true;
    case GL_QUADRATIC_ATTENUATION: *a = answerOf(l.quadraticAttenuation); return true;
  }
  return false;
}

template <class T>
void getLight(GLContext* gc, GLenum light, GLenum pname, T* params) {
  if (rejectedInsideBegin(gc)) return;
  ObjectAnswer a{};
  if (light < GL_LIGHT0 || light >= GL_LIGHT0 + MAX_LIGHTS ||
      !lightAnswer(gc->lighting.lights[light - GL_LIGHT0], pname, &a)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  writeAnswer(gc, a, params);
}

// A material colour as GL gives it: the stored colour is on the pipeline's
// scale.
ObjectAnswer materialColor(const float* stored) {
  GLfloat c[4];
  for (int k = 0; k < 4; ++k) c[k] = stored[k] * (1.0f / COLOR_SCALE);
  return colorAnswer(c);
}

bool materialAnswer(const MaterialChangeRecord& m, GLenum pname, ObjectAnswer* a) {
  switch (pname) {
    case GL_AMBIENT: *a = materialColor(m.ambient); return true;
    case GL_DIFFUSE: *a = materialColor(m.diffuse); return true;
    case GL_SPECULAR: *a = materialColor(m.specular); return true;
    case GL_EMISSION: *a = materialColor(m.emission); return true;
    case GL_SHININESS: *a = answerOf(m.shininess); return true;
    case GL_COLOR_INDEXES: *a = answerOf(m.colorIndexes, 3); return true;
  }
  return false;
}

// While colour material is on, the components it selects follow the
// current colour; the material record takes the colour only when the
// selection changes or colour material goes off.
bool tracksCurrentColor(const GLContext* gc, GLenum face, GLenum pname) {
  const GLLightingState& l = gc->lighting;
  if (!testFlag(gc, CF_COLOR_MATERIAL)) return false;
  if (l.colorMaterialFace != face && l.colorMaterialFace != GL_FRONT_AND_BACK) return false;
  if (l.colorMaterialMode == GL_AMBIENT_AND_DIFFUSE) return pname == GL_AMBIENT || pname == GL_DIFFUSE;
  return l.colorMaterialMode == pname;
}

template <class T>
void getMaterial(GLContext* gc, GLenum face, GLenum pname, T* params) {
  if (rejectedInsideBegin(gc)) return;
  const MaterialChangeRecord* m = face == GL_FRONT  ? &gc->lighting.front
                                  : face == GL_BACK ? &gc->lighting.back
                                                    : nullptr;
  ObjectAnswer a{};
  if (m == nullptr || !materialAnswer(*m, pname, &a)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (tracksCurrentColor(gc, face, pname)) {
    __glBringCurrentValuesUpToDate(gc);
    a = colorAnswer(gc->current.color);
  }
  writeAnswer(gc, a, params);
}

// ---------------------------------------------------------------------------
// Texture environment, generation and parameters.

template <class T>
void getTexEnv(GLContext* gc, GLenum target, GLenum pname, T* params) {
  if (rejectedInsideBegin(gc)) return;
  const TextureEnvironment& env = gc->texture.env;
  ObjectAnswer a{};
  if (target != GL_TEXTURE_ENV) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  switch (pname) {
    case GL_TEXTURE_ENV_MODE: a = enumAnswer(env.mode); break;
    case GL_TEXTURE_ENV_COLOR: a = colorAnswer(env.color); break;  // kept as given
    case TEXTURE_ENV_PRIVATE_PARAMETER: a = enumAnswer(env.privateValue); break;
    default: __glSetError(gc, GL_INVALID_ENUM); return;
  }
  writeAnswer(gc, a, params);
}

template <class T>
void getTexGen(GLContext* gc, GLenum coord, GLenum pname, T* params) {
  if (rejectedInsideBegin(gc)) return;
  if (coord < GL_S || coord > GL_Q) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  const TexGenBlock& block = gc->texture.gen[coord - GL_S];
  ObjectAnswer a{};
  switch (pname) {
    case GL_TEXTURE_GEN_MODE: a = enumAnswer(block.mode); break;
    case GL_OBJECT_PLANE: a = answerOf(block.objectPlane, 4); break;
    // The plane in eye coordinates: as given, times the inverse of the
    // model-view current when it was given.
    case GL_EYE_PLANE: a = answerOf(block.eyePlaneEye, 4); break;
    default: __glSetError(gc, GL_INVALID_ENUM); return;
  }
  writeAnswer(gc, a, params);
}

template <class T>
void getTexParameter(GLContext* gc, GLenum target, GLenum pname, T* params) {
  if (rejectedInsideBegin(gc)) return;
  const TexParamCopy* p = __glLookUpTextureParams(gc, target);
  if (p == nullptr) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  ObjectAnswer a{};
  switch (pname) {
    case GL_TEXTURE_BORDER_COLOR: a = colorAnswer(p->borderColor); break;
    case GL_TEXTURE_MIN_FILTER: a = enumAnswer(p->minFilter); break;
    case GL_TEXTURE_MAG_FILTER: a = enumAnswer(p->magFilter); break;
    case GL_TEXTURE_WRAP_S: a = enumAnswer(p->wrapS); break;
    case GL_TEXTURE_WRAP_T: a = enumAnswer(p->wrapT); break;
    case GL_TEXTURE_PRIORITY: a = answerOf(p->priority); break;
    // Resident while the board texture cache holds the levels the texture
    // draws with now.
    case GL_TEXTURE_RESIDENT:
      a = enumAnswer(CW_IsTextureResident(gc, __glLookUpTexture(gc, target), p->minFilter));
      break;
    default: __glSetError(gc, GL_INVALID_ENUM); return;
  }
  writeAnswer(gc, a, params);
}

// The level in the slot of the target's current record, null while the
// level is not defined or was left without a format (a proxy that did not
// fit, a size past the largest).
const TexLevel* definedLevel(GLContext* gc, GLenum target, GLint level) {
  const TextureRecord* record = __glLookUpTexture(gc, target);
  if (record == nullptr) return nullptr;
  const TexLevel* l = record->levels[level].level;
  return l != nullptr && l->baseFormat != 0 ? l : nullptr;
}

template <class T>
void getTexLevelParameter(GLContext* gc, GLenum target, GLint level, GLenum pname, T* params) {
  if (rejectedInsideBegin(gc)) return;
  if (target != GL_TEXTURE_1D && target != GL_TEXTURE_2D && target != GL_PROXY_TEXTURE_1D &&
      target != GL_PROXY_TEXTURE_2D) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (level < 0 || level >= gc->textureLevelCount) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  // A level without an image: no texels, no border, one component.
  const TexLevel* l = definedLevel(gc, target, level);
  const bool oneD = target == GL_TEXTURE_1D || target == GL_PROXY_TEXTURE_1D;
  LONG v = 0;
  switch (pname) {
    case GL_TEXTURE_WIDTH:
      if (l != nullptr) v = l->width;
      break;
    case GL_TEXTURE_HEIGHT:
      if (l != nullptr) v = oneD ? l->height - 2 * l->border : l->height;
      break;
    case GL_TEXTURE_COMPONENTS: v = l != nullptr ? static_cast<LONG>(l->requestedFormat) : 1; break;
    case GL_TEXTURE_BORDER:
      if (l != nullptr) v = l->border;
      break;
    case GL_TEXTURE_RED_SIZE:
      if (l != nullptr) v = l->redSize;
      break;
    case GL_TEXTURE_GREEN_SIZE:
      if (l != nullptr) v = l->greenSize;
      break;
    case GL_TEXTURE_BLUE_SIZE:
      if (l != nullptr) v = l->blueSize;
      break;
    case GL_TEXTURE_ALPHA_SIZE:
      if (l != nullptr) v = l->alphaSize;
      break;
    case GL_TEXTURE_LUMINANCE_SIZE:
      if (l != nullptr) v = l->luminanceSize;
      break;
    case GL_TEXTURE_INTENSITY_SIZE:
      if (l != nullptr) v = l->intensitySize;
      break;
    default: __glSetError(gc, GL_INVALID_ENUM); return;
  }
  writeAnswer(gc, answerOf(static_cast<GLfloat>(v)), params);
}

// ---------------------------------------------------------------------------
// Pixel maps.

// The largest value of an unsigned answer type, as a double.
template <class T>
constexpr double UNSIGNED_ONE = static_cast<double>(static_cast<T>(~T{0}));

template <class T>
void getPixelMap(GLContext* gc, GLenum map, T* values) {
  if (rejectedInsideBegin(gc)) return;
  if (map < PIXEL_MAP_FIRST || map > PIXEL_MAP_LAST) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  const GLPixelMap& m = gc->pixelMode.maps.map[map - PIXEL_MAP_FIRST];
  if (m.values == nullptr) return;  // a map without entries answers none
  const bool indexMap = map == GL_PIXEL_MAP_I_TO_I || map == GL_PIXEL_MAP_S_TO_S;
  for (GLint i = 0; i < m.size; ++i) {
    if (indexMap) {
      const GLint n = static_cast<const GLint*>(m.values)[i];
      values[i] = static_cast<T>(n);  // the unsigned forms keep the low bits
      continue;
    }
    const GLfloat f = static_cast<const GLfloat*>(m.values)[i];
    if constexpr (std::is_same_v<T, GLfloat>) {
      values[i] = f;
    } else {
      // A component of 1.0 is the type's largest value.
      const double c = f > 0.0f ? (f < 1.0f ? static_cast<double>(f) : 1.0) : 0.0;
      values[i] = static_cast<T>(c * UNSIGNED_ONE<T> + 0.5);
    }
  }
}

}  // namespace

void __glim_GetLightfvTS(GLContext* gc, GLenum light, GLenum pname, GLfloat* params) {
  getLight(gc, light, pname, params);
}
void __glim_GetLightivTS(GLContext* gc, GLenum light, GLenum pname, GLint* params) {
  getLight(gc, light, pname, params);
}
void __glim_GetMaterialfvTS(GLContext* gc, GLenum face, GLenum pname, GLfloat* params) {
  getMaterial(gc, face, pname, params);
}
void __glim_GetMaterialivTS(GLContext* gc, GLenum face, GLenum pname, GLint* params) {
  getMaterial(gc, face, pname, params);
}

void __glim_GetClipPlaneTS(GLContext* gc, GLenum plane, GLdouble* equation) {
  if (rejectedInsideBegin(gc)) return;
  if (plane < GL_CLIP_PLANE0 || plane >= GL_CLIP_PLANE0 + USER_CLIP_PLANES) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  // Kept in eye coordinates: the equation times the inverse model-view
  // current when it was given.
  const UserClipPlane& p = gc->userClipPlanes[plane - GL_CLIP_PLANE0];
  for (int k = 0; k < 4; ++k) equation[k] = p.plane[k];
}

void __glim_GetTexEnvfvTS(GLContext* gc, GLenum target, GLenum pname, GLfloat* params) {
  getTexEnv(gc, target, pname, params);
}
void __glim_GetTexEnvivTS(GLContext* gc, GLenum target, GLenum pname, GLint* params) {
  getTexEnv(gc, target, pname, params);
}
void __glim_GetTexGendvTS(GLContext* gc, GLenum coord, GLenum pname, GLdouble* params) {
  getTexGen(gc, coord, pname, params);
}
void __glim_GetTexGenfvTS(GLContext* gc, GLenum coord, GLenum pname, GLfloat* params) {
  getTexGen(gc, coord, pname, params);
}
void __glim_GetTexGenivTS(GLContext* gc, GLenum coord, GLenum pname, GLint* params) {
  getTexGen(gc, coord, pname, params);
}
void __glim_GetTexParameterfvTS(GLContext* gc, GLenum target, GLenum pname, GLfloat* params) {
  getTexParameter(gc, target, pname, params);
}
void __glim_GetTexParameterivTS(GLContext* gc, GLenum target, GLenum pname, GLint* params) {
  getTexParameter(gc, target, pname, params);
}
void __glim_GetTexLevelParameterfvTS(GLContext* gc, GLenum target, GLint level, GLenum pname, GLfloat* params) {
  getTexLevelParameter(gc, target, level, pname, params);
}
void __glim_GetTexLevelParameterivTS(GLContext* gc, GLenum target, GLint level, GLenum pname, GLint* params) {
  getTexLevelParameter(gc, target, level, pname, params);
}

void __glim_GetPixelMapfvTS(GLContext* gc, GLenum map, GLfloat* values) { getPixelMap(gc, map, values); }
void __glim_GetPixelMapuivTS(GLContext* gc, GLenum map, GLuint* values) { getPixelMap(gc, map, values); }
void __glim_GetPixelMapusvTS(GLContext* gc, GLenum map, GLushort* values) { getPixelMap(gc, map, values); }
