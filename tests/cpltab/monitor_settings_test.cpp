// The monitor page: when it appears, the chosen monitor's modes and the DDC
// monitor's EDID.

#include <string>
#include <vector>

#include "cpltab/control_ids.h"
#include "desk/display_control_panel.h"
#include "desk/person.h"
#include "expected_monitor_rows.h"
#include "miniport/monitor_table.h"
#include "tab_fixture.h"
#include "user32/dialog_display_settings.h"
#include "user32/dialog_messagebox.h"
#include "user32/dialog_window_manager.h"

namespace {

using namespace zelvactab;

struct Monitor : tabtest::SheetMachine {};

TEST_F(Monitor, OnlyTheMonitorOemGetsTheThirdPage) {
  for (uint32_t oem : {0u, 1u}) {
    m.registry().setDword(tabtest::kDeviceKey, "OEMId", oem);
    open();
    configure([&](sim::Person& p) {
      EXPECT_EQ(p.pageCount(), oem == 1 ? 3 : 2);
      EXPECT_TRUE(p.cancel());
    });
    // The control panel is destroyed before the next round stores another OEM id and opens a new
    // one.
    desk.reset();
  }
}

TEST_F(Monitor, ListsTheModesOfTheChosenMonitor) {
  m.registry().setDword(tabtest::kDeviceKey, "OEMId", 1);
  open();
  configure([&](sim::Person& p) {
    ASSERT_TRUE(p.showPage("Monitor Settings"));
    EXPECT_EQ(p.control(IDC_MONITOR_LIST).items.size(), zelvac::kMonitorRowCount);
    EXPECT_EQ(p.text(IDC_MONITOR_LIST), "Generic Multisync");
    // The bound is inclusive and ends at the last real model; the DDC row after it takes its modes
    // from elsewhere and has its own tests.
    for (uint32_t row = 0; row <= zelvac::kMonitorLastModelRow; ++row) {
      ASSERT_TRUE(p.pick(IDC_MONITOR_LIST, static_cast<int>(row)));
      const zelvac::MonitorRow& r = zelvac::MonitorTable[row];
      auto items = p.control(IDC_MONITOR_MODES).items;
      ASSERT_EQ(items.size(), r.entryCount) << r.name;
      char first[80];
      std::snprintf(first, sizeof first, "%d by %d, True Color, %d Hertz", r.entries[0].width, r.entries[0].height,
                    r.entries[0].refreshRate);
      EXPECT_EQ(items[0], first);
    }
    EXPECT_TRUE(p.cancel());
  });
}

TEST_F(Monitor, ShowsTheDdcMonitorsEdid) {
  m.registry().setDword(tabtest::kDeviceKey, "OEMId", 1);
  m.registry().setDword(tabtest::kDeviceKey, "EnableDDC", 1);
  m.registry().setDword(tabtest::kDeviceKey, "MonitorIndex", 3);
  std::string edid(128, '\0');
  // Bytes 8 and 9 pack three letters of five bits each: 0x0444 is 1, 2, 4, hence ABD. Bytes 10 and
  // 11 appear as the decimals 18 and 52 side by side. Byte 16 is the week, and byte 17 counts
  // years from 1990, so 9 gives 1999.
  edid[8] = 0x04, edid[9] = 0x44, edid[10] = 0x12, edid[11] = 0x34, edid[16] = 10, edid[17] = 9;
  tabtest::Devices().edid = edid;
  open();
  configure([&](sim::Person& p) {
    ASSERT_TRUE(p.showPage("Monitor Settings"));
    EXPECT_EQ(p.text(IDC_MONITOR_LIST), zelvac::MonitorTable[3].name);  // the stored row
    // Row 3 is the stored one, so the DDC row has to be picked before its EDID text appears. Its
    // mode list then holds just the restart prompt, unlike the test below where the DDC row is
    // already stored.
    ASSERT_TRUE(p.pick(IDC_MONITOR_LIST, static_cast<int>(zelvac::kMonitorDdcCapableRow)));
    EXPECT_EQ(p.text(IDC_MONITOR_INFO),
              "\t Manufacturer Name ID:\t ABD \n \t Product Code ID:\t 1852 \n \t Week of Manufacture:\t 10 \n \t Year "
              "of Manufacture:\t 1999 \n");
    auto items = p.control(IDC_MONITOR_MODES).items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], "Press OK and Restart");
    EXPECT_TRUE(p.cancel());
  });
}

