// Calling lists by name: the lookup in the share group's name table, the
// names of a glCallLists array, and the two executors of calls recorded
// inside a list. A name with no list, or a list nested deeper than the limit,
// runs nothing and records no error.
#include <cstring>

#include "oglnt/context_hooks.h"
#include "oglnt/gl_context.h"
#include "oglnt/list_commands.h"
#include "oglnt/list_shared_state.h"

namespace {

// The record of a glCallLists inside a list: count, type, then the names as
// the application gave them.
struct CallListsArguments {
  GLsizei n;
  GLenum type;
};

// Runs the named list one level deeper, when the limit allows and the name
// has a list.
void callNamedList(GLContext* gc, ULONG name) {
  ++gc->dl.callDepth;
  if (gc->dl.callDepth <= LIST_CALL_DEPTH_LIMIT) {
    ListHeader** slot = __glLookupList(gc, name);
    if (slot != nullptr && gDispatchHooks.callList != nullptr) gDispatchHooks.callList(gc, *slot, name);
  }
  --gc->dl.callDepth;
}

}  // namespace

ULONG listCallListsElementBytes(GLenum type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_2_BYTES: return 2;
    case GL_3_BYTES: return 3;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_4_BYTES: return 4;
    default: return 0;
  }
}

namespace {

constexpr float LONG_NAME_END = 2147483648.0f;  // 2^31: the floats that truncate to a 32-bit integer lie inside

// The name element i of the array gives, offset by the list base; sums wrap at 32 bits.
ULONG callListsName(GLenum type, const BYTE* e, ULONG base) {
  switch (type) {
    case GL_BYTE: return static_cast<ULONG>(static_cast<int8_t>(e[0])) + base;
    case GL_UNSIGNED_BYTE: return e[0] + base;
    case GL_SHORT: {
      int16_t v;
      std::memcpy(&v, e, sizeof(v));
      return static_cast<ULONG>(v) + base;
    }
    case GL_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, e, sizeof(v));
      return v + base;
    }
    case GL_INT:
    case GL_UNSIGNED_INT: {
      ULONG v;
      std::memcpy(&v, e, sizeof(v));
      return v + base;
    }
    case GL_FLOAT: {
      float v;
      std::memcpy(&v, e, sizeof(v));
      // A sum no 32-bit integer holds (NaN among them) names no list: 0.
      const float sum = v + static_cast<float>(base);
      if (!(sum > -LONG_NAME_END && sum < LONG_NAME_END)) return 0;
      return static_cast<ULONG>(static_cast<LONG>(sum));
    }
    case GL_2_BYTES: return (ULONG{e[0]} << 8 | e[1]) + base;
    case GL_3_BYTES: return (ULONG{e[0]} << 16 | ULONG{e[1]} << 8 | e[2]) + base;
    case GL_4_BYTES: return (ULONG{e[0]} << 24 | ULONG{e[1]} << 16 | ULONG{e[2]} << 8 | e[3]) + base;
    default: return 0;
  }
}

}  // namespace

ListHeader** __glLookupList(GLContext* gc, ULONG name) {
  ListSharedState* space = gc->dl.listShared;
  if (space == nullptr || space->nameTable == nullptr) return nullptr;
  ListHeader** slot = &space->nameTable[name % LIST_NAME_TABLE_BUCKETS];
  ListHeader* previous = nullptr;
  for (ListHeader* h = *slot; h != nullptr; previous = h, h = h->next) {
    if (h->name != name) continue;
    if (previous != nullptr) {
      previous->next = h->next;
      h->next = *slot;
      *slot = h;
    }
    return slot;
  }
  return nullptr;
}

void __glDoCallListsTS(GLContext* gc, GLsizei n, GLenum type, const void* lists) {
  const ULONG bytes = listCallListsElementBytes(type);
  if (bytes == 0) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  const ULONG base = gc->dl.listBase;
  const BYTE* e = static_cast<const BYTE*>(lists);
  for (GLsizei i = 0; i < n; ++i, e += bytes) callNamedList(gc, callListsName(type, e, base));
}

const void* ListExecCallListTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  ULONG name;
  std::memcpy(&name, arguments, sizeof(name));
  callNamedList(gc, name);
  return static_cast<const BYTE*>(arguments) + argumentBytes;
}

const void* ListExecCallListsTS(GLContext* gc, const void* arguments, ULONG argumentBytes) {
  CallListsArguments a;
  std::memcpy(&a, arguments, sizeof(a));
  __glDoCallListsTS(gc, a.n, a.type, static_cast<const BYTE*>(arguments) + sizeof(a));
  return static_cast<const BYTE*>(arguments) + argumentBytes;
}
