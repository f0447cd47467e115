// The Configure page: its boxes, applying them and cancelling.
#include "cpltab/configure_sheet.h"
#include "desk/display_control_panel.h"
#include "desk/person.h"
#include "tab_fixture.h"
#include "user32/dialog_messagebox.h"
#include "user32/dialog_window_manager.h"

namespace {

using namespace zelvactab;

// Works the Configure sheet as a person would and compares the boxes' state with the device key.
// SetUp opens the control panel first; each test then prepares registry values and device
// switches, and configure() runs its lambda inside the modal sheet, so code after that call sees
// the state once the sheet has closed. Because the pages take their state when the sheet opens,
// values must be stored before configure() is called.
struct Configure : tabtest::SheetMachine {
  void SetUp() override {
    SheetMachine::SetUp();
    open();
  }
};

TEST_F(Configure, SwapCopyCheckedAndAppliedReachesTheDeviceKeyAndAsksForARestart) {
  m.registry().createKey(tabtest::kDeviceKey);
  LoadSettings(Store().settings);  // an earlier run stored every value
  configure([&](sim::Person& p) {
    EXPECT_EQ(p.pageTitle(0), "System Settings");
    EXPECT_FALSE(p.checked(IDC_SWAP_COPY));
    // The dual planes depend on swap copy: their box opens up only after the click below.
    EXPECT_FALSE(p.enabled(IDC_DUAL_PLANES));
    EXPECT_TRUE(p.click(IDC_SWAP_COPY));
    EXPECT_TRUE(p.checked(IDC_SWAP_COPY));
    EXPECT_TRUE(p.enabled(IDC_DUAL_PLANES));
    EXPECT_TRUE(p.applyEnabled());
    EXPECT_TRUE(p.apply());
    // Read while the sheet is still open, so it is Apply that stored the value and not the OK that
    // follows.
    EXPECT_EQ(value("SwapCopy"), 1u);
    EXPECT_TRUE(p.ok());
  });
  EXPECT_EQ(value("SwapCopy"), 1u);
  sim::Person info(sheet);
  EXPECT_FALSE(info.cancelEnabled()) << "a changed setting cannot be cancelled";
  EXPECT_TRUE(info.ok());
  desk->close();
  EXPECT_TRUE(desk->restartOffered());
}

TEST_F(Configure, OpeningAndCancellingChangesNothing) {
  m.registry().createKey(tabtest::kDeviceKey);
  // An apply would show here even without a changed box, because it would add the stencil bit that
  // StencilPlanes has by default.
  m.registry().setDword(tabtest::kDeviceKey, "UserConfigurationMask", kMaskValid | kMaskDepth1);
  LoadSettings(Store().settings);
  m.registry().setDword(tabtest::kDeviceKey, "MonitorIndex", 0);
  configure([&](sim::Person& p) {
    EXPECT_TRUE(p.click(IDC_SWAP_COPY));
    EXPECT_TRUE(p.cancel());
  });
  EXPECT_EQ(value("SwapCopy"), 0u);
  EXPECT_EQ(value("UserConfigurationMask"), kMaskValid | kMaskDepth1);
  // Cancel stays available on the outer sheet, in contrast to the test above, where an applied
  // change takes it away.
  EXPECT_TRUE(sim::Person(sheet).cancelEnabled());
}

// Swap copy and stereo exclude each other: while one is checked, the other's box is disabled. The
// dual planes and offscreen boxes hang on swap copy and lose their checks with it, so the steps
// below must keep their order.
TEST_F(Configure, StereoBoxesFollowTheBoardAndEachOther) {
  tabtest::Devices().chips = 16;
  m.registry().createKey(tabtest::kDeviceKey);
  configure([&](sim::Person& p) {
    EXPECT_TRUE(p.enabled(IDC_STEREO));
    EXPECT_TRUE(p.click(IDC_SWAP_COPY));
    EXPECT_FALSE(p.enabled(IDC_STEREO));
    EXPECT_TRUE(p.click(IDC_DUAL_PLANES));
    EXPECT_TRUE(p.click(IDC_OFFSCREEN));
    EXPECT_TRUE(p.click(IDC_SWAP_COPY));  // clearing swap copy clears the dual planes too
    EXPECT_FALSE(p.checked(IDC_DUAL_PLANES));
    EXPECT_FALSE(p.checked(IDC_OFFSCREEN));
    EXPECT_TRUE(p.enabled(IDC_STEREO));
    EXPECT_TRUE(p.click(IDC_STEREO));
    EXPECT_FALSE(p.enabled(IDC_SWAP_COPY));
    EXPECT_TRUE(p.click(IDC_STEREO));
    EXPECT_TRUE(p.enabled(IDC_SWAP_COPY));
    EXPECT_TRUE(p.cancel());
  });
}

TEST_F(Configure, AFailedBoardQueryKeepsTheStereoSettings) {
  m.registry().createKey(tabtest::kDeviceKey);
  m.registry().setDword(tabtest::kDeviceKey, "StereoOpenGL", 1);
  LoadSettings(Store().settings);
  ASSERT_EQ(value("StereoOpenGL"), 1u);
  tabtest::Devices().present = false;  // the board answers nothing now
  configure([&](sim::Person& p) {
    EXPECT_TRUE(p.checked(IDC_STEREO));
    EXPECT_FALSE(p.enabled(IDC_STEREO));
    EXPECT_TRUE(p.ok());
  });
  // The registry value alone would prove little, since nothing can be written without a device.
  // The field in the store shows that OK did not take the disabled box for a cleared one.
  EXPECT_EQ(Store().settings.StereoOpenGL, 1u);
  EXPECT_EQ(value("StereoOpenGL"), 1u);
}

TEST_F(Configure, FrameBufferBoxesEnableWithoutChangingChecks) {
  m.registry().createKey(tabtest::kDeviceKey);
  // Gamma defaults to 1, which would keep the overlay boxes disabled, so the test stores 0 to
  // reach them.
  m.registry().setDword(tabtest::kDeviceKey, "DoGammaCorrection", 0);
  m.registry().setDword(tabtest::kDeviceKey, "StencilPlanes", 0);
  configure([&](sim::Person& p) {
    EXPECT_FALSE(p.enabled(IDC_GAMMA));
    EXPECT_TRUE(p.enabled(IDC_OVERLAY_PLANES));
    EXPECT_TRUE(p.click(IDC_OVERLAY_PLANES));
    EXPECT_FALSE(p.enabled(IDC_STENCIL_PLANES));
    EXPECT_FALSE(p.enabled(IDC_OVERLAY8_PLANES));
    // Stored as 0 above and still clear: checking the 4-bit overlay disables this box but does not
    // check it.
    EXPECT_FALSE(p.checked(IDC_STENCIL_PLANES));
    EXPECT_TRUE(p.cancel());
  });
}

TEST_F(Configure, TheFrameRateNoteShowsOnlyWhenLeavingSync) {
  m.registry().createKey(tabtest::kDeviceKey);
  m.registry().setDword(tabtest::kDeviceKey, "SwapSync", 1);
  configure([&](sim::Person& p) {
    sim::ScriptMessageBoxAnswer(IDOK);
    EXPECT_TRUE(p.click(IDC_FRAME_RATE_HIGH));
    // No answer left means the note did appear and used the one scripted. The click back to the
    // lower rate then runs with none prepared.
    EXPECT_EQ(sim::PendingMessageBoxAnswers(), 0u);
    EXPECT_TRUE(p.click(IDC_FRAME_RATE_LOW));
    EXPECT_TRUE(p.ok());
  });
  EXPECT_EQ(value("SwapSync"), 1u);
}

TEST_F(Configure, GammaIsNeverOfferedAndKeepsTheOverlaysOffUntilAPresetClearsIt) {
  m.registry().createKey(tabtest::kDeviceKey);  // DoGammaCorrection takes its default, 1
  configure([&](sim::Person& p) {
    EXPECT_FALSE(p.checked(IDC_GAMMA)) << "shown clear whatever the field holds";
    // The box looks the same for a field of 0 or 1, so the overlay boxes are what reveals the
    // field's value here.
    EXPECT_FALSE(p.enabled(IDC_GAMMA));
    EXPECT_FALSE(p.enabled(IDC_OVERLAY_PLANES));
    EXPECT_FALSE(p.enabled(IDC_OVERLAY8_PLANES));
    // "&3D Studio MAX (TM)": gamma, stencil, alpha and both overlays 0.
    ASSERT_TRUE(p.showPage("Applications"));
    // The preset changes the shared settings, and the System Settings page has to pick them up
    // when it is shown again.
    EXPECT_TRUE(p.click(1071));
    ASSERT_TRUE(p.showPage("System Settings"));
    EXPECT_FALSE(p.enabled(IDC_GAMMA));
    EXPECT_TRUE(p.enabled(IDC_OVERLAY_PLANES));
    EXPECT_TRUE(p.enabled(IDC_OVERLAY8_PLANES));
    EXPECT_TRUE(p.cancel());
  });
}

TEST_F(Configure, AutoMonitorDetectionIsTheMonitorPagesForOemOne) {
  struct Case {
    uint32_t oem;
    bool enabled, checked;
  };
  // Both passes store EnableDDC as 1, so the clear box in the second comes from OEMId alone.
  // Cancelling each sheet keeps the first pass from writing anything the second would read.
  for (const Case& c : {Case{0, true, true}, Case{1, false, false}}) {
    SCOPED_TRACE(c.oem);
    m.registry().createKey(tabtest::kDeviceKey);
    m.registry().setDword(tabtest::kDeviceKey, "OEMId", c.oem);
    m.registry().setDword(tabtest::kDeviceKey, "EnableDDC", 1);
    configure([&](sim::Person& p) {
      EXPECT_EQ(p.enabled(IDC_AUTO_MONITOR), c.enabled);
      EXPECT_EQ(p.checked(IDC_AUTO_MONITOR), c.checked);
      EXPECT_TRUE(p.cancel());
    });
  }
}

}  // namespace
