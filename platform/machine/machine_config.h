// What a simulated machine is made of. A test or the demo starts from
// Machine::Defaults() and changes what it needs:
//     Machine m{Machine::Defaults().processors(0x3)};
// Each stand-in owns its own section below; a section lists every knob of the
// simulation with the value chosen for the default machine and why.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "win32/win32_types.h"

namespace sim {

class DmaBlockSource;

// A library the loader can map: LoadLibraryA finds it by name (compared without
// case, directory or ".dll"). Either a real shared library (path, entry symbol)
// or an entry function and exports inside the test itself.
struct ModuleConfig {
  std::string name;                                   // e.g. "razazevor"
  std::string path;                                   // shared library file; empty for an in-process module
  std::string entrySymbol;                            // e.g. "DllInitialize"; empty: the library has no entry
  BOOL (*entry)(HINSTANCE, DWORD, LPVOID) = nullptr;  // in-process entry
  std::vector<std::pair<std::string, INT_PTR (*)()>> exports = {};  // in-process exports
};

// kernel32 and the processors as user mode sees them.
struct Kernel32Config {
  uint32_t activeProcessorMask = 0x1;  // one processor: the common workstation of the time
  uint32_t pageSize = 4096;
  // The largest block LocalAlloc hands out: what an NT process's 2 GB user
  // space could hold at best; a larger request fails as out of memory.
  uint64_t largestBlock = 0x7FFE0000;
  uint32_t processId = 0x5C;     // any non-zero multiple of 4, as NT hands out
  bool debuggerPresent = false;  // IsDebuggerPresent; DebugBreak returns only with one
  // A finite wait that nothing satisfies blocks for real up to its time-out but
  // no longer than this; long enough for a slow emulated peer to release, short
  // enough that a test that deadlocks fails quickly.
  uint32_t finiteWaitRealLimitMs = 5000;
  // At shutdown the machine's threads must end within this real time (each
  // stops at its next platform call); one that does not is reported and the
  // process aborts rather than run on against a dead machine.
  uint32_t shutdownJoinLimitMs = 20000;
  std::vector<ModuleConfig> modules;                             // what LoadLibraryA can load
  std::vector<std::pair<std::string, std::string>> environment;  // GetEnvironmentVariableA
};

// The screen and the window system (gdi32/user32).
struct ScreenConfig {
  int32_t width = 1280;  // the board's default desktop
  int32_t height = 1024;
  int32_t colorBits = 32;  // the desktop's depth: the board's true-colour mode
};

// The display driver (the GDI side of the board's display support) and what it
// hands out through the OpenGL escapes.
struct DisplayDriverConfig {
  // Where the board's settings live: the miniport's device key.
  std::string deviceKey = "HKLM\\System\\CurrentControlSet\\Services\\zelvac\\Device0";
  // The name under which the OpenGL driver is registered, answered by escape
  // 4353: the miniport's service name, the value name below the OpenGLDrivers
  // key. Empty: a display driver without an OpenGL driver (4353 answers 0).
  std::string openGLDriverName = "zelvac";
  // Bytes of each DMA buffer of a thread's pair. 64 KB: large enough for the
  // pipeline's flush mark and hard limit with room for many packets.
  uint32_t dmaBufferSize = 65536;
  // Bytes of the guard zone after every DMA buffer, checked at every submission
  // and when the buffers come back. One page.
  uint32_t dmaGuardSize = 4096;
  // The display driver sees a buffer at client address + this offset (32-bit
  // wrap-around, low two bits clear): a fixed translation is what a mapping of
  // the same pages at two addresses looks like. On a 64-bit host blocks 4 GB
  // apart would meet at one 32-bit address: the display driver takes a block
  // only where no other buffer has its addresses.
  uint32_t dmaDriverOffset = 0x40000000;
  // Where the display driver's own DMA buffers come from (null: the process's
  // heap). A test hands in blocks laid out as it needs them; the source must
  // outlive the machine.
  DmaBlockSource* dmaBlocks = nullptr;
  // Board register addresses: context register base of hardware context slot k
  // is contextRegisterBase + k * contextRegisterStride; the ancillary register
  // banks sit at ancillaryBankBase + bankAOffset / bankBOffset.
  uint32_t contextRegisterBase = 0x00800000;
  uint32_t contextRegisterStride = 0x1000;
  uint32_t hardwareContexts = 16;  // hardware context slots on the board
  uint32_t ancillaryBankBase = 0x00A00000;
  uint32_t bankAOffset = 0x000;
  uint32_t bankBOffset = 0x040;
  uint32_t bankASelect = 0x1000;  // control-word bits that select bank A / bank B
  uint32_t bankBSelect = 0x2000;
  // DmaBufferDescriptor word 9 (0: the viewport is limited to the creation box,
  // glOrtho makes no half-pixel adjustment) and word 11 (not read further).
  uint32_t descriptorWord9 = 0;
  uint32_t descriptorWord11 = 0;
};

// The board's graphics engine (platform/engine), which draws what the DMA
// stream describes into the windows' buffers.
struct EngineConfig {
  // Draw the primitives of every submission. false: the board takes each
  // submission whole (decodes it, loads its registers, carries out its
  // clears) but draws no point, line, triangle or bitmap tile, so that a
  // benchmark times the host's work and the board's reading of it.
  bool draw = true;
  // Read the packets of every submission. false: the board takes each
  // submission unread (its length, buffer and guard zones are still checked
  // and its shared-state record answered) and decodes, logs, loads and draws
  // nothing: the board of a benchmark that times the host's work alone.
  bool readPackets = true;
  // The largest distance from the screen origin, in pixels, that a position
  // may have: beyond any screen the board drives, and small enough that the
  // engine's 1/16-pixel edge arithmetic stays exact in 64-bit integers.
  float coordinateLimit = 65536.0f;
  // Refusals kept in the log; a stream of garbage must not grow it without end.
  uint32_t refusalsKept = 4096;
};

// ---- The kernel as a kernel-mode driver sees it (ntoskrnl) -----------------
struct KernelConfig {
  uint32_t majorVersion = 4;  // Windows NT 4.0, build 1381
  uint32_t minorVersion = 0;
  uint32_t buildNumber = 1381;
  uint32_t timeIncrement = 100144;          // 100 ns units per tick: NT 4's 10.0144 ms x86 clock
  uint64_t performanceFrequency = 1193182;  // the 8254 timer the uniprocessor HAL counts
  // Virtual time each query costs, so that a loop polling the clock ends. A
  // poll of the tick count stands for the work of one round of a polling loop
  // (100 us keeps a 200 ms wait to 2000 polls); the performance counter is a
  // single instruction's read.
  uint32_t tickQueryNs = 100000;
  uint32_t counterQueryNs = 1000;
  // Physically contiguous memory: handed out from this physical address up,
  // this many bytes in all (what nonpaged memory of a 64 MB machine can spare).
  uint32_t contiguousPhysicalBase = 0x01000000;
  uint32_t contiguousBytes = 0x01800000;
  // The process the calls run in: find-adapter runs in the system process;
  // a test changes it to act for a client.
  std::string imageFileName = "csrss.exe";
  // On write-combined mappings the kernel programs a free variable MTRR as
  // write-combining for the range (as NT 4 does for the frame-buffer cache type).
  bool programsWriteCombiningMtrr = true;
};

// ---- The processor (cpu) ---------------------------------------------------
struct MtrrPair {
  uint64_t base = 0;  // physical base (bits 12-35) and type (bits 0-7)
  uint64_t mask = 0;  // mask (bits 12-35) and valid (bit 11)
};
struct CpuConfig {
  std::string vendor = "GenuineIntel";
  uint32_t signature = 0x00000672;    // family 6, model 7: a Pentium III
  uint32_t featuresEdx = 0x0383FBFF;  // its CPUID leaf 1 EDX, SSE (bit 25) included
  uint32_t cr0 = 0x8001003B;          // paging, protected mode, numeric errors; EM clear
  uint32_t cr4 = 0x00000290;          // PSE, PGE and OSFXSR: the system saves SSE state
  bool hasMtrrs = true;
  uint64_t mtrrCap = 0x508;  // 8 variable pairs, fixed ranges, write-combining
  // The BIOS's layout: pair 0 makes the first 128 MB write-back; the rest free.
  std::array<MtrrPair, 8> mtrrs = {{{0x00000006, 0xFF8000800ull}}};
};

// ---- PCI and the simulated board (board) -----------------------------------
// A 128-byte EDID described by its fields; the board's monitor builds it.
struct EdidDetailedTiming {
  uint16_t pixelClock10kHz = 13500;  // 135 MHz
  uint16_t hActive = 1280, hBlank = 408, vActive = 1024, vBlank = 42;
  uint16_t hSyncOffset = 16, hSyncWidth = 144;
  uint8_t vSyncOffset = 1, vSyncWidth = 3;
  uint16_t hImageMm = 400, vImageMm = 300;
  uint8_t flags = 0x1E;  // non-interlaced, separate syncs, both positive
};
struct EdidRanges {
  uint8_t minVerticalHz = 50, maxVerticalHz = 160;
  uint8_t minHorizontalKHz = 30, maxHorizontalKHz = 107;
  uint8_t maxPixelClock10MHz = 16;
};
struct EdidDescription {
  std::string manufacturer = "BRT";  // three letters A-Z
  uint16_t productCode = 0x2110;
  uint32_t serialNumber = 0x00012345;
  uint8_t week = 22;
  uint16_t year = 1998;
  uint8_t maxWidthCm = 40, maxHeightCm = 30;
  // Established timings (bytes 35-37): 640x480 at 60/72/75, 800x600 at
  // 56/60/72/75, 1024x768 at 60/70/75, 1280x1024 at 75.
  std::array<uint8_t, 3> established = {{0x2F, 0xCF, 0x00}};
  // Standard timings (bytes 38-53), first and second byte; 0x0101 is unused.
  std::array<uint16_t, 8> standard = {{0x8199, 0xA94F, 0x0101, 0x0101, 0x0101, 0x0101, 0x0101, 0x0101}};
  std::vector<EdidDetailedTiming> detailed = {EdidDetailedTiming{}};
  bool hasRanges = true;
  EdidRanges ranges;
  std::string name = "BRT P21";  // monitor name descriptor, at most 13 characters
};

// How the monitor's DDC lines misbehave.
enum class DdcFault : uint8_t {
  None,
  BothLinesLow,   // both lines read low (a shorted cable)
  ClockHeldLow,   // the monitor holds the clock low
  NoAcknowledge,  // the EEPROM never acknowledges (no DDC2B monitor)
};
struct MonitorConfig {
  bool present = true;
  EdidDescription edid;
  DdcFault fault = DdcFault::None;
  uint32_t badChecksumReads = 0;  // the first k block reads serve a wrong checksum byte

