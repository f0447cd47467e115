// The module resource table and the resource calls.
#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"
#include "user32/dialog_resources.h"

// A name is a number (MAKEINTRESOURCEA) or a text; "#119" also names 119.
static bool nameMatches(LPCSTR name, WORD id, const char* text) {
  if (!name) return false;
  // Must come before name[0] is read: a numeric name is not an address that can be dereferenced.
  if (IS_INTRESOURCE(name)) return static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)) == id;
  if (name[0] == '#') return std::strtoul(name + 1, nullptr, 10) == id;
  // Text names compare without regard to case. Bitmaps and icons pass a null text, so they are
  // found by number only.
  return text && strcasecmp(name, text) == 0;
}

// Scans in table order, so the first of two entries with the same id wins. The answer points into
// the module's own data; nothing is copied.
const char* ResourceModule::findString(UINT id) const {
  for (size_t i = 0; i < stringCount; ++i)
    if (strings[i].id == id) return strings[i].text;
  return nullptr;
}

const DialogTemplate* ResourceModule::findDialog(LPCSTR name) const {
  for (size_t i = 0; i < dialogCount; ++i)
    if (nameMatches(name, dialogs[i].id, dialogs[i].name)) return &dialogs[i];
  return nullptr;
}

const BitmapResource* ResourceModule::findBitmap(LPCSTR name) const {
  for (size_t i = 0; i < bitmapCount; ++i)
    if (nameMatches(name, bitmaps[i].id, nullptr)) return &bitmaps[i];
  return nullptr;
}

const IconResource* ResourceModule::findIcon(LPCSTR name) const {
  for (size_t i = 0; i < iconCount; ++i)
    if (nameMatches(name, icons[i].id, nullptr)) return &icons[i];
  return nullptr;
}

namespace sim {

// Which module carries which resources, and the image handles handed out.
struct ModuleResourceTable {
  explicit ModuleResourceTable(Machine&) {}
  std::map<HMODULE, const ResourceModule*> modules;
  // A list and not a map: one name may be attached more than once, and ModuleResources searches
  // from the back.
  std::vector<std::pair<std::string, const ResourceModule*>> byName;
  std::map<uintptr_t, const BitmapResource*> bitmaps;
  std::map<uintptr_t, const IconResource*> icons;
  // One counter serves bitmaps and icons, so a value handed out for one kind never turns up in the
  // other map.
  uintptr_t nextHandle = 0x00B10000;
};

static ModuleResourceTable& table() { return Machine::current().part<ModuleResourceTable>(); }

// Replaces what the handle carried before. Only the pointer is kept, so the resources must outlive
// the attachment.
void AttachModuleResources(HMODULE module, const ResourceModule* resources) { table().modules[module] = resources; }
// Removes the handle's own entry only; an attachment by name still applies to the module
// afterwards.
void DetachModuleResources(HMODULE module) { table().modules.erase(module); }

void AttachResourcesByName(const std::string& libraryName, const ResourceModule* resources) {
  table().byName.emplace_back(libraryName, resources);
}

// Takes both steps because the library has no handle yet: the loader learns the name, and the
// resources wait under that name until ModuleResources can match it to a handle.
void InstallResourceLibrary(const std::string& libraryName, const ResourceModule* resources) {
  ModuleConfig library;
  library.name = libraryName;
  Machine::current().part<Kernel32State>().addModule(library);
  AttachResourcesByName(libraryName, resources);
}

// Looks in three places, the most specific first: the handle's own entry, then attachments by
// name, then the data the library exports.
const ResourceModule* ModuleResources(HMODULE module) {
  if (!module) return nullptr;
  auto& t = table();
  auto it = t.modules.find(module);
  // An entry holding null ends the search too, so attaching null to a handle hides resources
  // attached by name or exported.
  if (it != t.modules.end()) return it->second;
  // The latest attachment of a name wins, as the loader's latest entry does.
  for (auto n = t.byName.rbegin(); n != t.byName.rend(); ++n)
    if (GetModuleHandleA(n->first.c_str()) == module) return n->second;
  // Resources the library carries itself. The lookup must not disturb the
  // caller's last error.
  DWORD lastError = GetLastError();
  FARPROC own = GetProcAddress(module, RESOURCE_MODULE_EXPORT);
  SetLastError(lastError);
  // The export is data, so its address is the ResourceModule itself and is cast, not called.
  return own ? reinterpret_cast<const ResourceModule*>(own) : nullptr;
}

const BitmapResource* BitmapFromHandle(HBITMAP bitmap) {
  auto& t = table();
  auto it = t.bitmaps.find(reinterpret_cast<uintptr_t>(bitmap));
  return it == t.bitmaps.end() ? nullptr : it->second;
}

const IconResource* IconFromHandle(HICON icon) {
  auto& t = table();
  auto it = t.icons.find(reinterpret_cast<uintptr_t>(icon));
  return it == t.icons.end() ? nullptr : it->second;
}

}  // namespace sim

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) return 0;
  // Emptied before anything can fail, so a caller that ignores a result of 0 still reads a valid
  // string.
  lpBuffer[0] = '\0';
  if (sim::callFails("LoadStringA")) return 0;
  const ResourceModule* module = sim::ModuleResources(hInstance);
  const char* text = module ? module->findString(uID) : nullptr;
  if (!text) return 0;
  // As much as fits, always terminated; the answer counts what was copied.
  size_t n = std::min<size_t>(std::strlen(text), static_cast<size_t>(cchBufferMax - 1));
  // With the text "Hello" and a buffer of 4, n is min(5, 3) = 3: "Hel" is copied and 3 returned.
  std::memcpy(lpBuffer, text, n);
  lpBuffer[n] = '\0';
  return static_cast<int>(n);
}

HBITMAP WINAPI LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) {
  const ResourceModule* module = sim::ModuleResources(hInstance);
  const BitmapResource* b = module ? module->findBitmap(lpBitmapName) : nullptr;
  // The lookup comes first, so callFails is not asked about a bitmap that does not exist.
  if (!b || sim::callFails("LoadBitmapA")) return nullptr;
  auto& t = sim::table();
  // Every successful load takes a new handle, even for a bitmap loaded before: the first handle of
  // a machine is 0x00B10000, the next 0x00B10004.
  uintptr_t h = t.nextHandle;
  t.nextHandle += 4;
  t.bitmaps[h] = b;
  return reinterpret_cast<HBITMAP>(h);
}

HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
  const ResourceModule* module = sim::ModuleResources(hInstance);
  const IconResource* icon = module ? module->findIcon(lpIconName) : nullptr;
  if (!icon || sim::callFails("LoadIconA")) return nullptr;
  auto& t = sim::table();
  // Icons from resources are shared: the same icon answers the same handle.
  for (auto& [h, i] : t.icons)
    if (i == icon) return reinterpret_cast<HICON>(h);
  uintptr_t h = t.nextHandle;
  t.nextHandle += 4;
  t.icons[h] = icon;
  return reinterpret_cast<HICON>(h);
}

// Only tells whether the handle was given out. The entry stays, because LoadIconA shares one
// handle among all who load the icon.
BOOL WINAPI DestroyIcon(HICON hIcon) { return sim::IconFromHandle(hIcon) ? TRUE : FALSE; }
