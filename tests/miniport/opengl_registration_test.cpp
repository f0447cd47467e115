// The OpenGL driver's name registered under the system's OpenGLDrivers key.
#include <gtest/gtest.h>

#include "miniport/registry_settings.h"
#include "miniport_machine.h"

namespace zelvac::test {
namespace {

using sim::Machine;

const char* kDriversKey = "\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers";

// Each character becomes its byte followed by a zero high byte, which is right for ASCII only.
// "ab" gives 61 00 62 00 00 00, so the nine-letter name takes 20 bytes.
std::vector<uint8_t> Utf16WithNul(const std::string& s) {
  std::vector<uint8_t> d;
  for (char c : s) {
    d.push_back(static_cast<uint8_t>(c));
    d.push_back(0);
  }
  d.push_back(0);
  d.push_back(0);
  return d;
}

TEST(OpenGLRegistration, SseCr0Cr4ChooseTheName) {
  // Both base values describe a system ready for SSE: CR0 bit 2 (EM) is clear and CR4 bit 9
  // (OSFXSR) is set. The loops set or clear just these two bits and leave the rest alone.
  constexpr uint32_t kCr0 = 0x8001003B, kCr4 = 0x00000290;
  for (int sse = 0; sse < 2; ++sse)
    for (int em = 0; em < 2; ++em)
      for (int osfxsr = 0; osfxsr < 2; ++osfxsr) {
        SCOPED_TRACE(testing::Message() << "sse " << sse << " CR0.EM " << em << " CR4.OSFXSR " << osfxsr);
        MiniportMachine mm(Machine::Defaults()
                               .sse(sse)
                               .cr0(em ? (kCr0 | 0x4) : (kCr0 & ~0x4u))
                               .cr4(osfxsr ? (kCr4 | 0x200) : (kCr4 & ~0x200u)));
        // The key must exist before the request, which otherwise ends with status 1 and writes
        // nothing.
        mm.registry().createKey(kDriversKey);
        mm.boot();
        STATUS_BLOCK sb = mm.request(IOCTL_BOARD_REGISTER_OPENGL_DRIVER);
        EXPECT_EQ(sb.Status, 0);
        // One of the eight combinations gives the SSE name; a single missing condition is enough
        // for the other.
        const std::string expected = (sse && !em && osfxsr) ? "zelvacxogl" : "razazevor";
        auto v = mm.registry().value(kDriversKey, "zelvac");
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->type, sim::REG_SZ);
        EXPECT_EQ(v->data, Utf16WithNul(expected));  // the terminating NUL included
      }
}

// Status 1 stands for the absent key and 2 for a write that failed, so a caller can tell them
// apart.
TEST(OpenGLRegistration, MissingKeyAndFailedWrite) {
  {
    MiniportMachine mm;
    mm.boot();
    EXPECT_EQ(mm.request(IOCTL_BOARD_REGISTER_OPENGL_DRIVER).Status, 1);
    EXPECT_FALSE(mm.registry().value(kDriversKey, "zelvac").has_value());
    EXPECT_EQ(mm.kernel().livePoolBlocks(), 0u);  // the converted name was given back
  }
  {
    MiniportMachine mm;
    mm.registry().createKey(kDriversKey);
    mm.boot();
    // The fault is armed after the boot, so no registry write made during start-up can use it up.
    mm.kernel().faults().failAfter(sim::KernelCall::RtlWriteRegistryValue, 1);
    EXPECT_EQ(mm.request(IOCTL_BOARD_REGISTER_OPENGL_DRIVER).Status, 2);
    EXPECT_FALSE(mm.registry().value(kDriversKey, "zelvac").has_value());
    // Every converted string was given back.
    EXPECT_EQ(mm.kernel().livePoolBlocks(), 0u);
  }
}

}  // namespace
}  // namespace zelvac::test
