// The list commands: glGenLists, glIsList, glDeleteLists and glListBase on
// the share group's name space, glNewList and glEndList, which open and close
// the compilation of a list, and glCallList and glCallLists.
//
// A name is used while it lies in one of the space's used-name ranges: glGenLists
// reserves names (a reserved name behaves as an empty list), glEndList marks
// its list's name, glDeleteLists takes names out. A name is defined while the
// name table holds a list of it. The ranges stay ascending and apart; ranges
// that come to touch are merged. Range ends are reckoned in 64 bits, so that a
// range that reaches the last name does not wrap to name 0.
#include <cstdint>

#include "oglnt/attribute_items.h"
#include "oglnt/context_flags.h"
#include "oglnt/context_hooks.h"
#include "oglnt/cw_dispatch_tables.h"
#include "oglnt/gl_context.h"
#include "oglnt/gl_error.h"
#include "oglnt/list_commands.h"
#include "oglnt/list_shared_state.h"
#include "oglnt/memory.h"
#include "oglnt/zira/fpu_precision.h"
#include "oglnt/zira/list_optimiser.h"
#include "oglnt/zira/pipeline_routines.h"

namespace {

// The highest name a glGenLists run may end on: runs stay positive as signed
// 32-bit numbers.
constexpr uint64_t LIST_NAME_MOST_GENERATED = 0x7FFFFFFF;

uint64_t rangeEnd(const UsedNameRange* r) { return uint64_t{r->first} + r->count; }

UsedNameRange* newRange(GLContext* gc, ULONG first, ULONG count, UsedNameRange* next) {
  auto* r = static_cast<UsedNameRange*>(__glCalloc(gc, 1, sizeof(UsedNameRange)));
  if (r == nullptr) return nullptr;
  r->first = first;
  r->count = count;
  r->next = next;
  return r;
}

bool insideBegin(GLContext* gc) {
  if (!testFlag(gc, CF_IN_BEGIN)) return false;
  __glSetError(gc, GL_INVALID_OPERATION);
  return true;
}

// Takes the defined list of the name out of the table and gives its memory,
// its owned objects and its header back.
void deleteDefinedList(GLContext* gc, ULONG name) {
  ListHeader** slot = __glLookupList(gc, name);
  if (slot == nullptr) return;
  ListHeader* list = *slot;
  *slot = list->next;
  listReleaseHeader(gc, list);
}

// Deletes the defined lists whose names lie in [low, high). A run longer than
// the table has buckets is found by walking the table, not name by name.
void deleteDefinedLists(GLContext* gc, ULONG low, uint64_t high) {
  ListSharedState* space = gc->dl.listShared;
  if (space == nullptr || space->nameTable == nullptr) return;
  if (high - low <= LIST_NAME_TABLE_BUCKETS) {
    for (uint64_t name = low; name < high; ++name) deleteDefinedList(gc, static_cast<ULONG>(name));
    return;
  }
  for (ULONG b = 0; b < LIST_NAME_TABLE_BUCKETS; ++b) {
    ListHeader** link = &space->nameTable[b];
    while (*link != nullptr) {
      ListHeader* list = *link;
      if (list->name >= low && list->name < high) {
        *link = list->next;
        listReleaseHeader(gc, list);
      } else {
        link = &list->next;
      }
    }
  }
}

// The pending current values recorded and, for a list that is only compiled,
// taken out of the input buffer.
void recordPendingValues(GLContext* gc) {
  __glCWInsertCallListOpCodes(gc);
  if (gc->dl.listMode == GL_COMPILE) listClearPendingValues(gc);
}

}  // namespace

