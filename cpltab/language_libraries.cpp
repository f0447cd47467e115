// The module's entry point, the language library chosen by the system's
// language, the help file and the help requests of the pages.
#include <cstdio>
#include <cstring>

#include "cpltab/help_tables.h"
#include "cpltab/settings_store.h"
#include "cpltab/tab_module.h"
#include "kernel32/kernel32.h"
#include "kernel32/kernel32_extras.h"
#include "user32/dialog_help.h"
#include "user32/dialog_resources.h"

namespace zelvactab {

// Chooses the language-dependent parts of the tab and answers its help requests. At process attach
// the system language picks a library for dialogs and strings, with the tab's own module as the
// fallback; process detach frees that library. The help file is chosen separately by
// SelectHelpFile and kept in one shared buffer, which the WinHelpA calls read. Pages reach those
// calls through PageCommonMessage, or through HelpKeyword for the sheet's Help button.
const DWORD kInformationHelpIds[] = {1045, 85, 1049, 84, 1046, 50, 1055, 50, 1036, 0, 1101, 0, 0, 0};
// The application buttons share topic 11; only 1088 has its own, 12. The pair 1056, 0 does not end
// the table, because the end is marked by a zero control id.
const DWORD kApplicationsHelpIds[] = {1088, 12,   1072, 11,   1073, 11,   1060, 11,   1058, 11,   1075, 11,   1059,
                                      11,   1081, 11,   1076, 11,   1074, 11,   1071, 11,   1057, 11,   1091, 11,
                                      1090, 11,   1100, 11,   1102, 11,   1061, 11,   1056, 0,    0,    0};
const DWORD kSystemSettingsHelpIds[] = {1052, 99,  1053, 100, 1054, 93,  1013, 101, 1016, 105, 1017, 106, 1043, 102,
                                        1018, 103, 1079, 98,  1036, 94,  1037, 104, 1038, 96,  1040, 109, 1039, 108,
                                        1097, 120, 1099, 121, 1098, 122, 1089, 97,  1048, 123, 0,    0};
const DWORD kMonitorSettingsHelpIds[] = {1092, 110, 0xFFFFFFFF, 110, 1095, 111, 1096, 112, 1093, 112, 0, 0};

namespace {

struct LanguageSuffix {
  const char* language;
  const char* suffix;
  size_t compared;  // 0: the whole name
};
// "English" must match in full, while the other rows compare only a prefix, so a name that merely
// starts with "French" takes FR.dll. Each nonzero count is the length of the name beside it and
// must follow a change of that name.
constexpr LanguageSuffix kLibrarySuffixes[] = {
    {"English", "EN.dll", 0}, {"Dutch", "DU.dll", 5},    {"French", "FR.dll", 6}, {"German", "GE.dll", 6},
    {"Chinese", "CH.dll", 7}, {"Japanese", "JA.dll", 8}, {"Korean", "KO.dll", 6}, {"Spanish", "SP.dll", 7},
};

struct LanguageHelp {
  const char* language;
  const char* file;
};
constexpr LanguageHelp kHelpFiles[] = {
    {"Dutch", "cwlangdu.hlp"},   {"French", "cwlangfr.hlp"},   {"Spanish", "cwlangsp.hlp"}, {"German", "cwlangge.hlp"},
    {"Chinese", "cwlangch.hlp"}, {"Japanese", "cwlangja.hlp"}, {"Korean", "cwlangko.hlp"},
};
constexpr const char* kDefaultHelpFile = "zelvactab.hlp";
constexpr const char* kOem4HelpFile = "MirethPan.hlp";
constexpr uint32_t kOemMireth = 4;

// Starts with the default name, so help requests made before SelectHelpFile has run still have a
// file.
char helpFile[260] = "zelvactab.hlp";

void SetHelpFile(const char* name) { std::snprintf(helpFile, sizeof helpFile, "%s", name); }

void SystemLanguage(char* buffer, int size) {
  // A failed query gives an empty name, which matches no row in either table.
  if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, buffer, size) <= 0) buffer[0] = 0;
  buffer[size - 1] = 0;
}

}  // namespace

const char* HelpFile() { return helpFile; }

