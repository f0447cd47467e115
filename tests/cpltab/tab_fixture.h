// A machine with the tab's module state reset, its resources attached and
// the test display devices installed.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cpltab/settings_store.h"
#include "cpltab/tab_module.h"
#include "machine/machine.h"
#include "test_devices.h"
#include "user32/dialog_resources.h"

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

}  // namespace tabtest
