// Light, light-model, material and colour-material state of a context: the
// records glLight, glLightModel, glMaterial and glColorMaterial fill, with the
// values validation derives from them for the lighting stage, and the
// context's lighting set-up that the pipeline copies into every pipe state.
#pragma once
#include <cstdint>

#include "GL/gl.h"
#include "oglnt/zira/lighting_records.h"
#include "oglnt/zira/vertex_input_buffer.h"
#include "win32/win32_types.h"

constexpr GLfloat SPOT_CUTOFF_NONE = 180.0f;  // the cutoff of a light that is no spot light
constexpr GLfloat SPOT_EXPONENT_MAX = 128.0f;
constexpr GLfloat SPOT_CUTOFF_MAX = 90.0f;  // the largest cutoff of a spot light
constexpr GLfloat SHININESS_MAX = 128.0f;

// One light: what glLight stores (colours as given, not scaled or clamped;
// position and spot direction in eye coordinates), then what validation
// derives for the lighting stage.
struct GLLightRecord {
  GLfloat ambient[4];
  GLfloat diffuse[4];
  GLfloat specular[4];
  GLfloat diffuseLuminance;   // 0.3 R + 0.59 G + 0.11 B of the diffuse colour
  GLfloat specularLuminance;  // the same of the specular colour
  GLfloat position[4];        // x, y, z divided by w when w is not 0; w = 0 marks a directional light
  GLfloat spotDirection[4];   // fourth component 0
  GLfloat spotExponent;       // 0 to 128
  GLfloat spotCutoff;         // 0 to 90, or 180
  GLfloat spotCosCutoff;      // cos(cutoff) - 0.0005; kept when the cutoff is set to 180
  GLfloat constantAttenuation;
  GLfloat linearAttenuation;
  GLfloat quadraticAttenuation;

  // Derived at validation.
  GLfloat lightVector[3];      // directional: unit vector towards the light; positional: its position, lighting space
  GLfloat spotDirectionLS[3];  // unit spot direction in lighting space
  GLfloat halfVector[3];       // directional light with an infinite viewer
  GLfloat constantSpotFactor;  // 1.0 for a light without the spot kind
  GLfloat reciprocalConstantAttenuation;  // 1 / constant with LIGHT_KIND_CONSTANT_ONLY, else 1.0
  ULONG nextLight;                        // the next enabled light's number, or LIGHT_LIST_END
  ULONG kindFlags;                        // LIGHT_KIND_*
};

struct GLLightModelRecord {
  GLfloat ambient[4];     // as given
  GLboolean localViewer;  // 0 or 1
  // Two-sided lighting is the context flag CF_LIGHT_MODEL_TWO_SIDE.
};

// The material components colour material can replace, as numbered by
// colorMaterialIndices: front 0 to 3, back 4 to 7.
enum MaterialComponent : ULONG {
  MATERIAL_FRONT_AMBIENT = 0,
  MATERIAL_FRONT_DIFFUSE = 1,
  MATERIAL_FRONT_SPECULAR = 2,
  MATERIAL_FRONT_EMISSION = 3,
  MATERIAL_BACK_AMBIENT = 4,
  MATERIAL_BACK_DIFFUSE = 5,
  MATERIAL_BACK_SPECULAR = 6,
  MATERIAL_BACK_EMISSION = 7,
  MATERIAL_COMPONENTS_PER_FACE = 4,
};
// The four words: two that name front components, two that name back ones.
constexpr int COLOR_MATERIAL_INDEX_WORDS = 4;

// The GL_LIGHTING_BIT group of the context (the enable bytes live with the
// other capabilities).
struct GLLightingState {
  GLLightRecord lights[MAX_LIGHTS];
  GLLightModelRecord model;
  MaterialChangeRecord front;  // colours scaled by COLOR_SCALE
  MaterialChangeRecord back;
  GLenum colorMaterialFace;  // GL_FRONT, GL_BACK or GL_FRONT_AND_BACK
  GLenum colorMaterialMode;  // GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION or GL_AMBIENT_AND_DIFFUSE
  ULONG colorMaterialIndices[COLOR_MATERIAL_INDEX_WORDS];  // MaterialComponent numbers
  GLenum shadeModel;                                       // GL_FLAT or GL_SMOOTH
};

// The context's lighting set-up, rewritten at validation: the lighting space
// (eye space, or object space when the model-view scale word is not 0) with
// the viewer in it, and the light list.
struct LightingSetup {
  GLfloat viewerPosition[4];   // (0, 0, 0, 1) in eye space
  GLfloat viewerDirection[3];  // (0, 0, 1) in eye space; unit length
  GLfloat ambientSum[3];       // light-model ambient plus every enabled light's ambient
  LONG enabledLightCount;
  ULONG firstLight;  // number of the first enabled light, or LIGHT_LIST_END
};

struct GLContext;

// Marks the attribute items of a material parameter (GL_AMBIENT_AND_DIFFUSE
// marks ambient and diffuse), then the material group; the items are shared
// by both faces.
void flip_material_dirty_state(GLContext* gc, GLenum face, GLenum pname);
// Appends the context's front and back material to the vertex input buffer's
// two save streams.
void __cw_SaveMaterialProperties(GLContext* gc);

// Values of a parameter of glLight, glLightModel and glMaterial (and of their
// integer forms): -GL_INVALID_ENUM for an unknown parameter.
int __glLightfv_size(GLenum pname);
int __glLightiv_size(GLenum pname);
int __glLightModelfv_size(GLenum pname);
int __glLightModeliv_size(GLenum pname);
int __glMaterialfv_size(GLenum pname);
int __glMaterialiv_size(GLenum pname);

// Colours of four components. Clamp: each to [0, 1] (integers mapped first as
// colour arguments are). UnScale: times the front colour buffer's inverse
// component scales (the integer form as a component of 1.0 at 2^31,
// saturated). ClampRGB: each to [0, its component scale]. Scale: times the
// component scales.
void __glClampColorf(GLContext* gc, GLfloat* dst, const GLfloat* src);
void __glClampColori(GLContext* gc, GLfloat* dst, const GLint* src);
void __glUnScaleColorf(GLContext* gc, GLfloat* dst, const GLfloat* src);
void __glUnScaleColori(GLContext* gc, GLint* dst, const GLfloat* src);
void __glClampRGBColor(GLContext* gc, GLfloat* dst, const GLfloat* src);
void __glScaleColorf(GLContext* gc, GLfloat* dst, const GLfloat* src);
void __glScaleColori(GLContext* gc, GLfloat* dst, const GLint* src);