// The size is that of the whole buffer, not the space left. The loop does not stop at a match, so
// no two rows may match the same language, or both suffixes would be appended. Without a match the
// name stays as it was.
void AppendLanguageSuffix(char* libraryName, size_t size, const char* language) {
  for (const auto& row : kLibrarySuffixes) {
    bool match = row.compared == 0 ? std::strcmp(language, row.language) == 0
                                   : std::strncmp(language, row.language, row.compared) == 0;
    if (match) std::strncat(libraryName, row.suffix, size - std::strlen(libraryName) - 1);
  }
}

int FileExists(const char* path) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA(path, &found);
  if (h == INVALID_HANDLE_VALUE) return 0;
  FindClose(h);
  return 1;
}

void SelectHelpFile() {
  // Starts again from the default, so a repeated call does not keep an earlier choice.
  SetHelpFile(kDefaultHelpFile);
  char language[260];
  SystemLanguage(language, sizeof language);
  if (std::strcmp(language, "English") != 0) {
    for (const auto& row : kHelpFiles) {
      if (std::strncmp(language, row.language, std::strlen(row.language)) != 0) continue;
      SetHelpFile(row.file);
      char directory[260] = {};
      GetSystemDirectoryA(directory, sizeof directory);
      directory[sizeof directory - 1] = 0;
      char path[600];
      std::snprintf(path, sizeof path, "%s\\%s", directory, row.file);
      // The language's file is kept only if it exists in the system directory.
      if (!FileExists(path)) SetHelpFile(kDefaultHelpFile);
      break;
    }
  }
  // Comes last because this OEM's file overrides any choice made by language.
  if (ReadOemId() == kOemMireth) SetHelpFile(kOem4HelpFile);
}

void HelpOnControl(const HELPINFO* info, const DWORD* table) {
  WinHelpA(static_cast<HWND>(info->hItemHandle), helpFile, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(table));
}

void HelpContextMenu(HWND window, const DWORD* table) {
  WinHelpA(window, helpFile, HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(table));
}

void HelpKeyword(HWND page, UINT keywordString) {
  char keyword[100] = {};
  // Loaded from the resource module, so the keyword is in the same language as the pages.
  LoadStringA(Module().resourceModule, keywordString, keyword, sizeof keyword);
  WinHelpA(page, helpFile, HELP_KEY, reinterpret_cast<ULONG_PTR>(keyword));
}

// The two help messages carry their target differently: WM_HELP has a HELPINFO pointer in lParam,
// WM_CONTEXTMENU the window handle in wParam.
INT_PTR PageCommonMessage(UINT message, WPARAM wParam, LPARAM lParam, const DWORD* helpIds) {
  switch (message) {
    case WM_HELP: HelpOnControl(reinterpret_cast<const HELPINFO*>(lParam), helpIds); return TRUE;
    case WM_CONTEXTMENU: HelpContextMenu(reinterpret_cast<HWND>(wParam), helpIds); return TRUE;
    case WM_DESTROY: return TRUE;
    default: return FALSE;
  }
}

// Process attach: pick the resource module by the system's language.
void AttachTab(HINSTANCE self) {
  Module().ownModule = self;
  // DllMain acts only on process attach and detach, so the thread notifications are not needed.
  DisableThreadLibraryCalls(self);
  char language[20];
  SystemLanguage(language, sizeof language);
  char library[20] = "CWLang";
  // For French this gives "CWLangFR.dll", 12 characters, which fits the 20-byte buffer.
  AppendLanguageSuffix(library, sizeof library, language);
  HMODULE loaded = LoadLibraryA(library);
  // Never null after attach, so the pages can load strings and dialogs without a check.
  Module().resourceModule = loaded ? loaded : self;
  ClearStereoDefaultResolution();
}

void DetachTab() {
  // The tab's own module was not loaded by AttachTab, so it must not be freed here.
  if (Module().resourceModule && Module().resourceModule != Module().ownModule) FreeLibrary(Module().resourceModule);
  Module().resourceModule = nullptr;
}

}  // namespace zelvactab

// Answers TRUE even when no language library was found, since the tab then runs on its own
// resources.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) zelvactab::AttachTab(module);
  if (reason == DLL_PROCESS_DETACH) zelvactab::DetachTab();
  return TRUE;
}
