// The driver's 336 entry points and glCltProcTable, generated from
// gl_entry_points.def. Each entry point reads the thread's record from its TEB
// slot, takes the record's current context and calls the context's current
// dispatch slot or the command's body. A call without a current context does
// nothing, but for the vertex-input entries, which are only reached with one.
// A body the driver does not hold yet goes to the command's own
// fallback, which records GL_INVALID_OPERATION through the context's error
// word, so that no command silently succeeds.
#include "oglnt/gl_client_entry_points.h"

#include <type_traits>

#include "oglnt/context_flags.h"
#include "oglnt/cw_bodies.h"
#include "oglnt/cw_dispatch.h"
#include "oglnt/cw_dispatch_tables.h"
#include "oglnt/diagnostics.h"
#include "oglnt/gl_clt_proc_table.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_entry_points.h"
#include "oglnt/gl_error.h"
#include "oglnt/thread_records.h"
#include "oglnt/vertex_attributes.h"
#include "oglnt/zira/pipeline_records.h"

// The directly called bodies are referenced weakly: one not linked in reads
// as null and its entry point takes the fallback.
#define GL_WEAK_DIRECT(name, body) cw_signature::name body __attribute__((weak));
#define GL_WEAK_MATERIAL(name, body) cw_signature::name body __attribute__((weak));
#define GL_WEAK_TABLE(name, body)
#define GL_WEAK_VERTEX_INPUT(name, body)
#define GL_WEAK_EMPTY(name, body)
#define GL_WEAK_CONSTANT(name, body)
#define GL_WEAK_INDEX_UB(name, body)
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) GL_WEAK_##shape(name, body)
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY

namespace {

template <class R>
R noAnswer() {
  if constexpr (!std::is_void_v<R>) return R{};
}

GLContext* currentContext() {
  ThreadRecord* record = CurrentThreadRecord();
  return record != nullptr ? record->currentContext : nullptr;
}

// One fallback per command.
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) \
  [[maybe_unused]] ret missing##name(GLContext* gc) {             \
    __glSetError(gc, GL_INVALID_OPERATION);                       \
    return noAnswer<ret>();                                       \
  }
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY

bool inGroupAfterVertex(const GLContext* gc) { return testFlag(gc, CF_IN_BEGIN) && gc->vertexCount != 0; }

using AnyProc = void (*)();

// The slot's procedure, called with the command's arguments; glBitmap's slot
// also takes the tight-copy flag, 0 from the entry point. An empty slot takes
// the fallback.
template <int Slot, class Sig>
struct TableCall;
template <int Slot, class R, class... A>
struct TableCall<Slot, R(GLContext*, A...)> {
  static R call(GLContext* gc, R (*fallback)(GLContext*), A... a) {
    auto* f = reinterpret_cast<R (*)(GLContext*, A...)>(reinterpret_cast<const AnyProc*>(gc->currentDispatch)[Slot]);
    return f != nullptr ? f(gc, a...) : fallback(gc);
  }
};
template <class R, class... A>
struct TableCall<static_cast<int>(CWSlot::Bitmap), R(GLContext*, A...)> {
  static R call(GLContext* gc, R (*fallback)(GLContext*), A... a) {
    auto* f = gc->currentDispatch->Bitmap;
    return f != nullptr ? f(gc, a..., 0) : fallback(gc);
  }
};

// The body, or the fallback when it is not linked in; glGetString asks the
// partner-string hook first and returns a non-null answer unchanged.
template <int Position>
struct DirectCall {
  template <class R, class... A>
  static R call(GLContext* gc, R (*body)(GLContext*, A...), R (*fallback)(GLContext*), std::type_identity_t<A>... a) {
    if constexpr (Position == GL_ENTRY_POS_GetString)
      if (const char* partner = cwPartnerGetString(a...)) return reinterpret_cast<R>(partner);
    return body != nullptr ? body(gc, a...) : fallback(gc);
  }
};

}  // namespace

// ", a, b" from "(a, b)"; nothing from "()".
#define GL_COMMA_ARGS(...) __VA_OPT__(, ) __VA_ARGS__

