// The driver's entry points reached through the system OpenGL library: each
// call lands in the calling thread's current context, and a command whose body
// the driver does not hold records GL_INVALID_OPERATION instead of succeeding.
#include <algorithm>
#include <iostream>

#include "context_fixture.h"
#include "oglnt/cw_dispatch.h"
#include "oglnt/cw_dispatch_tables.h"
#include "oglnt/driver_exports.h"
#include "oglnt/gl_client_entry_points.h"
#include "oglnt/gl_clt_proc_table.h"
#include "oglnt/gl_entry_points.h"
#include "opengl32/opengl32.h"

extern const GLCLTPROCTABLE glCltProcTable;

namespace oglt {
namespace {

TEST(GLClientEntryPoints, TableHoldsEveryEntryPointAndTheMissingBodiesAreListed) {
  EXPECT_EQ(glCltProcTable.cEntries, 336);
  const auto* procs = reinterpret_cast<void (*const*)()>(&glCltProcTable.glDispatchTable);
  for (uint32_t k = 0; k < GL_ENTRY_POINT_COUNT; ++k) EXPECT_NE(procs[k], nullptr) << kGLEntryPoints[k].name;
  EXPECT_EQ(glCltProcTable.glDispatchTable.glBegin, &glcltBegin);
  EXPECT_EQ(glCltProcTable.glDispatchTable.glGetError, &glcltGetError);

  const auto missing = MissingGLEntryBodies();
  auto has = [&](std::string_view n) { return std::find(missing.begin(), missing.end(), n) != missing.end(); };
  for (std::string_view n :
       {"glColor3f", "glColor4ubv", "glNormal3b", "glTexCoord4sv", "glEdgeFlagv", "glVertex4d", "glBegin", "glEnd"})
    EXPECT_FALSE(has(n)) << n << " writes the vertex input buffer";
  EXPECT_FALSE(has("glHint")) << "glHint stores the hint";
  EXPECT_FALSE(has("glIndexub")) << "glIndexub has nothing to call";
  EXPECT_EQ(has("glClear"), CWImmediateBody(static_cast<uint32_t>(CWSlot::Clear)) == nullptr)
      << "a slot entry point needs its slot's body";
  EXPECT_FALSE(has("glAreTexturesResident"));
  for (std::string_view n : missing) EXPECT_NE(FindGLEntry(n), nullptr) << n;
  EXPECT_TRUE(missing.empty()) << "every entry point's body is linked in";
  std::cout << missing.size() << " entry points without a body:";
  for (std::string_view n : missing) std::cout << ' ' << n;
  std::cout << '\n';
}

class GLEntryThroughLibraryTest : public ::testing::Test {
 protected:
  GLEntryThroughLibraryTest()
      : m(sim::Machine::Defaults()
              .processors(1)
              .openglDriver(DRIVER_NAME)
              .inProcessModule(DRIVER_NAME, &DllInitialize, vm2oglContextExports())) {}
  void TearDown() override { EXPECT_EQ(CWdContextCount, 0); }
  HDC window(LONG w, LONG h) {
    HWND hwnd = m.windows().createWindow(0, 0, w, h);
    HDC dc = GetDC(hwnd);
    EXPECT_TRUE(SetPixelFormat(dc, 1, nullptr));
    return dc;
  }
  DriverMachine m;
};

TEST_F(GLEntryThroughLibraryTest, CallsReachTheCurrentContextOfEachThread) {
  HDC dc = window(64, 48);
  HGLRC a = wglCreateContext(dc);
  HGLRC b = wglCreateContext(dc);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  glColor3f(1, 0, 0);  // no current context: nothing happens
  ASSERT_TRUE(wglMakeCurrent(dc, a));
  GLContext* ga = DriverMachine::record()->currentContext;
  ASSERT_NE(ga, nullptr);
  EXPECT_EQ(ga->glErrorCode, GL_NO_ERROR);
  glHint(GL_FOG_HINT, GL_NICEST);
  EXPECT_EQ(ga->glErrorCode, GL_NO_ERROR);
  glColor3f(1, 0, 0);
  EXPECT_EQ(ga->glErrorCode, GL_NO_ERROR);
  const int slot = ga->vertexCount;
  EXPECT_TRUE(givenBit(ga->inputPointers.colorGivenBits, slot)) << "the colour went into a's buffer";
  EXPECT_EQ(ga->inputPointers.colors[4 * slot], 256.0f);
  ga->glErrorCode = GL_NO_ERROR;
  GLboolean residences[2] = {7, 7};
  const GLuint names[2] = {1, 2};
  EXPECT_EQ(glAreTexturesResident(-1, names, residences), GL_TRUE);
  EXPECT_EQ(residences[0], 7);
  glPushClientAttrib(0);
  glPopClientAttrib();
  EXPECT_EQ(ga->glErrorCode, GL_NO_ERROR);
  glPopClientAttrib();
  EXPECT_EQ(ga->glErrorCode, GL_STACK_UNDERFLOW) << "a pop with nothing pushed";
  ga->glErrorCode = GL_NO_ERROR;

  // Another thread with b current: its calls reach b, not a.
  GLContext* gb = nullptr;
  GLenum bError = 0xFFFF;
  onNewThread([&] {
    ASSERT_TRUE(wglMakeCurrent(dc, b));
    gb = DriverMachine::record()->currentContext;
    ASSERT_NE(gb, nullptr);
    gb->glErrorCode = GL_NO_ERROR;
    glNormal3f(0, 0, 1);
    bError = gb->glErrorCode;
    EXPECT_TRUE(givenBit(gb->inputPointers.normalGivenBits, gb->vertexCount)) << "the normal went into b's buffer";
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  });
  EXPECT_NE(gb, ga);
  EXPECT_EQ(bError, GL_NO_ERROR);
  EXPECT_FALSE(givenBit(ga->inputPointers.normalGivenBits, ga->vertexCount)) << "a's buffer has no normal";
  ga->glErrorCode = GL_NO_ERROR;
  glHint(GL_FOG_HINT, GL_FASTEST);
  EXPECT_EQ(ga->glErrorCode, GL_NO_ERROR) << "the other thread's call left a untouched";

  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(a));
  EXPECT_TRUE(wglDeleteContext(b));
}

}  // namespace

