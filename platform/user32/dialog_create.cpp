// Dialogs: creation from templates, the dialog window procedure, modal runs,
// and the calls that reach a dialog's controls by id.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "machine/machine.h"
#include "user32/dialog_window_manager.h"

using sim::Window;
using sim::WindowClass;
using sim::Windows;

// Builds dialog windows and their controls from templates, supplies their default procedure, and
// reaches controls by id. The creating calls all go through CreateDialogFromTemplate, which
// registers the dialog, then its controls, and sends WM_INITDIALOG last, so the dialog procedure
// finds its controls in place. For a modal run, EndDialog only marks and hides the window;
// DialogBoxIndirectParamA then reads the result and destroys it. State lives in the records behind
// Windows(), and since a sent message may destroy a window, a record is looked up again by handle
// before further use.
static WindowClass classOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::StaticText:
    case ControlKind::StaticBitmap:
    case ControlKind::StaticIcon: return WindowClass::Static;
    case ControlKind::ComboDropDownList: return WindowClass::ComboBox;
    case ControlKind::ListBox: return WindowClass::ListBox;
    case ControlKind::Edit: return WindowClass::Edit;
    default: return WindowClass::Button;
  }
}

// classOf yields only the five classes listed here, so a control never reaches the default.
static WNDPROC procOf(WindowClass cls) {
  switch (cls) {
    case WindowClass::Button: return sim::ButtonWndProc;
    case WindowClass::Static: return sim::StaticWndProc;
    case WindowClass::ComboBox: return sim::ComboBoxWndProc;
    case WindowClass::ListBox: return sim::ListBoxWndProc;
    case WindowClass::Edit: return sim::EditWndProc;
    default: return DefDlgProcA;
  }
}

// An instance without resources gives null, which the creating calls turn into their failure
// answer.
static const DialogTemplate* findTemplate(HINSTANCE instance, LPCSTR name) {
  const ResourceModule* module = sim::ModuleResources(instance);
  return module ? module->findDialog(name) : nullptr;
}

HWND sim::CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate* tmpl, HWND parent, DLGPROC proc,
                                   LPARAM initParam, bool asChild) {
  if (!tmpl || callFails("CreateDialog")) return nullptr;
  // A child dialog needs a live parent, while a popup may have none.
  if (asChild && !Windows().find(parent)) return nullptr;
  auto dlg = std::make_unique<Window>();
  dlg->cls = WindowClass::Dialog;
  // The dialog stays hidden while its controls are made and WM_INITDIALOG runs; the callers show
  // it afterwards.
  dlg->style = tmpl->style & ~WS_VISIBLE;
  if (asChild) {
    // A window is either a child or a popup, so the template's WS_POPUP must go when WS_CHILD is
    // set.
    dlg->style = (dlg->style & ~WS_POPUP) | WS_CHILD;
    dlg->parent = parent;
  } else {
    dlg->style &= ~WS_CHILD;
    // The owner is a top-level window: if the caller passes a control, its root ancestor becomes
    // the owner.
    dlg->owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  }
  dlg->text = tmpl->caption ? tmpl->caption : "";
  dlg->instance = instance;
  dlg->wndProc = DefDlgProcA;
  dlg->dlgProc = proc;
  dlg->cx = tmpl->cx;
  dlg->cy = tmpl->cy;
  dlg->dialogTemplate = tmpl;
  // The record now belongs to the window table and dlg is empty, so only the handle is used from
  // here on.
  HWND hwnd = Windows().add(std::move(dlg));

  HWND focus = nullptr;
  for (size_t i = 0; i < tmpl->controlCount; ++i) {
    const DialogControl& c = tmpl->controls[i];
    auto ctl = std::make_unique<Window>();
    ctl->cls = classOf(c.kind);
    // notStyle is applied last, so a template can take away any bit, even the WS_VISIBLE that
    // controls get by default.
    ctl->style = (ControlKindStyle(c.kind) | WS_CHILD | WS_VISIBLE | c.style) & ~c.notStyle;
    ctl->parent = hwnd;
    ctl->id = c.id;
    ctl->text = (c.text && ctl->cls != WindowClass::ComboBox && ctl->cls != WindowClass::ListBox) ? c.text : "";
    ctl->instance = instance;
    ctl->wndProc = procOf(ctl->cls);
    ctl->x = c.x;
    ctl->y = c.y;
    ctl->cx = c.cx;
    ctl->cy = c.cy;
    if (c.kind == ControlKind::StaticBitmap) {
      ctl->imageType = IMAGE_BITMAP;
      ctl->image = LoadBitmapA(instance, MAKEINTRESOURCEA(c.imageId));
      // This must follow the size and image assignments above, since it works on the finished
      // record.
      FitStaticToImage(*ctl);
    } else if (c.kind == ControlKind::StaticIcon) {
      ctl->imageType = IMAGE_ICON;
      ctl->image = LoadIconA(instance, MAKEINTRESOURCEA(c.imageId));
    }
    // Worked out before the move below, which empties ctl. A disabled control cannot take the
    // first focus.
    bool tabStop = (ctl->style & WS_TABSTOP) && !(ctl->style & WS_DISABLED);
    HWND h = Windows().add(std::move(ctl));
    // Template order decides: the first enabled tab stop is kept and later ones are passed over.
    if (!focus && tabStop) focus = h;
  }
  SendMessageA(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), initParam);
  if (!Windows().find(hwnd)) return nullptr;  // the dialog ended itself while starting
  return hwnd;
}

LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Windows().find(hDlg);
  if (!w) return 0;
  INT_PTR handled = FALSE;
  if (w->dlgProc) {
    // Cleared before each call, so a procedure that sets no result answers 0 and not the value
    // left by an earlier message.
    w->msgResult = 0;
    handled = w->dlgProc(hDlg, Msg, wParam, lParam);
    // The procedure may have destroyed the dialog, which would leave w dangling; its own return
    // value is then the answer.
    if (!(w = Windows().find(hDlg))) return handled;
  }
  if (handled) {
    // These messages answer with the procedure's own value; every other one
    // with the result the procedure left in DWLP_MSGRESULT.
    if (Msg == WM_INITDIALOG) return handled;
    return w->msgResult;
  }
  switch (Msg) {
    case WM_INITDIALOG: return FALSE;
    case WM_CLOSE:
      // Closing a dialog is its Cancel button.
      SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
      return 0;
    case WM_NOTIFY:
    case WM_COMMAND: return 0;
    default: return DefWindowProcA(hDlg, Msg, wParam, lParam);
  }
}

HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  // The template's own WS_CHILD bit decides between child and popup, not whether a parent was
  // given.
  bool asChild = lpTemplate && (lpTemplate->style & WS_CHILD);
  HWND hwnd = sim::CreateDialogFromTemplate(hInstance, lpTemplate, hWndParent, lpDialogFunc, dwInitParam, asChild);
  if (hwnd && lpTemplate && (lpTemplate->style & WS_VISIBLE)) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  return CreateDialogIndirectParamA(hInstance, findTemplate(hInstance, lpTemplateName), hWndParent, lpDialogFunc,
                                    dwInitParam);
}

INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  if (!hDialogTemplate) return -1;
  // EndDialog may already be called in WM_INITDIALOG: the run then ends at once.
  HWND hwnd = sim::CreateDialogFromTemplate(hInstance, hDialogTemplate, hWndParent, lpDialogFunc, dwInitParam, false);
  // Also reached when the dialog was destroyed during WM_INITDIALOG, so -1 covers that as well as
  // a failed creation.
  if (!hwnd) return -1;
  Window* w = Windows().find(hwnd);
  w->modal = true;
  HWND owner = w->owner;
  // The ended mark may already be set by WM_INITDIALOG; the window is then never shown and the
  // stored result is returned.
  if (!w->ended) {
    ShowWindow(hwnd, SW_SHOW);
    // The callback captures the handle, not the record, and looks it up twice because the Cancel
    // command may destroy the dialog. An ended dialog is left alone, so its result is not
    // overwritten.
    sim::RunModal(hwnd, owner, [hwnd] {
      Window* d = Windows().find(hwnd);
      if (d && !d->ended)
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
      // A dialog that will not close for Cancel is closed for the person.
      if ((d = Windows().find(hwnd)) && !d->ended) {
        d->ended = true;
        d->endResult = IDCANCEL;
      }
    });
  }
  // The run may have destroyed the window, in which case no result is left and the answer is -1.
  // The result must be read before DestroyWindow.
  w = Windows().find(hwnd);
  INT_PTR result = w ? w->endResult : -1;
  DestroyWindow(hwnd);
  return result;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
  return DialogBoxIndirectParamA(hInstance, findTemplate(hInstance, lpTemplateName), hWndParent, lpDialogFunc,
                                 dwInitParam);
}

