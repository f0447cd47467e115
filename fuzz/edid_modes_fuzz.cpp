// Raw EDID bytes from a broken or hostile monitor: the monitor's EEPROM holds
// the input's 128 bytes (with the checksum made right when the input asks, so
// that the parsing beyond the check is reached), the miniport reads it over
// the DDC lines as it does at find-adapter, and the display driver's requests
// build the mode list, read it back, fetch the EDID and set a mode of the
// list. Every listed mode must be one a screen can show, a mode set must be
// the mode then reported, and the kernel must not have stopped.
#include "fuzz_machine.h"
#include "miniport/ddc.h"
#include "videoport/video_mode_information.h"

namespace {

using namespace zelvac;

constexpr ULONG kModesMax = 1024;  // far more than any board lists
constexpr ULONG kScreenSideMax = 4096;

struct Machine : zfuzz::FuzzMachine {
  Machine() : zfuzz::FuzzMachine(zfuzz::fastSyncMachine()) {}
};

VP_STATUS request(Machine& m, ULONG code, void* in, ULONG inLength, void* out, ULONG outLength) {
  return m.port().request(code, in, inLength, out, outLength).Status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine& m = zfuzz::machine<Machine>();
  m.forgetLogs();
  zfuzz::Input input(data, size);
  const uint8_t flags = input.byte();
  const uint8_t pick = input.byte();
  std::array<uint8_t, sim::EDID_BLOCK_BYTES> edid{};
  const std::vector<uint8_t> bytes = input.bytes(edid.size());
  std::copy(bytes.begin(), bytes.end(), edid.begin());
  if (flags & 1) {
    // The header and checksum of a block the miniport accepts.
    static const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    uint8_t sum = 0;
    for (size_t k = 0; k + 1 < edid.size(); ++k) sum = static_cast<uint8_t>(sum + edid[k]);
    edid.back() = static_cast<uint8_t>(0x100 - sum);
  }
  m.board().head(0).monitor().replaceEdid(edid);
  HeadExtension& head = m.ext()->heads[0];
  DdcReadAllEdid(head);

  ULONG counts[2] = {};
  zfuzz::check(request(m, IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, counts, sizeof counts) == NO_ERROR,
               "the mode count is answered");
  zfuzz::check(counts[0] <= kModesMax && counts[1] == sizeof(VIDEO_MODE_INFORMATION), "a mode count and record size");
  std::vector<VIDEO_MODE_INFORMATION> modes(counts[0]);
  if (!modes.empty()) {
    zfuzz::check(request(m, IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, modes.data(),
                         static_cast<ULONG>(modes.size() * sizeof modes[0])) == NO_ERROR,
                 "the mode list is answered");
    for (const VIDEO_MODE_INFORMATION& mode : modes) {
      zfuzz::check(mode.VisScreenWidth > 0 && mode.VisScreenWidth <= kScreenSideMax, "a listed mode's width");
      zfuzz::check(mode.VisScreenHeight > 0 && mode.VisScreenHeight <= kScreenSideMax, "a listed mode's height");
    }
  }
  std::vector<uint8_t> fetched(256);
  request(m, IOCTL_BOARD_GET_EDID, nullptr, 0, fetched.data(), static_cast<ULONG>(fetched.size()));

  // A mode set walks the timing and waits for the DAC's sync: only some inputs ask.
  if ((flags & 2) && !modes.empty()) {
    const VIDEO_MODE_INFORMATION& wanted = modes[pick % modes.size()];
    ULONG index = wanted.ModeIndex;
    if (request(m, IOCTL_VIDEO_SET_CURRENT_MODE, &index, sizeof index, nullptr, 0) == NO_ERROR) {
      VIDEO_MODE_INFORMATION now{};
      zfuzz::check(request(m, IOCTL_VIDEO_QUERY_CURRENT_MODE, nullptr, 0, &now, sizeof now) == NO_ERROR,
                   "the current mode is answered");
      zfuzz::check(now.VisScreenWidth == wanted.VisScreenWidth && now.VisScreenHeight == wanted.VisScreenHeight,
                   "the mode set is the mode reported");
    }
  }
  zfuzz::check(m.kernel().bugChecks().empty(), "the kernel did not stop");
  return 0;
}
