// The lighting stage: the walk over a buffer's runs with the material
// changes the buffer carries, the normals brought into the lighting space,
// and the general lighting routines with the full lighting equation.
#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/slice_colors.h"

#include <bit>
#include <cstring>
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

// The general routine's loop four vertices at a time, and eight at a time on
// processors with the 256-bit operations.
#define ZELVA_LANE_LOOP "oglnt/zira/standard_light_lanes.inc"
#include "oglnt/zira/lane_loop_widths.inc"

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
    if (width == LaneWidth::Eight) v = eight::standardLights(pipe, first, count);
#endif
  if constexpr (!ColorsIn)
    if (width != LaneWidth::One) v = four::standardLights(pipe, v, first + count - v);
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
