// The control classes: buttons, statics, combo boxes, list boxes and edit
// controls, with the state each keeps and the messages each answers.
#include <strings.h>
#include <algorithm>
#include <cstring>

#include "machine/machine.h"
#include "user32/dialog_window_manager.h"

using sim::Window;
using sim::Windows;

// Gives the dialog controls their behaviour on top of one Window record each, holding check state,
// image, list entries, selection, text and style. Window procedures look the record up by handle,
// answer their class's messages from it and pass the rest to DefWindowProcA. PressButton,
// PickListItem and TypeText act as the user would: they change the record first and then tell the
// parent through WM_COMMAND. Messages that set a check or a selection change the record silently.
// Combo and list boxes share one procedure, which a table leads to common list operations.
DWORD ControlKindStyle(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton: return BS_PUSHBUTTON | WS_TABSTOP;
    case ControlKind::DefPushButton: return BS_DEFPUSHBUTTON | WS_TABSTOP;
    case ControlKind::AutoCheckBox: return BS_AUTOCHECKBOX | WS_TABSTOP;
    case ControlKind::AutoRadioButton: return BS_AUTORADIOBUTTON;
    case ControlKind::GroupBox: return BS_GROUPBOX;
    case ControlKind::StaticText: return SS_LEFT | WS_GROUP;
    case ControlKind::StaticBitmap: return SS_BITMAP;
    case ControlKind::StaticIcon: return SS_ICON;
    case ControlKind::ComboDropDownList: return CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL;
    case ControlKind::ListBox: return LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP;
    case ControlKind::Edit: return ES_LEFT | WS_BORDER | WS_TABSTOP;
  }
  return 0;
}

// Several kinds share a class; the type bits from ControlKindStyle tell them apart.
const char* ControlKindClass(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::AutoCheckBox:
    case ControlKind::AutoRadioButton:
    case ControlKind::GroupBox: return "Button";
    case ControlKind::StaticText:
    case ControlKind::StaticBitmap:
    case ControlKind::StaticIcon: return "Static";
    case ControlKind::ComboDropDownList: return "ComboBox";
    case ControlKind::ListBox: return "ListBox";
    case ControlKind::Edit: return "Edit";
  }
  return "";
}

// Packs the id into the low word and the code into the high word. SendMessageA returns after the
// parent has handled the message, so callers store the new state first and do not use w
// afterwards.
static void notifyParent(Window* w, WORD code) {
  SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code), reinterpret_cast<LPARAM>(w->handle));
}

static bool isCheckKind(DWORD kind) {
  return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON || kind == BS_3STATE ||
         kind == BS_AUTO3STATE || kind == BS_AUTORADIOBUTTON;
}

// The siblings of a control that form its group: from the nearest control at
// or before it that has WS_GROUP up to the next one that has it.
static std::vector<HWND> groupOf(Window* w) {
  std::vector<HWND> sibs = Windows().children(w->parent);
  auto at = std::find(sibs.begin(), sibs.end(), w->handle);
  if (at == sibs.end()) return {w->handle};
  auto first = at;
  while (first != sibs.begin()) {
    Window* s = Windows().find(*first);
    if (s && (s->style & WS_GROUP)) break;
    --first;
  }
  // Starts one past the control, so its own WS_GROUP does not end the group. With siblings A, B,
  // C, D where A and C have WS_GROUP, B yields {A, B} and C yields {C, D}.
  auto last = at + 1;
  while (last != sibs.end()) {
    Window* s = Windows().find(*last);
    if (s && (s->style & WS_GROUP)) break;
    ++last;
  }
  return std::vector<HWND>(first, last);
}

