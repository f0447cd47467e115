// The least of the display-list state the contexts need: list blocks, list
// headers, and the reference-counted list name space.
#pragma once
#include "GL/gl.h"
#include "win32/win32_types.h"

struct GLContext;

constexpr ULONG LIST_BLOCK_DATA_BYTES = 32768;
constexpr int LIST_HEADERS_PER_POOL = 25;  // headers come in pools, allocated at once

struct ListBlock {
  ULONG bytesLeft;  // 32768 when new
  ListBlock* next;
  BYTE* data;  // the first data byte, just past this header
};

struct ListFreeRegion {
  ULONG bytes;
  ListFreeRegion* next;
  BYTE* address;
};

struct CWDrawPixels;

// One display list, or a header waiting in a pool.
struct ListHeader {
  ULONG name;
  LONG recordBytes;                 // the records written, chunk links not counted
  ListHeader* next;                 // bucket chain of the name table, or the free-header chain
  BYTE poolStart;                   // 1 on the first header of each pool: the pool's allocation
  void* ownedLevels;                // chain of the texture levels the list's images own
  CWDrawPixels* ownedPixelObjects;  // chain of compiled glDrawPixels objects
  void* firstRecord;
  void* endRecord;    // just past the list's last record
  BYTE multiChunk;    // 1 once the list continues in another chunk
  BYTE* memoryStart;  // the first byte of the list's memory
  ULONG reserved;
};
#if defined(__i386__)
static_assert(sizeof(ListHeader) == 44);
static_assert(LIST_HEADERS_PER_POOL * sizeof(ListHeader) == 1100);
#endif

// One used range of list names.
struct ListNameRange {
  ULONG first;
  ULONG count;
  ListNameRange* next;
};

// The name table's buckets: a defined list is in the chain of bucket
// (name mod LIST_NAME_TABLE_BUCKETS).
constexpr ULONG LIST_NAME_TABLE_BUCKETS = 8320;

struct ListSharedState {
  ListHeader** nameTable;  // null until the first list is entered
  ListNameRange* names;    // the used-name ranges; null when no list name is in use
  LONG refCount;           // 1 when unshared
  void* texCacheHead;      // the share group's textures resident in board memory
};

ListBlock* __cw_NewBlock(GLContext* gc);
// One pool of headers, chained in order; the first, which the pool is
// allocated and freed through, is returned.
ListHeader* __cw_NewListHeaders(GLContext* gc);
// Clears a header's list fields; its links, pool mark and memory start stay.
void __cw_InitListHeader(GLContext* gc, ListHeader* header);
void __cw_AddFreeBlock(GLContext* gc, BYTE* address, ULONG bytes);
void __glInitListState(GLContext* gc);
// The bucket slot that now holds the named list first (the list found is
// moved to the front of its chain), or null when the name has no list.
ListHeader** __glLookupList(GLContext* gc, ULONG name);
// Runs n lists named by the elements of a client array of the given type,
// each offset by the list base; GL_INVALID_ENUM for an unknown type.
void __glDoCallListsTS(GLContext* gc, GLsizei n, GLenum type, const void* lists);
ListSharedState* __glCreateListSharedState(GLContext* gc);
ListSharedState* __glShareListSharedState(GLContext* gc);
// Lowers the name space's count when shared; otherwise frees the names, and
// the context's own list memory (blocks, free regions, headers) in every case.
void __glFreeListState(GLContext* gc);
// Frees the context's list blocks, free regions and header pools.
void __glFreeListMemory(GLContext* gc);

// The list executors: each takes the record's first argument word and the
// argument bytes, and answers the record to run next.
using ListExecProc = const void* (*)(GLContext* gc, const void* arguments, ULONG argumentBytes);
constexpr int LIST_EXEC_CALL_LIST = 0;   // a glCallList recorded in a list
constexpr int LIST_EXEC_CALL_LISTS = 1;  // a glCallLists recorded in a list
extern ListExecProc __glListExecTable[2];
// The deepest nesting of lists that still runs.
constexpr LONG LIST_CALL_DEPTH_LIMIT = 64;
const void* ListExecCallListTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
const void* ListExecCallListsTS(GLContext* gc, const void* arguments, ULONG argumentBytes);
