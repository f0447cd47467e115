// The defaults of a new context and the records the attribute stack frees.
#pragma once

struct GLContext;

void __glSoftResetContext(GLContext* gc);
void __glInitRasterState(GLContext* gc);
// The defaults of one group each; the soft reset runs them in its order.
void __glInitStencilState(GLContext* gc);
void __glInitDepthState(GLContext* gc);
void __glInitAttributeState(GLContext* gc);
void __glInitHintState(GLContext* gc);
void __glInitPolygonState(GLContext* gc);
void __glInitAccumState(GLContext* gc);
// Scales, zoom, the ten pixel maps, pack and unpack alignment, read buffer.
void __glInitPixelState(GLContext* gc);
void __glConvertStipple(GLContext* gc);
void __glFreeAttributeState(GLContext* gc);
