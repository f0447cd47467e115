// The tab's language library and help file by system language, and its help
// requests.
#include "cpltab/help_tables.h"
#include "kernel32/kernel32.h"
#include "tab_fixture.h"
#include "user32/dialog_help.h"

namespace {

using namespace zelvactab;

const StringResource kGermanStrings[] = {{IDS_CAPTION, "Tarrant TK (Deutsch)"}};
const ResourceModule kGerman = {"CWLangGE.dll", kGermanStrings, 1, nullptr, 0, nullptr, 0, nullptr, 0};

struct LanguageCase {
  uint32_t lcid;
  bool germanLibraryInstalled;
  bool germanHelpInstalled;
  uint32_t oemId;
  const char* caption;
  const char* helpFile;
};

struct Language : ::testing::TestWithParam<LanguageCase> {};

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
  if (c.germanLibraryInstalled) sim::InstallResourceLibrary("CWLangGE.dll", &kGerman);
  if (c.oemId) t.m.registry().setDword(tabtest::kDeviceKey, "OEMId", c.oemId);
  HINSTANCE own = Module().resourceModule;  // carries the tab's resources
  AttachTab(own);
  char caption[64] = {};
  LoadStringA(Module().resourceModule, IDS_CAPTION, caption, sizeof caption);
  EXPECT_STREQ(caption, c.caption);
  SelectHelpFile();
  EXPECT_STREQ(HelpFile(), c.helpFile);
  DetachTab();
  t.TearDown();
}

INSTANTIATE_TEST_SUITE_P(
    Locales, Language,
    ::testing::Values(LanguageCase{0x0407, true, true, 0, "Tarrant TK (Deutsch)", "cwlangge.hlp"},
                      LanguageCase{0x0407, true, false, 0, "Tarrant TK (Deutsch)", "zelvactab.hlp"},
                      LanguageCase{0x0407, false, true, 0, "Tarrant TK", "cwlangge.hlp"},
                      LanguageCase{0x0409, true, true, 0, "Tarrant TK", "zelvactab.hlp"},
                      LanguageCase{0x0416, true, true, 0, "Tarrant TK", "zelvactab.hlp"},
                      LanguageCase{0x0407, true, true, 4, "Tarrant TK (Deutsch)", "MirethPan.hlp"}));

TEST(LanguageSuffix, ByTheLanguagesName) {
  struct {
    const char* language;
    const char* library;
  } cases[] = {{"English", "CWLangEN.dll"}, {"Englishx", "CWLang"},    {"Dutch", "CWLangDU.dll"},
               {"German", "CWLangGE.dll"},  {"Japanese", "CWLangJA.dll"}, {"Portuguese", "CWLang"},
               {"german", "CWLang"}};
  for (const auto& c : cases) {
    char name[20] = "CWLang";
    AppendLanguageSuffix(name, sizeof name, c.language);
    EXPECT_STREQ(name, c.library) << c.language;
  }
}

struct Help : tabtest::TabMachine {};

TEST_F(Help, InformationPageHelpByTableAndKeyword) {
  sim::ClearWinHelpLog();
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
    m.registry().setDword(tabtest::kDeviceKey, "OEMId", 1);
    open();
  }
};

TEST_F(PageHelp, EveryConfigurePageAnswersF1AndRightClickWithItsTable) {
  struct Case {
    int control;
    DWORD context;  // what the page's table gives the control
  };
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
  EXPECT_EQ(answered, 3);
}

}  // namespace
