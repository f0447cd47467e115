// The system OpenGL library against a fake OpenGL driver registered with the
// machine's loader: loading under the registered name, the interface version
// and callbacks, contexts made current per thread, and every OpenGL command
// reaching the calling thread's current procedure table.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "GL/gl.h"
#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"
#include "oglnt/gl_clt_proc_table.h"
#include "oglnt/gl_entry_points.h"
#include "opengl32/icd_interface.h"
#include "opengl32/opengl32.h"
#include "opengl32/opengl32_state.h"
#include "user32/user32.h"
#include "user32/window_system.h"

namespace {

// ---- the fake driver ------------------------------------------------------

// What the fake driver was asked, and how it is to answer.
struct FakeIcd {
  // Guards the logs and the live list, since the driver's functions run on whichever thread makes
  // the call. It is not recursive: a function that already holds it appends to calls directly
  // instead of going through log().
  std::mutex mu;
  // Gains one entry per load that gets as far as validation, refused or not, so its size tells how
  // often the driver was really loaded.
  std::vector<ULONG> versionsAsked;
  BOOL acceptVersion = TRUE;
  INT callbackCount = 0;
  std::vector<FARPROC> callbacks;
  std::vector<std::string> calls;    // "create 1", "set 1", "release 1", ...
  std::vector<std::string> glCalls;  // commands that reached a table, "A glClear"
  // Handles count up from 1 because 0 means failure. The numbers matter to the tests:
  // DrvSetContext gives context 1 table A and later ones table B, and the logs name contexts by
  // them.
  uintptr_t nextContext = 1;
  // Handles created and not yet deleted; a test finds it empty when the library has handed back
  // each context it got.
  std::vector<DHGLRC> live;
  bool failCreate = false;
  bool failSet = false;
  // Only the reported result: the context leaves the live list even when this is FALSE.
  BOOL deleteAnswer = TRUE;
  // The callback passed to the latest DrvSetContext call, kept so that a test can replace a table
  // from outside a bind.
  PFN_SETPROCTABLE lastSetProcTable = nullptr;
  std::vector<std::string> layerCalls;

  // Locks mu itself, so it must not be called with mu held.
  void log(std::string s) {
    std::lock_guard l(mu);
    calls.push_back(std::move(s));
  }
  void logGl(std::string s) {
    std::lock_guard l(mu);
    glCalls.push_back(std::move(s));
  }
};
// The driver's functions are plain function pointers with no room for a user argument, so they
// find their state here. It must point at a live FakeIcd whenever one of them can run.
FakeIcd* fake = nullptr;

// What a fake command answers: distinct per table, so that a test sees which
// table a command went through.
template <class R>
R answer(char table) {
  // The branches are resolved at compile time, so one template can serve commands returning
  // nothing, a string pointer or a number; the branches not taken need not compile for R.
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    // Static storage keeps the returned string valid after the call, as a caller of glGetString
    // expects.
    static const GLubyte a[] = "table A", b[] = "table B";
    return table == 'A' ? a : b;
  } else {
    // Both values are non-zero and fit the narrowest result type, so an answer from either table
    // differs from the 0 given when no context is current.
    return static_cast<R>(table == 'A' ? 0x0A : 0x0B);
  }
}

// Two tables: every command of table A logs "A <name>", of table B "B <name>".
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) \
  ret APIENTRY fakeA_##name params {                              \
    fake->logGl("A gl" #name);                                    \
    return answer<ret>('A');                                      \
  }                                                               \
  ret APIENTRY fakeB_##name params {                              \
    fake->logGl("B gl" #name);                                    \
    return answer<ret>('B');                                      \
  }
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY

// The command count comes first, then one pointer per line of the list, in the list's order. The
// functions above are generated from the same list, so names and positions cannot drift apart.
const GLCLTPROCTABLE tableA = {336,
                               {
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) &fakeA_##name,
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
                               }};
// Same layout as table A with different functions behind it, so a command's log entry and its
// answer both tell which table was current.
const GLCLTPROCTABLE tableB = {336,
                               {
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) &fakeB_##name,
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
                               }};
// A table of an older interface, which the library must refuse.
const GLCLTPROCTABLE tableShort = {306, tableA.glDispatchTable};

// Writes handles and masks in decimal, the form in which the expected log strings are spelled.
std::string str(uintptr_t v) { return std::to_string(v); }

// A device context whose binding the fake driver refuses.
HDC const kRefusedDC = reinterpret_cast<HDC>(0xBAD0);
// A device context whose binding hands out the short table.
HDC const kShortTableDC = reinterpret_cast<HDC>(0x5470);

