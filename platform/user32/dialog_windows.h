// Windows, window and dialog procedures, messages and the dialog calls of
// user32, as a control-panel extension calls them. All of it runs on the one
// user-interface thread; messages are sent, not posted.
#pragma once
#include "user32/controls.h"
#include "win32/win32_types.h"

// Declares the numbers, record layouts and entry points through which windows and dialogs exchange
// messages. A message carries its data in two integers, so the word helpers pack and unpack ids,
// codes and coordinates, and records such as NMHDR and HELPINFO travel as a pointer in the long
// parameter. A dialog procedure receives these messages and reaches its controls by id through the
// dialog item calls. The values and sizes are a binary contract with user32, so none of them can
// be renumbered or reordered.
struct HMENU__;
typedef HMENU__* HMENU;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Unlike a WNDPROC, a dialog procedure says only whether it handled the message. The message's own
// result usually goes through DWLP_MSGRESULT.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// Word helpers.
constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
// Takes bits 16 to 31 only, so in a 64-bit build anything above bit 31 is dropped.
constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Both words are widened to DWORD before the shift, so a high word of 0x8000 or more is not
// shifted into the sign of an int. For WM_COMMAND the id goes low and the notification code high:
// id 9 with code 1 gives 0x00010009.
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
  return static_cast<WPARAM>(static_cast<DWORD>(lo) | static_cast<DWORD>(hi) << 16);
}
// Passing through LONG sign-extends the result in a 64-bit build. MAKELPARAM(0xFFFF, 0xFFFF) is
// therefore -1 in both builds, which is the position WM_CONTEXTMENU carries when the keyboard
// opened the menu.
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<LONG>(static_cast<DWORD>(lo) | static_cast<DWORD>(hi) << 16));
}
// The SHORT cast restores the sign of a coordinate. On a desktop that reaches left of the primary
// screen, x = -5 travels as 0xFFFB and would read as 65531 without it.
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp))); }

// Window messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
// The last message a window receives, which makes it the place to free per-window data or to take
// a subclass procedure off again.
constexpr UINT WM_NCDESTROY = 0x0082;
// Sent once the controls exist and before the dialog is shown; its long parameter is the
// dwInitParam given to the creating call.
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
// Numbers from here up belong to the window class, so the same number can mean different things to
// different controls.
constexpr UINT WM_USER = 0x0400;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
// This is the top bit, so a popup's style reads as a negative LONG from GetWindowLongA. Test it
// with a mask, not by comparing sizes.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
// Two bits, one of which is WS_BORDER (0x00C00000 = 0x00800000 | 0x00400000). A test for a caption
// has to compare the whole mask, since a bordered window without a caption also gives a nonzero
// AND.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_GROUP = 0x00020000;  // first control of a group
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;

// Dialog styles.
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_3DLOOK = 0x4;
constexpr DWORD DS_CONTROL = 0x400;

// Dialog answers and the standard control ids of a dialog's buttons.
constexpr int IDOK = 1;
// Esc and the close box also arrive as a WM_COMMAND with this id, even when the dialog has no such
// button.
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDHELP = 9;
constexpr int IDC_STATIC = -1;  // controls without an id of their own

// Window words (Get/SetWindowLong). The dialog words follow one another.
constexpr int GWL_WNDPROC = -4;
// Equal to GWL_WNDPROC: the index is the same, and only the width of the value differs between the
// Long and LongPtr calls. Negative indexes name the system's own window fields, while those from 0
// up are offsets into the window's extra bytes.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWL_ID = -12;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWL_USERDATA = -21;
constexpr int GWLP_USERDATA = -21;
constexpr int DWLP_MSGRESULT = 0;
// Offsets are computed from the type sizes because the slots widen with the build: 0, 4 and 8 with
// four-byte results and pointers, 0, 8 and 16 with eight-byte ones.
constexpr int DWLP_DLGPROC = DWLP_MSGRESULT + static_cast<int>(sizeof(LRESULT));
// Free for the dialog's own use, commonly a pointer to its state stored during WM_INITDIALOG.
constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC));
constexpr int DWL_MSGRESULT = DWLP_MSGRESULT;
constexpr int DWL_DLGPROC = DWLP_DLGPROC;
constexpr int DWL_USER = DWLP_USER;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;

// GetAncestor.
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;

// The header of every WM_NOTIFY.
typedef struct tagNMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  // Read this first: it tells which larger record, if any, begins with this header and may be
  // reached by casting the same pointer.
  UINT code;
} NMHDR, *LPNMHDR;
#if defined(__i386__)
static_assert(sizeof(NMHDR) == 12);
#endif

// WM_HELP's long parameter: what F1 was pressed on.
constexpr int HELPINFO_WINDOW = 0x0001;
constexpr int HELPINFO_MENUITEM = 0x0002;
typedef struct tagHELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  // A window handle or a menu handle, as iContextType says.
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
} HELPINFO, *LPHELPINFO;
#if defined(__i386__)
static_assert(sizeof(HELPINFO) == 28);
#endif

// Windows and messages.
LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// A subclass procedure passes on messages through this call with the procedure that
// SetWindowLongPtrA returned. That value may be a handle rather than a plain address, so it must
// not be called directly.
LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI IsWindow(HWND hWnd);
BOOL WINAPI DestroyWindow(HWND hWnd);
HWND WINAPI GetParent(HWND hWnd);
HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags);
BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
BOOL WINAPI IsWindowEnabled(HWND hWnd);
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
BOOL WINAPI IsWindowVisible(HWND hWnd);
BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString);
int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
// The terminating NUL is not counted, while GetWindowTextA's nMaxCount includes it, so a buffer
// needs this length plus one.
int WINAPI GetWindowTextLengthA(HWND hWnd);
LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex);
LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
// Pointers and procedures need this form in a 64-bit build, because the LONG of GetWindowLongA
// holds only 32 bits.
LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex);
LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
BOOL WINAPI SetWindowContextHelpId(HWND hWnd, DWORD dwContextHelpId);
DWORD WINAPI GetWindowContextHelpId(HWND hWnd);

// Dialogs. Templates are named by number (MAKEINTRESOURCEA) or by name; the
// indirect forms take a DialogTemplate (user32/dialog_resources.h).
struct DialogTemplate;
typedef const DialogTemplate* LPCDLGTEMPLATEA;
// Creates a modeless dialog and returns at once; it is ended with DestroyWindow, not EndDialog.
HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam);
HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Runs its own message loop and returns only when the dialog ends, answering the nResult given to
// EndDialog.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam);
INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam);
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
int WINAPI GetDlgCtrlID(HWND hWnd);
LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// A result of 0 may be a real zero or text that is not a number; only lpTranslated tells them
// apart.
UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
