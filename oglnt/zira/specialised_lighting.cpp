// The specialised lighting routines and their selection. Every routine
// lights in model space with neither attenuation nor spot light: positions
// and normals are used as the buffer holds them, and the colour of a vertex
// is its base colour (ambient sum x material ambient + emission) plus, for
// each light that faces it, the diffuse and specular terms. A light faces the
// vertex when N.L (for a positional light the product with the unnormalised
// vector to the light) exceeds 1/256; its specular term counts when N.H
// exceeds the material's specular epsilon.
#include "oglnt/zira/specialised_lighting.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "oglnt/gl_context.h"
#include "oglnt/zira/eight_lanes.h"
#include "oglnt/zira/specular_component.h"
#include "oglnt/zira/sqrt_tables.h"

namespace {

// N.L must exceed this for a light to add diffuse and specular light. The
// test is made on the bit patterns as signed integers, so that any negative
// product fails at once.
constexpr float LIGHT_FACING_THRESHOLD = 1.0f / 256.0f;
constexpr int32_t signedBits(float f) { return std::bit_cast<int32_t>(f); }
inline bool facesLight(float nl) { return signedBits(nl) > signedBits(LIGHT_FACING_THRESHOLD); }

struct Vec3 {
  float x, y, z;
};
inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 vec3(const float* p) { return {p[0], p[1], p[2]}; }
inline Vec3 fastNormalise(const Vec3& v) { return v * invsqrt::lighting(dot(v, v)); }

// Plane `plane` of the three-plane array at `planes`, vertex v.
inline float planeValue(const float* planes, int plane, LONG v) { return planes[plane * VERTEX_BUFFER_CAPACITY + v]; }
inline Vec3 planeVector(const float* planes, LONG v) {
  return {planeValue(planes, 0, v), planeValue(planes, 1, v), planeValue(planes, 2, v)};
}

enum class Lights { One, Two, Many };

// The lights of the list, in order, and the ambient light they and the light
// model give together, summed as the list is walked.
struct LightList {
  const PipeLightRecord* lights[MAX_LIGHTS];
  int count = 0;
  float ambient[3];
};

void listLights(const PipeState* pipe, LightList* list) {
  for (int r = 0; r < 3; ++r) list->ambient[r] = pipe->lightModelAmbient[r];
  for (ULONG i = pipe->firstLight; !lightListEnds(i) && list->count < MAX_LIGHTS; i = pipe->lights[i].nextLight) {
    const PipeLightRecord& l = pipe->lights[i];
    list->lights[list->count++] = &l;
    for (int r = 0; r < 3; ++r) list->ambient[r] += l.ambient[r];
  }
}

// What a call forms from the material colours: the base colour and, for the
// One and Two routines, each light's diffuse and specular colour times the
// material's; and for each light whether its specular term is nothing but
// zeros.
struct MaterialProducts {
  float base[3];
  float diffuse[MAX_LIGHTS][3];
  float specular[MAX_LIGHTS][3];
  bool darkSpecular[MAX_LIGHTS];
};

// A light's specular term power x light specular x material specular, for
// every power the table gives (0 to 1): a zero of either sign when each
// component is a zero times a finite value or a finite value times zero, and
// adding such a zero leaves the sum S as it is. The light colour is held
// below this for the product with the power to stay finite.
constexpr float SPECULAR_FINITE_LIMIT = 1e30f;
inline bool zeroTimesFinite(float a, float b) {
  return (a == 0.0f && std::fabs(b) <= SPECULAR_FINITE_LIMIT) || (b == 0.0f && std::fabs(a) <= SPECULAR_FINITE_LIMIT);
}

template <Lights N>
void formProducts(const PipeState* pipe, const LightList& list, MaterialProducts* p) {
  float* const* c = pipe->currentMaterial->colors;
  for (int r = 0; r < 3; ++r) p->base[r] = list.ambient[r] * c[MATERIAL_AMBIENT][r] + c[MATERIAL_EMISSION][r];
  for (int j = 0; j < list.count; ++j) {
    bool dark = true;
    for (int r = 0; r < 3; ++r) {
      if constexpr (N == Lights::Many) {
        dark = dark && zeroTimesFinite(list.lights[j]->specular[r], c[MATERIAL_SPECULAR][r]);
      } else {
        p->diffuse[j][r] = list.lights[j]->diffuse[r] * c[MATERIAL_DIFFUSE][r];
        p->specular[j][r] = list.lights[j]->specular[r] * c[MATERIAL_SPECULAR][r];
        dark = dark && p->specular[j][r] == 0.0f;
      }
    }
    p->darkSpecular[j] = dark;
  }
}

// Whether a light's highlight at N.H = nh changes S: not when its specular
// term is all zeros and the power is one the table gives (nh at most 1,
// never NaN), which is finite.
inline bool specularCounts(bool highlight, bool dark, float nh) { return highlight && !(dark && nh <= 1.0f); }

// Colour material: the two material colours the current slots name become
// the vertex's own colour.
inline void takeVertexColor(PipeState* pipe, LONG v) {
  float* color = pipe->inputPointers.colors + 4 * v;
  *pipe->colorMaterialCurrent[0] = color;
  *pipe->colorMaterialCurrent[1] = color;
}

// The lights a routine serves: one or two for the One and Two routines (a
// list of another length is left to the vertex loop), any count for Many.
template <Lights N>
constexpr int kFixedLights = N == Lights::One ? 1 : (N == Lights::Two ? 2 : 0);

// The directional lights' loop four vertices at a time, and eight at a time
// on processors with the 256-bit operations.
#define ZELVA_LANE_LOOP "oglnt/zira/directional_light_lanes.inc"
#include "oglnt/zira/lane_loop_widths.inc"

// The vertices of a run lit with loops of the given width, which the build
// and processor have: only directional lights under an infinite viewer with
// the current colour have lanes, every other routine takes the vertex loop at
// any width.
template <Lights N, bool Directional, bool Local, bool ColorsIn>
void lightVertices(PipeState* pipe, LONG first, LONG count, LaneWidth width) {
  LightList list;
  listLights(pipe, &list);

  PipeMaterialRecord* material = pipe->currentMaterial;
  float* const* c = material->colors;
  const int32_t epsilonBits = signedBits(material->specularEpsilon);
  const Vec3 viewerDirection = vec3(pipe->viewerDirection);
  const Vec3 viewerPosition = vec3(pipe->viewerPosition);

  MaterialProducts p;
  if constexpr (!ColorsIn) formProducts<N>(pipe, list, &p);

  LONG v = first;
#if defined(__SSE2__)
#if defined(__x86_64__)
  if constexpr (Directional && !Local && !ColorsIn)
    if (width == LaneWidth::Eight) v = eight::lightDirectional<N>(pipe, list, p, first, count);
#endif
  if constexpr (Directional && !Local && !ColorsIn)
    if (width != LaneWidth::One) v = four::lightDirectional<N>(pipe, list, p, v, first + count - v);
#else
  (void)width;
#endif
  for (; v < first + count; ++v) {
    if constexpr (ColorsIn) {
      takeVertexColor(pipe, v);
      formProducts<N>(pipe, list, &p);
    }
    const Vec3 n = planeVector(pipe->normals, v);
    Vec3 e{0.0f, 0.0f, 0.0f};
    if constexpr (Local || !Directional) e = planeVector(pipe->inputPointers.positionPlanes, v);
    Vec3 toViewer = viewerDirection;
    if constexpr (Local) toViewer = fastNormalise(viewerPosition - e);

    float d[3] = {0.0f, 0.0f, 0.0f};
    float s[3] = {0.0f, 0.0f, 0.0f};
    for (int j = 0; j < list.count; ++j) {
      const PipeLightRecord& light = *list.lights[j];
      Vec3 l;
      float nl;
      if constexpr (Directional) {
        l = vec3(light.lightVector);
        nl = dot(n, l);
        if (!facesLight(nl)) continue;
      } else {
        const Vec3 toLight = vec3(light.lightVector) - e;
        const float unnormalised = dot(n, toLight);
        if (!facesLight(unnormalised)) continue;
        const float r = invsqrt::lighting(dot(toLight, toLight));
        l = toLight * r;
        nl = unnormalised * r;
      }
      Vec3 h;
      if constexpr (Directional && !Local)
        h = vec3(light.halfVector);
      else
        h = fastNormalise(l + toViewer);
      const float nh = dot(n, h);
      const bool highlight = specularCounts(signedBits(nh) > epsilonBits, p.darkSpecular[j], nh);
      const float power = highlight ? specular::component(material, nh) : 0.0f;
      // The three colour components, unrolled: the loop runs per light and vertex.
#pragma GCC unroll 3
      for (int r = 0; r < 3; ++r) {
        if constexpr (N == Lights::Many) {
          d[r] += nl * light.diffuse[r];
          if (highlight) s[r] += power * light.specular[r] * c[MATERIAL_SPECULAR][r];
        } else {
          d[r] += nl * p.diffuse[j][r];
          if (highlight) s[r] += power * p.specular[j][r];
        }
      }
    }

    float* out = pipe->litColors + 4 * v;
#pragma GCC unroll 3
    for (int r = 0; r < 3; ++r) {
      if constexpr (N == Lights::Many)
        out[r] = p.base[r] + d[r] * c[MATERIAL_DIFFUSE][r] + s[r];
      else
        out[r] = p.base[r] + d[r] + s[r];
    }
    out[3] = c[MATERIAL_DIFFUSE][3];
  }
}

// No light: every vertex gets the base colour, light-model ambient x
// material ambient + emission.
template <bool ColorsIn>
void lightWithoutLights(PipeState* pipe, LONG first, LONG count) {
  float* const* c = pipe->currentMaterial->colors;
  const float* ambient = pipe->lightModelAmbient;
  float base[4];
  for (LONG v = first; v < first + count; ++v) {
    if (ColorsIn || v == first) {
      if constexpr (ColorsIn) takeVertexColor(pipe, v);
      for (int r = 0; r < 3; ++r) base[r] = ambient[r] * c[MATERIAL_AMBIENT][r] + c[MATERIAL_EMISSION][r];
      base[3] = c[MATERIAL_DIFFUSE][3];
    }
    float* out = pipe->litColors + 4 * v;
    for (int r = 0; r < 4; ++r) out[r] = base[r];
  }
}

// The routines a row of the table names, by its count, kind and viewer.
template <LightCountClass K, bool Directional, bool Local, bool ColorsIn>
void lightSet(PipeState* pipe, LONG first, LONG count, LaneWidth width) {
  if constexpr (K == LIGHTS_NONE)
    lightWithoutLights<ColorsIn>(pipe, first, count);
  else if constexpr (K == LIGHTS_ONE)
    lightVertices<Lights::One, Directional, Local, ColorsIn>(pipe, first, count, width);
  else if constexpr (K == LIGHTS_TWO)
    lightVertices<Lights::Two, Directional, Local, ColorsIn>(pipe, first, count, width);
  else
    lightVertices<Lights::Many, Directional, Local, ColorsIn>(pipe, first, count, width);
}

}  // namespace

