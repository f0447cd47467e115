#include "oglnt/zira/light_pipe_setup.h"

#include <cmath>

#include "oglnt/gl_context.h"
#include "oglnt/zira/lighting_stage.h"
#include "oglnt/zira/specialised_lighting.h"

namespace {

// A light that lies almost exactly opposite the viewer has no usable half
// vector: below this squared length of light vector + viewer direction, a
// vector this long perpendicular to the viewer stands in for it, so that
// N.H is negligible and the light shows no highlight.
constexpr float HALF_VECTOR_MIN_SQUARED = 0.001f;
constexpr float HALF_VECTOR_STAND_IN_LENGTH = 0.001f;

bool hasDiffuseOrSpecular(const GLLightRecord& l) {
  for (int r = 0; r < 3; ++r)
    if (l.diffuse[r] != 0.0f || l.specular[r] != 0.0f) return true;
  return false;
}

// The half vector of a directional light under an infinite viewer, with an
// exact square root.
void halfVector(const GLfloat* toLight, const GLfloat* viewer, GLfloat* out) {
  const float v[3] = {toLight[0] + viewer[0], toLight[1] + viewer[1], toLight[2] + viewer[2]};
  const float q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (q >= HALF_VECTOR_MIN_SQUARED) {
    const float length = std::sqrt(q);
    for (int k = 0; k < 3; ++k) out[k] = v[k] / length;
    return;
  }
  // Perpendicular to the viewer: its cross product with an axis it does not
  // lie along.
  const bool alongX = viewer[0] > viewer[1] && viewer[0] > viewer[2];
  const float u[3] = {alongX ? 0.0f : 1.0f, 0.0f, alongX ? 1.0f : 0.0f};
  const float w[3] = {viewer[1] * u[2] - viewer[2] * u[1], viewer[2] * u[0] - viewer[0] * u[2],
                      viewer[0] * u[1] - viewer[1] * u[0]};
  const float length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  for (int k = 0; k < 3; ++k) out[k] = HALF_VECTOR_STAND_IN_LENGTH * w[k] / length;
}

ULONG spotKind(const GLLightRecord& l) { return l.spotCutoff != SPOT_CUTOFF_NONE ? LIGHT_KIND_SPOT : 0; }

}  // namespace

void warpfSetupLightPipeSupervisor(GLContext* gc) {
  LightingSetup& setup = gc->lightingSetup;
  GLLightingState& state = gc->lighting;
  for (int r = 0; r < 3; ++r) setup.ambientSum[r] = state.model.ambient[r];
  gc->stageRoutines.lightsColors = warpfStandardLightsColorsIn;
  gc->stageRoutines.lights = warpfStandardLights;
  setup.firstLight = LIGHT_LIST_END;
  setup.enabledLightCount = 0;
  for (GLLightRecord& l : state.lights) l.nextLight = LIGHT_LIST_END;

  const bool infiniteViewer = state.model.localViewer == 0;
  ULONG* link = &setup.firstLight;
  for (int i = 0; i < MAX_LIGHTS; ++i) {
    if (gc->enable.light[i] != 1) continue;
    GLLightRecord& l = state.lights[i];
    *link = static_cast<ULONG>(i);
    link = &l.nextLight;
    ++setup.enabledLightCount;
    l.constantSpotFactor = 1.0f;
    l.reciprocalConstantAttenuation = 1.0f;
    for (int r = 0; r < 3; ++r) setup.ambientSum[r] += l.ambient[r];

    if (l.position[3] == 0.0f) {
      // A directional light is never attenuated.
      l.kindFlags = LIGHT_KIND_DIRECTIONAL | spotKind(l);
      if (infiniteViewer && hasDiffuseOrSpecular(l)) halfVector(l.lightVector, setup.viewerDirection, l.halfVector);
    } else if (l.linearAttenuation == 0.0f && l.quadraticAttenuation == 0.0f) {
      l.kindFlags = spotKind(l);
      if (l.constantAttenuation != 1.0f) {
        l.kindFlags |= LIGHT_KIND_CONSTANT_ONLY;
        l.reciprocalConstantAttenuation = 1.0f / l.constantAttenuation;
      }
    } else {
      l.kindFlags = LIGHT_KIND_ATTENUATED | spotKind(l);
    }
  }
  warpfOptimizeLightPipe(gc);
}
