// A person at the screen who acts on dialogs and property sheets and reads
// what the screen shows.
#include "desk/person.h"

#include <strings.h>
#include <cstdio>
#include <fstream>

#include "comctl32/property_sheet.h"
#include "user32/dialog_window_manager.h"

namespace sim {

bool Person::isSheet() const { return FindSheet(window_) != nullptr; }

// For a sheet the answer follows the current page, so it changes when another page comes to the
// front. It is null when no page is in front or the page has no window yet.
HWND Person::page() const {
  if (SheetState* s = FindSheet(window_))
    return s->current >= 0 ? s->pages[static_cast<size_t>(s->current)].window : nullptr;
  return window_;
}

// Ids are looked up in the front page only; a control on another page of the sheet is not found
// until that page is shown.
HWND Person::control_(int id) const {
  HWND p = page();
  return p ? GetDlgItem(p, id) : nullptr;
}

// Where the middle of a control is on the screen.
static LPARAM screenPoint(HWND control) {
  Window* w = Windows().find(control);
  if (!w) return 0;
  // The middle is taken in dialog units and then converted: x = 10 and cx = 50 give 35 units.
  // MAKELPARAM packs x into the low word and y into the high one, as the mouse and menu messages
  // carry them.
  int x = DialogUnitsToPixelsX(w->x + w->cx / 2);
  int y = DialogUnitsToPixelsY(w->y + w->cy / 2);
  return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// Buttons and notifying statics take a click. Lists and edit fields answer false here and are
// worked through pick and type.
bool Person::click(int id) {
  HWND c = control_(id);
  Window* w = Windows().find(c);
  if (!w || !Windows().reachable(c)) return false;
  switch (w->cls) {
    case WindowClass::Button: return PressButton(c);
    case WindowClass::Static:
      // A static control reports clicks to its parent only when it has SS_NOTIFY; without it the
      // click has no effect.
      if (!(w->style & SS_NOTIFY)) return false;
      SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), STN_CLICKED),
                   reinterpret_cast<LPARAM>(c));
      return true;
    default: return false;
  }
}

bool Person::pick(int id, int index) {
  HWND c = control_(id);
  if (!c || !Windows().reachable(c)) return false;
  return PickListItem(c, index);
}

// The first entry with exactly this text is taken, case included, so a later duplicate can be
// picked only by its index. Whether the control can be reached is tested by the overload that
// takes the index.
bool Person::pick(int id, const std::string& entry) {
  Window* w = Windows().find(control_(id));
  if (!w) return false;
  for (size_t i = 0; i < w->items.size(); ++i)
    if (w->items[i].text == entry) return pick(id, static_cast<int>(i));
  return false;
}

bool Person::type(int id, const std::string& text) {
  HWND c = control_(id);
  if (!c || !Windows().reachable(c)) return false;
  return TypeText(c, text);
}

