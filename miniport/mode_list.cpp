// The head's mode list: entries matched to their templates and checked
// against the settings, the board variant and the monitor's EDID.
#include "miniport/board_discovery.h"
#include "miniport/ddc.h"
#include "miniport/driver_attributes.h"
#include "miniport/mode_set.h"
#include "miniport/mode_set_words.h"
#include "miniport/mode_tables.h"
#include "miniport/monitor_table.h"
#include "miniport/registry_settings.h"

namespace zelvac {

namespace {

constexpr ULONG kEdidImageWidthCm = 21;   // EDID byte: maximum horizontal image size
constexpr ULONG kEdidImageHeightCm = 22;  // EDID byte: maximum vertical image size
constexpr ULONG kMillimetresPerCm = 10;
constexpr ULONG kWidestSingleTiming = 1920;

// The heads a record spreads across and the width one head shows.
ULONG HeadsAcross(const VIDEO_MODE_INFORMATION& r) { return r.VideoMemoryBitmapWidth >> MODE_BITMAP_HEADS_SHIFT; }
ULONG WidthPerHead(const VIDEO_MODE_INFORMATION& r) { return r.VideoMemoryBitmapWidth & MODE_BITMAP_SIZE_MASK; }

// Checks one slot's EDID against an entry: too low a refresh drops it, else the
// record takes the monitor's picture size.
bool EdidKeeps(HeadExtension& h, ULONG dac, VIDEO_MODE_INFORMATION& r, ULONG width, ULONG height, ULONG refresh) {
  if (EdidMaxRefresh(h, dac, EdidResolution(width, height)) < refresh) return false;
  r.XMillimeter = h.edidBlock[dac][kEdidImageWidthCm] * kMillimetresPerCm;
  r.YMillimeter = h.edidBlock[dac][kEdidImageHeightCm] * kMillimetresPerCm;
  return true;
}

// The EDID limit of an entry. A record spread over several heads is checked on
// every present slot at the width one head shows; a record of one head only
// against slot 0 at its full width.
bool EdidAllows(HeadExtension& h, VIDEO_MODE_INFORMATION& r, ULONG refresh) {
  const bool spread = HeadsAcross(r) > 1 || r.VisScreenWidth > kWidestSingleTiming;
  if (spread) {
    const ULONG width = HeadsAcross(r) > 1 ? WidthPerHead(r) : r.VisScreenWidth / 2;
    for (ULONG dac = 0; dac < DAC_COUNT; ++dac)
      if (h.edidPresent[dac] && !EdidKeeps(h, dac, r, width, r.VisScreenHeight, refresh)) return false;
    return true;
  }
  if (!h.edidPresent[0]) return true;
  return EdidKeeps(h, 0, r, r.VisScreenWidth, r.VisScreenHeight, refresh);
}

}  // namespace

// Rebuilds the head's mode list: settings re-read (the kept attribute bits
// survive), every entry matched to its template and checked against the user
// configuration mask, the board variant, the monitor's EDID and, for the OEM
// that chooses its monitor, the chosen monitor's modes.
void BuildModeList(AdapterExtension* ext, ULONG head) {
  HeadExtension& h = Head(ext, head);
  h.attributeFlags &= ATTR_KEEP_MASK;
  ReadRegistryParameters(ext, head);
  const ULONG chips = h.boardInfo.chipCount;
  const ULONG mask = h.UserConfigurationMask;
  const bool checkConfig = mask != 0;
  const uint16_t configWord = checkConfig ? FrameBufferConfigWord(mask) : 0;
  if (chips == 12 || chips == 16 || chips == 24) {
    h.attributeFlags |= ATTR_3DRAM_BOARD;
    if (mask & UCM_OVERLAY4) h.attributeFlags |= ATTR_OVERLAY4;
    if (mask & UCM_DOUBLE_BUFFER) h.attributeFlags |= ATTR_DOUBLE_BUFFER;
    if (mask & UCM_ALPHA) h.attributeFlags |= ATTR_ALPHA;
    if (mask & UCM_STENCIL) h.attributeFlags |= ATTR_STENCIL;
  }
  const ULONG headCount = ext->header.headCount ? ext->header.headCount : 1;
  size_t templateCount = 0;
  VIDEO_MODE_INFORMATION* templates = ModeTemplatesIn(DriverModeTables(), headCount, &templateCount);
  const bool variant4 = h.boardInfo.boardVariant == 4;
  const bool monitorFilter = MonitorFilterApplies(h.OEMId, chips);

  ULONG valid = 0;
  ULONG i = 0;
  for (; h.modeTable && h.modeTable[i].bitsPerPixel != 0; ++i) {
    ModeTableEntry& e = h.modeTable[i];
    e.index = i;
    e.valid = 0;
    VIDEO_MODE_INFORMATION* r = FindModeTemplate(templates, templateCount, e.bitsPerPixel, e.width, e.height);
    e.modeRecord = r;
    if (r == nullptr) continue;
    e.valid = 1;
    r->DriverSpecificAttributeFlags = h.attributeFlags;
    h.boardInfo.timingWidth = e.width;
    PixelFormatWords pf{};
    SetPixelFormatFields(pf, chips, e.bitsPerPixel);
    StorePixelFormat(h.boardInfo, pf);
    r->ScreenStride = pf.screenStride;
    if (checkConfig) {
      e.valid = ResolutionAllowed(configWord, e.width, e.height, headCount) ? 1 : 0;
      if (e.valid) e.valid = DepthAllowedByMask(mask, e.bitsPerPixel) ? 1 : 0;
    }
    if (e.valid && variant4 && Variant4RefusesMode(e.bitsPerPixel, e.width, e.height, e.refresh)) e.valid = 0;
    if (e.valid && !EdidAllows(h, *r, e.refresh)) e.valid = 0;
    if (e.valid && monitorFilter && !MonitorFilterKeeps(h.MonitorIndex, e.bitsPerPixel, e.width, e.height, e.refresh))
      e.valid = 0;
    if (e.valid) ++valid;
  }
  h.validModeCount = valid;
  h.modeEntryCount = i;
}

}  // namespace zelvac
