// The context's pick procedures: which colour-buffer records the draw and
// read buffers use, and the procedures of every record.
#pragma once

struct GLContext;

// Installs the context's two pick procedure slots.
void __glInitPickProcs(GLContext* gc);
// The draw record from the resolved draw buffer (GL_FRONT_AND_BACK the back
// record when double-buffered) and the read record from the resolved read
// buffer; any other value, or a record the context lacks, leaves the choice.
void __glGenericPickBufferProcs(GLContext* gc);
// Runs the pick procedure of every colour record (and of the depth record
// when the context has depth), chooses the records, and caches the draw
// record's store procedure in the context.
void __glGenericPickAllProcs(GLContext* gc);
