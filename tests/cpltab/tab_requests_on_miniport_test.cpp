// The tab on a machine with the miniport loaded: its requests travel through
// kernel32's display devices to the miniport, which stores them in its
// device key and takes them into the next mode list.
#include "cpltab/board_requests.h"
#include "cpltab/control_ids.h"
#include "cpltab/tab_module.h"
#include "desk/display_control_panel.h"
#include "desk/person.h"
#include "miniport/driver_attributes.h"
#include "miniport_machine.h"
#include "user32/dialog_window_manager.h"

#include <string>
#include <vector>

namespace {

using namespace zelvactab;

// Runs the tab against the real request path instead of the test devices: a value sent by the tab
// passes through the opened display device to the miniport and lands in its device key. The tests
// then read it with writtenNumber() and, where it affects the mode list, call rebuildModes() to
// see it take effect. The machine must have booted before the tab sends anything. A second fixture
// adds installed driver files and an OEM board for the tests that need them.
struct OnTheMiniport : ::testing::Test {
  zelvac::test::MiniportMachine mm;
  // Only the address matters: it serves as a unique module handle under which the resources are
  // attached and later detached.
  static inline int self;
  void SetUp() override {
    ASSERT_EQ(mm.boot(), 0u);
    ASSERT_EQ(mm.findStatus(), NO_ERROR);
    Module() = {};
    Module().resourceModule = reinterpret_cast<HINSTANCE>(&self);
    sim::AttachModuleResources(Module().resourceModule, &ZelvaModuleResources);
  }
  void TearDown() override {
    sim::ClearModalScripts();
    sim::DetachModuleResources(Module().resourceModule);
  }
};

TEST_F(OnTheMiniport, RequestsReachTheBoard) {
  HANDLE device = OpenDisplayDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(IsThisBoard(device));
  // The caller owns the opened device and has to close it; IsThisBoard only looks at it.
  Devices().close(device);
  uint32_t chips = 0;
  EXPECT_TRUE(QueryBoardChipCount(&chips));
  EXPECT_EQ(chips, mm.head(0).boardInfo.chipCount);
  uint32_t one = 1;
  EXPECT_TRUE(SendRegistryValue("PixelPerfect", &one));
  EXPECT_EQ(mm.writtenNumber("PixelPerfect"), 1u);
}

TEST_F(OnTheMiniport, SwapCopyCheckedOnTheSystemSettingsPageReachesTheNextModeList) {
  // The flag must be clear at the start, or finding it set at the end would prove nothing.
  ASSERT_FALSE(mm.head(0).attributeFlags & zelvac::ATTR_SWAP_COPY);
  sim::DisplayControlPanel desk;
  ASSERT_EQ(desk.addExtension(CLSID_ZelvaTab, DllGetClassObject, DllCanUnloadNow), S_OK);
  HWND sheet = desk.open(sim::DESK_OWN_PAGES);
  ASSERT_NE(sheet, nullptr);
  // The script is queued before the click because the click runs the modal sheet and returns only
  // after it has closed.
  sim::QueueModalScript([](HWND configure) {
    sim::Person p(configure);
    EXPECT_TRUE(p.click(IDC_SWAP_COPY));
    EXPECT_TRUE(p.apply());
    EXPECT_TRUE(p.ok());
  });
  sim::Person info(sheet);
  EXPECT_TRUE(info.click(IDC_CONFIGURE));
  EXPECT_EQ(mm.writtenNumber("SwapCopy"), 1u);
  // Storing the value does not touch the running head; the attribute flag follows when the modes
  // are built again.
  ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
  EXPECT_TRUE(mm.head(0).attributeFlags & zelvac::ATTR_SWAP_COPY);
  EXPECT_TRUE(info.ok());
  desk.close();
  EXPECT_TRUE(desk.restartOffered());
}

// A machine with the OpenGL driver's library installed and the monitor OEM's
// 12-chip board, whose mode list follows the chosen monitor.
struct InstalledOnTheMiniport : ::testing::Test {
  // Static, as it builds the configuration from which the member mm is constructed.
  static sim::MachineConfig Installed() {
    sim::FileVersionConfig v;
    v.strings = {{"ProductVersion", "3, 0, 12"}};
    sim::HeadConfig head = zelvac::test::HeadAt(0, 12);
    head.id(4).strapBits(0);  // variant 4, 12 chips
    return sim::Machine::Defaults()
        .heads({head})
        .systemFile("zelvacxogl.dll", 4096, v)
        .systemFile("razazevor.dll", 4096, v);
  }
  zelvac::test::MiniportMachine mm{Installed()};
  static inline int self;
  void SetUp() override {
    // OEMId and the description go into the key before boot, so that the miniport finds them when
    // it starts. OEMId 1 also brings up the tab's Monitor Settings page.
    mm.set("OEMId", 1);
    mm.registry().setString(mm.deviceKey(), "Device Description", "Brevik Tarrant TK");
    // This is where Windows lists OpenGL drivers; it stands ready before the register request
    // below.
    mm.registry().createKey("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers");
    ASSERT_EQ(mm.boot(), 0u);
    ASSERT_EQ(mm.request(zelvac::IOCTL_BOARD_REGISTER_OPENGL_DRIVER).Status, NO_ERROR);
    Module() = {};
    Module().resourceModule = reinterpret_cast<HINSTANCE>(&self);
    sim::AttachModuleResources(Module().resourceModule, &ZelvaModuleResources);
  }
  void TearDown() override {
    sim::ClearModalScripts();
    sim::DetachModuleResources(Module().resourceModule);
  }
  // The valid entries of head 0's mode list as "width x height at refresh".
  std::vector<std::string> validModes() {
    std::vector<std::string> out;
    // Entries keep the order of the mode table, so the expected lists depend on that order too.
    const zelvac::HeadExtension& h = mm.head(0);
    for (ULONG i = 0; i < h.modeEntryCount; ++i)
      if (h.modeTable[i].valid)
        out.push_back(std::to_string(h.modeTable[i].width) + "x" + std::to_string(h.modeTable[i].height) + "@" +
                      std::to_string(h.modeTable[i].refresh));
    return out;
  }
};

TEST_F(InstalledOnTheMiniport, TheInformationPageShowsWhatTheDriversWrote) {
  sim::DisplayControlPanel desk;
  ASSERT_EQ(desk.addExtension(CLSID_ZelvaTab, DllGetClassObject, DllCanUnloadNow), S_OK);
  HWND sheet = desk.open(sim::DESK_OWN_PAGES);
  ASSERT_NE(sheet, nullptr);
  // One value per line, in the order of the page's labels: 1280 x 1024 answers "Resolution:", 32
  // "Pixel Depth:" and 75 "Refresh Rate:". Ten labels need ten lines, so a missing value would
  // shift those after it.
  EXPECT_EQ(sim::Person(sheet).text(IDC_INFO_VALUES),
            "vm2.sys  v3.0TR-B0012\nzelvacxogl.dll  v3.0TR-B0012\n1280 x 1024\n32\n75\nBrevik Tarrant TK\n"
            "15 MB Video / 16 MB Texture\n1.1\nVistrel M2\nIBM 640");
  desk.close();
}

TEST_F(InstalledOnTheMiniport, TheChosenMonitorReachesTheNextModeList) {
  sim::DisplayControlPanel desk;
  ASSERT_EQ(desk.addExtension(CLSID_ZelvaTab, DllGetClassObject, DllCanUnloadNow), S_OK);
  HWND sheet = desk.open(sim::DESK_OWN_PAGES);
  ASSERT_NE(sheet, nullptr);
  sim::Person info(sheet);
  // A first run stores every setting; the second only the monitor.
  sim::QueueModalScript([](HWND configure) { EXPECT_TRUE(sim::Person(configure).ok()); });
  EXPECT_TRUE(info.click(IDC_CONFIGURE));
  sim::QueueModalScript([&](HWND configure) {
    sim::Person p(configure);
    ASSERT_TRUE(p.showPage("Monitor Settings"));
    ASSERT_TRUE(p.pick(IDC_MONITOR_LIST, 6));  // "Parrin R1"
    EXPECT_TRUE(p.apply());
    EXPECT_TRUE(p.ok());
  });
  EXPECT_TRUE(info.click(IDC_CONFIGURE));
  // The stored number is the picked list position, 6.
  EXPECT_EQ(mm.writtenNumber("MonitorIndex"), 6u);
  EXPECT_EQ(mm.writtenNumber("EnableDDC"), 1u);
  ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
  // Of the 12-chip list, the monitor takes 1024x768 at 85 and 1280x1024 at 85.
  EXPECT_EQ(validModes(), (std::vector<std::string>{"1024x768@85", "1280x1024@85"}));
  desk.close();
}

TEST_F(InstalledOnTheMiniport, AValueNameTooLongForItsRecordStoresNothing) {
  // Boot and setup have already written values, so the test compares the number of writes instead
  // of expecting zero.
  const size_t before = mm.port().registryWrites().size();
  uint32_t one = 1;
  EXPECT_FALSE(SendRegistryValue(std::string(50, 'N').c_str(), &one));
  EXPECT_FALSE(SendRegistryValue("", &one));
  EXPECT_EQ(mm.port().registryWrites().size(), before);
  // An empty name would address the key's default value, which must not have come into being.
  EXPECT_FALSE(mm.registry().value(mm.deviceKey(), ""));
}

}  // namespace
