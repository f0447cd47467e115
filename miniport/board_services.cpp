// Services every part of the miniport uses: waits, the error log, PCI
// configuration access and the aperture mappings.
#include "miniport/board_services.h"

#include "hal/hal.h"
#include "ntoskrnl/ntddk.h"

namespace zelvac {

namespace {
// Waits poll the system tick count until resetMode is set, and run as a pure busy loop from then
// until LeaveResetMode. PCI configuration space is reached either through the HAL or directly
// through the address and data ports. The apertures live in a table in each head: SetApertureTable
// fills in the physical ranges, MapHeadApertures adds kernel addresses and UnmapHeadApertures
// clears them, so the table must be filled before anything is mapped.
bool resetMode = false;
constexpr ULONG RESET_MODE_STEP_UNITS = 1000;       // 100 us per calibrated step
constexpr ULONG RESET_MODE_STEP_ITERATIONS = 5000;  // calibrated busy loop of one step
constexpr ULONG TICK_POLL_STALL_US = 1000;          // between two reads of the tick count
}  // namespace

void LeaveResetMode() { resetMode = false; }
bool InResetMode() { return resetMode; }

void DelayHundredNanoseconds(LONG count) {
  // This test must come before the clamp below, which would turn the switch value -1 into an
  // ordinary wait of 0.
  if (count == DELAY_ENTER_RESET_MODE) {
    resetMode = true;
    return;
  }
  if (count < 0) count = 0;
  if (resetMode) {
    // Rounds up, so 1001 units take 2 steps and WAIT_10MS (100000) takes 100. A count of 0 returns
    // at once here, while the tick path still waits.
    ULONG steps = (static_cast<ULONG>(count) + RESET_MODE_STEP_UNITS - 1) / RESET_MODE_STEP_UNITS;
    for (ULONG s = 0; s < steps; ++s) {
      for (ULONG i = 0; i < RESET_MODE_STEP_ITERATIONS; ++i) asm volatile("" ::: "memory");
    }
    return;
  }
  ULONG increment = KeQueryTimeIncrement();
  // Keeps the division below from dividing by zero.
  if (increment == 0) increment = 1;
  // Both values are in 100 ns units. With an increment of 156250, a count of 200000 rounds up to 2
  // ticks.
  ULONGLONG ticks = (static_cast<ULONGLONG>(count) + increment - 1) / increment;
  if (ticks == 0) ticks = 1;
  LARGE_INTEGER start, now;
  KeQueryTickCount(&start);
  do {
    // The stall comes before the comparison, so even a count of 0 spends at least one stall here.
    VideoPortStallExecution(TICK_POLL_STALL_US);
    KeQueryTickCount(&now);
  } while (static_cast<ULONGLONG>(now.QuadPart - start.QuadPart) < ticks);
}

void LogAdapterError(AdapterExtension* ext, ULONG head, ULONG code) {
  // Each head switches its own logging on. The code passed in becomes the entry's unique id, while
  // the error code itself stays the same for every entry.
  if (Head(ext, head).logErrors != 0) VideoPortLogError(ext, nullptr, LOG_ERROR_CODE, code);
}

ULONG PciGetBusData(ULONG bus, ULONG slot, PVOID buffer, ULONG length) {
  return HalGetBusData(PCIConfiguration, bus, slot, buffer, length);
}
ULONG PciGetBusDataByOffset(ULONG bus, ULONG slot, PVOID buffer, ULONG offset, ULONG length) {
  return HalGetBusDataByOffset(PCIConfiguration, bus, slot, buffer, offset, length);
}
ULONG PciSetBusData(ULONG bus, ULONG slot, PVOID buffer, ULONG length) {
  return HalSetBusData(PCIConfiguration, bus, slot, buffer, length);
}
ULONG PciSetBusDataByOffset(ULONG bus, ULONG slot, PVOID buffer, ULONG offset, ULONG length) {
  return HalSetBusDataByOffset(PCIConfiguration, bus, slot, buffer, offset, length);
}

ULONG HeadGetBusData(AdapterExtension*, HeadExtension* head, ULONG slot, PVOID buffer, ULONG offset, ULONG length) {
  return PciGetBusDataByOffset(head->busNumber, slot, buffer, offset, length);
}
ULONG HeadSetBusData(AdapterExtension*, HeadExtension* head, ULONG slot, PVOID buffer, ULONG offset, ULONG length) {
  return PciSetBusDataByOffset(head->busNumber, slot, buffer, offset, length);
}

namespace {
bool ConfigAccessValid(ULONG offset, ULONG length) {
  // The data port is accessed at its first byte, so only the start of a dword can be addressed:
  // 0x0D is refused, but a 2-byte access at 0x0C reaches it. The limit of 256 keeps the offset out
  // of the function bits of the address.
  return (length == 1 || length == 2 || length == 4) && (offset % 4) == 0 && offset < 256;
}
// A slot holds the device in bits 0-4 and the function in bits 5-7. Bus 1, slot 0x22 (device 2,
// function 1) and offset 4 give 0x80011104.
ULONG ConfigAddress(ULONG bus, ULONG slot, ULONG offset) {
  ULONG device = slot & 0x1F;
  ULONG function = (slot >> 5) & 0x7;
  return PCI_CONFIG_ENABLE | ((bus & 0xFF) << 16) | (device << 11) | (function << 8) | offset;
}
PULONG Port32(ULONG port) { return reinterpret_cast<PULONG>(static_cast<ULONG_PTR>(port)); }
PUSHORT Port16(ULONG port) { return reinterpret_cast<PUSHORT>(static_cast<ULONG_PTR>(port)); }
PUCHAR Port8(ULONG port) { return reinterpret_cast<PUCHAR>(static_cast<ULONG_PTR>(port)); }
}  // namespace

ULONG PciConfigRead(AdapterExtension* ext, ULONG head, ULONG slot, PVOID buffer, ULONG offset, ULONG length) {
  if (!ConfigAccessValid(offset, length) || buffer == nullptr) return 0;
  // The address has to go out first, because it selects the dword that the data port then shows.
  VideoPortWritePortUlong(Port32(PCI_CONFIG_ADDRESS_PORT), ConfigAddress(Head(ext, head).busNumber, slot, offset));
  ULONG value = VideoPortReadPortUlong(Port32(PCI_CONFIG_DATA_PORT));
  auto* out = static_cast<UCHAR*>(buffer);
  // The whole dword is read and its low bytes are stored one by one, lowest first, so the buffer
  // needs no alignment. A length of 2 from 0x12345678 stores 0x78, then 0x56.
  for (ULONG i = 0; i < length; ++i) out[i] = static_cast<UCHAR>(value >> (8 * i));
  return length;
}

ULONG PciConfigWrite(AdapterExtension* ext, ULONG head, ULONG slot, PVOID buffer, ULONG offset, ULONG length) {
  if (!ConfigAccessValid(offset, length) || buffer == nullptr) return 0;
  VideoPortWritePortUlong(Port32(PCI_CONFIG_ADDRESS_PORT), ConfigAddress(Head(ext, head).busNumber, slot, offset));
  const auto* in = static_cast<const UCHAR*>(buffer);
  // The port access is exactly as wide as the request, so neighbouring bytes are not written. A
  // 2-byte write of the command register must not touch the status register above it, where
  // writing a 1 clears a bit.
  if (length == 1) {
    VideoPortWritePortUchar(Port8(PCI_CONFIG_DATA_PORT), in[0]);
  } else if (length == 2) {
    VideoPortWritePortUshort(Port16(PCI_CONFIG_DATA_PORT), static_cast<USHORT>(in[0] | (in[1] << 8)));
  } else {
    VideoPortWritePortUlong(Port32(PCI_CONFIG_DATA_PORT), static_cast<ULONG>(in[0]) | (static_cast<ULONG>(in[1]) << 8) |
                                                              (static_cast<ULONG>(in[2]) << 16) |
                                                              (static_cast<ULONG>(in[3]) << 24));
  }
  return length;
}

// Every entry is replaced with a null kernel address, so calling this while apertures are mapped
// would lose the pointers needed to free them. The texture window has a base of its own; the other
// entries are offsets from memoryBase, so a base of 0xE0000000 puts the registers at 0xE0800000.
void SetApertureTable(HeadExtension& h) {
  const ULONG base = h.memoryBase;
  h.apertures[AP_ENTRY_WINDOW] = {base, APERTURE0_LENGTH, nullptr};
  h.apertures[AP_ENTRY_REGISTERS] = {base + APERTURE1_OFFSET, APERTURE1_LENGTH, nullptr};
  h.apertures[AP_ENTRY_FB_WINDOW] = {base + APERTURE2_OFFSET, APERTURE2_LENGTH, nullptr};
  h.apertures[AP_ENTRY_FB_WINDOW_VIEW] = {base + APERTURE2_OFFSET, APERTURE2_VIEW_LENGTH, nullptr};
  h.apertures[AP_ENTRY_FB] = {base + APERTURE3_OFFSET, APERTURE3_LENGTH, nullptr};
  h.apertures[AP_ENTRY_TEXTURE] = {static_cast<ULONG>(h.textureWindowBase.u.LowPart), h.textureWindowLength, nullptr};
  h.apertureMask = APERTURE_ALL;
}

namespace {
// Aperture mask bit i -> its entry in the table.
constexpr ULONG kApertureEntry[APERTURE_COUNT] = {AP_ENTRY_WINDOW, AP_ENTRY_REGISTERS, AP_ENTRY_FB_WINDOW, AP_ENTRY_FB,
                                                  AP_ENTRY_TEXTURE};
}  // namespace

// Stops at the first failure and leaves the earlier mappings in place; UnmapHeadApertures with the
// same arguments releases them, since it skips null entries. Repeating a call is harmless because
// mapped entries are passed over.
VP_STATUS MapHeadApertures(AdapterExtension* ext, ULONG mask, ULONG firstHead, ULONG headCount) {
  for (ULONG hi = firstHead; hi < firstHead + headCount && hi < MAX_HEADS; ++hi) {
    HeadExtension& h = Head(ext, hi);
    for (ULONG bit = 0; bit < APERTURE_COUNT; ++bit) {
      if (!(mask & (1u << bit))) continue;
      ApertureEntry& a = h.apertures[kApertureEntry[bit]];
      if (a.kernelAddress != nullptr) continue;  // already mapped
      PHYSICAL_ADDRESS pa;
      pa.QuadPart = a.physicalAddress;
      // FALSE asks for memory space rather than I/O space.
      PVOID va = VideoPortGetDeviceBase(ext, pa, a.length, FALSE);
      if (va == nullptr) {
        LogAdapterError(ext, hi, LOG_APERTURE_MAP_FAILED);
        return ERROR_INVALID_PARAMETER;
      }
      a.kernelAddress = static_cast<PUCHAR>(va);
      // The second view has no mask bit and is never mapped by itself. It starts at the same
      // physical address, so it borrows this pointer.
      if (kApertureEntry[bit] == AP_ENTRY_FB_WINDOW)
        h.apertures[AP_ENTRY_FB_WINDOW_VIEW].kernelAddress = a.kernelAddress;
    }
  }
  return NO_ERROR;
}

void UnmapHeadApertures(AdapterExtension* ext, ULONG mask, ULONG firstHead, ULONG headCount) {
  for (ULONG hi = firstHead; hi < firstHead + headCount && hi < MAX_HEADS; ++hi) {
    HeadExtension& h = Head(ext, hi);
    for (ULONG bit = 0; bit < APERTURE_COUNT; ++bit) {
      if (!(mask & (1u << bit))) continue;
      ApertureEntry& a = h.apertures[kApertureEntry[bit]];
      if (a.kernelAddress == nullptr) continue;
      VideoPortFreeDeviceBase(ext, a.kernelAddress);
      a.kernelAddress = nullptr;
      // The view's pointer is only an alias of the address just freed, so it is cleared and must
      // not be freed again.
      if (kApertureEntry[bit] == AP_ENTRY_FB_WINDOW) h.apertures[AP_ENTRY_FB_WINDOW_VIEW].kernelAddress = nullptr;
    }
  }
}

}  // namespace zelvac
