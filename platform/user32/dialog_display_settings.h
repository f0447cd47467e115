// Display settings: the display driver's mode list (EnumDisplaySettingsA), the
// mode the desktop runs in and the one stored in the registry, and mode
// changes (ChangeDisplaySettingsA). A test may script the answers of the next
// changes; every change asked for is recorded.
#pragma once
#include <vector>

#include "machine/machine.h"
#include "win32/win32_types.h"

constexpr int CCHDEVICENAME = 32;
constexpr int CCHFORMNAME = 32;

typedef struct _devicemodeA {
  BYTE dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  short dmPaperLength;
  short dmPaperWidth;
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  BYTE dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
} DEVMODEA, *LPDEVMODEA;
#if defined(__i386__)
static_assert(sizeof(DEVMODEA) == 156);
#endif
// The display fields end at dmDisplayFrequency: the smallest dmSize a caller
// may give.
constexpr WORD DEVMODEA_DISPLAY_SIZE = 124;
constexpr WORD DM_SPECVERSION = 0x0400;

// dmFields: which fields the record carries.
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFLAGS = 0x00200000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;

// EnumDisplaySettingsA's mode numbers beyond the list.
constexpr DWORD ENUM_CURRENT_SETTINGS = static_cast<DWORD>(-1);
constexpr DWORD ENUM_REGISTRY_SETTINGS = static_cast<DWORD>(-2);

// ChangeDisplaySettingsA.
constexpr DWORD CDS_UPDATEREGISTRY = 0x00000001;
constexpr DWORD CDS_TEST = 0x00000002;
constexpr DWORD CDS_FULLSCREEN = 0x00000004;
constexpr DWORD CDS_GLOBAL = 0x00000008;
constexpr DWORD CDS_SET_PRIMARY = 0x00000010;
constexpr DWORD CDS_NORESET = 0x10000000;
constexpr DWORD CDS_RESET = 0x40000000;
constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_RESTART = 1;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;
constexpr LONG DISP_CHANGE_NOTUPDATED = -3;
constexpr LONG DISP_CHANGE_BADFLAGS = -4;
constexpr LONG DISP_CHANGE_BADPARAM = -5;

// The display device's name; a null device name means it too.
constexpr const char* DISPLAY_DEVICE_NAME = "\\\\.\\Display0";

BOOL WINAPI EnumDisplaySettingsA(LPCSTR lpszDeviceName, DWORD iModeNum, LPDEVMODEA lpDevMode);
LONG WINAPI ChangeDisplaySettingsA(LPDEVMODEA lpDevMode, DWORD dwFlags);

namespace sim {

struct DisplayChangeRecord {
  bool reset;  // a null mode: back to the registry's mode
  DWORD fields;
  DisplayModeConfig mode;  // the fields asked for, the others from the current mode
  DWORD flags;
  LONG answer;
  bool scripted;
};

class DisplaySettings {
 public:
  explicit DisplaySettings(Machine& m);
  std::vector<DisplayModeConfig> modes;
  DisplayModeConfig current;
  DisplayModeConfig registry;
  bool depthChangeNeedsRestart;
  std::vector<LONG> scriptedAnswers;  // answers of the next changes, first first
  std::vector<DisplayChangeRecord> changes;
};

DisplaySettings& Display();
// The next ChangeDisplaySettingsA answers `answer` whatever the mode; a
// scripted DISP_CHANGE_SUCCESSFUL still changes the mode as asked.
void ScriptDisplayChange(LONG answer);

}  // namespace sim
