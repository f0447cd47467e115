// The tab's language library and help file by system language, and its help
// requests.

#include <cstdio>
#include <utility>
#include <vector>

#include "../support/param_names.h"
#include "cpltab/help_tables.h"
#include "kernel32/kernel32.h"
#include "tab_fixture.h"
#include "user32/dialog_help.h"

namespace {

using namespace zelvactab;

const StringResource kGermanStrings[] = {{IDS_CAPTION, "Tarrant TK (Deutsch)"}};
// The library holds nothing but a caption, which is enough to tell which module a string was
// loaded from.
const ResourceModule kGerman = {"CWLangGE.dll", kGermanStrings, 1, nullptr, 0, nullptr, 0, nullptr, 0};

// The first four fields set up the machine, the last two are what the tab must then choose. An
// oemId of 0 means that no OEMId value is written at all.
struct LanguageCase {
  uint32_t lcid;
  bool germanLibraryInstalled;
  bool germanHelpInstalled;
  uint32_t oemId;
  const char* caption;
  const char* helpFile;
};

struct Language : ::testing::TestWithParam<LanguageCase> {};

// The locale and the installed help file belong to the machine's configuration, so they are
// settled before the base class is built. The language library and the OEMId follow in the test,
// once SetUp has run.
struct LocaleMachine : tabtest::TabMachine {
  explicit LocaleMachine(const LanguageCase& c) : TabMachine(Config(c)) {}
  static sim::MachineConfig Config(const LanguageCase& c) {
    sim::MachineConfig config = sim::Machine::Defaults().systemLocale(c.lcid);
    if (c.germanHelpInstalled) config.systemFile("cwlangge.hlp");
    return config;
  }
  void TestBody() override {}
};

TEST_P(Language, LibraryAndHelpFileBySystemLanguage) {
  const LanguageCase& c = GetParam();
  LocaleMachine t(c);
  t.SetUp();
  // The library must be in place before AttachTab, which looks for it when it picks the resource
  // module.
  if (c.germanLibraryInstalled) sim::InstallResourceLibrary("CWLangGE.dll", &kGerman);
  if (c.oemId) t.m.registry().setDword(tabtest::kDeviceKey, "OEMId", c.oemId);
  // Read before AttachTab, because that call can replace resourceModule with the language library.
  HINSTANCE own = Module().resourceModule;  // carries the tab's resources
  AttachTab(own);
  char caption[64] = {};
  LoadStringA(Module().resourceModule, IDS_CAPTION, caption, sizeof caption);
  EXPECT_STREQ(caption, c.caption);
  // The OEMId has to be stored by now, as it takes part in the choice of the help file.
  SelectHelpFile();
  EXPECT_STREQ(HelpFile(), c.helpFile);
  DetachTab();
  t.TearDown();
}

// Strings and help are chosen separately: German text can go with the default help file, and the
// other way round. In the last row the OEM's help file wins over the installed German one, while
// the caption stays German.
INSTANTIATE_TEST_SUITE_P(
    Locales, Language,
    ::testing::Values(LanguageCase{0x0407, true, true, 0, "Tarrant TK (Deutsch)", "cwlangge.hlp"},
                      LanguageCase{0x0407, true, false, 0, "Tarrant TK (Deutsch)", "zelvactab.hlp"},
                      LanguageCase{0x0407, false, true, 0, "Tarrant TK", "cwlangge.hlp"},
                      LanguageCase{0x0409, true, true, 0, "Tarrant TK", "zelvactab.hlp"},
                      LanguageCase{0x0416, true, true, 0, "Tarrant TK", "zelvactab.hlp"},
                      LanguageCase{0x0407, true, true, 4, "Tarrant TK (Deutsch)", "MirethPan.hlp"}),
    [](const ::testing::TestParamInfo<LanguageCase>& i) {
      char lcid[8];
      std::snprintf(lcid, sizeof lcid, "%04X", static_cast<unsigned>(i.param.lcid));
      // All four inputs go into the name because test names must be unique: the first and last
      // rows differ only in their OEM id.
      return testsupport::CaseName(
          {std::string("locale") + lcid, i.param.germanLibraryInstalled ? "library" : "nolibrary",
           i.param.germanHelpInstalled ? "help" : "nohelp", "oem" + std::to_string(i.param.oemId)});
    });

// The language name must match in full and in case. "German" gives CWLangGE.dll, whereas "german",
// "Englishx" and the unlisted "Portuguese" leave the name as it was, without suffix or extension.
TEST(LanguageSuffix, ByTheLanguagesName) {
  struct {
    const char* language;
    const char* library;
  } cases[] = {{"English", "CWLangEN.dll"}, {"Englishx", "CWLang"},       {"Dutch", "CWLangDU.dll"},
               {"German", "CWLangGE.dll"},  {"Japanese", "CWLangJA.dll"}, {"Portuguese", "CWLang"},
               {"german", "CWLang"}};
  for (const auto& c : cases) {
    // Filled anew for each case, since the function appends to the buffer in place. The longest
    // result, 12 characters and the closing null, fits in 20.
    char name[20] = "CWLang";
    AppendLanguageSuffix(name, sizeof name, c.language);
    EXPECT_STREQ(name, c.library) << c.language;
  }
}

struct Help : tabtest::TabMachine {};

TEST_F(Help, InformationPageHelpByTableAndKeyword) {
  // Emptied first, so that the single entry expected below can only come from this request.
  sim::ClearWinHelpLog();
  // A made-up handle: the test looks at the command, key and file of the logged request, not at
  // its window.
  HWND page = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  HelpKeyword(page, IDS_HELP_INFORMATION);
  ASSERT_EQ(sim::WinHelpLog().size(), 1u);
  EXPECT_EQ(sim::WinHelpLog()[0].command, HELP_KEY);
  EXPECT_EQ(sim::WinHelpLog()[0].key, "Tarrant Panel - Information Page");
  EXPECT_EQ(sim::WinHelpLog()[0].file, "zelvactab.hlp");
}

// F1 on a control and a right click ask the help system with the page's own
// help-id table, on every page of the Configure sheet (the monitor OEM's three).
struct PageHelp : tabtest::SheetMachine {
  void SetUp() override {
    SheetMachine::SetUp();
    // Stored before the sheet opens, since the OEM id decides whether the monitor page is there.
    m.registry().setDword(tabtest::kDeviceKey, "OEMId", 1);
    open();
  }
};

TEST_F(PageHelp, EveryConfigurePageAnswersF1AndRightClickWithItsTable) {
  struct Case {
    int control;
    DWORD context;  // what the page's table gives the control
  };
  // One control from each page. Every page is tried with all three, and those it does not have are
  // skipped.
  const Case cases[] = {{1052, 99}, {1088, 12}, {1092, 110}};
  int answered = 0;
  configure([&](sim::Person& p) {
    ASSERT_EQ(p.pageCount(), 3);
    for (int page = 0; page < p.pageCount(); ++page) {
      ASSERT_TRUE(p.showPage(page));
      for (const Case& c : cases) {
        if (!p.control(c.control).exists || !p.control(c.control).enabled) continue;
        sim::ClearWinHelpLog();
        ASSERT_TRUE(p.pressF1(c.control)) << c.control;
        ASSERT_TRUE(p.rightClick(c.control)) << c.control;
        // One entry for F1 and one for the right click, in that order; both must find the same
        // context for the control.
        ASSERT_EQ(sim::WinHelpLog().size(), 2u) << c.control;
        EXPECT_EQ(sim::WinHelpLog()[0].command, HELP_WM_HELP);
        EXPECT_EQ(sim::WinHelpLog()[1].command, HELP_CONTEXTMENU);
        for (const auto& r : sim::WinHelpLog()) {
          EXPECT_EQ(r.controlId, c.control);
          EXPECT_TRUE(r.contextFound) << c.control;
          EXPECT_EQ(r.contextId, c.context) << c.control;
        }
        ++answered;
      }
    }
    EXPECT_TRUE(p.cancel());
  });
  // An ASSERT inside the script leaves only the script, and absent controls are skipped silently.
  // The count proves that all three controls were really asked about.
  EXPECT_EQ(answered, 3);
}

}  // namespace

