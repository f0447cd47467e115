// The lighting stage: the walk over a buffer's runs with the material
// changes the buffer carries, the normals brought into the lighting space,
// and the general lighting routines with the full lighting equation.
#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/slice_colors.h"

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <initializer_list>

#include "oglnt/zira/eight_lanes.h"
#include "oglnt/zira/fast_power.h"
#include "oglnt/zira/lighting_records.h"
#include "oglnt/zira/pipe_state.h"
#include "oglnt/zira/specular_component.h"
#include "oglnt/zira/sqrt_tables.h"

namespace {

constexpr int PLANE = VERTEX_BUFFER_CAPACITY;  // floats from one plane of an attribute to the next

// q within two units in the last place of 1.0: (bits + 1) with the two low
// bits cleared is the pattern of 1.0.
constexpr ULONG UNIT_PATTERN = 0x3F800000;
constexpr ULONG UNIT_WINDOW_MASK = ~0x3u;
bool nearlyUnit(float q) { return ((std::bit_cast<ULONG>(q) + 1) & UNIT_WINDOW_MASK) == UNIT_PATTERN; }

const float* currentNormals(const PipeState* pipe) {
  return (pipe->statusWord & STATUS_NORMALS_IN_WORK_ARRAY) ? &pipe->workNormals[0][0]
                                                           : pipe->inputPointers.normalPlanes;
}

// One run-list field: where it sits in the word and how the word is cut.
struct RunFields {
  int processShift;
  int skipShift;
  ULONG keptAtCut;  // the bits of the word at a cut that belong to other walks
};
constexpr RunFields kStageRuns{0, RUN_SKIP_SHIFT, 0x00FFFF00};
constexpr RunFields kFrontLightingRuns{0, LIGHT_RUN_FRONT_UNUSED_SHIFT, 0xFFFF0000};
constexpr RunFields kBackLightingRuns{LIGHT_RUN_BACK_USED_SHIFT, LIGHT_RUN_BACK_UNUSED_SHIFT, 0x0000FFFF};

// One face's pass: the material it lights with, its colour-material pair,
// the lit-colour array it writes, its material stream and whether its
// normals are negated.
struct Pass {
  PipeMaterialRecord* material;
  ColorMaterialSlot* colorMaterialPair;
  float* litColors;
  MaterialChangeRecord** stream;
  bool negate;
};

// The next record of a face's material stream into its current material.
void applyMaterialChange(PipeState* pipe, MaterialChangeRecord** stream) {
  const MaterialChangeRecord& change = **stream;
  PipeMaterialRecord* m = pipe->currentMaterial;
  std::memcpy(m->ambient, change.ambient, sizeof m->ambient);
  std::memcpy(m->diffuse, change.diffuse, sizeof m->diffuse);
  std::memcpy(m->specular, change.specular, sizeof m->specular);
  std::memcpy(m->emission, change.emission, sizeof m->emission);
  if (change.shininess != m->shininess) {
    for (float& entry : m->specularTable) entry = SPECULAR_NOT_COMPUTED;
    m->specularEpsilon = change.specularEpsilon;
    m->shininess = change.shininess;
  }
  ++*stream;
}

// The normals of a run as the routines read them. A front run takes the
// normals into the lighting space and to unit length as asked; a back run
// negates them as well.
void prepareNormals(PipeState* pipe, LONG first, LONG count, ULONG statusOnEntry, bool negate) {
  pipe->statusWord = (pipe->statusWord & ~STATUS_NORMALS_IN_WORK_ARRAY) | statusOnEntry;
  const bool eyeSpace = pipe->modelViewScale == 0.0f;
  const bool normalize = (pipe->pipeFlags[0] & PIPE0_NORMALIZE) != 0;
  if (eyeSpace) {
    warpfTransformNormals(pipe, first, count);
    pipe->statusWord |= STATUS_NORMALS_IN_WORK_ARRAY;
  }
  if (negate) {
    if (normalize) {
      warpfNormalizeAndInvertNormals(pipe, first, count);
    } else {
      const float* in = currentNormals(pipe);
      float* out = &pipe->workNormals[0][0];
      for (int c = 0; c < NORMAL_PLANES; ++c)
        for (LONG v = first; v < first + count; ++v) out[c * PLANE + v] = -in[c * PLANE + v];
    }
    pipe->statusWord |= STATUS_NORMALS_IN_WORK_ARRAY;
  } else if (normalize) {
    warpfNormalizeNormals(pipe, first, count);
    pipe->statusWord |= STATUS_NORMALS_IN_WORK_ARRAY;
  }
  pipe->normals = currentNormals(pipe);
}

// Walks one run list, cutting runs at material events and lighting the runs
// to process.
void walkRuns(PipeState* pipe, ULONG* runs, const RunFields& fields, const Pass& pass, ULONG statusOnEntry) {
  const LONG count = static_cast<LONG>(pipe->vertexCount);
  const bool materials = (pipe->bufferFlags & BUFFER_MATERIALS) != 0;
  const bool colorsIn = !(pipe->bufferFlags & BUFFER_COLOR_NONE) && (pipe->pipeFlags[0] & PIPE0_COLOR_MATERIAL);
  const LightingRoutine routine = colorsIn ? pipe->stages.lightsColors : pipe->stages.lights;
  LONG v = 0;
  while (v < count) {
    const ULONG word = runs[v];
    LONG process = static_cast<LONG>(word >> fields.processShift & 0xFF);
    const LONG skip = static_cast<LONG>(word >> fields.skipShift & 0xFF);
    if (process == 0 && skip == 0) break;
    LONG n = process > 0 ? process : skip;
    if (materials) {
      const ULONG materialWord = pipe->materialRuns[v];
      const LONG d = static_cast<LONG>(materialWord & MATERIAL_RUN_LENGTH);
      if (n > d && d > 0) {
        // The run ends at the material event; the rest starts a run there.
        const int shift = process > 0 ? fields.processShift : fields.skipShift;
        runs[v + d] = (runs[v + d] & fields.keptAtCut) | static_cast<ULONG>(n - d) << shift;
        n = d;
      } else if (n < d) {
        pipe->materialRuns[v + n] = static_cast<ULONG>(d - n);
      }
      if (materialWord & MATERIAL_RUN_CHANGE) applyMaterialChange(pipe, pass.stream);
    }
    if (process > 0) {
      prepareNormals(pipe, v, n, statusOnEntry, pass.negate);
      if (routine != nullptr) routine(pipe, v, n);
    }
    v += n;
  }
}

void usePass(PipeState* pipe, const Pass& pass) {
  pipe->currentMaterial = pass.material;
  pipe->colorMaterialCurrent[0] = pass.colorMaterialPair[0];
  pipe->colorMaterialCurrent[1] = pass.colorMaterialPair[1];
  pipe->litColors = pass.litColors;
}

// At the start of a buffer the material colours come from the records again,
// and the colours colour material tracks take the current colour.
void resetColorMaterial(PipeState* pipe) {
  for (PipeMaterialRecord* m : {&pipe->frontMaterial, &pipe->backMaterial}) {
    float* own[MATERIAL_COLORS] = {m->ambient, m->diffuse, m->specular, m->emission};
    for (int c = 0; c < MATERIAL_COLORS; ++c) m->colors[c] = own[c];
  }
  for (ColorMaterialSlot slot : {pipe->colorMaterialFront[0], pipe->colorMaterialFront[1], pipe->colorMaterialBack[0],
                                 pipe->colorMaterialBack[1]})
    std::memcpy(*slot, pipe->currentColor, COLOR_COMPONENTS * sizeof(float));
}

// ---------------------------------------------------------------------------
// The lighting equation.

// Three floats held as values, so that the per-light work stays in
// registers; the dot product sums x, then y, then z.
struct Vec3 {
  float x, y, z;
};
inline Vec3 load3(const float* p) { return {p[0], p[1], p[2]}; }
inline float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator*(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// sum + s x c for the first three components of the colour c.
inline Vec3 addScaled(const Vec3& sum, float s, const float* c) {
  return {sum.x + s * c[0], sum.y + s * c[1], sum.z + s * c[2]};
}

#if defined(__SSE2__)
// The lighting equation with the current colour for four vertices at a
// time: each lane makes the vertex loop's single-precision operations below
// in the same order; what depends on the light alone is decided once for
// the four, a light adds its diffuse and specular terms only in the lanes
// it faces and highlights, and the spot powers and specular powers are
// taken lane by lane. Returns the first vertex left for the loop (fewer
// than four remain).
namespace four {

struct Vec {
  __m128 x, y, z;
};
inline Vec splat(const float* p) { return {_mm_set1_ps(p[0]), _mm_set1_ps(p[1]), _mm_set1_ps(p[2])}; }
inline Vec planes(const float* p, LONG v) {
  return {_mm_loadu_ps(p + v), _mm_loadu_ps(p + PLANE + v), _mm_loadu_ps(p + 2 * PLANE + v)};
}
inline __m128 dot(const Vec& a, const Vec& b) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
inline Vec operator-(const Vec& a, const Vec& b) {
  return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}
inline Vec operator+(const Vec& a, const Vec& b) {
  return {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
}
inline Vec operator*(const Vec& a, __m128 s) { return {_mm_mul_ps(a.x, s), _mm_mul_ps(a.y, s), _mm_mul_ps(a.z, s)}; }
// a where mask is set, b elsewhere.
inline __m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
// f applied to the lanes of mask (bits of a lane mask), 0 in the others.
template <typename F>
inline __m128 perLane(__m128 values, int mask, F f) {
  alignas(16) float in[4], out[4] = {};
  _mm_store_ps(in, values);
  for (int k = 0; k < 4; ++k)
    if (mask & (1 << k)) out[k] = f(in[k]);
  return _mm_load_ps(out);
}

// A listed light as the four lanes read it, made once per call.
struct LightLanes {
  const PipeLightRecord* light;
  Vec vector, spotDirection, half;
  __m128 ambient[3], diffuse[3], specular[3];
};

inline void splatColor(const float* c, __m128 (&lanes)[3]) {
  for (int r = 0; r < 3; ++r) lanes[r] = _mm_set1_ps(c[r]);
}

// sum + s x c in the lanes of mask, sum elsewhere, with c in every lane.
inline Vec addScaledLanes(const Vec& sum, __m128 s, const __m128 (&c)[3], __m128 mask) {
  return {select(mask, _mm_add_ps(sum.x, _mm_mul_ps(s, c[0])), sum.x),
          select(mask, _mm_add_ps(sum.y, _mm_mul_ps(s, c[1])), sum.y),
          select(mask, _mm_add_ps(sum.z, _mm_mul_ps(s, c[2])), sum.z)};
}

}  // namespace four

LONG standardLightsFour(PipeState* pipe, LONG first, LONG count) {
  PipeMaterialRecord* m = pipe->currentMaterial;
  const float* mv = pipe->modelView;
  const bool eyeSpace = pipe->modelViewScale == 0.0f;
  const bool localViewer = pipe->localViewer != 0;
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 all = _mm_castsi128_ps(_mm_set1_epi32(-1));
  const __m128 negate = _mm_set1_ps(-0.0f);  // the sign bit: x XOR it is -x
  four::LightLanes lights[MAX_LIGHTS];
  int listed = 0;
  for (ULONG i = pipe->firstLight; !lightListEnds(i) && listed < MAX_LIGHTS; i = pipe->lights[i].nextLight) {
    const PipeLightRecord& light = pipe->lights[i];
    four::LightLanes& l = lights[listed++];
    l.light = &light;
    l.vector = four::splat(light.lightVector);
    l.spotDirection = four::splat(light.spotDirection);
    l.half = four::splat(light.halfVector);
    four::splatColor(light.ambient, l.ambient);
    four::splatColor(light.diffuse, l.diffuse);
    four::splatColor(light.specular, l.specular);
  }
  // A list longer than the lights there are (a loop) is left to the vertex
  // loop, which walks it as it is.
  if (!lightListEnds(listed == 0 ? pipe->firstLight : lights[listed - 1].light->nextLight)) return first;
  LONG v = first;
  for (; v + 4 <= first + count; v += 4) {
    const four::Vec n = four::planes(pipe->normals, v);
    const four::Vec p = four::planes(pipe->inputPointers.positionPlanes, v);
    four::Vec e = p;
    if (eyeSpace) {
      const auto row = [&](int r) {
        return _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(mv[r]), p.x), _mm_mul_ps(_mm_set1_ps(mv[4 + r]), p.y)),
                       _mm_mul_ps(_mm_set1_ps(mv[8 + r]), p.z)),
            _mm_set1_ps(mv[12 + r]));
      };
      e = {row(0), row(1), row(2)};
    }
    four::Vec viewer = four::splat(pipe->viewerDirection);
    if (localViewer) {
      viewer = four::splat(pipe->viewerPosition) - e;
      viewer = viewer * invsqrt::lightingFour(four::dot(viewer, viewer));
    }

