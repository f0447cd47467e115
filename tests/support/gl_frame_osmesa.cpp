// The reference side of the frame harness: Mesa's off-screen OSMesa, loaded
// at run time so that its OpenGL names never meet the system library's. Only
// the four procedures the harness calls are declared here.
#include <dlfcn.h>

#include <algorithm>

#include "tests/support/gl_frame.h"

// Every executable that draws on the reference links this file: the leak
// checker's settings for the reference library are kept here once.
extern "C" const char* __lsan_default_suppressions() {
  // The reference library keeps allocations until the process ends.
  return "leak:libOSMesa\nleak:libgallium\nleak:libLLVM\nleak:libglapi\n";
}
extern "C" const char* __lsan_default_options() {
  // The reference library, loaded at run time, leaves entries in the main
  // thread's dynamic thread-local vector that the leak checker cannot read
  // (its scan of them crashes at exit): thread-local storage is not scanned.
  return "use_tls=0";
}

namespace frametest {
namespace {

using OsMesaContext = void*;
using CreateContextExt = OsMesaContext (*)(GLenum format, GLint depthBits, GLint stencilBits, GLint accumBits,
                                           OsMesaContext share);
using MakeCurrent = GLboolean (*)(OsMesaContext ctx, void* buffer, GLenum type, GLsizei width, GLsizei height);
using DestroyContext = void (*)(OsMesaContext ctx);
using GetProcAddress = void* (*)(const char* name);

constexpr GLenum kOsMesaRgba = 0x1908;  // GL_RGBA: four bytes per pixel, red first
constexpr const char* kLibraries[] = {"libOSMesa.so.8", "libOSMesa.so.6", "libOSMesa.so"};

}  // namespace

OsMesaSession::OsMesaSession(int width, int height)
    : width_(width), height_(height), bottomUp_(4 * static_cast<size_t>(width) * height) {
  void* lib = nullptr;
  for (const char* name : kLibraries)
    if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
  if (lib == nullptr) {
    why_ = "Mesa's OSMesa is not installed (Debian libosmesa6-dev; scripts/setup installs it)";
    return;
  }
  auto create = reinterpret_cast<CreateContextExt>(dlsym(lib, "OSMesaCreateContextExt"));
  auto makeCurrent = reinterpret_cast<MakeCurrent>(dlsym(lib, "OSMesaMakeCurrent"));
  destroy_ = reinterpret_cast<DestroyContext>(dlsym(lib, "OSMesaDestroyContext"));
  auto proc = reinterpret_cast<GetProcAddress>(dlsym(lib, "OSMesaGetProcAddress"));
  if (create == nullptr || makeCurrent == nullptr || destroy_ == nullptr || proc == nullptr) {
    why_ = "the OSMesa library lacks its entry points";
    return;
  }
#define GL_ENTRY(position, name, ret, params, args, shape, slot, body) \
  gl_.name = reinterpret_cast<ret(*) params>(proc("gl" #name));
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
  context_ = create(kOsMesaRgba, 24, 8, 0, nullptr);
  if (context_ == nullptr || !makeCurrent(context_, bottomUp_.data(), GL_UNSIGNED_BYTE, width, height))
    why_ = "OSMesa made no context";
}

OsMesaSession::~OsMesaSession() {
  if (context_ != nullptr) destroy_(context_);
}

Frame OsMesaSession::frame() const {
  Frame frame;
  frame.width = width_;
  frame.height = height_;
  // OSMesa keeps the bottom row first.
  frame.rgba.resize(bottomUp_.size());
  const size_t row = 4 * static_cast<size_t>(width_);
  for (int y = 0; y < height_; ++y) std::copy_n(&bottomUp_[row * (height_ - 1 - y)], row, &frame.rgba[row * y]);
  return frame;
}

std::optional<Frame> drawOnOsMesa(const Script& script, int width, int height, std::string* why) {
  OsMesaSession session(width, height);
  if (!session.ready()) {
    *why = session.why();
    return std::nullopt;
  }
  script(session.gl());
  session.gl().Finish();
  return session.frame();
}

}  // namespace frametest
