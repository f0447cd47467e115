// HwVidFindAdapter and HwVidInitialize: the heads found, brought up or given
// back, and everything undone when the search fails.
#include <cstring>

#include "miniport/board_discovery.h"
#include "miniport/board_services.h"
#include "miniport/ddc.h"
#include "miniport/dma_memory.h"
#include "miniport/registry_settings.h"
#include "miniport/rgb640.h"
#include "miniport/zelvac.h"
#include "ntoskrnl/ntddk.h"

namespace zelvac {

namespace {

// Finds the boards on the bus, claims their ranges and brings up each head in turn, keeping the
// first head's mapping for normal running. A head is mapped, switched to native decoding,
// initialised and measured, then put back to VGA and unmapped before the next one starts. The
// nativePending flag marks the stretch in which a failure must restore VGA decoding. Failure of
// the first head ends the search, while some failures of the second only remove it and rebuild the
// first for single-head use.
constexpr ULONG kDacRegisterOffsets[4] = {REG_DAC_BASE, REG_DAC_BASE, REG_DAC_DATA10, REG_DAC_DATA10};

// Undoes what find-adapter did before it failed: heads in native operation go
// back to VGA, mappings and memory are released, the claims are dropped.
VP_STATUS FailFindAdapter(AdapterExtension* ext, VP_STATUS status) {
  // Goes through MAX_HEADS rather than headCount, because the search can fail before the count is
  // final.
  for (ULONG i = 0; i < MAX_HEADS; ++i) {
    HeadExtension& h = Head(ext, i);
    if (h.nativePending) {
      SetVgaDecode(ext, i, DECODE_VGA);
      h.nativePending = 0;
    }
    UnmapHeadApertures(ext, APERTURE_ALL, i, 1);
    ReleaseHeadMemory(h);
  }
  // A call with no ranges gives up those claimed earlier.
  VideoPortVerifyAccessRanges(ext, 0, nullptr);
  return status;
}

VP_STATUS ClaimRanges(AdapterExtension* ext) {
  // Needs at least one head, since the last head is indexed by headCount - 1.
  ULONG count = BuildAccessRanges(ext);
  PVIDEO_ACCESS_RANGE first = &ext->header.accessRanges[0];
  // The configuration ports stay unclaimed: the board words that would ask
  // for them always hold 0.
  if (Head(ext, 0).configPortsRefused || Head(ext, 0).boardWords[0] == 0) {
    // Entry 0 is the configuration port range. Of five ranges built, four are then claimed,
    // starting at entry 1.
    first = &ext->header.accessRanges[1];
    --count;
    Head(ext, ext->header.headCount - 1).portBase = nullptr;
  }
  return VideoPortVerifyAccessRanges(ext, count, first);
}

// FAIL ends the whole search, and DROP gives up the second head but keeps the first.
enum class HeadResult { OK, FAIL, DROP };

// On OK the head is back in VGA decoding with its apertures unmapped. On the other results it is
// left as it stands, and FailFindAdapter or DropSecondHead cleans up from the flags and pointers.
HeadResult BringUpHead(AdapterExtension* ext, ULONG i, VP_STATUS* status) {
  HeadExtension& h = Head(ext, i);
  ext->header.findHead = i;
  ext->header.selectedHead = i;
  if (MapHeadApertures(ext, APERTURE_ALL, i, 1) != NO_ERROR) {
    *status = ERROR_INVALID_PARAMETER;
    return HeadResult::FAIL;
  }
  std::memcpy(h.dacRegisterOffsets, kDacRegisterOffsets, sizeof(kDacRegisterOffsets));
  h.boardInfo.dacKind = DAC_KIND_IBM640;
  h.boardInfo.secondDacKind = DAC_KIND_NONE;
  h.boardInfo.secondDacPresent = 0;
  ReadBoardStraps(ext, i);
  SetVgaDecode(ext, i, DECODE_NATIVE);
  // Set as soon as native decoding is on, so that each later exit knows the switch has to be
  // undone.
  h.nativePending = 1;
  h.attributeFlags = 0;
  ReadRegistryParameters(ext, i);
  InitHeadHardware(ext, i);
  // The low byte was written by InitHeadHardware from its scratch register test, so this check
  // must follow that call.
  if (h.deviceId == DEVICE_M2100 && (h.revisionAndClass & 0xFF) == 0) {
    *status = ERROR_DEV_NOT_EXIST;
    return i == 0 ? HeadResult::FAIL : HeadResult::DROP;
  }
  // An unpublished chip type is fatal for head 0 only; a second head logs it and carries on.
  if (!PublishChipType(ext, i)) {
    LogAdapterError(ext, i, LOG_NO_CHIP_TYPE);
    if (i == 0) {
      *status = ERROR_DEV_NOT_EXIST;
      return HeadResult::FAIL;
    }
  }
  DetectBoardVariant(ext, i);
  InstallRgb640Routines(h);
  ConfigureMemory(ext, i);
  DetectTextureMemory(ext, i);
  // The monitor is read while the registers are mapped and the head is native, and before the mode
  // list is built.
  if (h.EnableDDC) DdcReadAllEdid(h);
  SetVgaDecode(ext, i, DECODE_VGA);
  h.nativePending = 0;
  BuildModeList(ext, i);
  UnmapHeadApertures(ext, APERTURE_ALL, i, 1);
  return HeadResult::OK;
}

// A second head that cannot be run is given back and the adapter goes on with
// the first one alone.
VP_STATUS DropSecondHead(AdapterExtension* ext) {
  HeadExtension& h1 = Head(ext, 1);
  if (h1.nativePending) {
    SetVgaDecode(ext, 1, DECODE_VGA);
    h1.nativePending = 0;
  }
  UnmapHeadApertures(ext, APERTURE_ALL, 1, 1);
  ReleaseHeadMemory(h1);
  // Wiping comes after the release, because the structure holds the only pointers to the head's
  // memory and mappings.
  std::memset(&h1, 0, sizeof(h1));
  std::memset(&ext->header.savedPciHeaders[1], 0, sizeof(SavedPciHeader));
  // The count must change before ClaimRanges, which uses it to pick the last head.
  ext->header.headCount = 1;
  VP_STATUS st = ClaimRanges(ext);
  if (st != NO_ERROR) return st;
  // Head 0 was configured for two heads: its mode table follows the count.
  ext->header.selectedHead = 0;
  if (MapHeadApertures(ext, APERTURE_ALL, 0, 1) != NO_ERROR) return ERROR_INVALID_PARAMETER;
  ConfigureMemory(ext, 0);
  BuildModeList(ext, 0);
  UnmapHeadApertures(ext, APERTURE_ALL, 0, 1);
  return NO_ERROR;
}

}  // namespace

VP_STATUS HwVidFindAdapter(PVOID hwDeviceExtension, PVOID, PWSTR, PVIDEO_PORT_CONFIG_INFO config, PUCHAR again) {
  auto* ext = static_cast<AdapterExtension*>(hwDeviceExtension);
  ULONG major = 0, minor = 0, build = 0;
  PsGetVersion(&major, &minor, &build, nullptr);
  // On NT 4 only bus 0 is searched.
  if (major == NT4_MAJOR_VERSION && config->SystemIoBusNumber != 0) {
    *again = FALSE;
    return ERROR_DEV_NOT_EXIST;
  }
  if (config->Length < MIN_CONFIG_INFO_LENGTH) return ERROR_INVALID_PARAMETER;
  ULONG logErrors = 0;
  if (!ReadDeviceValue(ext, u"LogErrors", 4, &logErrors)) logErrors = 0;
  ext->spare = 0;
  if (config->AdapterInterfaceType != PCIBus) return ERROR_DEV_NOT_EXIST;
  // The configuration accessors are installed in every head slot before the scan, when it is not
  // yet known how many heads there are.
  for (ULONG i = 0; i < MAX_HEADS; ++i) {
    HeadExtension& h = Head(ext, i);
    h.busNumber = config->SystemIoBusNumber;
    h.logErrors = logErrors;
    h.setBusData = HeadSetBusData;
    h.getBusData = HeadGetBusData;
  }
  ext->header.headCount = 0;
  ext->header.findHead = 0;
  ext->header.selectedHead = 0;

  VP_STATUS status = ScanPciBoards(ext, config->SystemIoBusNumber);
  if (status != NO_ERROR) return FailFindAdapter(ext, status);
  // The adapter is accepted only when its first head is an M2100, whatever the second one is.
  if (Head(ext, 0).deviceId != DEVICE_M2100) return FailFindAdapter(ext, ERROR_DEV_NOT_EXIST);

  status = ClaimRanges(ext);
  if (status != NO_ERROR) return FailFindAdapter(ext, status);

  for (ULONG i = 0; i < ext->header.headCount; ++i) {
    HeadResult r = BringUpHead(ext, i, &status);
    if (r == HeadResult::FAIL) return FailFindAdapter(ext, status);
    if (r == HeadResult::DROP) {
      status = DropSecondHead(ext);
      if (status != NO_ERROR) return FailFindAdapter(ext, status);
      // DropSecondHead has already rebuilt head 0, and no further head remains to bring up.
      break;
    }
  }

  // BringUpHead unmapped everything, so the window and registers of the remaining heads are mapped
  // again and stay so after a successful return.
  if (MapHeadApertures(ext, APERTURE_WINDOW | APERTURE_REGISTERS, 0, ext->header.headCount) != NO_ERROR)
    return FailFindAdapter(ext, ERROR_INVALID_PARAMETER);

  // No ranges, VGA memory or saved state are offered for full-screen DOS emulation.
  config->NumEmulatorAccessEntries = 0;
  config->EmulatorAccessEntries = nullptr;
  config->EmulatorAccessEntriesContext = 0;
  config->VdmPhysicalVideoMemoryAddress.QuadPart = 0;
  config->VdmPhysicalVideoMemoryLength = 0;
  config->HardwareStateSize = 0;
  *again = FALSE;
  // The loop left both indexes at the last head it tried.
  ext->header.findHead = 0;
  ext->header.selectedHead = 0;
  return NO_ERROR;
}

// The heads were already set up during the search, so nothing is left to do here.
BOOLEAN HwVidInitialize(PVOID) { return TRUE; }

}  // namespace zelvac
