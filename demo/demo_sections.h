// The demo's main job is made of sections, each in its own file, run in the
// order of their keys on one simulated machine with the default settings.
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

}  // namespace demo
