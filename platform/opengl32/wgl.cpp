// The wgl functions: rendering contexts of the installed OpenGL driver, made
// current per thread, and the layer-plane and swap calls passed to the driver.
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"
#include "opengl32/opengl32.h"
#include "opengl32/opengl32_state.h"
#include "opengl32/thread_binding.h"
#include "opengl32/wgl_callbacks.h"

using sim::OpenGL32State;

namespace {

// Every wgl function starts here: a suspended thread stops at its call, as at
// any platform call, before it takes the library's lock.
OpenGL32State& state() {
  sim::Kernel32Checkpoint();
  return sim::Machine::current().part<OpenGL32State>();
}

// The calling thread gives up its current context (the driver is told first).
void releaseCurrent(OpenGL32State& gl, opengl32::ThreadBinding& b) {
  if (!b.context) return;
  // An unknown handle skips the driver call and the owner word, but the binding below is cleared
  // all the same, so the thread ends up with no current context either way.
  if (OpenGL32State::Context* c = gl.findContext(b.context)) {
    // No device context is needed: a context exists only after a driver was loaded, so this
    // returns that driver and loads nothing.
    if (const OpenGL32State::Driver* d = gl.driver()) d->releaseContext(c->driverContext);
    // Until the owner word is null, wglMakeCurrent and wglDeleteContext on other threads answer
    // ERROR_BUSY for this context.
    c->currentOn.store(nullptr);
  }
  b.context = nullptr;
  b.dc = nullptr;
  b.table.store(&opengl32::noContextProcTable, std::memory_order_relaxed);
  b.currentOn = nullptr;
}

}  // namespace

namespace opengl32 {

// The value belongs to the thread, not to a context: releaseCurrent leaves it alone, and only a
// change of machine resets it, in CurrentBinding.
void APIENTRY CallbackSetCurrentValue(void* value) { CurrentBinding().driverValue = value; }

void* APIENTRY CallbackGetCurrentValue() { return CurrentBinding().driverValue; }

// The driver may call this from inside a wgl call that already holds the library's lock; the
// lookup locks again, which works because the mutex is recursive.
DHGLRC APIENTRY CallbackGetDhglrc(HGLRC context) { return state().driverContext(context); }

void APIENTRY CallbackSetProcTable(const GLCLTPROCTABLE* table) {
  ThreadBinding& b = CurrentBinding();
  // Commands read the table without a test, so a null one or one with another entry count is
  // ignored and the old table stays. While a thread's first context is still being bound,
  // b.context is null and the call has no effect; the table DrvSetContext returns is used instead.
  if (b.context && table && table->cEntries == GL_CLT_PROC_TABLE_ENTRIES) b.table.store(table, std::memory_order_relaxed);
}

}  // namespace opengl32

