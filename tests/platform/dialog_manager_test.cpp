// Dialogs: templates, controls, buttons, strings and message boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_resources.h"
#include "gdi32/gdi32.h"
#include "kernel32/kernel32.h"
#include "kernel32/kernel32_extras.h"
#include "machine/machine.h"
#include "user32/dialog_display_settings.h"
#include "user32/dialog_format.h"
#include "user32/dialog_help.h"
#include "user32/dialog_messagebox.h"
#include "user32/dialog_window_manager.h"
#include "user32/user32.h"

namespace {

// One entry for each message that recordingProc handles. The check state is read while the message
// is being handled, because asking after the test's click would only show the final state and not
// whether the button had toggled before it reported. For WM_INITDIALOG lParam is the creation
// parameter, for WM_COMMAND the handle of the control.
struct Heard {
  UINT msg;
  int id;
  WORD code;
  UINT checkedThen;  // the control's check state when the message came
  LPARAM lParam;
};
// Global because a dialog procedure gets no test object. All dialogs of a test append to it in the
// order of their messages, so tests clear it before the step they want to count.
std::vector<Heard> heard;

// Records first and acts afterwards. OK and Cancel end the dialog with their own id, which is what
// DialogBoxParamA then returns. TRUE for WM_INITDIALOG leaves the focus to the dialog manager, and
// FALSE at the end leaves other messages to the default handling.
INT_PTR CALLBACK recordingProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: heard.push_back({msg, GetDlgCtrlID(reinterpret_cast<HWND>(wp)), 0, 0, lp}); return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wp);
      heard.push_back({msg, id, HIWORD(wp), IsDlgButtonChecked(dlg, id), lp});
      if (id == IDOK || id == IDCANCEL) EndDialog(dlg, id);
      return TRUE;
    }
    case WM_DESTROY: heard.push_back({msg, 0, 0, 0, 0}); return TRUE;
  }
  return FALSE;
}

struct Dialogs : ::testing::Test {
  sim::Machine m;
  // A made-up handle that stands for the module under test; SetUp ties the fake resources to it,
  // and without that no template or string would be found.
  HINSTANCE module = reinterpret_cast<HINSTANCE>(0x10000000);
  HWND host = nullptr;
  HWND page = nullptr;
  void SetUp() override {
    heard.clear();
    sim::AttachModuleResources(module, &fake::module);
  }
  // The host comes first because it is the parent of the page. Both are shown, since a control
  // counts as visible only while its ancestors are. Afterwards heard holds two WM_INITDIALOG
  // entries: the host's at 0 and the page's, with parameter 77, at 1.
  void makePage() {
    host = CreateDialogParamA(module, "SMALL", nullptr, recordingProc, 0);
    ASSERT_NE(host, nullptr);
    page = CreateDialogParamA(module, MAKEINTRESOURCEA(fake::IDD_PAGE), host, recordingProc, 77);
    ASSERT_NE(page, nullptr);
    ShowWindow(host, SW_SHOW);
    ShowWindow(page, SW_SHOW);
  }
};

TEST_F(Dialogs, TemplateMakesEveryControlAndInitDialogCarriesTheParameter) {
  makePage();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].msg, WM_INITDIALOG);
  EXPECT_EQ(heard[1].lParam, 77);
  EXPECT_EQ(heard[1].id, fake::IDC_CHECK);  // the first control that takes the focus
  EXPECT_EQ(GetParent(page), host);
  char text[64];
  // The length counts the ampersand of the shortcut but not the NUL: 6 + 1 + 4 + 1 + 5 = 17.
  EXPECT_EQ(GetDlgItemTextA(page, fake::IDC_CHECK, text, sizeof text), 17u);
  EXPECT_STREQ(text, "Enable Swap &Copy");
  EXPECT_EQ(GetDlgCtrlID(GetDlgItem(page, fake::IDC_LABEL)), fake::IDC_LABEL);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, fake::IDC_CHECK_DISABLED)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, fake::IDC_CHECK_HIDDEN)));
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, fake::IDC_CHECK)));
  EXPECT_EQ(GetDlgItem(page, 4242), nullptr);
  // The static bitmap holds the module's bitmap.
  HANDLE image = reinterpret_cast<HANDLE>(SendDlgItemMessageA(page, fake::IDC_BITMAP, STM_GETIMAGE, IMAGE_BITMAP, 0));
  ASSERT_NE(sim::BitmapFromHandle(static_cast<HBITMAP>(image)), nullptr);
  EXPECT_EQ(sim::BitmapFromHandle(static_cast<HBITMAP>(image))->width, 60);
  // Destroying the host takes the page along, and each dialog hears WM_DESTROY.
  size_t before = heard.size();
  DestroyWindow(host);
  EXPECT_FALSE(IsWindow(page));
  EXPECT_EQ(heard.size(), before + 2);
  EXPECT_EQ(sim::Windows().count(), 0u);
}

