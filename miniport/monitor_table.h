// The monitors the user can choose (OEM identifier 1): one row per monitor with
// the display modes it takes. The miniport filters its mode list by the row of
// "MonitorIndex"; the control-panel tab shows the same rows on its monitor page
// (it copies the table and fills row 7 from the modes the system reports).
// Data only, with no dependency on the rest of the miniport.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace zelvac {

constexpr size_t kMonitorRowCount = 8;
constexpr size_t kMonitorRowEntries = 30;       // at most, per row
constexpr uint32_t kMonitorSelectionOemId = 1;  // the OEM whose boards choose the monitor
constexpr uint32_t kMonitorLastModelRow = 6;    // rows 0 to 6 list their modes
constexpr uint32_t kMonitorDdcCapableRow = 7;   // a monitor identified through DDC

struct MonitorMode {
  uint16_t width;
  uint16_t height;
  uint16_t bitsPerPixel;
  uint16_t refreshRate;  // Hz
};

struct MonitorRow {
  const char* name;
  uint16_t entryCount;
  MonitorMode entries[kMonitorRowEntries];
};

using MonitorTableRows = std::array<MonitorRow, kMonitorRowCount>;

inline constexpr MonitorTableRows MonitorTable = {{
    {"Generic Multisync",
     6,
     {{640, 480, 32, 75},
      {800, 600, 32, 60},
      {800, 600, 32, 75},
      {1024, 768, 32, 60},
      {1024, 768, 32, 75},
      {1280, 1024, 32, 60}}},
    {"Parrin S2",
     8,
     {{640, 480, 32, 85},
      {800, 600, 32, 75},
      {800, 600, 32, 85},
      {1024, 768, 32, 60},
      {1024, 768, 32, 75},
      {1024, 768, 32, 85},
      {1280, 1024, 32, 60},
      {1280, 1024, 32, 75}}},
    {"Parrin S1",
     11,
     {{640, 480, 32, 75},
      {640, 480, 32, 85},
      {800, 600, 32, 60},
      {800, 600, 32, 75},
      {800, 600, 32, 85},
      {1024, 768, 32, 60},
      {1024, 768, 32, 75},
      {1024, 768, 32, 85},
      {1280, 1024, 32, 60},
      {1280, 1024, 32, 75},
      {1280, 1024, 32, 85}}},
    {"Parrin N2",
     8,
     {{640, 480, 32, 75},
      {640, 480, 32, 85},
      {800, 600, 32, 75},
      {800, 600, 32, 85},
      {1024, 768, 32, 60},
      {1024, 768, 32, 75},
      {1024, 768, 32, 85},
      {1280, 1024, 32, 75}}},
    {"Parrin N1",
     7,
     {{640, 480, 32, 75},
      {800, 600, 32, 75},
      {800, 600, 32, 85},
      {1024, 768, 32, 75},
      {1024, 768, 32, 85},
      {1280, 1024, 32, 75},
      {1280, 1024, 32, 85}}},
    {"Parrin R2",
     10,
     {{640, 480, 32, 75},
      {640, 480, 32, 85},
      {800, 600, 32, 75},
      {800, 600, 32, 85},
      {1024, 768, 32, 60},
      {1024, 768, 32, 75},
      {1024, 768, 32, 85},
      {1280, 1024, 32, 60},
      {1280, 1024, 32, 75},
      {1280, 1024, 32, 85}}},
    {"Parrin R1", 4, {{640, 480, 32, 75}, {800, 600, 32, 75}, {1024, 768, 32, 85}, {1280, 1024, 32, 85}}},
    {"DDC Capable", 0, {}},
}};

// Whether a row lists a mode of this size, depth and refresh.
constexpr bool MonitorRowListsMode(const MonitorRow& row, uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                                   uint32_t refreshRate) {
  const size_t n = row.entryCount < kMonitorRowEntries ? row.entryCount : kMonitorRowEntries;
  for (size_t i = 0; i < n; ++i) {
    const MonitorMode& m = row.entries[i];
    if (m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel && m.refreshRate == refreshRate)
      return true;
  }
  return false;
}

// The mode list is filtered by the monitor only for OEM identifier 1 with 12
// 3D-RAM chips.
bool MonitorFilterApplies(uint32_t oemId, uint32_t chipCount);

// Whether an entry may stay valid under the monitor filter: a 32-bit entry only
// when the row of `monitorIndex` lists it (an index above 6 lets every 32-bit
// entry stay); an entry of any other depth never.
bool MonitorFilterKeeps(uint32_t monitorIndex, uint32_t bitsPerPixel, uint32_t width, uint32_t height,
                        uint32_t refreshRate);

}  // namespace zelvac
