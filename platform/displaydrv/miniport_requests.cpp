// The display driver's requests to the video miniport, as EngDeviceIoControl
// makes them from kernel mode: a board setting is read by the miniport from
// its device key (IOCTL_BOARD_QUERY_REGISTRY_VALUE).
#include "displaydrv/display_driver_impl.h"
#include "videoport/video_port_state.h"

namespace sim {

namespace {
constexpr ULONG IOCTL_BOARD_QUERY_REGISTRY_VALUE = 0x232518;
}  // namespace

std::optional<uint32_t> DisplayDriver::Impl::setting(const std::string& name) const {
  VideoPort& port = machine.part<VideoPort>();
  if (!port.adapterStarted()) {
    // A machine built without the miniport: the driver's settings are read
    // where the miniport would read them, so that the display driver can be
    // exercised alone.
    auto v = machine.registry().value(config.deviceKey, name);
    if (!v || (v->type != REG_DWORD && v->type != REG_BINARY)) return std::nullopt;
    return v->asDword();
  }
  std::u16string wide(name.begin(), name.end());
  ULONG value = 0;
  STATUS_BLOCK sb = port.request(IOCTL_BOARD_QUERY_REGISTRY_VALUE, wide.data(),
                                 static_cast<ULONG>((wide.size() + 1) * sizeof(char16_t)), &value, sizeof(value));
  if (sb.Status != NO_ERROR || sb.Information != sizeof(value)) return std::nullopt;
  return value;
}

}  // namespace sim
