// The software fragment state: what the software colour buffer's fragment
// operations would use. Each setter stores its arguments and returns nothing.
#pragma once
#include "win32/win32_types.h"

struct GLContext;

struct SfbState {
  LONG width, height;         // of the software colour buffer
  LONG viewportX, viewportY;  // the viewport origin
  // The software scissor: left x, bottom y, right x + width, top y + height.
  LONG scissorLeft, scissorBottom, scissorRight, scissorTop;
};

void ffSetWidthAndHeight(GLContext* gc, LONG width, LONG height);
void ffSetViewport(GLContext* gc, LONG x, LONG y);
void ffSetScissorBounds(GLContext* gc, LONG x, LONG y, LONG width, LONG height);