void __glMarkListUsedTS(GLContext* gc, ULONG name) {
  ListSharedState* space = gc->dl.listShared;
  if (space == nullptr) return;
  UsedNameRange* head = space->usedRanges;
  if (head == nullptr || uint64_t{name} + 1 < head->first) {
    if (UsedNameRange* r = newRange(gc, name, 1, head)) space->usedRanges = r;
    return;
  }
  UsedNameRange* r = head;
  while (r->next != nullptr && name > rangeEnd(r) && uint64_t{name} + 1 >= r->next->first) r = r->next;
  if (name >= r->first && name < rangeEnd(r)) return;
  if (uint64_t{name} + 1 == r->first) {
    --r->first;
    ++r->count;
    return;
  }
  if (name == rangeEnd(r)) {
    ++r->count;
    UsedNameRange* next = r->next;
    if (next != nullptr && next->first == rangeEnd(r)) {
      r->count += next->count;
      r->next = next->next;
      __glFree(gc, next);
    }
    return;
  }
  if (UsedNameRange* added = newRange(gc, name, 1, r->next)) r->next = added;
}

void __glim_ListBaseTS(GLContext* gc, GLuint base) {
  if (insideBegin(gc)) return;
  gc->dl.listBase = base;
  markAttributeItem(gc, ITEM_LIST_BASE);
}

GLuint __glim_GenListsTS(GLContext* gc, GLsizei range) {
  if (insideBegin(gc)) return 0;
  if (range < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return 0;
  }
  ListSharedState* space = gc->dl.listShared;
  if (range == 0 || space == nullptr) return 0;
  const auto count = static_cast<ULONG>(range);
  if (space->usedRanges == nullptr) {
    space->usedRanges = newRange(gc, 1, count, nullptr);
    return space->usedRanges != nullptr ? 1 : 0;
  }
  for (UsedNameRange* r = space->usedRanges; r != nullptr; r = r->next) {
    const uint64_t end = rangeEnd(r);
    const uint64_t runEnd = end + count;  // just past the run
    if (runEnd - 1 > LIST_NAME_MOST_GENERATED) return 0;
    UsedNameRange* next = r->next;
    if (next == nullptr || runEnd < next->first) {
      r->count += count;
      return static_cast<GLuint>(end);
    }
    if (runEnd == next->first) {
      r->count += count + next->count;
      r->next = next->next;
      __glFree(gc, next);
      return static_cast<GLuint>(end);
    }
  }
  return 0;
}

GLboolean __glim_IsListTS(GLContext* gc, GLuint list) {
  if (insideBegin(gc)) return GL_FALSE;
  const ListSharedState* space = gc->dl.listShared;
  if (space == nullptr) return GL_FALSE;
  for (const UsedNameRange* r = space->usedRanges; r != nullptr && r->first <= list; r = r->next)
    if (list < rangeEnd(r)) return GL_TRUE;
  return GL_FALSE;
}

void __glim_DeleteListsTS(GLContext* gc, GLuint list, GLsizei range) {
  if (insideBegin(gc)) return;
  if (range < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  ListSharedState* space = gc->dl.listShared;
  if (range == 0 || space == nullptr) return;
  // The first name past the run, in 64 bits: a run that reaches the last
  // name does not wrap to name 0.
  const uint64_t stop = uint64_t{list} + static_cast<ULONG>(range);
  UsedNameRange** link = &space->usedRanges;
  while (*link != nullptr && (*link)->first < stop) {
    UsedNameRange* r = *link;
    const uint64_t end = rangeEnd(r);
    if (end <= list) {
      link = &r->next;
      continue;
    }
    const ULONG low = r->first > list ? r->first : list;
    const uint64_t high = end < stop ? end : stop;
    const bool below = r->first < low, above = high < end;
    // The upper part's node is had before anything is deleted, so that a
    // failed allocation (GL_OUT_OF_MEMORY) leaves the names and lists as
    // they were.
    UsedNameRange* upper = nullptr;
    if (below && above) {
      upper = newRange(gc, static_cast<ULONG>(high), static_cast<ULONG>(end - high), r->next);
      if (upper == nullptr) return;
    }
    deleteDefinedLists(gc, low, high);
    if (upper != nullptr) {
      r->count = low - r->first;
      r->next = upper;
      link = &upper->next;
    } else if (below) {
      r->count = low - r->first;
      link = &r->next;
    } else if (above) {
      r->first = static_cast<ULONG>(high);
      r->count = static_cast<ULONG>(end - high);
      link = &r->next;
    } else {
      *link = r->next;
      __glFree(gc, r);
    }
  }
}

void __glim_NewListTS(GLContext* gc, GLuint list, GLenum mode) {
  if (testFlag(gc, CF_IN_BEGIN) || gc->dl.compilingList != nullptr) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (list == 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) {
    __glSetError(gc, GL_INVALID_ENUM);
    return;
  }
  warpfProcessVertDataImmediate(gc, gc->validatedMode);
  gc->dl.listMode = mode;
  ListHeader* header = listTakeHeader(gc);
  if (header == nullptr) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return;
  }
  header->name = list;
  listOpenMemory(gc, header);
  cwSelectRenderPath(gc);
  setFlag(gc, CF_LIST_COMPILING);
  if (mode == GL_COMPILE_AND_EXECUTE) setFlag(gc, CF_LIST_COMPILE_AND_EXECUTE);
  __glCWInsertStartLODOpCode(gc);
}

