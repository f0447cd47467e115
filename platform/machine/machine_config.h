// What a simulated machine is made of. A test or the demo starts from
// Machine::Defaults() and changes what it needs:
//     Machine m{Machine::Defaults().processors(0x3)};
// Each stand-in owns its own section below; a section lists every knob of the
// simulation with the value chosen for the default machine and why.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// The locale (kernel32 GetLocaleInfoA and friends).
struct LocaleConfig {
  uint32_t systemLocale = 0x0409;  // English (United States): the installation the board shipped for
  uint32_t userLocale = 0x0409;
};

// One display mode as the display driver reports it.
struct DisplayModeConfig {
  uint32_t width;
  uint32_t height;
  uint32_t bitsPerPixel;
  uint32_t frequency;  // Hertz
};

// The display driver's mode list (EnumDisplaySettingsA) and the mode the
// desktop runs in; its width and height are the screen's.
struct DisplaySettingsConfig {
  // The board's modes: true colour and 4096 colours (12 bits) at the common
  // refresh rates, plus the 8-bit modes the display driver also offers.
  std::vector<DisplayModeConfig> modes = {
      {640, 480, 8, 60},     {640, 480, 12, 60},    {640, 480, 32, 60},    {640, 480, 32, 75},
      {800, 600, 8, 60},     {800, 600, 12, 60},    {800, 600, 32, 60},    {800, 600, 32, 75},
      {1024, 768, 8, 60},    {1024, 768, 12, 60},   {1024, 768, 12, 75},   {1024, 768, 32, 60},
      {1024, 768, 32, 75},   {1024, 768, 32, 85},   {1280, 1024, 12, 60},  {1280, 1024, 12, 75},
      {1280, 1024, 32, 60},  {1280, 1024, 32, 75},  {1280, 1024, 32, 85},  {1600, 1200, 32, 60},
      {1600, 1200, 32, 75},
  };
  uint32_t bitsPerPixel = 32;  // the desktop starts in true colour
  uint32_t frequency = 75;
  // NT 4.0 changes resolution and refresh at once but the colour depth only
  // after a restart: such a change answers DISP_CHANGE_RESTART.
  bool depthChangeNeedsRestart = true;
};

// Version information of a file (version.dll), as its resource would carry it.
struct FileVersionConfig {
  uint16_t fileVersion[4] = {1, 0, 0, 0};
  uint16_t productVersion[4] = {1, 0, 0, 0};
  uint16_t language = 0x0409;  // US English
  uint16_t codePage = 0x04B0;  // Unicode: the "040904B0" string block
  std::vector<std::pair<std::string, std::string>> strings;  // "ProductVersion" -> "3, 0, 12", ...
};

struct SystemFileConfig {
  std::string name;  // file name inside the system directory
  uint32_t size = 0;
  std::optional<FileVersionConfig> version;
};

// The system directory and the files in it (FindFirstFileA, version
// information). Empty by default: a test installs what it needs.
struct SystemFilesConfig {
  std::string systemDirectory = "C:\\WINNT\\system32";
  std::vector<SystemFileConfig> files;
};

struct MachineConfig {
  Kernel32Config kernel32;
  ScreenConfig screen;
  LocaleConfig locale;
  DisplaySettingsConfig displaySettings;
  SystemFilesConfig systemFiles;

  MachineConfig& processors(uint32_t mask) {
    kernel32.activeProcessorMask = mask;
    return *this;
  }
  MachineConfig& screenSize(int32_t w, int32_t h) {
    screen.width = w;
    screen.height = h;
    return *this;
  }
  MachineConfig& systemLocale(uint32_t lcid) {
    locale.systemLocale = lcid;
    return *this;
  }
  MachineConfig& userLocale(uint32_t lcid) {
    locale.userLocale = lcid;
    return *this;
  }
  MachineConfig& displayModes(std::vector<DisplayModeConfig> modes) {
    displaySettings.modes = std::move(modes);
    return *this;
  }
  MachineConfig& displayMode(int32_t w, int32_t h, uint32_t bitsPerPixel, uint32_t frequency) {
    screen.width = w;
    screen.height = h;
    displaySettings.bitsPerPixel = bitsPerPixel;
    displaySettings.frequency = frequency;
    return *this;
  }
  MachineConfig& systemDirectory(std::string path) {
    systemFiles.systemDirectory = std::move(path);
    return *this;
  }
  MachineConfig& systemFile(std::string name, uint32_t size = 0,
                            std::optional<FileVersionConfig> version = std::nullopt) {
    systemFiles.files.push_back({std::move(name), size, std::move(version)});
    return *this;
  }
};

}  // namespace sim