// Records the version before answering, so a refused load leaves a trace too.
BOOL APIENTRY DrvValidateVersion(ULONG version) {
  std::lock_guard l(fake->mu);
  fake->versionsAsked.push_back(version);
  return fake->acceptVersion;
}
void APIENTRY DrvSetCallbackProcs(INT count, FARPROC* procs) {
  std::lock_guard l(fake->mu);
  fake->callbackCount = count;
  // Copies the pointers out of the caller's array, so tests can call them after this function has
  // returned.
  fake->callbacks.assign(procs, procs + count);
}
DHGLRC APIENTRY DrvCreateLayerContext(HDC dc, INT layer) {
  // Fails before the counter moves, so a refused creation uses up no handle number and leaves no
  // log entry.
  if (fake->failCreate) return 0;
  std::lock_guard l(fake->mu);
  DHGLRC h = fake->nextContext++;
  fake->live.push_back(h);
  fake->calls.push_back("create " + str(h) + " layer " + std::to_string(layer));
  return h;
}
// Logs before deciding, so a refused bind still shows as "set n". The device context picks the
// failure and the context handle picks the table: handle 1 yields table A, handle 2 yields table
// B.
const GLCLTPROCTABLE* APIENTRY DrvSetContext(HDC dc, DHGLRC context, PFN_SETPROCTABLE callback) {
  fake->log("set " + str(context));
  fake->lastSetProcTable = callback;
  // A null table is how the driver says that the bind failed; failSet refuses every device
  // context, kRefusedDC just its own.
  if (fake->failSet || dc == kRefusedDC) return nullptr;
  // The bind itself succeeds here, so the library holds a bound context with a table it cannot use
  // and has to release it again.
  if (dc == kShortTableDC) return &tableShort;
  return context == 1 ? &tableA : &tableB;
}
BOOL APIENTRY DrvReleaseContext(DHGLRC context) {
  fake->log("release " + str(context));
  return TRUE;
}
BOOL APIENTRY DrvDeleteContext(DHGLRC context) {
  std::lock_guard l(fake->mu);
  fake->calls.push_back("delete " + str(context));
  // The handle goes whatever the answer will be, which lets a test combine a FALSE answer with a
  // context that is really gone.
  std::erase(fake->live, context);
  return fake->deleteAnswer;
}
BOOL APIENTRY DrvShareLists(DHGLRC source, DHGLRC receiving) {
  fake->log("share " + str(source) + " " + str(receiving));
  return TRUE;
}
BOOL APIENTRY DrvCopyContext(DHGLRC source, DHGLRC destination, UINT mask) {
  fake->log("copy " + str(source) + " " + str(destination) + " " + str(mask));
  return TRUE;
}
void APIENTRY FakeSwapHint(GLint, GLint, GLsizei, GLsizei) {}
FARPROC APIENTRY DrvGetProcAddress(LPCSTR name) {
  // Knows a single extension name and answers null for others, so a test can tell a found address
  // from a missing one.
  if (std::strcmp(name, "glAddSwapHintRectWIN") == 0)
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&FakeSwapHint));
  return nullptr;
}
BOOL APIENTRY DrvDescribeLayerPlane(HDC, INT pf, INT layer, UINT bytes, LPLAYERPLANEDESCRIPTOR d) {
  fake->log("describe " + std::to_string(pf) + " " + std::to_string(layer) + " " + std::to_string(bytes));
  // Writes just the layer number, enough to show that the caller's own structure reached the
  // driver; a null descriptor is accepted.
  if (d) d->iLayerPlane = static_cast<BYTE>(layer);
  return TRUE;
}
INT APIENTRY DrvSetLayerPaletteEntries(HDC, INT layer, INT first, INT count, const COLORREF* e) {
  fake->log("setpalette " + std::to_string(layer) + " " + std::to_string(first) + " " + std::to_string(count));
  return count;
}
INT APIENTRY DrvGetLayerPaletteEntries(HDC, INT layer, INT first, INT count, COLORREF* e) {
  fake->log("getpalette " + std::to_string(layer) + " " + std::to_string(first) + " " + std::to_string(count));
  // Each entry differs from the one before by 1, so a shifted or truncated copy would show: entry
  // 2 is 0x00010203 + 2 = 0x00010205.
  for (INT i = 0; i < count; ++i) e[i] = 0x00010203u + i;
  return count;
}
BOOL APIENTRY DrvRealizeLayerPalette(HDC, INT layer, BOOL realize) {
  fake->log("realize " + std::to_string(layer) + " " + std::to_string(realize));
  return TRUE;
}
BOOL APIENTRY DrvSwapLayerBuffers(HDC, UINT planes) {
  // The plane mask is logged as a decimal number, so main plane plus first overlay, 1 | 2, reads
  // "swap 3".
  fake->log("swap " + std::to_string(planes));
  return TRUE;
}

template <class F>
INT_PTR (*proc(F f))
() {
  // Erases the signature so that functions of different types fit one export list. The pointer
  // must be cast back to its real type before it is called; the step through void (*)() is the
  // usual neutral type for such casts.
  return reinterpret_cast<INT_PTR (*)()>(reinterpret_cast<void (*)()>(f));
}

// The names are the ones the library looks up in a loaded driver. No whole-window swap is
// exported, which the SwapBuffers expectation further down depends on.
std::vector<std::pair<std::string, INT_PTR (*)()>> fakeExports() {
  return {
      {"DrvValidateVersion", proc(&DrvValidateVersion)},
      {"DrvSetCallbackProcs", proc(&DrvSetCallbackProcs)},
      {"DrvCreateLayerContext", proc(&DrvCreateLayerContext)},
      {"DrvSetContext", proc(&DrvSetContext)},
      {"DrvReleaseContext", proc(&DrvReleaseContext)},
      {"DrvDeleteContext", proc(&DrvDeleteContext)},
      {"DrvShareLists", proc(&DrvShareLists)},
      {"DrvCopyContext", proc(&DrvCopyContext)},
      {"DrvGetProcAddress", proc(&DrvGetProcAddress)},
      {"DrvDescribeLayerPlane", proc(&DrvDescribeLayerPlane)},
      {"DrvSetLayerPaletteEntries", proc(&DrvSetLayerPaletteEntries)},
      {"DrvGetLayerPaletteEntries", proc(&DrvGetLayerPaletteEntries)},
      {"DrvRealizeLayerPalette", proc(&DrvRealizeLayerPalette)},
      {"DrvSwapLayerBuffers", proc(&DrvSwapLayerBuffers)},
  };
}

