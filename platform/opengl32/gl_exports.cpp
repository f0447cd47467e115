// The 336 OpenGL 1.1 commands under their standard names. Each goes through
// the calling thread's current procedure table, the one the driver's
// DrvSetContext returned; with no current context a command does nothing and
// answers 0.
#include "GL/gl.h"
#include "opengl32/thread_binding.h"

#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) \
  extern "C" ret APIENTRY gl##name params {                       \
    const GLCLTPROCTABLE* table = opengl32::CurrentProcTable();   \
    if (!table) return opengl32::NoResult<ret>();                 \
    return table->glDispatchTable.gl##name args;                  \
  }
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
