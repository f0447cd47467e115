// Property sheets: pages started when first shown, their notifications and
// refusals.
#include <gtest/gtest.h>

#include <vector>

#include "comctl32/property_sheet.h"
#include "desk/person.h"
#include "fake_resources.h"
#include "machine/machine.h"
#include "user32/dialog_window_manager.h"

namespace {

// What each page heard, by page parameter.
struct Note {
  LPARAM page;
  UINT code;
  LPARAM lParam;
};
// The page procedure is a plain function with no way to reach the fixture, so the record and the
// answers are globals, and SetUp resets them before each test.
std::vector<Note> notes;
// The answer to PSN_KILLACTIVE: TRUE keeps the page in front, FALSE lets the sheet leave it.
LONG_PTR killActiveAnswer = 0;
LONG_PTR applyAnswer[3] = {0, 0, 0};

// WM_INITDIALOG brings the page structure, whose lParam is kept in DWLP_USER so that later
// notifications can be recorded under the right page. An answer goes into DWLP_MSGRESULT, and
// returning TRUE makes the sheet take it from there.
INT_PTR CALLBACK pageProc(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto* psp = reinterpret_cast<PROPSHEETPAGEA*>(lp);
    SetWindowLongPtrA(dlg, DWLP_USER, psp->lParam);
    notes.push_back({psp->lParam, WM_INITDIALOG, 0});
    return TRUE;
  }
  if (msg == WM_NOTIFY) {
    auto* n = reinterpret_cast<PSHNOTIFY*>(lp);
    LPARAM self = GetWindowLongPtrA(dlg, DWLP_USER);
    notes.push_back({self, n->hdr.code, n->lParam});
    if (n->hdr.code == PSN_KILLACTIVE) SetWindowLongPtrA(dlg, DWLP_MSGRESULT, killActiveAnswer);
    if (n->hdr.code == PSN_APPLY) SetWindowLongPtrA(dlg, DWLP_MSGRESULT, applyAnswer[self]);
    return TRUE;
  }
  return FALSE;
}

int callbackCreates = 0, callbackReleases = 0;
// Counts creations and releases so that a test can compare them. The nonzero return matters for
// PSPCB_CREATE, where 0 would stop the page from being created.
UINT CALLBACK pageCallback(HWND, UINT msg, PROPSHEETPAGEA*) {
  if (msg == PSPCB_CREATE) ++callbackCreates;
  if (msg == PSPCB_RELEASE) ++callbackReleases;
  return 1;
}

struct Sheets : ::testing::Test {
  sim::Machine m;
  HINSTANCE module = reinterpret_cast<HINSTANCE>(0x10000000);
  PROPSHEETPAGEA pages[3] = {};
  // The pages count themselves here through PSP_USEREFPARENT, so it must be back at 0 once a sheet
  // has gone.
  UINT refParent = 0;
  void SetUp() override {
    notes.clear();
    killActiveAnswer = 0;
    applyAnswer[0] = applyAnswer[1] = applyAnswer[2] = 0;
    callbackCreates = callbackReleases = 0;
    // The module handle is just a number, so the resources have to be attached to it before a
    // sheet looks up its caption or a page template.
    sim::AttachModuleResources(module, &fake::module);
    const char* titles[] = {"System Settings", "Applications", "Monitor Settings"};
    for (int i = 0; i < 3; ++i) {
      pages[i].dwSize = sizeof(PROPSHEETPAGEA);
      pages[i].dwFlags = PSP_USETITLE | PSP_HASHELP | PSP_USECALLBACK | PSP_USEREFPARENT;
      pages[i].hInstance = module;
      pages[i].pszTemplate = MAKEINTRESOURCEA(fake::IDD_PAGE);
      pages[i].pszTitle = titles[i];
      pages[i].pfnDlgProc = pageProc;
      pages[i].lParam = i;
      pages[i].pfnCallback = pageCallback;
      pages[i].pcRefParent = &refParent;
    }
    // The last page has no help, which gives the help button test a page where the button must be
    // off.
    pages[2].dwFlags &= ~PSP_HASHELP;
  }
  // PropertySheetA is modal and returns only after the sheet has closed, so the script that acts
  // as the person is queued before the call. The header passes page structures, not handles, so
  // the sheet creates the pages itself.
  INT_PTR run(const sim::ModalScript& script, DWORD flags = 0) {
    PROPSHEETHEADERA h{};
    h.dwSize = sizeof h;
    h.dwFlags = PSH_PROPSHEETPAGE | flags;
    h.hInstance = module;
    h.pszCaption = MAKEINTRESOURCEA(2);
    h.nPages = 3;
    h.ppsp = pages;
    sim::QueueModalScript(script);
    return PropertySheetA(&h);
  }
  std::vector<UINT> codesOf(LPARAM page) {
    std::vector<UINT> c;
    for (const auto& n : notes)
      if (n.page == page) c.push_back(n.code);
    return c;
  }
};