// Answers TRUE for each reason it is called with; FALSE on process attach would make the load
// fail.
BOOL WINAPI FakeEntry(HINSTANCE, DWORD, LPVOID) { return TRUE; }

// ---- the fixture ----------------------------------------------------------

HDC const kWindowDC = reinterpret_cast<HDC>(0x1000);
// These are made-up values that belong to no window. The driver just compares or ignores them, so
// most tests need no window, and the name lookup falls back to the default driver for them.
HDC const kOtherDC = reinterpret_cast<HDC>(0x2000);

// The parameter is the module name under which the loader finds the driver. The default matches
// the library's fallback name, so a test that registers nothing still gets a driver.
sim::MachineConfig withFakeDriver(const char* name = "razazevor") {
  return sim::Machine::Defaults().inProcessModule(name, &FakeEntry, fakeExports());
}

// Owns one machine and the state of its driver. Derived fixtures pass another configuration to
// change which driver is installed. Members are destroyed in reverse order, so icd_ outlives
// machine_.
class OpenGL32Test : public ::testing::Test {
 protected:
  // The machine is built before fake is set, which works because the configuration just takes the
  // addresses of the driver's functions. They may run only after this body and before the
  // destructor's.
  explicit OpenGL32Test(sim::MachineConfig config = withFakeDriver()) : machine_(std::move(config)) { fake = &icd_; }
  ~OpenGL32Test() override { fake = nullptr; }

  sim::OpenGL32State& gl() { return machine_.part<sim::OpenGL32State>(); }
  sim::Kernel32State& k32() { return machine_.part<sim::Kernel32State>(); }
  // Returns a copy taken under the lock, so the caller can compare it while other threads go on
  // logging.
  std::vector<std::string> glCalls() {
    std::lock_guard l(icd_.mu);
    return icd_.glCalls;
  }
  std::vector<std::string> calls() {
    std::lock_guard l(icd_.mu);
    return icd_.calls;
  }
  // Looks for a whole entry anywhere in the log, so it proves that a call happened but not when;
  // tests about order compare calls() itself.
  bool called(const std::string& what) {
    auto c = calls();
    return std::find(c.begin(), c.end(), what) != c.end();
  }

  FakeIcd icd_;
  sim::Machine machine_;
};

// Calls a command with every argument zero.
template <class R, class... A>
R callWithZeros(R(APIENTRY* f)(A...)) {
  // A{} gives 0 for numbers and null for pointers. That is harmless because the commands behind
  // the tables log and answer without reading their arguments.
  return f(A{}...);
}

// ---- loading --------------------------------------------------------------

TEST_F(OpenGL32Test, LoadsTheDefaultDriverAtTheFirstContextAndValidatesTheInterface) {
  // Building the machine does not load the driver; the first context creation does.
  EXPECT_FALSE(gl().driverLoaded());
  HGLRC rc = wglCreateContext(kWindowDC);
  ASSERT_NE(rc, nullptr);
  EXPECT_TRUE(gl().driverLoaded());
  EXPECT_EQ(gl().loadedDriverName(), "razazevor");
  EXPECT_EQ(icd_.versionsAsked, std::vector<ULONG>{2});
  // The driver receives its callbacks in one array: set the thread's value, get it, and translate
  // a handle, in that order.
  ASSERT_EQ(icd_.callbackCount, 3);
  for (FARPROC p : icd_.callbacks) EXPECT_NE(p, nullptr);
  // A second context loads nothing again.
  HGLRC rc2 = wglCreateContext(kWindowDC);
  ASSERT_NE(rc2, nullptr);
  // Still the one question from the first load: the second context reuses the loaded driver.
  EXPECT_EQ(icd_.versionsAsked.size(), 1u);
  EXPECT_EQ(gl().liveContexts(), 2u);
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_TRUE(wglDeleteContext(rc2));
  EXPECT_EQ(gl().liveContexts(), 0u);
  EXPECT_TRUE(icd_.live.empty());
}

// Installs the driver under a name other than the default. A context can therefore be created only
// if the registry lookup works, and a fallback to the default name fails to load.
class OpenGL32RegisteredDriverTest : public OpenGL32Test {
 protected:
  OpenGL32RegisteredDriverTest() : OpenGL32Test(withFakeDriver("zelvacxogl")) {}

  // A window's device context: the display driver answers OPENGL_GETINFO on it.
  HDC windowDC() {
    HWND hwnd = machine_.part<sim::WindowSystem>().createWindow(0, 0, 64, 48);
    return GetDC(hwnd);
  }
  // The value the miniport writes: UTF-16 text without a terminator.
  void registerDriver(const std::string& valueName, const std::string& module) {
    // Builds the bytes by hand, low byte first: 'z' becomes 7A 00, and the ten letters of
    // "zelvacxogl" make 20 bytes with no closing zero. The lookup has to take the length from the
    // data. Plain ASCII names only.
    sim::RegistryValue v{sim::REG_SZ, {}};
    for (char c : module) {
      v.data.push_back(static_cast<uint8_t>(c));
      v.data.push_back(0);
    }
    machine_.registry().setValue(std::string("HKLM\\") + sim::OpenGL32State::kOpenGLDriversKey, valueName, v);
  }
};