    four::Vec ambient{zero, zero, zero}, diffuse{zero, zero, zero}, specular{zero, zero, zero};
    for (int j = 0; j < listed; ++j) {
      const four::LightLanes& lanes = lights[j];
      const PipeLightRecord& light = *lanes.light;
      const bool directional = light.eyePosition[3] == 0.0f;
      four::Vec l = lanes.vector;
      __m128 attenuation = one;
      if (!directional) {
        l = l - e;
        const __m128 r = invsqrt::lightingFour(four::dot(l, l));
        l = l * r;
        if (light.kindFlags & LIGHT_KIND_ATTENUATED) {
          __m128 d = _mm_div_ps(one, r);
          if (!eyeSpace) d = _mm_mul_ps(d, _mm_set1_ps(pipe->modelViewScale));
          const __m128 inner =
              _mm_add_ps(_mm_set1_ps(light.linearAttenuation), _mm_mul_ps(d, _mm_set1_ps(light.quadraticAttenuation)));
          attenuation = _mm_div_ps(one, _mm_add_ps(_mm_set1_ps(light.constantAttenuation), _mm_mul_ps(d, inner)));
        } else {
          attenuation = _mm_set1_ps(light.reciprocalConstantAttenuation);
        }
      }
      __m128 spot = _mm_set1_ps(light.constantSpotFactor);
      if (light.kindFlags & LIGHT_KIND_SPOT) {
        const __m128 c = _mm_xor_ps(four::dot(lanes.spotDirection, l), negate);
        const int inside = _mm_movemask_ps(_mm_cmpgt_ps(c, _mm_set1_ps(light.spotCosCutoff)));
        const float exponent = light.spotExponent;
        spot = four::perLane(c, inside, [exponent](float cosine) { return warpfFastPower(cosine, exponent); });
      }
      const __m128 a = _mm_mul_ps(spot, attenuation);
      ambient = four::addScaledLanes(ambient, a, lanes.ambient, all);
      const __m128 nl = four::dot(n, l);
      const __m128 faces = _mm_cmpgt_ps(nl, zero);
      if (_mm_movemask_ps(faces) == 0) continue;
      diffuse = four::addScaledLanes(diffuse, _mm_mul_ps(a, nl), lanes.diffuse, faces);
      four::Vec h;
      if (directional && !localViewer) {
        h = lanes.half;
      } else {
        h = l + viewer;
        h = h * invsqrt::lightingFour(four::dot(h, h));
      }
      __m128 nh = four::dot(n, h);
      if (m->shininess == 0.0f) nh = one;
      const __m128 highlight = _mm_and_ps(faces, _mm_cmpgt_ps(nh, _mm_set1_ps(m->specularEpsilon)));
      const int highlighted = _mm_movemask_ps(highlight);
      if (highlighted == 0) continue;
      const __m128 power =
          _mm_mul_ps(a, four::perLane(nh, highlighted, [m](float x) { return specular::component(m, x); }));
      specular = four::addScaledLanes(specular, power, lanes.specular, highlight);
    }

