// The tab's settings store: loading, the configuration mask and applying.
#include "tab_fixture.h"
#include "user32/dialog_messagebox.h"

namespace {

using tabtest::TabMachine;
using namespace zelvactab;

// Drives the settings store against a simulated registry and checks what ends up in the display
// device's key. A typical test prepares the key, lets LoadSettings fill Store().settings, changes
// a field, calls WriteSettings or RefreshSettings and reads the result back through value(). Two
// counters in the store tell the outcome of writes: restartNeeded for stored changes,
// writeFailures for refused ones. The test devices' switches, such as present and failWrites, must
// be set before the call they are to affect.
struct Settings : TabMachine {};

TEST_F(Settings, LoadingAnEmptyKeyWritesEveryValueOnceAndAsksForARestart) {
  m.registry().createKey(tabtest::kDeviceKey);
  LoadSettings(Store().settings);
  EXPECT_EQ(Store().restartNeeded, 1u);
// Each row of the .def file expands to one expectation, so a setting added there is checked here
// without a change to this test.
#define SETTING(field, name, def) EXPECT_EQ(value(name), std::optional<uint32_t>(def)) << name;
#include "cpltab/panel_settings.def"
#undef SETTING
  EXPECT_EQ(value("ChosenOpenGLApplication"), 1088u);
  EXPECT_EQ(value("FastStrBlt"), 1u);  // SwapSync 0 without WFlag
  // Loading leaves the configuration mask to an apply.
  EXPECT_FALSE(value("UserConfigurationMask"));
  // A second load finds every value equal: nothing to restart for.
  Store().restartNeeded = 0;
  LoadSettings(Store().settings);
  EXPECT_EQ(Store().restartNeeded, 0u);
}

// The last two arguments are a stored mask and whether there is one. Without it the fields alone
// decide: 0x4D has four bits set, for depth 2, stencil, alpha and the valid mark. With it, the
// stored depth and unknown bits such as 0x100 survive, while alpha and stencil follow the record.
TEST_F(Settings, ConfigurationMaskFromTheFields) {
  PanelSettings s{};
  s.ColorDepth = 2;
  s.StencilPlanes = 1;
  s.AlphaPlanes = 1;
  EXPECT_EQ(ConfigurationMask(s, 0, false), 0x4Du);
  PanelSettings f{};
  SetDefaults(f);
  EXPECT_EQ(ConfigurationMask(f, 0, false), 0x89u);
  // A stored mask keeps the bits the pages do not set.
  EXPECT_EQ(ConfigurationMask(f, 0x100 | kMaskDepth2 | kMaskAlpha | kMaskValid, true),
            0x100u | kMaskDepth2 | kMaskStencil | kMaskValid);
}

TEST_F(Settings, ApplyWritesTheMaskKeepingTheStoredDepth) {
  m.registry().setDword(tabtest::kDeviceKey, "UserConfigurationMask", kMaskValid | kMaskDepth2);
  LoadSettings(Store().settings);
  EXPECT_EQ(value("UserConfigurationMask"), kMaskValid | kMaskDepth2);
  Store().settings.AlphaPlanes = 1;
  // Only AlphaPlanes was changed, yet the stencil bit appears too: the load gave StencilPlanes its
  // default, and the write takes both bits from the record.
  WriteSettings(Store().settings);
  EXPECT_EQ(value("UserConfigurationMask"), kMaskValid | kMaskDepth2 | kMaskAlpha | kMaskStencil);
}

// FastStrBlt becomes 1 only in the last case, where WFlag is absent and SwapSync is 0; either one
// set to 1 turns it off.
TEST_F(Settings, FastStrBltFollowsWFlagAndSwapSync) {
  struct Case {
    std::optional<uint32_t> wflag;
    uint32_t swapSync;
    uint32_t fast;
  } cases[] = {{1u, 0, 0}, {1u, 1, 0}, {std::nullopt, 1, 0}, {std::nullopt, 0, 1}};
  for (const Case& c : cases) {
    // Removing the whole key keeps a WFlag or FastStrBlt of the previous case from leaking into
    // this one.
    m.registry().deleteKey(tabtest::kDeviceKey);
    m.registry().createKey(tabtest::kDeviceKey);
    if (c.wflag) m.registry().setDword(tabtest::kDeviceKey, "WFlag", *c.wflag);
    Store().settings = {};
    Store().settings.SwapSync = c.swapSync;
    WriteSettings(Store().settings);
    EXPECT_EQ(value("FastStrBlt"), c.fast);
    EXPECT_FALSE(value("WFlag") && !c.wflag);  // WFlag is never written
  }
}

TEST_F(Settings, SwapSyncDefaultsByOemId) {
  m.registry().setDword(tabtest::kDeviceKey, "OEMId", 1);
  // With OEMId 1 the default is 1, whereas the empty key in the first test gets 0.
  LoadSettings(Store().settings);
  EXPECT_EQ(value("SwapSync"), 1u);
}

TEST_F(Settings, StereoOnSetsTheDefaultResolutionOnceAndTheNextStartClearsIt) {
  LoadSettings(Store().settings);
  Store().settings.StereoOpenGL = 1;
  WriteSettings(Store().settings);
  EXPECT_EQ(value("StereoDefaultResolution"), 1u);
  // 7 is a marker: if the second write set the resolution again, it would turn back into 1.
  m.registry().setDword(tabtest::kDeviceKey, "StereoDefaultResolution", 7);
  WriteSettings(Store().settings);  // stereo was on already: left alone
  EXPECT_EQ(value("StereoDefaultResolution"), 7u);
  ClearStereoDefaultResolution();
  EXPECT_EQ(value("StereoDefaultResolution"), 0u);
}

TEST_F(Settings, SoftimagePresetKeepsSiOverlayUnderTheCurrentControlSet) {
  const std::string env = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  m.registry().createKey(env);
  LoadSettings(Store().settings);
  Store().settings.ChosenOpenGLApplication = kSoftimagePreset;
  RefreshSettings();
  auto v = m.registry().value(env, "SI_OVERLAY");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->asString(), "USE_ONE_BIT");
  EXPECT_EQ(value("ChosenOpenGLApplication"), kSoftimagePreset);
  Store().settings.ChosenOpenGLApplication = kDefaultApplication;
  // Leaving the preset deletes the variable rather than emptying it.
  RefreshSettings();
  EXPECT_FALSE(m.registry().value(env, "SI_OVERLAY"));
  EXPECT_FALSE(m.registry().keyExists("HKLM\\SYSTEM\\ControlSet001\\Control\\Session Manager\\Environment"));
}

