// The board layer's frame-buffer object behind the context hooks: creation
// boots a class per context and creates its object from the creation reply,
// binding realises it whole, deletion destroys the object and frees the class.
#include "oglnt/context_hooks.h"
#include "oglnt/escape_records.h"
#include "oglnt/gl_context.h"
#include "oglnt/kel/frame_buffer_object.h"

#include <cstring>

namespace {

FrameBufferClass* bootClass(GLContext*) { return KelBoot3DFrameBuffer(); }

// params: the creation reply from word 1 on; the context already holds the
// register base, the display driver's record and the private copy. The window
// and the layer come right after, through the two setters below.
FrameBufferObject* create(GLContext* gc, FrameBufferClass* cls, ULONG* params) {
  CreateContextReply reply{};
  reply.registerBase = gc->registerBase;
  std::memcpy(&reply.fbParams, params, sizeof(reply.fbParams));
  reply.sharedState = gc->driverSharedState;
  return KelCreateContextFrameBuffer(cls, reply, gc->registerBase, gc->privateSharedState, 0);
}

// Called with the object or with the class alone (the object's creation failed).
void destroy(GLContext* gc, FrameBufferObject* fb) {
  _DestroyFBogl(fb);
  KelFreeFrameBufferClass(gc->frameBufferClass);
  gc->frameBufferClass = nullptr;
}

void setUpdateLayer(FrameBufferObject* fb, ULONG mainPlane) { KelSetUpdateLayer(fb, mainPlane); }

void setGeometry(FrameBufferObject* fb, LONG left, LONG top, LONG width, LONG height) {
  const LONG rect[4] = {left, top, left + width, top + height};
  KelSetGeometry(fb, rect);
}

void realizeAll(FrameBufferObject* fb) { KelOglRealizeAll(fb); }

void setUpdateLoc(FrameBufferObject* fb, ULONG location) { KelOglSetUpdateLoc(fb, location); }

}  // namespace

FrameBufferHooks BoardFrameBufferHooks() {
  return FrameBufferHooks{&bootClass, &create, &destroy, &setUpdateLayer, &setGeometry, &realizeAll, &setUpdateLoc};
}

// Filled before any code of the library runs.
constinit FrameBufferHooks gFrameBufferHooks = {&bootClass,   &create,     &destroy,     &setUpdateLayer,
                                                &setGeometry, &realizeAll, &setUpdateLoc};