  MonitorConfig& withFault(DdcFault f) {
    fault = f;
    return *this;
  }
  MonitorConfig& checksumWrongFor(uint32_t reads) {
    badChecksumReads = reads;
    return *this;
  }
  MonitorConfig& withEdid(EdidDescription e) {
    edid = std::move(e);
    return *this;
  }
};

// One graphics board of the chip family: a head.
struct HeadConfig {
  uint32_t bus = 0;
  uint32_t slot = 12;  // device number, function 0; the first slot of a typical board
  uint16_t vendorId = 0x10BA;
  uint16_t deviceId = 0x0304;  // model 2100
  uint8_t revisionId = 1;
  uint32_t classCode = 0x030000;  // VGA-compatible display controller: the boot display
  uint16_t command = 0x0003;      // the BIOS enabled I/O and memory decoding, not mastering
  uint8_t cacheLineSize = 8;
  uint8_t latencyTimer = 0x20;
  uint16_t subsystemVendorId = 0x10BA;
  uint16_t subsystemId = 0x0001;
  // Base address registers as the BIOS assigned them; the sizes are the board's.
  uint32_t memoryBase = 0xE0000000;         // BAR0, 64 MB memory
  uint32_t textureWindowBase = 0xE4000000;  // BAR1, 32 MB prefetchable memory
  uint16_t portBase = 0xC800;               // BAR2, 8 I/O ports
  // Byte 0x380B3: 0, 0xFF, 4 or another value selects the variant. The id is
  // latched when 0x380BF goes from 0 to 1 and reads 0xFF until it has settled.
  uint8_t boardId = 4;
  uint8_t straps = 0x01;  // byte 0x380BE: with board id 4, 16 3D-RAM chips (20 MB)
  // Texture memory: 0, 4, 8, 16 or 32 MB, interleaved over four banks chosen
  // by window offset bits 12-13, bit 24 choosing the second row of chips: 4 MB
  // fills bank 0, 8 MB banks 0-1, 16 MB banks 0-1 in both rows, 32 MB all.
  // An address without memory answers the last word the bus carried.
  uint32_t textureMemoryMegs = 16;
  // Register 0x634 keeps what is written; a broken one answers the last word
  // written at 0x610 instead.
  bool scratchWorks = true;
  // The DAC's signature over the frame; compared with a mode's expected value.
  uint32_t dacSignature = 0xA5C3F00D;
  // Bit of the board control register that carries the DDC data line: 11,
  // except on boards in a slot other than 0 carrying 12 3D-RAM chips (bit 8).
  int ddcDataBit = -1;  // -1: follow that wiring rule
  // A write to 0x101C starts the engine on the command buffer at the physical
  // address in 0x1030; it runs it to its end at once and releases the command
  // lock (the buffer's first word). false models a hung engine: engine status
  // bit 0 (busy) stays set and the lock held until a write of 1 to 0x103C.
  bool engineCompletes = true;
  MonitorConfig monitor;

