// The loader: libraries the machine's configuration names, mapped with
// dlopen (or entry functions inside the test), reference counted, their entry
// points called on process and thread attach and detach under one loader lock.
// A library is found by name only; a path given to LoadLibraryA chooses
// nothing, so no caller can make the machine map a file it was not given.
//
// An unloaded library stays mapped while CreateThread threads still run (one
// may still be returning through its code); it is unmapped as soon as none
// does, at the latest at shutdown.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_internal.h"

namespace sim::k32 {
namespace {

// "C:\WINNT\System32\RazaZevor.DLL" -> "razazevor".
std::string NormalisedName(const std::string& given) {
  std::string name = given.substr(given.find_last_of("\\/") == std::string::npos ? 0 : given.find_last_of("\\/") + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.size() > 4 && name.ends_with(".dll")) name.resize(name.size() - 4);
  return name;
}

HMODULE HandleOf(Module* m) { return reinterpret_cast<HMODULE>(m); }

Module* FindByName(Impl& k, const std::string& name) {
  for (auto& m : k.modules)
    if (m->name == name) return m.get();
  return nullptr;
}

bool IsLoaded(Impl& k, Module* m) {
  return std::any_of(k.modules.begin(), k.modules.end(), [m](auto& p) { return p.get() == m; });
}

Module* FindByHandle(Impl& k, HMODULE h) {
  auto* m = reinterpret_cast<Module*>(h);
  if (m == &k.processModule) return m;
  return IsLoaded(k, m) ? m : nullptr;
}

bool OtherThreadsRun(Impl& k) {
  std::lock_guard lock(k.mu);
  ThreadObject* me = &Self(k);
  return std::any_of(k.created.begin(), k.created.end(), [me](auto& t) { return !t->finished && t.get() != me; });
}

// Takes the module out of the list and unmaps (or retires) its library.
void Remove(Impl& k, Module* m) {
  void* library = m->library;
  std::erase_if(k.modules, [m](auto& p) { return p.get() == m; });
  if (!library) return;
  if (OtherThreadsRun(k))
    k.retired.push_back(library);
  else
    dlclose(library);
}

}  // namespace

void LoaderReapRetired(Impl& k) {
  std::lock_guard loader(k.loaderLock);
  if (k.retired.empty() || OtherThreadsRun(k)) return;
  for (void* library : k.retired) dlclose(library);
  k.retired.clear();
}

void LoaderThreadAttach(Impl& k) {
  std::lock_guard loader(k.loaderLock);
  std::vector<Module*> attached;
  for (auto& m : k.modules)
    if (m->attached && m->entry && m->threadCalls) attached.push_back(m.get());
  for (Module* m : attached)
    if (IsLoaded(k, m) && m->threadCalls) m->entry(HandleOf(m), DLL_THREAD_ATTACH, nullptr);
}

void LoaderThreadDetach(Impl& k, DWORD& exitCode) {
  // Every library loaded now hears of the thread's end, also one loaded after
  // the thread began, as on NT; last loaded first.
  std::lock_guard loader(k.loaderLock);
  std::vector<Module*> attached;
  for (auto& m : k.modules)
    if (m->attached && m->entry && m->threadCalls) attached.push_back(m.get());
  for (auto it = attached.rbegin(); it != attached.rend(); ++it) {
    if (!IsLoaded(k, *it) || !(*it)->threadCalls) continue;
    try {
      (*it)->entry(HandleOf(*it), DLL_THREAD_DETACH, nullptr);
    } catch (const ThreadExit& e) {
      exitCode = e.code;  // ExitThread inside the detach: the thread is ending anyway
    }
  }
}

void LoaderProcessEnd(Impl& k) {
  std::lock_guard loader(k.loaderLock);
  LPVOID processEnding = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(1));
  std::vector<Module*> attached;  // an entry may free another library meanwhile
  for (auto& m : k.modules)
    if (m->attached && m->entry) attached.push_back(m.get());
  for (auto it = attached.rbegin(); it != attached.rend(); ++it)
    if (IsLoaded(k, *it)) (*it)->entry(HandleOf(*it), DLL_PROCESS_DETACH, processEnding);
  for (auto& m : k.modules)
    if (m->library) dlclose(m->library);
  k.modules.clear();
  for (void* library : k.retired) dlclose(library);
  k.retired.clear();
}

}  // namespace sim::k32

