// Display devices for the tab's tests, answering as the miniport does.
#include "test_devices.h"

#include <cstring>

#include "machine/machine.h"
#include "miniport/board_registers.h"
#include "miniport/requests.h"

namespace tabtest {
namespace {

// Puts open, control and close functions into the tab's slot table that answer from one shared
// TestDevices record, which tests set up and read back. Open hands out one of two fixed handle
// values, and Control tells the devices apart by that value alone. Opens that succeed and closes
// move openNow, so a handle left open shows up there. InstallDevices resets the record, so a
// test's settings have to come after it.
HANDLE Ours() { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x40)); }
HANDLE Foreign() { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x44)); }

HANDLE Open(const char* name) {
  TestDevices& d = Devices();
  if (d.foreignPresent && std::strcmp(name, "\\\\.\\Display1") == 0) return ++d.openNow, Foreign();
  if (!d.present || std::strcmp(name, "\\\\.\\Display0") != 0) return nullptr;
  ++d.openNow;
  return Ours();
}

BOOL Control(HANDLE h, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
  TestDevices& d = Devices();
  if (h == Foreign()) {
    // Another driver: takes a registry write for its own, knows no board.
    if (code == zelvac::IOCTL_BOARD_SET_REGISTRY_VALUE) ++d.foreignWrites;
    return code == zelvac::IOCTL_BOARD_SET_REGISTRY_VALUE;
  }
  if (code == zelvac::IOCTL_BOARD_SET_REGISTRY_VALUE && inSize >= sizeof(zelvac::RegistryValueRecord)) {
    auto* r = static_cast<zelvac::RegistryValueRecord*>(in);
    ++d.registryRecords;
    d.lastNameLength = r->nameLength;
    d.lastDataSize = r->dataSize;
    // The record is counted and its lengths kept before this check, so a failed write is still
    // seen. With failWrites = 2, the third write is the first to reach the registry.
    if (d.failWrites > 0) {
      --d.failWrites;
      return FALSE;
    }
    std::string name;
    for (int i = 0; i < 50 && r->name[i]; ++i) name += static_cast<char>(r->name[i]);
    uint32_t v;
    std::memcpy(&v, r->data, 4);
    sim::Machine::current().registry().setDword(kDeviceKey, name, v);
    return TRUE;
  }
  if (code == zelvac::IOCTL_BOARD_QUERY_INFO && outSize >= sizeof(zelvac::BoardInfo)) {
    zelvac::BoardInfo info{};
    info.chipCount = d.chips;
    info.deviceId = zelvac::DEVICE_M2100;
    std::memcpy(out, &info, sizeof info);
    *returned = sizeof info;
    return TRUE;
  }
  if (code == zelvac::IOCTL_BOARD_GET_EDID && !d.edid.empty() && outSize >= d.edid.size()) {
    std::memcpy(out, d.edid.data(), d.edid.size());
    *returned = static_cast<DWORD>(d.edid.size());
    return TRUE;
  }
  return FALSE;
}

BOOL Close(HANDLE) {
  --Devices().openNow;
  return TRUE;
}

}  // namespace

TestDevices& Devices() {
  static TestDevices d;
  return d;
}

zelvactab::DeviceCalls kernel32Devices{};

void InstallDevices() {
  Devices() = {};
  // Saves the slots only while the test's Open is not in them; otherwise a second install in a row
  // would save the test's own functions for RemoveDevices.
  if (zelvactab::Devices().open != Open) kernel32Devices = zelvactab::Devices();
  zelvactab::Devices() = {Open, Control, Close};
}

void RemoveDevices() { zelvactab::Devices() = kernel32Devices; }

}  // namespace tabtest