extern "C" int DrawOneFrameInC();

namespace {

// The ordinary C program (clear, matrices, a triangle, a vertex array, a
// query, a flush) runs on the driver through the system library: every
// command lands in the current context, and it reads back no error.
TEST_F(GLEntryThroughLibraryTest, AnOrdinaryCProgramRunsOnTheDriver) {
  HDC dc = window(96, 64);
  HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  GLContext* gc = DriverMachine::record()->currentContext;
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(DrawOneFrameInC(), GL_NO_ERROR);
  EXPECT_EQ(gc->glErrorCode, GL_NO_ERROR) << "glGetError read the error";
  EXPECT_EQ(DriverMachine::record()->currentContext, gc);
  EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), "Calderwyn");
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(rc));
}

// The frame the ordinary C program draws: a red triangle and over it a red
// quad that covers the whole viewport, so the whole window, away from its
// border, is red in the back buffer of
// the double-buffered context (the board's pixel word holds alpha, red,
// green, blue from the top byte down), and the program reads no error.
TEST_F(GLEntryThroughLibraryTest, TheOrdinaryCProgramDrawsItsFrame) {
  HWND hwnd = m.windows().createWindow(0, 0, 96, 64);
  HDC dc = GetDC(hwnd);
  ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));
  HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  EXPECT_EQ(DrawOneFrameInC(), static_cast<int>(GL_NO_ERROR));
  const sim::WindowSurface* s = m.display().mutableSurface(hwnd);
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->doubleBuffered);
  for (int y = 1; y < 63; ++y)
    for (int x = 1; x < 95; ++x)
      ASSERT_EQ(s->back[static_cast<size_t>(y) * 96 + x] & 0x00FFFFFFu, 0x00FF0000u) << x << "," << y;
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(rc));
}

}  // namespace
}  // namespace oglt