TEST_F(Dialogs, ButtonsToggleBeforeTheyReport) {
  makePage();
  heard.clear();
  ASSERT_TRUE(sim::PressButton(GetDlgItem(page, fake::IDC_CHECK)));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].code, BN_CLICKED);
  // The box started unchecked, so seeing it checked inside the notification proves that the toggle
  // came first. The second press below goes the other way.
  EXPECT_EQ(heard[0].checkedThen, BST_CHECKED);
  EXPECT_EQ(heard[0].lParam, reinterpret_cast<LPARAM>(GetDlgItem(page, fake::IDC_CHECK)));
  sim::PressButton(GetDlgItem(page, fake::IDC_CHECK));
  EXPECT_EQ(heard[1].checkedThen, BST_UNCHECKED);
  // Radio buttons: one of the group, the other group untouched.
  CheckDlgButton(page, fake::IDC_OTHER_RADIO, BST_CHECKED);
  // Pressing two and then three must leave only three checked, as both belong to one group. The
  // radio button checked just before is in another group and keeps its state.
  sim::PressButton(GetDlgItem(page, fake::IDC_RADIO_TWO));
  sim::PressButton(GetDlgItem(page, fake::IDC_RADIO_THREE));
  EXPECT_EQ(IsDlgButtonChecked(page, fake::IDC_RADIO_TWO), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(page, fake::IDC_RADIO_THREE), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(page, fake::IDC_OTHER_RADIO), BST_CHECKED);
  EXPECT_EQ(heard.back().checkedThen, BST_CHECKED);
  // A group box takes no clicks.
  EXPECT_FALSE(sim::PressButton(GetDlgItem(page, fake::IDC_GROUP)));
  // BM_CLICK is a click only on a control a person could reach.
  size_t before = heard.size();
  SendDlgItemMessageA(page, fake::IDC_CHECK_DISABLED, BM_CLICK, 0, 0);
  // The disabled box gets the message but sends no WM_COMMAND; the enabled one below sends exactly
  // one.
  EXPECT_EQ(heard.size(), before);
  SendDlgItemMessageA(page, fake::IDC_CHECK, BM_CLICK, 0, 0);
  EXPECT_EQ(heard.size(), before + 1);
}

// The call works on the id range from one to three: it clears the checked first button and sets
// the second. The other radio button lies outside the range and must stay checked.
TEST_F(Dialogs, CheckRadioButtonSetsTheRangeOnly) {
  makePage();
  CheckDlgButton(page, fake::IDC_OTHER_RADIO, BST_CHECKED);
  CheckDlgButton(page, fake::IDC_RADIO_ONE, BST_CHECKED);
  ASSERT_TRUE(CheckRadioButton(page, fake::IDC_RADIO_ONE, fake::IDC_RADIO_THREE, fake::IDC_RADIO_TWO));
  EXPECT_EQ(IsDlgButtonChecked(page, fake::IDC_RADIO_ONE), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(page, fake::IDC_RADIO_TWO), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(page, fake::IDC_OTHER_RADIO), BST_CHECKED);
  // A two-state box cannot be indeterminate.
  CheckDlgButton(page, fake::IDC_CHECK, BST_INDETERMINATE);
  EXPECT_EQ(IsDlgButtonChecked(page, fake::IDC_CHECK), BST_CHECKED);
  // A label has no check state, so asking for it gives zero and no error.
  EXPECT_EQ(IsDlgButtonChecked(page, fake::IDC_LABEL), 0u);
}

