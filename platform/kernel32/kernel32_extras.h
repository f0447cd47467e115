// kernel32 beyond the OpenGL driver's needs, as the control-panel tab calls
// it: locales, the ANSI code page and UTF-16, the system directory and
// finding files in it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "machine/machine_config.h"
#include "win32/win32_types.h"

typedef DWORD LCID;
typedef WORD LANGID;
typedef DWORD LCTYPE;

// Further error codes of these calls.
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;

// Locales.
constexpr LCID LOCALE_NEUTRAL = 0x0000;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LANGID LANGIDFROMLCID(LCID lcid) { return static_cast<LANGID>(lcid & 0xFFFF); }

// What GetLocaleInfoA is asked for; the high bits are flags.
constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;  // the locale's own value, not the user's
constexpr LCTYPE LOCALE_USE_CP_ACP = 0x40000000;      // text in the ANSI code page
constexpr LCTYPE LOCALE_ILANGUAGE = 0x0001;
constexpr LCTYPE LOCALE_SLANGUAGE = 0x0002;
constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x0003;
constexpr LCTYPE LOCALE_SNATIVELANGNAME = 0x0004;
constexpr LCTYPE LOCALE_ICOUNTRY = 0x0005;
constexpr LCTYPE LOCALE_SCOUNTRY = 0x0006;
constexpr LCTYPE LOCALE_SABBREVCTRYNAME = 0x0007;
constexpr LCTYPE LOCALE_IDEFAULTCODEPAGE = 0x000B;
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;
constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x1002;
constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x1004;

int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);
LCID WINAPI GetSystemDefaultLCID();
LCID WINAPI GetUserDefaultLCID();
LANGID WINAPI GetSystemDefaultLangID();
LANGID WINAPI GetUserDefaultLangID();

// Code pages: the ANSI code page is 1252 (Western European), the OEM one 437.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_WINDOWS_1252 = 1252;
constexpr DWORD MB_PRECOMPOSED = 0x01;
constexpr DWORD MB_COMPOSITE = 0x02;
constexpr DWORD MB_USEGLYPHCHARS = 0x04;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
constexpr DWORD WC_DISCARDNS = 0x0010;
constexpr DWORD WC_SEPCHARS = 0x0020;
constexpr DWORD WC_DEFAULTCHAR = 0x0040;
constexpr DWORD WC_COMPOSITECHECK = 0x0200;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x0400;
UINT WINAPI GetACP();
UINT WINAPI GetOEMCP();
// Sizes count characters (UTF-16 units) and bytes. A length of -1 takes the
// text up to and including its NUL; a zero output size asks for the size
// needed; a too small output fails with ERROR_INSUFFICIENT_BUFFER.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);

// Files of the system directory.
constexpr int MAX_PATH = 260;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;
#if defined(__i386__)
static_assert(sizeof(WIN32_FIND_DATAA) == 320);
#endif

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
// The last path component may hold the wildcards * and ?; names compare
// without case.
HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
BOOL WINAPI FindClose(HANDLE hFindFile);

namespace sim {

// One UTF-16 character in the ANSI code page; -1 when it has none. No machine
// state: formatters may use it anywhere.
int UnicodeToAnsi(WCHAR w);

// Locale knobs at run time (the machine starts from its config).
void SetSystemLocale(LCID lcid);
void SetUserLocale(LCID lcid);

// The system directory's files, filled from the config and by tests.
struct SystemFile {
  std::string name;
  uint32_t size = 0;
  std::optional<FileVersionConfig> version;
};
void AddSystemFile(const std::string& name, uint32_t size = 0, std::optional<FileVersionConfig> version = std::nullopt);
bool RemoveSystemFile(const std::string& name);
std::string SystemDirectory();
// A file by its full path, or by bare name in the system directory.
std::optional<SystemFile> FindSystemFile(const std::string& path);
bool SystemFileExists(const std::string& path);

}  // namespace sim
