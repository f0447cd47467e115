// What crosses to the display driver: every sent escape against the
// sub-function table, the value names of escape 145, and the settings.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "driver_fixture.h"
#include "oglnt/escape.h"
#include "oglnt/escape_records.h"
#include "oglnt/settings.h"
#include "oglnt/zira/global_read_only_state.h"

namespace oglt {
namespace {

// The device-context kind the display driver sees for a row's kind.
sim::DcKind expectedDcKind(EscapeDc kind) {
  switch (kind) {
    case EscapeDc::Caller:
    case EscapeDc::Current: return sim::DcKind::Window;
    case EscapeDc::Screen: return sim::DcKind::Screen;
    default: return sim::DcKind::Display;
  }
}

// Every escape in the log is one of the table's, sent as its row says.
void checkAgainstTable(const sim::DisplayLog& log) {
  for (size_t i = 0; i < log.escapes.size(); ++i) {
    const sim::EscapeLogEntry& e = log.escapes[i];
    SCOPED_TRACE("escape " + std::to_string(i));
    if (e.escape == QUERY_REGISTRY_ULONG) {
      EXPECT_EQ(e.dcKind, sim::DcKind::Screen);
      EXPECT_EQ(e.outSize, 4);
      EXPECT_EQ(e.inSize % 2, 0);
      continue;
    }
    ASSERT_EQ(e.escape, OPENGL_CMD);
    const SubFunctionInfo* row = findSubFunction(e.subFunction);
    ASSERT_NE(row, nullptr) << e.subFunction;
    SCOPED_TRACE(row->name);
    EXPECT_EQ(e.flags, row->flags);
    EXPECT_EQ(e.inSize, row->inBytes);
    if (row->outBytes != OGLESC_SIZE_VARIABLE) {
      EXPECT_EQ(e.outSize, row->outBytes);
    }
    if (row->dc == EscapeDc::CurrentOrOwn) {
      EXPECT_TRUE(e.dcKind == sim::DcKind::Window || e.dcKind == sim::DcKind::Display);
    } else {
      EXPECT_EQ(e.dcKind, expectedDcKind(row->dc));
    }
#if defined(__i386__)
    EXPECT_EQ(e.inSize, row->inSize);
    EXPECT_EQ(e.outSize, row->outSize);
#endif
  }
}

TEST(EscapeProtocol, EverySentEscapeMatchesTheTable) {
  DriverMachine m(0x3, 0);
  ASSERT_NE(m.load(), nullptr);
  ASSERT_TRUE(eventually(DriverMachine::slaveIdle));
  onNewThread([] {});
  ConfigureEnvironment();
  ReadDebugRegistry();
  m.unload();
  ASSERT_TRUE(eventually([&] { return m.k32().liveThreads() == 0; }));
  const sim::DisplayLog& log = m.display().log();
  checkAgainstTable(log);
  // What this machine's life sent: 23 for each set-up, 32 for each tear-down, 145 for the settings.
  size_t sent23 = 0, sent32 = 0, sent145 = 0;
  for (const auto& e : log.escapes) {
    sent23 += e.escape == OPENGL_CMD && e.subFunction == OGLESC_GET_DMA_BUFFERS;
    sent32 += e.escape == OPENGL_CMD && e.subFunction == OGLESC_THREAD_END;
    sent145 += e.escape == QUERY_REGISTRY_ULONG;
  }
  // Application thread, the slave's transient set-up, the slave's join, the second thread.
  EXPECT_EQ(sent23, 4u);
  EXPECT_EQ(sent32, 4u);
  EXPECT_EQ(sent145, 3u + 5u + 3u);  // three storage set-ups, then the support and debug values
  EXPECT_TRUE(log.errors.empty());
}

TEST(EscapeProtocol, ThreadEndCarriesTheReleaseHandle) {
  DriverMachine m(0x1, std::nullopt);
  ASSERT_NE(m.load(), nullptr);
  EXPECT_NE(DriverMachine::storage()->dmaDescriptors[0].releaseHandle, 0u);
  m.unload();
  EXPECT_EQ(m.display().log().errorCount(sim::DisplayError::UnknownReleaseHandle), 0u);
  EXPECT_EQ(m.display().dmaPairCount(), 0u);
}

TEST(EscapeProtocol, TemporaryDeviceContextWithoutThreadRecord) {
  DriverMachine m(0x1, std::nullopt);
  ASSERT_EQ(DriverMachine::record(), nullptr);
  DeleteContextEscape request{};
  const size_t dcs = m.windows().liveDcCount();
  oglSendSubFunction(OGLESC_DELETE_CONTEXT, nullptr, request);
  EXPECT_EQ(m.windows().liveDcCount(), dcs);  // deleted right after
  ASSERT_EQ(m.display().log().escapes.size(), 1u);
  EXPECT_EQ(m.display().log().escapes[0].dcKind, sim::DcKind::Display);
  EXPECT_EQ(m.display().log().escapes[0].inSize, static_cast<int>(sizeof(DeleteContextEscape)));
}

TEST(EscapeProtocol, WindowInfoGoesOnTheOwnDeviceContextWhenThereIsNoCurrentOne) {
  DriverMachine m(0x1, std::nullopt);
  ASSERT_NE(m.load(), nullptr);
  EXPECT_EQ(oglEscapeDeviceContext(EscapeDc::CurrentOrOwn, nullptr), DriverMachine::record()->ownDc);
  HWND window = m.windows().createWindow(0, 0, 64, 64);
  HDC dc = GetDC(window);
  DriverMachine::record()->currentDc = dc;
  EXPECT_EQ(oglEscapeDeviceContext(EscapeDc::CurrentOrOwn, nullptr), dc);
  DriverMachine::record()->currentDc = nullptr;
  ReleaseDC(window, dc);
  m.unload();
}

// ---------------------------------------------------------------------------
// Escape 145.

// The configuration values by name, each with the word it is kept in and the
// value it starts with, in the order they are asked for: the support values
// at a creation, then the debug values, then the thread set-up's value.
struct ExpectedSetting {
  const char* name;
  ULONG* word;
  ULONG start;
};
const ExpectedSetting kExpectedSettings[] = {
    {"UnigraphicsSupport", &bUnigraphicsSupport, 0},
    {"3DStudioMaxSupport", &b3DStudioMaxSupport, 0},
    {"SwapCopy", &bSwapCopy, 0},
    {"DualPlanes", &bDualPlanes, 0},
    {"OPCSupport", &globalReadOnlyState.opcSupport, 0},
    {"OpenGL.DebugLevel", &norvDebugLevel, 0},
    {"OpenGL.DebugMask", &norvDebugMask, 0},
    {"OpenGL.DebugOptions", &norvDebugOptions, 2},
    {"DbgForceSingleThread", &bForceSingleThread, 1},
};

TEST(Settings, ValueNameGoesOutAsTwoBytesPerCharacterPlusTwo) {
  DriverMachine m(0x1, std::nullopt);
  ConfigureEnvironment();
  ReadDebugRegistry();
  ReadSettingGroup(SettingGroup::ThreadSetup);
  const auto& escapes = m.display().log().escapes;
  ASSERT_EQ(escapes.size(), std::size(kExpectedSettings));
  for (size_t at = 0; at < std::size(kExpectedSettings); ++at) {
    const char* name = kExpectedSettings[at].name;
    EXPECT_EQ(escapes[at].escape, QUERY_REGISTRY_ULONG) << name;
    EXPECT_EQ(escapes[at].inSize, static_cast<int>(2 * std::strlen(name) + 2)) << name;
  }
  // The screen device context is given back every time.
  EXPECT_EQ(m.windows().liveDcCount(), 0u);
}

TEST(Settings, StartValuesAreTheDefaults) {
  ResetSettingsToStart();
  for (const ExpectedSetting& s : kExpectedSettings) EXPECT_EQ(*s.word, s.start) << s.name;
}

// Each value name lands in its own word: every value is given a number of its
// own in the board's device key and read.
TEST(Settings, EveryValueNameFillsItsOwnWord) {
  DriverMachine m(0x1, std::nullopt);
  const std::string key = m.machine.config().displayDriver.deviceKey;
  ULONG value = 100;
  for (const ExpectedSetting& s : kExpectedSettings) m.machine.registry().setDword(key, s.name, value++);
  ConfigureEnvironment();
  ReadDebugRegistry();
  ReadSettingGroup(SettingGroup::ThreadSetup);
  value = 100;
  for (const ExpectedSetting& s : kExpectedSettings) EXPECT_EQ(*s.word, value++) << s.name;
  ResetSettingsToStart();
}

TEST(Settings, SupportValuesAreResetAndDebugValuesKept) {
  DriverMachine m(0x1, std::nullopt);
  const std::string key = m.machine.config().displayDriver.deviceKey;
  ResetSettingsToStart();
  m.machine.registry().setDword(key, "3DStudioMaxSupport", 1);
  m.machine.registry().setDword(key, "SwapCopy", 1);
  m.machine.registry().setDword(key, "OPCSupport", 7);
  m.machine.registry().setDword(key, "OpenGL.DebugLevel", 4);
  ConfigureEnvironment();
  ReadDebugRegistry();
  EXPECT_EQ(b3DStudioMaxSupport, 1u);
  EXPECT_EQ(bSwapCopy, 1u);
  EXPECT_EQ(bDualPlanes, 0u);
  EXPECT_EQ(globalReadOnlyState.opcSupport, 7u);
  EXPECT_EQ(norvDebugLevel, 4u);
  EXPECT_EQ(norvDebugOptions, 2u);  // absent: kept
  // The next creation finds them absent: support words go back to 0, debug words stay.
  m.machine.registry().deleteValue(key, "3DStudioMaxSupport");
  m.machine.registry().deleteValue(key, "SwapCopy");
  m.machine.registry().deleteValue(key, "OPCSupport");
  m.machine.registry().deleteValue(key, "OpenGL.DebugLevel");
  ConfigureEnvironment();
  ReadDebugRegistry();
  EXPECT_EQ(b3DStudioMaxSupport, 0u);
  EXPECT_EQ(bSwapCopy, 0u);
  EXPECT_EQ(globalReadOnlyState.opcSupport, 0u);
  EXPECT_EQ(norvDebugLevel, 4u);
}

TEST(Settings, QueryAnswers) {
  DriverMachine m(0x1, std::nullopt);
  const std::string key = m.machine.config().displayDriver.deviceKey;
  m.machine.registry().setDword(key, "DualPlanes", 0x1234);
  const WCHAR name[] = {'D', 'u', 'a', 'l', 'P', 'l', 'a', 'n', 'e', 's', 0};
  ULONG value = 99;
  EXPECT_TRUE(bQueryRegistryValueUlong1(name, &value));
  EXPECT_EQ(value, 0x1234u);
  // Refused (0) and failed (-1) answers both leave the value absent: only a
  // positive result means the display driver wrote it.
  for (int failure : {0, -1}) {
    m.display().failEscape(QUERY_REGISTRY_ULONG, 1, failure);
    value = 99;
    EXPECT_FALSE(bQueryRegistryValueUlong1(name, &value)) << failure;
    EXPECT_EQ(value, 0u) << failure;
  }
  // A failed query keeps the default of a setting.
  ResetSettingsToStart();
  m.machine.registry().setDword(key, "DbgForceSingleThread", 0);
  m.display().failEscape(QUERY_REGISTRY_ULONG, 1, -1);
  ReadSettingGroup(SettingGroup::ThreadSetup);
  EXPECT_EQ(bForceSingleThread, 1u);
  EXPECT_EQ(m.windows().liveDcCount(), 0u);
}

}  // namespace
}  // namespace oglt
