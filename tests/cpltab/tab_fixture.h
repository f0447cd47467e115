// A machine with the tab's module state reset, its resources attached and
// the test display devices installed.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "cpltab/control_ids.h"
#include "cpltab/settings_store.h"
#include "cpltab/tab_module.h"
#include "desk/display_control_panel.h"
#include "desk/person.h"
#include "machine/machine.h"
#include "test_devices.h"
#include "user32/dialog_resources.h"
#include "user32/dialog_window_manager.h"

namespace tabtest {

struct TabMachine : ::testing::Test {
  sim::Machine m;
  explicit TabMachine(sim::MachineConfig c = sim::Machine::Defaults()) : m(std::move(c)) {}
  void SetUp() override {
    zelvactab::Module() = {};
    zelvactab::Store() = {};
    InstallDevices();
    static int self;
    zelvactab::Module().resourceModule = reinterpret_cast<HINSTANCE>(&self);
    sim::AttachModuleResources(zelvactab::Module().resourceModule, &ZelvaModuleResources);
  }
  void TearDown() override {
    sim::DetachModuleResources(zelvactab::Module().resourceModule);
    RemoveDevices();
  }
  std::optional<uint32_t> value(const char* name) { return m.registry().dword(kDeviceKey, name); }
};

// The display control panel with the tab loaded: `open()` shows its pages,
// `configure(act)` presses "&Configure..." and lets `act` work in the sheet.
struct SheetMachine : TabMachine {
  std::unique_ptr<sim::DisplayControlPanel> desk;
  HWND sheet = nullptr;
  void open() {
    desk = std::make_unique<sim::DisplayControlPanel>();
    ASSERT_EQ(desk->addExtension(zelvactab::CLSID_ZelvaTab, DllGetClassObject, DllCanUnloadNow), S_OK);
    sheet = desk->open(sim::DESK_OWN_PAGES);
    ASSERT_NE(sheet, nullptr);
  }
  void TearDown() override {
    desk.reset();
    sim::ClearModalScripts();
    TabMachine::TearDown();
  }
  void configure(const std::function<void(sim::Person&)>& act) {
    sim::QueueModalScript([&](HWND configure) {
      sim::Person p(configure);
      act(p);
    });
    EXPECT_TRUE(sim::Person(sheet).click(zelvactab::IDC_CONFIGURE));
    EXPECT_EQ(sim::PendingModalScripts(), 0u);
  }
};

}  // namespace tabtest