namespace sim {

// Does not test whether the user could reach the button; BM_CLICK does that before it calls. False
// means that nothing changed and the parent was not told.
bool PressButton(HWND button) {
  Window* w = Windows().find(button);
  if (!w || w->cls != WindowClass::Button) return false;
  switch (w->buttonKind()) {
    case BS_GROUPBOX: return false;
    case BS_AUTOCHECKBOX: w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // Cycles unchecked 0, checked 1, indeterminate 2 and back to 0.
    case BS_AUTO3STATE: w->check = (w->check + 1) % 3; break;
    case BS_AUTORADIOBUTTON:
      // Other controls may sit in the same group, so just the automatic radio buttons are cleared.
      for (HWND h : groupOf(w))
        if (Window* s = Windows().find(h);
            s && s != w && s->cls == WindowClass::Button && s->buttonKind() == BS_AUTORADIOBUTTON)
          s->check = BST_UNCHECKED;
      w->check = BST_CHECKED;
      break;
    // The kinds that are not automatic keep their check state; their parent has to set it when it
    // gets BN_CLICKED.
    default: break;
  }
  notifyParent(w, BN_CLICKED);
  return true;
}

bool PickListItem(HWND box, int index) {
  Window* w = Windows().find(box);
  if (!w || (w->cls != WindowClass::ComboBox && w->cls != WindowClass::ListBox)) return false;
  // Unlike the set-selection messages, an index out of range leaves the present selection alone.
  if (index < 0 || index >= static_cast<int>(w->items.size())) return false;
  w->curSel = index;
  // A combo box reports each pick, even of the entry already selected, but a list box does so just
  // with LBS_NOTIFY.
  if (w->cls == WindowClass::ComboBox)
    notifyParent(w, CBN_SELCHANGE);
  else if (w->style & LBS_NOTIFY)
    notifyParent(w, LBN_SELCHANGE);
  return true;
}

bool TypeText(HWND edit, const std::string& text) {
  Window* w = Windows().find(edit);
  if (!w || w->cls != WindowClass::Edit || (w->style & ES_READONLY)) return false;
  // Replaces the whole text; nothing is appended to what was there.
  w->text = text;
  notifyParent(w, EN_CHANGE);
  return true;
}

}  // namespace sim

