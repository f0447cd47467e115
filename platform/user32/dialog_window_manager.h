// The window table behind the user32 calls: every window the dialog manager
// made, with the state its class keeps (text, check state, list items and
// selection, image). Peers of user32 (comctl32's property sheets, the
// control panel stand-in and its picture of a page) read it here.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "user32/dialog_resources.h"

namespace sim {

enum class WindowClass : uint8_t { Dialog, Button, Static, ComboBox, ListBox, Edit, PropertySheet };

// Dialog units to screen pixels for the 8-point dialog font: a character
// cell is 6 by 13 pixels, a dialog unit a quarter of its width and an eighth
// of its height.
constexpr int DIALOG_BASE_UNIT_X = 6;
constexpr int DIALOG_BASE_UNIT_Y = 13;
inline int DialogUnitsToPixelsX(int units) { return units * DIALOG_BASE_UNIT_X / 4; }
inline int DialogUnitsToPixelsY(int units) { return units * DIALOG_BASE_UNIT_Y / 8; }
// The dialog units that cover a number of pixels, rounded up.
inline int PixelsToDialogUnitsX(int pixels) { return (pixels * 4 + DIALOG_BASE_UNIT_X - 1) / DIALOG_BASE_UNIT_X; }
inline int PixelsToDialogUnitsY(int pixels) { return (pixels * 8 + DIALOG_BASE_UNIT_Y - 1) / DIALOG_BASE_UNIT_Y; }

struct ListItem {
  std::string text;
  LPARAM data = 0;
};

struct Window {
  HWND handle = nullptr;
  WindowClass cls = WindowClass::Dialog;
  HWND parent = nullptr;       // child windows: the window they sit in
  HWND owner = nullptr;        // top-level windows: the window they belong to
  std::vector<HWND> children;  // in creation (tab) order
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string text;
  HINSTANCE instance = nullptr;
  WNDPROC wndProc = nullptr;
  DWORD helpId = 0;
  LONG_PTR userData = 0;
  // Position and size in dialog units: controls within their dialog, a
  // dialog at 0,0 with its size.
  int16_t x = 0, y = 0, cx = 0, cy = 0;

  // Buttons.
  UINT check = BST_UNCHECKED;
  // Combo and list boxes.
  std::vector<ListItem> items;
  int curSel = -1;
  // Static images.
  HANDLE image = nullptr;
  UINT imageType = IMAGE_BITMAP;

  // Dialogs.
  DLGPROC dlgProc = nullptr;
  LONG_PTR msgResult = 0;
  LONG_PTR dlgUser = 0;
  const DialogTemplate* dialogTemplate = nullptr;
  bool modal = false;
  bool ended = false;
  INT_PTR endResult = 0;
  bool destroying = false;

  DWORD buttonKind() const { return style & BS_TYPEMASK; }
  DWORD staticKind() const { return style & SS_TYPEMASK; }
};

class WindowManager {
 public:
  explicit WindowManager(Machine&) {}
  WindowManager(const WindowManager&) = delete;

  // Null for a handle that names no live window.
  Window* find(HWND hwnd);
  // Enters the window into the table and into its parent's children; answers
  // its handle.
  HWND add(std::unique_ptr<Window> window);
  // Sends WM_DESTROY to the window and then to its children, and removes them.
  void destroy(HWND hwnd);
  std::vector<HWND> children(HWND hwnd);
  // The top-level windows, in creation order.
  std::vector<HWND> topLevel();
  size_t count() const { return windows_.size(); }

  // A window and every window above it are enabled and visible: what a
  // person can reach with the mouse.
  bool reachable(HWND hwnd);

 private:
  std::map<uintptr_t, std::unique_ptr<Window>> windows_;
  std::vector<HWND> order_;
  uintptr_t next_ = 0x00010010;
};

WindowManager& Windows();

// The built-in window procedures of the control classes and of dialogs.
LRESULT CALLBACK ButtonWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticWndProc(HWND, UINT, WPARAM, LPARAM);
// A bitmap static control takes the size of its bitmap.
void FitStaticToImage(Window& w);
LRESULT CALLBACK ComboBoxWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditWndProc(HWND, UINT, WPARAM, LPARAM);

// Creates the dialog of a template as the window under `parent` (a child
// when the template or `asChild` says so), its controls, and sends
// WM_INITDIALOG with `initParam`. Null when the dialog cannot be made.
HWND CreateDialogFromTemplate(HINSTANCE instance, const DialogTemplate* tmpl, HWND parent, DLGPROC proc,
                              LPARAM initParam, bool asChild);

// Modal runs. A test (or the demo) queues what the person does while the next
// modal dialog or property sheet is up; the run calls it with the window and
// ends when the window was ended. A modal window that the person leaves open
// is closed as with Escape (IDCANCEL).
using ModalScript = std::function<void(HWND window)>;
void QueueModalScript(ModalScript script);
size_t PendingModalScripts();
void ClearModalScripts();
// The modal run itself, for the modal calls of user32 and comctl32: disables
// the owner, runs the next script, asks `closeAsCancel` to close a window the
// script left open, re-enables the owner.
void RunModal(HWND window, HWND owner, const std::function<void()>& closeAsCancel);

}  // namespace sim

namespace sim {

// What a mouse click does to a button: an auto check box or 3-state box moves
// to its next state, an auto radio button is checked and the other auto radio
// buttons of its group cleared; then BN_CLICKED reaches the parent. Group
// boxes take no clicks (false).
bool PressButton(HWND button);
// What picking an entry of a combo box's list or of a list box does: the
// entry becomes the selection and the parent hears CBN_SELCHANGE, or
// LBN_SELCHANGE for a list box with LBS_NOTIFY. False for an index outside
// the list.
bool PickListItem(HWND box, int index);
// Typing into an edit control: its text becomes `text`, the parent hears
// EN_CHANGE.
bool TypeText(HWND edit, const std::string& text);

}  // namespace sim