void __glim_EndListTS(GLContext* gc) {
  ListHeader* list = gc->dl.compilingList;
  if (testFlag(gc, CF_IN_BEGIN) || list == nullptr) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return;
  }
  recordPendingValues(gc);
  __glCWInsertEndLODOpCode(gc);
  deleteDefinedList(gc, list->name);
  ListSharedState* space = gc->dl.listShared;
  if (space != nullptr && space->nameTable == nullptr)
    space->nameTable = static_cast<ListHeader**>(__glCalloc(gc, LIST_NAME_TABLE_BUCKETS, sizeof(ListHeader*)));
  // A list whose every record failed to be written is an empty list.
  if (list->firstRecord == nullptr) list->firstRecord = list->endRecord = list->memoryStart;
  listCloseMemory(gc);
  if (space != nullptr && space->nameTable != nullptr) {
    ListHeader*& bucket = space->nameTable[list->name % LIST_NAME_TABLE_BUCKETS];
    list->next = bucket;
    bucket = list;
    __glMarkListUsedTS(gc, list->name);
    // The list is optimised once, now that it is entered and its memory
    // closed, in single precision as the pipeline's stages compute (on the
    // x87 every result is rounded to a 24-bit mantissa, so that equal
    // coordinates scale to equal values).
    const uint16_t control = fpuControlWord();
    fpuLoadControlWord(static_cast<uint16_t>(control & ~FPU_PRECISION_CONTROL));
    warpfOptimizeDisplayListEngine(gc, list);
    fpuLoadControlWord(control);
  } else {
    // No table (GL_OUT_OF_MEMORY recorded by the allocation): the list is
    // not entered, and its memory and header are given back.
    listReleaseHeader(gc, list);
  }
  gc->dl.compilingList = nullptr;
  gc->dl.writePointer = nullptr;
  cwSelectRenderPath(gc);
  clearFlag(gc, CF_LIST_COMPILING);
  clearFlag(gc, CF_LIST_COMPILE_AND_EXECUTE);
}

void __glim_CallListTS(GLContext* gc, GLuint list) {
  gc->dl.callDepth = 0;
  ListHeader** slot = __glLookupList(gc, list);
  gc->dl.callDepth = 1;
  if (slot != nullptr && gDispatchHooks.callList != nullptr) gDispatchHooks.callList(gc, *slot, list);
  gc->dl.callDepth = 0;
}

void __glim_CallListsTS(GLContext* gc, GLsizei n, GLenum type, const GLvoid* lists) {
  if (n < 0) {
    __glSetError(gc, GL_INVALID_VALUE);
    return;
  }
  if (n == 0) return;
  gc->dl.callDepth = 0;
  __glDoCallListsTS(gc, n, type, lists);
}

int64_t __glCallLists_size(GLsizei n, GLenum type) {
  if (n < 0) return -int64_t{GL_INVALID_VALUE};
  const ULONG bytes = listCallListsElementBytes(type);
  if (bytes == 0) return -int64_t{GL_INVALID_ENUM};
  return int64_t{bytes} * n;
}
