// The demo program: runs the demo sections on one simulated machine.
#include <cstdio>

#include "demo_sections.h"

namespace demo {
std::map<int, std::pair<std::string, Section>>& sections() {
  static std::map<int, std::pair<std::string, Section>> all;
  return all;
}
}  // namespace demo

int main() {
  sim::Machine machine{sim::Machine::Defaults()};
  std::printf("Simulated machine: %u processor mask 0x%x, screen %dx%d\n",
              static_cast<unsigned>(__builtin_popcount(machine.config().kernel32.activeProcessorMask)),
              machine.config().kernel32.activeProcessorMask, machine.config().screen.width,
              machine.config().screen.height);
  for (auto& [key, entry] : demo::sections()) {
    std::printf("\n== %s\n", entry.first.c_str());
    entry.second(machine);
  }
  return 0;
}
