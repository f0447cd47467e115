// Escape 145 answered by the display driver through the miniport, and a
// setting written by request reaching it after a restart.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gdi32/gdi32.h"
#include "kernel32/kernel32.h"
#include "miniport_machine.h"
#include "oglnt/escape_records.h"
#include "setting_requests.h"
#include "user32/user32.h"

namespace zelvac::test {
namespace {

// Widens the name one char at a time, which suits ASCII names only, and passes the size in bytes
// with the terminating NUL counted: "SwapCopy" becomes 9 characters, 18 bytes. The tests expect 1
// for an answered query and 0 for an absent value.
int Escape145(const std::string& name, uint32_t* value) {
  std::vector<WCHAR> w(name.begin(), name.end());
  w.push_back(0);
  HDC screen = GetDC(nullptr);
  int r = ExtEscape(screen, QUERY_REGISTRY_ULONG, static_cast<int>(w.size() * 2), reinterpret_cast<LPCSTR>(w.data()), 4,
                    reinterpret_cast<LPSTR>(value));
  ReleaseDC(nullptr, screen);
  return r;
}

TEST(RegistryValueEscape, AnsweredThroughTheMiniportAndReachedByARequestAfterARestart) {
  MiniportMachine mm;
  ASSERT_EQ(mm.boot(), 0u);
  // A nonzero start value shows that an unanswered query leaves the caller's variable untouched.
  uint32_t value = 0xDEAD;
  EXPECT_EQ(Escape145("SwapCopy", &value), 0) << "absent: the caller keeps its default";
  EXPECT_EQ(value, 0xDEADu);

  // Counted after the boot, so that registry writes made while booting don't hide the single one
  // expected from the request.
  const size_t before = mm.port().registryWrites().size();
  WriteByRequest(u"SwapCopy", 1);
  EXPECT_EQ(mm.port().registryWrites().size(), before + 1);

  mm.port().unloadDriver();  // a restart: the driver starts again from its device key
  ASSERT_EQ(mm.boot(), 0u);
  ASSERT_EQ(mm.rebuildModes(), NO_ERROR);
  EXPECT_EQ(mm.head(0).SwapCopy, 1u) << "the setting is in the head's mode-list state";
  EXPECT_EQ(Escape145("SwapCopy", &value), 1);
  EXPECT_EQ(value, 1u);
}

TEST(RegistryValueEscape, AValueWrittenByRequestIsAnsweredAtOnce) {
  MiniportMachine mm;
  ASSERT_EQ(mm.boot(), 0u);
  WriteByRequest(u"Default32BitTexels", 1);
  // Starts at 0, so the 1 checked below can only come from the escape, here with no restart or
  // mode rebuild after the write.
  uint32_t value = 0;
  EXPECT_EQ(Escape145("Default32BitTexels", &value), 1);
  EXPECT_EQ(value, 1u);
  // Only the result is checked, as value still holds 1 from the query before.
  EXPECT_EQ(Escape145("NeverWritten", &value), 0);
}

}  // namespace
}  // namespace zelvac::test
