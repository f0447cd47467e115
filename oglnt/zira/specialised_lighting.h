// The specialised lighting routines: for the common light sets (no light, or
// one to eight lights all directional or all positional, without attenuation
// or spot, lit in model space) validation replaces the general lighting
// routines by a pair made for the set, which takes the light loop, the
// attenuation and spot arithmetic and the per-vertex transforms out of the
// per-vertex work. The pairs and what each serves are one table
// (specialised_light_routines.def).
#pragma once
#include "oglnt/zira/pipe_state.h"
#include "win32/win32_types.h"

struct GLContext;
enum class LaneWidth;  // eight_lanes.h

// How many lights a pair serves. LIGHTS_MANY is three to eight lights, or
// two with a local viewer.
enum LightCountClass : int { LIGHTS_NONE, LIGHTS_ONE, LIGHTS_TWO, LIGHTS_MANY };

#define LIGHT_PAIR(stem, lights, directional, localViewer)                   \
  void warpfLights##stem##ColorsIn(PipeState* pipe, LONG first, LONG count); \
  void warpfLights##stem(PipeState* pipe, LONG first, LONG count);
#include "oglnt/zira/specialised_light_routines.def"
#undef LIGHT_PAIR

// The current-colour routine `plain` of one of the pairs, run with the vertex
// loops of the given width; false (nothing lit) when the build or the
// processor lacks them or `plain` is not such a routine. The routines
// themselves run the widest there is.
bool warpfLightsWith(LaneWidth width, LightingRoutine plain, PipeState* pipe, LONG first, LONG count);

// One row of the selection: the light set it serves and its two routines,
// the one for per-vertex colours (stage slot 8) and the one for the current
// colour (slot 9).
struct LightRoutinePair {
  const char* stem;
  LightCountClass lights;
  bool directional;
  bool localViewer;
  LightingRoutine colorsIn;
  LightingRoutine plain;
};
inline constexpr LightRoutinePair LightRoutineSelection[] = {
#define LIGHT_PAIR(stem, lights, directional, localViewer) \
  {#stem, lights, directional, localViewer, warpfLights##stem##ColorsIn, warpfLights##stem},
#include "oglnt/zira/specialised_light_routines.def"
#undef LIGHT_PAIR
};

// After the light list and the light kinds are set up: installs the pair
// that serves the context's light set in its two lighting-routine slots, and
// leaves the general routines there when none does.
void warpfOptimizeLightPipe(GLContext* gc);