// The combo box and the list box answer the same questions.
struct ListMessages {
  const char* name;
  int id;
  // Each field holds the message number that one class uses for the operation, so a single test
  // body can drive both classes.
  UINT add, insert, del, reset, count, setSel, getSel, getText, getTextLen, setData, getData, find, findExact;
  LRESULT err;
};
// The values are matched to the fields by position. The message fields all have the same type, so
// two swapped constants would still compile and send the wrong message.
constexpr ListMessages listKinds[] = {
    {"combo", fake::IDC_COMBO, CB_ADDSTRING, CB_INSERTSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT,
     CB_SETCURSEL, CB_GETCURSEL, CB_GETLBTEXT, CB_GETLBTEXTLEN, CB_SETITEMDATA, CB_GETITEMDATA, CB_FINDSTRING,
     CB_FINDSTRINGEXACT, CB_ERR},
    {"list", fake::IDC_LIST, LB_ADDSTRING, LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT, LB_SETCURSEL,
     LB_GETCURSEL, LB_GETTEXT, LB_GETTEXTLEN, LB_SETITEMDATA, LB_GETITEMDATA, LB_FINDSTRING, LB_FINDSTRINGEXACT,
     LB_ERR},
};

// Runs one sequence against each class. After the two adds and the insert at 1 the order is
// Generic Multisync, Tarrant 21, DDC Capable, and the later indices rest on that. The reset at the
// end also empties the list for the check of the failed add.
TEST_F(Dialogs, ListMessagesOfBothClasses) {
  makePage();
  for (const auto& k : listKinds) {
    SCOPED_TRACE(k.name);
    auto send = [&](UINT msg, WPARAM wp, LPARAM lp) { return SendDlgItemMessageA(page, k.id, msg, wp, lp); };
    auto str = [](const char* s) { return reinterpret_cast<LPARAM>(s); };
    // A new list has no selection, which is reported with the same error value as a bad index.
    EXPECT_EQ(send(k.getSel, 0, 0), k.err);
    EXPECT_EQ(send(k.add, 0, str("Generic Multisync")), 0);
    // The new entry goes to the end although it would sort before the first one, so these lists
    // keep the order of insertion.
    EXPECT_EQ(send(k.add, 0, str("DDC Capable")), 1);
    EXPECT_EQ(send(k.insert, 1, str("Tarrant 21")), 1);
    // Index 9 is past the end of three entries. The insert fails, and the count below shows that
    // nothing was added.
    EXPECT_EQ(send(k.insert, 9, str("x")), k.err);
    EXPECT_EQ(send(k.count, 0, 0), 3);
    // A start of -1 searches from the top. The exact search ignores case but needs the whole text,
    // so "DDC" alone fails there, while the plain search accepts it as a beginning.
    EXPECT_EQ(send(k.findExact, static_cast<WPARAM>(-1), str("ddc capable")), 2);
    EXPECT_EQ(send(k.findExact, static_cast<WPARAM>(-1), str("DDC")), k.err);
    EXPECT_EQ(send(k.find, static_cast<WPARAM>(-1), str("DDC")), 2);
    EXPECT_EQ(send(k.setData, 2, 7), 0);
    EXPECT_EQ(send(k.getData, 2, 0), 7);
    EXPECT_EQ(send(k.getData, 5, 0), k.err);
    EXPECT_EQ(send(k.setSel, 2, 0), 2);
    EXPECT_EQ(send(k.getSel, 0, 0), 2);
    char text[32];
    EXPECT_EQ(send(k.getTextLen, 2, 0), 11);
    EXPECT_EQ(send(k.getText, 2, reinterpret_cast<LPARAM>(text)), 11);
    EXPECT_STREQ(text, "DDC Capable");
    // Three entries have the indices 0 to 2, so 3 is the first one that must fail.
    EXPECT_EQ(send(k.getText, 3, reinterpret_cast<LPARAM>(text)), k.err);
    // Deleting an entry above the selection moves the selection with it.
    EXPECT_EQ(send(k.del, 0, 0), 2);
    // The selected entry was at 2 and slid to 1 when entry 0 went away, so the selection still
    // means the same text.
    EXPECT_EQ(send(k.getSel, 0, 0), 1);
    // An index outside the list clears the selection.
    EXPECT_EQ(send(k.setSel, 9, 0), k.err);
    EXPECT_EQ(send(k.getSel, 0, 0), k.err);
    EXPECT_EQ(send(k.reset, 0, 0), 0);
    EXPECT_EQ(send(k.count, 0, 0), 0);
    // Running out of room.
    m.faults().failAfter(k.id == fake::IDC_COMBO ? "CB_ADDSTRING" : "LB_ADDSTRING", 1);
    // The value -2 means no space and differs from the general error of -1. The count below shows
    // that the failed add left no entry behind.
    EXPECT_EQ(send(k.add, 0, str("x")), -2);
    EXPECT_EQ(send(k.count, 0, 0), 0);
  }
}

