// The least of the display-list state the contexts need: list blocks, list
// headers, and the reference-counted list name space.
#pragma once
#include "win32/win32_types.h"

struct GLContext;

constexpr ULONG LIST_BLOCK_DATA_BYTES = 32768;
constexpr int LIST_HEADERS_PER_POOL = 24;

struct ListBlock {
  ULONG bytesLeft;  // 32768 when new
  ListBlock* next;
  BYTE* data;       // the first data byte, just past this header
};

struct ListFreeRegion {
  ULONG bytes;
  ListFreeRegion* next;
  BYTE* address;
};

struct ListHeader {
  ListHeader* next;  // the next free header
  ULONG bytes;
  void* firstRecord;
  void* endRecord;
  ULONG spanning;
  void* ownedPixelObjects;  // chain of compiled glDrawPixels objects
};

struct ListHeaderPool {
  ListHeader* freeHeaders;
  ListHeader headers[LIST_HEADERS_PER_POOL];
};

// One used range of list names.
struct ListNameRange {
  ULONG first;
  ULONG count;
  ListNameRange* next;
};

struct ListSharedState {
  ListNameRange* names;  // null when no list name is in use
  LONG refCount;         // 1 when unshared
};

ListBlock* __cw_NewBlock(GLContext* gc);
ListHeaderPool* __cw_NewListHeaders(GLContext* gc);
void __cw_AddFreeBlock(GLContext* gc, BYTE* address, ULONG bytes);
void __glInitListState(GLContext* gc);
ListSharedState* __glCreateListSharedState(GLContext* gc);
ListSharedState* __glShareListSharedState(GLContext* gc);
// Lowers the name space's count when shared; otherwise frees the names, and
// the context's own list memory (blocks, free regions, headers) in every case.
void __glFreeListState(GLContext* gc);
// Frees the context's list blocks, free regions and header pool.
void __glFreeListMemory(GLContext* gc);

// The list executor table's first two entries (glCallList, glCallLists in a list).
using ListExecProc = const void* (*)(GLContext* gc, const void* record);
extern ListExecProc __glListExecTable[2];
