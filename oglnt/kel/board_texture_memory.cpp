// Allocating and freeing rectangles of board texture memory.
#include "oglnt/kel/board_texture_memory.h"

#include "oglnt/escape.h"
#include "oglnt/escape_records.h"

// Translates the operation into an escape code, sends the request's fields in one escape and
// writes the reply back over the same request, which is thus both input and output.
ULONG cwKelTexAlloc(GLContext*, ULONG operation, TexAllocRequest* request) {
  ULONG code;
  switch (operation) {
    case TEX_ALLOC_ALLOCATE: code = TEXTURE_MEMORY_ALLOCATE; break;
    case TEX_ALLOC_FREE: code = TEXTURE_MEMORY_FREE; break;
    default: return 1;
  }
  TextureMemoryEscape in{};
  in.operation = code;
  in.handle = request->handle;
  in.reserved = 0;
  in.boardAddress = request->boardAddress;
  in.packedSize = request->packedSize;
  in.extraWord = request->extraWord;
  TextureMemoryReply reply{};
  const int result = oglSendSubFunction(OGLESC_TEXTURE_MEMORY, nullptr, in, reply);
  // A failed escape also returns 0 but leaves the request unchanged; 1 means only an unknown
  // operation.
  if (!oglEscapeSucceeded(OGLESC_TEXTURE_MEMORY, result)) return 0;
  request->handle = reply.handle;
  request->boardAddress = reply.boardAddress;
  request->packedSize = reply.packedSize;
  request->extraWord = reply.extraWord;
  return 0;
}
