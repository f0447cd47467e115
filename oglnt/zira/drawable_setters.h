// The pipeline's setters of the drawable, the screen size and the depth
// range: they keep the window geometry the matrices are prepared from.
#pragma once
#include "GL/gl.h"
#include "win32/win32_types.h"

struct GLContext;

// A new drawable at context creation: the viewport is reset to cover it.
void __CW_NewDrawableTS(GLContext* gc, LONG x, LONG y, LONG width, LONG height);
// The drawable moved or resized: the viewport keeps its size and moves with it.
void __CW_DrawableTS(GLContext* gc, LONG x, LONG y, LONG width, LONG height);
// The screen size.
void __CW_ScreenSizeTS(GLContext* gc, ULONG width, ULONG height);
// The pipeline side of glDepthRange: the depth transform from the range.
void __CW_DepthRangeTS(GLContext* gc, GLdouble zNear, GLdouble zFar);

// The window geometry of a new context: a 1280 x 1024 screen covered by the
// viewport, window scale 1, depth maximum 1, depth range 0 to 1.
void initDrawableDefaults(GLContext* gc);

// The yon clamp of the perspective depth scale: "VR_CLAMP_YON_BOUNDARY" read
// as a number, 1.0 when the variable is absent.
float yonClampFromEnvironment();
