// The display control panel stand-in with a small fake tab: a COM server with
// one page, as a control-panel extension is built.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "desk/desk_pages.h"
#include "desk/display_control_panel.h"
#include "desk/person.h"
#include "fake_resources.h"
#include "kernel32/kernel32.h"
#include "kernel32/kernel32_state.h"
#include "machine/machine.h"
#include "user32/dialog_help.h"
#include "user32/dialog_messagebox.h"
#include "user32/dialog_window_manager.h"

namespace faketab {

// Runs the simulated display control panel against a small COM extension defined here, and watches
// both ends. The panel calls DllGetClassObject, creates an Ext through the factory and has it add
// one property page, whose dialog procedure records what it receives in the global heard list. The
// tests then act as a user through sim::Person and compare that list with the panel's own state.
// The object and lock counts decide whether the server may be unloaded. These globals outlive a
// test, so they must be reset before the tab is loaded.
constexpr CLSID classId = {0x3E91A4C2, 0x5D07, 0x4B8F, {0x9C, 0x36, 0xA2, 0xF0, 0xD8, 0xB1, 0xE4, 0x75}};
// The handle the page templates are looked up under. DllMain replaces it while the tab is loaded
// as a library.
HINSTANCE module = reinterpret_cast<HINSTANCE>(0x20000000);
// Live Ext objects and server locks; either being nonzero keeps the server from being unloaded.
LONG objects = 0, locks = 0;

// One message as the page received it. Fields a message does not use are 0; at WM_INITDIALOG,
// state holds the page's lParam.
struct Heard {
  UINT msg;
  int id;      // control: WM_COMMAND, WM_HELP, WM_CONTEXTMENU
  UINT code;   // notification
  UINT state;  // check state at WM_COMMAND; PSHNOTIFY lParam at WM_NOTIFY
};
// In order of arrival. The modal sheet's page uses the same procedure and so records here too.
std::vector<Heard> heard;

// Pairs of control id and help context, ended by a pair of zeros: IDC_CHECK leads to 120 and
// IDC_CHECK_DISABLED to 101.
constexpr DWORD helpIds[] = {fake::IDC_CHECK, 120, fake::IDC_CHECK_DISABLED, 101, 0xFFFFFFFF, 50, 0, 0};

// Serves both the tab's page and the page of the modal sheet it opens; their lParam values, 5 and
// 99, tell them apart.
INT_PTR CALLBACK pageProc(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      // A property page gets its own PROPSHEETPAGE as lParam here, which is how the value given at
      // creation comes back.
      heard.push_back({msg, 0, 0, static_cast<UINT>(reinterpret_cast<PROPSHEETPAGEA*>(lp)->lParam)});
      for (const char* name : {"Generic Multisync", "Tarrant 21", "DDC Capable"})
        SendDlgItemMessageA(page, fake::IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      // Selecting comes after filling, because an index is accepted only once its entry exists.
      SendDlgItemMessageA(page, fake::IDC_COMBO, CB_SETCURSEL, 0, 0);
      for (const char* mode : {"640 by 480, True Color, 60 Hertz", "1280 by 1024, True Color, 75 Hertz"})
        SendDlgItemMessageA(page, fake::IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode));
      SendDlgItemMessageA(page, fake::IDC_LIST, LB_SETCURSEL, 1, 0);
      CheckRadioButton(page, fake::IDC_RADIO_ONE, fake::IDC_RADIO_THREE, fake::IDC_RADIO_ONE);
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wp);
      // Recorded before anything is sent on, so the check state is the one the page found on
      // arrival.
      heard.push_back({msg, id, HIWORD(wp), IsDlgButtonChecked(page, id)});
      // Asks the sheet to report that a restart is needed; its result then becomes
      // ID_PSREBOOTSYSTEM.
      if (id == fake::IDC_REBOOT) SendMessageA(GetParent(page), PSM_REBOOTSYSTEM, 0, 0);
      // Opens a second sheet from inside the command handler. PropertySheetA returns only once
      // that sheet has closed, so the structures on the stack live long enough.
      if (id == fake::IDC_MODAL) {
        PROPSHEETPAGEA psp{};
        psp.dwSize = sizeof psp;
        psp.hInstance = module;
        psp.pszTemplate = MAKEINTRESOURCEA(fake::IDD_PAGE);
        psp.pfnDlgProc = pageProc;
        psp.lParam = 99;
        PROPSHEETHEADERA h{};
        h.dwSize = sizeof h;
        // Makes the sheet read ppsp as page descriptions instead of page handles.
        h.dwFlags = PSH_PROPSHEETPAGE;
        h.hwndParent = page;
        h.hInstance = module;
        h.pszCaption = "Tarrant TK";
        h.nPages = 1;
        h.ppsp = &psp;
        PropertySheetA(&h);
      }
      // Any command counts as a change and enables Apply, including the one that opened the modal
      // sheet, once that has closed.
      SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<PSHNOTIFY*>(lp);
      // For PSN_APPLY the lParam tells OK (TRUE) from Apply (FALSE).
      heard.push_back({msg, 0, n->hdr.code, static_cast<UINT>(n->lParam)});
      return TRUE;
    }
    case WM_HELP: {
      auto* info = reinterpret_cast<HELPINFO*>(lp);
      heard.push_back({msg, info->iCtrlId, 0, 0});
      // WinHelp looks up the control's id in the table, so the control's window is passed rather
      // than the page's.
      WinHelpA(static_cast<HWND>(info->hItemHandle), "fake.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(helpIds));
      return TRUE;
    }
    case WM_CONTEXTMENU:
      // Here wParam is the window that was clicked, so its id has to be asked for.
      heard.push_back({msg, GetDlgCtrlID(reinterpret_cast<HWND>(wp)), 0, 0});
      WinHelpA(reinterpret_cast<HWND>(wp), "fake.hlp", HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(helpIds));
      return TRUE;
    case WM_DESTROY: return TRUE;
  }
  return FALSE;
}

