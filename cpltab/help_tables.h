// Help: the help file chosen by the system language, the help-id tables of
// the pages and the three kinds of help request a page answers.
#pragma once
#include <cstdint>

#include "user32/dialog_windows.h"
#include "win32/win32_types.h"

namespace zelvactab {

// (control id, help context id) pairs ending with two zeros.
extern const DWORD kInformationHelpIds[];
extern const DWORD kApplicationsHelpIds[];
extern const DWORD kSystemSettingsHelpIds[];
extern const DWORD kMonitorSettingsHelpIds[];

constexpr UINT IDS_HELP_APPLICATIONS = 9;
constexpr UINT IDS_HELP_SYSTEM_SETTINGS = 10;
constexpr UINT IDS_HELP_MONITOR_SETTINGS = 12;

const char* HelpFile();
void SelectHelpFile();
int FileExists(const char* path);
// "CWLang" and the suffix of the language.
void AppendLanguageSuffix(char* libraryName, size_t size, const char* language);

// A page procedure's help: WM_HELP, WM_CONTEXTMENU, or PSN_HELP with the
// page's keyword string.
void HelpOnControl(const HELPINFO* info, const DWORD* table);
void HelpContextMenu(HWND window, const DWORD* table);
void HelpKeyword(HWND page, UINT keywordString);
// What every page answers alike: WM_HELP and WM_CONTEXTMENU with the page's
// help-id table, and WM_DESTROY; FALSE for any other message.
INT_PTR PageCommonMessage(UINT message, WPARAM wParam, LPARAM lParam, const DWORD* helpIds);

}  // namespace zelvactab
