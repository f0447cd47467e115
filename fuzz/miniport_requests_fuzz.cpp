// The miniport's requests as an attacker or a broken caller sends them: any
// code (every one the miniport serves, or any other number), any input and
// output size, any input bytes, from user mode through a handle on the
// display device or from kernel mode as the display driver sends them. The
// buffers are exactly as long as the sizes given, so that a read or write past
// them is caught. Buffers and apertures an input was given are given back at
// its end; then nothing may stay mapped or allocated that was not before, and
// the kernel must not have stopped.
#include <array>

#include "fuzz_machine.h"

namespace {

using namespace zelvac;

constexpr ULONG kCodes[] = {
#define REQUEST(code, name, minIn, minOut, shortStatus, handler) code,
#include "miniport/requests.def"
#undef REQUEST
};
constexpr size_t kCodeCount = sizeof kCodes / sizeof kCodes[0];
constexpr int kRequestsMax = 8;
constexpr size_t kBufferMax = 4096;

struct Machine : zfuzz::FuzzMachine {
  Machine() : zfuzz::FuzzMachine(zfuzz::fastSyncMachine()) {
    device = CreateFileA("\\\\.\\Display1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    zfuzz::check(device != INVALID_HANDLE_VALUE, "the display device opens");
    mappings = kernel().userMappings().size();
    contiguous = kernel().liveContiguous().size();
    mdls = kernel().liveMdls();
    for (const auto& f : board().pci().functions()) {
      std::array<uint8_t, kConfigHeaderBytes> header;
      f->read(0, header.data(), kConfigHeaderBytes);
      configHeaders.push_back(header);
    }
  }
  // The diagnostic configuration writes let a caller move or switch off the
  // board's decoding (a zero BAR, memory decoding off); the board then answers
  // nothing and every later mode set runs each of its bounded polls to the
  // end, seconds an input. The inputs are independent, so each starts with
  // the configuration the machine booted with.
  void restoreConfiguration() {
    const auto& functions = board().pci().functions();
    for (size_t i = 0; i < functions.size() && i < configHeaders.size(); ++i)
      functions[i]->write(0, configHeaders[i].data(), kConfigHeaderBytes);
  }
  static constexpr uint32_t kConfigHeaderBytes = 64;
  std::vector<std::array<uint8_t, kConfigHeaderBytes>> configHeaders;
  HANDLE device = INVALID_HANDLE_VALUE;
  size_t mappings = 0, contiguous = 0, mdls = 0;
};

// Where the diagnostic requests that repeat their work keep the count. A
// count within the limit only runs the same accesses again (up to a million
// times, minutes of register traffic): it is taken modulo 17 so that an input
// stays within milliseconds; counts above the limit are kept, to be refused.
struct RepeatWord {
  ULONG code;
  size_t offset;
};
constexpr RepeatWord kRepeatWords[] = {
    {IOCTL_BOARD_DIAG_TIME_REGISTER_LIST, 0},
    {IOCTL_BOARD_DIAG_WRITE_BUS_DATA, offsetof(BusDataRecord, repeat)},
    {IOCTL_BOARD_DIAG_READ_BUS_DATA, offsetof(BusDataRecord, repeat)},
    {IOCTL_BOARD_DIAG_REPEAT_WRITE, offsetof(RepeatRecord, count)},
    {IOCTL_BOARD_DIAG_REPEAT_READ, offsetof(RepeatRecord, count)},
    {IOCTL_BOARD_DIAG_FILL, offsetof(RepeatRecord, count)},
    {IOCTL_BOARD_DIAG_REPEAT_WRITE_BYTE, offsetof(RepeatRecord, count)},
    {IOCTL_BOARD_DIAG_PIXEL_TEST, offsetof(PixelRecord, repeat)},
};
constexpr ULONG kRepeatsKept = 17;

void boundRepeat(ULONG code, std::vector<uint8_t>& in) {
  for (const RepeatWord& r : kRepeatWords) {
    if (r.code != code || in.size() < r.offset + sizeof(ULONG)) continue;
    ULONG count;
    std::memcpy(&count, &in[r.offset], sizeof count);
    if (count <= DIAG_REPEAT_LIMIT) count %= kRepeatsKept;
    std::memcpy(&in[r.offset], &count, sizeof count);
  }
}

struct Sent {
  bool user;
  ULONG code;
  std::vector<uint8_t> in, out;
};

// Carries one request on the path the input chose; the output as the caller got it.
bool carry(Machine& m, bool user, ULONG code, std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  void* inPtr = in.empty() ? nullptr : in.data();
  void* outPtr = out.empty() ? nullptr : out.data();
  if (user) {
    DWORD returned = 0;
    return DeviceIoControl(m.device, code, inPtr, static_cast<DWORD>(in.size()), outPtr, static_cast<DWORD>(out.size()),
                           &returned, nullptr) != FALSE;
  }
  return m.port().request(code, inPtr, static_cast<ULONG>(in.size()), outPtr, static_cast<ULONG>(out.size())).Status ==
         NO_ERROR;
}

// Gives back what a successful map request handed out, on the path it came by.
void giveBack(Machine& m, const Sent& s) {
  std::vector<uint8_t> none;
  if (s.code == IOCTL_BOARD_MAP_BUFFER && s.out.size() >= sizeof(UserBufferRecord)) {
    std::vector<uint8_t> in(s.out.begin(), s.out.begin() + sizeof(UserBufferRecord));
    carry(m, s.user, IOCTL_BOARD_UNMAP_BUFFER, in, none);
  } else if (s.code == IOCTL_BOARD_DIAG_ALLOC_BUFFER && s.out.size() >= sizeof(UserBufferRecord)) {
    std::vector<uint8_t> in(s.out.begin(), s.out.begin() + sizeof(UserBufferRecord));
    carry(m, s.user, IOCTL_BOARD_DIAG_FREE_BUFFER, in, none);
  } else if (s.code == IOCTL_VIDEO_SHARE_VIDEO_MEMORY && s.in.size() >= sizeof(VideoShareMemory) &&
             s.out.size() >= sizeof(VideoShareMemoryInformation)) {
    VideoShareMemory share;
    VideoShareMemoryInformation info;
    std::memcpy(&share, s.in.data(), sizeof share);
    std::memcpy(&info, s.out.data(), sizeof info);
    share.requestedAddress = info.address;
    std::vector<uint8_t> in(sizeof share);
    std::memcpy(in.data(), &share, sizeof share);
    carry(m, s.user, IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY, in, none);
  } else if (s.code == IOCTL_BOARD_MAP_APERTURES && s.out.size() >= sizeof(ApertureMapRecord)) {
    std::vector<uint8_t> in(s.out.begin(), s.out.begin() + sizeof(ApertureMapRecord));
    std::vector<uint8_t> out(4);
    carry(m, s.user, IOCTL_BOARD_UNMAP_APERTURES, in, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Machine& m = zfuzz::machine<Machine>();
  m.forgetLogs();
  zfuzz::Input input(data, size);
  std::vector<Sent> handedOut;
  for (int k = 0; k < kRequestsMax && !input.empty(); ++k) {
    const uint8_t how = input.byte();
    const bool user = (how & 1) != 0;
    const uint8_t pick = input.byte();
    const ULONG code = pick < kCodeCount ? kCodes[pick] : (pick == 0xFF ? input.u32() : 0x230000u | (pick << 2));
    // The register mask test walks every pattern through every register:
    // seconds per request, and nothing of it depends on the input.
    if (code == IOCTL_BOARD_DIAG_REGISTER_MASK_TEST) continue;
    std::vector<uint8_t> in(input.u16() % kBufferMax);
    std::vector<uint8_t> out(input.u16() % kBufferMax);
    const std::vector<uint8_t> bytes = input.bytes(in.size());
    std::copy(bytes.begin(), bytes.end(), in.begin());
    boundRepeat(code, in);
    if (carry(m, user, code, in, out) &&
        (code == IOCTL_BOARD_MAP_BUFFER || code == IOCTL_BOARD_MAP_APERTURES || code == IOCTL_BOARD_DIAG_ALLOC_BUFFER ||
         code == IOCTL_VIDEO_SHARE_VIDEO_MEMORY))
      handedOut.push_back({user, code, in, out});
  }
  for (auto it = handedOut.rbegin(); it != handedOut.rend(); ++it) giveBack(m, *it);
  zfuzz::check(m.kernel().bugChecks().empty(), "the kernel did not stop");
  zfuzz::check(m.kernel().userMappings().size() == m.mappings, "nothing stays mapped into the process");
  zfuzz::check(m.kernel().liveContiguous().size() == m.contiguous, "no contiguous memory stays allocated");
  zfuzz::check(m.kernel().liveMdls() == m.mdls, "no memory descriptor stays allocated");
  m.restoreConfiguration();
  return 0;
}
