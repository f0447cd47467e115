// WinHelpA: every help request recorded with what the person would see.
#include "user32/dialog_help.h"
#include "kernel32/kernel32_extras.h"
#include "machine/machine.h"

namespace sim {

struct WinHelpRequests {
  explicit WinHelpRequests(Machine&) {}
  std::vector<WinHelpRecord> log;
};

const std::vector<WinHelpRecord>& WinHelpLog() { return Machine::current().part<WinHelpRequests>().log; }
void ClearWinHelpLog() { Machine::current().part<WinHelpRequests>().log.clear(); }

}  // namespace sim

BOOL WINAPI WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
  if (sim::callFails("WinHelpA")) return FALSE;
  sim::WinHelpRecord rec{hWndMain, lpszHelp ? lpszHelp : "", uCommand, dwData, "", 0, false, 0, false};
  if (!rec.file.empty()) rec.fileFound = sim::SystemFileExists(rec.file);
  switch (uCommand) {
    case HELP_WM_HELP:
    case HELP_CONTEXTMENU: {
      // The table is pairs of (control id, context id) up to a pair of zeros;
      // a control without an id of its own is listed as 0xFFFFFFFF.
      rec.controlId = GetDlgCtrlID(hWndMain);
      const DWORD* pairs = reinterpret_cast<const DWORD*>(dwData);
      for (; pairs && (pairs[0] || pairs[1]); pairs += 2)
        if (pairs[0] == static_cast<DWORD>(rec.controlId)) {
          rec.contextFound = true;
          rec.contextId = pairs[1];
          break;
        }
      break;
    }
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
      rec.contextFound = true;
      rec.contextId = static_cast<DWORD>(dwData);
      break;
    case HELP_KEY:
    case HELP_PARTIALKEY:
    case HELP_COMMAND:
      if (dwData) rec.key = reinterpret_cast<LPCSTR>(dwData);
      break;
    default: break;
  }
  sim::Machine::current().part<sim::WinHelpRequests>().log.push_back(rec);
  return TRUE;
}
