// The display tab on the default machine: the Information page in the
// display control panel and each page of the Configure sheet, written as
// SVG pictures into out/, each with a PNG beside it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cpltab/tab_module.h"
#include "demo_sections.h"
#include "desk/display_control_panel.h"
#include "desk/person.h"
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

void TabSection(sim::Machine& m) {
  // The tab sends its requests to the miniport: it must be running.
  auto& port = m.part<sim::VideoPort>();
  if (!port.extension()) port.loadDriver(DriverEntry);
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
  Written(info, "out/tab_information.svg");

  sim::QueueModalScript([](HWND configure) {
    sim::Person p(configure);
    for (int i = 0; i < p.pageCount(); ++i) {
      p.showPage(i);
      std::string title = p.pageTitle(i);
      for (char& c : title)
        if (c == ' ') c = '_';
      Written(p, "out/tab_configure_" + std::to_string(i + 1) + "_" + title + ".svg");
    }
    p.cancel();
  });
  info.click(zelvactab::IDC_CONFIGURE);
  sim::ClearModalScripts();
  desk.close();
  sim::DetachModuleResources(zelvactab::Module().resourceModule);
}

demo::RegisterSection tabSection(120, "Display tab: Information page and Configure sheet", TabSection);

}  // namespace