LRESULT CALLBACK sim::ButtonWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Windows().find(hwnd);
  if (!w) return 0;
  DWORD kind = w->buttonKind();
  switch (msg) {
    case BM_GETCHECK: return isCheckKind(kind) ? w->check : BST_UNCHECKED;
    case BM_SETCHECK: {
      if (!isCheckKind(kind)) return 0;
      // Clamps to what the kind can show: a value of 2 makes a two-state box checked and a
      // three-state one indeterminate.
      UINT most = (kind == BS_3STATE || kind == BS_AUTO3STATE) ? BST_INDETERMINATE : BST_CHECKED;
      w->check = std::min<UINT>(static_cast<UINT>(wp), most);
      return 0;
    }
    case BM_GETSTATE: return isCheckKind(kind) ? w->check : 0;
    case BM_SETSTATE: return 0;
    // Swaps the kind alone and leaves the other style bits, such as WS_TABSTOP, as they were.
    case BM_SETSTYLE: w->style = (w->style & ~BS_TYPEMASK) | (static_cast<DWORD>(wp) & BS_TYPEMASK); return 0;
    case BM_CLICK:
      if (Windows().reachable(hwnd)) PressButton(hwnd);
      return 0;
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(w->image);
    case BM_SETIMAGE: {
      // The previous handle goes back to the sender, and nothing here frees it.
      HANDLE old = w->image;
      w->imageType = static_cast<UINT>(wp);
      w->image = reinterpret_cast<HANDLE>(lp);
      return reinterpret_cast<LRESULT>(old);
    }
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// A bitmap static control takes the size of its bitmap, whatever the
// template gave it.
void sim::FitStaticToImage(Window& w) {
  // Icons leave the size alone, and so does a handle that BitmapFromHandle does not know. The size
  // is kept in dialog units, hence the conversion from pixels.
  if (w.imageType != IMAGE_BITMAP) return;
  if (const BitmapResource* b = BitmapFromHandle(static_cast<HBITMAP>(w.image))) {
    w.cx = static_cast<int16_t>(PixelsToDialogUnitsX(b->width));
    w.cy = static_cast<int16_t>(PixelsToDialogUnitsY(b->height));
  }
}

LRESULT CALLBACK sim::StaticWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Windows().find(hwnd);
  if (!w) return 0;
  switch (msg) {
    case STM_SETIMAGE:
    case STM_SETICON: {
      HANDLE old = w->image;
      // Type and handle must both be stored before FitStaticToImage, which reads them from the
      // window.
      w->imageType = msg == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wp);
      w->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? static_cast<LPARAM>(wp) : lp);
      FitStaticToImage(*w);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: return reinterpret_cast<LRESULT>(w->image);
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Combo boxes and list boxes answer the same questions about their list; one
// table maps each class's message to the operation.
enum class ListOp {
  Add,
  Insert,
  Delete,
  Reset,
  Count,
  SetCurSel,
  GetCurSel,
  GetText,
  GetTextLen,
  SetData,
  GetData,
  Find,
  FindExact,
  Select,
  GetSel
};

// One row per operation, since the two classes use different message numbers for the same request.
// A combo of 0 marks an operation that combo boxes lack.
struct ListMessage {
  UINT combo;
  UINT list;
  ListOp op;
};

static constexpr ListMessage listMessages[] = {
    {CB_ADDSTRING, LB_ADDSTRING, ListOp::Add},
    {CB_INSERTSTRING, LB_INSERTSTRING, ListOp::Insert},
    {CB_DELETESTRING, LB_DELETESTRING, ListOp::Delete},
    {CB_RESETCONTENT, LB_RESETCONTENT, ListOp::Reset},
    {CB_GETCOUNT, LB_GETCOUNT, ListOp::Count},
    {CB_SETCURSEL, LB_SETCURSEL, ListOp::SetCurSel},
    {CB_GETCURSEL, LB_GETCURSEL, ListOp::GetCurSel},
    {CB_GETLBTEXT, LB_GETTEXT, ListOp::GetText},
    {CB_GETLBTEXTLEN, LB_GETTEXTLEN, ListOp::GetTextLen},
    {CB_SETITEMDATA, LB_SETITEMDATA, ListOp::SetData},
    {CB_GETITEMDATA, LB_GETITEMDATA, ListOp::GetData},
    {CB_FINDSTRING, LB_FINDSTRING, ListOp::Find},
    {CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT, ListOp::FindExact},
    {CB_SELECTSTRING, LB_SELECTSTRING, ListOp::Select},
    {0, LB_GETSEL, ListOp::GetSel},
};

// The first entry after `start` (from the top for -1), wrapping round, whose
// text begins with (or, exactly, equals) `text`, compared without case.
static int findItem(const Window* w, int start, const char* text, bool exact) {
  int n = static_cast<int>(w->items.size());
  if (n == 0 || !text) return -1;
  size_t len = std::strlen(text);
  // An out-of-range start is treated as -1, which makes the search begin at the top.
  if (start < -1 || start >= n) start = -1;
  for (int k = 1; k <= n; ++k) {
    // With three entries and start 1 the order is 2, 0, 1, so the start entry itself is tried
    // last. From -1 it is 0, 1, 2.
    int i = (start + k) % n;
    const std::string& t = w->items[i].text;
    bool hit = exact ? strcasecmp(t.c_str(), text) == 0 : strncasecmp(t.c_str(), text, len) == 0;
    if (hit) return i;
  }
  return -1;
}

static LRESULT listMessage(Window* w, ListOp op, WPARAM wp, LPARAM lp) {
  const bool combo = w->cls == sim::WindowClass::ComboBox;
  const LRESULT err = combo ? CB_ERR : LB_ERR;
  const LRESULT errSpace = combo ? CB_ERRSPACE : LB_ERRSPACE;
  const int n = static_cast<int>(w->items.size());
  // Goes through a signed type so that an index of -1 sent as a WPARAM is -1 again.
  const int index = static_cast<int>(static_cast<INT_PTR>(wp));
  // What lp holds depends on the operation: a string, an output buffer or item data. text is read
  // just where it is a string.
  const char* text = lp ? reinterpret_cast<const char*>(lp) : "";
  const bool sorted = w->style & (combo ? CBS_SORT : LBS_SORT);
  switch (op) {
    case ListOp::Add: {
      // Asked before the list is touched, so a failed add leaves it unchanged.
      if (sim::callFails(combo ? "CB_ADDSTRING" : "LB_ADDSTRING")) return errSpace;
      int at = n;
      // Goes past entries that are smaller or equal, without regard to case, so equal texts keep
      // the order they were added in. Adding "B" to "a", "c" lands at 1.
      if (sorted)
        for (at = 0; at < n && strcasecmp(w->items[at].text.c_str(), text) <= 0; ++at) {}
      w->items.insert(w->items.begin() + at, sim::ListItem{text, 0});
      // Keeps the same entry selected when the new one lands at or before it. With no selection,
      // -1 is below any position and stays.
      if (w->curSel >= at) ++w->curSel;
      return at;
    }
    case ListOp::Insert: {
      if (index < -1 || index > n) return err;
      if (sim::callFails(combo ? "CB_INSERTSTRING" : "LB_INSERTSTRING")) return errSpace;
      // Both -1 and n append. The sort style is not consulted here.
      int at = index == -1 ? n : index;
      w->items.insert(w->items.begin() + at, sim::ListItem{text, 0});
      if (w->curSel >= at) ++w->curSel;
      return at;
    }
    case ListOp::Delete:
      if (index < 0 || index >= n) return err;
      w->items.erase(w->items.begin() + index);
      // Deleting the selected entry clears the selection. Deleting an earlier one moves it down:
      // selection 3 becomes 2 when entry 1 goes.
      if (w->curSel == index)
        w->curSel = -1;
      else if (w->curSel > index)
        --w->curSel;
      // n was taken before the erase, so this is the number of entries left.
      return n - 1;
    case ListOp::Reset:
      w->items.clear();
      w->curSel = -1;
      return combo ? CB_OKAY : LB_OKAY;
    case ListOp::Count: return n;
    case ListOp::SetCurSel:
      // An index of -1 is the usual way to clear the selection; it is answered with the error
      // value all the same.
      if (index < 0 || index >= n) {
        w->curSel = -1;
        return err;
      }
      w->curSel = index;
      return index;
    case ListOp::GetCurSel: return w->curSel >= 0 ? w->curSel : err;
    case ListOp::GetText:
      if (index < 0 || index >= n || !lp) return err;
      // Copies the NUL as well, so the buffer needs one byte more than the length returned.
      std::memcpy(reinterpret_cast<char*>(lp), w->items[index].text.c_str(), w->items[index].text.size() + 1);
      return static_cast<LRESULT>(w->items[index].text.size());
    case ListOp::GetTextLen:
      if (index < 0 || index >= n) return err;
      return static_cast<LRESULT>(w->items[index].text.size());
    case ListOp::SetData:
      if (index < 0 || index >= n) return err;
      w->items[index].data = lp;
      return combo ? CB_OKAY : LB_OKAY;
    case ListOp::GetData:
      if (index < 0 || index >= n) return err;
      return w->items[index].data;
    case ListOp::Find:
    case ListOp::FindExact: {
      int i = findItem(w, index, text, op == ListOp::FindExact);
      return i < 0 ? err : i;
    }
    case ListOp::Select: {
      // Matches by beginning, as Find does, and then selects without notifying the parent.
      int i = findItem(w, index, text, false);
      if (i < 0) return err;
      w->curSel = i;
      return i;
    }
    case ListOp::GetSel:
      if (index < 0 || index >= n) return err;
      return w->curSel == index ? 1 : 0;
  }
  return err;
}

static LRESULT listBoxClassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Windows().find(hwnd);
  if (!w) return 0;
  const bool combo = w->cls == sim::WindowClass::ComboBox;
  // The test for 0 keeps message 0 sent to a combo box from matching the row whose combo number is
  // 0.
  for (const ListMessage& m : listMessages)
    if ((combo ? m.combo : m.list) == msg && msg != 0) return listMessage(w, m.op, wp, lp);
  if (combo) {
    // A drop-down list shows the selected entry as its text.
    switch (msg) {
      case WM_GETTEXTLENGTH: return w->curSel >= 0 ? static_cast<LRESULT>(w->items[w->curSel].text.size()) : 0;
      case WM_GETTEXT: {
        if (wp == 0 || !lp) return 0;
        std::string t = w->curSel >= 0 ? w->items[w->curSel].text : "";
        // wp counts the whole buffer, NUL included: "Medium" into 4 bytes gives "Med" and returns
        // 3.
        size_t n = std::min<size_t>(t.size(), wp - 1);
        std::memcpy(reinterpret_cast<char*>(lp), t.data(), n);
        reinterpret_cast<char*>(lp)[n] = '\0';
        return static_cast<LRESULT>(n);
      }
      // The text follows the selection, so it cannot be set on its own.
      case WM_SETTEXT: return CB_ERR;
      // The request is accepted, but no open state is kept, so CB_GETDROPPEDSTATE below answers
      // closed.
      case CB_SHOWDROPDOWN: return TRUE;
      case CB_GETDROPPEDSTATE: return FALSE;
    }
  } else {
    switch (msg) {
      // No scroll position is kept: the top entry is reported as 0, whatever LB_SETTOPINDEX asked
      // for.
      case LB_GETTOPINDEX: return 0;
      case LB_SETTOPINDEX: return LB_OKAY;
    }
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Needs no flag for its class, as the shared procedure reads that from the window.
LRESULT CALLBACK sim::ComboBoxWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return listBoxClassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK sim::ListBoxWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return listBoxClassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK sim::EditWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Window* w = Windows().find(hwnd);
  if (!w) return 0;
  switch (msg) {
    // The state lives in the style bit itself, which TypeText tests before it accepts input.
    case EM_SETREADONLY:
      if (wp)
        w->style |= ES_READONLY;
      else
        w->style &= ~ES_READONLY;
      return TRUE;
    case EM_LIMITTEXT: return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}
