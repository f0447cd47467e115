// The information page: versions, mode, memory and chip.
#include "../support/param_names.h"
#include "desk/display_control_panel.h"
#include "desk/person.h"
#include "tab_fixture.h"

namespace {

using namespace zelvactab;

struct InfoCase {
  const char* productVersion;
  const char* shown;
};

// Puts vm2ogl.dll with the given ProductVersion into the machine's configuration, which must be
// complete before the base class is built. The test therefore creates the object itself and runs
// SetUp and TearDown around its checks.
struct InformationMachine : tabtest::TabMachine {
  explicit InformationMachine(const char* version) : TabMachine(Config(version)) {}
  static sim::MachineConfig Config(const char* version) {
    sim::FileVersionConfig v;
    v.strings = {{"ProductVersion", version}};
    return sim::Machine::Defaults().systemFile("vm2ogl.dll", 4096, v);
  }
  void TestBody() override {}
};

struct Information : ::testing::TestWithParam<InfoCase> {};

TEST_P(Information, ShowsVersionsModeMemoryAndChip) {
  InformationMachine t(GetParam().productVersion);
  t.SetUp();
  auto& r = t.m.registry();
  // The value names the OpenGL library without its extension; the page shows it as vm2ogl.dll.
  r.setString("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers", "zelvac", "vm2ogl");
  // This size is in bytes and the next one in megabytes: 16777216 / 1048576 = 16, so both appear
  // as 16 MB on the page.
  r.setDword(tabtest::kDeviceKey, "HardwareInformation.MemorySize", 16777216);
  r.setDword(tabtest::kDeviceKey, "TextureMemoryMegs", 16);
  r.setString(tabtest::kDeviceKey, "Device Description", "Tarrant TK");
  {
    sim::DisplayControlPanel desk;
    ASSERT_EQ(desk.addExtension(CLSID_ZelvaTab, DllGetClassObject, DllCanUnloadNow), S_OK);
    HWND sheet = desk.open(sim::DESK_OWN_PAGES);
    ASSERT_NE(sheet, nullptr);
    std::string text = sim::Person(sheet).text(IDC_INFO_VALUES);
    std::string v = GetParam().shown;
    // The nested find locates the second newline, and the last + 1 keeps it in the cut, so exactly
    // the first two lines are compared. Both carry the same version text.
    EXPECT_EQ(text.substr(0, text.find("\n", text.find("\n") + 1) + 1), "vm2.sys  " + v + "\nvm2ogl.dll  " + v + "\n");
    EXPECT_NE(text.find("1280 x 1024\n32\n"), std::string::npos) << text;
    // The leading newline ties the device description to the start of a line.
    EXPECT_NE(text.find("\nTarrant TK\n16 MB Video / 16 MB Texture\n1.1\n"), std::string::npos) << text;
    desk.close();
  }
  t.TearDown();
}

// Three numbers parted by commas are rebuilt, with the last padded to four digits: 3, 0, 12
// becomes v3.0TR-B0012. Text in another form, such as "3.0 beta", is shown as it stands.
INSTANTIATE_TEST_SUITE_P(Versions, Information,
                         ::testing::Values(InfoCase{"3, 0, 12", "v3.0TR-B0012"}, InfoCase{"3.0 beta", "3.0 beta"}),
                         [](const ::testing::TestParamInfo<InfoCase>& i) {
                           return testsupport::CaseName({i.param.productVersion});
                         });

TEST(InformationWithoutDriver, BothVersionLinesNotAvailable) {
  struct T : tabtest::TabMachine {
    void TestBody() override {}
  } t;
  t.SetUp();
  // Without the device key the tab still offers its page. The exact comparison below also requires
  // that nothing follows the two version lines.
  t.m.registry().deleteKey(tabtest::kDeviceKey);
  {
    sim::DisplayControlPanel desk;
    ASSERT_EQ(desk.addExtension(CLSID_ZelvaTab, DllGetClassObject, DllCanUnloadNow), S_OK);
    HWND sheet = desk.open(sim::DESK_OWN_PAGES);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sim::Person(sheet).text(IDC_INFO_VALUES), "not available\nnot available\n");
    desk.close();
  }
  t.TearDown();
}

}  // namespace

namespace {

using namespace zelvactab;

struct Restart : tabtest::SheetMachine {};

// The unchanged run comes first, because the second one alters the stored settings. Both read
// restartOffered after the panel has closed.
TEST_F(Restart, TheControlPanelsApplyAsksForARestartOnlyAfterAChange) {
  m.registry().createKey(tabtest::kDeviceKey);
  LoadSettings(Store().settings);  // an earlier run stored every value
  m.registry().setDword(tabtest::kDeviceKey, "MonitorIndex", 0);
  open();
  // The control panel's OK with nothing changed by the page's buttons.
  EXPECT_TRUE(sim::Person(sheet).cancelEnabled());
  EXPECT_TRUE(sim::Person(sheet).ok());
  desk->close();
  EXPECT_FALSE(desk->restartOffered());

  open();
  // The click changes a setting inside the Configure sheet; the OK on the outer sheet then has to
  // pass the restart request on to the control panel.
  configure([](sim::Person& p) {
    EXPECT_TRUE(p.click(IDC_SWAP_COPY));
    EXPECT_TRUE(p.ok());
  });
  EXPECT_TRUE(sim::Person(sheet).ok());
  desk->close();
  EXPECT_TRUE(desk->restartOffered());
}

}  // namespace
