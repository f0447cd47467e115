// The device key's settings, their attribute bits over mode-list rebuilds,
// the hardware-information values and the PCI latency timer.
#include <gtest/gtest.h>

#include "board/board.h"
#include "miniport/driver_attributes.h"
#include "miniport/registry_settings.h"
#include "miniport_machine.h"

namespace zelvac::test {
namespace {

using sim::Machine;

TEST(SettingsTable, EachSettingHasItsDefaultAndBits) {
  struct Row {
    const char16_t* name;
    ULONG def;
    ULONG bit;
  } rows[] = {
      {u"LogErrors", 0, 0},
      {u"LatencyTimer", 0, 0},
      {u"OEMId", 0, 0},
      {u"PciBusSpeed", 30, 0},
      {u"SwapSync", 1, ATTR_SWAP_SYNC},
      {u"DoGammaCorrection", 1, 0},
      {u"UserConfigurationMask", 141, 0},
      {u"PixelPerfect", 0, 0x10},
      {u"FastStrBlt", 0, 0x200},
      {u"ForceHwCursor", 0, 0x20},
      {u"Report16Support", 0, 0x80},
      {u"16BitEmulator", 0, 0x100},
      {u"Default32BitTexels", 0, 0x800000},
      {u"SoftimageSupport", 0, 0x1000000},
      {u"ChosenOpenGLApplication", 1088, 0},
      {u"ProDesignerSupport", 0, 0x2000000},
      {u"SplitScreenRendering", 0, 0x4000000},
      {u"StereoOpenGL", 0, 0x8000000},
      {u"StereoDefaultResolution", 0, 0x10000000},
      {u"3DExtensions.Disable", 0, 0x20000000},
      {u"SwapCopy", 0, 0x1000},
      {u"DualPlanes", 0, 0x2000},
      {u"DualPlanesOffscreen", 0, 0x4000},
  };
  // Pins the table's size by itself, so adding or dropping a descriptor fails here even while the
  // named rows still match.
  EXPECT_EQ(kSettingCount, 27u);
  for (const Row& r : rows) {
    // The lookup goes by name, so the rows check values without depending on the table's order;
    // the order has its own check below. The assertion ends the test before a missing name would
    // be dereferenced.
    const SettingDescriptor* s = FindSetting(r.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->defaultValue, r.def);
    EXPECT_EQ(s->attributeBit, r.bit);
  }
  // The read order: "LogErrors" first, "DualPlanesOffscreen" last.
  EXPECT_EQ(std::u16string(kSettings[0].name), u"LogErrors");
  EXPECT_EQ(std::u16string(kSettings[kSettingCount - 1].name), u"DualPlanesOffscreen");
}

// Keeps the low byte of each UTF-16 unit, which is exact for ASCII names such as the ones in the
// settings table. The machine's registry helpers take these narrow names. An empty string gives an
// empty result.
std::string Narrow(const char16_t* s) {
  std::string n;
  while (*s) n.push_back(static_cast<char>(*s++));
  return n;
}

// Each setting with an attribute bit, set to 1 and then to 0 over two
// rebuilds of the mode list: the kept bits stay, every other bit follows.
TEST(Settings, EachValueToItsAttributeBitOverTwoRebuilds) {
  for (size_t i = 0; i < kSettingCount; ++i) {
    const SettingDescriptor& s = kSettings[i];
    // A descriptor with bit 0, such as "LogErrors", has no flag that could follow its value.
    if (!s.attributeBit) continue;
    const std::string name = Narrow(s.name);
    SCOPED_TRACE(name);
    // A new machine for each setting, so a bit kept from one setting cannot show up in the checks
    // of the next.
    MiniportMachine mm;
    // The value must be in the registry before boot, because the first check looks at the flags
    // boot leaves behind, without a rebuild in between.
    mm.set(name, 1);
    mm.boot();
    ASSERT_EQ(mm.findStatus(), NO_ERROR);
    EXPECT_TRUE(mm.head(0).attributeFlags & s.attributeBit);
    mm.set(name, 0);
    // A bit in ATTR_KEEP_MASK survives the value going back to 0; a bit outside it must clear.
    const bool kept = (s.attributeBit & ATTR_KEEP_MASK) != 0;
    // The second pass starts from the flags the first one left, so it shows that a kept bit is not
    // lost late and a cleared bit does not come back.
    for (int rebuild = 1; rebuild <= 2; ++rebuild) {
      ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
      EXPECT_EQ((mm.head(0).attributeFlags & s.attributeBit) != 0, kept) << "rebuild " << rebuild;
    }
    // Set again, and absent afterwards: the same.
    mm.set(name, 1);
    ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
    EXPECT_TRUE(mm.head(0).attributeFlags & s.attributeBit);
    mm.unset(name);
    ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
    // An absent value counts as its default. SwapSync defaults to 1, so its bit is set again after
    // the removal; PixelPerfect defaults to 0, so its bit stays only if it is in the keep mask.
    const bool defaultSets = s.defaultValue != 0;
    EXPECT_EQ((mm.head(0).attributeFlags & s.attributeBit) != 0, kept || defaultSets);
  }
}

TEST(Settings, DefaultMachineFlags) {
  MiniportMachine mm;
  mm.boot();
  HeadExtension& h = mm.head(0);
  // SwapSync defaults to 1; 16 3D-RAM chips and mask 141 (0x8D) add the per-mode bits.
  EXPECT_EQ(h.attributeFlags, ATTR_SWAP_SYNC | ATTR_3DRAM_BOARD | ATTR_STENCIL | ATTR_ALPHA);
  // With no values set beforehand, these fields show the defaults: 141, 30, 1 and 1088 are the
  // numbers the settings table test expects of the descriptors.
  EXPECT_EQ(h.UserConfigurationMask, 141u);
  EXPECT_EQ(h.PciBusSpeed, 30u);
  EXPECT_EQ(h.DoGammaCorrection, 1u);
  EXPECT_EQ(h.boardInfo.chosenApplication, 1088u);
  EXPECT_EQ(h.boardInfo.osMajorVersion, 4u);
  EXPECT_EQ(h.OEMId, 0u);
  EXPECT_EQ(h.EnableDDC, 0u);
}

TEST(Settings, MonitorPairAndKeptValues) {
  struct Case {
    const char* what;
    bool oem, monitor;
    ULONG oemId, monitorIndex;
  } cases[] = {
      {"both present", true, true, 1, 5},
      {"OEMId without MonitorIndex", true, false, 0, 0},
      {"MonitorIndex without OEMId is not read", false, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MiniportMachine mm;
    // Presence is what the rows vary. In the second row OEMId is written as 1 and still expected
    // as 0, so the pair counts only when both values are there.
    if (c.oem) mm.set("OEMId", 1);
    if (c.monitor) mm.set("MonitorIndex", 5);
    mm.boot();
    EXPECT_EQ(mm.head(0).OEMId, c.oemId);
    EXPECT_EQ(mm.head(0).MonitorIndex, c.monitorIndex);
  }
  // "EnableDDC" and "MonitorIndex" keep their values when they disappear.
  MiniportMachine mm;
  // 0x101 is 257 as a whole number but 1 in its first byte, so the check below tells a one-byte
  // read from a four-byte one.
  mm.set("OEMId", 1).set("MonitorIndex", 3).set("EnableDDC", 0x101);
  mm.boot();
  EXPECT_EQ(mm.head(0).EnableDDC, 1u);  // the first byte of the value
  // OEMId itself stays in the registry. It still drops to 0 at the rebuild because its partner is
  // gone, while MonitorIndex keeps the 3 read at boot.
  mm.unset("MonitorIndex").unset("EnableDDC");
  mm.rebuildModes();
  EXPECT_EQ(mm.head(0).EnableDDC, 1u);
  EXPECT_EQ(mm.head(0).MonitorIndex, 3u);
  EXPECT_EQ(mm.head(0).OEMId, 0u);
  // ChosenOpenGLApplication is read afresh at each request.
  mm.set("ChosenOpenGLApplication", 7);
  ULONG out = 0;
  // No rebuild lies between the write of 7 and this request, so the answer cannot come from the
  // value read at boot.
  STATUS_BLOCK sb = mm.request(IOCTL_BOARD_QUERY_CHOSEN_APPLICATION, nullptr, 0, &out, 4);
  EXPECT_EQ(sb.Status, NO_ERROR);
  EXPECT_EQ(sb.Information, 4u);
  EXPECT_EQ(out, 7u);
  // With the value gone the answer returns to the default of 1088, not to the 7 last reported.
  mm.unset("ChosenOpenGLApplication");
  mm.request(IOCTL_BOARD_QUERY_CHOSEN_APPLICATION, nullptr, 0, &out, 4);
  EXPECT_EQ(out, 1088u);
}

TEST(Settings, HardwareInformationValues) {
  struct Case {
    const char* what;
    uint8_t boardId, straps;
    uint32_t textureMegs;
    ULONG chips, memorySize, num3dRam, variant, layout;
  } cases[] = {
      {"variant 4, 16 chips", 4, 1, 16, 16, 0x1400000, 16, 4, 0},
      {"variant 4, 24 chips, alternative layout", 4, 7, 32, 24, 0x1E00000, 24, 4, 0x20000000},
      {"variant 1, 12 chips", 0, 0, 8, 12, 0xF00000, 12, 1, 0},
      {"variant 2, 6 chips", 0xFF, 1, 4, 12, 0xF00000, 6, 2, 0},
      {"variant 3, no count", 0x33, 5, 0, 12, 0xF00000, 12, 3, 0},
  };
  // The memory sizes work out to 0x140000 bytes per chip of chipCount: 16 chips give 0x1400000, 24
  // give 0x1E00000 and 12 give 0xF00000. Variant 2 reports 6 in Num3DRamChips but has a chipCount
  // of 12, and its size follows the 12.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::HeadConfig head;
    head.id(c.boardId).strapBits(c.straps).textureMegs(c.textureMegs);
    MiniportMachine mm(Machine::Defaults().heads({head}));
    mm.boot();
    ASSERT_EQ(mm.findStatus(), NO_ERROR);
    EXPECT_EQ(mm.writtenString("HardwareInformation.ChipType"), "Vistrel M2");
    EXPECT_EQ(mm.written("HardwareInformation.ChipType").size(), 22u);  // with its NUL
    EXPECT_EQ(mm.writtenString("HardwareInformation.DacType"), "IBM 640");
    // Strings are stored as UTF-16 with their NUL: seven characters and the NUL make 8 * 2 = 16
    // bytes.
    EXPECT_EQ(mm.written("HardwareInformation.DacType").size(), 16u);
    EXPECT_EQ(mm.writtenString("HardwareInformation.AdapterString"), "Brevik Tarrant TK");
    EXPECT_EQ(mm.writtenNumber("HardwareInformation.MemorySize"), c.memorySize);
    EXPECT_EQ(mm.writtenNumber("Num3DRamChips"), c.num3dRam);
    EXPECT_EQ(mm.writtenNumber("TextureMemoryMegs"), c.textureMegs);
    HeadExtension& h = mm.head(0);
    EXPECT_EQ(h.boardInfo.chipCount, c.chips);
    EXPECT_EQ(h.boardInfo.boardVariant, c.variant);
    EXPECT_EQ(h.boardInfo.memoryLayout, c.layout);
    // The registry value is in megabytes while the head keeps bytes, so 16 becomes 0x1000000.
    EXPECT_EQ(h.textureMemorySize, c.textureMegs << 20);
    EXPECT_EQ(h.frameBufferMemorySize, c.memorySize);
  }
}

TEST(Settings, TextureMemoryOfASecondModel1200Head) {
  for (uint32_t megs : {0u, 4u, 8u, 16u, 32u}) {
    SCOPED_TRACE(megs);
    MiniportMachine mm(Machine::Defaults().heads({HeadAt(0, 12), HeadAt(0, 5, DEVICE_M1200_A).textureMegs(megs)}));
    mm.boot();
    // Stops here if the second head was not found, since the checks below index head 1.
    ASSERT_EQ(mm.ext()->header.headCount, 2u);
    EXPECT_EQ(mm.head(1).textureMemorySize, megs << 20);
    // The texture window keeps its 32 MB length whatever is fitted, even with 0 megabytes, so the
    // length says nothing about the memory behind it.
    EXPECT_EQ(mm.head(1).apertures[AP_ENTRY_TEXTURE].length, 32u << 20);
  }
}

TEST(Settings, LatencyTimerAtConfigurationByte0D) {
  struct Case {
    const char* what;
    bool present;
    uint32_t value;
    uint8_t expected;
  } cases[] = {
      {"absent", false, 0, 0x20},
      {"0 writes nothing", true, 0, 0x20},
      {"10 is raised to 64", true, 10, 64},
      {"64", true, 64, 64},
      {"100", true, 100, 100},
      {"300 is cut to 255", true, 300, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A model 2100 head (written through the ports) and a second head on
    // another bus (written through its own bus data).
    MiniportMachine mm(Machine::Defaults().heads({HeadAt(0, 12), HeadAt(2, 3, DEVICE_M1200_A)}).pciBuses(3));
    // The "absent" row leaves the registry untouched and expects the same 0x20 as a value of 0.
    // Other values are held between 64 and 255, the most the one-byte register can take.
    if (c.present) mm.set("LatencyTimer", c.value);
    mm.boot();
    ASSERT_EQ(mm.ext()->header.headCount, 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(mm.board().head(i).pci().byte(0x0D), c.expected) << "head " << i;
      // The cache-line size shares a configuration dword with the latency timer, so a write of the
      // whole dword has to carry this byte over unchanged.
      EXPECT_EQ(mm.board().head(i).pci().byte(0x0C), 8u) << "cache-line size kept";
    }
  }
}

}  // namespace
}  // namespace zelvac::test
