// The defaults of a new context and the records the attribute stack frees.
#pragma once

struct GLContext;

void __glSoftResetContext(GLContext* gc);
void __glInitRasterState(GLContext* gc);
void __glConvertStipple(GLContext* gc);
void __glFreeAttributeState(GLContext* gc);
