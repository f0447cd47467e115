// glLight, glLightModel and glMaterial: the immediate bodies that fill the
// context's light, light-model and material records, the hand-over of
// material changes to the vertex input buffer, and the value-count and colour
// helpers the display-list, texture and pixel code call.
#include "oglnt/light_state.h"

#include <cmath>
#include <cstring>

#include "oglnt/attribute_items.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/cw_dispatch.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/transform_state.h"
#include "oglnt/vertex_attributes.h"
#include "oglnt/zira/fast_power.h"
#include "oglnt/zira/pipeline_routines.h"

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr double SPOT_COSINE_MARGIN = 0.0005;  // keeps a vertex right at the cutoff out of the cone
// A colour's luminance weights.
constexpr float LUMINANCE_RED = 0.3f, LUMINANCE_GREEN = 0.59f, LUMINANCE_BLUE = 0.11f;

bool insideBegin(const GLContext* gc) { return testFlag(gc, CF_IN_BEGIN); }

void pickAll(GLContext* gc) {
  if (gc->pickAllProcs != nullptr) gc->pickAllProcs(gc);
}

bool sameFloats(const GLfloat* a, const GLfloat* b, int n) {
  for (int k = 0; k < n; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

float luminance(const GLfloat* c) { return LUMINANCE_RED * c[0] + LUMINANCE_GREEN * c[1] + LUMINANCE_BLUE * c[2]; }

const float* modelViewTop(const GLContext* gc) {
  const MatrixRecord* top = gc->matrixStacks[MATRIX_STACK_MODELVIEW].top;
  return top != nullptr ? top->matrix : nullptr;
}

// A direction into eye space: the transpose of the inverse model-view
// (affine inverse) applied to (x, y, z), fourth component 0.
void directionToEye(GLContext* gc, const GLfloat* d, GLfloat* out) {
  const float* m = modelViewTop(gc);
  if (m == nullptr) {
    out[0] = d[0], out[1] = d[1], out[2] = d[2], out[3] = 0.0f;
    return;
  }
  float inverse[16];
  warpfInvertMatrixAffine(gc, m, inverse);
  for (int j = 0; j < 3; ++j)
    out[j] = inverse[4 * j + 0] * d[0] + inverse[4 * j + 1] * d[1] + inverse[4 * j + 2] * d[2];
  out[3] = 0.0f;
}

// A point into eye coordinates with the full model-view, divided by its w.
void pointToEye(const GLContext* gc, const GLfloat* p, GLfloat* out) {
  const float* m = modelViewTop(gc);
  float e[4];
  for (int r = 0; r < 4; ++r)
    e[r] = m != nullptr ? m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * p[3] : p[r];
  out[0] = e[0] / e[3];
  out[1] = e[1] / e[3];
  out[2] = e[2] / e[3];
  out[3] = e[3];
}

// Marks light i's item of a kind together with the lights' restore item, and
// raises the lighting change bit.
void lightChanged(GLContext* gc, int firstItem, int i) {
  gc->changeFlags |= CHANGE_LIGHTING;
  markAttributeItem(gc, firstItem + i);
  markAttributeItem(gc, ITEM_LIGHTS);
}

// Stores n floats of a light parameter when they differ from the stored ones.
void storeIfChanged(GLContext* gc, GLfloat* field, const GLfloat* value, int n, int firstItem, int i) {
  if (sameFloats(field, value, n)) return;
  std::memcpy(field, value, n * sizeof(GLfloat));
  lightChanged(gc, firstItem, i);
}

// glLight with its values already floats. Colours count four values, the
// spot direction three, the scalars one.
void setLight(GLContext* gc, GLenum light, GLenum pname, const GLfloat* v) {
  if (insideBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (light < GL_LIGHT0 || light >= GL_LIGHT0 + MAX_LIGHTS) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  const int i = static_cast<int>(light - GL_LIGHT0);
  GLLightRecord& l = gc->lighting.lights[i];
  switch (pname) {
    case GL_AMBIENT: storeIfChanged(gc, l.ambient, v, 4, ITEM_LIGHT_AMBIENT, i); break;
    case GL_DIFFUSE:
      storeIfChanged(gc, l.diffuse, v, 4, ITEM_LIGHT_DIFFUSE, i);
      l.diffuseLuminance = luminance(l.diffuse);
      break;
    case GL_SPECULAR:
      storeIfChanged(gc, l.specular, v, 4, ITEM_LIGHT_SPECULAR, i);
      l.specularLuminance = luminance(l.specular);
      break;
    case GL_POSITION: {
      if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f) {
        // No direction at all: the default direction, towards +z.
        const GLfloat towardsZ[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        std::memcpy(l.position, towardsZ, sizeof towardsZ);
        lightChanged(gc, ITEM_LIGHT_POSITION, i);
        break;
      }
      GLfloat eye[4];
      if (v[3] != 0.0f)
        pointToEye(gc, v, eye);
      else
        directionToEye(gc, v, eye);
      storeIfChanged(gc, l.position, eye, 4, ITEM_LIGHT_POSITION, i);
      break;
    }
    case GL_SPOT_DIRECTION: {
      GLfloat eye[4];
      directionToEye(gc, v, eye);
      storeIfChanged(gc, l.spotDirection, eye, 4, ITEM_LIGHT_SPOT_DIRECTION, i);
      break;
    }
    case GL_SPOT_EXPONENT:
      if (!(v[0] >= 0.0f && v[0] <= SPOT_EXPONENT_MAX)) {
        __glSetError(gc, GL_INVALID_VALUE);
        return;
      }
      storeIfChanged(gc, &l.spotExponent, v, 1, ITEM_LIGHT_SPOT_EXPONENT, i);
      break;
    case GL_SPOT_CUTOFF:
      if (v[0] != SPOT_CUTOFF_NONE && !(v[0] >= 0.0f && v[0] <= SPOT_CUTOFF_MAX)) {
        __glSetError(gc, GL_INVALID_VALUE);
        return;
      }
      if (l.spotCutoff != v[0]) {
        l.spotCutoff = v[0];
        // A light that is no spot light keeps the cosine it had.
        if (v[0] != SPOT_CUTOFF_NONE)
          l.spotCosCutoff =
              static_cast<float>(std::cos(static_cast<double>(v[0] * DEGREES_TO_RADIANS)) - SPOT_COSINE_MARGIN);
        lightChanged(gc, ITEM_LIGHT_SPOT_CUTOFF, i);
      }
      break;
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION: {
      if (v[0] < 0.0f) {
        __glSetError(gc, GL_INVALID_VALUE);
        return;
      }
      GLfloat* field = pname == GL_CONSTANT_ATTENUATION ? &l.constantAttenuation
                       : pname == GL_LINEAR_ATTENUATION ? &l.linearAttenuation
                                                        : &l.quadraticAttenuation;
      const int item = pname == GL_CONSTANT_ATTENUATION ? ITEM_LIGHT_CONSTANT_ATTENUATION
                       : pname == GL_LINEAR_ATTENUATION ? ITEM_LIGHT_LINEAR_ATTENUATION
                                                        : ITEM_LIGHT_QUADRATIC_ATTENUATION;
      storeIfChanged(gc, field, v, 1, item, i);
      break;
    }
    default: __glSetError(gc, GL_INVALID_ENUM); return;
  }
  pickAll(gc);
}

bool isScalarLightParameter(GLenum pname) { return pname >= GL_SPOT_EXPONENT && pname <= GL_QUADRATIC_ATTENUATION; }
bool isScalarLightModelParameter(GLenum pname) {
  return pname == GL_LIGHT_MODEL_LOCAL_VIEWER || pname == GL_LIGHT_MODEL_TWO_SIDE;
}
bool isColorParameter(GLenum pname) { return pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR; }

// The light-model flags, compared as the truncated value and set by "not 0".
// The value truncated towards 0, where it is 0 or 1; any other value (2
// here) differs from both states.
template <class T>
int truncatedFlag(T value) {
  if (value > -1 && value < 1) return 0;
  if (value >= 1 && value < 2) return 1;
  return 2;
}

template <class T>
void setLightModelFlag(GLContext* gc, GLenum pname, T value) {
  const int truncated = truncatedFlag(value);
  const bool on = value != 0;
  if (pname == GL_LIGHT_MODEL_TWO_SIDE) {
    if (truncated == (testFlag(gc, CF_LIGHT_MODEL_TWO_SIDE) ? 1 : 0)) return;
    on ? setFlag(gc, CF_LIGHT_MODEL_TWO_SIDE) : clearFlag(gc, CF_LIGHT_MODEL_TWO_SIDE);
    markAttributeItem(gc, ITEM_LIGHT_MODEL_TWO_SIDE);
    gc->changeFlags |= CHANGE_LIGHTING | CHANGE_FACING;
  } else {
    if (truncated == gc->lighting.model.localViewer) return;
    gc->lighting.model.localViewer = on ? 1 : 0;
    markAttributeItem(gc, ITEM_LIGHT_MODEL_LOCAL_VIEWER);
    gc->changeFlags |= CHANGE_LIGHTING;
  }
}

// glLightModel: the ambient colour already floats, the flags in the
// command's own type.
template <class T>
void setLightModel(GLContext* gc, GLenum pname, const T* params, const GLfloat* ambient) {
  if (insideBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  switch (pname) {
    case GL_LIGHT_MODEL_AMBIENT:
      std::memcpy(gc->lighting.model.ambient, ambient, 4 * sizeof(GLfloat));
      markAttributeItem(gc, ITEM_LIGHT_MODEL_AMBIENT);
      gc->changeFlags |= CHANGE_LIGHTING;
      break;
    case GL_LIGHT_MODEL_TWO_SIDE:
    case GL_LIGHT_MODEL_LOCAL_VIEWER: setLightModelFlag(gc, pname, params[0]); break;
    default: __glSetError(gc, GL_INVALID_ENUM); return;
  }
  pickAll(gc);
}

// ---------------------------------------------------------------------------
// glMaterial.

bool isMaterialParameter(GLenum pname) {
  switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_SHININESS:
    case GL_AMBIENT_AND_DIFFUSE:
    case GL_COLOR_INDEXES: return true;
    default: return false;
  }
}
bool isFace(GLenum face) { return face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK; }

// Colour material takes the parameters it tracks: a parameter equal to the
// tracked mode (or a part of GL_AMBIENT_AND_DIFFUSE when that is tracked) is
// ignored (GL_NONE), and GL_AMBIENT_AND_DIFFUSE keeps only its untracked part.
GLenum afterColorMaterial(const GLContext* gc, GLenum face, GLenum pname) {
  const GLLightingState& s = gc->lighting;
  if (!testFlag(gc, CF_COLOR_MATERIAL)) return pname;
  if (s.colorMaterialFace != face && s.colorMaterialFace != GL_FRONT_AND_BACK) return pname;
  const GLenum mode = s.colorMaterialMode;
  if (pname == mode) return GL_NONE;
  if (mode == GL_AMBIENT_AND_DIFFUSE && (pname == GL_AMBIENT || pname == GL_DIFFUSE)) return GL_NONE;
  if (pname == GL_AMBIENT_AND_DIFFUSE && mode == GL_AMBIENT) return GL_DIFFUSE;
  if (pname == GL_AMBIENT_AND_DIFFUSE && mode == GL_DIFFUSE) return GL_AMBIENT;
  return pname;
}

// Record pairs the buffer's save streams hold.
LONG savedMaterialPairs(const GLContext* gc) {
  const InputPointerSet& in = gc->inputPointers;
  return static_cast<LONG>(in.frontMaterialWrite - in.frontMaterialArea);
}

// Keeps the materials the buffer's vertices were given with the buffer: a
// change inside a group marks the vertex being assembled and saves the
// material before the change (the first vertex of a buffer needs none); a
// change after a group, while the buffer holds material changes, saves the
// material its last run uses. A buffer whose streams cannot take another
// pair and the pass's closing pair is drained first.
void handOverMaterial(GLContext* gc) {
  InputPointerSet& in = gc->inputPointers;
  if (in.materialChangedBits == nullptr || in.frontMaterialArea == nullptr) return;
  if (insideBegin(gc)) {
    const int v = static_cast<int>(gc->vertexCount);
    if (givenBit(in.materialChangedBits, v)) return;
    setGivenBit(in.materialChangedBits, v);
    gc->bufferFlags |= BUFFER_MATERIALS;
    if (v != 0) __cw_SaveMaterialProperties(gc);
    return;
  }
  if (!(gc->bufferFlags & BUFFER_MATERIALS)) return;
  if (savedMaterialPairs(gc) + 2 > VERTEX_BUFFER_CAPACITY) {
    warpfProcessVertDataImmediate(gc, gc->validatedMode);
    if (!(gc->bufferFlags & BUFFER_MATERIALS)) return;
  }
  __cw_SaveMaterialProperties(gc);
}

void storeShininess(GLContext* gc, MaterialChangeRecord& m, GLfloat value) {
  m.shininess = value;
  m.specularEpsilon = warpfCalculateSpecularEpsilon(gc, value);
}

void setShininess(GLContext* gc, GLenum face, GLfloat value) {
  MaterialChangeRecord& front = gc->lighting.front;
  MaterialChangeRecord& back = gc->lighting.back;
  bool changed = false;
  if (face == GL_FRONT && front.shininess != value) {
    storeShininess(gc, front, value);
    gc->changeFlags |= CHANGE_FRONT_SHININESS;
    changed = true;
  } else if (face == GL_BACK && back.shininess != value) {
    storeShininess(gc, back, value);
    gc->changeFlags |= CHANGE_BACK_SHININESS;
    changed = true;
  } else if (face == GL_FRONT_AND_BACK && (front.shininess != value || back.shininess != value)) {
    storeShininess(gc, front, value);
    storeShininess(gc, back, value);
    gc->changeFlags |= CHANGE_FRONT_SHININESS | CHANGE_BACK_SHININESS;
    changed = true;
  }
  // The item lets glPopAttrib(GL_LIGHTING_BIT) bring the shininess back.
  if (changed) {
    markAttributeItem(gc, ITEM_MATERIAL_SHININESS);
    markAttributeItem(gc, ITEM_MATERIAL);
  }
}

void storeColor(GLfloat* dst, const GLfloat* v) {
  for (int c = 0; c < 4; ++c) dst[c] = v[c] * COLOR_SCALE;
}

void setMaterialColor(GLContext* gc, GLenum face, GLenum pname, const GLfloat* v) {
  MaterialChangeRecord* faces[2] = {face != GL_BACK ? &gc->lighting.front : nullptr,
                                    face != GL_FRONT ? &gc->lighting.back : nullptr};
  for (MaterialChangeRecord* m : faces) {
    if (m == nullptr) continue;
    switch (pname) {
      case GL_AMBIENT: storeColor(m->ambient, v); break;
      case GL_DIFFUSE: storeColor(m->diffuse, v); break;
      case GL_SPECULAR: storeColor(m->specular, v); break;
      case GL_EMISSION: storeColor(m->emission, v); break;
      case GL_AMBIENT_AND_DIFFUSE:
        storeColor(m->ambient, v);
        storeColor(m->diffuse, v);
        break;
      default: break;
    }
  }
  if (pname == GL_SPECULAR) gc->changeFlags |= CHANGE_LIGHTING;
  pickAll(gc);
  flip_material_dirty_state(gc, face, pname);
}

// glMaterial with its values already floats. The call is checked whole
// before anything is stored or handed over, so an invalid one changes
// nothing.
void setMaterial(GLContext* gc, GLenum face, GLenum pname, const GLfloat* v) {
  if (!isMaterialParameter(pname) || !isFace(face)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  if (pname == GL_SHININESS && !(v[0] >= 0.0f && v[0] <= SHININESS_MAX)) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  pname = afterColorMaterial(gc, face, pname);
  if (pname == GL_NONE) return;
  handOverMaterial(gc);
  gc->changeFlags |= CHANGE_MATERIAL;
  if (pname == GL_SHININESS) {
    setShininess(gc, face, v[0]);
    return;
  }
  if (pname == GL_COLOR_INDEXES) return;  // colour-index lighting is not done
  setMaterialColor(gc, face, pname, v);
}

// Four integer colour components mapped to floats.
void mapColor(const GLint* src, GLfloat* dst) {
  for (int c = 0; c < 4; ++c) dst[c] = static_cast<GLfloat>(vertex_attribute::colorPart(src[c]));
}

}  // namespace

// ---------------------------------------------------------------------------
// Bodies.

void __glimcw_LightfvTS(GLContext* gc, GLenum light, GLenum pname, const GLfloat* params) {
  setLight(gc, light, pname, params);
}

void __glimcw_LightivTS(GLContext* gc, GLenum light, GLenum pname, const GLint* params) {
  GLfloat v[4] = {};
  const int n = __glLightiv_size(pname);  // negative for a parameter setLight rejects unread
  if (isColorParameter(pname))
    mapColor(params, v);
  else
    for (int k = 0; k < n; ++k) v[k] = static_cast<GLfloat>(params[k]);
  setLight(gc, light, pname, v);
}

void __glimcw_LightfTS(GLContext* gc, GLenum light, GLenum pname, GLfloat param) {
  if (insideBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (!isScalarLightParameter(pname)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  gc->executeDispatch->Lightfv(gc, light, pname, &param);
}

void __glimcw_LightiTS(GLContext* gc, GLenum light, GLenum pname, GLint param) {
  if (insideBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (!isScalarLightParameter(pname)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  gc->executeDispatch->Lightiv(gc, light, pname, &param);
}

void __glimcw_LightModelfvTS(GLContext* gc, GLenum pname, const GLfloat* params) {
  setLightModel(gc, pname, params, params);
}

void __glimcw_LightModelivTS(GLContext* gc, GLenum pname, const GLint* params) {
  GLfloat ambient[4] = {};
  if (pname == GL_LIGHT_MODEL_AMBIENT) mapColor(params, ambient);
  setLightModel(gc, pname, params, ambient);
}

void __glimcw_LightModelfTS(GLContext* gc, GLenum pname, GLfloat param) {
  if (insideBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (!isScalarLightModelParameter(pname)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  gc->executeDispatch->LightModelfv(gc, pname, &param);
}

void __glimcw_LightModeliTS(GLContext* gc, GLenum pname, GLint param) {
  if (insideBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (!isScalarLightModelParameter(pname)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  gc->executeDispatch->LightModeliv(gc, pname, &param);
}

void __glimcw_MaterialfvTS(GLContext* gc, GLenum face, GLenum pname, const GLfloat* params) {
  setMaterial(gc, face, pname, params);
}

void __glimcw_MaterialivTS(GLContext* gc, GLenum face, GLenum pname, const GLint* params) {
  GLfloat v[4] = {};
  switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE: mapColor(params, v); break;
    case GL_SHININESS: v[0] = static_cast<GLfloat>(params[0]); break;
    case GL_COLOR_INDEXES:
      for (int k = 0; k < 3; ++k) v[k] = static_cast<GLfloat>(params[k]);
      break;
    default: break;  // rejected before any value is read
  }
  setMaterial(gc, face, pname, v);
}

// glMaterialf takes GL_SHININESS alone; unlike glLightf it is allowed inside
// glBegin/glEnd.
void __glimcw_MaterialfTS(GLContext* gc, GLenum face, GLenum pname, GLfloat param) {
  if (pname != GL_SHININESS) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  gc->executeDispatch->Materialfv(gc, face, pname, &param);
}

void __glimcw_MaterialiTS(GLContext* gc, GLenum face, GLenum pname, GLint param) {
  if (pname != GL_SHININESS) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  gc->executeDispatch->Materialiv(gc, face, pname, &param);
}

// ---------------------------------------------------------------------------
// Shared helpers.

void flip_material_dirty_state(GLContext* gc, GLenum face, GLenum pname) {
  switch (pname) {
    case GL_COLOR_INDEXES: markAttributeItem(gc, ITEM_MATERIAL_COLOR_INDEXES); break;
    case GL_AMBIENT: markAttributeItem(gc, ITEM_MATERIAL_AMBIENT); break;
    case GL_DIFFUSE: markAttributeItem(gc, ITEM_MATERIAL_DIFFUSE); break;
    case GL_SPECULAR: markAttributeItem(gc, ITEM_MATERIAL_SPECULAR); break;
    case GL_EMISSION: markAttributeItem(gc, ITEM_MATERIAL_EMISSION); break;
    case GL_SHININESS: markAttributeItem(gc, ITEM_MATERIAL_SHININESS); break;
    case GL_AMBIENT_AND_DIFFUSE:
      markAttributeItem(gc, ITEM_MATERIAL_AMBIENT);
      markAttributeItem(gc, ITEM_MATERIAL_DIFFUSE);
      break;
    default: break;
  }
  markAttributeItem(gc, ITEM_MATERIAL);
}

void __cw_SaveMaterialProperties(GLContext* gc) {
  InputPointerSet& in = gc->inputPointers;
  *in.frontMaterialWrite++ = gc->lighting.front;
  *in.backMaterialWrite++ = gc->lighting.back;
}

namespace {
constexpr int UNKNOWN_PARAMETER = -static_cast<int>(GL_INVALID_ENUM);
}

int __glLightfv_size(GLenum pname) {
  switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_POSITION: return 4;
    case GL_SPOT_DIRECTION: return 3;
    case GL_SPOT_EXPONENT:
    case GL_SPOT_CUTOFF:
    case GL_CONSTANT_ATTENUATION:
    case GL_LINEAR_ATTENUATION:
    case GL_QUADRATIC_ATTENUATION: return 1;
    default: return UNKNOWN_PARAMETER;
  }
}
int __glLightiv_size(GLenum pname) { return __glLightfv_size(pname); }

int __glLightModelfv_size(GLenum pname) {
  switch (pname) {
    case GL_LIGHT_MODEL_AMBIENT: return 4;
    case GL_LIGHT_MODEL_LOCAL_VIEWER:
    case GL_LIGHT_MODEL_TWO_SIDE: return 1;
    default: return UNKNOWN_PARAMETER;
  }
}
int __glLightModeliv_size(GLenum pname) { return __glLightModelfv_size(pname); }

int __glMaterialfv_size(GLenum pname) {
  switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE: return 4;
    case GL_SHININESS: return 1;
    case GL_COLOR_INDEXES: return 3;
    default: return UNKNOWN_PARAMETER;
  }
}
int __glMaterialiv_size(GLenum pname) { return __glMaterialfv_size(pname); }

// ---------------------------------------------------------------------------
// Colour helpers of the display-list, texture and pixel code.

namespace {

float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

const float* componentScales(const GLContext* gc) { return &gc->frontBufferRecord.redScale; }
const float* inverseComponentScales(const GLContext* gc) { return &gc->frontBufferRecord.oneOverRedScale; }

// A component of 1.0 as an integer; the largest integer where the product
// does not fit.
GLint integerColor(double v) {
  constexpr double ONE = 2147483648.0;
  const double scaled = v * ONE;
  if (scaled >= ONE) return 0x7FFFFFFF;
  if (scaled <= -ONE) return -0x7FFFFFFF - 1;
  return static_cast<GLint>(scaled);
}

}  // namespace

void __glClampColorf(GLContext* gc, GLfloat* dst, const GLfloat* src) {
  for (int c = 0; c < 4; ++c) dst[c] = clampUnit(src[c]);
}

void __glClampColori(GLContext* gc, GLfloat* dst, const GLint* src) {
  for (int c = 0; c < 4; ++c) dst[c] = clampUnit(static_cast<float>(vertex_attribute::colorPart(src[c])));
}

void __glUnScaleColorf(GLContext* gc, GLfloat* dst, const GLfloat* src) {
  const float* inverse = inverseComponentScales(gc);
  for (int c = 0; c < 4; ++c) dst[c] = src[c] * inverse[c];
}

void __glUnScaleColori(GLContext* gc, GLint* dst, const GLfloat* src) {
  const float* inverse = inverseComponentScales(gc);
  for (int c = 0; c < 4; ++c) {
    const float unscaled = src[c] * inverse[c];  // rounded to single precision in both builds
    dst[c] = integerColor(unscaled);
  }
}

void __glClampRGBColor(GLContext* gc, GLfloat* dst, const GLfloat* src) {
  const float* scale = componentScales(gc);
  for (int c = 0; c < 4; ++c) dst[c] = src[c] < 0.0f ? 0.0f : (src[c] > scale[c] ? scale[c] : src[c]);
}

void __glScaleColorf(GLContext* gc, GLfloat* dst, const GLfloat* src) {
  const float* scale = componentScales(gc);
  for (int c = 0; c < 4; ++c) dst[c] = src[c] * scale[c];
}

void __glScaleColori(GLContext* gc, GLfloat* dst, const GLint* src) {
  const float* scale = componentScales(gc);
  for (int c = 0; c < 4; ++c) dst[c] = static_cast<float>(vertex_attribute::colorPart(src[c])) * scale[c];
}
