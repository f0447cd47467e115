// The tab loaded as the control panel loads it: by name, its entry point
// choosing the resource module, its resources found through its export.
#include <gtest/gtest.h>

#include "cpltab/tab_module.h"
#include "desk/display_control_panel.h"
#include "desk/person.h"
#include "kernel32/kernel32.h"
#include "machine/machine.h"

namespace {

using namespace zelvactab;

const StringResource kGermanStrings[] = {{IDS_CAPTION, "Tarrant TK (Deutsch)"}};
const ResourceModule kGerman = {"CWLangGE.dll", kGermanStrings, 1, nullptr, 0, nullptr, 0, nullptr, 0};

// Runs once with a language that has no library installed and once with German, so that both
// outcomes of the entry point's choice are seen.
TEST(LoadedTab, EntryPointPicksTheResourcesAndTheControlPanelLoadsItByName) {
  for (uint32_t lcid : {0x0409u, 0x0407u}) {
    sim::Machine m{sim::Machine::Defaults().systemLocale(lcid).module("zelvactab", ZELVACTAB_PATH, "DllMain")};
    // Installed before LoadLibrary, because the entry point looks for it while the tab is being
    // loaded.
    sim::InstallResourceLibrary("CWLangGE.dll", &kGerman);
    // The module state outlives a round, so it is cleared to make sure the values below were set
    // by this load.
    Module() = {};
    HMODULE tab = LoadLibraryA("zelvactab.dll");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(Module().ownModule, tab);
    char caption[64] = {};
    LoadStringA(Module().resourceModule, IDS_CAPTION, caption, sizeof caption);
    EXPECT_STREQ(caption, lcid == 0x0407 ? "Tarrant TK (Deutsch)" : "Tarrant TK");
    // The tab serves as its own resource module unless a language library took that place;
    // ownModule stays the tab either way.
    EXPECT_EQ(Module().resourceModule == tab, lcid != 0x0407);
    {
      sim::DisplayControlPanel desk;
      EXPECT_EQ(desk.addExtension(CLSID_ZelvaTab, "zelvactab"), S_OK);
      EXPECT_EQ(desk.extensionPages(), 1);
      desk.close();
    }
    EXPECT_TRUE(FreeLibrary(tab));
  }
}

}  // namespace
