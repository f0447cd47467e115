// Display settings: the mode list, the current and stored modes, and mode
// changes.
#include <strings.h>
#include <cstring>

#include "machine/machine.h"
#include "user32/dialog_display_settings.h"

namespace sim {

// Keeps a simulated display's mode list, its current mode and its stored mode, and answers queries
// and change requests from them. The constructor fills all three from the machine's configuration;
// registry copies current, so current must stay declared before it. ChangeDisplaySettingsA builds
// the wanted mode, judges it, lets a scripted answer override the verdict, and only then updates
// the state and logs the request.
DisplaySettings::DisplaySettings(Machine& m)
    : modes(m.config().displaySettings.modes),
      current{static_cast<uint32_t>(m.config().screen.width), static_cast<uint32_t>(m.config().screen.height),
              static_cast<uint32_t>(m.config().screen.colorBits), m.config().displaySettings.frequency},
      registry(current),
      depthChangeNeedsRestart(m.config().displaySettings.depthChangeNeedsRestart) {}

// The state belongs to the current machine, so switching machines switches display settings too.
DisplaySettings& Display() { return Machine::current().part<DisplaySettings>(); }
void ScriptDisplayChange(LONG answer) { Display().scriptedAnswers.push_back(answer); }

}  // namespace sim

// A null or empty name means the one display; other names are compared without regard to case.
static bool isOurDevice(LPCSTR name) { return !name || !*name || strcasecmp(name, DISPLAY_DEVICE_NAME) == 0; }

BOOL WINAPI EnumDisplaySettingsA(LPCSTR lpszDeviceName, DWORD iModeNum, LPDEVMODEA lpDevMode) {
  // The size is checked before anything is written, since the display fields must fit the caller's
  // record.
  if (!lpDevMode || !isOurDevice(lpszDeviceName) || lpDevMode->dmSize < DEVMODEA_DISPLAY_SIZE) return FALSE;
  if (sim::callFails("EnumDisplaySettingsA")) return FALSE;
  auto& d = sim::Display();
  sim::DisplayModeConfig mode;
  // The two special numbers are huge as DWORDs, so they are matched before the index test, which
  // would reject them.
  if (iModeNum == ENUM_CURRENT_SETTINGS)
    mode = d.current;
  else if (iModeNum == ENUM_REGISTRY_SETTINGS)
    mode = d.registry;
  else if (iModeNum < d.modes.size())
    mode = d.modes[iModeNum];
  else
    return FALSE;
  // The display fields only: the caller's size and driver extra stay.
  std::memset(lpDevMode->dmDeviceName, 0, sizeof lpDevMode->dmDeviceName);
  // Copies no terminator; the cleared array supplies it.
  std::memcpy(lpDevMode->dmDeviceName, "zelvac", 6);
  lpDevMode->dmSpecVersion = DM_SPECVERSION;
  lpDevMode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY;
  lpDevMode->dmBitsPerPel = mode.bitsPerPixel;
  lpDevMode->dmPelsWidth = mode.width;
  lpDevMode->dmPelsHeight = mode.height;
  lpDevMode->dmDisplayFlags = 0;
  lpDevMode->dmDisplayFrequency = mode.frequency;
  return TRUE;
}

LONG WINAPI ChangeDisplaySettingsA(LPDEVMODEA lpDevMode, DWORD dwFlags) {
  auto& d = sim::Display();
  // The record starts with the registry's mode, which is what a null lpDevMode asks for.
  sim::DisplayChangeRecord rec{lpDevMode == nullptr, 0, d.registry, dwFlags, DISP_CHANGE_SUCCESSFUL, false};
  constexpr DWORD knownFlags =
      CDS_UPDATEREGISTRY | CDS_TEST | CDS_FULLSCREEN | CDS_GLOBAL | CDS_SET_PRIMARY | CDS_NORESET | CDS_RESET;
  LONG answer;
  if (lpDevMode) {
    rec.fields = lpDevMode->dmFields;
    // Fields not flagged keep their current values: at 1024x768 with 16 bits, asking only for 32
    // bits gives 1024x768 with 32 bits.
    rec.mode = d.current;
    if (rec.fields & DM_PELSWIDTH) rec.mode.width = lpDevMode->dmPelsWidth;
    if (rec.fields & DM_PELSHEIGHT) rec.mode.height = lpDevMode->dmPelsHeight;
    if (rec.fields & DM_BITSPERPEL) rec.mode.bitsPerPixel = lpDevMode->dmBitsPerPel;
    if (rec.fields & DM_DISPLAYFREQUENCY) rec.mode.frequency = lpDevMode->dmDisplayFrequency;
  }
  if (dwFlags & ~knownFlags) {
    answer = DISP_CHANGE_BADFLAGS;
  } else if (lpDevMode && lpDevMode->dmSize < DEVMODEA_DISPLAY_SIZE) {
    answer = DISP_CHANGE_BADPARAM;
  } else {
    // Size, depth and frequency must all match one entry. A reset is held to the same test.
    bool listed = false;
    for (const auto& m : d.modes)
      listed |= m.width == rec.mode.width && m.height == rec.mode.height && m.bitsPerPixel == rec.mode.bitsPerPixel &&
                m.frequency == rec.mode.frequency;
    if (!listed)
      answer = DISP_CHANGE_BADMODE;
    else if (d.depthChangeNeedsRestart && rec.mode.bitsPerPixel != d.current.bitsPerPixel)
      answer = DISP_CHANGE_RESTART;
    else
      answer = DISP_CHANGE_SUCCESSFUL;
  }
  // A queued answer replaces the verdict, even for bad flags, and is used up by this call. While
  // one is queued, callFails is not asked.
  if (!d.scriptedAnswers.empty()) {
    answer = d.scriptedAnswers.front();
    d.scriptedAnswers.erase(d.scriptedAnswers.begin());
    rec.scripted = true;
  } else if (sim::callFails("ChangeDisplaySettingsA")) {
    answer = DISP_CHANGE_FAILED;
  }
  rec.answer = answer;
  if (!(dwFlags & CDS_TEST)) {
    // The registry keeps a mode that holds now or after the restart; the
    // screen changes at once only when no restart is needed.
    if ((dwFlags & CDS_UPDATEREGISTRY) && (answer == DISP_CHANGE_SUCCESSFUL || answer == DISP_CHANGE_RESTART))
      d.registry = rec.mode;
    if (answer == DISP_CHANGE_SUCCESSFUL) d.current = rec.mode;
  }
  // Refused requests and CDS_TEST ones are logged too.
  d.changes.push_back(rec);
  return answer;
}