#define GL_CALL_TABLE(name, ret, args, slot, body) \
  return TableCall<slot, cw_signature::name>::call(gc, &missing##name GL_COMMA_ARGS args);
// After the first vertex of an open glBegin group the material change goes to
// its body, which keeps it with the group's vertices; otherwise to its slot.
#define GL_CALL_MATERIAL(name, ret, args, slot, body)                                                    \
  if (inGroupAfterVertex(gc)) return &body != nullptr ? body(gc GL_COMMA_ARGS args) : missing##name(gc); \
  GL_CALL_TABLE(name, ret, args, slot, body)
#define GL_CALL_DIRECT(name, ret, args, slot, body) \
  return DirectCall<GL_ENTRY_POS_##name>::call(gc, &body, &missing##name GL_COMMA_ARGS args);
#define GL_CALL_EMPTY(name, ret, args, slot, body) return noAnswer<ret>();
#define GL_CALL_VERTEX_INPUT(name, ret, args, slot, body) return vertex_attribute::name(gc GL_COMMA_ARGS args);
// glIndexub and glIndexubv return without effect: no slot takes an unsigned-
// byte colour index, and the current index stays what the other glIndex
// commands made it.
#define GL_CALL_INDEX_UB(name, ret, args, slot, body) return noAnswer<ret>();
#define GL_CALL_CONSTANT(name, ret, args, slot, body) return GL_TRUE;  // every texture is resident

// How an entry point finds its context. The vertex-input entries run once per
// attribute per vertex and test nothing: the system library calls an entry
// point only on a thread that has its record and a current context of this
// driver, and the driver's own callers of glNormal3fv, glTexCoord2fv,
// glTexCoord4fv, glEdgeFlag and glEdgeFlagv run inside a command of the
// current context. The other entries return at once without one.
#define GL_CONTEXT_OF_VERTEX_INPUT(ret) GLContext* gc = CurrentThreadRecord()->currentContext;
#define GL_CONTEXT_OF_ANY(ret)      \
  GLContext* gc = currentContext(); \
  if (gc == nullptr) return noAnswer<ret>();
#define GL_CONTEXT_OF_TABLE GL_CONTEXT_OF_ANY
#define GL_CONTEXT_OF_MATERIAL GL_CONTEXT_OF_ANY
#define GL_CONTEXT_OF_DIRECT GL_CONTEXT_OF_ANY
#define GL_CONTEXT_OF_EMPTY GL_CONTEXT_OF_ANY
#define GL_CONTEXT_OF_INDEX_UB GL_CONTEXT_OF_ANY
#define GL_CONTEXT_OF_CONSTANT GL_CONTEXT_OF_ANY

#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) \
  ret APIENTRY glclt##name params {                               \
    GL_CONTEXT_OF_##shape(ret)                                    \
    GL_CALL_##shape(name, ret, args, slot, body)                  \
  }
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY

extern const GLCLTPROCTABLE glCltProcTable = {GL_CLT_PROC_TABLE_ENTRIES,
                                              {
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) &glclt##name,
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
                                              }};

namespace {
// Whether the entry point has the body its shape calls; a table entry has it
// when its slot's immediate body is linked in.
#define GL_HAS_TABLE(slot, body) (CWImmediateBody(slot) != nullptr)
#define GL_HAS_MATERIAL(slot, body) (&body != nullptr && CWImmediateBody(slot) != nullptr)
#define GL_HAS_DIRECT(slot, body) (&body != nullptr)
#define GL_HAS_EMPTY(slot, body) true
#define GL_HAS_VERTEX_INPUT(slot, body) true
#define GL_HAS_INDEX_UB(slot, body) true
#define GL_HAS_CONSTANT(slot, body) true
bool hasBody(int position) {
  switch (position) {
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) \
  case pos:                                                       \
    return GL_HAS_##shape(slot, body);
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
  }
  return false;
}
}  // namespace

std::vector<std::string_view> MissingGLEntryBodies() {
  std::vector<std::string_view> missing;
  for (const GLEntryInfo& e : kGLEntryPoints)
    if (!hasBody(e.position)) missing.push_back(e.name);
  return missing;
}
