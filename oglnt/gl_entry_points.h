// The 336 OpenGL entry points as data: position, name, shape and slot of each,
// derived from gl_entry_points.def, and the declarations of the driver's own
// entry points.
//
// The driver's entry point of glX is glcltX (C++ linkage): the standard names
// glX belong to the system OpenGL library, which exports them and forwards each
// to the entry point that the current context's glCltProcTable holds.
#pragma once
#include <cstdint>
#include <string_view>

#include "GL/gl.h"

struct GLContext;

// What an entry point does with the thread's current context.
enum class GLEntryShape : uint8_t {
  TABLE,         // calls its slot of currentDispatch
  DIRECT,        // calls one body at once
  VERTEX_INPUT,  // writes straight into the current vertex input buffer
  MATERIAL,      // the body inside a started glBegin group, else its slot
  EMPTY,         // returns at once
  CONSTANT,      // answers a constant
  INDEX_UB,      // the unsigned-byte colour index
};

constexpr uint32_t GL_ENTRY_POINT_COUNT = 336;

struct GLEntryInfo {
  uint16_t position;  // place in glCltProcTable
  const char* name;   // the standard name, "glBegin"
  GLEntryShape shape;
  int16_t slot;      // CWDispatchTable slot, -1 when none
  const char* body;  // the body called directly, null when none
};

namespace gl_entry_detail {
constexpr bool isNoBody(std::string_view s) { return s == "NO_BODY"; }
}  // namespace gl_entry_detail

inline constexpr GLEntryInfo kGLEntryPoints[GL_ENTRY_POINT_COUNT] = {
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) \
  {pos, "gl" #name, GLEntryShape::shape, slot, gl_entry_detail::isNoBody(#body) ? nullptr : #body},
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
};

// Each row sits at its own position: the table has no gap and no repeat.
namespace gl_entry_detail {
constexpr bool positionsInOrder() {
  for (uint32_t i = 0; i < GL_ENTRY_POINT_COUNT; ++i)
    if (kGLEntryPoints[i].position != i) return false;
  return true;
}
static_assert(positionsInOrder());
}  // namespace gl_entry_detail

// The entry of a standard name ("glBegin"), null when OpenGL 1.1 has none.
constexpr const GLEntryInfo* FindGLEntry(std::string_view name) {
  for (const GLEntryInfo& e : kGLEntryPoints)
    if (name == e.name) return &e;
  return nullptr;
}

// The position of each entry point by command: GL_ENTRY_POS_Begin == 7.
enum GLEntryPosition : uint16_t {
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) GL_ENTRY_POS_##name = pos,
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
};

// The command's signature, without and with the context in front:
// gl_signature::Clear is void(GLbitfield), cw_signature::Clear is
// void(GLContext*, GLbitfield).
#define GL_WITH_CONTEXT(...) (GLContext * gc __VA_OPT__(, ) __VA_ARGS__)
namespace gl_signature {
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) using name = ret params;
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
}  // namespace gl_signature
namespace cw_signature {
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) using name = ret GL_WITH_CONTEXT params;
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
}  // namespace cw_signature

// The driver's entry points, defined by the front end.
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) ret APIENTRY glclt##name params;
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
