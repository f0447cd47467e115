// The system directory and its files: what FindFirstFileA sees, and the
// version information version.dll reads from them.
#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_extras.h"
#include "machine/machine.h"

namespace {

// Keeps the machine's file system as a list in memory, one directory deep, and answers lookups and
// searches from it. The list starts as a copy of the config's files; AddSystemFile and
// RemoveSystemFile change it afterwards. Paths go through splitPath first, and one outside the
// system directory finds nothing. FindFirstFileA stores its matches under a new handle,
// FindNextFileA steps through them, and FindClose drops them.
struct SystemFiles {
  explicit SystemFiles(sim::Machine& m) : directory(m.config().systemFiles.systemDirectory) {
    for (const auto& f : m.config().systemFiles.files) files.push_back({f.name, f.size, f.version});
  }
  std::string directory;
  std::vector<sim::SystemFile> files;
  struct Search {
    std::vector<sim::SystemFile> hits;
    size_t next = 0;
  };
  std::map<uintptr_t, Search> searches;
  uintptr_t nextHandle = 0x00F10000;
};

SystemFiles& files() { return sim::Machine::current().part<SystemFiles>(); }

bool sameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Splits a path into its directory and last component; a bare name lies in
// the system directory.
void splitPath(const std::string& path, std::string* dir, std::string* name) {
  // Either separator counts, and the last one goes to neither half: "a/b\c.dll" gives "a/b" and
  // "c.dll".
  size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) {
    *dir = files().directory;
    *name = path;
  } else {
    *dir = path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

bool wildMatch(const char* pattern, const char* name) {
  if (*pattern == '\0') return *name == '\0';
  // A star first tries to stand for nothing, then swallows one character and tries again. "*.dll"
  // on "a.dll" fails with ".dll" against "a.dll", swallows the "a", and then matches.
  if (*pattern == '*') return wildMatch(pattern + 1, name) || (*name && wildMatch(pattern, name + 1));
  // Stars were dealt with above, so a trailing one still matches an exhausted name, while ? needs
  // a character.
  if (*name == '\0') return false;
  if (*pattern == '?' ||
      std::tolower(static_cast<unsigned char>(*pattern)) == std::tolower(static_cast<unsigned char>(*name)))
    return wildMatch(pattern + 1, name + 1);
  return false;
}

void fill(const sim::SystemFile& f, WIN32_FIND_DATAA* data) {
  // The zeroing also ends the name: at most 259 characters are copied, so the last byte of
  // cFileName stays NUL.
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
  data->nFileSizeLow = f.size;
  size_t n = std::min<size_t>(f.name.size(), MAX_PATH - 1);
  std::memcpy(data->cFileName, f.name.data(), n);
}

}  // namespace

namespace sim {

void AddSystemFile(const std::string& name, uint32_t size, std::optional<FileVersionConfig> version) {
  // Removing first keeps names unique without regard to case, so adding an existing name replaces
  // its size and version.
  RemoveSystemFile(name);
  files().files.push_back({name, size, std::move(version)});
}

bool RemoveSystemFile(const std::string& name) {
  auto& f = files().files;
  auto it = std::find_if(f.begin(), f.end(), [&](const SystemFile& s) { return sameText(s.name, name); });
  if (it == f.end()) return false;
  f.erase(it);
  return true;
}

std::string SystemDirectory() { return files().directory; }

std::optional<SystemFile> FindSystemFile(const std::string& path) {
  std::string dir, name;
  splitPath(path, &dir, &name);
  if (!sameText(dir, files().directory)) return std::nullopt;
  for (const auto& f : files().files)
    if (sameText(f.name, name)) return f;
  return std::nullopt;
}

bool SystemFileExists(const std::string& path) { return FindSystemFile(path).has_value(); }

}  // namespace sim

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  const std::string& dir = files().directory;
  UINT len = static_cast<UINT>(dir.size());
  // The terminating NUL needs room too. For a 19-character directory, a size of 19 writes nothing
  // and returns 20; a size of 20 copies it and returns 19.
  if (!lpBuffer || uSize <= len) return len + 1;
  std::memcpy(lpBuffer, dir.c_str(), len + 1);
  return len;
}

HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  if (!lpFileName || !lpFindFileData || !*lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (sim::callFails("FindFirstFileA")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  auto& fs = files();
  std::string dir, pattern;
  splitPath(lpFileName, &dir, &pattern);
  if (!sameText(dir, fs.directory)) {
    // Only the system directory exists in this machine's file system.
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The hits are copies, so files added or removed later do not disturb a search under way.
  SystemFiles::Search search;
  for (const auto& f : fs.files)
    if (wildMatch(pattern.c_str(), f.name.c_str())) search.hits.push_back(f);
  if (search.hits.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  fill(search.hits[0], lpFindFileData);
  // Hit 0 has just been handed out. With three hits, FindNextFileA returns hits 1 and 2 and then
  // reports ERROR_NO_MORE_FILES.
  search.next = 1;
  uintptr_t h = fs.nextHandle;
  fs.nextHandle += 4;
  fs.searches.emplace(h, std::move(search));
  return reinterpret_cast<HANDLE>(h);
}

BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  auto& fs = files();
  auto it = fs.searches.find(reinterpret_cast<uintptr_t>(hFindFile));
  if (it == fs.searches.end() || !lpFindFileData) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (it->second.next >= it->second.hits.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  fill(it->second.hits[it->second.next++], lpFindFileData);
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  // The erase count tells whether the handle was open, so closing it twice fails the second time.
  if (files().searches.erase(reinterpret_cast<uintptr_t>(hFindFile)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