// Works on any dialog, but destroys nothing: the window and its result must outlive this call for
// the modal run to read them.
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  Window* w = Windows().find(hDlg);
  if (!w || w->cls != WindowClass::Dialog) return FALSE;
  w->ended = true;
  w->endResult = nResult;
  ShowWindow(hDlg, SW_HIDE);
  return TRUE;
}

// Searches direct children only, in their stored order, so with duplicate ids the first one wins.
HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  Window* w = Windows().find(hDlg);
  if (!w) return nullptr;
  for (HWND h : w->children)
    if (Window* c = Windows().find(h); c && c->id == nIDDlgItem) return h;
  return nullptr;
}

// A window without a parent answers 0, whatever its id field holds.
int WINAPI GetDlgCtrlID(HWND hWnd) {
  Window* w = Windows().find(hWnd);
  return w && w->parent ? w->id : 0;
}

// A missing control answers 0, which the caller cannot tell from a control that answered 0.
LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SendMessageA(item, Msg, wParam, lParam) : 0;
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
  HWND item = GetDlgItem(hDlg, nIDButton);
  if (!item) return FALSE;
  SendMessageA(item, BM_SETCHECK, uCheck, 0);
  return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
  return static_cast<UINT>(SendDlgItemMessageA(hDlg, nIDButton, BM_GETCHECK, 0, 0));
}

BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  Window* w = Windows().find(hDlg);
  if (!w) return FALSE;
  // A copy, because the messages sent below may change the child list during the loop. For the
  // same reason each handle is looked up again.
  std::vector<HWND> kids = w->children;
  for (HWND h : kids) {
    Window* c = Windows().find(h);
    if (!c || c->id < nIDFirstButton || c->id > nIDLastButton) continue;
    // With the range 10 to 12 and 11 chosen, 10 and 12 are cleared and 11 is checked. A choice
    // outside the range clears the whole group.
    SendMessageA(h, BM_SETCHECK, c->id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? SetWindowTextA(item, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
  if (!lpString || cchMax <= 0) return 0;
  // Emptied first, so the caller gets a valid empty string even when the control does not exist.
  lpString[0] = '\0';
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  return item ? static_cast<UINT>(GetWindowTextA(item, lpString, cchMax)) : 0;
}

// The same bits print differently by bSigned: 0xFFFFFFFF becomes "-1" or "4294967295". The longest
// text, "-2147483648", takes 12 bytes with its NUL and fits.
BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
  char text[16];
  if (bSigned)
    std::snprintf(text, sizeof text, "%d", static_cast<int>(uValue));
  else
    std::snprintf(text, sizeof text, "%u", uValue);
  return SetDlgItemTextA(hDlg, nIDDlgItem, text);
}

UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
  // Set to FALSE up front, so every early return reports failure; only a full parse sets it to
  // TRUE.
  if (lpTranslated) *lpTranslated = FALSE;
  char text[64];
  HWND item = GetDlgItem(hDlg, nIDDlgItem);
  if (!item) return 0;
  GetWindowTextA(item, text, sizeof text);
  // Blanks around the number are allowed; anything else fails.
  const char* p = text;
  while (*p == ' ') ++p;
  bool negative = false;
  // Without bSigned a minus sign is not skipped and fails the digit test below.
  if (bSigned && *p == '-') {
    negative = true;
    ++p;
  }
  if (*p < '0' || *p > '9') return 0;
  unsigned long long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + static_cast<unsigned>(*p - '0');
    // Checked after each digit, so v never grows far enough to wrap, however long the text is.
    if (v > 0xFFFFFFFFull) return 0;
  }
  while (*p == ' ') ++p;
  if (*p) return 0;
  if (bSigned) {
    // The negative range reaches one further: "-2147483648" passes, "2147483648" fails.
    if (negative ? v > 0x80000000ull : v > 0x7FFFFFFFull) return 0;
    if (lpTranslated) *lpTranslated = TRUE;
    // Negated in 64 bits, then cut to 32: "-5" returns 0xFFFFFFFB, which the caller casts back to
    // int.
    return negative ? static_cast<UINT>(-static_cast<long long>(v)) : static_cast<UINT>(v);
  }
  if (lpTranslated) *lpTranslated = TRUE;
  return static_cast<UINT>(v);
}
