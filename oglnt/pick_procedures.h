// The pick procedures: after a state change they choose the colour-buffer
// records and the procedures the software path draws with.
#pragma once

struct GLContext;

// Chooses the draw-buffer record from the draw buffer.
void __glGenericPickBufferProcs(GLContext* gc);
// Runs the colour records' pick procedures (and the depth record's when the
// pixel format has depth), then chooses the buffer records.
void __glGenericPickAllProcs(GLContext* gc);