// The extension object and its factory, interface tables in slot order.
struct Ext {
  // Must stay the first member: the methods get a pointer to the interface and cast it to the
  // whole object. Factory relies on the same layout.
  IShellPropSheetExt iface;
  LONG refs;
};
struct Factory {
  IClassFactory iface;
  LONG refs;
};

// Success hands out a reference that the caller must release; an unknown interface gives null and
// leaves the count alone.
HRESULT STDMETHODCALLTYPE extQuery(IShellPropSheetExt* self, REFIID iid, void** out) {
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IShellPropSheetExt)) {
    *out = self;
    ++reinterpret_cast<Ext*>(self)->refs;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE extAddRef(IShellPropSheetExt* self) { return ++reinterpret_cast<Ext*>(self)->refs; }
ULONG STDMETHODCALLTYPE extRelease(IShellPropSheetExt* self) {
  auto* e = reinterpret_cast<Ext*>(self);
  // The new count is kept in a local because the object may be gone by the time it is returned.
  LONG r = --e->refs;
  if (r == 0) {
    --objects;
    delete e;
  }
  return static_cast<ULONG>(r);
}
// Creates the page and offers it through the callback. Once add accepts it the sheet owns the
// handle; until then it belongs to this method.
HRESULT STDMETHODCALLTYPE extAddPages(IShellPropSheetExt*, LPFNADDPROPSHEETPAGE add, LPARAM lp) {
  PROPSHEETPAGEA psp{};
  psp.dwSize = sizeof psp;
  // Takes the tab's title from pszTitle rather than the template, and enables the Help button for
  // this page.
  psp.dwFlags = PSP_USETITLE | PSP_HASHELP;
  psp.hInstance = module;
  psp.pszTemplate = MAKEINTRESOURCEA(fake::IDD_PAGE);
  psp.pszTitle = "Tarrant TK";
  psp.pfnDlgProc = pageProc;
  psp.lParam = 5;
  HPROPSHEETPAGE page = CreatePropertySheetPageA(&psp);
  if (!page) return E_OUTOFMEMORY;
  if (!add(page, lp)) {
    // A refused page has no other owner and would stay alive without this.
    DestroyPropertySheetPage(page);
    return E_FAIL;
  }
  return S_OK;
}
HRESULT STDMETHODCALLTYPE extReplacePage(IShellPropSheetExt*, UINT, LPFNADDPROPSHEETPAGE, LPARAM) { return S_OK; }
// A COM caller reaches the methods by position, so the order must be that of the interface.
constexpr IShellPropSheetExtVtbl extTable = {extQuery, extAddRef, extRelease, extAddPages, extReplacePage};

HRESULT STDMETHODCALLTYPE factoryQuery(IClassFactory* self, REFIID iid, void** out) {
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
    *out = self;
    ++reinterpret_cast<Factory*>(self)->refs;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE factoryAddRef(IClassFactory* self) { return ++reinterpret_cast<Factory*>(self)->refs; }
ULONG STDMETHODCALLTYPE factoryRelease(IClassFactory* self) {
  auto* f = reinterpret_cast<Factory*>(self);
  LONG r = --f->refs;
  if (r == 0) delete f;
  return static_cast<ULONG>(r);
}
// The object starts with no references and extQuery adds the first, so a successful caller holds
// exactly one. If the interface is unknown the object is deleted directly, before it is counted in
// objects.
HRESULT STDMETHODCALLTYPE factoryCreate(IClassFactory*, IUnknown* outer, REFIID iid, void** out) {
  *out = nullptr;
  // Refuses to be made part of an outer object.
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* e = new Ext{{&extTable}, 0};
  HRESULT hr = extQuery(&e->iface, iid, out);
  if (FAILED(hr)) {
    delete e;
    return hr;
  }
  ++objects;
  return hr;
}
HRESULT STDMETHODCALLTYPE factoryLock(IClassFactory*, BOOL lock) {
  locks += lock ? 1 : -1;
  return S_OK;
}
constexpr IClassFactoryVtbl factoryTable = {factoryQuery, factoryAddRef, factoryRelease, factoryCreate, factoryLock};

// Class and interface are checked before the factory is allocated, so a refusal has nothing to
// free. The factory starts at 0 references and the explicit AddRef gives the caller its one.
HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  *out = nullptr;
  if (!IsEqualCLSID(clsid, classId)) return CLASS_E_CLASSNOTAVAILABLE;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
  auto* f = new Factory{{&factoryTable}, 0};
  *out = f;
  factoryAddRef(&f->iface);
  return S_OK;
}
HRESULT STDAPICALLTYPE DllCanUnloadNow() { return objects || locks ? S_FALSE : S_OK; }

// Loaded as a library, the tab's resources are its module's.
HINSTANCE fixedModule = module;
// While the library is loaded, pages must find their templates under its handle. Detaching goes
// back to the fixed handle for tests that call the tab's functions directly.
BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) module = self;
  if (reason == DLL_PROCESS_DETACH) module = fixedModule;
  return TRUE;
}

}  // namespace faketab

