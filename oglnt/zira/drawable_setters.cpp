// The drawable, screen-size and depth-range setters of the pipeline.
#include "oglnt/zira/drawable_setters.h"

#include <cstdlib>

#include "kernel32/kernel32.h"

#include "oglnt/context_flags.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/transform_state.h"

namespace {

// Turns the window's position and size and the depth range into the viewport scales and offsets,
// and keeps the scaled edges and depth limits beside them. The setters multiply their input by the
// window scale or the depth maximum, store the result in the context and raise a change flag.
// initDrawableDefaults supplies those two factors, so it has to run before the setters.
constexpr float DEFAULT_SCREEN_WIDTH = 1280.0f;
constexpr float DEFAULT_SCREEN_HEIGHT = 1024.0f;
constexpr DWORD ENVIRONMENT_VALUE_BYTES = 200;

// Stores the drawable's edges; true when one of them changed.
bool storeDrawable(GLContext* gc, LONG x, LONG y, LONG width, LONG height) {
  DrawableState& d = gc->drawable;
  const float s = d.windowScale;
  const float left = static_cast<float>(x) * s;
  const float bottom = static_cast<float>(y) * s;
  const float right = static_cast<float>(x + width) * s;
  const float top = static_cast<float>(y + height) * s;
  // The stored edges are already scaled, so the comparison has to come after the scaling of the
  // new ones.
  const bool changed = left != d.left || right != d.right || bottom != d.bottom || top != d.top;
  d.left = left;
  d.right = right;
  d.bottom = bottom;
  d.top = top;
  return changed;
}

}  // namespace

void __CW_NewDrawableTS(GLContext* gc, LONG x, LONG y, LONG width, LONG height) {
  if (!storeDrawable(gc, x, y, width, height)) return;
  gc->changeFlags |= CHANGE_VIEWPORT;
  const DrawableState& d = gc->drawable;
  GLViewportState& v = gc->viewport;
  v.xScale = (d.right - d.left) / 2.0f;
  v.xOffset = (d.right + d.left) / 2.0f + VIEWPORT_X_BIAS;
  // Negative for a positive height, which flips y: bottom 0 and top 480 give a yScale of -240.
  v.yScale = (d.bottom - d.top) / 2.0f;
  v.yOffset = (d.top + d.bottom) / 2.0f - VIEWPORT_Y_BIAS;
}

void __CW_DrawableTS(GLContext* gc, LONG x, LONG y, LONG width, LONG height) {
  // Read before storeDrawable overwrites them. Top is y plus height, so growing from 480 to 600 at
  // the same y with scale 1 moves yOffset by 120.
  const float oldLeft = gc->drawable.left;
  const float oldTop = gc->drawable.top;
  if (!storeDrawable(gc, x, y, width, height)) return;
  gc->changeFlags |= CHANGE_VIEWPORT;
  gc->viewport.xOffset += gc->drawable.left - oldLeft;
  gc->viewport.yOffset += gc->drawable.top - oldTop;
}

void __CW_ScreenSizeTS(GLContext* gc, ULONG width, ULONG height) {
  DrawableState& d = gc->drawable;
  d.screenWidth = static_cast<float>(width) * d.windowScale;
  d.screenHeight = static_cast<float>(height) * d.windowScale;
  gc->changeFlags |= CHANGE_VIEWPORT;
}

void __CW_DepthRangeTS(GLContext* gc, double zNear, double zFar) {
  if (testFlag(gc, CF_IN_BEGIN)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  // A NaN fails the first test and becomes 0.
  auto clamp01 = [](double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; };
  DrawableState& d = gc->drawable;
  float n = static_cast<float>(clamp01(zNear)) * d.depthMax;
  float f = static_cast<float>(clamp01(zFar)) * d.depthMax;
  gc->viewport.zScale = (f - n) / 2.0f;
  gc->viewport.zOffset = (f + n) / 2.0f;
  // The transform above keeps a reversed range (near 1 and far 0 with maximum 1 give a zScale of
  // -0.5); only the stored limits are put in ascending order.
  if (n > f) {
    const float t = n;
    n = f;
    f = t;
  }
  d.scaledNear = n;
  d.scaledFar = f;
  gc->changeFlags |= CHANGE_DEPTH_RANGE;
}

void initDrawableDefaults(GLContext* gc) {
  DrawableState& d = gc->drawable;
  d.windowScale = 1.0f;
  d.screenWidth = DEFAULT_SCREEN_WIDTH;
  d.screenHeight = DEFAULT_SCREEN_HEIGHT;
  d.depthMax = 1.0f;
  d.scaledNear = 0.0f;
  d.scaledFar = 1.0f;
  gc->prepared.viewportRect.depthMin = 0.0f;
  gc->prepared.viewportRect.depthMax = d.depthMax;
  gc->prepared.yonClamp = 1.0f;
  GLViewportState& v = gc->viewport;
  v.xScale = DEFAULT_SCREEN_WIDTH / 2.0f;
  v.yScale = -DEFAULT_SCREEN_HEIGHT / 2.0f;
  v.zScale = 0.5f;
  v.xOffset = DEFAULT_SCREEN_WIDTH / 2.0f;
  v.yOffset = DEFAULT_SCREEN_HEIGHT / 2.0f;
  v.zOffset = 0.5f;
}

float yonClampFromEnvironment() {
  char value[ENVIRONMENT_VALUE_BYTES] = {};
  const DWORD n = GetEnvironmentVariableA("VR_CLAMP_YON_BOUNDARY", value, sizeof(value));
  // Zero means absent or empty, and a value too long for the buffer returns the size it needs;
  // both give 1.0.
  if (n == 0 || n >= sizeof(value)) return 1.0f;
  return static_cast<float>(std::atof(value));
}
