// glCltProcTable's record: the count of entry points followed by one typed
// procedure address per OpenGL 1.1 command in the table's order. The driver
// hands it to the system OpenGL library from DrvSetContext; the library calls
// through it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "GL/gl.h"

struct GLDISPATCHTABLE {
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) ret(APIENTRY* gl##name) params;
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
};

struct GLCLTPROCTABLE {
  int32_t cEntries;  // 336
  GLDISPATCHTABLE glDispatchTable;
};
#if defined(__i386__)
static_assert(sizeof(GLCLTPROCTABLE) == 4 + 336 * 4);
#endif

// Every field sits at the position its row gives.
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) \
  static_assert(offsetof(GLDISPATCHTABLE, gl##name) == (pos) * sizeof(void*));
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
static_assert(sizeof(GLDISPATCHTABLE) == 336 * sizeof(void*));

// The count glCltProcTable begins with.
constexpr int32_t GL_CLT_PROC_TABLE_ENTRIES = sizeof(GLDISPATCHTABLE) / sizeof(void*);

// The callback the system OpenGL library hands DrvSetContext: replaces the
// calling thread's procedure table.
typedef void(APIENTRY* PFN_SETPROCTABLE)(const GLCLTPROCTABLE* table);
