// The reference-counted list name space of a share group, and the calls of
// lists by name.
#pragma once
#include "GL/gl.h"
#include "oglnt/list_memory.h"
#include "oglnt/list_records.h"
#include "oglnt/used_name_range.h"
#include "win32/win32_types.h"

struct GLContext;
struct TexCacheEntry;

// The name table's buckets: a defined list is in the chain of bucket
// (name mod LIST_NAME_TABLE_BUCKETS).
constexpr ULONG LIST_NAME_TABLE_BUCKETS = 8320;

struct ListSharedState {
  ListHeader** nameTable;     // null until the first list is entered
  UsedNameRange* usedRanges;  // the used-name ranges, ascending; null when no list name is in use
  LONG refCount;              // 1 when unshared
  TexCacheEntry* texCacheHead;  // the share group's textures resident in board memory
  // The list memory of holders that were deleted while others still held the
  // space: their blocks and free-region nodes, and their free headers. The
  // last holder frees them.
  ListBlock* handedBlocks;
  ListHeader* handedHeaders;
};

void __glInitListState(GLContext* gc);
// The bucket slot that now holds the named list first (the list found is
// moved to the front of its chain), or null when the name has no list.
ListHeader** __glLookupList(GLContext* gc, ULONG name);
// Runs n lists named by the elements of a client array of the given type,
// each offset by the list base; GL_INVALID_ENUM for an unknown type.
void __glDoCallListsTS(GLContext* gc, GLsizei n, GLenum type, const void* lists);
ListSharedState* __glCreateListSharedState(GLContext* gc);
ListSharedState* __glShareListSharedState(GLContext* gc);
// Lowers the name space's count when shared, handing the context's list
// memory to the space; otherwise frees the lists' owned objects, the names,
// the space and the list memory of the context and of the holders before it.
void __glFreeListState(GLContext* gc);

// The list executors: each takes the record's first argument word and the
// argument bytes, and answers the record to run next.
using ListExecProc = const void* (*)(GLContext* gc, const void* arguments, ULONG argumentBytes);
extern ListExecProc __glListExecTable[LIST_OPCODE_COUNT];
// The deepest nesting of lists that still runs.
constexpr LONG LIST_CALL_DEPTH_LIMIT = 64;
const void* ListExecCallListTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
const void* ListExecCallListsTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
