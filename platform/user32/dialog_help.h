// WinHelpA: the help system is not run; every request is recorded with what
// the person would see: the file, the command, and for the context-help
// commands the help context that the help-id table gives the control.
#pragma once
#include <string>
#include <vector>

#include "user32/dialog_windows.h"

constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_INDEX = 0x0003;
constexpr UINT HELP_CONTENTS = 0x0003;
constexpr UINT HELP_HELPONHELP = 0x0004;
constexpr UINT HELP_SETINDEX = 0x0005;
constexpr UINT HELP_CONTEXTPOPUP = 0x0008;
constexpr UINT HELP_FORCEFILE = 0x0009;
constexpr UINT HELP_CONTEXTMENU = 0x000A;
constexpr UINT HELP_FINDER = 0x000B;
constexpr UINT HELP_WM_HELP = 0x000C;
constexpr UINT HELP_SETPOPUP_POS = 0x000D;
constexpr UINT HELP_KEY = 0x0101;
constexpr UINT HELP_COMMAND = 0x0102;
constexpr UINT HELP_PARTIALKEY = 0x0105;

BOOL WINAPI WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);

namespace sim {

struct WinHelpRecord {
  HWND window;
  std::string file;
  UINT command;
  ULONG_PTR data;
  std::string key;    // HELP_KEY, HELP_PARTIALKEY, HELP_COMMAND: the text
  int controlId;      // HELP_WM_HELP, HELP_CONTEXTMENU: the control asked about
  bool contextFound;  // ... and whether the help-id table holds it
  DWORD contextId;    // the context shown (HELP_CONTEXT*: the data itself)
  bool fileFound;     // the file is in the system directory (a bare name) or at its path
};

const std::vector<WinHelpRecord>& WinHelpLog();
void ClearWinHelpLog();

}  // namespace sim
