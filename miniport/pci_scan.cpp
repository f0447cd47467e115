// The scan of the PCI buses for the heads of the chip family, and the access
// ranges the miniport claims for them.
#include "miniport/board_discovery.h"

#include <cstring>

#include "miniport/board_services.h"
#include "ntoskrnl/ntddk.h"

namespace zelvac {

namespace {

constexpr ULONG PCI_NO_DEVICE = 2;  // HalGetBusData: empty slot
constexpr ULONG PCI_DWORD = 4;
constexpr ULONG SCAN_CANDIDATES = 16;  // devices of the family considered per scan

enum class DeviceRole { NONE, HEAD, REFUSED, REFUSED_LOGGED };

DeviceRole RoleOf(USHORT vendor, USHORT device) {
  if (vendor != BOARD_VENDOR_ID) return DeviceRole::NONE;
  switch (device) {
    case DEVICE_M2100:
    case DEVICE_M1200_A:
    case DEVICE_M1200_B:
    case DEVICE_HEAD_0302: return DeviceRole::HEAD;
    case DEVICE_REFUSED_0300: return DeviceRole::REFUSED_LOGGED;
    case DEVICE_M1200_C:
    case DEVICE_REFUSED_0301:
    case DEVICE_REFUSED_0308: return DeviceRole::REFUSED;
    default: return DeviceRole::NONE;
  }
}

struct Candidate {
  ULONG bus;
  ULONG slot;
  USHORT deviceId;
};

VIDEO_ACCESS_RANGE ConfigPortRange() {
  VIDEO_ACCESS_RANGE r{};
  r.RangeStart.QuadPart = PCI_CONFIG_ADDRESS_PORT;
  r.RangeLength = PCI_CONFIG_PORT_COUNT;
  r.RangeInIoSpace = 1;
  r.RangeVisible = 1;
  r.RangeShareable = 1;
  return r;
}

// Takes the device as head i: its header, bases and identity.
VP_STATUS TakeHead(AdapterExtension* ext, ULONG i, const Candidate& c) {
  HeadExtension& h = Head(ext, i);
  SavedPciHeader& saved = ext->header.savedPciHeaders[i];
  std::memset(&saved, 0, sizeof(saved));
  PciGetBusData(c.bus, c.slot, &saved, sizeof(saved));
  h.textureWindowLength = TEXTURE_WINDOW_LENGTH;
  h.boardPortBase = saved.baseAddress[2] & BAR2_PORT_MASK;
  h.memoryBase = saved.baseAddress[0] & BAR0_MEMORY_MASK;
  h.busNumber = c.bus;
  h.slot = c.slot;
  h.revisionAndClass = static_cast<ULONG>(saved.revisionId) | (static_cast<ULONG>(saved.progIf) << 8) |
                       (static_cast<ULONG>(saved.subClass) << 16) | (static_cast<ULONG>(saved.baseClass) << 24);
  h.boardPortLength = BOARD_PORT_LENGTH;
  // A device 0x0302 is counted without an identity of its own.
  h.deviceId = h.vendorId = h.boardClass = 0;
  if (c.deviceId != DEVICE_HEAD_0302) {
    h.deviceId = saved.deviceId;
    h.vendorId = saved.vendorId;
    h.command = saved.command;
    h.textureWindowBase.QuadPart = saved.baseAddress[1] & BAR1_TEXTURE_MASK;
    h.boardReservedByte = 0;
    h.boardClass = BOARD_CLASS_ACCEPTED;
    USHORT ids[2] = {0, 0};
    if (PciGetBusDataByOffset(c.bus, c.slot, ids, PCI_OFFSET_SUBSYSTEM, sizeof(ids)) != sizeof(ids)) {
      LogAdapterError(ext, i, LOG_SUBSYSTEM_READ_FAILED);
      return ERROR_INVALID_PARAMETER;
    }
    h.subsystemVendorId = ids[0];
    h.subsystemId = ids[1];
    if (!(h.command & PCI_CMD_BUS_MASTER)) {
      h.command |= PCI_CMD_BUS_MASTER;
      USHORT word = static_cast<USHORT>(h.command);
      if (PciSetBusDataByOffset(c.bus, c.slot, &word, PCI_OFFSET_COMMAND, sizeof(word)) != sizeof(word)) {
        LogAdapterError(ext, i, LOG_BUS_MASTER_WRITE_FAILED);
        return ERROR_INVALID_PARAMETER;
      }
    }
  }
  h.boardInfo.deviceId = h.deviceId;
  h.boardInfo.revisionId = h.revisionAndClass & 0xFF;
  h.boardInfo.boardClass = h.boardClass;
  h.boardInfo.reservedBoardWord0 = h.boardWords[0];
  h.boardInfo.reservedBoardWord1 = h.boardWords[1];
  ext->header.headCount = i + 1;
  return NO_ERROR;
}

// A refused device 0x0300 is recorded, with board class 2, in the head it
// would have become; a head taken there later replaces the record.
void RecordRefusedDevice(AdapterExtension* ext, ULONG headsFound, USHORT vendor, USHORT device) {
  if (headsFound >= MAX_HEADS) return;
  HeadExtension& h = Head(ext, headsFound);
  h.deviceId = device;
  h.vendorId = vendor;
  h.boardClass = BOARD_CLASS_REFUSED;
}

}  // namespace

// Scans the buses for the chip family. The first head is the first model 2100
// found wherever it sits; the second head is the next device of the family
// in scan order. Devices of another vendor and refused ids are passed over.
VP_STATUS ScanPciBoards(AdapterExtension* ext, ULONG bus) {
  HeadExtension& h0 = Head(ext, 0);
  VIDEO_ACCESS_RANGE ports = ConfigPortRange();
  if (VideoPortVerifyAccessRanges(ext, 1, &ports) != NO_ERROR) {
    h0.configPortsRefused = 1;
    VideoPortVerifyAccessRanges(ext, 0, nullptr);
  }
  PHYSICAL_ADDRESS zero;
  zero.QuadPart = 0;
  h0.portBase = static_cast<PUCHAR>(VideoPortGetDeviceBase(ext, zero, LEGACY_PORT_SPAN, TRUE));
  ext->header.accessRanges[0] = ports;

  ULONG major = 0, minor = 0, build = 0;
  PsGetVersion(&major, &minor, &build, nullptr);
  ULONG firstBus = bus, lastBus = bus;
  if (major == NT4_MAJOR_VERSION) {
    firstBus = 0;
    lastBus = PCI_SCAN_BUS_COUNT - 1;
  }

  Candidate found[SCAN_CANDIDATES];
  ULONG count = 0;
  for (ULONG b = firstBus; b <= lastBus && count < SCAN_CANDIDATES; ++b) {
    for (LONG dev = PCI_DEVICES_PER_BUS - 1; dev >= 0 && count < SCAN_CANDIDATES; --dev) {
      ULONG id = 0;
      ULONG got = PciGetBusData(b, static_cast<ULONG>(dev), &id, PCI_DWORD);
      if (got == PCI_NO_DEVICE) continue;
      if (got != PCI_DWORD) break;  // no such bus
      USHORT vendor = static_cast<USHORT>(id), device = static_cast<USHORT>(id >> 16);
      switch (RoleOf(vendor, device)) {
        case DeviceRole::HEAD: found[count++] = {b, static_cast<ULONG>(dev), device}; break;
        case DeviceRole::REFUSED_LOGGED:
          RecordRefusedDevice(ext, count, vendor, device);
          LogAdapterError(ext, 0, LOG_DEVICE_0300_REFUSED);
          break;
        case DeviceRole::REFUSED:
        case DeviceRole::NONE: break;
      }
    }
  }

  // Head 0: the first model 2100; without one, the first device found (which
  // find-adapter then refuses). Head 1: the next device in scan order.
  ULONG first = count;
  for (ULONG k = 0; k < count; ++k)
    if (found[k].deviceId == DEVICE_M2100) {
      first = k;
      break;
    }
  if (first == count && count > 0) first = 0;
  VP_STATUS status = NO_ERROR;
  if (count > 0) {
    status = TakeHead(ext, 0, found[first]);
    for (ULONG k = 0; status == NO_ERROR && k < count; ++k) {
      if (k == first) continue;
      status = TakeHead(ext, 1, found[k]);
      break;
    }
  }

  VideoPortVerifyAccessRanges(ext, 0, nullptr);
  // A null base is a mapping that was not made (the legacy ports start at
  // port 0, whose base cannot be told from that).
  if (h0.portBase) VideoPortFreeDeviceBase(ext, h0.portBase);
  h0.portBase = nullptr;
  if (status != NO_ERROR) return status;
  return ext->header.headCount == 0 ? ERROR_DEV_NOT_EXIST : NO_ERROR;
}

ULONG BuildAccessRanges(AdapterExtension* ext) {
  ext->header.accessRanges[0] = ConfigPortRange();
  ULONG n = 1;
  for (ULONG i = 0; i < ext->header.headCount; ++i) {
    HeadExtension& h = Head(ext, i);
    SetApertureTable(h);
    static constexpr ULONG kEntries[APERTURE_COUNT] = {AP_ENTRY_WINDOW, AP_ENTRY_REGISTERS, AP_ENTRY_FB_WINDOW,
                                                       AP_ENTRY_FB, AP_ENTRY_TEXTURE};
    for (ULONG e : kEntries) {
      VIDEO_ACCESS_RANGE& r = ext->header.accessRanges[n++];
      r = {};
      r.RangeStart.QuadPart = h.apertures[e].physicalAddress;
      r.RangeLength = h.apertures[e].length;
      r.RangeInIoSpace = 0;
      r.RangeVisible = 0;
      r.RangeShareable = 1;
    }
  }
  return n;
}

}  // namespace zelvac
