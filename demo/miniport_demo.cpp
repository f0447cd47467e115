// The miniport's boot on the default machine: the heads it finds, the
// monitor's EDID, the values it writes to its device key and the OpenGL
// driver it registers.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "demo_sections.h"
#include "miniport/adapter_extension.h"
#include "miniport/ddc.h"
#include "miniport/requests.h"
#include "miniport/zelvac.h"
#include "videoport/video_port_state.h"

namespace {

std::string Text(const std::vector<uint8_t>& d) {
  std::string s;
  for (size_t i = 0; i + 1 < d.size() && (d[i] || d[i + 1]); i += 2) s.push_back(static_cast<char>(d[i]));
  return s;
}

std::string EdidName(const UCHAR* e) {
  for (int i = 0; i < 4; ++i) {
    const UCHAR* d = e + 54 + 18 * i;
    if (d[0] == 0 && d[1] == 0 && d[3] == 0xFC) {
      std::string s;
      for (int k = 5; k < 18 && d[k] != 0x0A; ++k) s.push_back(static_cast<char>(d[k]));
      return s;
    }
  }
  return "(no name)";
}

std::string EdidManufacturer(const UCHAR* e) {
  const unsigned v = (e[8] << 8) | e[9];
  std::string s;
  for (int shift = 10; shift >= 0; shift -= 5) s.push_back(static_cast<char>('A' - 1 + ((v >> shift) & 0x1F)));
  return s;
}

void MiniportBoot(sim::Machine& m) {
  using namespace zelvac;
  auto& port = m.part<sim::VideoPort>();
  const std::string key = port.deviceKey();
  m.registry().setDword(key, "EnableDDC", 1);
  m.registry().createKey("\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers");
  const ULONG status = port.loadDriver(DriverEntry);
  std::printf("DriverEntry: %lu, find-adapter: %ld\n", static_cast<unsigned long>(status),
              port.findAdapterCalls().empty() ? -1L : static_cast<long>(port.findAdapterCalls().back().status));
  auto* ext = static_cast<AdapterExtension*>(port.extension());
  if (!ext || !port.adapterStarted()) return;
  std::printf("heads found: %lu\n", static_cast<unsigned long>(ext->header.headCount));
  for (ULONG i = 0; i < ext->header.headCount; ++i) {
    const HeadExtension& h = ext->heads[i];
    std::printf("  head %lu: device 0x%04lX revision %lu on bus %lu slot %lu, variant %lu, %lu 3D-RAM chips,"
                " %lu MB texture memory, pool %s, command buffer at 0x%08lX\n",
                static_cast<unsigned long>(i), static_cast<unsigned long>(h.deviceId),
                static_cast<unsigned long>(h.boardInfo.revisionId), static_cast<unsigned long>(h.busNumber),
                static_cast<unsigned long>(h.slot), static_cast<unsigned long>(h.boardInfo.boardVariant),
                static_cast<unsigned long>(h.boardInfo.chipCount),
                static_cast<unsigned long>(h.textureMemorySize >> 20), h.wcPool.ready ? "ready" : "none",
                static_cast<unsigned long>(h.commandBuffer.physicalAddress));
    if (h.edidPresent[0]) {
      std::printf("  EDID: %s \"%s\", version %u.%u, %u x %u cm; 1280x1024 up to %lu Hz, 1600x1200 up to %lu Hz\n",
                  EdidManufacturer(h.edidBlock[0]).c_str(), EdidName(h.edidBlock[0]).c_str(), h.edidBlock[0][18],
                  h.edidBlock[0][19], h.edidBlock[0][21], h.edidBlock[0][22],
                  static_cast<unsigned long>(EdidMaxRefresh(h, 0, EdidResolution(1280, 1024))),
                  static_cast<unsigned long>(EdidMaxRefresh(h, 0, EdidResolution(1600, 1200))));
    } else {
      std::printf("  EDID: none\n");
    }
    std::printf("  attribute flags 0x%08lX\n", static_cast<unsigned long>(h.attributeFlags));
  }
  std::printf("values written to the device key:\n");
  for (const std::string& name : m.registry().valueNames(key)) {
    if (name == "EnableDDC") continue;  // ours, not the miniport's
    auto v = m.registry().value(key, name);
    if (!v) continue;
    if (name.rfind("HardwareInformation.ChipType", 0) == 0 || name.rfind("HardwareInformation.DacType", 0) == 0 ||
        name.rfind("HardwareInformation.AdapterString", 0) == 0) {
      std::printf("  %-36s \"%s\"\n", name.c_str(), Text(v->data).c_str());
    } else {
      uint32_t n = 0;
      std::memcpy(&n, v->data.data(), v->data.size() < 4 ? v->data.size() : 4);
      std::printf("  %-36s %lu\n", name.c_str(), static_cast<unsigned long>(n));
    }
  }
  STATUS_BLOCK sb = port.request(IOCTL_BOARD_REGISTER_OPENGL_DRIVER, nullptr, 0, nullptr, 0);
  auto drv = m.registry().value("\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers",
                                "zelvac");
  std::printf("OpenGL driver registration: status %ld, OpenGLDrivers\\zelvac = \"%s\"\n",
              static_cast<long>(sb.Status), drv ? Text(drv->data).c_str() : "(none)");
}

demo::RegisterSection miniportSection(60, "Video miniport: boot", MiniportBoot);

}  // namespace
