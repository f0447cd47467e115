// A simulated machine with the miniport loaded on it, for the tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "machine/machine.h"
#include "miniport/adapter_extension.h"
#include "miniport/requests.h"
#include "miniport/zelvac.h"
#include "ntoskrnl/kernel_services.h"
#include "videoport/video_port_state.h"

namespace zelvac::test {

class MiniportMachine {
 public:
  explicit MiniportMachine(sim::MachineConfig config = sim::Machine::Defaults())
      : machine_(std::make_unique<sim::Machine>(std::move(config))) {}

  sim::Machine& machine() { return *machine_; }
  sim::VideoPort& port() { return machine_->part<sim::VideoPort>(); }
  sim::Board& board() { return machine_->part<sim::Board>(); }
  sim::Kernel& kernel() { return machine_->part<sim::Kernel>(); }
  sim::RegistryStore& registry() { return machine_->registry(); }
  std::string deviceKey() { return port().deviceKey(); }

  // A value of the device key, written before the driver reads it.
  MiniportMachine& set(const std::string& name, uint32_t value) {
    registry().setDword(deviceKey(), name, value);
    return *this;
  }
  MiniportMachine& unset(const std::string& name) {
    registry().deleteValue(deviceKey(), name);
    return *this;
  }

  ULONG boot() { return port().loadDriver(DriverEntry); }
  VP_STATUS findStatus() {
    auto& calls = port().findAdapterCalls();
    return calls.empty() ? -1 : calls.back().status;
  }
  AdapterExtension* ext() { return static_cast<AdapterExtension*>(port().extension()); }
  HeadExtension& head(ULONG i) { return ext()->heads[i]; }

  STATUS_BLOCK request(ULONG code, void* in = nullptr, ULONG inLength = 0, void* out = nullptr, ULONG outLength = 0) {
    return port().request(code, in, inLength, out, outLength);
  }
  // Rebuilds the mode list as the display driver's mode-count request does.
  VP_STATUS rebuildModes() {
    ULONG out[2] = {};
    return request(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, out, sizeof(out)).Status;
  }

  // Memory-space device bases still mapped (the legacy ports from port 0 have
  // the base 0, which the video port cannot give back).
  size_t memoryBases() {
    size_t n = 0;
    for (const auto& b : port().deviceBases()) n += b.ioSpace ? 0 : 1;
    return n;
  }

  std::vector<ULONG> loggedIds() {
    std::vector<ULONG> ids;
    for (auto& e : port().errorLog()) ids.push_back(e.uniqueId);
    return ids;
  }

  // A device-key value as the miniport wrote it.
  std::vector<uint8_t> written(const std::string& name) {
    auto v = registry().value(deviceKey(), name);
    return v ? v->data : std::vector<uint8_t>{};
  }
  std::string writtenString(const std::string& name) {
    auto d = written(name);
    std::string s;
    for (size_t i = 0; i + 1 < d.size() && (d[i] || d[i + 1]); i += 2) s.push_back(static_cast<char>(d[i]));
    return s;
  }
  uint32_t writtenNumber(const std::string& name) {
    auto d = written(name);
    uint32_t v = 0;
    if (d.size() >= 4) std::memcpy(&v, d.data(), 4);
    return v;
  }

 private:
  std::unique_ptr<sim::Machine> machine_;
};

// A head of the family at a place on the bus, with base address registers
// of its own (128 MB of address space per place, 16 places).
inline sim::HeadConfig HeadAt(uint32_t bus, uint32_t slot, uint16_t device = DEVICE_M2100) {
  sim::HeadConfig h;
  const uint32_t place = (bus * 32 + slot) % 16;
  h.at(bus, slot).device(device);
  h.bars(0x80000000u + place * 0x8000000u, 0x84000000u + place * 0x8000000u,
         static_cast<uint16_t>(0xC000 + place * 0x10));
  return h;
}

}  // namespace zelvac::test