using namespace sim::k32;

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  Impl& k = State();
  Checkpoint(k);
  if (!lpLibFileName || !*lpLibFileName) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string name = NormalisedName(lpLibFileName);
  std::lock_guard loader(k.loaderLock);
  if (Module* m = FindByName(k, name)) {
    ++m->references;
    return HandleOf(m);
  }
  bool failing;
  {
    std::lock_guard lock(k.mu);
    failing = k.injectLocked(sim::Kernel32State::Op::LibraryLoad);
  }
  if (failing) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto known = std::find_if(k.known.rbegin(), k.known.rend(),
                            [&](const sim::ModuleConfig& c) { return NormalisedName(c.name) == name; });
  if (known == k.known.rend()) {
    SetError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  auto module = std::make_unique<Module>();
  module->name = name;
  if (!known->path.empty()) {
    LoaderReapRetired(k);  // a library loaded again starts from fresh statics when it can
    module->library = dlopen(known->path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->library) {
      std::fprintf(stderr, "kernel32: LoadLibraryA(\"%s\"): %s\n", lpLibFileName, dlerror());
      SetError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    if (!known->entrySymbol.empty()) {
      module->entry = reinterpret_cast<PDLL_ENTRY>(dlsym(module->library, known->entrySymbol.c_str()));
      if (!module->entry) {
        std::fprintf(stderr, "kernel32: LoadLibraryA(\"%s\"): no entry point %s\n", lpLibFileName,
                     known->entrySymbol.c_str());
        dlclose(module->library);
        SetError(ERROR_PROC_NOT_FOUND);
        return nullptr;
      }
    }
  } else {
    module->entry = known->entry;
    for (auto& [exportName, proc] : known->exports) module->exports.emplace_back(exportName, proc);
  }
  module->references = 1;
  Module* m = module.get();
  k.modules.push_back(std::move(module));
  if (m->entry) {
    BOOL attached;
    try {
      attached = m->entry(HandleOf(m), DLL_PROCESS_ATTACH, nullptr);
    } catch (...) {
      Remove(k, m);
      throw;
    }
    if (!attached) {
      // Refused: the library hears its detach and goes again.
      m->entry(HandleOf(m), DLL_PROCESS_DETACH, nullptr);
      Remove(k, m);
      SetError(ERROR_DLL_INIT_FAILED);
      return nullptr;
    }
  }
  m->attached = true;
  return HandleOf(m);
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  Impl& k = State();
  Checkpoint(k);
  std::lock_guard loader(k.loaderLock);
  Module* m = FindByHandle(k, hLibModule);
  if (!m) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m == &k.processModule || --m->references > 0) return TRUE;
  if (m->attached && m->entry) {
    m->attached = false;  // no thread attach or detach reaches it any more
    try {
      m->entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
    } catch (...) {
      Remove(k, m);
      throw;
    }
  }
  Remove(k, m);
  return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  Impl& k = State();
  Checkpoint(k);
  std::lock_guard loader(k.loaderLock);
  Module* m = FindByHandle(k, hModule);
  if (!m) {
    SetError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Ordinals (values below 0x10000) name no export here.
  if (reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
    SetError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* address = nullptr;
  if (m == &k.processModule) {
    address = dlsym(RTLD_DEFAULT, lpProcName);
  } else if (m->library) {
    address = dlsym(m->library, lpProcName);
  } else {
    for (auto& [exportName, proc] : m->exports)
      if (exportName == lpProcName) return proc;
  }
  if (!address) {
    SetError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(address);
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule) {
  Impl& k = State();
  Checkpoint(k);
  std::lock_guard loader(k.loaderLock);
  Module* m = FindByHandle(k, hLibModule);
  if (!m || m == &k.processModule) {
    SetError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  m->threadCalls = false;
  return TRUE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  Impl& k = State();
  Checkpoint(k);
  if (!lpModuleName) return HandleOf(&k.processModule);
  std::lock_guard loader(k.loaderLock);
  if (Module* m = FindByName(k, NormalisedName(lpModuleName))) return HandleOf(m);
  SetError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
