// The list name space of a share group: its creation, sharing and release.
#include "oglnt/list_shared_state.h"

#include "oglnt/gl_context.h"
#include "oglnt/kel/texture_residency.h"
#include "oglnt/list_commands.h"
#include "oglnt/memory.h"
#include "oglnt/pixel_object.h"

ListExecProc __glListExecTable[LIST_OPCODE_COUNT];

namespace {

// Empties and frees the name table of a space no context holds any more:
// the objects its lists own are freed, and the pools its headers start go
// aside.
void freeNameTable(GLContext* gc, ListSharedState* space, ListHeader*& aside) {
  if (space->nameTable == nullptr) return;
  for (ULONG b = 0; b < LIST_NAME_TABLE_BUCKETS; ++b) {
    for (ListHeader* h = space->nameTable[b]; h != nullptr; h = h->next) {
      __cw_FreeList(gc, h);
      h->ownedPixelObjects = nullptr;
    }
    listPutPoolsAside(space->nameTable[b], aside);
  }
  __glFree(gc, space->nameTable);
  space->nameTable = nullptr;
}

}  // namespace

void __glInitListState(GLContext* gc) {
  gc->dl.listBase = 0;
  gc->dl.listShared = nullptr;
  gc->dl.compilingList = nullptr;
  gc->dl.writePointer = nullptr;
  gc->dl.execFlags = 0;
  // The table is one for the process; every context's reset fills it before
  // any list can run.
  listFillExecTable();
  // The two call records run through the nesting-depth executors in place of
  // the entries the opcode table names.
  __glListExecTable[static_cast<uint32_t>(ListOpcode::CallList)] = ListExecCallListTS;
  __glListExecTable[static_cast<uint32_t>(ListOpcode::CallLists)] = ListExecCallListsTS;
}

ListSharedState* __glCreateListSharedState(GLContext* gc) {
  auto* space = static_cast<ListSharedState*>(__glCalloc(gc, 1, sizeof(ListSharedState)));
  if (space == nullptr) return nullptr;
  space->refCount = 1;
  return space;
}

ListSharedState* __glShareListSharedState(GLContext* gc) {
  if (gc->dl.listShared == nullptr) {
    gc->dl.listShared = __glCreateListSharedState(gc);
    return gc->dl.listShared;
  }
  ++gc->dl.listShared->refCount;
  return gc->dl.listShared;
}

void __glFreeListState(GLContext* gc) {
  ListSharedState* space = gc->dl.listShared;
  gc->dl.listShared = nullptr;
  if (space != nullptr && space->refCount > 1) {
    --space->refCount;
    listHandOverMemory(gc, space);
    return;
  }
  // The board texture cache: the last holder gives its memory back.
  CW_FreeTextureCache(gc, space);
  ListHeader* aside = nullptr;
  if (space != nullptr) {
    freeNameTable(gc, space, aside);
    for (UsedNameRange* r = space->usedRanges; r != nullptr;) {
      UsedNameRange* next = r->next;
      __glFree(gc, r);
      r = next;
    }
  }
  listFreeMemory(gc, space, aside);
  __glFree(gc, space);
}