TEST_F(Settings, AFailedWriteIsCountedAndAsksForNoRestart) {
  m.registry().createKey(tabtest::kDeviceKey);
  uint32_t one = 1;
  tabtest::Devices().failWrites = 1;
  RegWriteDwordIfChanged(nullptr, "SwapCopy", &one);
  EXPECT_EQ(Store().restartNeeded, 0u);
  EXPECT_EQ(Store().writeFailures, 1u);
  EXPECT_FALSE(value("SwapCopy"));
}

TEST_F(Settings, NoDisplayDeviceWritesNothing) {
  tabtest::Devices().present = false;
  LoadSettings(Store().settings);
  EXPECT_EQ(Store().restartNeeded, 0u);
  EXPECT_FALSE(value("SwapSync"));
  EXPECT_EQ(QueryBoardInfo(), 0u);
  // The same query answers 4 once the device is back, so the 0 above comes from the missing
  // device.
  tabtest::Devices().present = true;
  EXPECT_EQ(QueryBoardInfo(), 4u);
}

TEST_F(Settings, WritesGoToThisBoardsDeviceNotAnotherDrivers) {
  tabtest::Devices().foreignPresent = true;
  m.registry().createKey(tabtest::kDeviceKey);
  uint32_t one = 1;
  RegWriteDwordIfChanged(nullptr, "SwapCopy", &one);
  EXPECT_EQ(value("SwapCopy"), 1u);
  EXPECT_EQ(tabtest::Devices().foreignWrites, 0);
  EXPECT_EQ(tabtest::Devices().openNow, 0) << "every device opened is closed";
  // With its own board gone the write must fail and be counted, not fall through to the other
  // device.
  tabtest::Devices().present = false;  // only the other driver's device
  RegWriteDwordIfChanged(nullptr, "DualPlanes", &one);
  EXPECT_EQ(tabtest::Devices().foreignWrites, 0);
  EXPECT_EQ(Store().restartNeeded, 1u);  // from the first write only
  EXPECT_EQ(Store().writeFailures, 1u);
}

// The name field holds 50 bytes with the terminating null: 49 characters fit and are sent as
// length 50, while 50 characters are refused before a record goes out. An empty name is refused as
// well, since the registry would take it as the key's default value.
TEST_F(Settings, ANameThatDoesNotFitItsRecordIsNotSent) {
  m.registry().createKey(tabtest::kDeviceKey);
  uint32_t v = 5;
  EXPECT_EQ(SetMiniportRegistryValue(nullptr, std::string(50, 'A').c_str(), &v), 1);
  EXPECT_EQ(SetMiniportRegistryValue(nullptr, "", &v), 1);
  EXPECT_EQ(tabtest::Devices().registryRecords, 0);
  EXPECT_EQ(tabtest::Devices().lastNameLength, 0u);
  EXPECT_EQ(Store().writeFailures, 2u);
  EXPECT_FALSE(value(""));
  RegWriteDwordIfChanged(nullptr, std::string(50, 'B').c_str(), &v);
  EXPECT_EQ(Store().restartNeeded, 0u) << "nothing was stored";
  EXPECT_EQ(SetMiniportRegistryValue(nullptr, std::string(49, 'A').c_str(), &v), 0);
  EXPECT_EQ(tabtest::Devices().registryRecords, 1);
  EXPECT_EQ(tabtest::Devices().lastNameLength, 50u);
  EXPECT_EQ(tabtest::Devices().lastDataSize, 4u);
  EXPECT_EQ(value(std::string(49, 'A').c_str()), 5u);
}

TEST_F(Settings, FactorySettingsOnYesOnly) {
  LoadSettings(Store().settings);
  Store().settings.SwapCopy = 1;
  WriteSettings(Store().settings);
  sim::ScriptMessageBoxAnswer(IDNO);
  EXPECT_EQ(RestoreFactorySettings(nullptr), 0u);
  EXPECT_EQ(value("SwapCopy"), 1u);
  sim::ScriptMessageBoxAnswer(IDYES);
  EXPECT_EQ(RestoreFactorySettings(nullptr), 1u);
  EXPECT_EQ(value("SwapCopy"), 0u);
  // The restore rewrites the mask too; 0x89 is what the default record gives in the mask test.
  EXPECT_EQ(value("UserConfigurationMask"), 0x89u);
}

}  // namespace