TEST_F(Dialogs, PickingAnEntryNotifiesTheDialog) {
  makePage();
  SendDlgItemMessageA(page, fake::IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
  SendDlgItemMessageA(page, fake::IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
  SendDlgItemMessageA(page, fake::IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
  // Drops the messages from creating the dialogs, so that the two picks below are the only
  // entries.
  heard.clear();
  EXPECT_TRUE(sim::PickListItem(GetDlgItem(page, fake::IDC_COMBO), 1));
  EXPECT_TRUE(sim::PickListItem(GetDlgItem(page, fake::IDC_LIST), 0));
  // The list box has one entry, so index 1 cannot be picked and must not notify the dialog either.
  EXPECT_FALSE(sim::PickListItem(GetDlgItem(page, fake::IDC_LIST), 1));
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].id, fake::IDC_COMBO);
  EXPECT_EQ(heard[0].code, CBN_SELCHANGE);
  EXPECT_EQ(heard[1].code, LBN_SELCHANGE);
  char text[8];
  // The text of the combo box follows the picked entry, so the dialog can read the choice as plain
  // item text.
  EXPECT_EQ(GetDlgItemTextA(page, fake::IDC_COMBO, text, sizeof text), 1u);
  EXPECT_STREQ(text, "b");
}

// The whole text must be a number that fits the wanted type; blanks around it are allowed.
// 4294967295 is the largest unsigned value, so one more fails, and 2147483648 is one too many for
// a signed read. A failed read gives 0, which only the translated flag tells apart from a real
// zero.
TEST_F(Dialogs, DialogItemIntegers) {
  makePage();
  struct Case {
    const char* text;
    BOOL isSigned;
    BOOL translated;
    UINT value;
  } cases[] = {
      {"12", FALSE, TRUE, 12},
      {" 75 ", FALSE, TRUE, 75},
      {"-3", TRUE, TRUE, static_cast<UINT>(-3)},
      {"-3", FALSE, FALSE, 0},
      {"4294967295", FALSE, TRUE, 0xFFFFFFFFu},
      {"4294967296", FALSE, FALSE, 0},
      {"2147483648", TRUE, FALSE, 0},
      {"12x", FALSE, FALSE, 0},
      {"", FALSE, FALSE, 0},
  };
  for (const auto& c : cases) {
    SetDlgItemTextA(page, fake::IDC_EDIT, c.text);
    // Neither TRUE nor FALSE, so the check below also proves that the call wrote the flag.
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(page, fake::IDC_EDIT, &ok, c.isSigned), c.value) << c.text;
    EXPECT_EQ(ok, c.translated) << c.text;
  }
  // The value travels as unsigned; the signed flag is what turns it back into -40 for the text.
  SetDlgItemInt(page, fake::IDC_EDIT, static_cast<UINT>(-40), TRUE);
  char text[16];
  GetDlgItemTextA(page, fake::IDC_EDIT, text, sizeof text);
  EXPECT_STREQ(text, "-40");
}