  HeadConfig& at(uint32_t b, uint32_t s) {
    bus = b;
    slot = s;
    return *this;
  }
  HeadConfig& device(uint16_t id) {
    deviceId = id;
    return *this;
  }
  HeadConfig& vendor(uint16_t id) {
    vendorId = id;
    return *this;
  }
  HeadConfig& revision(uint8_t r) {
    revisionId = r;
    return *this;
  }
  HeadConfig& pciClass(uint32_t c) {
    classCode = c;
    return *this;
  }
  HeadConfig& commandWord(uint16_t c) {
    command = c;
    return *this;
  }
  HeadConfig& bars(uint32_t mem, uint32_t tex, uint16_t ports) {
    memoryBase = mem;
    textureWindowBase = tex;
    portBase = ports;
    return *this;
  }
  HeadConfig& id(uint8_t v) {
    boardId = v;
    return *this;
  }
  HeadConfig& strapBits(uint8_t v) {
    straps = v;
    return *this;
  }
  HeadConfig& textureMegs(uint32_t v) {
    textureMemoryMegs = v;
    return *this;
  }
  HeadConfig& brokenScratch() {
    scratchWorks = false;
    return *this;
  }
  HeadConfig& withMonitor(MonitorConfig m) {
    monitor = std::move(m);
    return *this;
  }
  HeadConfig& noMonitor() {
    monitor.present = false;
    return *this;
  }
  HeadConfig& subsystem(uint16_t v, uint16_t id) {
    subsystemVendorId = v;
    subsystemId = id;
    return *this;
  }
};

// Any other PCI function on the bus: its identity, no behaviour.
struct PciDeviceConfig {
  uint32_t bus = 0;
  uint32_t slot = 0;
  uint16_t vendorId = 0x8086;
  uint16_t deviceId = 0x1237;  // the host bridge of a 440FX board at device 0
  uint8_t revisionId = 2;
  uint32_t classCode = 0x060000;
};

// The BIOS's part: base address registers left at the defaults are assigned
// per head (head i at 0xE0000000 + i x 0x8000000, 0xE4000000 + i x 0x8000000,
// ports 0xC800 + i x 0x10), and only the first VGA-class head keeps I/O
// decoding on (the boot display); later VGA-class heads come up with it off.
struct BoardConfig {
  std::vector<HeadConfig> heads = {HeadConfig{}};  // one model 2100 on bus 0
  std::vector<PciDeviceConfig> otherDevices = {PciDeviceConfig{}};
  uint32_t pciBuses = 1;            // buses 0 .. pciBuses-1 exist; the rest answer nothing
  uint32_t registerAccessNs = 500;  // a PCI read or write of the era, in virtual time
  uint32_t refreshHz = 60;          // frame rate of the vertical sync in engine status bit 24
  uint32_t vsyncPulseNs = 500000;   // the sync bit stays high this long in each frame
  // After a write of the DAC's VGA switch (0x0B), 0x0E or a clock-control
  // register (0x14, 0x16, 0x17) the DAC ignores indexed data for this long.
  uint32_t dacSettleNs = 100000000;
  // The board id is readable this long after its latch pulse (below the
  // 200 ms a driver waits).
  uint32_t boardIdLatchNs = 100000000;
  // The register writes a head keeps for tests to read back: the first this
  // many since they were last forgotten; later ones are only counted. A
  // diagnostic request may repeat a list of writes a million times.
  uint32_t registerLogLimit = 1u << 20;
};

// ---- The video port ---------------------------------------------------------
struct VideoPortConfig {
  // Bytes the port puts in the configuration record's length field; 0 gives
  // the record's own size.
  uint32_t configInfoLength = 0;
  std::string servicesKey = "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\zelvac";
};

// The system OpenGL library (opengl32).
struct OpenGL32Config {
  // The driver loaded while the OpenGLDrivers key holds no value for the
  // display (before the miniport registered it) or the display names none:
  // the name the miniport gives a processor without usable SSE, which every
  // processor runs.
  std::string defaultDriver = "razazevor";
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

// The display driver's mode list (EnumDisplaySettingsA) and the refresh rate
// the desktop runs at; its width, height and depth are the screen's.
struct DisplaySettingsConfig {
  // The board's modes: true colour and 4096 colours (12 bits) at the common
  // refresh rates, plus the 8-bit modes the display driver also offers.
  std::vector<DisplayModeConfig> modes = {
      {640, 480, 8, 60},    {640, 480, 12, 60},   {640, 480, 32, 60},   {640, 480, 32, 75},   {800, 600, 8, 60},
      {800, 600, 12, 60},   {800, 600, 32, 60},   {800, 600, 32, 75},   {1024, 768, 8, 60},   {1024, 768, 12, 60},
      {1024, 768, 12, 75},  {1024, 768, 32, 60},  {1024, 768, 32, 75},  {1024, 768, 32, 85},  {1280, 1024, 12, 60},
      {1280, 1024, 12, 75}, {1280, 1024, 32, 60}, {1280, 1024, 32, 75}, {1280, 1024, 32, 85}, {1600, 1200, 32, 60},
      {1600, 1200, 32, 75},
  };
  uint32_t frequency = 75;  // the desktop's refresh; its size and depth are the screen's
  // NT 4.0 changes resolution and refresh at once but the colour depth only
  // after a restart: such a change answers DISP_CHANGE_RESTART.
  bool depthChangeNeedsRestart = true;
};

// Version information of a file (version.dll), as its resource would carry it.
struct FileVersionConfig {
  uint16_t fileVersion[4] = {1, 0, 0, 0};
  uint16_t productVersion[4] = {1, 0, 0, 0};
  uint16_t language = 0x0409;                                // US English
  uint16_t codePage = 0x04B0;                                // Unicode: the "040904B0" string block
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
  OpenGL32Config opengl32;
  LocaleConfig locale;
  DisplaySettingsConfig displaySettings;
  SystemFilesConfig systemFiles;
  DisplayDriverConfig displayDriver;
  EngineConfig engine;
  KernelConfig kernel;
  CpuConfig cpu;
  BoardConfig board;
  VideoPortConfig videoPort;

