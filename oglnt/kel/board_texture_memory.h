// Board texture memory through the display driver: one rectangle allocated
// or freed by escape 4352 sub-function 22.
#pragma once
#include "oglnt/kel/k1a/tex_addr_word.h"
#include "win32/win32_types.h"

struct GLContext;

// What the allocator asks for and what the display driver grants: the
// handle, address and extra word are the display driver's own, stored here
// and given back when the rectangle is freed.
struct TexAllocRequest {
  ULONG handle;               // 0 when allocating
  TexAddrWord boardAddress;   // TEXTURE_MEMORY_NO_ROOM when allocating; after it, TEXTURE_MEMORY_NO_ROOM: no room
  TexAddrWord packedSize;     // wanted, then granted
  ULONG extraWord;            // 0 when allocating
};

enum TexAllocOperation : ULONG { TEX_ALLOC_ALLOCATE = 0, TEX_ALLOC_FREE = 1 };

// Sends the request on the calling thread's own display device context (a
// temporary one on a thread the driver has no record of) and overwrites the
// request with the reply. Returns 0, or 1 for an operation that is neither
// allocate nor free, which sends nothing. An escape that fails leaves the
// request as it was, so that an allocation reads as no room.
ULONG cwKelTexAlloc(GLContext* gc, ULONG operation, TexAllocRequest* request);
