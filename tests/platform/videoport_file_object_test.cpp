// The video port's file objects as a miniport meets them: each handle's
// requests carry its own file object in user mode, the display driver's carry
// none in kernel mode, and closing a handle tells the miniport's close
// routine which file object went, once.
#include <gtest/gtest.h>

#include <vector>

#include "kernel32/kernel32.h"
#include "machine/machine.h"
#include "ntoskrnl/ntddk.h"
#include "test_miniport.h"
#include "videoport/video_port_state.h"
#include "videoport/videoport.h"

namespace {

using sim::Machine;

constexpr ULONG CODE_REGISTER_CLOSE = 1;    // the miniport asks to hear of closes
constexpr ULONG CODE_UNREGISTER_CLOSE = 2;  // and stops
constexpr ULONG CODE_WHO = 3;               // answers nothing; the miniport notes the caller

// A miniport that notes every request's file object and mode, and every
// close it hears of.
struct FileObjectMiniport {
  struct Seen {
    PVOID fileObject;
    KPROCESSOR_MODE mode;
  };
  static inline std::vector<Seen> requests;
  static inline std::vector<PVOID> closed;
  static inline std::vector<PVOID> closedExtensions;
  static inline PVOID extension = nullptr;

  static VOID Closed(PVOID ext, PVOID fileObject) {
    closed.push_back(fileObject);
    closedExtensions.push_back(ext);
  }
  static VP_STATUS FindAdapter(PVOID ext, PVOID, PWSTR, PVIDEO_PORT_CONFIG_INFO, PUCHAR again) {
    *again = FALSE;
    extension = ext;
    return NO_ERROR;
  }
  static BOOLEAN Initialize(PVOID) { return TRUE; }
  static BOOLEAN StartIo(PVOID ext, PVIDEO_REQUEST_PACKET vrp) {
    requests.push_back({VideoPortGetRequestFileObject(vrp), ExGetPreviousMode()});
    if (vrp->IoControlCode == CODE_REGISTER_CLOSE) VideoPortSetFileObjectClosedRoutine(ext, Closed);
    if (vrp->IoControlCode == CODE_UNREGISTER_CLOSE) VideoPortSetFileObjectClosedRoutine(ext, nullptr);
    vrp->StatusBlock->Status = NO_ERROR;
    vrp->StatusBlock->Information = 0;
    return TRUE;
  }
  static ULONG DriverEntry(PVOID driverObject, PVOID registryPath) {
    return zt::RegisterTestMiniport(driverObject, registryPath, FindAdapter, Initialize, StartIo, 16);
  }
};

struct FileObjects : ::testing::Test {
  Machine m{Machine::Defaults()};
  sim::VideoPort& port = m.part<sim::VideoPort>();
  void SetUp() override {
    FileObjectMiniport::requests.clear();
    FileObjectMiniport::closed.clear();
    FileObjectMiniport::closedExtensions.clear();
    ASSERT_EQ(port.loadDriver(FileObjectMiniport::DriverEntry), 0u);
  }
  static HANDLE Open() {
    return CreateFileA("\\\\.\\Display1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  // The file object and mode the miniport saw for one request on the handle.
  static FileObjectMiniport::Seen Ask(HANDLE h, ULONG code = CODE_WHO) {
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(h, code, nullptr, 0, nullptr, 0, &returned, nullptr));
    return FileObjectMiniport::requests.back();
  }
};

TEST_F(FileObjects, EachHandleHasItsOwnAndTheKernelCallerNone) {
  HANDLE a = Open(), b = Open();
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  const auto seenA = Ask(a), seenB = Ask(b);
  EXPECT_NE(seenA.fileObject, nullptr);
  EXPECT_NE(seenB.fileObject, nullptr);
  EXPECT_NE(seenA.fileObject, seenB.fileObject);
  EXPECT_EQ(Ask(a).fileObject, seenA.fileObject) << "the same handle, the same file object";
  EXPECT_EQ(seenA.mode, UserMode);

  port.request(CODE_WHO, nullptr, 0, nullptr, 0);
  EXPECT_EQ(FileObjectMiniport::requests.back().fileObject, nullptr);
  EXPECT_EQ(FileObjectMiniport::requests.back().mode, KernelMode);
  EXPECT_EQ(Ask(b).mode, UserMode) << "the kernel caller's mode does not stay behind";
  port.request(CODE_WHO, nullptr, 0, nullptr, 0);
  EXPECT_EQ(FileObjectMiniport::requests.back().mode, KernelMode) << "nor the user caller's";
  CloseHandle(a);
  CloseHandle(b);
}

TEST_F(FileObjects, ClosingAHandleTellsTheMiniportWhichFileObjectWentOnce) {
  HANDLE a = Open(), b = Open(), c = Open();
  const PVOID fileA = Ask(a, CODE_REGISTER_CLOSE).fileObject;
  const PVOID fileB = Ask(b).fileObject;
  Ask(c);

  EXPECT_TRUE(CloseHandle(b));
  ASSERT_EQ(FileObjectMiniport::closed, std::vector<PVOID>{fileB});
  EXPECT_EQ(FileObjectMiniport::closedExtensions, std::vector<PVOID>{FileObjectMiniport::extension})
      << "the routine gets the adapter's extension";
  EXPECT_FALSE(CloseHandle(b)) << "a handle closes once";
  EXPECT_EQ(FileObjectMiniport::closed.size(), 1u);

  // A new handle never gets a closed one's file object.
  HANDLE d = Open();
  const PVOID fileD = Ask(d).fileObject;
  EXPECT_NE(fileD, fileB);

  // Without a routine nothing is told; with it again, the next close is.
  Ask(a, CODE_UNREGISTER_CLOSE);
  EXPECT_TRUE(CloseHandle(c));
  EXPECT_EQ(FileObjectMiniport::closed.size(), 1u);
  Ask(a, CODE_REGISTER_CLOSE);
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(d));
  EXPECT_EQ(FileObjectMiniport::closed, (std::vector<PVOID>{fileB, fileA, fileD}));
  EXPECT_EQ(port.fileObjectsClosed(), 3u);
}

}  // namespace