  MachineConfig& processors(uint32_t mask) {
    kernel32.activeProcessorMask = mask;
    return *this;
  }
  MachineConfig& module(std::string name, std::string path, std::string entrySymbol) {
    kernel32.modules.push_back(ModuleConfig{std::move(name), std::move(path), std::move(entrySymbol)});
    return *this;
  }
  MachineConfig& inProcessModule(std::string name, BOOL (*entry)(HINSTANCE, DWORD, LPVOID),
                                 std::vector<std::pair<std::string, INT_PTR (*)()>> exports = {}) {
    kernel32.modules.push_back(ModuleConfig{std::move(name), {}, {}, entry, std::move(exports)});
    return *this;
  }
  MachineConfig& environmentVariable(std::string name, std::string value) {
    kernel32.environment.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  MachineConfig& debugger(bool present) {
    kernel32.debuggerPresent = present;
    return *this;
  }
  MachineConfig& openglDriver(std::string name) {
    opengl32.defaultDriver = std::move(name);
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
    screen.colorBits = static_cast<int32_t>(bitsPerPixel);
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
  MachineConfig& engineDraws(bool draw) {
    engine.draw = draw;
    return *this;
  }
  MachineConfig& engineReadsPackets(bool read) {
    engine.readPackets = read;
    return *this;
  }
  MachineConfig& dmaBufferSize(uint32_t bytes) {
    displayDriver.dmaBufferSize = bytes;
    return *this;
  }
  MachineConfig& dmaBlocks(DmaBlockSource* source) {
    displayDriver.dmaBlocks = source;
    return *this;
  }
  // Kernel, processor, PCI and board.
  MachineConfig& osVersion(uint32_t major, uint32_t minor) {
    kernel.majorVersion = major;
    kernel.minorVersion = minor;
    return *this;
  }
  MachineConfig& imageName(std::string name) {
    kernel.imageFileName = std::move(name);
    return *this;
  }
  MachineConfig& contiguousMemory(uint32_t bytes) {
    kernel.contiguousBytes = bytes;
    return *this;
  }
  MachineConfig& sse(bool present) {
    cpu.featuresEdx = present ? (cpu.featuresEdx | (1u << 25)) : (cpu.featuresEdx & ~(1u << 25));
    return *this;
  }
  MachineConfig& cr0(uint32_t v) {
    cpu.cr0 = v;
    return *this;
  }
  MachineConfig& cr4(uint32_t v) {
    cpu.cr4 = v;
    return *this;
  }
  MachineConfig& mtrr(unsigned index, uint64_t base, uint64_t mask) {
    cpu.mtrrs.at(index) = MtrrPair{base, mask};
    return *this;
  }
  MachineConfig& noMtrrs() {
    cpu.hasMtrrs = false;
    return *this;
  }
  MachineConfig& heads(std::vector<HeadConfig> h) {
    board.heads = std::move(h);
    return *this;
  }
  MachineConfig& pciDevice(PciDeviceConfig d) {
    board.otherDevices.push_back(d);
    return *this;
  }
  MachineConfig& pciBuses(uint32_t n) {
    board.pciBuses = n;
    return *this;
  }
  MachineConfig& configInfoLength(uint32_t n) {
    videoPort.configInfoLength = n;
    return *this;
  }
};

}  // namespace sim