TEST_F(Monitor, AModeIsSetOnlyWhenTheSystemTakesIt) {
  // Generic Multisync's 800x600 at 60: the test passes, then the update is
  // refused (first run) or taken (second run).
  struct Case {
    LONG update;
    size_t boxes;
    const char* what;
  } cases[] = {
      {DISP_CHANGE_FAILED, 2, "refused update: its own box, then the stop box"},
      {DISP_CHANGE_SUCCESSFUL, 0, "update taken: no box"},
  };
  m.registry().setDword(tabtest::kDeviceKey, "OEMId", 1);
  for (const Case& c : cases) {
    // Both logs are emptied in each round, so the boxes and mode changes counted below belong to
    // this case alone.
    sim::ClearMessageBoxLog();
    sim::Display().changes.clear();
    // The answers are used in the order they are queued: the first goes to the CDS_TEST call, the
    // second to the call that updates the registry.
    sim::ScriptDisplayChange(DISP_CHANGE_SUCCESSFUL);
    sim::ScriptDisplayChange(c.update);
    open();
    configure([&](sim::Person& p) {
      ASSERT_TRUE(p.showPage("Monitor Settings"));
      ASSERT_TRUE(p.pick(IDC_MONITOR_LIST, 0));
      ASSERT_TRUE(p.pick(IDC_MONITOR_MODES, 1));
      EXPECT_TRUE(p.apply());
      EXPECT_TRUE(p.cancel());
    });
    ASSERT_GE(sim::Display().changes.size(), 2u) << c.what;
    EXPECT_EQ(sim::Display().changes[0].flags, CDS_TEST) << c.what;
    EXPECT_EQ(sim::Display().changes[1].flags, CDS_UPDATEREGISTRY) << c.what;
    EXPECT_EQ(sim::MessageBoxLog().size(), c.boxes) << c.what;
    desk.reset();
  }
}

// The monitor rows as the board's monitor documentation lists them (all
// true colour): the page offers each row's modes in this order.
TEST_F(Monitor, EachMonitorRowOffersItsModes) {
  const auto& rows = expected::monitorRows();
  m.registry().setDword(tabtest::kDeviceKey, "OEMId", 1);
  open();
  configure([&](sim::Person& p) {
    ASSERT_TRUE(p.showPage("Monitor Settings"));
    const auto names = p.control(IDC_MONITOR_LIST).items;
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[7], "DDC Capable");
    // The last row, "DDC Capable", offers the system's modes: its own test follows.
    for (size_t row = 0; row + 1 < rows.size(); ++row) {
      // Writing row + 1 < size leaves out the last row without a subtraction, which would wrap
      // round for an empty list.
      SCOPED_TRACE(rows[row].name);
      EXPECT_EQ(names[row], rows[row].name);
      ASSERT_TRUE(p.pick(IDC_MONITOR_LIST, static_cast<int>(row)));
      std::vector<std::string> expected;
      for (const auto& md : rows[row].modes)
        expected.push_back(std::to_string(md.width) + " by " + std::to_string(md.height) + ", True Color, " +
                           std::to_string(md.refresh) + " Hertz");
      EXPECT_EQ(p.control(IDC_MONITOR_MODES).items, expected);
    }
    EXPECT_TRUE(p.cancel());
  });
}

