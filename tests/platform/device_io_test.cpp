// CreateFileA("\\.\DisplayN"), DeviceIoControl and CloseHandle of a device:
// the buffered transfer as a miniport and its user-mode caller see it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel32/device_io.h"
#include "kernel32/kernel32.h"
#include "machine/machine.h"
#include "ntoskrnl/kernel_services.h"
#include "ntoskrnl/ntddk.h"
#include "test_miniport.h"
#include "videoport/video_port_state.h"
#include "videoport/videoport.h"

namespace {

using sim::Machine;

// A miniport that shows what it was handed: request 1 answers the input
// reversed and claims the Information its first input word asks for;
// request 2 fails with 31 after writing; every request records the buffers.
struct EchoMiniport {
  // These are static because the port driver calls plain functions that get no object. They hold
  // what the latest request left, so a test must read them before it sends the next one.
  static inline PVOID lastInput = nullptr, lastOutput = nullptr;
  static inline ULONG lastInLength = 0, lastOutLength = 0;
  static inline KPROCESSOR_MODE lastMode = 0;
  static inline std::vector<uint8_t> seenInput;

  // Accepts the adapter without looking at the configuration. Clearing again tells the port driver
  // not to call back for a further adapter.
  static VP_STATUS FindAdapter(PVOID, PVOID, PWSTR, PVIDEO_PORT_CONFIG_INFO, PUCHAR again) {
    *again = FALSE;
    return NO_ERROR;
  }
  static BOOLEAN Initialize(PVOID) { return TRUE; }
  // Input and output may be the same memory, so the order matters: the pointers, the lengths, the
  // input copy and the claim are all taken before the first output byte is written.
  static BOOLEAN StartIo(PVOID, PVIDEO_REQUEST_PACKET vrp) {
    lastInput = vrp->InputBuffer;
    lastOutput = vrp->OutputBuffer;
    lastInLength = vrp->InputBufferLength;
    lastOutLength = vrp->OutputBufferLength;
    lastMode = ExGetPreviousMode();
    const auto* in = static_cast<const uint8_t*>(vrp->InputBuffer);
    seenInput.assign(in, in + vrp->InputBufferLength);
    ULONG claim = 0;
    // An input shorter than four bytes has no claim word, so Information is then zero.
    if (vrp->InputBufferLength >= 4) std::memcpy(&claim, in, 4);
    // Built from the saved copy, since the fill loop below may overwrite the input while it runs.
    std::vector<uint8_t> reversed(seenInput.rbegin(), seenInput.rend());
    // Fill the whole system buffer so that a copy of too much would show.
    const ULONG whole = std::max(vrp->InputBufferLength, vrp->OutputBufferLength);
    auto* out = static_cast<uint8_t*>(vrp->OutputBuffer);
    // With 4 bytes in and 16 out, bytes 0 to 3 are the reversed input and 4 to 15 are 0xEE. A null
    // output buffer skips the loop.
    for (ULONG i = 0; out && i < whole; ++i) out[i] = i < reversed.size() ? reversed[i] : 0xEE;
    vrp->StatusBlock->Status = vrp->IoControlCode == 1 ? NO_ERROR : 31;
    // The claim goes out uncut and for failed requests too, which leaves the limit to the output
    // length to the caller's side.
    vrp->StatusBlock->Information = claim;
    return TRUE;
  }
  static ULONG DriverEntry(PVOID driverObject, PVOID registryPath) {
    return zt::RegisterTestMiniport(driverObject, registryPath, FindAdapter, Initialize, StartIo, 16);
  }
};

struct DeviceIoTest : ::testing::Test {
  Machine m{Machine::Defaults()};
  // The driver has to be loaded before a test opens the display. A fatal failure here keeps the
  // test body from running.
  void SetUp() override { ASSERT_EQ(m.part<sim::VideoPort>().loadDriver(EchoMiniport::DriverEntry), 0u); }
  HANDLE Open(const char* name = "\\\\.\\Display1") {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
  }
};

TEST_F(DeviceIoTest, OnlyExistingDisplaysOpen) {
  struct Case {
    const char* name;
    bool opens;
  } cases[] = {{"\\\\.\\Display1", true}, {"\\\\.\\Display0", false},  {"\\\\.\\Display2", false},
               {"\\\\.\\Display", false}, {"\\\\.\\Display1x", false}, {"C:\\Display1", false}};
  for (const Case& c : cases) {
    HANDLE h = Open(c.name);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.name;
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    } else {
      EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << c.name;
    }
  }
  // Neither the refused names nor the one opened and closed may leave a device counted as open.
  EXPECT_EQ(m.part<sim::DeviceIo>().openDevices(), 0u);
}

