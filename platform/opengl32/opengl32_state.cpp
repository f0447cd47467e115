// The simulated machine's system OpenGL library: the driver it loaded and the
// contexts it handed out.
#include "opengl32/opengl32_state.h"

#include <mutex>
#include <new>
#include <set>

#include "advapi32/advapi32.h"
#include "gdi32/gdi32.h"
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"
#include "oglnt/escape_records.h"
#include "opengl32/opengl32.h"
#include "opengl32/thread_binding.h"
#include "opengl32/wgl_callbacks.h"

namespace opengl32 {
constinit thread_local ThreadBinding threadBinding [[gnu::tls_model("initial-exec")]];
[[gnu::visibility("hidden")]] std::atomic<uint64_t> liveGeneration{0};

namespace {
// The bindings of the threads that made a context current and have not ended:
// those the machine's end leaves with the no-context table.
struct WatchedBindings {
  std::mutex mutex;
  std::set<ThreadBinding*> bindings;
};
WatchedBindings& watched() {
  static WatchedBindings* const w = new WatchedBindings;  // kept to the process's end, past any thread's
  return *w;
}

// Gives up the thread's binding when the thread ends; one per thread that
// made a context current.
struct ThreadEndWatch {
  ThreadEndWatch() {
    std::lock_guard lock(watched().mutex);
    watched().bindings.insert(&threadBinding);
  }
  ~ThreadEndWatch() {
    threadBinding.ThreadEnding();
    std::lock_guard lock(watched().mutex);
    watched().bindings.erase(&threadBinding);
  }
};
}  // namespace

void WatchThreadEnd() {
  // Constructed on the first call on each thread, and destroyed at its end.
  thread_local ThreadEndWatch watch;
  (void)watch;
}

void ForgetMachineTables() {
  std::lock_guard lock(watched().mutex);
  for (ThreadBinding* b : watched().bindings) b->table.store(&noContextProcTable, std::memory_order_relaxed);
}

void ThreadBinding::ThreadEnding() {
  if (generation != 0 && generation == liveGeneration.load() && currentOn) currentOn->store(nullptr);
  context = nullptr;
  dc = nullptr;
  table.store(&noContextProcTable, std::memory_order_relaxed);
  currentOn = nullptr;
}

// The library's entry as a module of the loader.
static BOOL WINAPI DllEntry(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_THREAD_DETACH) threadBinding.ThreadEnding();
  return TRUE;
}
}  // namespace opengl32

namespace sim {

static std::atomic<uint64_t> generationCounter{0};

OpenGL32State::OpenGL32State(Machine& machine) : machine_(machine), generation_(++generationCounter) {
  opengl32::liveGeneration.store(generation_);
}

OpenGL32State::~OpenGL32State() {
  // The driver module ends with the machine's loader; the context records go
  // with the machine's heap.
  opengl32::liveGeneration.store(0);
  opengl32::ForgetMachineTables();
}

// A registry string as the system writes it (UTF-16) or as a test may store it
// (ANSI), as ANSI text up to its terminator.
static std::string registryText(const BYTE* d, DWORD size) {
  bool utf16 = size >= 2 && size % 2 == 0 && d[1] == 0;
  std::string s;
  if (utf16) {
    for (DWORD i = 0; i + 1 < size; i += 2) {
      uint16_t c = static_cast<uint16_t>(d[i] | (d[i + 1] << 8));
      if (c == 0) break;
      s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
  } else {
    for (DWORD i = 0; i < size && d[i]; ++i) s.push_back(static_cast<char>(d[i]));
  }
  return s;
}

// The library's own name as a module of the loader.
static constexpr const char* kSelfModule = "opengl32";

// Longest module name accepted from the registry, as a file name on NT.
static constexpr DWORD kMaxDriverName = 259;

// The value name the display driver registers its OpenGL driver under; empty
// when the device context's display names none.
static std::string displayOpenGLName(HDC dc) {
  if (!dc) return {};
  ULONG query = 0;
  OpenGLDriverInfo info{};
  if (ExtEscape(dc, OPENGL_GETINFO, sizeof query, reinterpret_cast<LPCSTR>(&query), sizeof info,
                reinterpret_cast<LPSTR>(&info)) <= 0)
    return {};
  std::string name;
  for (int i = 0; i < OPENGL_DRIVER_NAME_CHARS && info.driverName[i]; ++i)
    name.push_back(info.driverName[i] < 0x80 ? static_cast<char>(info.driverName[i]) : '?');
  return name;
}

std::string OpenGL32State::driverName(HDC dc) const {
  std::string valueName = displayOpenGLName(dc);
  if (!valueName.empty()) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOpenGLDriversKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      BYTE data[2 * (kMaxDriverName + 1)] = {};
      DWORD type = 0, size = sizeof data;
      LONG r = RegQueryValueExA(key, valueName.c_str(), nullptr, &type, data, &size);
      RegCloseKey(key);
      if (r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::string name = registryText(data, size);
        if (!name.empty() && name.size() <= kMaxDriverName) return name;
      }
    }
  }
  return machine_.config().opengl32.defaultDriver;
}

std::string OpenGL32State::loadedDriverName() const {
  std::lock_guard lock(mutex_);
  return loaded_ ? loadedName_ : std::string();
}

