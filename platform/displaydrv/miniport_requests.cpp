// The display driver's requests to the video miniport, as EngDeviceIoControl
// makes them from kernel mode: a board setting is read by the miniport from
// its device key (IOCTL_BOARD_QUERY_REGISTRY_VALUE), and the threads' DMA
// buffers are the miniport's, mapped into the calling process
// (IOCTL_BOARD_MAP_BUFFER) and given back (IOCTL_BOARD_UNMAP_BUFFER).
#include "displaydrv/display_driver_impl.h"
#include "ntoskrnl/kernel_services.h"
#include "videoport/video_port_state.h"

namespace sim {

namespace {
constexpr ULONG IOCTL_BOARD_MAP_BUFFER = 0x2324C4;
constexpr ULONG IOCTL_BOARD_UNMAP_BUFFER = 0x2324C8;
constexpr ULONG IOCTL_BOARD_QUERY_REGISTRY_VALUE = 0x232518;

// Input of IOCTL_BOARD_MAP_BUFFER.
struct MapBufferInput {
  ULONG callerWord;
  ULONG owner;  // kept by the miniport's pool: the process id of the buffer's user
  ULONG size;
  ULONG poolReference;  // written by the miniport
};
static_assert(sizeof(MapBufferInput) == 16);
}  // namespace

// The port and the kernel are made first, so that they outlive the display
// driver, which gives its buffers back through them when it goes.
MiniportChannel::MiniportChannel(Machine& machine, DisplayLog& log) : machine_(machine), log_(log) {
  machine_.part<Kernel>();
  machine_.part<VideoPort>();
}

bool MiniportChannel::started() const { return machine_.part<VideoPort>().adapterStarted(); }

STATUS_BLOCK MiniportChannel::request(ULONG code, PVOID input, ULONG inputLength, PVOID output,
                                      ULONG outputLength) const {
  if (auto it = failures_.find(code); it != failures_.end() && it->second > 0 && --it->second == 0) {
    STATUS_BLOCK refused{};
    refused.Status = ERROR_INVALID_PARAMETER;
    return refused;
  }
  return machine_.part<VideoPort>().request(code, input, inputLength, output, outputLength);
}

bool MiniportChannel::map(uint32_t bytes, MiniportBufferRecord* record, void** process) {
  SimProcess* caller = machine_.part<Kernel>().currentProcess();
  MapBufferInput in{0, caller ? caller->id : 0, bytes, 0};
  MiniportBufferRecord out{};
  STATUS_BLOCK sb = request(IOCTL_BOARD_MAP_BUFFER, &in, sizeof(in), &out, sizeof(out));
  if (sb.Status != NO_ERROR || sb.Information != sizeof(out)) return false;
  // The record is trusted for what it names; a buffer without memory is none.
  if (out.address == nullptr || out.size == 0) {
    request(IOCTL_BOARD_UNMAP_BUFFER, &out, sizeof(out), nullptr, 0);
    return false;
  }
  *record = out;
  *process = caller;
  return true;
}

// A buffer goes back in the process it was mapped into: the miniport takes
// back only what that process was given.
bool MiniportChannel::unmap(const MiniportBufferRecord& record, void* process) {
  Kernel& kernel = machine_.part<Kernel>();
  SimProcess* before = kernel.currentProcess();
  auto* owner = static_cast<SimProcess*>(process);
  if (owner) kernel.setCurrentProcess(owner);
  MiniportBufferRecord rec = record;
  STATUS_BLOCK sb = request(IOCTL_BOARD_UNMAP_BUFFER, &rec, sizeof(rec), nullptr, 0);
  kernel.setCurrentProcess(before);
  if (sb.Status == NO_ERROR) return true;
  log_.errors.push_back(
      {NO_SUBMISSION, DisplayError::MiniportRefused, 0,
       "status " + std::to_string(sb.Status) + (record.poolFlag ? " (pool chunk)" : " (contiguous)")});
  return false;
}

std::optional<uint32_t> DisplayDriver::Impl::setting(const std::string& name) const {
  if (!miniport.started()) {
    // A machine built without the miniport: the driver's settings are read
    // where the miniport would read them, so that the display driver can be
    // exercised alone.
    auto v = machine.registry().value(config.deviceKey, name);
    if (!v || (v->type != REG_DWORD && v->type != REG_BINARY)) return std::nullopt;
    return v->asDword();
  }
  std::u16string wide(name.begin(), name.end());
  ULONG value = 0;
  STATUS_BLOCK sb = miniport.request(IOCTL_BOARD_QUERY_REGISTRY_VALUE, wide.data(),
                                     static_cast<ULONG>((wide.size() + 1) * sizeof(char16_t)), &value, sizeof(value));
  if (sb.Status != NO_ERROR || sb.Information != sizeof(value)) return std::nullopt;
  return value;
}

}  // namespace sim
