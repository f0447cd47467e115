// The pipeline's allocation wrappers.
#pragma once
#include "win32/win32_types.h"

struct GLContext;

void* warpfMalloc(GLContext* gc, SIZE_T bytes, const char* sourcePath, int line);
void* warpfRealloc(GLContext* gc, void* block, SIZE_T oldBytes, SIZE_T newBytes);
void* warpfCalloc(GLContext* gc, SIZE_T count, SIZE_T size);
void warpfFree(GLContext* gc, void* block);

// LocalAlloc of bytes + alignment zeroed bytes: the block to free goes to raw,
// the block rounded up to a multiple of alignment (a power of two) to aligned
// and is returned. Null in both on failure.
void* warpfAlignedMalloc(SIZE_T bytes, SIZE_T alignment, void** raw, void** aligned);
