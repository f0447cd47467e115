// The tab on a machine with the miniport loaded: its requests travel through
// kernel32's display devices to the miniport, which stores them in its
// device key and takes them into the next mode list.
#include "miniport_machine.h"
#include "cpltab/board_requests.h"
#include "cpltab/control_ids.h"
#include "cpltab/tab_module.h"
#include "desk/display_control_panel.h"
#include "desk/person.h"
#include "miniport/driver_attributes.h"
#include "user32/dialog_window_manager.h"

namespace {

using namespace zelvactab;

struct OnTheMiniport : ::testing::Test {
  zelvac::test::MiniportMachine mm;
  // Only the address matters: it serves as a unique module handle to hang the tab's resources on.
  static inline int self;
  void SetUp() override {
    ASSERT_EQ(mm.boot(), 0u);
    ASSERT_EQ(mm.findStatus(), NO_ERROR);
    Module() = {};
    Module().resourceModule = reinterpret_cast<HINSTANCE>(&self);
    sim::AttachModuleResources(Module().resourceModule, &ZelvaModuleResources);
  }
  void TearDown() override {
    // Scripts left over from a failed test would otherwise run in the next modal sheet.
    sim::ClearModalScripts();
    sim::DetachModuleResources(Module().resourceModule);
  }
};

TEST_F(OnTheMiniport, RequestsReachTheBoard) {
  HANDLE device = OpenDisplayDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(IsThisBoard(device));
  Devices().close(device);
  uint32_t chips = 0;
  EXPECT_TRUE(QueryBoardChipCount(&chips));
  // The count that came back through the display device is compared with the one the miniport
  // itself holds.
  EXPECT_EQ(chips, mm.head(0).boardInfo.chipCount);
  uint32_t one = 1;
  EXPECT_TRUE(SendRegistryValue("PixelPerfect", &one));
  EXPECT_EQ(mm.writtenNumber("PixelPerfect"), 1u);
}

TEST_F(OnTheMiniport, SwapCopyCheckedOnTheSystemSettingsPageReachesTheNextModeList) {
  // The attribute must be off at the start, or finding it set at the end would prove nothing.
  ASSERT_FALSE(mm.head(0).attributeFlags & zelvac::ATTR_SWAP_COPY);
  sim::DisplayControlPanel desk;
  ASSERT_EQ(desk.addExtension(CLSID_ZelvaTab, DllGetClassObject, DllCanUnloadNow), S_OK);
  HWND sheet = desk.open(sim::DESK_OWN_PAGES);
  ASSERT_NE(sheet, nullptr);
  // Queued before the click on Configure, since that sheet is modal and runs inside the click.
  sim::QueueModalScript([](HWND configure) {
    sim::Person p(configure);
    EXPECT_TRUE(p.click(IDC_SWAP_COPY));
    EXPECT_TRUE(p.apply());
    EXPECT_TRUE(p.ok());
  });
  sim::Person info(sheet);
  EXPECT_TRUE(info.click(IDC_CONFIGURE));
  EXPECT_EQ(mm.writtenNumber("SwapCopy"), 1u);
  // Apply has already stored SwapCopy in the device key, but the attribute flag is checked only
  // after the mode list is rebuilt, when the miniport takes the stored value in.
  ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
  EXPECT_TRUE(mm.head(0).attributeFlags & zelvac::ATTR_SWAP_COPY);
  EXPECT_TRUE(info.ok());
  desk.close();
  EXPECT_TRUE(desk.restartOffered());
}

}  // namespace
