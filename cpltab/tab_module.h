// The tab's module state, one copy per process, and its exports.
#pragma once
#include <cstdint>

#include "com/com_types.h"
#include "user32/dialog_resources.h"

namespace zelvactab {

// {3E91A4C2-5D07-4B8F-9C36-A2F0D8B1E475}
inline constexpr CLSID CLSID_ZelvaTab = {0x3E91A4C2, 0x5D07, 0x4B8F, {0x9C, 0x36, 0xA2, 0xF0, 0xD8, 0xB1, 0xE4, 0x75}};

// The miniport's service name; the OpenGL driver names it registers begin
// with it, besides "razazevor" (the driver for processors without SSE).
inline constexpr const char* kServiceName = "zelvac";
inline constexpr const char* kNoSseDriverName = "razazevor";
// The page's title: a fixed text of the tab, not taken from the resources.
inline constexpr const char* kPageTitle = "Tarrant TK";

// The display driver's escape that names the registered OpenGL driver.
constexpr int OPENGL_GETINFO = 4353;
struct OpenGLDriverInfo {
  uint32_t version;        // not read
  uint32_t driverVersion;  // not read
  WCHAR driverName[262];   // UTF-16, NUL-terminated
};
static_assert(sizeof(OpenGLDriverInfo) == 532);

struct ModuleState {
  uint32_t objectCount = 0;  // live PropSheetExt objects
  int32_t lockCount = 0;     // server locks
  HINSTANCE ownModule = nullptr;
  HINSTANCE resourceModule = nullptr;
  // A button of the Information page changed a setting; never cleared while
  // the tab stays loaded.
  uint32_t restartPending = 0;
};
ModuleState& Module();

// The entry point's work: process attach picks the resource module (the
// language library of the system's language, or the tab's own); detach frees it.
void AttachTab(HINSTANCE self);
void DetachTab();

// 1 when the display's OpenGL driver is this board's, else 0.
int IsOurDisplayDriver();

// The Information page's dialog procedure.
INT_PTR CALLBACK InformationPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Builds and shows the page's value text.
void FillInformationText(HWND window);

// Dialog and string numbers of the resources.
constexpr WORD IDD_INFORMATION = 119;
constexpr WORD IDD_SYSTEM_SETTINGS = 120;
constexpr WORD IDD_APPLICATIONS = 107;
constexpr WORD IDD_MONITOR_SETTINGS = 121;
constexpr UINT IDS_CAPTION = 2;          // "Tarrant TK"
constexpr UINT IDS_RESTORE_FACTORY = 3;  // "Are you sure you want to restore factory settings?"
constexpr UINT IDS_SYSTEM_SETTINGS = 4;
constexpr UINT IDS_APPLICATIONS = 5;
constexpr UINT IDS_NOT_AVAILABLE = 7;  // "not available\n"
constexpr UINT IDS_HELP_INFORMATION = 8;
constexpr UINT IDS_MONITOR_SETTINGS = 11;

// Information page controls.
constexpr int IDC_INFO_BITMAP_TOP = 1036;
constexpr int IDC_INFO_BITMAP_SIDE = 1101;
constexpr int IDC_INFO_LABELS = 1055;
constexpr int IDC_INFO_VALUES = 1046;
constexpr int IDC_FACTORY_SETTINGS = 1049;
constexpr int IDC_CONFIGURE = 1045;

}  // namespace zelvactab

extern "C" {
// The tab's own resources (strings, dialogs, bitmaps).
extern const ResourceModule ZelvaModuleResources;
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
HRESULT STDAPICALLTYPE DllCanUnloadNow();
}