TEST_F(OpenGL32RegisteredDriverTest, LoadsTheDriverRegisteredUnderTheDisplaysName) {
  registerDriver("zelvac", "zelvacxogl");
  HDC dc = windowDC();
  ASSERT_NE(dc, nullptr);
  // driverName only resolves a name and loads nothing, so it can be asked for two device contexts
  // in a row before a context exists.
  EXPECT_EQ(gl().driverName(dc), "zelvacxogl");
  EXPECT_EQ(gl().driverName(kWindowDC), "razazevor");  // no display answers there
  HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(gl().loadedDriverName(), "zelvacxogl");
  EXPECT_TRUE(wglDeleteContext(rc));
}

TEST_F(OpenGL32RegisteredDriverTest, AnyMissingLinkLeadsToTheDefaultDriver) {
  HDC dc = windowDC();
  // Nothing registered yet.
  EXPECT_EQ(gl().driverName(dc), "razazevor");
  // Registered under another display's name.
  registerDriver("otherboard", "zelvacxogl");
  EXPECT_EQ(gl().driverName(dc), "razazevor");
  // A value that is not text.
  machine_.registry().setDword(std::string("HKLM\\") + sim::OpenGL32State::kOpenGLDriversKey, "zelvac", 7);
  EXPECT_EQ(gl().driverName(dc), "razazevor");
  // The default is not installed on this machine.
  SetLastError(0);
  // The name resolves to the default, but this fixture's machine has no such module, so the
  // loader's own error reaches the caller.
  EXPECT_EQ(wglCreateContext(dc), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(gl().driverLoaded());
}

// Uses no fixture because the display's driver name has to be set in the configuration before the
// machine is built. It therefore has to set and clear fake itself.
TEST(OpenGL32Display, ADisplayWithoutAnOpenGLDriverNameGetsTheDefault) {
  FakeIcd icd;
  fake = &icd;
  sim::MachineConfig config = withFakeDriver();
  config.displayDriver.openGLDriverName = "";
  sim::Machine m{config};
  m.registry().setString(std::string("HKLM\\") + sim::OpenGL32State::kOpenGLDriversKey, "", "zelvacxogl");
  HDC dc = GetDC(m.part<sim::WindowSystem>().createWindow(0, 0, 16, 16));
  EXPECT_EQ(m.part<sim::OpenGL32State>().driverName(dc), "razazevor");
  HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  EXPECT_TRUE(wglDeleteContext(rc));
  fake = nullptr;
}

TEST_F(OpenGL32Test, AFailedLoadIsTriedAgainByTheNextCall) {
  // With a count of 1 the very next library load fails and later ones work, so the first creation
  // fails and the second succeeds.
  sim::faults().failAfter(sim::Kernel32State::Op::LibraryLoad, 1);
  EXPECT_EQ(wglCreateContext(kWindowDC), nullptr);
  EXPECT_FALSE(gl().driverLoaded());
  HGLRC rc = wglCreateContext(kWindowDC);
  ASSERT_NE(rc, nullptr);
  EXPECT_TRUE(wglDeleteContext(rc));
}

// Plain default machine, with no OpenGL driver installed.
class OpenGL32NoDriverTest : public OpenGL32Test {
 protected:
  OpenGL32NoDriverTest() : OpenGL32Test(sim::Machine::Defaults()) {}
};

TEST_F(OpenGL32NoDriverTest, ADriverInstalledLaterIsLoadedByTheNextCall) {
  SetLastError(0);
  EXPECT_EQ(wglCreateContext(kWindowDC), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  // Swapping needs the driver as well, and with none to load it reports failure.
  EXPECT_EQ(SwapBuffers(kWindowDC), FALSE);
  // Adds the module to the running machine. The earlier failures must not have been remembered, or
  // the next creation would fail without looking again.
  k32().addModule(sim::ModuleConfig{"razazevor", {}, {}, &FakeEntry, fakeExports()});
  HGLRC rc = wglCreateContext(kWindowDC);
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(icd_.versionsAsked, std::vector<ULONG>{2});
  EXPECT_TRUE(wglDeleteContext(rc));
}

TEST_F(OpenGL32Test, ADriverRefusingTheInterfaceVersionIsUnloaded) {
  icd_.acceptVersion = FALSE;
  SetLastError(0);
  EXPECT_EQ(wglCreateContext(kWindowDC), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_DRIVER_LEVEL);
  EXPECT_FALSE(gl().driverLoaded());
  // driverLoaded() is the library's own view; the loader's module list shows that the refused
  // module was really let go.
  auto loaded = k32().loadedModules();
  EXPECT_EQ(std::find(loaded.begin(), loaded.end(), "razazevor"), loaded.end());
  EXPECT_EQ(icd_.callbackCount, 0);  // callbacks go only to an accepted driver
}

TEST_F(OpenGL32Test, TheCallbacksKeepAPerThreadValueAndTranslateHandles) {
  HGLRC rc = wglCreateLayerContext(kWindowDC, 1);
  ASSERT_NE(rc, nullptr);
  EXPECT_TRUE(called("create 1 layer 1"));
  // The callbacks arrive as untyped pointers, so each must be cast to the type belonging to its
  // position: 0 sets, 1 gets, 2 translates.
  auto setValue = reinterpret_cast<PFN_SETCURRENTVALUE>(reinterpret_cast<void (*)()>(icd_.callbacks[0]));
  auto getValue = reinterpret_cast<PFN_GETCURRENTVALUE>(reinterpret_cast<void (*)()>(icd_.callbacks[1]));
  auto getDhglrc = reinterpret_cast<PFN_GETDHGLRC>(reinterpret_cast<void (*)()>(icd_.callbacks[2]));
  EXPECT_EQ(getDhglrc(rc), DHGLRC{1});
  // A handle the library did not give out translates to 0, which is not a valid driver handle.
  EXPECT_EQ(getDhglrc(reinterpret_cast<HGLRC>(0x1234)), DHGLRC{0});
  int here = 0;
  setValue(&here);
  EXPECT_EQ(getValue(), &here);
  struct Seen {
    PFN_GETCURRENTVALUE get;
    // Starts as a non-null marker, so a null found afterwards must have been written by the thread
    // and cannot be a leftover.
    void* value = reinterpret_cast<void*>(1);
  } seen{getValue};
  // The lambda captures nothing, as it must to convert to a thread routine; what it needs travels
  // through the void pointer.
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* s = static_cast<Seen*>(p);
        s->value = s->get();
        return 0;
      },
      &seen, 0, nullptr);
  ASSERT_NE(t, nullptr);
  // seen lives on this stack frame, so the thread has to end before the test reads it or returns.
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(seen.value, nullptr);  // another thread has its own value
  EXPECT_TRUE(wglDeleteContext(rc));
}

