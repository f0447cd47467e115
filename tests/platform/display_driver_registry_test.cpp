// Escape 145: values answered from the device key, and its refusals.
#include <gtest/gtest.h>

#include <string>

#include "display_driver_fixture.h"

using sim::DisplayError;

namespace {

class DisplayRegistryTest : public zt::DisplayFixture {
 protected:
  // The base fixture is constructed before this initializer runs, so m is ready to be read here.
  std::string key = m.config().displayDriver.deviceKey;

  // Escape 145 as the OpenGL driver sends it: UTF-16 name with its NUL.
  int query(const std::string& name, uint32_t* value, int extraBytes = 0) {
    // Each char is widened on its own, which gives correct UTF-16 only for ASCII names like the
    // ones used here.
    std::vector<WCHAR> w(name.begin(), name.end());
    w.push_back(0);
    HDC screen = GetDC(nullptr);
    // The input size is in bytes and counts the NUL: "SwapCopy" is 9 WCHARs, so 18 bytes.
    int r = ExtEscape(screen, QUERY_REGISTRY_ULONG, static_cast<int>(w.size() * 2) + extraBytes,
                      reinterpret_cast<LPCSTR>(w.data()), 4, reinterpret_cast<LPSTR>(value));
    ReleaseDC(nullptr, screen);
    return r;
  }
};

TEST_F(DisplayRegistryTest, AnswersPresentValuesFromTheDeviceKey) {
  m.registry().setDword(key, "SwapCopy", 1);
  m.registry().setDword(key, "DbgForceSingleThread", 0);
  m.registry().setString(key, "NotANumber", "text");
  struct Case {
    const char* name;
    int result;
    uint32_t value;
  } cases[] = {
      {"SwapCopy", 1, 1},
      {"swapcopy", 1, 1},  // names compare without case
      {"DbgForceSingleThread", 1, 0},
      {"DualPlanes", 0, 0xDEAD},  // absent: the caller keeps its default
      {"NotANumber", 0, 0xDEAD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker shows whether the driver wrote anything: a stored 0 overwrites it, while an
    // absent or non-numeric value must leave it at 0xDEAD.
    uint32_t v = 0xDEAD;
    EXPECT_EQ(query(c.name, &v), c.result);
    EXPECT_EQ(v, c.value);
    const auto& e = driver.log().escapes.back();
    EXPECT_EQ(e.escape, QUERY_REGISTRY_ULONG);
    EXPECT_EQ(e.dcKind, sim::DcKind::Screen);
    EXPECT_EQ(e.inSize, queryRegistryInputSize(std::string(c.name).size()));
  }
  // A result of 0 for an absent name or a string value is an ordinary answer, so neither may be
  // logged as an error.
  EXPECT_TRUE(driver.log().errors.empty());
}

TEST_F(DisplayRegistryTest, RefusesANameThatIsNotOneTerminatedString) {
  m.registry().setDword(key, "SwapCopy", 1);
  uint32_t v = 0;
  // Two bytes past the NUL: the input does not end at the name's end.
  WCHAR name[] = {'S', 'w', 'a', 'p', 'C', 'o', 'p', 'y', 0, 'x'};
  HDC screen = GetDC(nullptr);
  // The whole array is 20 bytes, but the NUL at index 8 ends the name at byte 18.
  EXPECT_EQ(ExtEscape(screen, QUERY_REGISTRY_ULONG, sizeof name, reinterpret_cast<LPCSTR>(name), 4,
                      reinterpret_cast<LPSTR>(&v)),
            0);
  // 16 bytes cover just the eight letters and stop before the NUL.
  EXPECT_EQ(ExtEscape(screen, QUERY_REGISTRY_ULONG, 16, reinterpret_cast<LPCSTR>(name), 4, reinterpret_cast<LPSTR>(&v)),
            0);  // no NUL inside the input
  // An odd byte count cannot hold whole WCHARs.
  EXPECT_EQ(ExtEscape(screen, QUERY_REGISTRY_ULONG, 3, reinterpret_cast<LPCSTR>(name), 4, reinterpret_cast<LPSTR>(&v)),
            0);
  EXPECT_EQ(errors(DisplayError::BadRegistryName), 3u);
  // These 18 bytes are a well-formed name, so the refusal comes from the 2-byte output, too small
  // for the 4-byte value, and is counted under its own error.
  EXPECT_EQ(ExtEscape(screen, QUERY_REGISTRY_ULONG, 18, reinterpret_cast<LPCSTR>(name), 2, reinterpret_cast<LPSTR>(&v)),
            0);
  EXPECT_EQ(errors(DisplayError::BadOutputSize), 1u);
  ReleaseDC(nullptr, screen);
}

TEST_F(DisplayRegistryTest, QueryFailsOnRequest) {
  m.registry().setDword(key, "SwapCopy", 1);
  uint32_t v = 7;
  // The injected failure is used up by one query: the first returns -1, the second reads the
  // registry again.
  driver.failEscape(QUERY_REGISTRY_ULONG, 1, -1);
  EXPECT_EQ(query("SwapCopy", &v), -1);
  EXPECT_EQ(v, 7u);  // nothing written
  EXPECT_EQ(query("SwapCopy", &v), 1);
}

TEST_F(DisplayRegistryTest, OpenGLInfoNamesTheRegisteredDriver) {
  HDC screen = GetDC(nullptr);
  ULONG zero = 0;
  OpenGLDriverInfo info{};
  auto ask = [&] {
    return ExtEscape(screen, OPENGL_GETINFO, 4, reinterpret_cast<LPCSTR>(&zero), sizeof info,
                     reinterpret_cast<LPSTR>(&info));
  };
  ASSERT_EQ(ask(), 1);
  EXPECT_EQ(info.word0, 2u);
  // The string is built up to the first NUL, so driverName has to be terminated.
  std::u16string name(reinterpret_cast<const char16_t*>(info.driverName));
  EXPECT_EQ(name, u"zelvac");
  driver.failEscape(OPENGL_GETINFO, 1, 0);
  EXPECT_EQ(ask(), 0);
  EXPECT_EQ(ask(), 1);
  // The driver is registered and the input is unchanged; only the output size differs from the
  // accepted sizeof info.
  EXPECT_EQ(ExtEscape(screen, OPENGL_GETINFO, 4, reinterpret_cast<LPCSTR>(&zero), 100, reinterpret_cast<LPSTR>(&info)),
            0);
  ReleaseDC(nullptr, screen);
}

class NoOpenGLDriverTest : public zt::DisplayFixture {
 protected:
  NoOpenGLDriverTest() : DisplayFixture(withoutName()) {}
  // Static because it runs as an argument to the base constructor, before any member of the
  // fixture exists.
  static sim::MachineConfig withoutName() {
    auto c = sim::Machine::Defaults();
    c.displayDriver.openGLDriverName.clear();
    return c;
  }
};

TEST_F(NoOpenGLDriverTest, OpenGLInfoAnswersZero) {
  HDC screen = GetDC(nullptr);
  ULONG zero = 0;
  OpenGLDriverInfo info{};
  // The same request returns 1 when a driver name is configured, so the 0 here comes from the
  // cleared name.
  EXPECT_EQ(ExtEscape(screen, OPENGL_GETINFO, 4, reinterpret_cast<LPCSTR>(&zero), sizeof info,
                      reinterpret_cast<LPSTR>(&info)),
            0);
  ReleaseDC(nullptr, screen);
}

}  // namespace
