// The board's eight monitor rows as its monitor documentation lists them, in
// order, each with the modes that monitor allows (all true colour, 32 bits per
// pixel); the last, "DDC Capable", lists none of its own. Held by the tests of
// the miniport and of the tab alike, independently of the miniport's table.
#pragma once
#include <vector>

namespace expected {

struct MonitorModeExpectation {
  int width, height, refresh;
};
struct MonitorRowExpectation {
  const char* name;
  std::vector<MonitorModeExpectation> modes;
};

inline const std::vector<MonitorRowExpectation>& monitorRows() {
  static const std::vector<MonitorRowExpectation> rows = {
      {"Generic Multisync",
       {{640, 480, 75}, {800, 600, 60}, {800, 600, 75}, {1024, 768, 60}, {1024, 768, 75}, {1280, 1024, 60}}},
      {"Parrin S2",
       {{640, 480, 85},
        {800, 600, 75},
        {800, 600, 85},
        {1024, 768, 60},
        {1024, 768, 75},
        {1024, 768, 85},
        {1280, 1024, 60},
        {1280, 1024, 75}}},
      {"Parrin S1",
       {{640, 480, 75},
        {640, 480, 85},
        {800, 600, 60},
        {800, 600, 75},
        {800, 600, 85},
        {1024, 768, 60},
        {1024, 768, 75},
        {1024, 768, 85},
        {1280, 1024, 60},
        {1280, 1024, 75},
        {1280, 1024, 85}}},
      {"Parrin N2",
       {{640, 480, 75},
        {640, 480, 85},
        {800, 600, 75},
        {800, 600, 85},
        {1024, 768, 60},
        {1024, 768, 75},
        {1024, 768, 85},
        {1280, 1024, 75}}},
      {"Parrin N1",
       {{640, 480, 75},
        {800, 600, 75},
        {800, 600, 85},
        {1024, 768, 75},
        {1024, 768, 85},
        {1280, 1024, 75},
        {1280, 1024, 85}}},
      {"Parrin R2",
       {{640, 480, 75},
        {640, 480, 85},
        {800, 600, 75},
        {800, 600, 85},
        {1024, 768, 60},
        {1024, 768, 75},
        {1024, 768, 85},
        {1280, 1024, 60},
        {1280, 1024, 75},
        {1280, 1024, 85}}},
      {"Parrin R1", {{640, 480, 75}, {800, 600, 75}, {1024, 768, 85}, {1280, 1024, 85}}},
      {"DDC Capable", {}},
  };
  return rows;
}

}  // namespace expected