// ---- contexts and the current table ---------------------------------------

TEST_F(OpenGL32Test, MakeCurrentBindsTheDriverContextAndCommandsReachItsTable) {
  HGLRC rc = wglCreateContext(kWindowDC);
  ASSERT_NE(rc, nullptr);
  glClear(GL_COLOR_BUFFER_BIT);  // no current context: nothing happens
  EXPECT_EQ(glGetError(), 0u);
  EXPECT_EQ(glGetString(GL_VENDOR), nullptr);
  EXPECT_TRUE(glCalls().empty());

  ASSERT_TRUE(wglMakeCurrent(kWindowDC, rc));
  EXPECT_TRUE(called("set 1"));
  EXPECT_EQ(wglGetCurrentContext(), rc);
  EXPECT_EQ(wglGetCurrentDC(), kWindowDC);
  EXPECT_EQ(gl().currentContexts(), 1u);
  glBegin(GL_TRIANGLES);
  glEnd();
  EXPECT_EQ(glGetError(), 0x0Au);
  EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), "table A");
  // The exact list also shows that the three commands issued before the bind were dropped and not
  // queued for the first table.
  EXPECT_EQ(glCalls(), (std::vector<std::string>{"A glBegin", "A glEnd", "A glGetError", "A glGetString"}));

  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(called("release 1"));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglGetCurrentDC(), nullptr);
  glFlush();
  // Still the four commands from before: the flush after the release reached no table.
  EXPECT_EQ(glCalls().size(), 4u);
  EXPECT_TRUE(wglDeleteContext(rc));
}

TEST_F(OpenGL32Test, EveryExportedCommandReachesItsOwnEntryOfTheTable) {
  HGLRC rc = wglCreateContext(kWindowDC);
  ASSERT_TRUE(wglMakeCurrent(kWindowDC, rc));
// Expands to one call per command, in the list's order, which is the order the log is then checked
// in.
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) callWithZeros(&gl##name);
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
  std::vector<std::string> got = glCalls();
  ASSERT_EQ(got.size(), 336u);
  // Compares the k-th call with the k-th known name, so two swapped entries would show up as two
  // mismatches although the total of 336 still held.
  for (uint32_t k = 0; k < 336; ++k) EXPECT_EQ(got[k], std::string("A ") + kGLEntryPoints[k].name) << k;
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(rc));
}

// 1 when the command, called with zeros, answers anything but 0.
template <class R, class... A>
int answersNonZero(R(APIENTRY* f)(A...)) {
  // A void result cannot be compared, so such a command is just called and counts as 0; that it
  // did nothing is checked through the empty log.
  if constexpr (std::is_void_v<R>) {
    f(A{}...);
    return 0;
  } else {
    return f(A{}...) != R{} ? 1 : 0;
  }
}

// Without a current context every command returns at once and those with a
// result answer 0: before the thread's first context and after it let its
// context go.
TEST_F(OpenGL32Test, EveryCommandWithoutACurrentContextDoesNothingAndAnswersZero) {
  // Returns how many commands answered non-zero. It is a lambda so that the same full sweep can
  // run in both states of the thread.
  auto callEveryCommand = [] {
    int nonZero = 0;
#define GL_ENTRY(pos, name, ret, params, args, shape, slot, body) nonZero += answersNonZero(&gl##name);
#include "oglnt/gl_entry_points.def"
#undef GL_ENTRY
    return nonZero;
  };
  EXPECT_EQ(callEveryCommand(), 0);
  HGLRC rc = wglCreateContext(kWindowDC);
  ASSERT_TRUE(wglMakeCurrent(kWindowDC, rc));
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  // The second sweep catches a table left behind after the release, which would log commands and
  // answer 0x0A.
  EXPECT_EQ(callEveryCommand(), 0);
  EXPECT_TRUE(glCalls().empty());
  EXPECT_TRUE(wglDeleteContext(rc));
}