    const float* ma = m->colors[MATERIAL_AMBIENT];
    const float* md = m->colors[MATERIAL_DIFFUSE];
    const float* ms = m->colors[MATERIAL_SPECULAR];
    const float* me = m->colors[MATERIAL_EMISSION];
    const float* lma = pipe->lightModelAmbient;
    const __m128 sums[3][3] = {
        {ambient.x, specular.x, diffuse.x}, {ambient.y, specular.y, diffuse.y}, {ambient.z, specular.z, diffuse.z}};
    __m128 out[4];
    for (int r = 0; r < 3; ++r) {
      const __m128 lit = _mm_mul_ps(_mm_add_ps(_mm_set1_ps(lma[r]), sums[r][0]), _mm_set1_ps(ma[r]));
      const __m128 withSpecular = _mm_add_ps(lit, _mm_mul_ps(_mm_set1_ps(ms[r]), sums[r][1]));
      const __m128 withDiffuse = _mm_add_ps(withSpecular, _mm_mul_ps(_mm_set1_ps(md[r]), sums[r][2]));
      out[r] = _mm_add_ps(withDiffuse, _mm_set1_ps(me[r]));
    }
    out[3] = _mm_set1_ps(md[3]);
    _MM_TRANSPOSE4_PS(out[0], out[1], out[2], out[3]);
    float* litColor = pipe->litColors + COLOR_COMPONENTS * v;
    for (int k = 0; k < 4; ++k) _mm_storeu_ps(litColor + COLOR_COMPONENTS * k, out[k]);
  }
  return v;
}
#endif

