// An OpenGL application's first steps: a window on the simulated screen, a
// rendering context through the system OpenGL library, the driver's strings
// and a few defaults read back through the standard query commands, one frame
// drawn (a clear, then smooth-shaded primitives), swapped into the window's
// front buffer and written as a PNG file, then the context released and
// deleted.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "demo_sections.h"
#include "displaydrv/display_driver.h"
#include "gdi32/gdi32.h"
#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "oglnt/driver_exports.h"
#include "oglnt/state_queries.h"
#include "opengl32/opengl32.h"
#include "opengl32/opengl32_state.h"
#include "user32/user32.h"
#include "user32/window_system.h"
#if ZELVA_PNG
#include "png/png_writer.h"
#endif

// Takes an OpenGL application's path through the simulated system, from window to picture, and
// prints what the driver answers on the way. The section makes a window and its DC, registers the
// driver under the name the system library will ask for, and creates a context and makes it
// current. The GL commands that follow need that current context: queries first, then deliberate
// errors, then one frame. The swap comes before the engine's counts and the front buffer are read.
// Teardown runs in the reverse order of creation, and the early exits after the DC exists release
// what they hold at that point.
extern "C" BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace {

// GL_NO_ERROR is zero, so a state variable that its query left at the initial 0 also prints as
// GL_NO_ERROR.
const char* enumName(GLint value) {
  switch (value) {
    case GL_LESS: return "GL_LESS";
    case GL_BACK: return "GL_BACK";
    case GL_FRONT: return "GL_FRONT";
    case GL_NO_ERROR: return "GL_NO_ERROR";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
  }
  return "(other)";
}

void printString(const char* label, GLenum name) {
  // glGetString gives null when it fails, and null must not reach a %s conversion.
  const GLubyte* s = glGetString(name);
  std::printf("    %-13s \"%s\"\n", label, s != nullptr ? reinterpret_cast<const char*>(s) : "(null)");
}

// The array takes four values, so neither count nor the number of values behind pname may exceed
// four. A query that writes nothing prints zeros.
void printIntegers(const char* label, GLenum pname, int count) {
  GLint v[4] = {};
  glGetIntegerv(pname, v);
  std::printf("    %-28s", label);
  for (int i = 0; i < count; ++i) std::printf(" %d", v[i]);
  std::printf("\n");
}

// One frame in the 320 x 240 window: a clear, then smooth-shaded primitives
// of several kinds, in window pixels.
void drawFrame() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit becomes one pixel with the origin at the lower left, provided the viewport covers the
  // 320 x 240 window. For example, x = 160 maps to 2 * 160 / 320 - 1 = 0, the middle of the
  // viewport.
  glOrtho(0, 320, 0, 240, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBegin(GL_TRIANGLES);
  // A vertex takes the colour current at the moment of the call, so the colour comes first in each
  // pair.
  glColor3f(1, 0, 0), glVertex2f(20, 20);
  glColor3f(0, 1, 0), glVertex2f(150, 30);
  glColor3f(0, 0, 1), glVertex2f(70, 140);
  glEnd();
  glBegin(GL_QUAD_STRIP);
  // Thirteen pairs of vertices make twelve quads, from x = 170 to 170 + 12 * 12 = 314, which stays
  // inside the window.
  for (int i = 0; i <= 12; ++i) {
    const float x = 170 + 12.0f * i;
    glColor3f(x / 320, 0.2f, 1 - x / 320), glVertex2f(x, 20);
    // Red and blue trade places between the lower and the upper edge: at x = 170 the lower vertex
    // has red 0.53 and blue 0.47, the upper one the reverse.
    glColor3f(1 - x / 320, 0.8f, x / 320), glVertex2f(x, 70);
  }
  glEnd();
  glBegin(GL_TRIANGLE_FAN);
  // The first vertex of a fan is shared by all its triangles, so the centre has to come before the
  // rim.
  glColor3f(1, 1, 1), glVertex2f(240, 160);
  // The last step repeats the angle of the first, a full turn later, and closes the disc: 49 rim
  // vertices give 48 triangles.
  for (int i = 0; i <= 48; ++i) {
    const float a = 6.2831853f * i / 48;
    glColor3f(0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a), 0.3f);
    glVertex2f(240 + 55 * std::cos(a), 160 + 55 * std::sin(a));
  }
  glEnd();
  glBegin(GL_LINE_LOOP);
  // The colour stays current until it is changed, so both vertices of this line are yellow. The
  // loop's closing edge runs from the last vertex back to the first.
  glColor3f(1, 1, 0), glVertex2f(20, 170), glVertex2f(150, 170);
  glColor3f(0, 1, 1), glVertex2f(150, 225), glVertex2f(20, 225);
  glEnd();
  glBegin(GL_POINTS);
  // The halves put each point on a pixel centre. The row runs from x = 30.5 to 140.5, inside the
  // outline drawn above.
  for (int i = 0; i < 12; ++i) glColor3f(1, 0.5f, float(i) / 12), glVertex2f(30.5f + 10 * i, 197.5f);
  glEnd();
}

