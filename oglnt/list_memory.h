// Display-list memory: the 32 KB blocks a context compiles its lists into,
// the regions of them that are free again (kept sorted by address and merged
// on every return, reused first-fit), the pools of list headers, and the list
// fields of the context.
//
// A list's records are written into the context's current region and
// continue in another region when they do not fit (the append of
// list_records.h). Deleting or replacing a list gives its bytes back to the
// free regions of the context that does it; the blocks themselves are freed
// only when the context's list memory is released.
#pragma once
#include "GL/gl.h"
#include "win32/win32_types.h"

struct GLContext;
struct ListSharedState;
struct CWDrawPixels;
struct TexLevel;

// The record space of a fresh block.
constexpr LONG LIST_BLOCK_BYTES = 32768;
// Headers come in pools allocated at once; a pool is never freed header by header.
constexpr int LIST_HEADERS_PER_POOL = 25;

// A region of list memory. The one record serves as the descriptor at the
// start of a fresh block, as a node of the free-region list and as a member
// of the context's block chain.
struct ListBlock {
  LONG remaining;  // free bytes from address on
  ListBlock* next;  // the next node of whichever chain holds the descriptor
  BYTE* address;    // the start of the region's free part
};
#if defined(__i386__)
static_assert(sizeof(ListBlock) == 12);
#endif

// One display list, or a header waiting in a pool.
struct ListHeader {
  ULONG name;
  LONG recordBytes;                 // the lengths of the list's records, chunk links not counted
  ListHeader* next;                 // bucket chain of the name table, or the free-header chain
  BYTE poolStart;                   // 1 on the first header of each pool: the pool's allocation
  TexLevel* ownedLevels;            // the texture levels the list's TexImage records own
  CWDrawPixels* ownedPixelObjects;  // the objects of the list's DrawPixels records
  void* firstRecord;                // the list's first record (a chunk link when that did not fit)
  void* endRecord;                  // just past the list's last record
  BYTE multiChunk;                  // 1 once a chunk link has been written into the list
  BYTE* memoryStart;                // the current region's address at glNewList
  ULONG reserved;
};
#if defined(__i386__)
static_assert(sizeof(ListHeader) == 44);
static_assert(LIST_HEADERS_PER_POOL * sizeof(ListHeader) == 1100);
#endif

// The list fields of the context.
struct DLContextState {
  GLuint listBase;              // added to every name of glCallLists (GL_LIST_BIT)
  ListSharedState* listShared;  // the name space of the context's share group
  ListHeader* compilingList;    // the list being compiled; null when none
  BYTE* writePointer;           // where its next record goes; null when no list is compiled
  GLenum listMode;              // GL_COMPILE or GL_COMPILE_AND_EXECUTE of the list being compiled
  LONG callDepth;               // lists being executed, nested
  ListBlock* freeRegions;       // the free regions, ascending by address
  ListBlock* blockChain;        // every region that has been current, in that order
  ListBlock* currentBlock;      // the region records go into: the last of the block chain
  ListHeader* freeHeaders;      // the unused headers
  ULONG execFlags;              // the list-execution bits (list_commands.h)
};

// The copies of a list that __cw_FreeDLBlock returns.
constexpr int LIST_BASE_COPY = 0;
constexpr int LIST_LOD_COPY_1 = 1;
constexpr int LIST_LOD_COPY_2 = 2;

// A fresh block: its descriptor followed by LIST_BLOCK_BYTES of record
// space. Null, with GL_OUT_OF_MEMORY recorded, when it cannot be had.
ListBlock* __cw_NewBlock(GLContext* gc);
// A region with at least request + a chunk link's bytes free: the first such
// node of the free-region list, unlinked from it, else a fresh block (null
// when none can be had). The result is linked nowhere.
ListBlock* __cw_FindBlock(GLContext* gc, LONG request);
// Gives bytes of list memory back to the free-region list, merged with the
// regions it touches. Dropped when no node can be had.
void __cw_AddFreeBlock(GLContext* gc, BYTE* start, LONG count);
// A pool of headers, cleared and chained in order; the first, through which
// the pool is allocated and freed, is returned (null when it cannot be had).
ListHeader* __cw_NewListHeaders(GLContext* gc);
// Clears a header's list fields; its link, pool mark and memory start stay.
void __cw_InitListHeader(GLContext* gc, ListHeader* header);
// Gives the memory of one copy of a list back to the free regions: the base
// list (with the group boxes its Begin blocks name) or one of its two
// level-of-detail copies. Free copy 2, then 1, then 0.
void __cw_FreeDLBlock(GLContext* gc, ListHeader* header, int copy);
// Frees the objects the list owns: its texture levels (listFreeOwnedLevels)
// and its DrawPixels objects, through the context's release procedure. The
// header's other fields stay.
void __cw_FreeList(GLContext* gc, ListHeader* header);
// The list's texture levels: a level that a texture slot still holds passes
// to that texture (further slots that hold it get copies of their own); any
// other is freed with its copies in board memory. The chain is left empty.
void listFreeOwnedLevels(GLContext* gc, ListHeader* header);

// For glNewList: the head of the free-header chain, taken from it (a new
// pool is made when the chain is empty), or null when no pool can be had.
ListHeader* listTakeHeader(GLContext* gc);
// For glNewList: the list's memory and its records begin at the current
// region's free part, and the header becomes the list being compiled.
void listOpenMemory(GLContext* gc, ListHeader* header);
// For glEndList: the current region's free part now begins where the list
// ends.
void listCloseMemory(GLContext* gc);
// For glDeleteLists and a redefined list: gives back the list's copies and
// owned objects, clears the header and puts it on the context's free chain.
void listReleaseHeader(GLContext* gc, ListHeader* header);

// The release of a context's list memory when it lets go of its name space
// (context deletion). A context that is not the space's last holder hands
// its blocks, free-region nodes and free headers to the space: lists of the
// group may still run from its blocks, and the other holders' free regions
// may lie in them. The last holder frees its own and everything handed over,
// with the pools whose first headers were put aside from the name table.
void listHandOverMemory(GLContext* gc, ListSharedState* space);
void listFreeMemory(GLContext* gc, ListSharedState* space, ListHeader* poolsAside);
// Moves the first header of every pool met in a chain onto `aside`; a pool
// is freed only after every chain that may run through it was walked.
void listPutPoolsAside(ListHeader* chain, ListHeader*& aside);