#if defined(__x86_64__)
// The same eight vertices at a time where the processor has the 256-bit
// operations: each lane makes the four-lane loop's operations in the same
// order. Returns the first vertex left for the four-lane loop (fewer than
// eight remain).
namespace eight {

struct Vec {
  __m256 x, y, z;
};
ZELVA_EIGHT_LANES inline Vec splat(const float* p) {
  return {_mm256_set1_ps(p[0]), _mm256_set1_ps(p[1]), _mm256_set1_ps(p[2])};
}
ZELVA_EIGHT_LANES inline Vec planes(const float* p, LONG v) {
  return {_mm256_loadu_ps(p + v), _mm256_loadu_ps(p + PLANE + v), _mm256_loadu_ps(p + 2 * PLANE + v)};
}
ZELVA_EIGHT_LANES inline __m256 dot(const Vec& a, const Vec& b) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a.x, b.x), _mm256_mul_ps(a.y, b.y)), _mm256_mul_ps(a.z, b.z));
}
ZELVA_EIGHT_LANES inline Vec operator-(const Vec& a, const Vec& b) {
  return {_mm256_sub_ps(a.x, b.x), _mm256_sub_ps(a.y, b.y), _mm256_sub_ps(a.z, b.z)};
}
ZELVA_EIGHT_LANES inline Vec operator+(const Vec& a, const Vec& b) {
  return {_mm256_add_ps(a.x, b.x), _mm256_add_ps(a.y, b.y), _mm256_add_ps(a.z, b.z)};
}
ZELVA_EIGHT_LANES inline Vec operator*(const Vec& a, __m256 s) {
  return {_mm256_mul_ps(a.x, s), _mm256_mul_ps(a.y, s), _mm256_mul_ps(a.z, s)};
}
// a where mask is set, b elsewhere.
ZELVA_EIGHT_LANES inline __m256 select(__m256 mask, __m256 a, __m256 b) {
  return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}
// f applied to the lanes of mask (bits of a lane mask), 0 in the others.
template <typename F>
ZELVA_EIGHT_LANES inline __m256 perLane(__m256 values, int mask, F f) {
  alignas(32) float in[8], out[8] = {};
  _mm256_store_ps(in, values);
  for (int k = 0; k < 8; ++k)
    if (mask & (1 << k)) out[k] = f(in[k]);
  return _mm256_load_ps(out);
}

// A listed light as the eight lanes read it, made once per call.
struct LightLanes {
  const PipeLightRecord* light;
  Vec vector, spotDirection, half;
  __m256 ambient[3], diffuse[3], specular[3];
};