TEST_F(OpenGL32Test, EachThreadCallsThroughItsOwnCurrentTable) {
  HGLRC a = wglCreateContext(kWindowDC);
  HGLRC b = wglCreateContext(kOtherDC);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(wglMakeCurrent(kWindowDC, a));
  // The results start as the opposite of what is expected, so a thread that never ran would fail
  // the checks. The initialiser below follows the declaration order, with a last.
  struct Work {
    HGLRC b;
    BOOL madeCurrent = FALSE;
    GLenum error = 0;
    BOOL busy = TRUE;
    DWORD busyError = 0;
    HGLRC a;
  } w{b, FALSE, 0, TRUE, 0, a};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* w = static_cast<Work*>(p);
        // The other thread's context is busy here.
        w->busy = wglMakeCurrent(kWindowDC, w->a);
        // Read at once, because the next call may change the thread's last error. The value is
        // also per thread, so this thread has to carry it out itself.
        w->busyError = GetLastError();
        w->madeCurrent = wglMakeCurrent(kOtherDC, w->b);
        w->error = glGetError();
        wglMakeCurrent(nullptr, nullptr);
        return 0;
      },
      &w, 0, nullptr);
  ASSERT_NE(t, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_FALSE(w.busy);
  EXPECT_EQ(w.busyError, ERROR_BUSY);
  EXPECT_TRUE(w.madeCurrent);
  EXPECT_EQ(w.error, 0x0Bu);       // the thread's own table B
  EXPECT_EQ(glGetError(), 0x0Au);  // this thread's table A still
  EXPECT_EQ(wglGetCurrentContext(), a);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(a));
  EXPECT_TRUE(wglDeleteContext(b));
}

TEST_F(OpenGL32Test, AContextCurrentOnAnotherThreadIsBusyUntilThatThreadEnds) {
  HGLRC rc = wglCreateContext(kWindowDC);
  ASSERT_NE(rc, nullptr);
  // Two signals in opposite directions: current tells the test that the bind is done, and finish
  // keeps the thread alive until the test has made its checks.
  struct Shared {
    HGLRC rc;
    std::promise<bool> current;
    std::shared_future<void> finish;
  };
  std::promise<void> finish;
  Shared s{rc, {}, finish.get_future().share()};
  std::future<bool> current = s.current.get_future();
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* s = static_cast<Shared*>(p);
        s->current.set_value(wglMakeCurrent(kWindowDC, s->rc));
        s->finish.wait();
        return 0;  // ends with the context still current
      },
      &s, 0, nullptr);
  ASSERT_NE(t, nullptr);
  // Blocks until the other thread has tried to bind, so the busy checks below cannot run too
  // early.
  ASSERT_TRUE(current.get());
  SetLastError(0);
  EXPECT_FALSE(wglDeleteContext(rc));
  EXPECT_EQ(GetLastError(), ERROR_BUSY);
  EXPECT_FALSE(wglMakeCurrent(kWindowDC, rc));
  // The refused deletion left the context alive, and it stays usable for the thread that holds it.
  EXPECT_EQ(gl().liveContexts(), 1u);
  finish.set_value();
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_EQ(gl().currentContexts(), 0u);  // an ending thread gives its context up
  ASSERT_TRUE(wglMakeCurrent(kWindowDC, rc));
  EXPECT_TRUE(wglDeleteContext(rc));  // current here: released first, then deleted
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  auto c = calls();
  ASSERT_GE(c.size(), 2u);
  // The log's last two entries pin the order: the driver must see the context released before it
  // is deleted.
  EXPECT_EQ(c[c.size() - 2], "release 1");
  EXPECT_EQ(c[c.size() - 1], "delete 1");
  glClear(0);
  EXPECT_EQ(glCalls().size(), 0u);
  EXPECT_EQ(gl().liveContexts(), 0u);
}

// A thread the machine's loader did not start passes no thread detach: its
// context is given up all the same when it ends, each time such a thread
// makes one current.
TEST_F(OpenGL32Test, AThreadTheLoaderDidNotStartGivesItsContextUpWhenItEnds) {
  HGLRC rc = wglCreateContext(kWindowDC);
  ASSERT_NE(rc, nullptr);
  for (int run = 0; run < 2; ++run) {
    bool current = false;
    // Started by the C++ library and not by CreateThread, so the machine's loader does not know
    // about it.
    std::thread t([&] { current = wglMakeCurrent(kWindowDC, rc) == TRUE; });
    // Returns once the thread has fully ended, so its flag can be read without a lock and the
    // count below is taken after its cleanup.
    t.join();
    ASSERT_TRUE(current) << run;
    EXPECT_EQ(gl().currentContexts(), 0u) << run;
  }
  // Current on no thread: this one may take it, and delete it.
  ASSERT_TRUE(wglMakeCurrent(kWindowDC, rc));
  EXPECT_EQ(gl().currentContexts(), 1u);
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_EQ(gl().liveContexts(), 0u);
}

TEST_F(OpenGL32Test, SwitchingContextsReleasesTheOldOneFirst) {
  HGLRC a = wglCreateContext(kWindowDC);
  HGLRC b = wglCreateContext(kOtherDC);
  ASSERT_TRUE(wglMakeCurrent(kWindowDC, a));
  ASSERT_TRUE(wglMakeCurrent(kOtherDC, b));
  // The full list fixes the order: context 1 is released before context 2 is bound, so the thread
  // holds at most one driver context at a time.
  EXPECT_EQ(calls(), (std::vector<std::string>{"create 1 layer 0", "create 2 layer 0", "set 1", "release 1", "set 2"}));
  EXPECT_EQ(wglGetCurrentDC(), kOtherDC);
  EXPECT_EQ(glGetError(), 0x0Bu);
  // Making the current context current again binds it again, without a release.
  ASSERT_TRUE(wglMakeCurrent(kWindowDC, b));
  EXPECT_EQ(calls().back(), "set 2");
  EXPECT_EQ(wglGetCurrentDC(), kWindowDC);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));  // nothing current: nothing to do
  EXPECT_TRUE(wglDeleteContext(a));
  EXPECT_TRUE(wglDeleteContext(b));
}

