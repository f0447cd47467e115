// Declarations of every procedure the dispatch reaches: the immediate body and
// the list-compile entry of each CWDispatchTable slot, and the bodies that entry
// points call directly. All take the GLContext first; a list compiler has its slot's type, so glBitmap's compiler
// receives the tight-copy flag too (always 0 from the entry point).
#pragma once
#include "oglnt/cw_dispatch.h"

#define CW_BODY_DECLARE_COMPILER(command, compiler) cw_slot_signature::command compiler;
#define CW_BODY_DECLARE_IMMEDIATE(command, compiler)
#define CW_BODY_DECLARE_NONE(command, compiler)
#define CW_SLOT(slot, command, body, listKind, compiler) \
  cw_slot_signature::command body;                       \
  CW_BODY_DECLARE_##listKind(command, compiler)
#define CW_SLOT_EMPTY(slot)
#include "oglnt/cw_dispatch_slots.def"
#undef CW_SLOT
#undef CW_SLOT_EMPTY
#undef CW_BODY_DECLARE_COMPILER
#undef CW_BODY_DECLARE_IMMEDIATE
#undef CW_BODY_DECLARE_NONE

// Bodies that entry points call without a slot (glBegin, glRect, the queries,
// the vertex arrays, ...) and the in-group bodies of glMaterial.
#define GL_ENTRY_DECLARE_DIRECT(name, body) cw_signature::name body;
#define GL_ENTRY_DECLARE_MATERIAL(name, body) cw_signature::name body;
#define GL_ENTRY_DECLARE_TABLE(name, body)
#define GL_ENTRY_DECLARE_VERTEX_INPUT(name, body)
#define GL_ENTRY_DECLARE_EMPTY(name, body)
#define GL_ENTRY_DECLARE_CONSTANT(name, body)
#define GL_ENTRY_DECLARE_INDEX_UB(name, body)
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) GL_ENTRY_DECLARE_##shape(name, body)
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
#undef GL_ENTRY_DECLARE_DIRECT
#undef GL_ENTRY_DECLARE_MATERIAL
#undef GL_ENTRY_DECLARE_TABLE
#undef GL_ENTRY_DECLARE_VERTEX_INPUT
#undef GL_ENTRY_DECLARE_EMPTY
#undef GL_ENTRY_DECLARE_CONSTANT
#undef GL_ENTRY_DECLARE_INDEX_UB
