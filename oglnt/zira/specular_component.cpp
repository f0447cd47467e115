#include "oglnt/zira/specular_component.h"

#include <cmath>

#include "oglnt/zira/pipe_state.h"

namespace specular {

// Computed in double so that both builds give the same values.
float powerAboveOne(float x, float k) {
  return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(k)));
}

// Entry i of the table: (i / 255) to the power k.
float fillEntry(float* table, int i, float k) {
  table[i] = static_cast<float>(std::pow(static_cast<double>(i) / LAST_ENTRY, static_cast<double>(k)));
  return table[i];
}

}  // namespace specular

float warpfCalculateSpecularComponent(PipeState* pipe, float x) {
  return specular::component(pipe->currentMaterial, x);
}