extern "C" {

// Creates the driver's context first and then the library's record of it, under one lock. The
// handle returned is the library's own, not the driver's.
HGLRC WINAPI wglCreateLayerContext(HDC dc, int layerPlane) {
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  OpenGL32State& gl = state();
  std::lock_guard lock(gl.mutex());
  const OpenGL32State::Driver* d = gl.driver(dc);
  if (!d) return nullptr;
  DHGLRC dh = 0;
  // loadDriver refuses a driver that lacks both creation functions, so createContext is set
  // whenever createLayerContext is not. Such a driver serves plane 0 only: a call for plane 1
  // leaves dh at 0 and returns null with ERROR_INVALID_PARAMETER.
  if (d->createLayerContext)
    dh = d->createLayerContext(dc, layerPlane);
  else if (layerPlane == 0)
    dh = d->createContext(dc);
  else
    SetLastError(ERROR_INVALID_PARAMETER);
  if (!dh) return nullptr;
  HGLRC h = gl.addContext(dh);
  if (!h) {
    // Without a record no handle could ever reach the driver's context, so it is destroyed here
    // rather than leaked.
    d->deleteContext(dh);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return h;
}

HGLRC WINAPI wglCreateContext(HDC dc) { return wglCreateLayerContext(dc, 0); }

// The lock is held throughout, so the owner test and the later store of the owner word are one
// step to other threads calling in. A thread that is ending clears its own word without the lock.
BOOL WINAPI wglMakeCurrent(HDC dc, HGLRC context) {
  OpenGL32State& gl = state();
  std::lock_guard lock(gl.mutex());
  opengl32::ThreadBinding& b = opengl32::CurrentBinding();
  // A null context means release. The device context is not looked at, and the answer is TRUE even
  // when nothing was current.
  if (!context) {
    releaseCurrent(gl, b);
    return TRUE;
  }
  OpenGL32State::Context* c = gl.findContext(context);
  if (!c || !dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The owner token is the address of the owning thread's binding, so a thread may bind its own
  // current context again, for example to another device context.
  const void* owner = c->currentOn.load();
  if (owner && owner != &b) {
    SetLastError(ERROR_BUSY);  // a context is current on one thread at a time
    return FALSE;
  }
  const OpenGL32State::Driver* d = gl.driver(dc);
  if (!d) return FALSE;
  // Another context current here is given up first; after a failure the
  // thread has no current context, as on NT.
  if (b.context && b.context != context) releaseCurrent(gl, b);
  // Binding the current context again arrives here without a release, so the driver sees a second
  // DrvSetContext for it.
  const GLCLTPROCTABLE* table = d->setContext(dc, c->driverContext, &opengl32::CallbackSetProcTable);
  if (!table || table->cEntries != GL_CLT_PROC_TABLE_ENTRIES) {
    // The driver keeps a context it could not bind again current; a table of
    // another interface is not used. Either way the driver lets it go.
    if (table || b.context == context) d->releaseContext(c->driverContext);
    c->currentOn.store(nullptr);
    b.context = nullptr;
    b.dc = nullptr;
    b.table.store(&opengl32::noContextProcTable, std::memory_order_relaxed);
    b.currentOn = nullptr;
    // With a null table the last error is left as the driver's call left it.
    if (table) SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  // Must run on each thread that binds a context: it enters the binding in the set that
  // ForgetMachineTables walks and arranges the clean-up at the thread's end.
  opengl32::WatchThreadEnd();
  c->currentOn.store(&b);
  b.context = context;
  b.dc = dc;
  b.table.store(table, std::memory_order_relaxed);
  // Points into the context's record, so that ThreadEnding can clear the owner word without a
  // lookup or the lock. The record must therefore not be freed while it is current.
  b.currentOn = &c->currentOn;
  return TRUE;
}

BOOL WINAPI wglDeleteContext(HGLRC context) {
  OpenGL32State& gl = state();
  std::lock_guard lock(gl.mutex());
  opengl32::ThreadBinding& b = opengl32::CurrentBinding();
  OpenGL32State::Context* c = gl.findContext(context);
  if (!c) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const void* owner = c->currentOn.load();
  if (owner && owner != &b) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  // Must come before removeContext frees the record, or b.currentOn would be left pointing into
  // freed memory.
  if (b.context == context) releaseCurrent(gl, b);
  const OpenGL32State::Driver* d = gl.driver();
  BOOL ok = d ? d->deleteContext(c->driverContext) : FALSE;
  // The driver destroys its context whatever it answers; so does the library.
  gl.removeContext(context);
  // FALSE from the driver does not keep the handle alive: a second delete of it fails with
  // ERROR_INVALID_HANDLE.
  return ok;
}

// Going through CurrentBinding makes a context left over from an ended machine read as null.
HGLRC WINAPI wglGetCurrentContext() { return opengl32::CurrentBinding().context; }

HDC WINAPI wglGetCurrentDC() { return opengl32::CurrentBinding().dc; }

BOOL WINAPI wglShareLists(HGLRC source, HGLRC receiving) {
  OpenGL32State& gl = state();
  // Held across the driver's call so that no other thread can delete either context meanwhile.
  std::lock_guard lock(gl.mutex());
  OpenGL32State::Context* s = gl.findContext(source);
  OpenGL32State::Context* r = gl.findContext(receiving);
  if (!s || !r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const OpenGL32State::Driver* d = gl.driver();
  if (!d) return FALSE;
  if (!d->shareLists) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  return d->shareLists(s->driverContext, r->driverContext);
}

BOOL WINAPI wglCopyContext(HGLRC source, HGLRC destination, UINT mask) {
  OpenGL32State& gl = state();
  std::lock_guard lock(gl.mutex());
  OpenGL32State::Context* s = gl.findContext(source);
  OpenGL32State::Context* t = gl.findContext(destination);
  if (!s || !t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const OpenGL32State::Driver* d = gl.driver();
  if (!d) return FALSE;
  if (!d->copyContext) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  return d->copyContext(s->driverContext, t->driverContext, mask);
}

FARPROC WINAPI wglGetProcAddress(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Extension procedures belong to the current context's driver.
  if (!opengl32::CurrentBinding().context) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const OpenGL32State::Driver* d = state().driver();
  if (!d) return nullptr;
  if (!d->getProcAddress) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return d->getProcAddress(name);
}

BOOL WINAPI wglDescribeLayerPlane(HDC dc, int pixelFormat, int layerPlane, UINT byteCount,
                                  LPLAYERPLANEDESCRIPTOR descriptor) {
  // The lock covers only the lookup. The pointer stays good afterwards because a loaded driver is
  // never replaced while the machine lives; dc chooses the driver only if this call is the one
  // that loads it.
  const OpenGL32State::Driver* d = state().driver(dc);
  if (!d) return FALSE;
  if (!d->describeLayerPlane) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  return d->describeLayerPlane(dc, pixelFormat, layerPlane, byteCount, descriptor);
}

int WINAPI wglSetLayerPaletteEntries(HDC dc, int layerPlane, int first, int count, const COLORREF* entries) {
  const OpenGL32State::Driver* d = state().driver(dc);
  // For the palette calls 0 is the failure answer, the count of entries handled.
  if (!d) return 0;
  if (!d->setLayerPaletteEntries) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return 0;
  }
  return d->setLayerPaletteEntries(dc, layerPlane, first, count, entries);
}

int WINAPI wglGetLayerPaletteEntries(HDC dc, int layerPlane, int first, int count, COLORREF* entries) {
  const OpenGL32State::Driver* d = state().driver(dc);
  if (!d) return 0;
  if (!d->getLayerPaletteEntries) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return 0;
  }
  return d->getLayerPaletteEntries(dc, layerPlane, first, count, entries);
}

BOOL WINAPI wglRealizeLayerPalette(HDC dc, int layerPlane, BOOL realize) {
  const OpenGL32State::Driver* d = state().driver(dc);
  if (!d) return FALSE;
  if (!d->realizeLayerPalette) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  return d->realizeLayerPalette(dc, layerPlane, realize);
}

BOOL WINAPI wglSwapLayerBuffers(HDC dc, UINT planes) {
  const OpenGL32State::Driver* d = state().driver(dc);
  if (!d) return FALSE;
  if (d->swapLayerBuffers) return d->swapLayerBuffers(dc, planes);
  // The whole-window swap can stand in for the main plane alone. A request for main plane and
  // first overlay, 0x1 | 0x2 = 0x3, fails instead of swapping only part of what was asked.
  if (d->swapBuffers && planes == WGL_SWAP_MAIN_PLANE) return d->swapBuffers(dc);
  SetLastError(ERROR_PROC_NOT_FOUND);
  return FALSE;
}

// A driver without its own whole-window swap swaps the main plane.
BOOL WINAPI SwapBuffers(HDC dc) {
  const OpenGL32State::Driver* d = state().driver(dc);
  if (!d) return FALSE;
  if (d->swapBuffers) return d->swapBuffers(dc);
  if (d->swapLayerBuffers) return d->swapLayerBuffers(dc, WGL_SWAP_MAIN_PLANE);
  SetLastError(ERROR_PROC_NOT_FOUND);
  return FALSE;
}

}  // extern "C"
