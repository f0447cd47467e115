// Property sheets of comctl32: pages described by PROPSHEETPAGEA, sheets by
// PROPSHEETHEADERA, the notifications a page hears through WM_NOTIFY and the
// messages a page sends its sheet.
#pragma once
#include <string>
#include <vector>

#include "user32/dialog_resources.h"
#include "user32/dialog_windows.h"

struct _PSP;
typedef _PSP* HPROPSHEETPAGE;
struct _PROPSHEETPAGEA;
typedef UINT(CALLBACK* LPFNPSPCALLBACKA)(HWND hwnd, UINT uMsg, _PROPSHEETPAGEA* ppsp);
typedef int(CALLBACK* PFNPROPSHEETCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam);

// Page flags.
constexpr DWORD PSP_DEFAULT = 0x0000;
constexpr DWORD PSP_DLGINDIRECT = 0x0001;  // pResource holds the template itself
constexpr DWORD PSP_USEHICON = 0x0002;
constexpr DWORD PSP_USEICONID = 0x0004;
constexpr DWORD PSP_USETITLE = 0x0008;  // pszTitle, not the template's caption
constexpr DWORD PSP_RTLREADING = 0x0010;
constexpr DWORD PSP_HASHELP = 0x0020;       // the sheet's Help button works on this page
constexpr DWORD PSP_USEREFPARENT = 0x0040;  // *pcRefParent counts the page's life
constexpr DWORD PSP_USECALLBACK = 0x0080;   // pfnCallback hears PSPCB_CREATE and PSPCB_RELEASE
constexpr UINT PSPCB_RELEASE = 1;
constexpr UINT PSPCB_CREATE = 2;

typedef struct _PROPSHEETPAGEA {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  union {
    LPCSTR pszTemplate;
    LPCDLGTEMPLATEA pResource;
  };
  union {
    HICON hIcon;
    LPCSTR pszIcon;
  };
  LPCSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKA pfnCallback;
  UINT* pcRefParent;
} PROPSHEETPAGEA, *LPPROPSHEETPAGEA;
typedef const PROPSHEETPAGEA* LPCPROPSHEETPAGEA;
// The classic page description: the size every caller gives at least.
constexpr DWORD PROPSHEETPAGEA_V1_SIZE = sizeof(PROPSHEETPAGEA);
#if defined(__i386__)
static_assert(sizeof(PROPSHEETPAGEA) == 40);
#endif

// Sheet flags.
constexpr DWORD PSH_DEFAULT = 0x0000;
constexpr DWORD PSH_PROPTITLE = 0x0001;
constexpr DWORD PSH_USEHICON = 0x0002;
constexpr DWORD PSH_USEICONID = 0x0004;
constexpr DWORD PSH_PROPSHEETPAGE = 0x0008;  // ppsp: descriptions, not page handles
constexpr DWORD PSH_WIZARD = 0x0020;
constexpr DWORD PSH_USEPSTARTPAGE = 0x0040;  // pStartPage names the first page by title
constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
constexpr DWORD PSH_USECALLBACK = 0x0100;
constexpr DWORD PSH_HASHELP = 0x0200;
constexpr DWORD PSH_MODELESS = 0x0400;  // answers the sheet's window at once
constexpr UINT PSCB_INITIALIZED = 1;
constexpr UINT PSCB_PRECREATE = 2;
constexpr UINT MAXPROPPAGES = 100;

typedef struct _PROPSHEETHEADERA {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  union {
    HICON hIcon;
    LPCSTR pszIcon;
  };
  LPCSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCSTR pStartPage;
  };
  union {
    LPCPROPSHEETPAGEA ppsp;
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
} PROPSHEETHEADERA, *LPPROPSHEETHEADERA;
typedef const PROPSHEETHEADERA* LPCPROPSHEETHEADERA;
constexpr DWORD PROPSHEETHEADERA_V1_SIZE = sizeof(PROPSHEETHEADERA);
#if defined(__i386__)
static_assert(sizeof(PROPSHEETHEADERA) == 40);
#endif