void glSection(sim::Machine& machine) {
  auto& windows = machine.part<sim::WindowSystem>();
  auto& opengl = machine.part<sim::OpenGL32State>();
  HWND hwnd = windows.createWindow(40, 30, 320, 240);
  // A failed window leaves the DC null, and the next test stops on that before SetPixelFormat is
  // called, so one exit covers all three failures.
  HDC dc = hwnd != nullptr ? GetDC(hwnd) : nullptr;
  if (dc == nullptr || !SetPixelFormat(dc, 1, nullptr)) {
    std::printf("  no window with pixel format 1\n");
    return;
  }
  // The library loads the driver under the name the display's registration
  // gives; this process maps that name to the driver built here.
  const std::string driverName = opengl.driverName(dc);
  // Has to happen before wglCreateContext, whose load must find a module of exactly this name.
  machine.part<sim::Kernel32State>().addModule(
      sim::ModuleConfig{driverName, {}, {}, &DllInitialize, vm2oglContextExports()});
  std::printf("  window 320x240 at (40, 30), pixel format 1; the library loads \"%s\"\n", driverName.c_str());

  HGLRC rc = wglCreateContext(dc);
  if (rc == nullptr) {
    std::printf("  wglCreateContext failed (error %u)\n", static_cast<unsigned>(GetLastError()));
    ReleaseDC(hwnd, dc);
    return;
  }
  if (!wglMakeCurrent(dc, rc)) {
    std::printf("  wglMakeCurrent failed (error %u)\n", static_cast<unsigned>(GetLastError()));
    wglDeleteContext(rc);
    ReleaseDC(hwnd, dc);
    return;
  }
  std::printf("  context made current; glGetString answers:\n");
  printString("GL_VENDOR", GL_VENDOR);
  printString("GL_RENDERER", GL_RENDERER);
  printString("GL_VERSION", GL_VERSION);
  printString("GL_EXTENSIONS", GL_EXTENSIONS);

  std::printf("  defaults of the new context:\n");
  printIntegers("GL_VIEWPORT", GL_VIEWPORT, 4);
  printIntegers("GL_MAX_VIEWPORT_DIMS", GL_MAX_VIEWPORT_DIMS, 2);
  // These two are read apart from printIntegers because their values are printed as names.
  GLint depthFunc = 0, drawBuffer = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  std::printf("    %-28s %s\n", "GL_DEPTH_FUNC", enumName(depthFunc));
  std::printf("    %-28s %s\n", "GL_DRAW_BUFFER", enumName(drawBuffer));
  GLfloat clear[4] = {};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  std::printf("    %-28s %.1f %.1f %.1f %.1f\n", "GL_COLOR_CLEAR_VALUE", clear[0], clear[1], clear[2], clear[3]);
  printIntegers("GL_CURRENT_COLOR", GL_CURRENT_COLOR, 4);
  printIntegers("GL_MAX_TEXTURE_SIZE", GL_MAX_TEXTURE_SIZE, 1);
  GLint bits[4] = {};
  const GLenum colorBits[4] = {GL_RED_BITS, GL_GREEN_BITS, GL_BLUE_BITS, GL_ALPHA_BITS};
  for (int i = 0; i < 4; ++i) glGetIntegerv(colorBits[i], &bits[i]);
  std::printf("    %-28s %d %d %d %d\n", "GL_RED/GREEN/BLUE/ALPHA_BITS", bits[0], bits[1], bits[2], bits[3]);
  printIntegers("GL_DEPTH_BITS", GL_DEPTH_BITS, 1);
  printIntegers("GL_STENCIL_BITS", GL_STENCIL_BITS, 1);
  printIntegers("GL_ACCUM_RED_BITS", GL_ACCUM_RED_BITS, 1);
  GLboolean doubleBuffered = GL_FALSE;
  glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  std::printf("    %-28s %s\n", "GL_DOUBLEBUFFER", doubleBuffered ? "GL_TRUE" : "GL_FALSE");
  // Reading the error also resets it, so this answers for the queries above and leaves a clean
  // start for the errors below.
  std::printf("    %-28s %s\n", "glGetError", enumName(static_cast<GLint>(glGetError())));

  std::printf("  errors:\n");
  GLint unused = 0;
  glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &unused);
  // The first read takes whatever error the query recorded; the second shows whether the read has
  // cleared it.
  const GLenum first = glGetError();
  const GLenum second = glGetError();
  std::printf("    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH), then glGetError twice: %s, %s\n",
              enumName(static_cast<GLint>(first)), enumName(static_cast<GLint>(second)));
  // Ending a list that was never begun is an invalid operation in OpenGL, and the call changes no
  // other state.
  glEndList();
  std::printf("    glEndList with no list being compiled: %s\n", enumName(static_cast<GLint>(glGetError())));

  const std::vector<MissingStateQuery> missing = MissingStateQueries();
  std::printf("  pnames known to the queries: %zu, of which %zu wait for state the driver does not hold yet%s",
              kStateQueryCount, missing.size(), missing.empty() ? "" : ":");
  // Each state once, in the order of the table, with its count of pnames.
  std::vector<std::string_view> owners;
  // The search keeps the first appearance of each name, so the order is that of the table. If the
  // names came as A, B, A, the list would be A, B and the counts below 2 and 1. The views copy no
  // text, so the vector must stay as it is while they are used.
  for (const MissingStateQuery& q : missing)
    if (std::find(owners.begin(), owners.end(), q.waitsFor) == owners.end()) owners.push_back(q.waitsFor);
  for (size_t k = 0; k < owners.size(); ++k) {
    const auto n = std::count_if(missing.begin(), missing.end(),
                                 [&](const MissingStateQuery& q) { return q.waitsFor == owners[k]; });
    // A string_view need not end in a zero byte, so its length is passed along with the pointer.
    std::printf("%s %.*s %zu", k == 0 ? "" : ",", static_cast<int>(owners[k].size()), owners[k].data(),
                static_cast<size_t>(n));
  }
  std::printf("\n");

  drawFrame();
  // The frame was drawn into the back buffer; the swap sends what waits for
  // the board and shows the frame in the window's front buffer, which is what
  // the user sees.
  const BOOL swapped = SwapBuffers(dc);
  std::printf("  SwapBuffers: %s; the frame is in the window's front buffer\n", swapped ? "done" : "failed");
  // Read after the swap, because primitives still waiting before it would be absent from the
  // counts.
  const sim::EngineLog& engine = machine.part<sim::DisplayDriver>().engineLog();
  std::printf(
      "  one frame: a clear, then smooth-shaded primitives; the board drew %llu triangles, %llu lines and "
      "%llu points (%llu fragments), refused %zu\n",
      static_cast<unsigned long long>(engine.count(sim::PrimitiveKind::Triangle)),
      static_cast<unsigned long long>(engine.count(sim::PrimitiveKind::Line)),
      static_cast<unsigned long long>(engine.count(sim::PrimitiveKind::Point)),
      static_cast<unsigned long long>(engine.fragmentsWritten), engine.refusals.size());

  // The surface is found by its window handle, so this must come before destroyWindow. Without a
  // surface the picture is skipped and the teardown still runs.
  if (const sim::WindowSurface* surface = machine.part<sim::DisplayDriver>().surface(hwnd)) {
#if ZELVA_PNG
    std::filesystem::create_directories("out");
    std::printf("  out/gl_frame.png%s\n",
                sim::writeSurfacePng(*surface, sim::SurfacePlane::Front, "out/gl_frame.png") ? "" : ": not written");
#else
    std::printf("  the window's buffers (%dx%d): no PNG files, this build has no PNG writer\n", surface->width,
                surface->height);
#endif
  }

  // The context is released before it is deleted. Both calls are statements of their own because
  // the order in which printf's arguments are evaluated is not fixed, and the number of live
  // contexts must be read after the deletion.
  const BOOL released = wglMakeCurrent(nullptr, nullptr);
  const BOOL deleted = wglDeleteContext(rc);
  std::printf("  released %s, deleted %s; contexts left in the library: %zu\n", released ? "yes" : "no",
              deleted ? "yes" : "no", opengl.liveContexts());
  ReleaseDC(hwnd, dc);
  windows.destroyWindow(hwnd);
}

demo::RegisterSection registerGl(110, "OpenGL driver: a context, its strings and its state queries, one frame",
                                 glSection);

}  // namespace
