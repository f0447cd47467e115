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
  // The fragment operations as the state commands hand them over.
  ULONG alphaFunc;
  float alphaRef;
  ULONG blendSrc, blendDst;
  ULONG depthFunc;
  ULONG logicOp;
  ULONG stencilFunc;
  LONG stencilRef;
  ULONG stencilValueMask;
  ULONG stencilFail, stencilDepthFail, stencilDepthPass;
  ULONG stencilWriteMask;
  ULONG stencilClear;
  float clearColor[4];
  ULONG stipple[32];  // the polygon stipple's row words
};

void ffSetWidthAndHeight(GLContext* gc, LONG width, LONG height);
void ffSetViewport(GLContext* gc, LONG x, LONG y);
void ffSetScissorBounds(GLContext* gc, LONG x, LONG y, LONG width, LONG height);
void ffSetAlphaFunc(GLContext* gc, ULONG func, float ref);
void ffSetBlendFunc(GLContext* gc, ULONG source, ULONG destination);
void ffSetDepthFunc(GLContext* gc, ULONG func);
void ffSetLogicOp(GLContext* gc, ULONG op);
void ffSetStencilFunc(GLContext* gc, ULONG func, LONG ref, ULONG mask);
void ffSetStencilOp(GLContext* gc, ULONG fail, ULONG depthFail, ULONG depthPass);
void ffSetStencilMask(GLContext* gc, ULONG mask);
void ffSetStippleBuffer(GLContext* gc, const ULONG* rows);
void ffClearColor(GLContext* gc, const float* color);
void ffClearStencil(GLContext* gc, ULONG s);