TEST_F(DeviceIoTest, OneSystemBufferInUserModeAndExactlyInformationBytesBack) {
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  struct Case {
    const char* what;
    DWORD inLength, outLength, claim, copied;
  } cases[] = {
      {"input longer than output", 12, 8, 8, 8},
      {"output longer than input", 4, 16, 6, 6},
      {"claim above the output length is cut", 8, 4, 200, 4},
      {"no output", 8, 0, 8, 0},
      {"claim of nothing", 8, 8, 0, 0},
  };
  // The expected count is the smaller of claim and output length: a claim of 6 with room for 16
  // copies 6, a claim of 200 with room for 4 copies 4.
  for (const Case& c : cases) {
    std::vector<uint8_t> in(c.inLength);
    for (DWORD i = 0; i < c.inLength; ++i) in[i] = static_cast<uint8_t>(0x10 + i);
    // The claim replaces the first four pattern bytes, so StartIo reads it back as its
    // Information.
    if (c.inLength >= 4) std::memcpy(in.data(), &c.claim, 4);
    // The eight extra bytes of 0x55 lie past the stated length and show any write beyond it.
    std::vector<uint8_t> out(c.outLength + 8, 0x55);
    // A value that no row expects, so the rows that copy nothing still prove that the count was
    // written.
    DWORD returned = 1234;
    EXPECT_TRUE(DeviceIoControl(h, 1, in.data(), c.inLength, out.data(), c.outLength, &returned, nullptr)) << c.what;
    EXPECT_EQ(returned, c.copied) << c.what;
    EXPECT_EQ(EchoMiniport::lastMode, UserMode) << c.what;
    EXPECT_EQ(EchoMiniport::seenInput, in) << c.what;
    // Without an output length this compares the input pointer with itself, so that row asks
    // nothing of the output pointer.
    EXPECT_EQ(EchoMiniport::lastInput, EchoMiniport::lastOutLength ? EchoMiniport::lastOutput : EchoMiniport::lastInput)
        << c.what << ": one buffer for both";
    EXPECT_NE(EchoMiniport::lastInput, static_cast<void*>(in.data())) << c.what << ": never the caller's memory";
    for (DWORD i = 0; i < out.size(); ++i) {
      // In the row with 4 bytes in and 6 copied, bytes 0 to 3 are the reversed input, 4 and 5 are
      // the miniport's 0xEE, and the rest stays 0x55.
      const uint8_t want = i < c.copied ? (i < c.inLength ? in[c.inLength - 1 - i] : 0xEE) : 0x55;
      ASSERT_EQ(out[i], want) << c.what << " byte " << i;
    }
    auto log = m.part<sim::DeviceIo>().carried();
    // The shared buffer must hold the longer of the two lengths, which is also how far StartIo
    // fills it.
    EXPECT_EQ(log.back().systemBufferLength, std::max(c.inLength, c.outLength)) << c.what;
  }
  EXPECT_EQ(ExGetPreviousMode(), KernelMode) << "back to kernel mode after the request";
  EXPECT_TRUE(CloseHandle(h));
}

// The first input word claims 4 bytes and request code 2 makes StartIo report 31. The caller must
// see both: the status as last error and the claim as returned count.
TEST_F(DeviceIoTest, AFailedRequestStillCopiesItsInformationAndSetsTheError) {
  HANDLE h = Open();
  DWORD in[2] = {4, 0};
  uint8_t out[8] = {};
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(h, 2, in, sizeof(in), out, sizeof(out), &returned, nullptr));
  EXPECT_EQ(GetLastError(), 31u);
  EXPECT_EQ(returned, 4u);
  CloseHandle(h);
}

TEST_F(DeviceIoTest, HandlesAndInjectedFailures) {
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(reinterpret_cast<HANDLE>(0x1234), 1, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  auto& io = m.part<sim::DeviceIo>();
  // The injected failure hits just the next open; the one after it succeeds.
  sim::faults().failAfter(sim::DeviceIo::Op::Open, 1);
  EXPECT_EQ(Open(), INVALID_HANDLE_VALUE);
  HANDLE h = Open();
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  sim::faults().failAfter(sim::DeviceIo::Op::Control, 1);
  const size_t before = io.carried().size();
  EXPECT_FALSE(DeviceIoControl(h, 1, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(io.carried().size(), before) << "a failed call never reaches the miniport";
  // Null buffers are fine as long as both lengths are zero. The next call shows that a null input
  // with length 8 is refused.
  EXPECT_TRUE(DeviceIoControl(h, 1, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_FALSE(DeviceIoControl(h, 1, nullptr, 8, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(DeviceIoControl(h, 1, nullptr, 0, nullptr, 0, &returned, nullptr)) << "closed";
  EXPECT_EQ(io.openDevices(), 0u);
}

}  // namespace
