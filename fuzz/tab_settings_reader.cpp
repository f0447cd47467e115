// The tab's reading of its settings, for the registry target: in a file of its
// own, as the tab's headers and the kernel's declare the registry types each.
#include "cpltab/settings_store.h"

namespace zfuzz {

void readTabSettings() {
  zelvactab::PanelSettings panel{};
  zelvactab::LoadSettings(panel);
  zelvactab::ReadOemId();
}

}  // namespace zfuzz
