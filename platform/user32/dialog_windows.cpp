// The window table and the window calls: messages, enabling, showing, texts
// and window words.
#include <algorithm>
#include <cstring>
#include <deque>

#include "user32/dialog_window_manager.h"

namespace sim {

// Keeps the current machine's windows in one table keyed by handle and builds the window calls on
// it. Messages run synchronously through the window's own procedure, with DefWindowProcA supplying
// the text, help and close behaviour. DestroyWindow, which WM_CLOSE also reaches, leads to
// WindowManager::destroy, which notifies a window while it is still in the table and then erases
// it. Modal runs share a queue of scripts, consumed in the order the windows open.
WindowManager& Windows() { return Machine::current().part<WindowManager>(); }

// The pointer is good only until the window is destroyed. A message can run a handler that does
// that, so look the handle up again after sending one.
Window* WindowManager::find(HWND hwnd) {
  auto it = windows_.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == windows_.end() ? nullptr : it->second.get();
}

// The parent must already be in the table, or the child is missing from its list of children.
// Handles count up by 4 from 0x00010010 and are not reused, so a stale handle does not come to
// name a newer window.
HWND WindowManager::add(std::unique_ptr<Window> window) {
  HWND hwnd = reinterpret_cast<HWND>(next_);
  next_ += 4;
  window->handle = hwnd;
  if (Window* parent = find(window->parent)) parent->children.push_back(hwnd);
  windows_.emplace(reinterpret_cast<uintptr_t>(hwnd), std::move(window));
  order_.push_back(hwnd);
  return hwnd;
}

void WindowManager::destroy(HWND hwnd) {
  Window* w = find(hwnd);
  // A handler that destroys the same window again during WM_DESTROY returns here, which stops
  // endless recursion.
  if (!w || w->destroying) return;
  w->destroying = true;
  // Windows owned by this one go first, as the system destroys them with it.
  for (HWND other : topLevel())
    if (Window* o = find(other); o && o->owner == hwnd) destroy(other);
  // Sent while the children still exist, so the handler can still read its controls.
  SendMessageA(hwnd, WM_DESTROY, 0, 0);
  if (!(w = find(hwnd))) return;
  // Each child removes itself from w->children as it is destroyed, so the loop needs a copy.
  std::vector<HWND> kids = w->children;
  for (HWND child : kids) destroy(child);
  SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
  if (!(w = find(hwnd))) return;
  // The parent's list and order_ must lose the handle along with the table entry, or they would go
  // on listing a dead window.
  if (Window* parent = find(w->parent)) {
    auto& c = parent->children;
    c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
  }
  order_.erase(std::remove(order_.begin(), order_.end(), hwnd), order_.end());
  windows_.erase(reinterpret_cast<uintptr_t>(hwnd));
}

std::vector<HWND> WindowManager::children(HWND hwnd) {
  Window* w = find(hwnd);
  return w ? w->children : std::vector<HWND>{};
}

// Owned windows count as top-level, since only the parent is tested. The result is a new vector,
// so destroy can walk it while windows leave order_.
std::vector<HWND> WindowManager::topLevel() {
  std::vector<HWND> top;
  for (HWND h : order_)
    if (Window* w = find(h); w && !w->parent) top.push_back(h);
  return top;
}

bool WindowManager::reachable(HWND hwnd) {
  Window* w = find(hwnd);
  if (!w) return false;
  // The window and the windows it sits in; an owner's state does not count
  // (a modal window stays reachable while its owner is disabled).
  for (; w; w = find(w->parent))
    if ((w->style & WS_DISABLED) || !(w->style & WS_VISIBLE)) return false;
  return true;
}

// Modal scripts: one per modal window, taken in the order the windows open.
struct ModalScripts {
  explicit ModalScripts(Machine&) {}
  std::deque<ModalScript> queue;
};

void QueueModalScript(ModalScript script) {
  Machine::current().part<ModalScripts>().queue.push_back(std::move(script));
}
size_t PendingModalScripts() { return Machine::current().part<ModalScripts>().queue.size(); }
void ClearModalScripts() { Machine::current().part<ModalScripts>().queue.clear(); }

// The owner is enabled again only if this run disabled it. In nested runs on one owner, the inner
// run finds it disabled and leaves that to the outer one.
void RunModal(HWND window, HWND owner, const std::function<void()>& closeAsCancel) {
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  auto& scripts = Machine::current().part<ModalScripts>().queue;
  if (!scripts.empty()) {
    // Taken off the queue before it runs: a script may open another modal window, which must get
    // the next script and not this one again.
    ModalScript script = std::move(scripts.front());
    scripts.pop_front();
    script(window);
  }
  // Called whether or not a script ran or ended the window, so the callback itself must tell
  // whether there is still something to close.
  closeAsCancel();
  // The script may have destroyed the owner, hence the second check.
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
}

}  // namespace sim

