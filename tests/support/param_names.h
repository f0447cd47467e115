// Readable, stable names for parameterised cases: the words given, with
// every character that a test name cannot hold turned into an underscore.
#pragma once
#include <cctype>
#include <initializer_list>
#include <string>

namespace testsupport {

inline std::string CaseName(std::initializer_list<std::string> words) {
  std::string name;
  for (const std::string& w : words) {
    if (!name.empty()) name += '_';
    name += w.empty() ? "empty" : w;
  }
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace testsupport
