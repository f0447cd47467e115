// Registry values of any type and size under the names the driver set reads:
// each input writes values into the board's device key, then the miniport
// reads them (the display driver's mode-count request reads the device
// parameters again, and its registry request reads any value by name), the
// OpenGL driver reads its settings through the display driver at a context's
// creation, and the tab loads its settings. Afterwards the key is as before,
// no context or heap block is left and the kernel has not stopped.
#include <optional>

#include "fuzz_machine.h"
#include "oglnt/settings.h"

namespace zfuzz {
void readTabSettings();  // tab_settings_reader.cpp
}

namespace {

using namespace zelvac;

std::string narrow(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out.push_back(static_cast<char>(*s));
  return out;
}

// Every name the miniport, the OpenGL driver and the tab read, and one no one does.
std::vector<std::string> readNames() {
  std::vector<std::string> names;
#define SETTING(name, kind, field, def, attribute) names.push_back(narrow(name));
#include "miniport/settings.def"
#undef SETTING
  for (const SettingInfo& s : kSettings) names.push_back(s.name);
#define SETTING(field, name, def) names.push_back(name);
#include "cpltab/panel_settings.def"
#undef SETTING
  names.push_back("DoubleBuffer");
  names.push_back("ColorDepth");
  names.push_back("WFlag");
  names.push_back("NoOneReadsThis");
  return names;
}

constexpr int kValuesMax = 8;
constexpr size_t kValueBytesMax = 1024;

struct Machine : zfuzz::FuzzMachine {
  Machine() : names(readNames()) {
    contextLife();
    heapBlocks = k32().liveBlocks();
  }
  std::vector<std::string> names;
  size_t heapBlocks = 0;
};

// Asks the miniport for a value by name, as the display driver does.
void queryByRequest(Machine& m, const std::string& name) {
  std::vector<uint8_t> in((name.size() + 1) * 2, 0);
  for (size_t k = 0; k < name.size(); ++k) in[2 * k] = static_cast<uint8_t>(name[k]);
  ULONG out = 0;
  m.port().request(IOCTL_BOARD_QUERY_REGISTRY_VALUE, in.data(), static_cast<ULONG>(in.size()), &out, sizeof out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine& m = zfuzz::machine<Machine>();
  m.forgetLogs();
  zfuzz::Input in(data, size);
  const std::string key = m.deviceKey();
  std::vector<std::pair<std::string, std::optional<sim::RegistryValue>>> before;
  for (int k = 0; k < kValuesMax && !in.empty(); ++k) {
    const std::string& name = m.names[in.byte() % m.names.size()];
    const uint8_t kind = in.byte();
    sim::RegistryValue v;
    v.type = kind < 12 ? kind : in.u32();
    v.data = in.bytes(in.u16() % kValueBytesMax);
    before.emplace_back(name, m.registry().value(key, name));
    m.registry().setValue(key, name, v);
  }

  ULONG counts[2] = {};
  m.port().request(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, counts, sizeof counts);
  for (const auto& [name, old] : before) queryByRequest(m, name);
  m.contextLife();
  zfuzz::readTabSettings();

  for (auto it = before.rbegin(); it != before.rend(); ++it) {
    if (it->second)
      m.registry().setValue(key, it->first, *it->second);
    else
      m.registry().deleteValue(key, it->first);
  }
  // The settings as the key now holds them again.
  m.port().request(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, counts, sizeof counts);
  m.deleteWhatTheDisplayDriverKept();
  m.checkNoContextLeft(m.heapBlocks);
  zfuzz::check(m.contextLife(), "a context lives its whole life with the settings as they were");
  return 0;
}
