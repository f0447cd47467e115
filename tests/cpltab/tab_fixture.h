// A machine with the tab's module state reset, its resources attached, and
// display devices that carry the tab's registry writes into the device key
// as the miniport does (until kernel32 carries requests to the miniport).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cpltab/board_requests.h"
#include "cpltab/settings_store.h"
#include "cpltab/tab_module.h"
#include "machine/machine.h"
#include "user32/dialog_resources.h"

namespace tabtest {

inline const std::string kDeviceKey = "HKLM\\System\\CurrentControlSet\\Services\\zelvac\\Device0";

struct Devices {
  static inline int opens = 0;
  static inline int failWrites = 0;  // the next n registry writes fail
  static inline bool present = true;
  static inline uint32_t chips = 4;
  static HANDLE open(const char* name) {
    if (!present || std::strcmp(name, "\\\\.\\Display0") != 0) return nullptr;
    ++opens;
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x40));
  }
  static BOOL control(HANDLE, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
    if (code == zelvactab::IOCTL_BOARD_SET_REGISTRY_VALUE && inSize >= sizeof(zelvactab::RegistryValueRecord)) {
      if (failWrites > 0) {
        --failWrites;
        return FALSE;
      }
      auto* r = static_cast<zelvactab::RegistryValueRecord*>(in);
      std::string name;
      for (int i = 0; i < 50 && r->valueName[i]; ++i) name += static_cast<char>(r->valueName[i]);
      uint32_t v;
      std::memcpy(&v, r->data, 4);
      sim::Machine::current().registry().setDword(kDeviceKey, name, v);
      return TRUE;
    }
    if (code == zelvactab::IOCTL_BOARD_QUERY_INFO && outSize >= zelvactab::kBoardInfoSize) {
      std::memset(out, 0, outSize);
      static_cast<uint32_t*>(out)[zelvactab::kBoardInfoChipCountWord] = chips;
      *returned = zelvactab::kBoardInfoSize;
      return TRUE;
    }
    return FALSE;
  }
  static BOOL close(HANDLE) { return TRUE; }
};

struct TabMachine : ::testing::Test {
  sim::Machine m;
  explicit TabMachine(sim::MachineConfig c = sim::Machine::Defaults()) : m(std::move(c)) {}
  void SetUp() override {
    zelvactab::Module() = {};
    zelvactab::Store() = {};
    Devices::opens = 0;
    Devices::failWrites = 0;
    Devices::present = true;
    zelvactab::Devices() = {Devices::open, Devices::control, Devices::close};
    static int self;
    zelvactab::Module().resourceModule = reinterpret_cast<HINSTANCE>(&self);
    sim::AttachModuleResources(zelvactab::Module().resourceModule, &ZelvaModuleResources);
  }
  void TearDown() override {
    sim::DetachModuleResources(zelvactab::Module().resourceModule);
    zelvactab::Devices() = {};
  }
  std::optional<uint32_t> value(const char* name) { return m.registry().dword(kDeviceKey, name); }
};

}  // namespace tabtest