ZELVA_EIGHT_LANES inline void splatColor(const float* c, __m256 (&lanes)[3]) {
  for (int r = 0; r < 3; ++r) lanes[r] = _mm256_set1_ps(c[r]);
}

// sum + s x c in the lanes of mask, sum elsewhere, with c in every lane.
ZELVA_EIGHT_LANES inline Vec addScaledLanes(const Vec& sum, __m256 s, const __m256 (&c)[3], __m256 mask) {
  return {select(mask, _mm256_add_ps(sum.x, _mm256_mul_ps(s, c[0])), sum.x),
          select(mask, _mm256_add_ps(sum.y, _mm256_mul_ps(s, c[1])), sum.y),
          select(mask, _mm256_add_ps(sum.z, _mm256_mul_ps(s, c[2])), sum.z)};
}

// Row r of the model-view matrix applied to the positions p, summed in the
// vertex loop's order.
ZELVA_EIGHT_LANES inline __m256 eyeRow(const float* mv, int r, const Vec& p) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(mv[r]), p.x),
                                                   _mm256_mul_ps(_mm256_set1_ps(mv[4 + r]), p.y)),
                                     _mm256_mul_ps(_mm256_set1_ps(mv[8 + r]), p.z)),
                       _mm256_set1_ps(mv[12 + r]));
}


}  // namespace eight

ZELVA_EIGHT_LANES LONG standardLightsEight(PipeState* pipe, LONG first, LONG count) {
  PipeMaterialRecord* m = pipe->currentMaterial;
  const float* mv = pipe->modelView;
  const bool eyeSpace = pipe->modelViewScale == 0.0f;
  const bool localViewer = pipe->localViewer != 0;
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 all = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
  const __m256 negate = _mm256_set1_ps(-0.0f);  // the sign bit: x XOR it is -x
  eight::LightLanes lights[MAX_LIGHTS];
  int listed = 0;
  for (ULONG i = pipe->firstLight; !lightListEnds(i) && listed < MAX_LIGHTS; i = pipe->lights[i].nextLight) {
    const PipeLightRecord& light = pipe->lights[i];
    eight::LightLanes& l = lights[listed++];
    l.light = &light;
    l.vector = eight::splat(light.lightVector);
    l.spotDirection = eight::splat(light.spotDirection);
    l.half = eight::splat(light.halfVector);
    eight::splatColor(light.ambient, l.ambient);
    eight::splatColor(light.diffuse, l.diffuse);
    eight::splatColor(light.specular, l.specular);
  }
  // A list longer than the lights there are (a loop) is left to the vertex
  // loop, which walks it as it is.
  if (!lightListEnds(listed == 0 ? pipe->firstLight : lights[listed - 1].light->nextLight)) return first;
  LONG v = first;
  for (; v + 8 <= first + count; v += 8) {
    const eight::Vec n = eight::planes(pipe->normals, v);
    const eight::Vec p = eight::planes(pipe->inputPointers.positionPlanes, v);
    eight::Vec e = p;
    if (eyeSpace) e = {eight::eyeRow(mv, 0, p), eight::eyeRow(mv, 1, p), eight::eyeRow(mv, 2, p)};
    eight::Vec viewer = eight::splat(pipe->viewerDirection);
    if (localViewer) {
      viewer = eight::splat(pipe->viewerPosition) - e;
      viewer = viewer * invsqrt::lightingEight(eight::dot(viewer, viewer));
    }

    eight::Vec ambient{zero, zero, zero}, diffuse{zero, zero, zero}, specular{zero, zero, zero};
    for (int j = 0; j < listed; ++j) {
      const eight::LightLanes& lanes = lights[j];
      const PipeLightRecord& light = *lanes.light;
      const bool directional = light.eyePosition[3] == 0.0f;
      eight::Vec l = lanes.vector;
      __m256 attenuation = one;
      if (!directional) {
        l = l - e;
        const __m256 r = invsqrt::lightingEight(eight::dot(l, l));
        l = l * r;
        if (light.kindFlags & LIGHT_KIND_ATTENUATED) {
          __m256 d = _mm256_div_ps(one, r);
          if (!eyeSpace) d = _mm256_mul_ps(d, _mm256_set1_ps(pipe->modelViewScale));
          const __m256 inner = _mm256_add_ps(_mm256_set1_ps(light.linearAttenuation),
                                             _mm256_mul_ps(d, _mm256_set1_ps(light.quadraticAttenuation)));
          attenuation =
              _mm256_div_ps(one, _mm256_add_ps(_mm256_set1_ps(light.constantAttenuation), _mm256_mul_ps(d, inner)));
        } else {
          attenuation = _mm256_set1_ps(light.reciprocalConstantAttenuation);
        }
      }
      __m256 spot = _mm256_set1_ps(light.constantSpotFactor);
      if (light.kindFlags & LIGHT_KIND_SPOT) {
        const __m256 c = _mm256_xor_ps(eight::dot(lanes.spotDirection, l), negate);
        const int inside = _mm256_movemask_ps(_mm256_cmp_ps(c, _mm256_set1_ps(light.spotCosCutoff), _CMP_GT_OS));
        const float exponent = light.spotExponent;
        spot = eight::perLane(c, inside, [exponent](float cosine) { return warpfFastPower(cosine, exponent); });
      }
      const __m256 a = _mm256_mul_ps(spot, attenuation);
      ambient = eight::addScaledLanes(ambient, a, lanes.ambient, all);
      const __m256 nl = eight::dot(n, l);
      const __m256 faces = _mm256_cmp_ps(nl, zero, _CMP_GT_OS);
      if (_mm256_movemask_ps(faces) == 0) continue;
      diffuse = eight::addScaledLanes(diffuse, _mm256_mul_ps(a, nl), lanes.diffuse, faces);
      eight::Vec h;
      if (directional && !localViewer) {
        h = lanes.half;
      } else {
        h = l + viewer;
        h = h * invsqrt::lightingEight(eight::dot(h, h));
      }
      __m256 nh = eight::dot(n, h);
      if (m->shininess == 0.0f) nh = one;
      const __m256 highlight = _mm256_and_ps(faces, _mm256_cmp_ps(nh, _mm256_set1_ps(m->specularEpsilon), _CMP_GT_OS));
      const int highlighted = _mm256_movemask_ps(highlight);
      if (highlighted == 0) continue;
      const __m256 power =
          _mm256_mul_ps(a, eight::perLane(nh, highlighted, [m](float x) { return specular::component(m, x); }));
      specular = eight::addScaledLanes(specular, power, lanes.specular, highlight);
    }

    const float* ma = m->colors[MATERIAL_AMBIENT];
    const float* md = m->colors[MATERIAL_DIFFUSE];
    const float* ms = m->colors[MATERIAL_SPECULAR];
    const float* me = m->colors[MATERIAL_EMISSION];
    const float* lma = pipe->lightModelAmbient;
    const __m256 sums[3][3] = {
        {ambient.x, specular.x, diffuse.x}, {ambient.y, specular.y, diffuse.y}, {ambient.z, specular.z, diffuse.z}};
    __m256 out[4];
    for (int r = 0; r < 3; ++r) {
      const __m256 lit = _mm256_mul_ps(_mm256_add_ps(_mm256_set1_ps(lma[r]), sums[r][0]), _mm256_set1_ps(ma[r]));
      const __m256 withSpecular = _mm256_add_ps(lit, _mm256_mul_ps(_mm256_set1_ps(ms[r]), sums[r][1]));
      const __m256 withDiffuse = _mm256_add_ps(withSpecular, _mm256_mul_ps(_mm256_set1_ps(md[r]), sums[r][2]));
      out[r] = _mm256_add_ps(withDiffuse, _mm256_set1_ps(me[r]));
    }
    out[3] = _mm256_set1_ps(md[3]);
    storeEightColors(pipe->litColors + COLOR_COMPONENTS * v, out[0], out[1], out[2], out[3]);
  }
  return v;
}
#endif