TEST_F(Monitor, TheDdcRowListsTheSystemsTrueColourAnd4096ColourModesWithoutGaps) {
  m.registry().setDword(tabtest::kDeviceKey, "OEMId", 1);
  m.registry().setDword(tabtest::kDeviceKey, "EnableDDC", 1);
  // Row 7 is the DDC row, so the page opens on it and fills the mode list without a pick.
  m.registry().setDword(tabtest::kDeviceKey, "MonitorIndex", 7);
  open();
  configure([&](sim::Person& p) {
    ASSERT_TRUE(p.showPage("Monitor Settings"));
    EXPECT_EQ(p.text(IDC_MONITOR_LIST), "DDC Capable");
    // The display driver's modes with their 8-bit ones left out.
    const std::vector<std::string> expected = {
        "640 by 480, 4096 Color, 60 Hertz",   "640 by 480, True Color, 60 Hertz",
        "640 by 480, True Color, 75 Hertz",   "800 by 600, 4096 Color, 60 Hertz",
        "800 by 600, True Color, 60 Hertz",   "800 by 600, True Color, 75 Hertz",
        "1024 by 768, 4096 Color, 60 Hertz",  "1024 by 768, 4096 Color, 75 Hertz",
        "1024 by 768, True Color, 60 Hertz",  "1024 by 768, True Color, 75 Hertz",
        "1024 by 768, True Color, 85 Hertz",  "1280 by 1024, 4096 Color, 60 Hertz",
        "1280 by 1024, 4096 Color, 75 Hertz", "1280 by 1024, True Color, 60 Hertz",
        "1280 by 1024, True Color, 75 Hertz", "1280 by 1024, True Color, 85 Hertz",
        "1600 by 1200, True Color, 60 Hertz", "1600 by 1200, True Color, 75 Hertz"};
    EXPECT_EQ(p.control(IDC_MONITOR_MODES).items, expected);
    // The screen runs at 1280x1024 at 75: the last entry of that size and refresh.
    EXPECT_EQ(p.control(IDC_MONITOR_MODES).selection, 14);
    EXPECT_TRUE(p.cancel());
  });
}

TEST_F(Monitor, ApplyStoresTheRowAndAutoDetectionAndChangesTheMode) {
  struct Case {
    const char* what;
    int row;
    uint32_t storedDdc;
    uint32_t ddcAfter;
    bool restart;  // only a changed EnableDDC asks for one; MonitorIndex does not
  };
  // Choosing Generic Multisync turns detection off and choosing a model turns it on. A restart
  // follows only where that differs from the stored value: 1 to 0 and 0 to 1 ask for one, 0 to 0
  // and 1 to 1 do not.
  const Case cases[] = {
      {"Generic Multisync with detection on", 0, 1, 0, true},
      {"Generic Multisync with detection off", 0, 0, 0, false},
      {"a monitor model with detection off", 2, 0, 1, true},
      {"a monitor model with detection on", 2, 1, 1, false},
  };
  m.registry().setDword(tabtest::kDeviceKey, "OEMId", 1);
  // Copies of the running and the stored mode, needed because every Apply below changes the
  // display.
  const auto screen = sim::Display().current, stored = sim::Display().registry;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts on the desktop's 1280x1024 at 75.
    sim::Display().current = screen;
    sim::Display().registry = stored;
    // Comes before the two writes that follow, so that the case's own MonitorIndex and EnableDDC
    // are what the sheet finds when it opens.
    LoadSettings(Store().settings);  // an earlier run stored every value
    m.registry().setDword(tabtest::kDeviceKey, "MonitorIndex", 3);
    m.registry().setDword(tabtest::kDeviceKey, "EnableDDC", c.storedDdc);
    sim::Display().changes.clear();
    open();
    uint32_t restart = 2;
    configure([&](sim::Person& p) {
      ASSERT_TRUE(p.showPage("Monitor Settings"));
      ASSERT_TRUE(p.pick(IDC_MONITOR_LIST, c.row));
      ASSERT_TRUE(p.pick(IDC_MONITOR_MODES, 0));
      EXPECT_TRUE(p.apply());
      // Read straight after Apply. The Cancel that follows must not take anything back: the
      // registry values checked next are those Apply stored.
      restart = Store().restartNeeded;
      EXPECT_TRUE(p.cancel());
    });
    EXPECT_EQ(value("MonitorIndex"), static_cast<uint32_t>(c.row));
    EXPECT_EQ(value("EnableDDC"), c.ddcAfter);
    EXPECT_EQ(restart, c.restart ? 1u : 0u);
    // The row's first mode (both rows begin with 640x480 at 75) is tested,
    // then set and stored.
    ASSERT_EQ(sim::Display().changes.size(), 2u);
    EXPECT_EQ(sim::Display().changes[0].flags, CDS_TEST);
    EXPECT_EQ(sim::Display().changes[1].flags, CDS_UPDATEREGISTRY);
    EXPECT_EQ(sim::Display().changes[1].mode.width, 640u);
    EXPECT_EQ(sim::Display().changes[1].mode.height, 480u);
    EXPECT_EQ(sim::Display().changes[1].mode.frequency, 75u);
    desk.reset();
  }
}

}  // namespace
