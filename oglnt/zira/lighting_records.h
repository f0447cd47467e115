// The records of lighting that the front end and the pipeline share: the
// light list's end mark, the light kind flags, and the pipe state's own light
// and material records, which validation fills from the context and the
// lighting stage reads.
#pragma once
#include <cstdint>

#include "win32/win32_types.h"

constexpr int MAX_LIGHTS = 8;  // GL_LIGHT0 to GL_LIGHT7

// Ends the list of enabled lights; in the first-light index it stands for no
// enabled light. Negative as a signed word, which is what the routines stop at.
constexpr ULONG LIGHT_LIST_END = 0xA1A5C077;
inline bool lightListEnds(ULONG index) { return static_cast<LONG>(index) < 0; }

// Light kind flags, one word per enabled light.
constexpr ULONG LIGHT_KIND_ATTENUATED = 0x1;      // linear or quadratic attenuation (positional lights only)
constexpr ULONG LIGHT_KIND_SPOT = 0x2;            // spot cutoff other than 180
constexpr ULONG LIGHT_KIND_DIRECTIONAL = 0x4;     // position w is 0
constexpr ULONG LIGHT_KIND_CONSTANT_ONLY = 0x10;  // constant attenuation other than 1 alone (positional lights only)

// One light as the lighting routines read it (one per light number; only
// the enabled lights are copied).
struct PipeLightRecord {
  float eyePosition[4];    // x, y, z, w; w = 0 marks a directional light
  float lightVector[3];    // lighting space
  float spotDirection[3];  // lighting space, unit length
  float halfVector[3];
  float ambient[4];  // R, G, B, A as given
  float diffuse[4];
  float specular[4];
  float constantAttenuation;
  float linearAttenuation;
  float quadraticAttenuation;
  float reciprocalConstantAttenuation;  // 1 / constant with LIGHT_KIND_CONSTANT_ONLY, else 1.0
  float spotCosCutoff;
  float spotExponent;
  float constantSpotFactor;  // 1.0 for every light without LIGHT_KIND_SPOT
  ULONG nextLight;           // the next enabled light's number, or LIGHT_LIST_END
  ULONG kindFlags;           // LIGHT_KIND_*
};
static_assert(sizeof(PipeLightRecord) == 34 * 4);

// The specular table: entry i is (i / 255) to the power shininess, or
// SPECULAR_NOT_COMPUTED until first needed.
constexpr int SPECULAR_TABLE_ENTRIES = 256;
constexpr float SPECULAR_NOT_COMPUTED = -1.0f;

// The colour pointers of a material record, in the order of its colours.
enum MaterialColor : int {
  MATERIAL_AMBIENT = 0,
  MATERIAL_DIFFUSE = 1,
  MATERIAL_SPECULAR = 2,
  MATERIAL_EMISSION = 3,
  MATERIAL_COLORS = 4
};

// One face's material as the lighting routines read it: the colours on the
// 0 to 256 scale, the pointers the routines read them through (normally at
// the record's own colours; colour material aims two of them at a vertex's
// colour), the specular epsilon and shininess, and the lazily filled
// specular table.
struct PipeMaterialRecord {
  float ambient[4];
  float diffuse[4];
  float specular[4];
  float emission[4];
  float* colors[MATERIAL_COLORS];
  float specularEpsilon;
  float shininess;
  float specularTable[SPECULAR_TABLE_ENTRIES];
  float* specularTablePointer;
};

// A colour-material slot: the address of one material colour pointer. A
// pair names the two pointers the current colour replaces in one pass.
using ColorMaterialSlot = float**;
constexpr int COLOR_MATERIAL_PAIR = 2;