namespace {

using namespace zelvactab;

// The pairs of each page's help-id table, written out from the tab's help
// documentation, and the table's closing pair of zeros.
TEST(HelpTables, EveryPairOfEveryPage) {
  struct Page {
    const char* what;
    const DWORD* table;
    std::vector<std::pair<DWORD, DWORD>> pairs;
  };
  // The id 0xFFFFFFFF is -1 seen as a DWORD, the id of controls that have none of their own; the
  // static control test below relies on that pair.
  const std::vector<Page> pages = {
      {"Information", kInformationHelpIds, {{1045, 85}, {1049, 84}, {1046, 50}, {1055, 50}, {1036, 0}, {1101, 0}}},
      {"Applications",
       kApplicationsHelpIds,
       {{1088, 12},
        {1072, 11},
        {1073, 11},
        {1060, 11},
        {1058, 11},
        {1075, 11},
        {1059, 11},
        {1081, 11},
        {1076, 11},
        {1074, 11},
        {1071, 11},
        {1057, 11},
        {1091, 11},
        {1090, 11},
        {1100, 11},
        {1102, 11},
        {1061, 11},
        {1056, 0}}},
      {"System Settings",
       kSystemSettingsHelpIds,
       {{1052, 99},
        {1053, 100},
        {1054, 93},
        {1013, 101},
        {1016, 105},
        {1017, 106},
        {1043, 102},
        {1018, 103},
        {1079, 98},
        {1036, 94},
        {1037, 104},
        {1038, 96},
        {1040, 109},
        {1039, 108},
        {1097, 120},
        {1099, 121},
        {1098, 122},
        {1089, 97},
        {1048, 123}}},
      {"Monitor Settings",
       kMonitorSettingsHelpIds,
       {{1092, 110}, {0xFFFFFFFF, 110}, {1095, 111}, {1096, 112}, {1093, 112}}},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.what);
    size_t i = 0;
    for (; i < p.pairs.size(); ++i) {
      // The table is a flat array of control id and context in turn, so pair i lies at 2i and 2i +
      // 1.
      EXPECT_EQ(p.table[2 * i], p.pairs[i].first) << "pair " << i;
      EXPECT_EQ(p.table[2 * i + 1], p.pairs[i].second) << "pair " << i;
    }
    // The index outlives the loop and now points just past the last expected pair: after the six
    // of the Information page it reads elements 12 and 13. A further pair in the table would show
    // up here as a non-zero value.
    EXPECT_EQ(p.table[2 * i], 0u);
    EXPECT_EQ(p.table[2 * i + 1], 0u);
  }
}