TEST_F(Sheets, PagesStartWhenFirstShownAndHearTheirNotifications) {
  INT_PTR r = run([&](HWND sheet) {
    sim::Person p(sheet);
    EXPECT_EQ(p.caption(), "Tarrant TK");
    EXPECT_EQ(p.pageCount(), 3);
    EXPECT_EQ(p.pageTitle(1), "Applications");
    EXPECT_FALSE(p.applyEnabled());
    EXPECT_EQ(codesOf(1).size(), 0u);  // not made until shown
    EXPECT_TRUE(p.showPage("Applications"));
    // The Apply button stays off until a page reports a change, and a successful apply turns it
    // off again.
    SendMessageA(sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(p.page()), 0);
    EXPECT_TRUE(p.applyEnabled());
    EXPECT_TRUE(p.apply());
    EXPECT_FALSE(p.applyEnabled());
    EXPECT_FALSE(p.apply());  // the button is greyed now
    EXPECT_TRUE(p.ok());
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(codesOf(0), (std::vector<UINT>{WM_INITDIALOG, PSN_SETACTIVE, PSN_KILLACTIVE, PSN_APPLY, PSN_APPLY}));
  // Apply sends PSN_KILLACTIVE and PSN_APPLY to the page in front, then PSN_SETACTIVE because the
  // sheet stays open. OK repeats the first two and closes, so no PSN_SETACTIVE follows. Page 0 is
  // in the background by then and hears just the two PSN_APPLY.
  EXPECT_EQ(codesOf(1), (std::vector<UINT>{WM_INITDIALOG, PSN_SETACTIVE, PSN_KILLACTIVE, PSN_APPLY, PSN_SETACTIVE,
                                           PSN_KILLACTIVE, PSN_APPLY}));
  EXPECT_TRUE(codesOf(2).empty());  // never shown, never asked
  // Apply says FALSE, OK says TRUE.
  std::vector<LPARAM> applies;
  for (const auto& n : notes)
    if (n.code == PSN_APPLY && n.page == 1) applies.push_back(n.lParam);
  EXPECT_EQ(applies, (std::vector<LPARAM>{FALSE, TRUE}));
  // The sheet owned its pages: all released with it.
  EXPECT_EQ(callbackCreates, 3);
  // The page that was never shown is counted too: creating a page and creating its dialog are
  // separate steps.
  EXPECT_EQ(callbackReleases, 3);
  EXPECT_EQ(refParent, 0u);
  EXPECT_EQ(sim::LivePropertySheetPages(), 0u);
  EXPECT_EQ(sim::Windows().count(), 0u);
}

TEST_F(Sheets, RefusalsKeepThePage) {
  run([&](HWND sheet) {
    sim::Person p(sheet);
    killActiveAnswer = TRUE;
    EXPECT_FALSE(p.showPage(1));
    EXPECT_EQ(p.currentPage(), 0);
    killActiveAnswer = FALSE;
    EXPECT_TRUE(p.showPage(1));
    EXPECT_TRUE(p.showPage(2));
    // A page that refuses its apply with PSNRET_INVALID comes to the front.
    applyAnswer[1] = PSNRET_INVALID;
    EXPECT_FALSE(p.ok());
    // Page 2 was in front when OK was pressed, so being on page 1 shows that the sheet went back
    // to the page that refused.
    EXPECT_EQ(p.currentPage(), 1);
    applyAnswer[1] = PSNRET_NOERROR;
    EXPECT_TRUE(p.cancel());
  });
  std::vector<UINT> last = codesOf(2);
  // The refused OK left the sheet open, so the cancel that followed still reached the pages, and
  // PSN_RESET is the last thing page 2 heard.
  EXPECT_EQ(last.back(), PSN_RESET);
}

TEST_F(Sheets, RestartRebootAndCancelToClose) {
  INT_PTR r = run([&](HWND sheet) {
    sim::Person p(sheet);
    SendMessageA(sheet, PSM_RESTARTWINDOWS, 0, 0);
    SendMessageA(sheet, PSM_CANCELTOCLOSE, 0, 0);
    EXPECT_FALSE(p.cancelEnabled());
    EXPECT_FALSE(p.cancel());
    EXPECT_NE(p.svg().find(">Close</text>"), std::string::npos);
  });
  // Left open with Cancel off, the sheet still closes when the person goes.
  EXPECT_EQ(r, ID_PSRESTARTWINDOWS);
  // When both are asked for, reboot wins over restart, and cancelling the sheet does not withdraw
  // the request. Without a request, as in the last run, cancel returns 0.
  r = run([&](HWND sheet) {
    SendMessageA(sheet, PSM_RESTARTWINDOWS, 0, 0);
    SendMessageA(sheet, PSM_REBOOTSYSTEM, 0, 0);
    sim::Person(sheet).cancel();
  });
  EXPECT_EQ(r, ID_PSREBOOTSYSTEM);
  EXPECT_EQ(run([](HWND sheet) { sim::Person(sheet).cancel(); }), 0);
}

TEST_F(Sheets, HelpButtonFollowsThePage) {
  run([&](HWND sheet) {
    sim::Person p(sheet);
    EXPECT_TRUE(p.help());
    p.showPage(2);
    EXPECT_FALSE(p.help());
    EXPECT_EQ(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), reinterpret_cast<LRESULT>(p.page()));
    // The page is chosen by the index in the WPARAM, so 0 brings back the first page.
    EXPECT_TRUE(SendMessageA(sheet, PSM_SETCURSEL, 0, 0));
    EXPECT_EQ(p.currentPage(), 0);
    p.ok();
  });
  // Entries 0 and 1 are WM_INITDIALOG and PSN_SETACTIVE, so the help notification is the third.
  EXPECT_EQ(codesOf(0)[2], PSN_HELP);
}

TEST_F(Sheets, EveryFailureLeavesNothingBehind) {
  const char* calls[] = {"CreatePropertySheetPageA", "PropertySheetA", "CreateDialog"};
  for (const char* call : calls) {
    for (int n = 1; n <= 3; ++n) {
      m.faults().clear();
      // Moving the failure from the first to the third call hits the sheet at different stages,
      // with none, one or two pages already made. Whatever was made by then has to be released.
      m.faults().failAfter(call, n);
      run([](HWND sheet) {
        sim::Person p(sheet);
        for (int i = 0; i < 3; ++i) p.showPage(i);
        p.ok();
      });
      EXPECT_EQ(sim::LivePropertySheetPages(), 0u) << call << " " << n;
      EXPECT_EQ(sim::Windows().count(), 0u) << call << " " << n;
      EXPECT_EQ(refParent, 0u) << call << " " << n;
      // A sheet that fails before it opens never runs its script. Without this the script would
      // stay queued and be run by the next sheet.
      sim::ClearModalScripts();
    }
  }
  PROPSHEETHEADERA h{};
  // Both structures state their own size, and one too small is refused before a sheet or page is
  // made: -1 from PropertySheetA, a null handle for the page.
  h.dwSize = 12;
  EXPECT_EQ(PropertySheetA(&h), -1);
  PROPSHEETPAGEA small = pages[0];
  small.dwSize = 20;
  EXPECT_EQ(CreatePropertySheetPageA(&small), nullptr);
}

}  // namespace