TEST_F(OpenGL32Test, AFailedBindLeavesTheThreadWithNoCurrentContext) {
  HGLRC a = wglCreateContext(kWindowDC);
  HGLRC b = wglCreateContext(kOtherDC);
  ASSERT_TRUE(wglMakeCurrent(kWindowDC, a));
  // The old context is released before the new one is tried, so a failure does not bring context 1
  // back.
  EXPECT_FALSE(wglMakeCurrent(kRefusedDC, b));
  EXPECT_TRUE(called("release 1"));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(gl().currentContexts(), 0u);
  glClear(0);
  EXPECT_TRUE(glCalls().empty());
  // A table of another interface is refused too, and the binding undone.
  SetLastError(0);
  // The driver binds context 2 and hands over a table of 306 commands where 336 are needed. The
  // library therefore has to undo a bind that the driver regards as done.
  EXPECT_FALSE(wglMakeCurrent(kShortTableDC, b));
  EXPECT_EQ(GetLastError(), ERROR_BAD_DRIVER_LEVEL);
  EXPECT_EQ(calls().back(), "release 2");
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  // Binding the current context again to a refused device context lets it go.
  ASSERT_TRUE(wglMakeCurrent(kOtherDC, b));
  EXPECT_FALSE(wglMakeCurrent(kRefusedDC, b));
  // A fresh entry and not the earlier one: two "set 2" entries have been logged since then, one
  // for each bind in between.
  EXPECT_EQ(calls().back(), "release 2");
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  // Both still work afterwards.
  EXPECT_TRUE(wglMakeCurrent(kOtherDC, b));
  EXPECT_TRUE(wglMakeCurrent(kWindowDC, a));
  EXPECT_TRUE(wglDeleteContext(a));
  EXPECT_TRUE(wglDeleteContext(b));
}

TEST_F(OpenGL32Test, TheDriverMayReplaceTheThreadsTable) {
  HGLRC a = wglCreateContext(kWindowDC);
  ASSERT_TRUE(wglMakeCurrent(kWindowDC, a));
  ASSERT_NE(icd_.lastSetProcTable, nullptr);
  // Called on this thread, the callback changes this thread's table without a new bind: context 1
  // now answers 0x0B in place of 0x0A.
  icd_.lastSetProcTable(&tableB);
  EXPECT_EQ(glGetError(), 0x0Bu);
  icd_.lastSetProcTable(&tableShort);  // refused: the table stays
  EXPECT_EQ(glGetError(), 0x0Bu);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  icd_.lastSetProcTable(&tableA);  // no current context: nothing to replace
  EXPECT_EQ(glGetError(), 0u);
  EXPECT_TRUE(wglDeleteContext(a));
}

TEST_F(OpenGL32Test, CreationFailuresLeaveNothingBehind) {
  // Kept alive throughout the test. It takes driver handle 1 and gets the loading done first, so
  // the block count below is not disturbed by it.
  HGLRC warm = wglCreateContext(kWindowDC);  // loads the driver
  ASSERT_NE(warm, nullptr);
  // Includes the record of the first context, which explains the "minus 1" once that one is
  // deleted.
  size_t blocks = k32().liveBlocks();
  icd_.failCreate = true;
  EXPECT_EQ(wglCreateContext(kWindowDC), nullptr);
  icd_.failCreate = false;
  // The library's own record cannot be allocated: the driver's context goes.
  sim::faults().failAfter(sim::Kernel32State::Op::Allocation, 1);
  SetLastError(0);
  EXPECT_EQ(wglCreateContext(kWindowDC), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  // The driver's context is created before the library's record. It got number 2, since the
  // refused creation used none, and must be deleted when the record cannot be allocated.
  EXPECT_TRUE(called("delete 2"));
  EXPECT_EQ(icd_.live, std::vector<DHGLRC>{1});
  EXPECT_EQ(gl().liveContexts(), 1u);
  EXPECT_EQ(k32().liveBlocks(), blocks);
  EXPECT_EQ(wglCreateContext(nullptr), nullptr);
  EXPECT_TRUE(wglDeleteContext(warm));
  EXPECT_EQ(k32().liveBlocks(), blocks - 1);
}

TEST_F(OpenGL32Test, DeletionReportsTheDriversAnswerAndForgetsTheHandle) {
  HGLRC rc = wglCreateContext(kWindowDC);
  icd_.deleteAnswer = FALSE;
  EXPECT_FALSE(wglDeleteContext(rc));
  // The library drops its record even though the driver answered FALSE, so a second attempt fails
  // on the handle and does not reach the driver.
  EXPECT_EQ(gl().liveContexts(), 0u);
  SetLastError(0);
  EXPECT_FALSE(wglDeleteContext(rc));  // the handle is gone
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(wglMakeCurrent(kWindowDC, rc));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // A new context never takes a deleted one's handle.
  HGLRC again = wglCreateContext(kWindowDC);
  // Were the value reused, a stale handle kept by a program would silently name the new context.
  EXPECT_NE(again, rc);
  icd_.deleteAnswer = TRUE;
  EXPECT_TRUE(wglDeleteContext(again));
}

TEST_F(OpenGL32Test, ShareListsAndCopyContextPassTheDriversHandles) {
  HGLRC a = wglCreateContext(kWindowDC);
  HGLRC b = wglCreateContext(kWindowDC);
  EXPECT_TRUE(wglShareLists(a, b));
  EXPECT_TRUE(called("share 1 2"));
  EXPECT_TRUE(wglCopyContext(b, a, GL_LIGHTING_BIT));
  // The driver sees its own numbers, source first: b is 2, a is 1, and GL_LIGHTING_BIT is 0x40,
  // logged as 64.
  EXPECT_TRUE(called("copy 2 1 64"));
  HGLRC unknown = reinterpret_cast<HGLRC>(0x77);
  SetLastError(0);
  // One unknown handle is enough to refuse the call; here it is the second argument, in the copy
  // below the first.
  EXPECT_FALSE(wglShareLists(a, unknown));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(wglCopyContext(unknown, a, GL_ALL_ATTRIB_BITS));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(wglDeleteContext(a));
  EXPECT_TRUE(wglDeleteContext(b));
}

TEST_F(OpenGL32Test, ProcAddressesComeFromTheCurrentContextsDriver) {
  HGLRC rc = wglCreateContext(kWindowDC);
  SetLastError(0);
  // Without a current context there is no driver to ask, so even a name it knows yields null.
  EXPECT_EQ(wglGetProcAddress("glAddSwapHintRectWIN"), nullptr);  // nothing current
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  ASSERT_TRUE(wglMakeCurrent(kWindowDC, rc));
  EXPECT_EQ(reinterpret_cast<void (*)()>(wglGetProcAddress("glAddSwapHintRectWIN")),
            reinterpret_cast<void (*)()>(&FakeSwapHint));
  EXPECT_EQ(wglGetProcAddress("glNoSuchProc"), nullptr);
  EXPECT_EQ(wglGetProcAddress(nullptr), nullptr);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(rc));
}

