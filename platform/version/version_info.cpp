// The version resources of a file: GetFileVersionInfoSizeA, GetFileVersionInfoA
// and VerQueryValueA.
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_extras.h"
#include "machine/machine.h"
#include "user32/dialog_resources.h"
#include "version/version.h"

namespace {

// Lets VerQueryValueA turn away a buffer that GetFileVersionInfoA did not fill.
constexpr DWORD blockMagic = 0x49565356;  // "VSVI"

// The head of a block; translations and strings follow it.
struct BlockHeader {
  DWORD magic;
  DWORD totalSize;   // the whole block
  DWORD storedSize;  // what the caller's buffer holds of it
  DWORD translationCount;
  DWORD stringCount;
  VS_FIXEDFILEINFO fixed;
};

// Lays out the header (72 bytes: five DWORDs and the 52-byte fixed record), one translation of two
// words at offset 72, and from offset 76 each string as key, NUL, value, NUL. VerQueryValueA walks
// the same order, so the two must change together.
std::vector<unsigned char> buildBlock(const sim::FileVersionConfig& v) {
  BlockHeader h{};
  h.magic = blockMagic;
  h.translationCount = 1;
  h.stringCount = static_cast<DWORD>(v.strings.size());
  h.fixed.dwSignature = VS_FFI_SIGNATURE;
  h.fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
  // Two version parts share one DWORD, the earlier one in the high word: 5.1.2600.0 becomes
  // 0x00050001 here and 0x0A280000 in the LS half.
  h.fixed.dwFileVersionMS = static_cast<DWORD>(v.fileVersion[0]) << 16 | v.fileVersion[1];
  h.fixed.dwFileVersionLS = static_cast<DWORD>(v.fileVersion[2]) << 16 | v.fileVersion[3];
  h.fixed.dwProductVersionMS = static_cast<DWORD>(v.productVersion[0]) << 16 | v.productVersion[1];
  h.fixed.dwProductVersionLS = static_cast<DWORD>(v.productVersion[2]) << 16 | v.productVersion[3];
  h.fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
  h.fixed.dwFileOS = VOS_NT_WINDOWS32;
  h.fixed.dwFileType = VFT_DLL;
  std::vector<unsigned char> b;
  auto append = [&b](const void* p, size_t n) {
    size_t at = b.size();
    b.resize(at + n);
    std::memcpy(b.data() + at, p, n);
  };
  append(&h, sizeof h);
  WORD translation[2] = {v.language, v.codePage};
  append(translation, sizeof translation);
  char block[9];
  // Eight hex digits and the NUL fill the nine bytes. Language 0x0409 with code page 1200 gives
  // "040904B0", the table name that callers put in their query path.
  std::snprintf(block, sizeof block, "%04X%04X", v.language, v.codePage);
  for (const auto& [name, value] : v.strings) {
    std::string key = std::string(block) + "\\" + name;
    append(key.c_str(), key.size() + 1);
    append(value.c_str(), value.size() + 1);
  }
  // The sizes are known only now, so the header appended at the start is written a second time
  // over the same bytes.
  h.totalSize = h.storedSize = static_cast<DWORD>(b.size());
  std::memcpy(b.data(), &h, sizeof h);
  return b;
}

// Sets *error only on failure, and keeps an unknown or null file name apart from a file that
// exists without version information.
std::optional<sim::FileVersionConfig> versionOf(LPCSTR file, DWORD* error) {
  auto f = file ? sim::FindSystemFile(file) : std::nullopt;
  if (!f) {
    *error = ERROR_FILE_NOT_FOUND;
    return std::nullopt;
  }
  if (!f->version) {
    *error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    return std::nullopt;
  }
  return f->version;
}

}  // namespace

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  DWORD error = 0;
  auto v = versionOf(lptstrFilename, &error);
  if (!v) {
    SetLastError(error);
    return 0;
  }
  // Asked only after the lookup, so a missing file reports its own error even while a failure is
  // armed.
  if (sim::callFails("GetFileVersionInfoSizeA")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Builds the whole block just to measure it, which keeps the size in step with what
  // GetFileVersionInfoA copies for the same record.
  return static_cast<DWORD>(buildBlock(*v).size());
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData) {
  DWORD error = 0;
  auto v = versionOf(lptstrFilename, &error);
  if (!v) {
    SetLastError(error);
    return FALSE;
  }
  // The header must fit whole, since VerQueryValueA reads it before anything else. dwHandle is not
  // used.
  if (!lpData || dwLen < sizeof(BlockHeader)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (sim::callFails("GetFileVersionInfoA")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  std::vector<unsigned char> b = buildBlock(*v);
  // A buffer shorter than the block gets a cut copy and the call still succeeds. storedSize then
  // records the cut, while totalSize keeps the full length.
  DWORD n = dwLen < b.size() ? dwLen : static_cast<DWORD>(b.size());
  reinterpret_cast<BlockHeader*>(b.data())->storedSize = n;
  std::memcpy(lpData, b.data(), n);
  return TRUE;
}

BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen) {
  if (puLen) *puLen = 0;
  if (!pBlock || !lplpBuffer || !lpSubBlock) return FALSE;
  auto* base = static_cast<const unsigned char*>(pBlock);
  BlockHeader h;
  // Copied out rather than read in place, because the caller's buffer need not be aligned for a
  // DWORD.
  std::memcpy(&h, base, sizeof h);
  if (h.magic != blockMagic || h.storedSize < sizeof h) return FALSE;
  const unsigned char* end = base + h.storedSize;
  std::string path = lpSubBlock;
  while (!path.empty() && path.front() == '\\') path.erase(path.begin());
  // Answers point into the caller's block and are not copies, so they last only as long as that
  // buffer.
  auto answer = [&](const void* p, UINT len) {
    *lplpBuffer = const_cast<void*>(p);
    if (puLen) *puLen = len;
    return TRUE;
  };
  // Leading backslashes are gone by now, so "\" arrives here as an empty path.
  if (path.empty()) return answer(base + offsetof(BlockHeader, fixed), sizeof(VS_FIXEDFILEINFO));
  const unsigned char* at = base + sizeof h;
  if (strcasecmp(path.c_str(), "VarFileInfo\\Translation") == 0) {
    if (at + 4 * h.translationCount > end) return FALSE;
    return answer(at, 4 * h.translationCount);
  }
  static constexpr char prefix[] = "StringFileInfo\\";
  // sizeof counts the NUL of the prefix, so 15 characters are compared, in either case.
  if (strncasecmp(path.c_str(), prefix, sizeof prefix - 1) != 0) return FALSE;
  std::string want = path.substr(sizeof prefix - 1);
  at += 4 * h.translationCount;
  // Keys and values are NUL-terminated texts inside the stored part.
  auto text = [&](const unsigned char* p) -> const char* {
    // The search stops at the end of the stored part, so a text cut off by a short buffer yields
    // null instead of being read past the end.
    const void* nul = p < end ? std::memchr(p, 0, static_cast<size_t>(end - p)) : nullptr;
    return nul ? reinterpret_cast<const char*>(p) : nullptr;
  };
  for (DWORD i = 0; i < h.stringCount; ++i) {
    const char* key = text(at);
    // Strings ahead of a cut can still be found; the query fails only when the walk reaches the
    // incomplete one.
    if (!key) return FALSE;
    at += std::strlen(key) + 1;
    const char* value = text(at);
    if (!value) return FALSE;
    at += std::strlen(value) + 1;
    // The key is compared whole, table name included, ignoring case, and the first match wins. The
    // length counts the NUL, so "5.1" is answered with 4.
    if (strcasecmp(key, want.c_str()) == 0) return answer(value, static_cast<UINT>(std::strlen(value) + 1));
  }
  return FALSE;
}