using sim::Window;
using sim::Windows;

// A handle not in the table and a window without a procedure both answer 0, which a caller cannot
// tell from a handler's own 0.
LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Windows().find(hWnd);
  if (!w || !w->wndProc) return 0;
  return w->wndProc(hWnd, Msg, wParam, lParam);
}

// Calls the given procedure directly, without a table lookup, so a replacement procedure can pass
// a message on to the one it replaced.
LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Windows().find(hWnd);
  if (!w) return 0;
  switch (Msg) {
    case WM_SETTEXT: w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : ""; return TRUE;
    case WM_GETTEXT: {
      // wParam counts the terminator too. At zero there is no room even for that, and wParam - 1
      // below would wrap to a huge size.
      if (wParam == 0 || !lParam) return 0;
      // For the text "Save" and wParam 3, n is min(4, 2) = 2: "Sa" is copied and 2 returned.
      size_t n = std::min<size_t>(w->text.size(), wParam - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_HELP:
    case WM_CONTEXTMENU:
      // A child window hands help requests to the window it sits in.
      if (w->parent) return SendMessageA(w->parent, Msg, wParam, lParam);
      return 0;
    // w may be gone after this call, so nothing may use it before the return.
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    default: return 0;
  }
}

BOOL WINAPI IsWindow(HWND hWnd) { return Windows().find(hWnd) != nullptr; }

BOOL WINAPI DestroyWindow(HWND hWnd) {
  if (!Windows().find(hWnd)) return FALSE;
  Windows().destroy(hWnd);
  return TRUE;
}

// Decided by the WS_CHILD bit and not by which field is set; a window without the bit answers its
// owner, or null if it has none.
HWND WINAPI GetParent(HWND hWnd) {
  Window* w = Windows().find(hWnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  return w->owner;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
  Window* w = Windows().find(hwnd);
  if (!w) return nullptr;
  switch (gaFlags) {
    // Unlike GetParent, this does not fall back to the owner.
    case GA_PARENT: return w->parent;
    case GA_ROOT:
      while (w->parent) w = Windows().find(w->parent);
      return w->handle;
    // Climbs through owners as well, so a control in an owned dialog leads past that dialog to the
    // window that owns it.
    case GA_ROOTOWNER:
      while (w->parent || w->owner) w = Windows().find(w->parent ? w->parent : w->owner);
      return w->handle;
    default: return nullptr;
  }
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
  Window* w = Windows().find(hWnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  if (bEnable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  // Compares the old disabled state with the new one, so WM_ENABLE goes out only on a change.
  // Disabling an enabled window gives 0 != 1 and sends it; disabling it again gives 1 != 1 and
  // does not.
  if (wasDisabled != !bEnable) SendMessageA(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  // The result is the earlier state and not success: FALSE means the window was enabled or does
  // not exist.
  return wasDisabled;
}

// Tests the window's own bit only; a control in a disabled dialog still counts as enabled.
// WindowManager::reachable checks the parents too.
BOOL WINAPI IsWindowEnabled(HWND hWnd) {
  Window* w = Windows().find(hWnd);
  return w && !(w->style & WS_DISABLED);
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
  Window* w = Windows().find(hWnd);
  if (!w) return FALSE;
  // The window's own bit, so the result can be TRUE for a control whose dialog is hidden, where
  // IsWindowVisible says FALSE.
  BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
  bool show = nCmdShow != SW_HIDE;
  if (show)
    w->style |= WS_VISIBLE;
  else
    w->style &= ~WS_VISIBLE;
  if (wasVisible != show) SendMessageA(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  return wasVisible;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
  Window* w = Windows().find(hWnd);
  if (!w) return FALSE;
  // Climbs parents but not owners: hiding a dialog hides its controls, not the windows it owns.
  for (; w; w = Windows().find(w->parent))
    if (!(w->style & WS_VISIBLE)) return FALSE;
  return TRUE;
}

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
  if (!IsWindow(hWnd)) return FALSE;
  return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  // Keeps the buffer a valid string when the handle is unknown or the window's procedure does not
  // answer WM_GETTEXT.
  lpString[0] = '\0';
  if (!IsWindow(hWnd)) return 0;
  return static_cast<int>(
      SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int WINAPI GetWindowTextLengthA(HWND hWnd) { return static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
  Window* w = Windows().find(hWnd);
  if (!w) return 0;
  switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->wndProc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    // Passing through LONG sign-extends the value where LONG_PTR is wider: a style with its top
    // bit set comes back negative.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
  }
  // The words below belong to dialogs; other window classes answer 0 for them.
  if (w->cls != sim::WindowClass::Dialog) return 0;
  if (nIndex == DWLP_MSGRESULT) return w->msgResult;
  if (nIndex == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dlgProc);
  if (nIndex == DWLP_USER) return w->dlgUser;
  return 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR v) {
  Window* w = Windows().find(hWnd);
  if (!w) return 0;
  // Read before the switch writes, since each branch returns the previous value.
  LONG_PTR old = GetWindowLongPtrA(hWnd, nIndex);
  switch (nIndex) {
    case GWLP_WNDPROC: w->wndProc = reinterpret_cast<WNDPROC>(v); return old;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(v); return old;
    case GWLP_HWNDPARENT:
      // A child's parent stays as it is, because a change would also have to update both parents'
      // lists of children.
      if (!w->parent) w->owner = reinterpret_cast<HWND>(v);
      return old;
    case GWLP_ID: w->id = static_cast<int>(v); return old;
    // Stores the bits silently: changing WS_DISABLED or WS_VISIBLE here sends no WM_ENABLE or
    // WM_SHOWWINDOW, unlike EnableWindow and ShowWindow.
    case GWL_STYLE: w->style = static_cast<DWORD>(v); return old;
    case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(v); return old;
    case GWLP_USERDATA: w->userData = v; return old;
  }
  if (w->cls != sim::WindowClass::Dialog) return 0;
  if (nIndex == DWLP_MSGRESULT)
    w->msgResult = v;
  else if (nIndex == DWLP_DLGPROC)
    w->dlgProc = reinterpret_cast<DLGPROC>(v);
  else if (nIndex == DWLP_USER)
    w->dlgUser = v;
  return old;
}

// Cuts the value to a LONG, so words that hold pointers need GetWindowLongPtrA where pointers are
// wider.
LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) { return static_cast<LONG>(GetWindowLongPtrA(hWnd, nIndex)); }
LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG v) {
  return static_cast<LONG>(SetWindowLongPtrA(hWnd, nIndex, v));
}

BOOL WINAPI SetWindowContextHelpId(HWND hWnd, DWORD id) {
  Window* w = Windows().find(hWnd);
  if (!w) return FALSE;
  w->helpId = id;
  return TRUE;
}

// 0 stands both for a window without a help id and for an unknown handle.
DWORD WINAPI GetWindowContextHelpId(HWND hWnd) {
  Window* w = Windows().find(hWnd);
  return w ? w->helpId : 0;
}
