// The display tab: the Information page in the display control panel and
// each page of the Configure sheet, written as SVG pictures into out/, each
// with a PNG beside it; on the main machine, then on a second one configured
// for OEM identifier 1, whose Configure sheet adds the Monitor Settings page.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cpltab/tab_module.h"
#include "demo_sections.h"
#include "desk/display_control_panel.h"
#include "desk/person.h"
#include "miniport/requests.h"
#include "miniport/zelvac.h"
#include "user32/dialog_window_manager.h"
#include "videoport/video_port_state.h"
#if ZELVA_PNG
#include "png/svg_png.h"
#endif

namespace {

// The page as SVG and, beside it, as PNG.
void Written(const sim::Person& p, const std::string& path) {
  if (p.writeSvg(path))
    std::printf("  %s\n", path.c_str());
  else
    std::printf("  %s: not written\n", path.c_str());
#if ZELVA_PNG
  const std::string png = path.substr(0, path.size() - 4) + ".png";
  std::printf("  %s%s\n", png.c_str(), sim::writeSvgAsPng(p.svg(), png) ? "" : ": not written");
#else
  std::printf("  no PNG beside it: this build has no PNG writer\n");
#endif
}

void DrawTab(const std::string& prefix) {
  std::filesystem::create_directories("out");

  static int tabModule;
  zelvactab::Module() = {};
  zelvactab::Module().resourceModule = reinterpret_cast<HINSTANCE>(&tabModule);
  sim::AttachModuleResources(zelvactab::Module().resourceModule, &ZelvaModuleResources);

  sim::DisplayControlPanel desk;
  HRESULT hr = desk.addExtension(zelvactab::CLSID_ZelvaTab, DllGetClassObject, DllCanUnloadNow);
  std::printf("  AddPages: 0x%08X, %d page(s) added\n", static_cast<unsigned>(hr), desk.extensionPages());
  HWND sheet = desk.open(sim::DESK_OWN_PAGES);
  if (!sheet) {
    std::printf("  the control panel did not open\n");
    return;
  }
  sim::Person info(sheet);
  Written(info, "out/" + prefix + "information.svg");

  sim::QueueModalScript([prefix](HWND configure) {
    sim::Person p(configure);
    for (int i = 0; i < p.pageCount(); ++i) {
      p.showPage(i);
      std::string title = p.pageTitle(i);
      for (char& c : title)
        if (c == ' ') c = '_';
      Written(p, "out/" + prefix + "configure_" + std::to_string(i + 1) + "_" + title + ".svg");
    }
    p.cancel();
  });
  info.click(zelvactab::IDC_CONFIGURE);
  sim::ClearModalScripts();
  desk.close();
  sim::DetachModuleResources(zelvactab::Module().resourceModule);
}

void TabSection(sim::Machine& m) {
  // The tab sends its requests to the miniport: it must be running.
  auto& port = m.part<sim::VideoPort>();
  if (!port.extension()) port.loadDriver(DriverEntry);
  DrawTab("tab_");
}

// The display driver's start on the second machine: the OpenGL driver
// registered and the mode the desktop runs in set.
void StartDisplay(sim::Machine& m) {
  using namespace zelvac;
  auto& port = m.part<sim::VideoPort>();
  port.request(IOCTL_BOARD_REGISTER_OPENGL_DRIVER, nullptr, 0, nullptr, 0);
  ULONG counts[2] = {};
  port.request(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, counts, sizeof(counts));
  std::vector<VIDEO_MODE_INFORMATION> modes(counts[0]);
  if (modes.empty() || port.request(IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, modes.data(),
                                    static_cast<ULONG>(modes.size() * sizeof(VIDEO_MODE_INFORMATION)))
                               .Status != NO_ERROR)
    return;
  ULONG index = modes[0].ModeIndex;
  for (const auto& r : modes)
    if (static_cast<int32_t>(r.VisScreenWidth) == m.config().screen.width &&
        static_cast<int32_t>(r.VisScreenHeight) == m.config().screen.height &&
        static_cast<int32_t>(r.BitsPerPlane) == m.config().screen.colorBits &&
        r.Frequency == m.config().displaySettings.frequency)
      index = r.ModeIndex;
  STATUS_BLOCK sb = port.request(IOCTL_VIDEO_SET_CURRENT_MODE, &index, sizeof(index), nullptr, 0);
  std::printf("  OEMId 1: miniport started, mode %lu set, status %ld\n", static_cast<unsigned long>(index),
              static_cast<long>(sb.Status));
}

void OemTabSection() {
  sim::Machine m{demo::InstalledMachine()};
  demo::InstallRegistry(m);
  auto& port = m.part<sim::VideoPort>();
  m.registry().setDword(port.deviceKey(), "OEMId", 1);
  port.loadDriver(DriverEntry);
  StartDisplay(m);
  DrawTab("tab_oem1_");
}

demo::RegisterSection tabSection(120, "Display tab: Information page and Configure sheet", TabSection);
demo::RegisterSeparateSection oemTabSection(130, "Display tab for OEM identifier 1: the Monitor Settings page too",
                                            OemTabSection);

}  // namespace
