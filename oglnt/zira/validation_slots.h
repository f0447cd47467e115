// The set-ups of validation that belong to the parts of the pipeline built
// beside it: polygon
// offset, fog, lighting, texturing, point size and line width, line stipple,
// and the frame-buffer shadow copy. Each part fills its slot when it is built;
// while a slot is empty its state cannot be set (its setters come with it),
// and validation keeps the derived bits of that state clear.
#pragma once
#include "win32/win32_types.h"

struct GLContext;

using ValidationStep = void (*)(GLContext* gc);

struct ValidationSlots {
  ValidationStep polygonOffset;                 // warpfBeginChangedSetPolyOffset
  ValidationStep fog;                           // warpfBeginChangedFog
  ValidationStep lighting;                      // warpfMoveEyeAndLightsIntoModelSpace, warpfSetupLightPipeSupervisor
  ValidationStep processTextureState;           // warpfProcessTextureState
  ValidationStep textureMatrix;                 // warpfSetupTextureMatrix
  ValidationStep textureState;                  // warpfSetupTextureState
  ValidationStep ktState;                       // warpfSetupKtState
  ValidationStep textureReplace;                // the texture-replace shortcut of warpfSetupZiraCore
  void (*pointSizeOrLineWidth)(GLContext* gc);  // KelSetPointSize or KelSetLineWidth
  ValidationStep lineStipple;                   // warpfLineStippleSetup
  ValidationStep shadowCopy;                    // warpfUpdateFBShadowCopy
  // Copies of the state these parts own into one pipe state.
  void (*copyToPipe)(GLContext* gc, struct PipeState* pipe);
  // The context's submission of its DMA buffer (the front end's, which also
  // drains the work list and takes over a window change handed over through
  // it); while empty, the calling thread's window is submitted directly.
  bool (*submit)(GLContext* gc, int kind);
};
extern ValidationSlots gValidationSlots;