struct StaticHelp : tabtest::SheetMachine {};

TEST_F(StaticHelp, F1OnAStaticControlOfTheMonitorPageOpensContext110) {
  m.registry().setDword(tabtest::kDeviceKey, "OEMId", 1);
  open();
  int asked = 0;
  configure([&](sim::Person& p) {
    ASSERT_TRUE(p.showPage("Monitor Settings"));
    // The group boxes without an id stand for the page's static controls.
    for (HWND h : sim::Windows().children(p.page())) {
      const sim::Window* w = sim::Windows().find(h);
      // Only controls with the id -1 are of interest here; the others have their own entries in
      // the table.
      if (!w || w->id != -1) continue;
      sim::ClearWinHelpLog();
      // The request is built by hand because these controls share one id, which cannot tell them
      // apart; the item handle says which one is meant.
      HELPINFO info{};
      info.cbSize = sizeof info;
      info.iContextType = HELPINFO_WINDOW;
      info.iCtrlId = w->id;
      info.hItemHandle = h;
      // SendMessage returns after the page has handled the message, so the log can be read at
      // once.
      SendMessageA(p.page(), WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
      ASSERT_EQ(sim::WinHelpLog().size(), 1u);
      EXPECT_EQ(sim::WinHelpLog()[0].command, HELP_WM_HELP);
      EXPECT_TRUE(sim::WinHelpLog()[0].contextFound);
      EXPECT_EQ(sim::WinHelpLog()[0].contextId, 110u);
      ++asked;
    }
    EXPECT_TRUE(p.cancel());
  });
  // Guards against a loop that finds no static control and so checks nothing.
  EXPECT_EQ(asked, 2);
}

}  // namespace
