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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Directional lights under an infinite viewer with the current colour, four
// vertices at a time: each lane makes the single-precision operations of the
// vertex loop below in the same order, so that every colour keeps its bits;
// a light adds its terms only in the lanes it faces or highlights, and the
// powers come from the specular table lane by lane. Returns the first vertex
// left for the loop (fewer than four remain).
namespace four {

inline __m128 dot(__m128 x, __m128 y, __m128 z, const __m128 (&v)[3]) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, v[0]), _mm_mul_ps(y, v[1])), _mm_mul_ps(z, v[2]));
}
// The lanes whose bit pattern, as a signed integer, exceeds the bound's.
inline __m128 greater(__m128 a, __m128i bound) { return _mm_castsi128_ps(_mm_cmpgt_epi32(_mm_castps_si128(a), bound)); }
// a where mask is set, b elsewhere.
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

}  // namespace four

// The lights a routine serves: one or two for the One and Two routines (a
// list of another length is left to the vertex loop), any count for Many.
template <Lights N>
constexpr int kFixedLights = N == Lights::One ? 1 : (N == Lights::Two ? 2 : 0);

// A light's vectors and colours in every lane: its direction, its half
// vector, and the colours its diffuse and specular terms are multiplied by
// (the light's times the material's for One and Two, the light's for Many).
struct LightLanes {
  __m128 direction[3], half[3], diffuse[3], specular[3];
};

template <Lights N>
LONG lightDirectionalFour(PipeState* pipe, const LightList& list, const MaterialProducts& p, LONG first, LONG count) {
  if (kFixedLights<N> != 0 && list.count != kFixedLights<N>) return first;
  const int lights = kFixedLights<N> != 0 ? kFixedLights<N> : list.count;
  PipeMaterialRecord* material = pipe->currentMaterial;
  float* const* c = material->colors;
  const int32_t epsilonBits = signedBits(material->specularEpsilon);
  LightLanes lanes[MAX_LIGHTS];
  for (int j = 0; j < lights; ++j) {
    const PipeLightRecord& light = *list.lights[j];
    for (int r = 0; r < 3; ++r) {
      lanes[j].direction[r] = _mm_set1_ps(light.lightVector[r]);
      lanes[j].half[r] = _mm_set1_ps(light.halfVector[r]);
      lanes[j].diffuse[r] = _mm_set1_ps(N == Lights::Many ? light.diffuse[r] : p.diffuse[j][r]);
      lanes[j].specular[r] = _mm_set1_ps(N == Lights::Many ? light.specular[r] : p.specular[j][r]);
    }
  }
  __m128 base[3], materialDiffuse[3], materialSpecular[3];
  for (int r = 0; r < 3; ++r) {
    base[r] = _mm_set1_ps(p.base[r]);
    materialDiffuse[r] = _mm_set1_ps(c[MATERIAL_DIFFUSE][r]);
    materialSpecular[r] = _mm_set1_ps(c[MATERIAL_SPECULAR][r]);
  }
  const __m128 alpha = _mm_set1_ps(c[MATERIAL_DIFFUSE][3]);
  const __m128i facing = _mm_set1_epi32(signedBits(LIGHT_FACING_THRESHOLD));
  const __m128i epsilon = _mm_set1_epi32(epsilonBits);
  const float* nx = pipe->normals;
  const float* ny = nx + VERTEX_BUFFER_CAPACITY;
  const float* nz = ny + VERTEX_BUFFER_CAPACITY;
  float* const litColors = pipe->litColors;
  bool darkSpecular[MAX_LIGHTS];
  for (int j = 0; j < lights; ++j) darkSpecular[j] = p.darkSpecular[j];
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  LONG v = first;
  for (; v + 4 <= first + count; v += 4) {
    const __m128 x = _mm_loadu_ps(nx + v), y = _mm_loadu_ps(ny + v), z = _mm_loadu_ps(nz + v);
    __m128 d[3] = {zero, zero, zero};
    __m128 s[3] = {zero, zero, zero};
    // Whether any lane took a specular term. Without one every S is +0,
    // which for the One and Two routines leaves the sum it is added to as it
    // is: D is a sum that starts at +0, which rounding to nearest never
    // makes -0, so the base colour plus D is never -0 either, and as the
    // result of an addition it is never a signalling NaN. The addition is then
    // skipped. Many multiplies D by the material's diffuse colour, which can
    // make -0: it always adds S.
    bool anyLit = false;
    for (int j = 0; j < lights; ++j) {
      const LightLanes& light = lanes[j];
      const __m128 nl = four::dot(x, y, z, light.direction);
      const __m128 faces = four::greater(nl, facing);
      if (_mm_movemask_ps(faces) == 0) continue;
      const __m128 nh = four::dot(x, y, z, light.half);
      __m128 highlight = _mm_and_ps(faces, four::greater(nh, epsilon));
      if (darkSpecular[j]) highlight = _mm_and_ps(highlight, _mm_cmpnle_ps(nh, one));
      const int lit = _mm_movemask_ps(highlight);
#pragma GCC unroll 3
      for (int r = 0; r < 3; ++r) d[r] = four::select(faces, _mm_add_ps(d[r], _mm_mul_ps(nl, light.diffuse[r])), d[r]);
      if (lit == 0) continue;
      anyLit = true;
      alignas(16) float cosines[4], powers[4] = {};
      _mm_store_ps(cosines, nh);
      for (int k = 0; k < 4; ++k)
        if (lit & (1 << k)) powers[k] = specular::component(material, cosines[k]);
      const __m128 power = _mm_load_ps(powers);
#pragma GCC unroll 3
      for (int r = 0; r < 3; ++r) {
        __m128 term = _mm_mul_ps(power, light.specular[r]);
        if constexpr (N == Lights::Many) term = _mm_mul_ps(term, materialSpecular[r]);
        s[r] = four::select(highlight, _mm_add_ps(s[r], term), s[r]);
      }
    }
    __m128 red, green, blue, alpha4 = alpha;
    if constexpr (N == Lights::Many) {
      red = _mm_add_ps(base[0], _mm_mul_ps(d[0], materialDiffuse[0]));
      green = _mm_add_ps(base[1], _mm_mul_ps(d[1], materialDiffuse[1]));
      blue = _mm_add_ps(base[2], _mm_mul_ps(d[2], materialDiffuse[2]));
    } else {
      red = _mm_add_ps(base[0], d[0]);
      green = _mm_add_ps(base[1], d[1]);
      blue = _mm_add_ps(base[2], d[2]);
    }
    if (N == Lights::Many || anyLit) {
      red = _mm_add_ps(red, s[0]);
      green = _mm_add_ps(green, s[1]);
      blue = _mm_add_ps(blue, s[2]);
    }
    _MM_TRANSPOSE4_PS(red, green, blue, alpha4);
    float* litColor = litColors + 4 * v;
    _mm_storeu_ps(litColor, red);
    _mm_storeu_ps(litColor + 4, green);
    _mm_storeu_ps(litColor + 8, blue);
    _mm_storeu_ps(litColor + 12, alpha4);
  }
  return v;
}
#endif

