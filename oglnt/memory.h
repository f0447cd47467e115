// The driver's memory helpers over LocalAlloc, LocalReAlloc and LocalFree. A
// zero-byte request gives null; a failed allocation records GL_OUT_OF_MEMORY in
// the context (only while no error is pending) and the caller does nothing further.
#pragma once
#include "win32/win32_types.h"

struct GLContext;

void* __glMalloc(GLContext* gc, SIZE_T bytes, const char* sourceFile, int line);
void* __glCalloc(GLContext* gc, SIZE_T count, SIZE_T elementSize);
void* __glRealloc(GLContext* gc, void* block, SIZE_T oldBytes, SIZE_T newBytes);
void __glFree(GLContext* gc, void* block);

// The same, recording the error in the calling thread's current context.
void* __cwMalloc(SIZE_T bytes);
void* __cwRealloc(void* block, SIZE_T oldBytes, SIZE_T newBytes);

// Allocates, copies min(old, new) bytes and frees the old block; on failure
// keeps the old block and records nothing.
void* kelfRealloc(void* block, SIZE_T oldBytes, SIZE_T newBytes);

// Internal-error reports: both drop their message.
void __glError(GLContext* gc, const char* message);
void __glImplementationError(GLContext* gc, const char* message);
