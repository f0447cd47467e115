// The demo program: runs the demo sections on one simulated machine.
#include <cstdio>

#include "demo_sections.h"
#include "videoport/video_port_state.h"

namespace demo {
// Runs the registered sections in the order of their keys, first those that share one machine and
// then those that bring their own. The maps are built on first use, so constructors in other files
// can register before main starts, whatever order those files are initialised in. Keys must be
// unique within a map, since emplace keeps the first entry.
std::map<int, std::pair<std::string, Section>>& sections() {
  static std::map<int, std::pair<std::string, Section>> all;
  return all;
}
std::map<int, std::pair<std::string, SeparateSection>>& separateSections() {
  static std::map<int, std::pair<std::string, SeparateSection>> all;
  return all;
}

sim::MachineConfig InstalledMachine() {
  sim::FileVersionConfig version;
  version.fileVersion[0] = version.productVersion[0] = 3;
  version.fileVersion[3] = version.productVersion[3] = 12;
  version.strings = {{"CompanyName", "Calderwyn"}, {"ProductVersion", "3, 0, 12"}};
  constexpr uint32_t kLibraryBytes = 1146880;
  return sim::Machine::Defaults()
      .systemFile("zelvacxogl.dll", kLibraryBytes, version)
      .systemFile("razazevor.dll", kLibraryBytes, version);
}

void InstallRegistry(sim::Machine& m) {
  m.registry().setString(m.part<sim::VideoPort>().deviceKey(), "Device Description", "Brevik Tarrant TK");
}
}  // namespace demo

int main() {
  {
    sim::Machine machine{demo::InstalledMachine()};
    // Done before the loop, so every shared section finds the adapter's description in the
    // registry.
    demo::InstallRegistry(machine);
    std::printf("Simulated machine: %u processor mask 0x%x, screen %dx%d\n",
                static_cast<unsigned>(__builtin_popcount(machine.config().kernel32.activeProcessorMask)),
                machine.config().kernel32.activeProcessorMask, machine.config().screen.width,
                machine.config().screen.height);
    for (auto& [key, entry] : demo::sections()) {
      std::printf("\n== %s\n", entry.first.c_str());
      entry.second(machine);
    }
  }
  // The block above has ended, so the shared machine is destroyed before the first of these
  // sections starts.
  for (auto& [key, entry] : demo::separateSections()) {
    std::printf("\n== %s\n", entry.first.c_str());
    entry.second();
  }
  return 0;
}