// The general routine with loops of the given width, which the build and
// processor have: the lanes light with the current colour only, so the
// per-vertex colours take the vertex loop at any width.
template <bool ColorsIn>
void standardLights(PipeState* pipe, LONG first, LONG count, LaneWidth width) {
  PipeMaterialRecord* m = pipe->currentMaterial;
  const float* normals = pipe->normals;
  const float* positions = pipe->inputPointers.positionPlanes;
  const float* mv = pipe->modelView;
  const bool eyeSpace = pipe->modelViewScale == 0.0f;
  const bool localViewer = pipe->localViewer != 0;
  const Vec3 viewerPosition = load3(pipe->viewerPosition);
  const Vec3 viewerDirection = load3(pipe->viewerDirection);
  float* vertexColors = pipe->inputPointers.colors;
  LONG v = first;
#if defined(__SSE2__)
#if defined(__x86_64__)
  if constexpr (!ColorsIn)
    if (width == LaneWidth::Eight) v = standardLightsEight(pipe, first, count);
#endif
  if constexpr (!ColorsIn)
    if (width != LaneWidth::One) v = standardLightsFour(pipe, v, first + count - v);
#else
  (void)width;
#endif
  for (; v < first + count; ++v) {
    const Vec3 n{normals[v], normals[PLANE + v], normals[2 * PLANE + v]};
    const Vec3 p{positions[v], positions[PLANE + v], positions[2 * PLANE + v]};
    Vec3 e = p;
    if (eyeSpace)
      e = {mv[0] * p.x + mv[4] * p.y + mv[8] * p.z + mv[12], mv[1] * p.x + mv[5] * p.y + mv[9] * p.z + mv[13],
           mv[2] * p.x + mv[6] * p.y + mv[10] * p.z + mv[14]};
    Vec3 viewer = viewerDirection;
    if (localViewer) {
      viewer = viewerPosition - e;
      viewer = viewer * invsqrt::lighting(dot(viewer, viewer));
    }

    Vec3 ambient{0.0f, 0.0f, 0.0f}, diffuse{0.0f, 0.0f, 0.0f}, specular{0.0f, 0.0f, 0.0f};
    for (ULONG i = pipe->firstLight; !lightListEnds(i); i = pipe->lights[i].nextLight) {
      const PipeLightRecord& light = pipe->lights[i];
      const bool directional = light.eyePosition[3] == 0.0f;
      Vec3 l = load3(light.lightVector);
      float attenuation = 1.0f;
      if (!directional) {
        l = l - e;
        const float r = invsqrt::lighting(dot(l, l));
        l = l * r;
        if (light.kindFlags & LIGHT_KIND_ATTENUATED) {
          // The distance in eye space: object-space lengths are scaled by
          // the model-view's uniform scale.
          float d = 1.0f / r;
          if (!eyeSpace) d *= pipe->modelViewScale;
          attenuation =
              1.0f / (light.constantAttenuation + d * (light.linearAttenuation + d * light.quadraticAttenuation));
        } else {
          attenuation = light.reciprocalConstantAttenuation;
        }
      }
      float spot = light.constantSpotFactor;
      if (light.kindFlags & LIGHT_KIND_SPOT) {
        const float c = -dot(load3(light.spotDirection), l);
        spot = c > light.spotCosCutoff ? warpfFastPower(c, light.spotExponent) : 0.0f;
      }
      const float a = spot * attenuation;
      ambient = addScaled(ambient, a, light.ambient);
      const float nl = dot(n, l);
      if (!(nl > 0.0f)) continue;
      diffuse = addScaled(diffuse, a * nl, light.diffuse);
      Vec3 h;
      if (directional && !localViewer) {
        h = load3(light.halfVector);
      } else {
        h = l + viewer;
        h = h * invsqrt::lighting(dot(h, h));
      }
      float nh = dot(n, h);
      if (m->shininess == 0.0f) nh = 1.0f;
      if (nh > m->specularEpsilon) specular = addScaled(specular, a * specular::component(m, nh), light.specular);
    }

    if constexpr (ColorsIn) {
      // This vertex's own colour stands in for the colour-material components.
      float* own = vertexColors + COLOR_COMPONENTS * v;
      *pipe->colorMaterialCurrent[0] = own;
      *pipe->colorMaterialCurrent[1] = own;
    }
    const float* ma = m->colors[MATERIAL_AMBIENT];
    const float* md = m->colors[MATERIAL_DIFFUSE];
    const float* ms = m->colors[MATERIAL_SPECULAR];
    const float* me = m->colors[MATERIAL_EMISSION];
    const float* lma = pipe->lightModelAmbient;
    float* out = pipe->litColors + COLOR_COMPONENTS * v;
    out[0] = (lma[0] + ambient.x) * ma[0] + ms[0] * specular.x + md[0] * diffuse.x + me[0];
    out[1] = (lma[1] + ambient.y) * ma[1] + ms[1] * specular.y + md[1] * diffuse.y + me[1];
    out[2] = (lma[2] + ambient.z) * ma[2] + ms[2] * specular.z + md[2] * diffuse.z + me[2];
    out[3] = md[3];
  }
}

}  // namespace