// Notifications a page hears (WM_NOTIFY, the header's code).
constexpr UINT PSN_FIRST = 0u - 200u;
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;   // the page comes to the front
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;  // it is left; a TRUE result keeps it
constexpr UINT PSN_APPLY = PSN_FIRST - 2;       // OK or Apply: store the page's changes
constexpr UINT PSN_RESET = PSN_FIRST - 3;       // Cancel
constexpr UINT PSN_HELP = PSN_FIRST - 5;        // the Help button
constexpr UINT PSN_WIZBACK = PSN_FIRST - 6;
constexpr UINT PSN_WIZNEXT = PSN_FIRST - 7;
constexpr UINT PSN_WIZFINISH = PSN_FIRST - 8;
constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;
// Answers to PSN_APPLY (in DWLP_MSGRESULT).
constexpr LONG PSNRET_NOERROR = 0;
constexpr LONG PSNRET_INVALID = 1;               // refused: the sheet shows this page
constexpr LONG PSNRET_INVALID_NOCHANGEPAGE = 2;  // refused: the sheet stays where it is

typedef struct _PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;  // PSN_APPLY: TRUE for OK, FALSE for Apply
} PSHNOTIFY, *LPPSHNOTIFY;
#if defined(__i386__)
static_assert(sizeof(PSHNOTIFY) == 16);
#endif

// Messages a page sends to its sheet.
constexpr UINT PSM_SETCURSEL = WM_USER + 101;
constexpr UINT PSM_REMOVEPAGE = WM_USER + 102;
constexpr UINT PSM_ADDPAGE = WM_USER + 103;
constexpr UINT PSM_CHANGED = WM_USER + 104;         // the page holds changes: Apply is enabled
constexpr UINT PSM_RESTARTWINDOWS = WM_USER + 105;  // the sheet answers ID_PSRESTARTWINDOWS
constexpr UINT PSM_REBOOTSYSTEM = WM_USER + 106;    // the sheet answers ID_PSREBOOTSYSTEM
constexpr UINT PSM_CANCELTOCLOSE = WM_USER + 107;   // changes cannot be undone: Cancel off, OK reads Close
constexpr UINT PSM_QUERYSIBLINGS = WM_USER + 108;
constexpr UINT PSM_UNCHANGED = WM_USER + 109;
constexpr UINT PSM_APPLY = WM_USER + 110;
constexpr UINT PSM_SETTITLEA = WM_USER + 111;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_OK = 3;
constexpr int PSBTN_APPLYNOW = 4;
constexpr int PSBTN_CANCEL = 5;
constexpr int PSBTN_HELP = 6;

// What a modal sheet answers beyond 1 (changes were stored) and 0 (none).
constexpr INT_PTR ID_PSRESTARTWINDOWS = 0x2;
constexpr INT_PTR ID_PSREBOOTSYSTEM = ID_PSRESTARTWINDOWS | 0x1;

HPROPSHEETPAGE WINAPI CreatePropertySheetPageA(LPCPROPSHEETPAGEA constPropSheetPagePointer);
BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage);
INT_PTR WINAPI PropertySheetA(LPCPROPSHEETHEADERA lppsph);

namespace sim {

// A sheet as a person sees it, for the control panel stand-in and its
// picture of a page.
struct SheetPage {
  HPROPSHEETPAGE page;
  HWND window;  // null until the page was first shown
  std::string title;
  bool changed;
  bool failed;  // its dialog could not be made
};

struct SheetState {
  HWND frame = nullptr;
  std::string caption;
  std::vector<SheetPage> pages;
  int current = -1;
  bool hasApply = true;
  bool applyEnabled = false;
  bool cancelToClose = false;
  bool restartWindows = false;
  bool rebootSystem = false;
  bool applied = false;  // an apply went through
  bool closed = false;
  bool modal = false;
  int16_t cx = 0, cy = 0;  // the largest page, in dialog units

  bool helpEnabled() const;
  INT_PTR result() const;
};

// Null for a window that is no property sheet.
SheetState* FindSheet(HWND frame);
// The sheet's buttons and tabs as a person presses them; false when the
// button is not there or not enabled, or the sheet refused.
bool PressSheetButton(HWND frame, int button);
bool SelectSheetPage(HWND frame, int index);
// The answer of a sheet that has closed (what PropertySheetA answers for a
// modal one): false while it is open or for a window that was no sheet.
bool ClosedSheetResult(HWND frame, INT_PTR* result);
// Every page handle that lives (made and not yet destroyed).
size_t LivePropertySheetPages();

}  // namespace sim
