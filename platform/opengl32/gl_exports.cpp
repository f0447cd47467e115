// The 336 OpenGL 1.1 commands under their standard names. Each goes through
// the calling thread's current procedure table, the one the driver's
// DrvSetContext returned; with no current context through the no-context
// table, whose commands do nothing and answer 0.
#include "GL/gl.h"
#include "opengl32/thread_binding.h"

#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) \
  extern "C" ret APIENTRY gl##name params {                       \
    return opengl32::CurrentProcTable()->glDispatchTable.gl##name args; \
  }
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY

namespace opengl32 {
namespace {
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) \
  ret APIENTRY noContext##name params { return NoResult<ret>(); }
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
}  // namespace

constinit const GLCLTPROCTABLE noContextProcTable = {GL_CLT_PROC_TABLE_ENTRIES,
                                                     {
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) &noContext##name,
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
                                                     }};
}  // namespace opengl32
