// The user-mode registry functions (RegOpenKeyExA and the rest) over the
// machine's one registry store.
#include <strings.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "advapi32/advapi32.h"
#include "machine/machine.h"

namespace {

// Implements the ANSI registry calls as checks in front of the current machine's one store. A
// value call turns its handle into a path and the rights granted at open, tests arguments, rights
// and the key's existence, and then reads or changes the store by path. Opening and creating keys
// work out a child path, test it against the protected paths and enter a new handle in the table.
// A handle holds a path and not the key itself, so it can outlive its key.
constexpr REGSAM writeRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

// The rights are fixed when the handle is made. Value writes test only these rights, so protecting
// a path later does not change handles that are already open.
struct OpenKey {
  std::string path;
  REGSAM access;
};

struct RegistryHandles {
  explicit RegistryHandles(sim::Machine&) {}
  std::map<uintptr_t, OpenKey> open;
  std::vector<std::string> protectedKeys;
  uintptr_t next = 0x00A00010;
};

RegistryHandles& handles() { return sim::Machine::current().part<RegistryHandles>(); }
sim::RegistryStore& store() { return sim::Machine::current().registry(); }

// A null result marks a handle that is not a predefined root. HKEY_CLASSES_ROOT is no tree of its
// own but an alias for a key under HKLM.
const char* rootPath(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return "HKLM";
  if (key == HKEY_CURRENT_USER) return "HKCU";
  if (key == HKEY_USERS) return "HKU";
  if (key == HKEY_CLASSES_ROOT) return "HKLM\\Software\\Classes";
  return nullptr;
}

// These three paths exist without asking the store. The path behind HKEY_CLASSES_ROOT is not among
// them, so it exists only if the store has that key.
bool isRoot(const std::string& path) { return path == "HKLM" || path == "HKCU" || path == "HKU"; }

// The key a handle stands for, with its access; false for no open key.
bool resolve(HKEY key, OpenKey* out) {
  // Roots are tested first because they have no entry in the handle table.
  if (const char* root = rootPath(key)) {
    *out = {root, KEY_ALL_ACCESS};
    return true;
  }
  auto& h = handles().open;
  auto it = h.find(reinterpret_cast<uintptr_t>(key));
  if (it == h.end()) return false;
  *out = it->second;
  return true;
}

bool exists(const std::string& path) { return isRoot(path) || store().keyExists(path); }

bool isProtected(const std::string& path) {
  std::string canon = sim::RegistryStore::canonicalKey(path);
  for (const auto& p : handles().protectedKeys) {
    if (canon.size() < p.size() || strncasecmp(canon.c_str(), p.c_str(), p.size()) != 0) continue;
    // The prefix must end at a path separator: protecting HKLM\Soft covers HKLM\Soft\A but not
    // HKLM\Software. Case is ignored.
    if (canon.size() == p.size() || canon[p.size()] == '\\') return true;
  }
  return false;
}

std::string childPath(const std::string& parent, LPCSTR sub) {
  // With no subkey name the parent itself is opened again, under a second handle with its own
  // rights.
  if (!sub || !*sub) return parent;
  std::string s = sub;
  while (!s.empty() && s.front() == '\\') s.erase(s.begin());
  return sim::RegistryStore::canonicalKey(parent + "\\" + s);
}

// MAXIMUM_ALLOWED turns into full access, which includes the write rights, so on a protected key
// such an open is refused and not reduced to reading.
REGSAM grant(REGSAM desired) { return (desired & MAXIMUM_ALLOWED) ? KEY_ALL_ACCESS : desired; }

HKEY newHandle(const std::string& path, REGSAM access) {
  auto& h = handles();
  // Handle values go up by 4 and are not reused after a close, so a stale handle does not come to
  // mean another key.
  uintptr_t v = h.next;
  h.next += 4;
  h.open[v] = {path, access};
  return reinterpret_cast<HKEY>(v);
}

// The text of a string value as the ANSI functions hand it out: the kernel
// side of the system writes string values in UTF-16, which they convert
// (characters outside ASCII become '?'); a value stored as ANSI text is
// handed out as it is. UTF-16 ASCII text has a zero second byte, ANSI text
// of two or more characters has not.
std::vector<uint8_t> ansiText(const sim::RegistryValue& v) {
  const bool stringType = v.type == sim::REG_SZ || v.type == sim::REG_EXPAND_SZ || v.type == sim::REG_MULTI_SZ;
  const std::vector<uint8_t>& d = v.data;
  // Data that is too short, of odd length or with a nonzero second byte is returned unchanged.
  if (!stringType || d.size() < 2 || d.size() % 2 != 0 || d[1] != 0) return d;
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < d.size(); i += 2) {
    // Each pair is read low byte first: 41 00 E9 00 00 00 becomes 'A', '?', NUL. The terminator is
    // kept, and the size is halved from 6 to 3.
    const unsigned c = d[i] | (d[i + 1] << 8);
    out.push_back(c < 0x80 ? static_cast<uint8_t>(c) : static_cast<uint8_t>('?'));
  }
  return out;
}