namespace {

using faketab::heard;

struct Desk : ::testing::Test {
  // Declared before desk, so the machine is still there when the panel is destroyed.
  sim::Machine m;
  std::unique_ptr<sim::DisplayControlPanel> desk;
  HWND sheet = nullptr;
  void SetUp() override {
    heard.clear();
    // Counts left by an earlier test would otherwise distort the unload answers and the leak
    // checks.
    faketab::objects = faketab::locks = 0;
    // Has to come before any page is created, as the template is found through this handle.
    sim::AttachModuleResources(faketab::module, &fake::module);
    desk = std::make_unique<sim::DisplayControlPanel>();
  }
  void TearDown() override { desk.reset(); }
  // Loads the tab and opens the sheet on its page.
  sim::Person openOnTab() {
    // These are EXPECT checks because an ASSERT returns without a value, which this method cannot
    // do.
    EXPECT_EQ(desk->addExtension(faketab::classId, faketab::DllGetClassObject, faketab::DllCanUnloadNow), S_OK);
    // Pages are numbered from 0 with the panel's own first, so their count is the index of the
    // first extension page.
    sheet = desk->open(sim::DESK_OWN_PAGES);
    EXPECT_NE(sheet, nullptr);
    return sim::Person(sheet);
  }
  // Keeps only the notification codes, in order, and leaves out commands and help messages.
  std::vector<UINT> notifications() {
    std::vector<UINT> codes;
    for (const auto& h : heard)
      if (h.msg == WM_NOTIFY) codes.push_back(h.code);
    return codes;
  }
};

TEST_F(Desk, LoadsTheServerAndShowsItsPageAfterItsOwn) {
  sim::Person p = openOnTab();
  const auto& load = desk->loads().back();
  EXPECT_EQ(load.classObject, S_OK);
  EXPECT_EQ(load.createInstance, S_OK);
  EXPECT_EQ(load.pagesTaken, 1);
  EXPECT_EQ(faketab::objects, 1);
  EXPECT_EQ(p.caption(), "Display Properties");
  // Five pages of the panel's own and the tab's one.
  ASSERT_EQ(p.pageCount(), 6);
  EXPECT_EQ(p.pageTitle(sim::DESK_PAGE_SETTINGS), "Settings");
  EXPECT_EQ(p.pageTitle(5), "Tarrant TK");
  EXPECT_EQ(p.currentPage(), 5);
  // Stops the test before the list is indexed if the page was never initialised.
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard[0].msg, static_cast<UINT>(WM_INITDIALOG));
  EXPECT_EQ(heard[0].state, 5u);  // the page's own parameter, through its description
  EXPECT_EQ(notifications(), (std::vector<UINT>{PSN_SETACTIVE}));
  // 0 means that no page asked for a restart.
  EXPECT_EQ(desk->close(), 0);
  EXPECT_EQ(faketab::objects, 0);
  EXPECT_EQ(desk->unloadAnswers(), (std::vector<HRESULT>{S_OK}));
  EXPECT_EQ(sim::LivePropertySheetPages(), 0u);
  // With objects and pages also at zero, closing has released everything the tab brought in.
  EXPECT_EQ(sim::Windows().count(), 0u);
}