void warpfStandardLights(PipeState* pipe, LONG first, LONG count) {
  standardLights<false>(pipe, first, count, widestLanes());
}
void warpfStandardLightsColorsIn(PipeState* pipe, LONG first, LONG count) {
  standardLights<true>(pipe, first, count, LaneWidth::One);
}
bool warpfStandardLightsWith(LaneWidth width, PipeState* pipe, LONG first, LONG count) {
  if (!laneWidthAvailable(width)) return false;
  standardLights<false>(pipe, first, count, width);
  return true;
}

// ---------------------------------------------------------------------------
// Normals.

void warpfTransformNormals(PipeState* pipe, LONG first, LONG count) {
  const float* in = currentNormals(pipe);
  float* out = &pipe->workNormals[0][0];
  const float* m = pipe->inverseModelView;
  for (LONG v = first; v < first + count; ++v) {
    const float x = in[v], y = in[PLANE + v], z = in[2 * PLANE + v];
    out[v] = m[0] * x + m[1] * y + m[2] * z;
    out[PLANE + v] = m[4] * x + m[5] * y + m[6] * z;
    out[2 * PLANE + v] = m[8] * x + m[9] * y + m[10] * z;
  }
}

namespace {
void scaleNormal(const float* in, float* out, LONG v, float s) {
  for (int c = 0; c < NORMAL_PLANES; ++c) out[c * PLANE + v] = in[c * PLANE + v] * s;
}
float squaredNormal(const float* in, LONG v) {
  return in[v] * in[v] + in[PLANE + v] * in[PLANE + v] + in[2 * PLANE + v] * in[2 * PLANE + v];
}
}  // namespace