#define LIGHT_PAIR(stem, lights, directional, localViewer)                                \
  void warpfLights##stem##ColorsIn(PipeState* pipe, LONG first, LONG count) {             \
    lightSet<lights, directional, localViewer, true>(pipe, first, count, LaneWidth::One); \
  }                                                                                       \
  void warpfLights##stem(PipeState* pipe, LONG first, LONG count) {                       \
    lightSet<lights, directional, localViewer, false>(pipe, first, count, widestLanes()); \
  }
#include "oglnt/zira/specialised_light_routines.def"
#undef LIGHT_PAIR

bool warpfLightsWith(LaneWidth width, LightingRoutine plain, PipeState* pipe, LONG first, LONG count) {
  if (!laneWidthAvailable(width)) return false;
#define LIGHT_PAIR(stem, lights, directional, localViewer)                        \
  if (plain == &warpfLights##stem) {                                              \
    lightSet<lights, directional, localViewer, false>(pipe, first, count, width); \
    return true;                                                                  \
  }
#include "oglnt/zira/specialised_light_routines.def"
#undef LIGHT_PAIR
  return false;
}

void warpfOptimizeLightPipe(GLContext* gc) {
  const LightingSetup& setup = gc->lightingSetup;
  const GLLightRecord* lights = gc->lighting.lights;
  LightCountClass wanted = LIGHTS_NONE;
  bool directional = false;
  const bool local = gc->lighting.model.localViewer != 0;

  if (!lightListEnds(setup.firstLight)) {
    // Only lights without attenuation or spot, all of one kind, lit in
    // model space are served; anything else keeps the general routines.
    const ULONG kind = lights[setup.firstLight].kindFlags;
    bool served = gc->prepared.modelViewScale != 0.0f;
    int count = 0;
    for (ULONG i = setup.firstLight; !lightListEnds(i); i = lights[i].nextLight) {
      const ULONG k = lights[i].kindFlags;
      if ((k & (LIGHT_KIND_ATTENUATED | LIGHT_KIND_CONSTANT_ONLY | LIGHT_KIND_SPOT)) != 0 || k != kind) served = false;
      ++count;
    }
    if (!served) return;
    directional = (kind & LIGHT_KIND_DIRECTIONAL) != 0;
    if (count == 1)
      wanted = LIGHTS_ONE;
    else if (count == 2 && !local)
      wanted = LIGHTS_TWO;
    else
      wanted = LIGHTS_MANY;
  }

  for (const LightRoutinePair& pair : LightRoutineSelection) {
    if (pair.lights != wanted) continue;
    if (wanted != LIGHTS_NONE && (pair.directional != directional || pair.localViewer != local)) continue;
    gc->stageRoutines.lightsColors = pair.colorsIn;
    gc->stageRoutines.lights = pair.plain;
    return;
  }
}