TEST_F(Desk, AnUnknownClassAddsNothing) {
  constexpr CLSID other = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(desk->addExtension(other, faketab::DllGetClassObject, faketab::DllCanUnloadNow), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(desk->extensionPages(), 0);
  // The panel turns down the next page it is offered, so extAddPages takes its failure path: one
  // page offered, none taken.
  desk->refusePages(1);
  EXPECT_EQ(desk->addExtension(faketab::classId, faketab::DllGetClassObject, faketab::DllCanUnloadNow), E_FAIL);
  EXPECT_EQ(desk->loads().back().pagesOffered, 1);
  EXPECT_EQ(desk->loads().back().pagesTaken, 0);
  EXPECT_EQ(sim::LivePropertySheetPages(), 0u);  // the tab destroyed the refused page
  // Makes the first call fail, which the tab reports as out of memory.
  m.faults().failAfter("CreatePropertySheetPageA", 1);
  EXPECT_EQ(desk->addExtension(faketab::classId, faketab::DllGetClassObject, faketab::DllCanUnloadNow), E_OUTOFMEMORY);
  sim::Person p(desk->open());
  // After three failed loads the sheet still opens, with its own pages alone.
  EXPECT_EQ(p.pageCount(), sim::DESK_OWN_PAGES);
  EXPECT_EQ(p.currentPage(), sim::DESK_PAGE_SETTINGS);
  EXPECT_EQ(p.text(sim::IDC_DESK_AREA), "1280 by 1024 pixels");
  EXPECT_EQ(p.text(sim::IDC_DESK_COLORS), "True Color (32 bit)");
  desk->close();
  EXPECT_EQ(faketab::objects, 0);
}

TEST_F(Desk, ClicksToggleFirstAndSkipWhatCannotBeReached) {
  sim::Person p = openOnTab();
  // Drops the messages from opening the page, so the indexes below start at the click.
  heard.clear();
  EXPECT_TRUE(p.click(fake::IDC_CHECK));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].msg, static_cast<UINT>(WM_COMMAND));
  EXPECT_EQ(heard[0].code, BN_CLICKED);
  EXPECT_EQ(heard[0].state, BST_CHECKED);  // toggled before the page heard of it
  EXPECT_TRUE(p.checked(fake::IDC_CHECK));
  EXPECT_TRUE(p.applyEnabled());  // the page sent PSM_CHANGED
  // Disabled, hidden, a group box, a label and an id that does not exist: none can be clicked, and
  // the unchanged list size shows that the page heard nothing.
  EXPECT_FALSE(p.click(fake::IDC_CHECK_DISABLED));
  EXPECT_FALSE(p.click(fake::IDC_CHECK_HIDDEN));
  EXPECT_FALSE(p.click(fake::IDC_GROUP));
  EXPECT_FALSE(p.click(fake::IDC_LABEL));
  EXPECT_FALSE(p.click(4242));
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_FALSE(p.checked(fake::IDC_CHECK_DISABLED));
  // Radio buttons.
  EXPECT_TRUE(p.checked(fake::IDC_RADIO_ONE));
  EXPECT_TRUE(p.click(fake::IDC_RADIO_THREE));
  // Choosing one radio button clears the others of its group.
  EXPECT_FALSE(p.checked(fake::IDC_RADIO_ONE));
  EXPECT_TRUE(p.checked(fake::IDC_RADIO_THREE));
  // Combo and list entries.
  EXPECT_TRUE(p.pick(fake::IDC_COMBO, "DDC Capable"));
  EXPECT_EQ(p.text(fake::IDC_COMBO), "DDC Capable");
  EXPECT_TRUE(p.pick(fake::IDC_LIST, 0));
  // The list has two entries, so index 5 is refused without a message. The last two records are
  // therefore the combo's and then the list's.
  EXPECT_FALSE(p.pick(fake::IDC_LIST, 5));
  EXPECT_EQ(heard[heard.size() - 2].code, CBN_SELCHANGE);
  EXPECT_EQ(heard.back().code, LBN_SELCHANGE);
  EXPECT_EQ(p.control(fake::IDC_LIST).selection, 0);
}

