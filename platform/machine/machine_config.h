// What a simulated machine is made of. A test or the demo starts from
// Machine::Defaults() and changes what it needs:
//     Machine m{Machine::Defaults().processors(0x3)};
// Each stand-in owns its own section below; a section lists every knob of the
// simulation with the value chosen for the default machine and why.
#pragma once
#include <cstdint>
#include <string>

namespace sim {

// kernel32 and the processors as user mode sees them.
struct Kernel32Config {
  uint32_t activeProcessorMask = 0x1;  // one processor: the common workstation of the time
  uint32_t pageSize = 4096;
};

// The screen and the window system (gdi32/user32).
struct ScreenConfig {
  int32_t width = 1280;  // the board's default desktop
  int32_t height = 1024;
};

struct MachineConfig {
  Kernel32Config kernel32;
  ScreenConfig screen;

  MachineConfig& processors(uint32_t mask) {
    kernel32.activeProcessorMask = mask;
    return *this;
  }
  MachineConfig& screenSize(int32_t w, int32_t h) {
    screen.width = w;
    screen.height = h;
    return *this;
  }
};

}  // namespace sim