// Copies `bytes` into the caller's buffer under the Win32 size rules.
LONG copyOut(const std::vector<uint8_t>& bytes, LPBYTE data, LPDWORD size) {
  DWORD needed = static_cast<DWORD>(bytes.size());
  // Without a size pointer nothing is copied, and the call still succeeds, which lets a caller ask
  // for the type alone.
  if (!size) return ERROR_SUCCESS;
  if (!data) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  // A short buffer receives no bytes, only the size it should have: 3 bytes of data with *size 2
  // gives ERROR_MORE_DATA and *size 3.
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(data, bytes.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

}  // namespace

namespace sim {

std::string RegistryKeyPath(HKEY key) {
  OpenKey k;
  return resolve(key, &k) ? k.path : "";
}

// Predefined roots are not counted, since they never enter the table.
size_t OpenRegistryKeys() { return handles().open.size(); }

void ProtectRegistryKey(const std::string& path) {
  // Stored in canonical form because isProtected compares it with a canonical path.
  handles().protectedKeys.push_back(RegistryStore::canonicalKey(path));
}

}  // namespace sim

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  // The result is already null here, so a later failure leaves the caller with a null handle.
  OpenKey parent;
  if (!resolve(hKey, &parent)) return ERROR_INVALID_HANDLE;
  if (sim::callFails("RegOpenKeyExA")) return ERROR_ACCESS_DENIED;
  std::string path = childPath(parent.path, lpSubKey);
  if (!exists(path)) return ERROR_FILE_NOT_FOUND;
  REGSAM access = grant(samDesired);
  // Protection matters only when a write right is asked for; opening a protected key with KEY_READ
  // succeeds.
  if ((access & writeRights) && isProtected(path)) return ERROR_ACCESS_DENIED;
  *phkResult = newHandle(path, access);
  return ERROR_SUCCESS;
}

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                            REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                            LPDWORD lpdwDisposition) {
  if (!phkResult || Reserved != 0) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  OpenKey parent;
  if (!resolve(hKey, &parent)) return ERROR_INVALID_HANDLE;
  if (sim::callFails("RegCreateKeyExA")) return ERROR_ACCESS_DENIED;
  std::string path = childPath(parent.path, lpSubKey);
  REGSAM access = grant(samDesired);
  // Must be read before the key is created, as it selects the access test and later the
  // disposition.
  bool existed = exists(path);
  if (!existed) {
    // Creating needs KEY_CREATE_SUB_KEY on the parent handle, and a protected path refuses it even
    // if only read access is wanted. For a key that exists, the parent's rights are not tested.
    if (!(parent.access & KEY_CREATE_SUB_KEY) || isProtected(path)) return ERROR_ACCESS_DENIED;
    if (store().writeShouldFail()) return ERROR_ACCESS_DENIED;
    store().createKey(path);
  } else if ((access & writeRights) && isProtected(path)) {
    return ERROR_ACCESS_DENIED;
  }
  if (lpdwDisposition) *lpdwDisposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *phkResult = newHandle(path, access);
  return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
  OpenKey key;
  if (!resolve(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  // The key may have been deleted since the handle was opened.
  if (!exists(key.path)) return ERROR_KEY_DELETED;
  if (sim::callFails("RegQueryValueExA")) return ERROR_ACCESS_DENIED;
  auto value = store().value(key.path, lpValueName ? lpValueName : "");
  if (!value) return ERROR_FILE_NOT_FOUND;
  // Set before the copy, so a size query or a short buffer still learns the type.
  if (lpType) *lpType = value->type;
  return copyOut(ansiText(*value), lpData, lpcbData);
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                           DWORD cbData) {
  OpenKey key;
  if (!resolve(hKey, &key)) return ERROR_INVALID_HANDLE;
  // Null data is accepted with a size of 0 and stores an empty value.
  if (Reserved != 0 || (!lpData && cbData)) return ERROR_INVALID_PARAMETER;
  if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!exists(key.path)) return ERROR_KEY_DELETED;
  if (sim::callFails("RegSetValueExA") || store().writeShouldFail()) return ERROR_ACCESS_DENIED;
  // The bytes are stored as given; ansiText decides about conversion when they are queried.
  sim::RegistryValue v{dwType, std::vector<uint8_t>(lpData, lpData + cbData)};
  store().setValue(key.path, lpValueName ? lpValueName : "", std::move(v));
  return ERROR_SUCCESS;
}

LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  OpenKey key;
  if (!resolve(hKey, &key)) return ERROR_INVALID_HANDLE;
  // Deleting a value counts as writing to the key, so it takes the same right as setting one.
  if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!exists(key.path)) return ERROR_KEY_DELETED;
  if (sim::callFails("RegDeleteValueA") || store().writeShouldFail()) return ERROR_ACCESS_DENIED;
  return store().deleteValue(key.path, lpValueName ? lpValueName : "") ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                          LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  OpenKey key;
  if (!resolve(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (!exists(key.path)) return ERROR_KEY_DELETED;
  if (sim::callFails("RegEnumValueA")) return ERROR_ACCESS_DENIED;
  // The list is fetched anew on each call, so an index is dependable only while the key's values
  // stay unchanged.
  std::vector<std::string> names = store().valueNames(key.path);
  if (dwIndex >= names.size()) return ERROR_NO_MORE_ITEMS;
  const std::string& name = names[dwIndex];
  auto value = store().value(key.path, name);
  if (!value) return ERROR_NO_MORE_ITEMS;
  // The name buffer counts characters and must hold the NUL too.
  if (*lpcchValueName <= name.size()) {
    *lpcchValueName = static_cast<DWORD>(name.size());
    return ERROR_MORE_DATA;
  }
  // The NUL is copied but not counted: a 4-character name needs a count of at least 5 and returns
  // 4.
  std::memcpy(lpValueName, name.c_str(), name.size() + 1);
  *lpcchValueName = static_cast<DWORD>(name.size());
  if (lpType) *lpType = value->type;
  // The name and type are already written if this reports ERROR_MORE_DATA.
  return copyOut(value->data, lpData, lpcbData);
}

LONG WINAPI RegCloseKey(HKEY hKey) {
  // Closing a root succeeds and does nothing; the root stays usable.
  if (rootPath(hKey)) return ERROR_SUCCESS;
  // A second close of the same handle finds no entry and gets ERROR_INVALID_HANDLE.
  return handles().open.erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