TEST_F(Desk, ApplyOkAndTheRestartOffer) {
  sim::Person p = openOnTab();
  EXPECT_FALSE(p.apply());  // nothing changed yet: Apply is greyed
  p.click(fake::IDC_CHECK);
  heard.clear();
  ASSERT_TRUE(p.apply());
  // After Apply the sheet stays open, so the page is made active again; with OK, further down,
  // that last notification is absent.
  EXPECT_EQ(notifications(), (std::vector<UINT>{PSN_KILLACTIVE, PSN_APPLY, PSN_SETACTIVE}));
  // The list was cleared just before, so index 1 is PSN_APPLY.
  EXPECT_EQ(heard[1].state, static_cast<UINT>(FALSE));
  EXPECT_FALSE(p.applyEnabled());
  EXPECT_TRUE(p.click(fake::IDC_REBOOT));
  // Has to be set before OK, because the restart question is asked while the sheet closes.
  sim::ScriptMessageBoxAnswer(IDNO);
  heard.clear();
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(notifications(), (std::vector<UINT>{PSN_KILLACTIVE, PSN_APPLY}));
  EXPECT_EQ(heard[1].state, static_cast<UINT>(TRUE));
  EXPECT_FALSE(desk->isOpen());
  // The sheet has already closed through OK; close still gives its result.
  EXPECT_EQ(desk->close(), ID_PSREBOOTSYSTEM);
  EXPECT_TRUE(desk->restartOffered());
  EXPECT_FALSE(desk->restartAccepted());
  ASSERT_EQ(sim::MessageBoxLog().size(), 1u);
  EXPECT_EQ(sim::MessageBoxLog()[0].caption, "System Settings Change");
}

