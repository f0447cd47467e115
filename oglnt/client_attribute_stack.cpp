// The client attribute stack. A pop puts back every group its level saved:
// the client state has no board registers and no attribute items.
#include "oglnt/client_attribute_stack.h"

#include "oglnt/gl_error.h"
#include "oglnt/memory.h"
#include "oglnt/zira/debug_error.h"

namespace {

void rejected(GLContext* gc, GLenum error) {
  __glSetError(gc, error);
  warpfDebugError(error);
}

}  // namespace

// A level's record is allocated the first time that depth is reached and then reused by later
// pushes.
void __glim_PushClientAttribTS(GLContext* gc, GLbitfield mask) {
  if (gc->clientAttributeDepth >= CLIENT_ATTRIBUTE_STACK_DEPTH) {
    rejected(gc, GL_STACK_OVERFLOW);
    return;
  }
  void*& slot = gc->clientAttributeStack[gc->clientAttributeDepth];
  if (slot == nullptr) {
    slot = __glCalloc(gc, 1, sizeof(ClientAttribSaveRecord));
    if (slot == nullptr) return;  // GL_OUT_OF_MEMORY is recorded; nothing is pushed
  }
  auto* r = static_cast<ClientAttribSaveRecord*>(slot);
  // A mask with neither known bit still takes up a level, so pushes and pops stay paired.
  r->mask = mask;
  if ((mask & GL_CLIENT_PIXEL_STORE_BIT) != 0) r->pixelStore = gc->pixelMode.store;
  if ((mask & GL_CLIENT_VERTEX_ARRAY_BIT) != 0) {
    r->arrays = gc->clientArrays;
    r->enabledArrayMask = gc->enabledArrayMask;
  }
  // The depth rises last, so a failed allocation leaves the stack as it was.
  ++gc->clientAttributeDepth;
}

void __glim_PopClientAttribTS(GLContext* gc) {
  if (gc->clientAttributeDepth <= 0) {
    rejected(gc, GL_STACK_UNDERFLOW);
    return;
  }
  // The depth counts the levels in use, so the top record is one below it: at depth 3 the pop
  // reads slot 2.
  --gc->clientAttributeDepth;
  auto* r = static_cast<ClientAttribSaveRecord*>(gc->clientAttributeStack[gc->clientAttributeDepth]);
  if ((r->mask & GL_CLIENT_PIXEL_STORE_BIT) != 0) gc->pixelMode.store = r->pixelStore;
  if ((r->mask & GL_CLIENT_VERTEX_ARRAY_BIT) != 0) {
    gc->clientArrays = r->arrays;
    gc->enabledArrayMask = r->enabledArrayMask;
  }
  r->mask = 0;
}

// Goes through the whole array and not just the levels below the depth, since popped levels keep
// their records.
void __glFreeClientAttributeStack(GLContext* gc) {
  for (void*& level : gc->clientAttributeStack) {
    __glFree(gc, level);
    level = nullptr;
  }
  gc->clientAttributeDepth = 0;
}