TEST_F(OpenGL32Test, LayerPlaneAndSwapCallsGoToTheDriver) {
  LAYERPLANEDESCRIPTOR d{};
  // No context is needed for these calls; this first one loads the driver. The descriptor is 32
  // bytes long, which is the last number in the logged "describe 3 1 32".
  EXPECT_TRUE(wglDescribeLayerPlane(kWindowDC, 3, 1, sizeof d, &d));
  EXPECT_EQ(d.iLayerPlane, 1);
  COLORREF set[4] = {1, 2, 3, 4};
  EXPECT_EQ(wglSetLayerPaletteEntries(kWindowDC, 1, 2, 4, set), 4);
  COLORREF got[3] = {};
  EXPECT_EQ(wglGetLayerPaletteEntries(kWindowDC, 1, 0, 3, got), 3);
  EXPECT_EQ(got[2], 0x00010205u);
  EXPECT_TRUE(wglRealizeLayerPalette(kWindowDC, 1, TRUE));
  EXPECT_TRUE(wglSwapLayerBuffers(kWindowDC, WGL_SWAP_MAIN_PLANE | WGL_SWAP_OVERLAY1));
  // The driver has no whole-window swap: SwapBuffers swaps its main plane.
  EXPECT_TRUE(SwapBuffers(kWindowDC));
  // The last entry comes from SwapBuffers: it reached the driver's layer swap with mask 1, the
  // main plane.
  EXPECT_EQ(calls(), (std::vector<std::string>{"describe 3 1 32", "setpalette 1 2 4", "getpalette 1 0 3", "realize 1 1",
                                               "swap 3", "swap 1"}));
}

// C linkage is needed to find the function, because the program is compiled as C and its name is
// not mangled.
extern "C" int DrawOneFrameInC();

TEST_F(OpenGL32Test, AnOrdinaryProgramInCDrawsThroughTheCurrentTable) {
  HGLRC rc = wglCreateContext(kWindowDC);
  EXPECT_EQ(DrawOneFrameInC(), 0);  // nothing current: every command does nothing
  EXPECT_TRUE(glCalls().empty());
  ASSERT_TRUE(wglMakeCurrent(kWindowDC, rc));
  // The program returns what glGetError answered, so 0x0A shows that its last command went through
  // table A as well.
  EXPECT_EQ(DrawOneFrameInC(), 0x0A);
  std::vector<std::string> got = glCalls();
  // Counts each command of the program once: six of set-up, six for the triangle from glBegin to
  // glEnd, three for the vertex array and three to finish. The first run, without a context, added
  // none.
  ASSERT_EQ(got.size(), 18u);
  EXPECT_EQ(got.front(), "A glClearColor");
  EXPECT_EQ(got[6], "A glBegin");
  EXPECT_EQ(got.back(), "A glGetError");
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(rc));
}

// A thread's binding belongs to its machine: the next machine starts with no
// current context on the thread, though the last one ended with one current.
TEST(OpenGL32Machines, ABindingDoesNotOutliveItsMachine) {
  // Two rounds on one thread: the first ends with a context current, and the second checks that
  // nothing of it remains.
  for (int run = 0; run < 2; ++run) {
    // Declared before the machine, so it is destroyed after it, and fake still points at it while
    // the machine shuts down with a context current.
    FakeIcd icd;
    fake = &icd;
    sim::Machine m{withFakeDriver()};
    EXPECT_EQ(wglGetCurrentContext(), nullptr) << run;
    glClear(0);
    EXPECT_TRUE(icd.glCalls.empty()) << run;
    HGLRC rc = wglCreateContext(kWindowDC);
    ASSERT_TRUE(wglMakeCurrent(kWindowDC, rc));
    glClear(0);
    // Just the command after the bind; the one before it reached no table, not even that of the
    // previous machine.
    EXPECT_EQ(icd.glCalls.size(), 1u);
  }
  fake = nullptr;
}

}  // namespace