TEST_F(Desk, HelpOnAControlAndContextHelp) {
  sim::Person p = openOnTab();
  heard.clear();
  EXPECT_TRUE(p.pressF1(fake::IDC_CHECK));
  EXPECT_FALSE(p.pressF1(fake::IDC_CHECK_DISABLED));  // it cannot have the focus
  EXPECT_TRUE(p.rightClick(fake::IDC_CHECK_DISABLED));
  EXPECT_FALSE(p.rightClick(fake::IDC_CHECK_HIDDEN));
  EXPECT_TRUE(p.rightClick(fake::IDC_LABEL));
  // One F1 press and two right clicks; the refused ones left no record.
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].msg, static_cast<UINT>(WM_HELP));
  EXPECT_EQ(heard[0].id, fake::IDC_CHECK);
  EXPECT_EQ(heard[1].msg, static_cast<UINT>(WM_CONTEXTMENU));
  const auto& help = sim::WinHelpLog();
  ASSERT_EQ(help.size(), 3u);
  EXPECT_EQ(help[0].command, HELP_WM_HELP);
  // Found through helpIds: 120 for the check box, then 101 for the disabled one, which still
  // answers a right click.
  EXPECT_EQ(help[0].contextId, 120u);
  EXPECT_EQ(help[1].contextId, 101u);
  EXPECT_FALSE(help[2].contextFound);  // 1050 is not in the table
  EXPECT_TRUE(p.help());
  EXPECT_EQ(heard.back().code, PSN_HELP);
}

TEST_F(Desk, SwitchingPagesAndAModalSheetFromThePage) {
  sim::Person p = openOnTab();
  heard.clear();
  ASSERT_TRUE(p.showPage("Settings"));
  // Only the tab's page records here, so the Settings page becoming active leaves no entry.
  EXPECT_EQ(notifications(), (std::vector<UINT>{PSN_KILLACTIVE}));
  EXPECT_EQ(p.text(sim::IDC_DESK_REFRESH), "75 Hertz");
  ASSERT_TRUE(p.showPage(5));
  heard.clear();
  // Starts as true so that the check after the click fails if the script never runs.
  bool deskReachable = true;
  // Must be queued before the click, which does not return until the modal sheet has closed; the
  // script is what closes it.
  sim::QueueModalScript([&](HWND configure) {
    sim::Person inner(configure);
    // The owner is disabled while the modal sheet is open, so neither a click nor OK may get
    // through.
    deskReachable = p.click(fake::IDC_CHECK) || p.ok();
    EXPECT_EQ(GetParent(configure), sheet);  // owned by the control panel's sheet
    EXPECT_TRUE(inner.click(fake::IDC_CHECK));
    EXPECT_TRUE(inner.ok());
  });
  EXPECT_TRUE(p.click(fake::IDC_MODAL));
  EXPECT_FALSE(deskReachable);
  EXPECT_TRUE(p.click(fake::IDC_CHECK));  // the control panel answers again
  // Confirms that the queued script was used.
  EXPECT_EQ(sim::PendingModalScripts(), 0u);
}

TEST_F(Desk, PictureShowsTextsAndStates) {
  sim::Person p = openOnTab();
  p.click(fake::IDC_CHECK);
  // Index 1 is the second entry, "Tarrant 21", which the picture must then show.
  p.pick(fake::IDC_COMBO, 1);
  std::string svg = p.svg();
  auto has = [&](const std::string& s) { return svg.find(s) != std::string::npos; };
  EXPECT_TRUE(has("<svg"));
  EXPECT_TRUE(has("Display Properties"));
  EXPECT_TRUE(has(">Tarrant TK</text>"));  // the tab
  EXPECT_TRUE(has("class=\"checkbox enabled checked\" data-text=\"Enable Swap Copy\""));
  // The ampersand in the caption marks the shortcut letter and is drawn as an underline.
  EXPECT_TRUE(has("Enable Swap <tspan text-decoration=\"underline\">C</tspan>opy"));
  EXPECT_TRUE(has("class=\"checkbox disabled\" data-text=\"Gamma Corrected Visuals\""));
  EXPECT_TRUE(has("class=\"radio enabled checked\" data-text=\"One\""));
  EXPECT_TRUE(has("class=\"groupbox enabled\""));
  EXPECT_TRUE(has("class=\"combo enabled\" data-text=\"Tarrant 21\""));
  EXPECT_TRUE(has("class=\"entry selected\">1280 by 1024, True Color, 75 Hertz"));
  EXPECT_TRUE(has(">Miniport Version:</text>"));
  EXPECT_TRUE(has(">Driver Version:</text>"));
  // Text is escaped for XML, so a literal ampersand appears as an entity.
  EXPECT_TRUE(has(">A &amp; B</text>"));
  EXPECT_TRUE(has("board logo"));
  EXPECT_FALSE(has("id=\"ctl-1012\""));  // hidden: not drawn
  // A hidden control is not drawn but is still mentioned in the output.
  EXPECT_TRUE(has("hidden control 1012"));
  EXPECT_TRUE(has("id=\"sheet-apply\" class=\"button enabled\""));
  std::string path = ::testing::TempDir() + "desk_page.svg";
  ASSERT_TRUE(p.writeSvg(path));
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  std::remove(path.c_str());
}

