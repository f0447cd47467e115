// The application presets page: each preset's settings and the switch to
// user-defined.
#include "cpltab/applications_page.h"
#include "cpltab/control_ids.h"
#include "desk/display_control_panel.h"
#include "desk/person.h"
#include "tab_fixture.h"
#include "user32/dialog_messagebox.h"
#include "user32/dialog_window_manager.h"

namespace {

using namespace zelvactab;

// The registry value of each preset column.
const char* const kColumnNames[kPresetFields] = {
    "SwapSync",       "PixelPerfect",       "StencilPlanes",      "OverlayPlanes",      "DoGammaCorrection",
    "ForceHwCursor",  "SoftImageSupport",   "UnigraphicsSupport", "Default32BitTexels", "AlphaPlanes",
    "Overlay8Planes", "3DStudioMaxSupport", "StereoOpenGL",       "SwapCopy",           "DualPlanes",
    "OPCSupport",     "16BitEmulator"};
const std::string kEnvironment = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// The Environment key is created and MonitorIndex stored as 0 before the sheet opens. The preset
// test later looks under that key for the SI_OVERLAY variable.
struct Applications : tabtest::SheetMachine {
  void SetUp() override {
    SheetMachine::SetUp();
    m.registry().createKey(kEnvironment);
    m.registry().setDword(tabtest::kDeviceKey, "MonitorIndex", 0);
    open();
  }
};

TEST_F(Applications, EachPresetWritesItsSettingsAndAChangeAsksForARestart) {
  LoadSettings(Store().settings);  // an earlier run stored the defaults
  // A copy by value: clicks in the sheet change Store().settings, and each round has to start
  // again from this same state.
  PanelSettings defaults = Store().settings;
  for (size_t r = 0; r < kApplicationPresetCount; ++r) {
    const ApplicationPreset& row = kApplicationPresets[r];
    if (row.id == IDC_APP_GENERIC) continue;  // hidden: nobody can click it
    SCOPED_TRACE(row.caption);
    // Back to the defaults first.
    Store().settings = defaults;
    WriteSettings(Store().settings);
    // The choice is also put back in the registry on its own, so that the page opens with no
    // preset checked rather than with the one clicked in the round before.
    SetMiniportRegistryValue(nullptr, "ChosenOpenGLApplication", &defaults.ChosenOpenGLApplication);
    // A restart is expected only if the preset really changes something. Columns holding
    // kStereoUnchanged are passed over, so a row whose other columns all equal the defaults must
    // leave restartNeeded at 0.
    bool changes = false;
    for (size_t c = 0; c < kPresetFields; ++c)
      if (row.values[c] != kStereoUnchanged && row.values[c] != defaults.*kPresetColumns[c]) changes = true;
    // Neither expected answer is 2, so a script that stops before reading restartNeeded fails the
    // comparison below.
    uint32_t restart = 2;
    configure([&](sim::Person& p) {
      ASSERT_TRUE(p.showPage("Applications"));
      EXPECT_TRUE(p.checked(IDC_APP_NONE));
      EXPECT_TRUE(p.click(static_cast<int>(row.id)));
      EXPECT_TRUE(p.apply());
      restart = Store().restartNeeded;
      EXPECT_TRUE(p.ok());
    });
    for (size_t c = 0; c < kPresetFields; ++c) {
      uint32_t expected = row.values[c] == kStereoUnchanged ? defaults.*kPresetColumns[c] : row.values[c];
      EXPECT_EQ(value(kColumnNames[c]), expected) << kColumnNames[c];
    }
    EXPECT_EQ(value("ChosenOpenGLApplication"), row.id);
    EXPECT_EQ(restart, changes ? 1u : 0u);
    auto overlay = m.registry().value(kEnvironment, "SI_OVERLAY");
    // The variable must also be absent for the other presets, so a round that follows the
    // Softimage one checks that it is gone again.
    EXPECT_EQ(overlay.has_value(), row.id == kSoftimagePreset);
    if (overlay) {
      EXPECT_EQ(overlay->asString(), "USE_ONE_BIT");
    }
  }
}

TEST_F(Applications, ASwitchChangedElsewhereTurnsTheChoiceUserDefined) {
  configure([&](sim::Person& p) {
    ASSERT_TRUE(p.showPage("Applications"));
    EXPECT_EQ(p.text(IDC_APP_NONE), "&No Application Selected (Default State)");
    EXPECT_TRUE(p.click(1061));  // Marquee
    ASSERT_TRUE(p.showPage("System Settings"));
    // One changed switch means the settings no longer match the preset. The other page must then
    // fall back to no application, with the User Defined caption instead of the Default State one
    // it opened with.
    EXPECT_TRUE(p.click(IDC_STENCIL_PLANES));
    ASSERT_TRUE(p.showPage("Applications"));
    EXPECT_TRUE(p.checked(IDC_APP_NONE));
    EXPECT_EQ(p.text(IDC_APP_NONE), "&No Application Selected (User Defined State)");
    EXPECT_EQ(Store().settings.ChosenOpenGLApplication, static_cast<uint32_t>(IDC_APP_NONE));
    EXPECT_TRUE(p.cancel());
  });
}

TEST_F(Applications, PresetLookupAndStereoLeftAlone) {
  PanelSettings s{};
  // Set to 1 in an otherwise zeroed struct, so that a preset overwriting the stereo setting with 0
  // would show.
  s.StereoOpenGL = 1;
  EXPECT_EQ(ApplyPreset(s, 1058), 1);
  EXPECT_EQ(s.StereoOpenGL, 1u);
  EXPECT_EQ(s.SixteenBitEmulator, 1u);
  EXPECT_EQ(s.ChosenOpenGLApplication, 1058u);
  // An unknown id returns 0 and leaves the struct alone: the choice is still 1058 from the call
  // before.
  EXPECT_EQ(ApplyPreset(s, 1200), 0);
  EXPECT_EQ(s.ChosenOpenGLApplication, 1058u);
}

TEST_F(Applications, SoftimageOnATwelveChipBoardShowsTheDualScreenNote) {
  for (uint32_t chips : {12u, 16u}) {
    tabtest::Devices().chips = chips;
    configure([&](sim::Person& p) {
      ASSERT_TRUE(p.showPage("Applications"));
      // The answer is queued before the click because the box is answered while the click is being
      // handled. No pending answer afterwards shows that the box came up and used it.
      if (chips == 12) sim::ScriptMessageBoxAnswer(IDOK);
      EXPECT_TRUE(p.click(IDC_APP_SOFTIMAGE));
      EXPECT_EQ(sim::PendingMessageBoxAnswers(), 0u);
      EXPECT_TRUE(p.cancel());
    });
  }
}

}  // namespace