TEST_F(Dialogs, ModalDialogRunsTheScriptAndDisablesItsOwner) {
  makePage();
  // Starts as true, so finding it false later proves both that the script ran and that the owner
  // was disabled then.
  bool ownerEnabledInside = true;
  // The script must be queued before the dialog opens, because DialogBoxParamA returns only after
  // the dialog has ended. Pressing OK comes last, since recordingProc ends the dialog on it.
  sim::QueueModalScript([&](HWND dlg) {
    ownerEnabledInside = IsWindowEnabled(host);
    sim::PressButton(GetDlgItem(dlg, fake::IDC_CHECK));
    sim::PressButton(GetDlgItem(dlg, IDOK));
  });
  heard.clear();
  // The owner passed in is the page, a child window. The window that gets disabled is its
  // top-level parent, the host, and it must be enabled again on return.
  INT_PTR r = DialogBoxParamA(module, MAKEINTRESOURCEA(fake::IDD_SMALL), page, recordingProc, 0);
  EXPECT_EQ(r, IDOK);
  EXPECT_FALSE(ownerEnabledInside);  // the owner is the page's top-level window
  EXPECT_TRUE(IsWindowEnabled(host));
  EXPECT_EQ(heard.back().msg, WM_DESTROY);
  // With nothing scripted the person closes it as with Escape.
  EXPECT_EQ(DialogBoxParamA(module, "SMALL", host, recordingProc, 0), IDCANCEL);
  // A missing template gives -1, which cannot be mistaken for a button id. An injected failure of
  // the creation gives the same result.
  EXPECT_EQ(DialogBoxParamA(module, "NOSUCH", host, recordingProc, 0), -1);
  m.faults().failAfter("CreateDialog", 1);
  EXPECT_EQ(DialogBoxParamA(module, "SMALL", host, recordingProc, 0), -1);
}

// Ends the dialog from within WM_INITDIALOG and uses the creation parameter as the result, so the
// caller can tell that its own value came back.
INT_PTR CALLBACK endsAtOnce(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) EndDialog(dlg, lp);
  return msg == WM_INITDIALOG;
}

// A dialog that ends during its start never reaches the modal phase. The queued script therefore
// stays pending, the result is the 42 passed in, and no window is left.
TEST_F(Dialogs, EndDialogWhileStarting) {
  bool scriptRan = false;
  sim::QueueModalScript([&](HWND) { scriptRan = true; });
  EXPECT_EQ(DialogBoxParamA(module, "SMALL", nullptr, endsAtOnce, 42), 42);
  EXPECT_FALSE(scriptRan);
  EXPECT_EQ(sim::PendingModalScripts(), 1u);
  EXPECT_EQ(sim::Windows().count(), 0u);
}