// Lets each of four calls fail at its first to seventh use, 28 runs in all, and checks after each
// that no page, window or extension object remains.
TEST_F(Desk, EveryFailureOnTheWayLeavesNothingBehind) {
  const char* calls[] = {"CreatePropertySheetPageA", "PropertySheetA", "CreateDialog", "LoadBitmapA"};
  for (const char* call : calls)
    for (int n = 1; n <= 7; ++n) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
      // Removes the previous run's failure so that only one is armed.
      m.faults().clear();
      m.faults().failAfter(call, n);
      desk = std::make_unique<sim::DisplayControlPanel>();
      // The result is ignored because the armed failure may hit here; the panel must cope with a
      // missing tab.
      desk->addExtension(faketab::classId, faketab::DllGetClassObject, faketab::DllCanUnloadNow);
      if (HWND s = desk->open(sim::DESK_OWN_PAGES)) {
        sim::Person p(s);
        // Visits all the pages so that a failure set for a later call can still be reached.
        for (int i = 0; i < p.pageCount(); ++i) p.showPage(i);
        p.click(fake::IDC_CHECK);
      }
      // Called even when open returned null, and it must cope with that.
      desk->close();
      desk.reset();
      EXPECT_EQ(sim::LivePropertySheetPages(), 0u);
      EXPECT_EQ(sim::Windows().count(), 0u);
      EXPECT_EQ(faketab::objects, 0);
    }
}

TEST(DeskLibraries, TheServerIsLoadedByNameAndFreedWhenItMayGo) {
  sim::Machine m{sim::Machine::Defaults().inProcessModule(
      "zelvactab", faketab::DllMain,
      {{"DllGetClassObject",
        reinterpret_cast<INT_PTR (*)()>(reinterpret_cast<void (*)()>(&faketab::DllGetClassObject))},
       {"DllCanUnloadNow", reinterpret_cast<INT_PTR (*)()>(reinterpret_cast<void (*)()>(&faketab::DllCanUnloadNow))}})};
  heard.clear();
  faketab::objects = faketab::locks = 0;
  // No module handle exists before the library is loaded, so the resources are attached by name.
  sim::AttachResourcesByName("zelvactab.dll", &fake::module);
  {
    sim::DisplayControlPanel desk;
    // The panel is given a full path, while the loaded module is listed by its bare name.
    EXPECT_EQ(desk.addExtension(faketab::classId, "C:\\WINNT\\system32\\zelvactab.dll"), S_OK);
    EXPECT_EQ(m.part<sim::Kernel32State>().loadedModules(), (std::vector<std::string>{"zelvactab"}));
    sim::Person p(desk.open(sim::DESK_OWN_PAGES));
    // The page came from the library's own resources.
    EXPECT_EQ(p.text(fake::IDC_CHECK), "Enable Swap &Copy");
    faketab::locks = 1;  // a server lock keeps the library
    desk.close();
    EXPECT_EQ(desk.librariesFreed(), 0);
    // Cleared before the panel goes out of scope, so its destructor no longer finds the server
    // locked.
    faketab::locks = 0;
  }
  // The library can still be loaded after the first panel has gone.
  EXPECT_EQ(LoadLibraryA("zelvactab.dll") != nullptr, true);
  sim::DisplayControlPanel desk;
  // A library that cannot be found gives an error, and the panel can still be closed.
  EXPECT_EQ(desk.addExtension(faketab::classId, "missing.dll"), CO_E_DLLNOTFOUND);
  desk.close();
}

}  // namespace
