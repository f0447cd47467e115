// The demo's main job is made of sections, each in its own file, run in the
// order of their keys on one simulated machine with the default settings and
// the driver set installed; sections that need a machine configured
// otherwise run after it on machines of their own.
#pragma once
#include <functional>
#include <map>
#include <string>

#include "machine/machine.h"

namespace demo {

using Section = std::function<void(sim::Machine&)>;
std::map<int, std::pair<std::string, Section>>& sections();

struct RegisterSection {
  RegisterSection(int key, std::string title, Section s) {
    sections().emplace(key, std::make_pair(std::move(title), std::move(s)));
  }
};

// The machine as the driver set's setup leaves it: the defaults with the
// OpenGL driver's library in the system directory under both names the
// miniport may register, carrying its version information.
sim::MachineConfig InstalledMachine();
// What the setup writes into the registry of a running machine: the
// adapter's description in the miniport's device key.
void InstallRegistry(sim::Machine& m);

// Sections that run on a machine of their own after the main one stopped
// (one simulated machine runs at a time), in the order of their keys.
using SeparateSection = std::function<void()>;
std::map<int, std::pair<std::string, SeparateSection>>& separateSections();

struct RegisterSeparateSection {
  RegisterSeparateSection(int key, std::string title, SeparateSection s) {
    separateSections().emplace(key, std::make_pair(std::move(title), std::move(s)));
  }
};

}  // namespace demo