bool OpenGL32State::driverLoaded() const {
  std::lock_guard lock(mutex_);
  return loaded_;
}

size_t OpenGL32State::liveContexts() const {
  std::lock_guard lock(mutex_);
  return contexts_.size();
}

size_t OpenGL32State::currentContexts() const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& [h, c] : contexts_)
    if (c->currentOn.load()) ++n;
  return n;
}

DHGLRC OpenGL32State::driverContext(HGLRC context) const {
  std::lock_guard lock(mutex_);
  auto it = contexts_.find(context);
  return it == contexts_.end() ? 0 : it->second->driverContext;
}

template <class F>
static F lookup(HMODULE module, const char* name) {
  // Through the generic procedure type, as every export's true type differs.
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

template <class F>
static FARPROC asProc(F f) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

bool OpenGL32State::loadDriver(HDC dc) {
  if (!selfLoaded_) {
    if (!selfRegistered_) {
      machine_.part<Kernel32State>().addModule(ModuleConfig{kSelfModule, {}, {}, &opengl32::DllEntry, {}});
      selfRegistered_ = true;
    }
    if (!LoadLibraryA(kSelfModule)) return false;
    selfLoaded_ = true;
  }
  std::string name = driverName(dc);
  HMODULE module = LoadLibraryA(name.c_str());
  if (!module) return false;
  Driver d;
  d.module = module;
  d.validateVersion = lookup<PFN_DrvValidateVersion>(module, "DrvValidateVersion");
  d.setCallbackProcs = lookup<PFN_DrvSetCallbackProcs>(module, "DrvSetCallbackProcs");
  d.createContext = lookup<PFN_DrvCreateContext>(module, "DrvCreateContext");
  d.createLayerContext = lookup<PFN_DrvCreateLayerContext>(module, "DrvCreateLayerContext");
  d.setContext = lookup<PFN_DrvSetContext>(module, "DrvSetContext");
  d.releaseContext = lookup<PFN_DrvReleaseContext>(module, "DrvReleaseContext");
  d.deleteContext = lookup<PFN_DrvDeleteContext>(module, "DrvDeleteContext");
  d.shareLists = lookup<PFN_DrvShareLists>(module, "DrvShareLists");
  d.copyContext = lookup<PFN_DrvCopyContext>(module, "DrvCopyContext");
  d.getProcAddress = lookup<PFN_DrvGetProcAddress>(module, "DrvGetProcAddress");
  d.describeLayerPlane = lookup<PFN_DrvDescribeLayerPlane>(module, "DrvDescribeLayerPlane");
  d.setLayerPaletteEntries = lookup<PFN_DrvSetLayerPaletteEntries>(module, "DrvSetLayerPaletteEntries");
  d.getLayerPaletteEntries = lookup<PFN_DrvGetLayerPaletteEntries>(module, "DrvGetLayerPaletteEntries");
  d.realizeLayerPalette = lookup<PFN_DrvRealizeLayerPalette>(module, "DrvRealizeLayerPalette");
  d.swapLayerBuffers = lookup<PFN_DrvSwapLayerBuffers>(module, "DrvSwapLayerBuffers");
  d.swapBuffers = lookup<PFN_DrvSwapBuffers>(module, "DrvSwapBuffers");

  // Without these the library cannot run a context at all.
  if (!d.validateVersion || !d.setContext || !d.releaseContext || !d.deleteContext ||
      (!d.createContext && !d.createLayerContext)) {
    FreeLibrary(module);
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  if (!d.validateVersion(ICD_INTERFACE_VERSION)) {
    FreeLibrary(module);
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return false;
  }
  if (d.setCallbackProcs) {
    static FARPROC callbacks[ICD_CALLBACK_COUNT] = {
        asProc(&opengl32::CallbackSetCurrentValue),
        asProc(&opengl32::CallbackGetCurrentValue),
        asProc(&opengl32::CallbackGetDhglrc),
    };
    d.setCallbackProcs(ICD_CALLBACK_COUNT, callbacks);
  }
  driver_ = d;
  loaded_ = true;
  loadedName_ = name;
  return true;
}

const OpenGL32State::Driver* OpenGL32State::driver(HDC dc) {
  std::lock_guard lock(mutex_);
  if (!loaded_ && !loadDriver(dc)) return nullptr;
  return &driver_;
}

HGLRC OpenGL32State::addContext(DHGLRC driverContext) {
  std::lock_guard lock(mutex_);
  void* block = LocalAlloc(LPTR, sizeof(Context));
  if (!block) return nullptr;
  auto* c = new (block) Context{};
  c->driverContext = driverContext;
  // Handles are counted, never addresses: a stale handle stays unknown.
  auto handle = reinterpret_cast<HGLRC>(nextHandle_);
  nextHandle_ += 4;
  contexts_.emplace(handle, c);
  return handle;
}

OpenGL32State::Context* OpenGL32State::findContext(HGLRC context) {
  std::lock_guard lock(mutex_);
  auto it = contexts_.find(context);
  return it == contexts_.end() ? nullptr : it->second;
}

void OpenGL32State::removeContext(HGLRC context) {
  std::lock_guard lock(mutex_);
  auto it = contexts_.find(context);
  if (it == contexts_.end()) return;
  it->second->~Context();
  LocalFree(it->second);
  contexts_.erase(it);
}

}  // namespace sim
