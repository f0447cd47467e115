// One machine as a user has it: the miniport boots and registers the OpenGL
// driver, the system OpenGL library finds the real driver library through that
// registration, and a setting written by request is what the driver reads at
// its next context creation.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "displaydrv/display_driver.h"
#include "gdi32/gdi32.h"
#include "kernel32/kernel32.h"
#include "miniport_machine.h"
#include "oglnt/escape_records.h"
#include "opengl32/opengl32.h"
#include "opengl32/opengl32_state.h"
#include "setting_requests.h"
#include "user32/user32.h"
#include "user32/window_system.h"

namespace zelvac::test {
namespace {

using sim::Machine;

const char* kDriversKey = "\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers";
constexpr uint32_t kCr0 = 0x8001003B, kCr4 = 0x00000290;
constexpr uint32_t CR0_EM = 0x4, CR4_OSFXSR = 0x200;

// The machine's loader maps both names the miniport can register to the
// driver library built by this tree.
sim::MachineConfig WithDriverLibrary(sim::MachineConfig c) {
  return c.module("zelvacxogl", VM2OGL_PATH, "DllInitialize").module("razazevor", VM2OGL_PATH, "DllInitialize");
}

// The driver's SwapCopy setting as the loaded library holds it.
ULONG LoadedSwapCopy() {
  void* lib = dlopen(VM2OGL_PATH, RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return 0xFFFFFFFF;
  auto* v = static_cast<ULONG*>(dlsym(lib, "bSwapCopy"));
  ULONG r = v ? *v : 0xFFFFFFFE;
  dlclose(lib);
  return r;
}

// Escape 145 queries for "SwapCopy" (nine UTF-16 characters with the NUL) the
// display driver answered with a value.
size_t SwapCopyAnswers(sim::DisplayDriver& d) {
  size_t n = 0;
  for (const auto& e : d.log().escapes)
    n += (e.escape == QUERY_REGISTRY_ULONG && e.inSize == 18 && e.result == 1) ? 1 : 0;
  return n;
}

void CreateAndDelete(HDC dc) {
  if (HGLRC rc = wglCreateContext(dc)) {
    EXPECT_TRUE(wglMakeCurrent(dc, rc));
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(rc));
  }
}

TEST(RegisteredDriver, RegisteredDriverIsLoadedAndReadsASettingWrittenByRequest) {
  struct Case {
    int sse;
    const char* name;
  };
  for (Case c : {Case{1, "zelvacxogl"}, Case{0, "razazevor"}}) {
    SCOPED_TRACE(c.name);
    MiniportMachine mm(
        WithDriverLibrary(Machine::Defaults().processors(1).sse(c.sse).cr0(kCr0 & ~CR0_EM).cr4(kCr4 | CR4_OSFXSR)));
    // A real installation has the key; the miniport only adds its value.
    mm.registry().createKey(kDriversKey);
    ASSERT_EQ(mm.boot(), 0u);
    ASSERT_EQ(mm.request(IOCTL_BOARD_REGISTER_OPENGL_DRIVER).Status, 0);

    auto& windows = mm.machine().part<sim::WindowSystem>();
    auto& display = mm.machine().part<sim::DisplayDriver>();
    auto& opengl = mm.machine().part<sim::OpenGL32State>();
    HWND hwnd = windows.createWindow(0, 0, 64, 48);
    HDC dc = GetDC(hwnd);
    ASSERT_TRUE(SetPixelFormat(dc, 1, nullptr));

    // Whether the context itself comes up depends on the driver's frame-buffer
    // classes; the settings are read before that, at every creation.
    CreateAndDelete(dc);
    EXPECT_EQ(opengl.loadedDriverName(), c.name) << "found through the miniport's registration";
    EXPECT_EQ(LoadedSwapCopy(), 0u) << "the real driver library is the one loaded";
    EXPECT_EQ(SwapCopyAnswers(display), 0u) << "not yet set: the driver keeps its default";

    WriteByRequest(u"SwapCopy", 1);
    display.clearLog();
    CreateAndDelete(dc);
    EXPECT_EQ(SwapCopyAnswers(display), 1u) << "the new context asked the display driver again";
    EXPECT_EQ(LoadedSwapCopy(), 1u) << "the written setting reached the driver by escape 145";
    ReleaseDC(hwnd, dc);
  }
}

}  // namespace
}  // namespace zelvac::test