bool Person::pressF1(int id) {
  HWND c = control_(id);
  Window* w = Windows().find(c);
  // A control that cannot hold the focus cannot be asked about with F1.
  if (!w || !Windows().reachable(c)) return false;
  // The structure lives on this stack frame, which suffices because SendMessageA returns only
  // after the message has been handled.
  HELPINFO info{};
  info.cbSize = sizeof info;
  info.iContextType = HELPINFO_WINDOW;
  info.iCtrlId = w->id;
  info.hItemHandle = c;
  info.dwContextId = w->helpId;
  LPARAM at = screenPoint(c);
  info.MousePos = {GET_X_LPARAM(at), GET_Y_LPARAM(at)};
  SendMessageA(c, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  // True means that the message was sent, not that a handler showed any help.
  return true;
}

bool Person::rightClick(int id) {
  HWND c = control_(id);
  // Context help works on disabled controls too, not on hidden ones.
  if (!c || !IsWindowVisible(c)) return false;
  // Since the reachable test is not used here, a window disabled by a modal one is caught by
  // looking at the top-level window's own style.
  Window* top = Windows().find(GetAncestor(c, GA_ROOT));
  if (!top || (top->style & WS_DISABLED)) return false;
  SendMessageA(c, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(c), screenPoint(c));
  return true;
}

// A sheet's OK is pressed through the sheet, because IDOK would be looked up among the controls of
// its front page. A dialog without an IDOK button answers false.
bool Person::ok() {
  if (isSheet()) return Windows().reachable(window_) && PressSheetButton(window_, PSBTN_OK);
  return click(IDOK);
}

bool Person::cancel() {
  if (isSheet()) return Windows().reachable(window_) && PressSheetButton(window_, PSBTN_CANCEL);
  return click(IDCANCEL);
}

// A plain dialog answers false to both of these, even if it has a button with such a caption.
bool Person::apply() { return isSheet() && Windows().reachable(window_) && PressSheetButton(window_, PSBTN_APPLYNOW); }
bool Person::help() { return isSheet() && Windows().reachable(window_) && PressSheetButton(window_, PSBTN_HELP); }

bool Person::showPage(int index) {
  return isSheet() && Windows().reachable(window_) && SelectSheetPage(window_, index);
}

// Titles are compared as stored, mnemonic marks included, and the first match wins.
bool Person::showPage(const std::string& title) {
  SheetState* s = FindSheet(window_);
  if (!s) return false;
  for (size_t i = 0; i < s->pages.size(); ++i)
    if (s->pages[i].title == title) return showPage(static_cast<int>(i));
  return false;
}

// The names are those of the picture's classes, except that a default push button is just "button"
// here. A new kind must be added in both places for them to agree.
static const char* kindName(const Window& w) {
  switch (w.cls) {
    case WindowClass::Button:
      switch (w.buttonKind()) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return "checkbox";
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return "radio";
        case BS_GROUPBOX: return "groupbox";
        default: return "button";
      }
    case WindowClass::Static:
      if (w.staticKind() == SS_BITMAP) return "bitmap";
      if (w.staticKind() == SS_ICON) return "icon";
      return "text";
    case WindowClass::ComboBox: return "combo";
    case WindowClass::ListBox: return "list";
    case WindowClass::Edit: return "edit";
    default: return "window";
  }
}

// Fills a copy that does not follow later changes. Reading needs no reachable control, so hidden
// and disabled ones are described too. A missing control leaves the defaults: exists is false and
// selection is -1.
ControlView Person::control(int id) const {
  ControlView v;
  HWND c = control_(id);
  Window* w = Windows().find(c);
  if (!w) return v;
  v.exists = true;
  v.kind = kindName(*w);
  v.text = w->text;
  // A combo box with nothing selected reads as empty, whatever its own text is.
  if (w->cls == WindowClass::ComboBox) v.text = w->curSel >= 0 ? w->items[static_cast<size_t>(w->curSel)].text : "";
  v.checked = w->cls == WindowClass::Button && w->check == BST_CHECKED;
  v.indeterminate = w->cls == WindowClass::Button && w->check == BST_INDETERMINATE;
  v.enabled = IsWindowEnabled(c);
  v.visible = IsWindowVisible(c);
  for (const auto& item : w->items) v.items.push_back(item.text);
  v.selection = w->curSel;
  return v;
}

int Person::pageCount() const {
  SheetState* s = FindSheet(window_);
  return s ? static_cast<int>(s->pages.size()) : 0;
}

// -1 stands for a plain dialog as well as for a sheet that itself holds -1.
int Person::currentPage() const {
  SheetState* s = FindSheet(window_);
  return s ? s->current : -1;
}

std::string Person::pageTitle(int index) const {
  SheetState* s = FindSheet(window_);
  if (!s || index < 0 || index >= static_cast<int>(s->pages.size())) return "";
  return s->pages[static_cast<size_t>(index)].title;
}

bool Person::applyEnabled() const {
  SheetState* s = FindSheet(window_);
  // A sheet without an Apply button answers false even if its applyEnabled flag is set.
  return s && s->hasApply && s->applyEnabled;
}

bool Person::cancelEnabled() const {
  SheetState* s = FindSheet(window_);
  // A sheet keeps this as a flag; a dialog has a Cancel to press only if the IDCANCEL control
  // exists and is enabled.
  return s ? !s->cancelToClose : GetDlgItem(window_, IDCANCEL) && IsWindowEnabled(GetDlgItem(window_, IDCANCEL));
}

std::string Person::caption() const {
  if (SheetState* s = FindSheet(window_)) return s->caption;
  Window* w = Windows().find(window_);
  return w ? w->text : "";
}

std::string Person::svg() const { return RenderWindowSvg(window_); }

bool Person::writeSvg(const std::string& path) const {
  std::string doc = svg();
  // Returning before the file is opened leaves an existing file at this path as it was.
  if (doc.empty()) return false;
  // Binary mode keeps the line ends as written, so the bytes are the same on each platform.
  std::ofstream out(path, std::ios::binary);
  out << doc;
  return static_cast<bool>(out);
}

}  // namespace sim