#if defined(__x86_64__)
// The same eight vertices at a time: each lane makes the same operations in
// the same order as the four-lane loop, so that every colour keeps its bits.
// Returns the first vertex left for the four-lane loop (fewer than eight
// remain).
namespace eight {

ZELVA_EIGHT_LANES inline __m256 dot(__m256 x, __m256 y, __m256 z, const __m256 (&v)[3]) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, v[0]), _mm256_mul_ps(y, v[1])), _mm256_mul_ps(z, v[2]));
}
// The lanes whose bit pattern, as a signed integer, exceeds the bound's.
ZELVA_EIGHT_LANES inline __m256 greater(__m256 a, __m256i bound) {
  return _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_castps_si256(a), bound));
}
// a where mask is set, b elsewhere.
ZELVA_EIGHT_LANES inline __m256 select(__m256 mask, __m256 a, __m256 b) {
  return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}

struct LightLanes {
  __m256 direction[3], half[3], diffuse[3], specular[3];
};

}  // namespace eight

template <Lights N>
ZELVA_EIGHT_LANES LONG lightDirectionalEight(PipeState* pipe, const LightList& list, const MaterialProducts& p,
                                             LONG first, LONG count) {
  if (kFixedLights<N> != 0 && list.count != kFixedLights<N>) return first;
  const int lights = kFixedLights<N> != 0 ? kFixedLights<N> : list.count;
  PipeMaterialRecord* material = pipe->currentMaterial;
  float* const* c = material->colors;
  eight::LightLanes lanes[MAX_LIGHTS];
  for (int j = 0; j < lights; ++j) {
    const PipeLightRecord& light = *list.lights[j];
    for (int r = 0; r < 3; ++r) {
      lanes[j].direction[r] = _mm256_set1_ps(light.lightVector[r]);
      lanes[j].half[r] = _mm256_set1_ps(light.halfVector[r]);
      lanes[j].diffuse[r] = _mm256_set1_ps(N == Lights::Many ? light.diffuse[r] : p.diffuse[j][r]);
      lanes[j].specular[r] = _mm256_set1_ps(N == Lights::Many ? light.specular[r] : p.specular[j][r]);
    }
  }
  __m256 base[3], materialDiffuse[3], materialSpecular[3];
  for (int r = 0; r < 3; ++r) {
    base[r] = _mm256_set1_ps(p.base[r]);
    materialDiffuse[r] = _mm256_set1_ps(c[MATERIAL_DIFFUSE][r]);
    materialSpecular[r] = _mm256_set1_ps(c[MATERIAL_SPECULAR][r]);
  }
  const __m256 alpha = _mm256_set1_ps(c[MATERIAL_DIFFUSE][3]);
  const __m256i facing = _mm256_set1_epi32(signedBits(LIGHT_FACING_THRESHOLD));
  const __m256i epsilon = _mm256_set1_epi32(signedBits(material->specularEpsilon));
  const float* nx = pipe->normals;
  const float* ny = nx + VERTEX_BUFFER_CAPACITY;
  const float* nz = ny + VERTEX_BUFFER_CAPACITY;
  float* const litColors = pipe->litColors;
  bool darkSpecular[MAX_LIGHTS];
  for (int j = 0; j < lights; ++j) darkSpecular[j] = p.darkSpecular[j];
  const __m256 zero = _mm256_setzero_ps();
  const __m256 one = _mm256_set1_ps(1.0f);
  LONG v = first;
  for (; v + 8 <= first + count; v += 8) {
    const __m256 x = _mm256_loadu_ps(nx + v), y = _mm256_loadu_ps(ny + v), z = _mm256_loadu_ps(nz + v);
    __m256 d[3] = {zero, zero, zero};
    __m256 s[3] = {zero, zero, zero};
    // As in the four-lane loop, S is added only when a lane took a specular
    // term, except by Many.
    bool anyLit = false;
    for (int j = 0; j < lights; ++j) {
      const eight::LightLanes& light = lanes[j];
      const __m256 nl = eight::dot(x, y, z, light.direction);
      const __m256 faces = eight::greater(nl, facing);
      if (_mm256_movemask_ps(faces) == 0) continue;
      const __m256 nh = eight::dot(x, y, z, light.half);
      __m256 highlight = _mm256_and_ps(faces, eight::greater(nh, epsilon));
      if (darkSpecular[j]) highlight = _mm256_and_ps(highlight, _mm256_cmp_ps(nh, one, _CMP_NLE_US));
      const int lit = _mm256_movemask_ps(highlight);
#pragma GCC unroll 3
      for (int r = 0; r < 3; ++r)
        d[r] = eight::select(faces, _mm256_add_ps(d[r], _mm256_mul_ps(nl, light.diffuse[r])), d[r]);
      if (lit == 0) continue;
      anyLit = true;
      alignas(32) float cosines[8], powers[8] = {};
      _mm256_store_ps(cosines, nh);
      for (int k = 0; k < 8; ++k)
        if (lit & (1 << k)) powers[k] = specular::component(material, cosines[k]);
      const __m256 power = _mm256_load_ps(powers);
#pragma GCC unroll 3
      for (int r = 0; r < 3; ++r) {
        __m256 term = _mm256_mul_ps(power, light.specular[r]);
        if constexpr (N == Lights::Many) term = _mm256_mul_ps(term, materialSpecular[r]);
        s[r] = eight::select(highlight, _mm256_add_ps(s[r], term), s[r]);
      }
    }
    __m256 red, green, blue, alpha8 = alpha;
    if constexpr (N == Lights::Many) {
      red = _mm256_add_ps(base[0], _mm256_mul_ps(d[0], materialDiffuse[0]));
      green = _mm256_add_ps(base[1], _mm256_mul_ps(d[1], materialDiffuse[1]));
      blue = _mm256_add_ps(base[2], _mm256_mul_ps(d[2], materialDiffuse[2]));
    } else {
      red = _mm256_add_ps(base[0], d[0]);
      green = _mm256_add_ps(base[1], d[1]);
      blue = _mm256_add_ps(base[2], d[2]);
    }
    if (N == Lights::Many || anyLit) {
      red = _mm256_add_ps(red, s[0]);
      green = _mm256_add_ps(green, s[1]);
      blue = _mm256_add_ps(blue, s[2]);
    }
    storeEightColors(litColors + 4 * v, red, green, blue, alpha8);
  }
  return v;
}
#endif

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
    if (width == LaneWidth::Eight) v = lightDirectionalEight<N>(pipe, list, p, first, count);
#endif
  if constexpr (Directional && !Local && !ColorsIn)
    if (width != LaneWidth::One) v = lightDirectionalFour<N>(pipe, list, p, v, first + count - v);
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
