// The monitor page: when it appears, the chosen monitor's modes and the DDC
// monitor's EDID.
#include "cpltab/control_ids.h"
#include "desk/display_control_panel.h"
#include "desk/person.h"
#include "miniport/monitor_table.h"
#include "tab_fixture.h"
#include "user32/dialog_display_settings.h"
#include "user32/dialog_messagebox.h"
#include "user32/dialog_window_manager.h"

namespace {

using namespace zelvactab;

struct Monitor : tabtest::SheetMachine {
};

TEST_F(Monitor, OnlyTheMonitorOemGetsTheThirdPage) {
  for (uint32_t oem : {0u, 1u}) {
    m.registry().setDword(tabtest::kDeviceKey, "OEMId", oem);
    open();
    configure([&](sim::Person& p) {
      EXPECT_EQ(p.pageCount(), oem == 1 ? 3 : 2);
      EXPECT_TRUE(p.cancel());
    });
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
  edid[8] = 0x04, edid[9] = 0x44, edid[10] = 0x12, edid[11] = 0x34, edid[16] = 10, edid[17] = 9;
  tabtest::Devices().edid = edid;
  open();
  configure([&](sim::Person& p) {
    ASSERT_TRUE(p.showPage("Monitor Settings"));
    EXPECT_EQ(p.text(IDC_MONITOR_LIST), zelvac::MonitorTable[3].name);  // the stored row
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
    sim::ClearMessageBoxLog();
    sim::Display().changes.clear();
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

}  // namespace