void warpfNormalizeNormals(PipeState* pipe, LONG first, LONG count) {
  if (count <= 0) return;
  const float* in = currentNormals(pipe);
  float* out = &pipe->workNormals[0][0];
  // The first normal decides: once one needs scaling, all of the range are
  // scaled; while they are unit length, each is tested.
  const float q0 = squaredNormal(in, first);
  const bool scaleAll = !nearlyUnit(q0);
  scaleNormal(in, out, first, scaleAll ? warpfLightingInvSqrt(q0) : 1.0f);
  LONG v = first + 1;
  const LONG end = first + count;
  if (scaleAll) {
    for (; v < end; ++v) scaleNormal(in, out, v, warpfLightingInvSqrt(squaredNormal(in, v)));
    return;
  }
  for (; v + 1 < end; v += 2) {
    for (LONG w = v; w < v + 2; ++w) {
      const float q = squaredNormal(in, w);
      scaleNormal(in, out, w, nearlyUnit(q) ? 1.0f : warpfLightingInvSqrt(q));
    }
  }
  if (v < end) {
    // The last one of an odd remainder: kept only when exactly unit length.
    const float q = squaredNormal(in, v);
    scaleNormal(in, out, v, q == 1.0f ? 1.0f : warpfLightingInvSqrt(q));
  }
}

void warpfNormalizeAndInvertNormals(PipeState* pipe, LONG first, LONG count) {
  const float* in = currentNormals(pipe);
  float* out = &pipe->workNormals[0][0];
  for (LONG v = first; v < first + count; ++v) scaleNormal(in, out, v, -warpfLightingInvSqrt(squaredNormal(in, v)));
}

// ---------------------------------------------------------------------------
// Construction.

void warpfInitPipeLighting(PipeState* pipe) {
  for (PipeMaterialRecord* m : {&pipe->frontMaterial, &pipe->backMaterial}) {
    float* own[MATERIAL_COLORS] = {m->ambient, m->diffuse, m->specular, m->emission};
    for (int c = 0; c < MATERIAL_COLORS; ++c) m->colors[c] = own[c];
    m->specularTablePointer = m->specularTable;
    for (float& entry : m->specularTable) entry = SPECULAR_NOT_COMPUTED;
  }
  pipe->currentMaterial = &pipe->frontMaterial;
  // Until validation says otherwise, the default selection: ambient and
  // diffuse of both faces.
  pipe->colorMaterialFront[0] = &pipe->frontMaterial.colors[MATERIAL_AMBIENT];
  pipe->colorMaterialFront[1] = &pipe->frontMaterial.colors[MATERIAL_DIFFUSE];
  pipe->colorMaterialBack[0] = &pipe->backMaterial.colors[MATERIAL_AMBIENT];
  pipe->colorMaterialBack[1] = &pipe->backMaterial.colors[MATERIAL_DIFFUSE];
  pipe->colorMaterialCurrent[0] = pipe->colorMaterialFront[0];
  pipe->colorMaterialCurrent[1] = pipe->colorMaterialFront[1];
  pipe->firstLight = LIGHT_LIST_END;
  for (PipeLightRecord& l : pipe->lights) l.nextLight = LIGHT_LIST_END;
  pipe->normals = pipe->inputPointers.normalPlanes;
}

// ---------------------------------------------------------------------------
// The stage.

void warpfLightsEngine(PipeState* pipe) {
  const ULONG f0 = pipe->pipeFlags[0];
  if (f0 & PIPE0_COLOR_MATERIAL) resetColorMaterial(pipe);
  const LONG count = static_cast<LONG>(pipe->vertexCount);

  // The texture replaces the colour: only the alpha of the lit colours is
  // drawn. Feedback reports the whole lit colour.
  if ((f0 & PIPE0_TEXTURE_REPLACE) && !(f0 & PIPE0_FEEDBACK)) {
    const float alpha = pipe->frontMaterial.colors[MATERIAL_DIFFUSE][3];
    for (LONG v = 0; v < count; ++v) pipe->litColorsFront[v][3] = alpha;
    return;
  }

  MaterialChangeRecord* const frontStart = pipe->frontMaterialStream;
  MaterialChangeRecord* const backStart = pipe->backMaterialStream;
  const Pass front{&pipe->frontMaterial, pipe->colorMaterialFront, &pipe->litColorsFront[0][0],
                   &pipe->frontMaterialStream, false};
  if (!(f0 & PIPE0_TWO_SIDED_DIFFERENT)) {
    usePass(pipe, front);
    walkRuns(pipe, pipe->runList, kStageRuns, front, pipe->statusWord & STATUS_NORMALS_IN_WORK_ARRAY);
  } else {
    const Pass back{&pipe->backMaterial, pipe->colorMaterialBack, &pipe->litColorsBack[0][0], &pipe->backMaterialStream,
                    true};
    pipe->statusWord &= ~STATUS_NORMALS_IN_WORK_ARRAY;
    usePass(pipe, front);
    walkRuns(pipe, pipe->lightingRuns, kFrontLightingRuns, front, 0);
    usePass(pipe, back);
    walkRuns(pipe, pipe->lightingRuns, kBackLightingRuns, back, 0);
    pipe->litColors = &pipe->litColorsFront[0][0];
  }
  pipe->currentMaterial = &pipe->frontMaterial;
  if (pipe->bufferFlags & BUFFER_MATERIALS) {
    pipe->frontMaterialStream = frontStart;
    pipe->backMaterialStream = backStart;
  }
}
