// One graphics board of the chip family on the PCI bus: its configuration
// space and the memory it decodes.
#include "board/board_head.h"

#include <sys/mman.h>

#include <cstring>

#include "machine/machine.h"
#include "ntoskrnl/kernel_services.h"
#include "ntoskrnl/virtual_clock.h"

namespace sim {

namespace {

// Emulates a graphics card as software sees it over PCI. readMemory and writeMemory charge the
// access to the virtual clock, check decodesMemory, then route by BAR: BAR1 goes to readTexture
// and writeTexture, the register file in BAR0 to readRegister and writeRegister, and other offsets
// to plain memory that region() maps on first use. Register writes drive the DAC, the monitor's
// DDC lines, the board id latch and the command engine. Later reads combine the state these left
// with the current virtual time.
constexpr uint32_t kRegionBytes[4] = {BOARD_WINDOW_BYTES, FRAME_WINDOW_BYTES, FRAME_APERTURE_BYTES,
                                      TEXTURE_WINDOW_BYTES};
// Index into both kRegionBytes and storage_. Entries 0 to 2 are the BAR0 regions, in the same
// order as the starts table in region(); the three lists must stay in step.
constexpr unsigned kTextureStorage = 3;
constexpr uint32_t kTextureBankShift = 12;        // offset bits 12-13 choose one of four banks
constexpr uint32_t kTextureUpperRow = 0x1000000;  // offset bit 24 chooses the second row of chips

// Width is in bytes: 1 gives 0xFF and 2 gives 0xFFFF. Four is handled apart because shifting a
// 32-bit value by 32 is undefined.
uint32_t widthMask(unsigned width) { return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1; }

}  // namespace

// Members initialise in the order the class declares them, so clock_ and frameNs_ must stay
// declared ahead of dac_, whose timing is built from them. A refresh rate of 0 gives frameNs_ 0,
// which turns the vertical sync bit off; 60 Hz gives 16666666 ns.
BoardHead::BoardHead(Machine& m, const HeadConfig& config, const BoardConfig& board)
    : machine_(m),
      clock_(m.part<VirtualClock>()),
      config_(config),
      frameNs_(board.refreshHz ? 1000000000ull / board.refreshHz : 0),
      vsyncPulseNs_(board.vsyncPulseNs),
      pci_(std::make_shared<PciFunction>(config.bus, config.slot, config.vendorId, config.deviceId, config.revisionId,
                                         config.classCode)),
      dac_(clock_, Rgb640Dac::Timing{board.dacSettleNs, frameNs_, config.dacSignature}),
      monitor_(config.monitor) {
  // setWord and setByte fill in the power-on state directly; a guest's configuration writes go
  // through PciFunction::write and its mask of writable bits instead.
  pci_->setWord(PCI_COMMAND, config.command);
  pci_->setByte(PCI_CACHE_LINE_SIZE, config.cacheLineSize);
  pci_->setByte(PCI_LATENCY_TIMER, config.latencyTimer);
  pci_->defineBar(0, BOARD_MEMORY_BAR_BYTES, 0, config.memoryBase);
  pci_->defineBar(1, TEXTURE_WINDOW_BYTES, PCI_BAR_PREFETCHABLE, config.textureWindowBase);
  pci_->defineBar(2, BOARD_PORT_BYTES, PCI_BAR_IO, config.portBase);
  pci_->setWord(PCI_SUBSYSTEM_VENDOR_ID, config.subsystemVendorId);
  pci_->setWord(PCI_SUBSYSTEM_ID, config.subsystemId);
  pci_->setByte(0x3D, 1);  // interrupt pin A
}

BoardHead::~BoardHead() {
  // Regions that were not touched are still null and have nothing to unmap. The length has to be
  // the one region() mapped.
  for (unsigned i = 0; i < storage_.size(); ++i)
    if (storage_[i]) munmap(storage_[i], kRegionBytes[i]);
}

// Picks the bit of the board control register that shows the DDC data level. A configured value of
// 0 or more wins; otherwise slot and straps decide. In slot 9, straps 0 mean twelve chips and give
// bit 8, while straps 3 give bit 11. Slot 0 gives bit 11 whatever the straps.
int BoardHead::ddcDataBit() const {
  if (config_.ddcDataBit >= 0) return config_.ddcDataBit;
  uint32_t strapChips = config_.straps & 7;
  bool variant4 = config_.boardId == 4;
  // Straps 0 (and 4 on variant 4) mean 12 chips; a value without a count is taken as 12.
  bool twelveChips = strapChips == 0 || (variant4 && strapChips == 4) || (!variant4 && strapChips >= 4);
  return (config_.slot != 0 && twelveChips) ? 8 : 11;
}

// Command register and BARs are read afresh on each call, so a guest that moves a BAR or clears
// memory decoding changes the result at once.
bool BoardHead::decodesMemory(uint64_t physical) const {
  if (!(pci_->command() & PCI_COMMAND_MEMORY)) return false;
  uint64_t b0 = pci_->barBase(0), b1 = pci_->barBase(1);
  return (physical >= b0 && physical < b0 + BOARD_MEMORY_BAR_BYTES) ||
         (physical >= b1 && physical < b1 + TEXTURE_WINDOW_BYTES);
}

bool BoardHead::decodesPort(uint32_t port) const {
  if (!(pci_->command() & PCI_COMMAND_IO)) return false;
  uint32_t b2 = pci_->barBase(2);
  // The board's own ports follow BAR2, but the VGA range 0x3C0-0x3DF is fixed and is claimed only
  // by a head with the VGA class code.
  return (port >= b2 && port < b2 + BOARD_PORT_BYTES) || (answersVga() && port >= 0x3C0 && port < 0x3E0);
}

bool BoardHead::answersVga() const {
  return (config_.classCode == VGA_CLASS_CODE) && (pci_->command() & PCI_COMMAND_IO);
}

// Turns a physical address into a host pointer, or null when the range has no plain memory behind
// it. It does not look at the command register; readMemory and writeMemory check decoding before
// they call it.
uint8_t* BoardHead::region(uint64_t physical, uint64_t length) {
  uint64_t b0 = pci_->barBase(0), b1 = pci_->barBase(1);
  unsigned index;
  uint64_t offset;
  if (physical >= b1 && physical < b1 + TEXTURE_WINDOW_BYTES) {
    index = kTextureStorage;
    offset = physical - b1;
  } else if (physical >= b0 && physical < b0 + BOARD_MEMORY_BAR_BYTES) {
    uint64_t o = physical - b0;
    const uint32_t starts[3] = {BOARD_WINDOW_OFFSET, FRAME_WINDOW_OFFSET, FRAME_APERTURE_OFFSET};
    // 4 is one past the last storage index and marks "no region found". The register file is
    // absent from the table, so its offsets end up here as null, as do the gaps between regions.
    index = 4;
    for (unsigned i = 0; i < 3; ++i)
      if (o >= starts[i] && o < starts[i] + kRegionBytes[i]) index = i, offset = o - starts[i];
    if (index == 4) return nullptr;
  } else {
    return nullptr;
  }
  // The whole range must fit in one region, since neighbouring regions are separate host mappings.
  if (offset + length > kRegionBytes[index]) return nullptr;
  // Mapped on first use, and anonymous memory starts as zeros. MAP_NORESERVE avoids reserving swap
  // for windows of up to 42 MB that may stay mostly untouched. The mapping stays put until the
  // destructor, so returned pointers remain valid for the head's lifetime.
  if (!storage_[index]) {
    void* p =
        mmap(nullptr, kRegionBytes[index], PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    storage_[index] = static_cast<uint8_t*>(p);
  }
  return storage_[index] + offset;
}

uint8_t* BoardHead::hostMemory(uint64_t physical, uint64_t length) { return region(physical, length); }

// The banks alternate every 4 KB: offset 0x5000 shifted right by 12 is 5, and its low two bits
// select bank 1. That address exists with 8 MB but not with 4 MB. A size not listed counts as no
// texture memory.
bool BoardHead::texturePopulated(uint32_t offset) const {
  // Texture memory is interleaved over four banks; 4 MB fills bank 0, 8 MB
  // banks 0-1, 16 MB banks 0-1 in both rows of chips, 32 MB all of them.
  uint32_t bank = (offset >> kTextureBankShift) & 3;
  bool upper = offset & kTextureUpperRow;
  switch (config_.textureMemoryMegs) {
    case 4: return bank == 0 && !upper;
    case 8: return bank < 2 && !upper;
    case 16: return bank < 2;
    case 32: return true;
    default: return false;
  }
}

// Works on whole aligned words; readMemory shifts out the bytes it wants.
uint32_t BoardHead::readTexture(uint32_t offset) {
  offset &= ~3u;
  // An unpopulated address answers what the bus last carried.
  if (!texturePopulated(offset)) return textureBus_;
  uint32_t v;
  std::memcpy(&v, region(pci_->barBase(1) + offset, 4), 4);
  textureBus_ = v;
  return v;
}

void BoardHead::writeTexture(uint32_t offset, uint32_t value) {
  offset &= ~3u;
  // The bus latches the value even if no chip takes it. On a 4 MB board a write to offset 0x1000
  // followed at once by a read there returns the written value, although nothing was stored;
  // another texture access in between replaces it.
  textureBus_ = value;
  if (texturePopulated(offset)) std::memcpy(region(pci_->barBase(1) + offset, 4), &value, 4);
}

uint32_t BoardHead::readMemory(uint64_t physical, unsigned width) {
  // Time is charged before decoding, so accesses nobody answers cost time too. With a non-zero
  // access time, a loop that polls the vertical sync bit or the board id makes its own progress.
  clock_.advanceNs(machine_.config().board.registerAccessNs);
  if (!decodesMemory(physical)) return widthMask(width);  // master abort
  uint64_t b0 = pci_->barBase(0), b1 = pci_->barBase(1);
  if (physical >= b1 && physical < b1 + TEXTURE_WINDOW_BYTES) {
    uint32_t o = static_cast<uint32_t>(physical - b1);
    // A narrow read selects its bytes from the word: offset 6 with width 2 reads the word at 4 and
    // shifts it right by 16.
    return (readTexture(o) >> (8 * (o & 3))) & widthMask(width);
  }
  uint64_t o = physical - b0;
  // Must come before region(), which returns null for registers and would make them read as all
  // ones.
  if (o >= REGISTER_FILE_OFFSET && o < REGISTER_FILE_OFFSET + REGISTER_FILE_BYTES)
    return readRegister(static_cast<uint32_t>(o - REGISTER_FILE_OFFSET), width) & widthMask(width);
  uint8_t* p = region(physical, width);
  // A gap in BAR0 answers like an undecoded address. Offset 0x900000, for example, lies between
  // the register file's end at 0x840100 and the frame window at 0xC00000.
  if (!p) return widthMask(width);
  uint32_t v = 0;
  std::memcpy(&v, p, width);
  return v;
}

void BoardHead::writeMemory(uint64_t physical, unsigned width, uint32_t value) {
  clock_.advanceNs(machine_.config().board.registerAccessNs);
  if (!decodesMemory(physical)) return;
  // Drops bits above the access width, which would otherwise spill into neighbouring bytes in the
  // merge below.
  value &= widthMask(width);
  uint64_t b0 = pci_->barBase(0), b1 = pci_->barBase(1);
  if (physical >= b1 && physical < b1 + TEXTURE_WINDOW_BYTES) {
    uint32_t o = static_cast<uint32_t>(physical - b1);
    if (width == 4 && !(o & 3)) {
      writeTexture(o, value);
    } else {
      // Narrow writes become read, merge, write. A byte 0xAB at offset 5 has shift 8, so it
      // replaces bits 8-15 of the word at offset 4 and keeps the rest.
      uint32_t cur = texturePopulated(o & ~3u) ? readTexture(o) : 0;
      unsigned shift = 8 * (o & 3);
      cur = (cur & ~(widthMask(width) << shift)) | (value << shift);
      writeTexture(o, cur);
    }
    return;
  }
  uint64_t o = physical - b0;
  if (o >= REGISTER_FILE_OFFSET && o < REGISTER_FILE_OFFSET + REGISTER_FILE_BYTES) {
    writeRegister(static_cast<uint32_t>(o - REGISTER_FILE_OFFSET), width, value);
    return;
  }
  if (uint8_t* p = region(physical, width)) std::memcpy(p, &value, width);
}

uint32_t BoardHead::reg(uint32_t offset) const {
  auto it = registers_.find(offset);
  return it == registers_.end() ? 0 : it->second;
}

uint32_t BoardHead::engineStatus() const {
  uint32_t s = engineBusy_ ? 1u : 0u;
  // The pulse sits at the start of each frame, measured from time 0 of the virtual clock. The test
  // on frameNs_ also guards the modulo against division by zero.
  if (frameNs_ && clock_.nowNs() % frameNs_ < vsyncPulseNs_) s |= ENGINE_STATUS_VSYNC;
  return s;
}

// Runs synchronously inside the register write. A head configured not to complete stays busy, with
// the command lock untouched, until a non-zero write to REG_COMMAND_RESET.
void BoardHead::startEngine() {
  ++engineStarts_;
  if (!config_.engineCompletes) {
    engineBusy_ = true;
    return;
  }
  // The engine runs the buffer and releases the command lock, its first word.
  if (uint8_t* lock = machine_.part<Kernel>().hostForPhysical(reg(REG_COMMAND_BUFFER), 4)) {
    uint32_t zero = 0;
    std::memcpy(lock, &zero, 4);
  }
}

uint32_t BoardHead::readRegister(uint32_t offset, unsigned width) {
  if (offset >= DAC_REGISTERS && offset < DAC_REGISTERS + RGB640_DIRECT_SPAN)
    return dac_.readDirect((offset - DAC_REGISTERS) & ~3u);
  if (offset >= TIMING_REGISTERS && offset < TIMING_REGISTERS + TIMING_REGISTER_COUNT) {
    if (offset == REG_BOARD_ID) {
      // The id appears once the latch has been set for boardIdLatchNs; an earlier read gets the
      // pull-up value 0xFF.
      bool settled = idLatched_ && clock_.nowNs() - idLatchedAt_ >= machine_.config().board.boardIdLatchNs;
      return settled ? config_.boardId : BOARD_ID_UNLATCHED;
    }
    if (offset == REG_STRAPS) return config_.straps;
    return timing_[offset - TIMING_REGISTERS];
  }
  if (offset == REG_BOARD_CONTROL) {
    int dataBit = ddcDataBit();
    // The level bits come from the lines as they are now, not from what was last written. Both
    // possible data bits are cleared, so the one this board does not use reads 0.
    uint32_t v = boardControl_ & ~(BOARD_CONTROL_DDC_CLOCK_LEVEL | (1u << 8) | (1u << 11));
    if (monitor_.clockLevel()) v |= BOARD_CONTROL_DDC_CLOCK_LEVEL;
    if (monitor_.dataLevel()) v |= 1u << dataBit;
    return v;
  }
  if (offset == REG_ENGINE_STATUS) return engineStatus();
  if (offset == REG_SCRATCH && !config_.scratchWorks) return scratchDischarge_;
  (void)width;
  return reg(offset & ~3u);
}

void BoardHead::writeRegister(uint32_t offset, unsigned width, uint32_t value) {
  // The log is capped, and writes beyond the limit are only counted. Either way the write goes on
  // to take effect below.
  if (registerWrites_.size() < machine_.config().board.registerLogLimit)
    registerWrites_.push_back(RegisterWrite{offset, width, value, clock_.nowNs()});
  else
    ++unloggedRegisterWrites_;
  if (offset >= DAC_REGISTERS && offset < DAC_REGISTERS + RGB640_DIRECT_SPAN) {
    dac_.writeDirect((offset - DAC_REGISTERS) & ~3u, static_cast<uint8_t>(value));
    return;
  }
  if (offset >= TIMING_REGISTERS && offset < TIMING_REGISTERS + TIMING_REGISTER_COUNT) {
    timing_[offset - TIMING_REGISTERS] = static_cast<uint8_t>(value);
    if (offset == REG_BOARD_ID_LATCH) {
      // Latching takes a 0 followed by a 1. Writing 0 also invalidates the id, and repeating the 1
      // neither latches again nor restarts the settling time.
      if (!(value & 1)) {
        idLatchArmed_ = true;
        idLatched_ = false;
      } else if (idLatchArmed_) {
        idLatchArmed_ = false;
        idLatched_ = true;
        idLatchedAt_ = clock_.nowNs();
      }
    }
    return;
  }
  if (offset == REG_BOARD_CONTROL) {
    boardControl_ = value;
    // A set bit releases its line and a clear bit pulls it low, matching the arguments of
    // DdcMonitor::drive.
    monitor_.drive(value & BOARD_CONTROL_DDC_DATA_RELEASE, value & BOARD_CONTROL_DDC_CLOCK_RELEASE);
    return;
  }
  if (offset == REG_SCRATCH_DISCHARGE) scratchDischarge_ = value;
  // The value is stored before the start and reset checks, so reg() already shows it when
  // startEngine runs. The command buffer address must have been written before the start register.
  registers_[offset & ~3u] = value;
  if (offset == REG_COMMAND_START) startEngine();
  if (offset == REG_COMMAND_RESET && value) engineBusy_ = false;
}

uint32_t BoardHead::readPort(uint32_t port, unsigned width) {
  clock_.advanceNs(machine_.config().board.registerAccessNs);
  uint32_t b2 = pci_->barBase(2);
  // The data port reaches a register only while the index port holds BOARD_INDEX_VGA_WINDOW; for
  // other indexes reads give 0 and writes are dropped.
  if (port == b2 + 4) return boardIndex_ == BOARD_INDEX_VGA_WINDOW ? vgaWindowBase_ : 0;
  if (port == b2) return boardIndex_ & widthMask(width);
  switch (port) {
    case VGA_SEQUENCER_INDEX: return sequencerIndex_;
    case VGA_SEQUENCER_DATA: return sequencer_[sequencerIndex_ & 7];
    case VGA_MISC_OUTPUT_READ: return miscOutput_;
    default: return widthMask(width);
  }
}

void BoardHead::writePort(uint32_t port, unsigned width, uint32_t value) {
  clock_.advanceNs(machine_.config().board.registerAccessNs);
  uint32_t b2 = pci_->barBase(2);
  if (port == b2) {
    boardIndex_ = value;
    return;
  }
  if (port == b2 + 4) {
    if (boardIndex_ == BOARD_INDEX_VGA_WINDOW) vgaWindowBase_ = value;
    return;
  }
  switch (port) {
    case VGA_SEQUENCER_INDEX:
      sequencerIndex_ = static_cast<uint8_t>(value);
      // A 16-bit write carries the data byte in the high half.
      if (width >= 2) sequencer_[sequencerIndex_ & 7] = static_cast<uint8_t>(value >> 8);
      return;
    case VGA_SEQUENCER_DATA: sequencer_[sequencerIndex_ & 7] = static_cast<uint8_t>(value); return;
    case VGA_MISC_OUTPUT_WRITE: miscOutput_ = static_cast<uint8_t>(value); return;
    default: return;
  }
}

}  // namespace sim