TEST_F(Dialogs, LoadStringTruncatesAndTerminates) {
  char buf[32];
  EXPECT_EQ(LoadStringA(module, 2, buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "Tarrant TK");
  // A buffer of five holds four characters and the NUL. The result counts only the characters
  // copied.
  EXPECT_EQ(LoadStringA(module, 2, buf, 5), 4);
  EXPECT_STREQ(buf, "Tarr");
  EXPECT_EQ(LoadStringA(module, 7, buf, sizeof buf), 14);
  EXPECT_STREQ(buf, "not available\n");
  // Old content in the buffer shows that a missing string clears the text and does not just return
  // zero.
  std::strcpy(buf, "old");
  EXPECT_EQ(LoadStringA(module, 99, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(LoadStringA(reinterpret_cast<HINSTANCE>(0x4444), 2, buf, sizeof buf), 0);
  // With no room even for a NUL, the result is zero.
  EXPECT_EQ(LoadStringA(module, 2, buf, 0), 0);
  m.faults().failAfter("LoadStringA", 1);
  EXPECT_EQ(LoadStringA(module, 2, buf, sizeof buf), 0);
}

constexpr StringResource germanStrings[] = {{2, "Tarrant TK"}, {3, "Werkseinstellungen wiederherstellen?"}};
// The number after each table is its length, so the 2 has to follow germanStrings when a string is
// added or removed. The other tables are absent: null with a length of zero.
constexpr ResourceModule german = {"CWLangGE.dll", germanStrings, 2, nullptr, 0, nullptr, 0, nullptr, 0};

// The name is unknown until the library is installed. After that the handle from LoadLibraryA
// serves as the key to its strings until the library is unloaded.
TEST(ResourceLibraries, LoadedByNameCarryTheirResources) {
  sim::Machine m;
  EXPECT_EQ(LoadLibraryA("CWLangGE.dll"), nullptr);
  sim::InstallResourceLibrary("CWLangGE.dll", &german);
  HMODULE lib = LoadLibraryA("CWLangGE.dll");
  ASSERT_NE(lib, nullptr);
  char text[64];
  EXPECT_EQ(LoadStringA(lib, 3, text, sizeof text), 36);
  EXPECT_STREQ(text, "Werkseinstellungen wiederherstellen?");
  // This second load returns the same handle and adds a reference, which is why two FreeLibrary
  // calls are needed before the strings are gone.
  EXPECT_EQ(LoadLibraryA("cwlangge"), lib);  // the loader's names ignore case and ".dll"
  FreeLibrary(lib);
  FreeLibrary(lib);
  // Unloaded, the handle carries nothing any more.
  EXPECT_EQ(LoadStringA(lib, 3, text, sizeof text), 0);
  // The start of an installed name is no match; only the missing ".dll" is forgiven.
  EXPECT_EQ(LoadLibraryA("CWLang"), nullptr);  // no library without a suffix
}

TEST(ResourceLibraries, ALibraryMayCarryItsOwnResources) {
  // Here the module brings its resources through an export and needs no separate install. The
  // export table holds function pointers, so the address of the data is cast to that type; it must
  // be read as data and never called.
  sim::Machine m{sim::Machine::Defaults().inProcessModule(
      "CWLangDU", nullptr,
      {{sim::RESOURCE_MODULE_EXPORT, reinterpret_cast<INT_PTR (*)()>(const_cast<ResourceModule*>(&german))}})};
  HMODULE lib = LoadLibraryA("CWLangDU.dll");
  ASSERT_NE(lib, nullptr);
  // A marker value: loading a string successfully must leave the last error as it was.
  SetLastError(1234);
  char text[64];
  EXPECT_EQ(LoadStringA(lib, 2, text, sizeof text), 10);
  EXPECT_EQ(GetLastError(), 1234u);
  EXPECT_EQ(LoadStringA(GetModuleHandleA(nullptr), 2, text, sizeof text), 0);  // the process carries none
}

TEST(Wsprintf, Win32FormatRules) {
  // The u prefix gives 16-bit characters whatever the width of wchar_t is on the build platform.
  // The final zero is needed because the conversions read up to a NUL.
  const WCHAR chip[] = {u'G', u'L', u'i', u'n', u't', 0};
  struct Case {
    std::string expected;
    std::string got;
  };
  char b[1100];
  std::vector<Case> cases;
  // The format call is an argument and so has filled b before this body runs; the copy is made
  // before the next call overwrites b. Taking n characters also checks the returned length, since
  // a wrong count gives a different string.
  auto add = [&](const char* want, int n) { cases.push_back({want, std::string(b, static_cast<size_t>(n))}); };
  add("1280 x 1024\n32\n", wsprintfA(b, "%ld x %ld\n%ld\n", 1280, 1024, 32));
  add("v3.0TR-B0012", wsprintfA(b, "v%d.%dTR-B%04d", 3, 0, 12));
  add("16 MB Video / 16 MB Texture", wsprintfA(b, "%ld MB Video / %ld MB Texture", 16777216 >> 20, 16));
  // Both spellings read a wide string and print it as narrow text.
  add("GLint", wsprintfA(b, "%ls", chip));
  add("GLint", wsprintfA(b, "%S", chip));
  // A null string pointer prints a fixed word and is not read.
  add("(null)", wsprintfA(b, "%s", static_cast<const char*>(nullptr)));
  // The sign counts toward the width: padding -42 with zeros to five places gives -0042.
  add("  -42|-42  |-0042", wsprintfA(b, "%5d|%-5d|%05d", -42, -42, -42));
  // The prefix counts toward the width as well: six places for 255 are 0X, two zeros and FF.
  add("ff FF 0xff 0X00FF", wsprintfA(b, "%x %X %#x %#06X", 255, 255, 255, 255));
  add("4294967295 -1", wsprintfA(b, "%u %i", 0xFFFFFFFFu, -1));
  // The precision cuts the text to three characters, while the width only pads on the left.
  add("Tar|   ab", wsprintfA(b, "%.3s|%5s", "Tarrant", "ab"));
  add("ABD", wsprintfA(b, "%c%c%c", 'A', 'B', 'D'));
  add("100%", wsprintfA(b, "%d%%", 100));
  add("0012", wsprintfA(b, "%.4d", 12));
  add("q", wsprintfA(b, "%q"));  // an unknown type prints itself
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
  // At most 1024 characters with the NUL.
  std::string big(2000, 'x');
  EXPECT_EQ(wsprintfA(b, "%s", big.c_str()), WSPRINTF_LIMIT - 1);
  // The return value and the text must agree: 2000 characters are cut to 1023 plus the NUL, which
  // fits the 1100 bytes of b.
  EXPECT_EQ(std::strlen(b), static_cast<size_t>(WSPRINTF_LIMIT - 1));
}

// Each box takes the next queued answer. The first gets No. The second refuses Retry, which it
// does not offer, and answers OK. The third finds the queue empty and takes its default button,
// the second of Yes, No and Cancel, which is No.
TEST(MessageBoxes, ScriptedAnswersAndTheLog) {
  sim::Machine m;
  sim::ScriptMessageBoxAnswer(IDNO);
  sim::ScriptMessageBoxAnswer(IDRETRY);  // not a button of the second box
  EXPECT_EQ(MessageBoxA(nullptr, "Are you sure?", "Tarrant TK", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Note", "Softimage Support", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "Again?", nullptr, MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
  const auto& log = sim::MessageBoxLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].text, "Are you sure?");
  EXPECT_EQ(log[0].caption, "Tarrant TK");
  EXPECT_EQ(log[0].type & MB_ICONMASK, MB_ICONQUESTION);
  EXPECT_TRUE(log[0].scripted);
  EXPECT_TRUE(log[1].answerRefused);
  // A null caption is shown as the system's default title.
  EXPECT_EQ(log[2].caption, "Error");
  EXPECT_FALSE(log[2].scripted);
  m.faults().failAfter("MessageBoxA", 1);
  EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_OK), 0);
  // The box that failed returned 0 and was never shown, so the log does not grow.
  EXPECT_EQ(sim::MessageBoxLog().size(), 3u);
}

TEST_F(Dialogs, WinHelpRecordsWhatWouldShow) {
  makePage();
  sim::AddSystemFile("zelvactab.hlp");
  // Pairs of control id and help context, ended by a pair of zeros. 0xFFFFFFFF is the id of static
  // controls, -1 seen as unsigned.
  static const DWORD table[] = {fake::IDC_CHECK, 120, 0xFFFFFFFF, 110, 0, 0};
  HWND staticText = nullptr;
  // Static texts can share the id -1, so the test looks through the children for one; if there are
  // several, the last one wins, which is enough because the table maps them all alike.
  for (HWND h : sim::Windows().children(page))
    if (GetDlgCtrlID(h) == IDC_STATIC) staticText = h;
  EXPECT_TRUE(
      WinHelpA(GetDlgItem(page, fake::IDC_CHECK), "zelvactab.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(table)));
  // The context menu form uses the same table and finds 110 through the shared static id.
  EXPECT_TRUE(WinHelpA(staticText, "zelvactab.hlp", HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(table)));
  EXPECT_TRUE(
      WinHelpA(GetDlgItem(page, fake::IDC_LIST), "zelvactab.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(table)));
  EXPECT_TRUE(
      WinHelpA(page, "cwlangge.hlp", HELP_KEY, reinterpret_cast<ULONG_PTR>("Tarrant Panel - Information Page")));
  const auto& log = sim::WinHelpLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_TRUE(log[0].contextFound);
  EXPECT_EQ(log[0].contextId, 120u);
  EXPECT_TRUE(log[0].fileFound);
  EXPECT_EQ(log[1].controlId, IDC_STATIC);
  EXPECT_EQ(log[1].contextId, 110u);
  // The list box is not in the table. The call still succeeds, and only the log tells that no
  // context was found.
  EXPECT_FALSE(log[2].contextFound);
  EXPECT_EQ(log[3].command, HELP_KEY);
  EXPECT_EQ(log[3].key, "Tarrant Panel - Information Page");
  // This help file was never added, yet the call returned TRUE, so the result alone does not show
  // whether the file exists.
  EXPECT_FALSE(log[3].fileFound);
}

TEST(DisplaySettings, ModesAndChanges) {
  sim::Machine m{sim::Machine::Defaults()
                     .displayModes({{640, 480, 32, 60}, {1024, 768, 8, 60}, {1024, 768, 32, 75}, {1280, 1024, 32, 75}})
                     .displayMode(1280, 1024, 32, 75)};
  DEVMODEA dm{};
  // The caller has to state the size of the structure before each use; a size of 40 is refused
  // further down.
  dm.dmSize = sizeof dm;
  std::vector<std::string> seen;
  // The index runs from zero until the call fails past the last of the four modes, and the modes
  // come in the order they were given.
  for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &dm); ++i)
    seen.push_back(std::to_string(dm.dmPelsWidth) + "x" + std::to_string(dm.dmBitsPerPel));
  EXPECT_EQ(seen, (std::vector<std::string>{"640x32", "1024x8", "1024x32", "1280x32"}));
  EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\Display7", 0, &dm));
  dm.dmSize = 40;
  EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 0, &dm));
  dm.dmSize = sizeof dm;
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &dm));
  EXPECT_EQ(dm.dmDisplayFrequency, 75u);

  // This one device context is kept for the whole test, so its values must follow each mode change
  // without a new GetDC.
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, 8), 1280);  // HORZRES

  // A test of a mode changes nothing; a change with the registry update
  // changes the screen and the stored mode.
  DEVMODEA want{};
  want.dmSize = sizeof want;
  // Only members named here count. Colour depth is not among them, so the change keeps the current
  // 32 bits and matches the listed 1024 x 768 mode at 75 Hz.
  want.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  want.dmPelsWidth = 1024;
  want.dmPelsHeight = 768;
  want.dmDisplayFrequency = 75;
  EXPECT_EQ(ChangeDisplaySettingsA(&want, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetDeviceCaps(screen, 8), 1280);
  EXPECT_EQ(ChangeDisplaySettingsA(&want, CDS_UPDATEREGISTRY), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetDeviceCaps(screen, 8), 1024);
  EXPECT_EQ(GetDeviceCaps(screen, 116), 75);  // VREFRESH
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_REGISTRY_SETTINGS, &dm));
  EXPECT_EQ(dm.dmPelsWidth, 1024u);
  // A depth change waits for the restart: the registry takes it, the screen not.
  want.dmFields = DM_BITSPERPEL;
  // Depth 8 at 60 Hz completes the listed mode 1024 x 768 x 8. The width set below is not named in
  // dmFields, so the size comes from the present settings.
  want.dmBitsPerPel = 8;
  want.dmPelsWidth = 1024;
  want.dmDisplayFrequency = 60;
  want.dmFields |= DM_DISPLAYFREQUENCY;
  EXPECT_EQ(ChangeDisplaySettingsA(&want, CDS_UPDATEREGISTRY), DISP_CHANGE_RESTART);
  EXPECT_EQ(GetDeviceCaps(screen, 12), 32);  // BITSPIXEL
  // Not in the list.
  want.dmFields = DM_PELSWIDTH;
  want.dmPelsWidth = 1152;
  EXPECT_EQ(ChangeDisplaySettingsA(&want, CDS_TEST), DISP_CHANGE_BADMODE);
  // The width is still one that is not listed, yet the answer names the flags: an unknown flag is
  // reported ahead of a bad mode.
  EXPECT_EQ(ChangeDisplaySettingsA(&want, 0x8000), DISP_CHANGE_BADFLAGS);
  // Scripted answers come first.
  sim::ScriptDisplayChange(DISP_CHANGE_FAILED);
  want.dmPelsWidth = 640;
  want.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  want.dmPelsHeight = 480;
  // 640 x 480 at 60 Hz is in the list, so the failure can only come from the scripted answer.
  EXPECT_EQ(ChangeDisplaySettingsA(&want, CDS_TEST), DISP_CHANGE_FAILED);
  const auto& changes = sim::Display().changes;
  // Each of the six calls is logged, the tests and the refused ones included, so a new call above
  // changes this count.
  ASSERT_EQ(changes.size(), 6u);
  EXPECT_TRUE(changes.back().scripted);
  EXPECT_EQ(changes.back().mode.width, 640u);
  EXPECT_EQ(changes[0].flags, CDS_TEST);
  ReleaseDC(nullptr, screen);
}

}  // namespace
