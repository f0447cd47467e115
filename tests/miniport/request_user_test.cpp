// The requests as user-mode callers make them through DeviceIoControl:
// what each process is handed and may give back, registry values, palette,
// power, heads, shared views and the bounds of the diagnostic requests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel32/kernel32.h"
#include "miniport/driver_attributes.h"
#include "miniport/rgb640.h"
#include "miniport_machine.h"

namespace zelvac::test {
namespace {

// Boots the default machine and opens the display device as a program would. Call() goes through
// DeviceIoControl and so counts as user mode, while mm.request() sends the same code directly;
// tests that use both compare what the two kinds of caller get. The fixture is built anew for each
// test, so mappings and settings do not carry over.
struct UserRequests : ::testing::Test {
  MiniportMachine mm;
  HANDLE device = INVALID_HANDLE_VALUE;
  void SetUp() override {
    ASSERT_EQ(mm.boot(), 0u);
    // The open needs the booted machine, so it follows boot in SetUp; the assertion keeps the test
    // body from running on an invalid handle.
    device = CreateFileA("\\\\.\\Display1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
  }
  void TearDown() override { CloseHandle(device); }
  // Status (0 on success) and bytes returned.
  std::pair<DWORD, DWORD> Call(ULONG code, const void* in, DWORD inLength, void* out, DWORD outLength) {
    // Starts at 0, so a failed call that does not fill it in reports no bytes.
    DWORD returned = 0;
    // The cast is needed because DeviceIoControl takes a non-const input pointer. The null last
    // argument makes the call synchronous, so the byte count is final on return.
    BOOL ok = DeviceIoControl(device, code, const_cast<void*>(in), inLength, out, outLength, &returned, nullptr);
    // The error is fetched right after the call, before another API call could overwrite it, and
    // only on failure, since a success need not reset it.
    return {ok ? 0u : GetLastError(), returned};
  }
  // Creates a process without switching to it; tests call setCurrentProcess themselves and keep
  // the first one to go back to.
  sim::SimProcess* Process(const char* name) { return mm.kernel().createProcess(name); }
};

TEST_F(UserRequests, BuffersAreGivenBackOnlyByTheProcessThatGotThem) {
  MapBufferRequest ask{7, 1, 0x8000, 0};
  UserBufferRecord rec{};
  // A marker in the output buffer. It must be gone afterwards, replaced by the 7 from the
  // request's first word.
  rec.callerWord = 0x5A5A;
  auto [st, n] = Call(IOCTL_BOARD_MAP_BUFFER, &ask, sizeof(ask), &rec, sizeof(rec));
  ASSERT_EQ(st, 0u);
  EXPECT_EQ(n, sizeof(UserBufferRecord));
  EXPECT_EQ(rec.callerWord, 7u) << "one system buffer: the caller's word is the input's";
  EXPECT_EQ(rec.memoryDescriptor, nullptr) << "no kernel address reaches user mode";
  EXPECT_NE(rec.address, nullptr);
  EXPECT_EQ(mm.head(0).mappedBufferCount, 1u);

  sim::SimProcess* first = mm.kernel().currentProcess();
  // The record is unchanged and only the current process differs, so this refusal shows that the
  // owner is checked and not just the contents.
  mm.kernel().setCurrentProcess(Process("other.exe"));
  EXPECT_EQ(Call(IOCTL_BOARD_UNMAP_BUFFER, &rec, sizeof(rec), nullptr, 0).first, ERROR_INVALID_PARAMETER);
  mm.kernel().setCurrentProcess(first);
  UserBufferRecord forged = rec;
  // The record was handed out with a null descriptor, so a caller that fills one in no longer
  // matches what the driver gave it.
  forged.memoryDescriptor = reinterpret_cast<PVOID>(0x1000);
  EXPECT_EQ(Call(IOCTL_BOARD_UNMAP_BUFFER, &forged, sizeof(forged), nullptr, 0).first, ERROR_INVALID_PARAMETER);
  forged = rec;
  // The address is still the genuine one here; the altered size alone is enough to refuse the
  // record.
  forged.size = 0x10000;
  EXPECT_EQ(Call(IOCTL_BOARD_UNMAP_BUFFER, &forged, sizeof(forged), nullptr, 0).first, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Call(IOCTL_BOARD_DIAG_FREE_BUFFER, &rec, sizeof(rec), nullptr, 0).first, ERROR_INVALID_PARAMETER)
      << "a mapped buffer is not freed by the diagnostic request";
  // The genuine record still works after the four refusals, so none of them released or damaged
  // the mapping. The same record is refused right afterwards, because the buffer is gone.
  EXPECT_EQ(Call(IOCTL_BOARD_UNMAP_BUFFER, &rec, sizeof(rec), nullptr, 0).first, 0u);
  EXPECT_EQ(Call(IOCTL_BOARD_UNMAP_BUFFER, &rec, sizeof(rec), nullptr, 0).first, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(mm.head(0).mappedBufferCount, 0u);

  // The reverse direction: a buffer from the diagnostic request is turned down by the unmap
  // request and has to go back through its own free request.
  ULONG size = 0x3000;
  UserBufferRecord diag{};
  ASSERT_EQ(Call(IOCTL_BOARD_DIAG_ALLOC_BUFFER, &size, 4, &diag, sizeof(diag)).first, 0u);
  EXPECT_EQ(diag.poolFlag, 0u);
  EXPECT_EQ(Call(IOCTL_BOARD_UNMAP_BUFFER, &diag, sizeof(diag), nullptr, 0).first, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Call(IOCTL_BOARD_DIAG_FREE_BUFFER, &diag, sizeof(diag), nullptr, 0).first, 0u);
  // Neither the refused records nor the two releases brought the simulated kernel to a stop.
  EXPECT_TRUE(mm.kernel().bugChecks().empty());
}

TEST_F(UserRequests, AperturesMapIntoTheCallerAndUnmapOnlyThere) {
  ULONG mask = APERTURE_REGISTERS | APERTURE_FB | APERTURE_TEXTURE;
  ApertureMapRecord map{};
  auto [st, n] = Call(IOCTL_BOARD_MAP_APERTURES, &mask, 4, &map, sizeof(map));
  ASSERT_EQ(st, 0u);
  EXPECT_EQ(n, sizeof(ApertureMapRecord));
  // The answer names the requested apertures that the head has. All three bits count here, as the
  // three process mappings below confirm.
  EXPECT_EQ(map.mask, mask & mm.head(0).apertureMask);
  EXPECT_NE(map.views[AP_ENTRY_FB].address, nullptr);
  EXPECT_EQ(map.views[AP_ENTRY_FB].length, APERTURE3_LENGTH);
  EXPECT_EQ(map.textureMemorySize, mm.head(0).textureMemorySize);
  size_t mine = 0;
  // Counts only the mappings of the calling process, so views belonging to other processes would
  // not hide a missing one.
  for (auto& pm : mm.port().processMappings()) mine += pm.process == mm.kernel().currentProcess();
  EXPECT_EQ(mine, 3u);

  sim::SimProcess* first = mm.kernel().currentProcess();
  mm.kernel().setCurrentProcess(Process("other.exe"));
  ULONG failed = 0;
  // The request fails and still returns its output word: the mask of the apertures it could not
  // unmap, here the whole map.mask. On success the same word is 0, so a caller can tell a partial
  // release from a full one.
  auto [st2, n2] = Call(IOCTL_BOARD_UNMAP_APERTURES, &map, sizeof(map), &failed, 4);
  EXPECT_EQ(st2, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(n2, 4u) << "the one word written";
  EXPECT_EQ(failed, map.mask);
  mm.kernel().setCurrentProcess(first);
  // Succeeds with the same record once the owner is current again, so the failed attempt left the
  // views in place.
  auto [st3, n3] = Call(IOCTL_BOARD_UNMAP_APERTURES, &map, sizeof(map), &failed, 4);
  EXPECT_EQ(st3, 0u);
  EXPECT_EQ(n3, 4u);
  EXPECT_EQ(failed, 0u);
  EXPECT_EQ(Call(IOCTL_BOARD_UNMAP_APERTURES, &map, sizeof(map), &failed, 4).first, ERROR_INVALID_PARAMETER)
      << "not twice";
}

TEST_F(UserRequests, ASettingWrittenByRequestIsReadBackAndReachesTheModeList) {
  RegistryValueRecord rec{};
  const std::u16string name = u"SwapCopy";
  // Eight characters and the NUL take (8 + 1) * 2 = 18 bytes. The record was zeroed before, so the
  // rest of the name stays 0.
  std::memcpy(rec.name, name.c_str(), (name.size() + 1) * 2);
  // Counted in characters with the NUL, so 9 here, while the lengths passed to DeviceIoControl are
  // in bytes.
  rec.nameLength = static_cast<ULONG>(name.size() + 1);
  const ULONG one = 1;
  std::memcpy(rec.data, &one, 4);
  rec.dataSize = 4;
  ASSERT_EQ(Call(IOCTL_BOARD_SET_REGISTRY_VALUE, &rec, sizeof(rec), nullptr, 0).first, 0u);
  EXPECT_EQ(mm.writtenNumber("SwapCopy"), 1u);

  ULONG value = 0;
  auto [st, n] =
      Call(IOCTL_BOARD_QUERY_REGISTRY_VALUE, name.c_str(), static_cast<DWORD>((name.size() + 1) * 2), &value, 4);
  EXPECT_EQ(st, 0u);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(value, 1u);
  // Without its NUL inside the input the name is refused.
  EXPECT_EQ(Call(IOCTL_BOARD_QUERY_REGISTRY_VALUE, name.c_str(), static_cast<DWORD>(name.size() * 2), &value, 4).first,
            ERROR_INVALID_PARAMETER);
  // The length is right, 18 bytes with the NUL, so it is the missing value that gives this status.
  EXPECT_EQ(Call(IOCTL_BOARD_QUERY_REGISTRY_VALUE, u"NotThere", 18, &value, 4).first, ERROR_INVALID_PARAMETER);

  // The next mode count re-reads the settings.
  ULONG counts[2] = {};
  // This request has to come before the checks on SwapCopy and the modes: writing the value
  // changed the registry, and the head takes it over here.
  ASSERT_EQ(Call(IOCTL_VIDEO_QUERY_NUM_AVAIL_MODES, nullptr, 0, counts, 8).first, 0u);
  EXPECT_EQ(mm.head(0).SwapCopy, 1u);
  ASSERT_GT(counts[0], 0u);
  std::vector<VIDEO_MODE_INFORMATION> modes(counts[0]);
  // The byte count matches one 80-byte record per counted mode, so the vector's element size and
  // the driver's record size have to agree.
  auto [stModes, nModes] = Call(IOCTL_VIDEO_QUERY_AVAIL_MODES, nullptr, 0, modes.data(), counts[0] * 80);
  EXPECT_EQ(stModes, 0u);
  EXPECT_EQ(nModes, counts[0] * 80);
  for (const VIDEO_MODE_INFORMATION& m : modes)
    EXPECT_NE(m.DriverSpecificAttributeFlags & ATTR_SWAP_COPY, 0u) << m.VisScreenWidth << "@" << m.Frequency;

  RegistryValueRecord bad = rec;
  // Overwrites the whole name, so no NUL is left although nameLength still says 9.
  for (auto& c : bad.name) c = u'A';
  EXPECT_EQ(Call(IOCTL_BOARD_SET_REGISTRY_VALUE, &bad, sizeof(bad), nullptr, 0).first, ERROR_INVALID_PARAMETER);
  bad = rec;
  bad.dataSize = 101;
  EXPECT_EQ(Call(IOCTL_BOARD_SET_REGISTRY_VALUE, &bad, sizeof(bad), nullptr, 0).first, ERROR_INVALID_PARAMETER);
  // Too little input gives 122, while a full record with bad contents gives 87, as above.
  EXPECT_EQ(Call(IOCTL_BOARD_SET_REGISTRY_VALUE, nullptr, 0, nullptr, 0).first, ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(UserRequests, AnEmptyOrUnendedValueNameWritesNothing) {
  RegistryValueRecord rec{};
  const ULONG seven = 7;
  std::memcpy(rec.data, &seven, 4);
  rec.dataSize = 4;
  // The number of registry writes is compared later, because a refused status alone would not
  // prove that nothing was written.
  const size_t before = mm.port().registryWrites().size();
  // An empty name would be the device key's unnamed value.
  EXPECT_EQ(Call(IOCTL_BOARD_SET_REGISTRY_VALUE, &rec, sizeof(rec), nullptr, 0).first, ERROR_INVALID_PARAMETER);
  // Fifty characters leave no room for the NUL in the record's 100 bytes.
  for (auto& c : rec.name) c = u'B';
  // Fifty characters plus a NUL would be 51, one more than the name field holds.
  rec.nameLength = 51;
  EXPECT_EQ(Call(IOCTL_BOARD_SET_REGISTRY_VALUE, &rec, sizeof(rec), nullptr, 0).first, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(mm.port().registryWrites().size(), before);
  // Looks for the unnamed value directly, which is where an empty name would have landed.
  EXPECT_FALSE(mm.registry().value(mm.deviceKey(), ""));
  // Forty-nine characters and the NUL fit.
  rec.name[49] = 0;
  // The smallest change that makes the record valid: index 49 now holds the NUL, so 49 characters
  // and the NUL give 50. The data is still the 7 from the start.
  rec.nameLength = 50;
  EXPECT_EQ(Call(IOCTL_BOARD_SET_REGISTRY_VALUE, &rec, sizeof(rec), nullptr, 0).first, 0u);
  EXPECT_EQ(mm.writtenNumber(std::string(49, 'B')), 7u);
}

// The two kinds of refusal differ: a bad range gives 87 and a buffer too short for its count gives
// 122. The range may end exactly at 256: first 255 with count 1 passes, while 253 + 4 = 257 does
// not.
TEST_F(UserRequests, PaletteBounds) {
  struct Case {
    const char* what;
    USHORT count, first;
    int lengthDelta;
    DWORD status;
  } cases[] = {
      {"last entry", 1, 255, 0, 0},
      {"first 256", 1, 256, 0, ERROR_INVALID_PARAMETER},
      {"run past 256", 4, 253, 0, ERROR_INVALID_PARAMETER},
      {"count 0", 0, 0, 0, ERROR_INVALID_PARAMETER},
      {"one byte short", 2, 0, -1, ERROR_INSUFFICIENT_BUFFER},
      {"whole table", 256, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A 4-byte head with count and first entry, 4 bytes per entry and 4 spare bytes, so the buffer
    // is at least as long as the length passed.
    std::vector<UCHAR> clut(4 + 4 * static_cast<size_t>(c.count) + 4, 0x33);
    std::memcpy(clut.data(), &c.count, 2);
    std::memcpy(clut.data() + 2, &c.first, 2);
    // The length belongs to the count and not to the vector. For "one byte short" it is 4 + 4 * 2
    // - 1 = 11, for the whole table 4 + 4 * 256 = 1028.
    const DWORD length = static_cast<DWORD>(4 + 4 * c.count + c.lengthDelta);
    EXPECT_EQ(Call(IOCTL_VIDEO_SET_COLOR_REGISTERS, clut.data(), length, nullptr, 0).first, c.status) << c.what;
  }
}

TEST_F(UserRequests, PowerStatesFollowTheRequests) {
  ULONG display = 1;
  Call(IOCTL_BOARD_SET_DISPLAY_ENABLE, &display, 4, nullptr, 0);  // native operation
  // Off and standby are each followed by on, so standby starts from a running display and on is
  // seen to undo both.
  for (ULONG state : {POWER_STATE_OFF, POWER_STATE_ON, POWER_STATE_STANDBY, POWER_STATE_ON}) {
    // The first word is the record's own length: three words of 4 bytes make 12.
    ULONG set[3] = {12, 1, state};
    EXPECT_EQ(Call(IOCTL_VIDEO_SET_POWER_MANAGEMENT, set, 12, nullptr, 0).first, 0u);
    ULONG got[3] = {};
    auto [st, n] = Call(IOCTL_VIDEO_GET_POWER_MANAGEMENT, nullptr, 0, got, 12);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(n, 12u);
    // The driver reports two states only. Standby is accepted but reads back as off, so a caller
    // cannot get the exact state it set.
    EXPECT_EQ(got[2], state == POWER_STATE_ON ? POWER_STATE_ON : POWER_STATE_OFF) << state;
  }
}

// The same request gives two answers depending on how it arrives: through the device handle the
// kernel pointers come back null, sent directly the address is filled in.
TEST_F(UserRequests, TheHeadRecordKeepsKernelAddressesInTheKernel) {
  CommandBufferRecord rec{};
  auto [st, n] = Call(IOCTL_BOARD_QUERY_HEAD_RECORD, nullptr, 0, &rec, sizeof(rec));
  EXPECT_EQ(st, 0u);
  EXPECT_EQ(n, sizeof(rec));
  EXPECT_EQ(rec.address, nullptr);
  EXPECT_EQ(rec.memoryDescriptor, nullptr);
  // The physical address is passed on to user mode; only the two pointers are held back.
  EXPECT_EQ(rec.physicalAddress, mm.head(0).commandBuffer.physicalAddress);
  CommandBufferRecord kernel{};
  mm.request(IOCTL_BOARD_QUERY_HEAD_RECORD, nullptr, 0, &kernel, sizeof(kernel));
  EXPECT_EQ(kernel.address, mm.head(0).commandBuffer.address) << "the display driver still gets it";
}

// Offset and size each need a check of their own. In the wrapping row 0x1000 + 0xFFFFF000 is 0 in
// 32 bits, so a test of the sum alone would let it through. With an offset one past the end,
// length minus offset would wrap to 0xFFFFFFFF and accept any size.
TEST_F(UserRequests, SharedViewsStayInsideTheFrameBuffer) {
  struct Case {
    const char* what;
    ULONG offset, size;
    DWORD status;
  } cases[] = {
      {"whole aperture", 0, APERTURE3_LENGTH, 0},
      {"offset past the end", APERTURE3_LENGTH + 1, 4, ERROR_INVALID_PARAMETER},
      {"size past the end", 0x1000, APERTURE3_LENGTH, ERROR_INVALID_PARAMETER},
      {"wrapping sum", 0x1000, 0xFFFFF000u, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    VideoShareMemory share{nullptr, c.offset, c.size, nullptr};
    VideoShareMemoryInformation info{};
    auto [st, n] = Call(IOCTL_VIDEO_SHARE_VIDEO_MEMORY, &share, sizeof(share), &info, sizeof(info));
    EXPECT_EQ(st, c.status) << c.what;
    if (st == 0) {
      EXPECT_EQ(n, sizeof(info));
      EXPECT_EQ(info.viewSize, c.size);
      // The unshare request finds the view by the address the share request returned, so it has to
      // be copied into the record first.
      share.requestedAddress = info.address;
      EXPECT_EQ(Call(IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY, &share, sizeof(share), nullptr, 0).first, 0u);
      // The record is unchanged, but the view no longer exists, so a second release is refused.
      EXPECT_EQ(Call(IOCTL_VIDEO_UNSHARE_VIDEO_MEMORY, &share, sizeof(share), nullptr, 0).first,
                ERROR_INVALID_PARAMETER);
    }
  }
  // Four bytes are less than either record, and the length is refused with 122 before any of the
  // contents matter.
  ULONG shortRecord = 0;
  EXPECT_EQ(Call(IOCTL_VIDEO_SHARE_VIDEO_MEMORY, &shortRecord, 4, &shortRecord, 4).first, ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(UserRequests, DiagnosticRequestsStayInsideWhatTheyWereGiven) {
  // The configuration rows take bus and slot from the booted head, so they aim at the head itself
  // or at a neighbour wherever the machine places it.
  const HeadExtension& h = mm.head(0);
  // Each row gives the request's input as 32-bit words. Most refused rows come with an accepted
  // twin of the same shape. A script's first word counts its words including itself, so 9 with
  // three words present is refused and 6 with six is accepted. A list entry is an offset, a count
  // and that many values, so a count of 3 with one value runs past the list.
  struct Case {
    const char* what;
    ULONG code;
    std::vector<ULONG> in;
    ULONG outLength;
    DWORD status;
  } cases[] = {
      {"register inside", IOCTL_BOARD_DIAG_READ_REGISTER, {0x420, 0}, 4, 0},
      {"register past aperture 1", IOCTL_BOARD_DIAG_READ_REGISTER, {APERTURE1_LENGTH, 0}, 4, ERROR_INVALID_PARAMETER},
      {"register far away", IOCTL_BOARD_DIAG_WRITE_REGISTER, {0x7FFFFFF0, 1}, 0, ERROR_INVALID_PARAMETER},
      {"byte register past", IOCTL_BOARD_DIAG_WRITE_REGISTER_BYTE, {APERTURE1_LENGTH, 1}, 0, ERROR_INVALID_PARAMETER},
      {"aperture 3 word on demand", IOCTL_BOARD_DIAG_WRITE_APERTURE3, {0x100, 0x12345678}, 0, 0},
      {"aperture 3 past", IOCTL_BOARD_DIAG_WRITE_APERTURE3, {APERTURE3_LENGTH, 1}, 0, ERROR_INVALID_PARAMETER},
      {"aperture 4 word on demand", IOCTL_BOARD_DIAG_WRITE_APERTURE4, {0x100, 0x1}, 0, 0},
      {"aperture 4 past", IOCTL_BOARD_DIAG_WRITE_APERTURE4, {TEXTURE_WINDOW_LENGTH, 1}, 0, ERROR_INVALID_PARAMETER},
      {"pixel size 3", IOCTL_BOARD_DIAG_WRITE_PIXEL, {1, 1, 3, 0}, 4, ERROR_INVALID_PARAMETER},
      {"pixel far row", IOCTL_BOARD_DIAG_READ_PIXEL, {0, 0x100000, 4}, 4, ERROR_INVALID_PARAMETER},
      {"pixel far column", IOCTL_BOARD_DIAG_READ_PIXEL, {5000, 0, 4}, 4, ERROR_INVALID_PARAMETER},
      {"strided read past the output", IOCTL_BOARD_DIAG_STRIDED_READ, {4, 0x400, 4}, 8, ERROR_INVALID_PARAMETER},
      {"strided read leaving aperture 1",
       IOCTL_BOARD_DIAG_STRIDED_READ,
       {2, 0x40000, 0x10000},
       8,
       ERROR_INVALID_PARAMETER},
      {"strided read", IOCTL_BOARD_DIAG_STRIDED_READ, {2, 0x400, 4}, 8, 0},
      {"configuration of another slot",
       IOCTL_BOARD_DIAG_READ_PCI_CONFIG,
       {h.busNumber, h.slot + 1, 0, 0},
       4,
       ERROR_INVALID_PARAMETER},
      {"configuration of the head", IOCTL_BOARD_DIAG_READ_PCI_CONFIG, {h.busNumber, h.slot, 0, 0}, 4, 0},
      {"configuration past 256",
       IOCTL_BOARD_DIAG_READ_PCI_CONFIG,
       {h.busNumber, h.slot, 256, 0},
       4,
       ERROR_INVALID_PARAMETER},
      {"bus data of another device",
       IOCTL_BOARD_DIAG_READ_BUS_DATA,
       {0, (h.slot + 1) & 0x1F, 0, 0, 0, 1},
       4,
       ERROR_INVALID_PARAMETER},
      {"script longer than its input", IOCTL_BOARD_DIAG_RUN_SCRIPT, {9, 0, 0x420}, 0, ERROR_INVALID_PARAMETER},
      {"script reading outside", IOCTL_BOARD_DIAG_RUN_SCRIPT, {3, 0, APERTURE1_LENGTH}, 0, ERROR_INVALID_PARAMETER},
      {"script", IOCTL_BOARD_DIAG_RUN_SCRIPT, {6, 0, 0x420, 1, 0x634, 5}, 0, 0},
      {"list entry longer than the list",
       IOCTL_BOARD_DIAG_WRITE_REGISTER_LIST,
       {0, 0x634, 3, 1},
       0,
       ERROR_INVALID_PARAMETER},
      {"list", IOCTL_BOARD_DIAG_WRITE_REGISTER_LIST, {0, 0x634, 1, 9}, 0, 0},
      {"configuration on another bus",
       IOCTL_BOARD_DIAG_WRITE_PCI_CONFIG,
       {h.busNumber + 1, h.slot, 0x10, 0},
       0,
       ERROR_INVALID_PARAMETER},
      {"head's bus data past 256", IOCTL_BOARD_DIAG_SET_BUS_DATA, {0, 0, 256, 0}, 0, ERROR_INVALID_PARAMETER},
      {"head's bus data at an odd offset", IOCTL_BOARD_DIAG_SET_BUS_DATA, {0, 0, 0x41, 0}, 0, ERROR_INVALID_PARAMETER},
      {"repeated write past aperture 1",
       IOCTL_BOARD_DIAG_REPEAT_WRITE,
       {APERTURE1_LENGTH - 2, 1, 1},
       0,
       ERROR_INVALID_PARAMETER},
      {"repeated read past aperture 1",
       IOCTL_BOARD_DIAG_REPEAT_READ,
       {APERTURE1_LENGTH, 0, 1},
       4,
       ERROR_INVALID_PARAMETER},
      {"fill past aperture 1", IOCTL_BOARD_DIAG_FILL, {0xFFFFFFFC, 0, 1}, 0, ERROR_INVALID_PARAMETER},
      {"repeated byte write past aperture 1",
       IOCTL_BOARD_DIAG_REPEAT_WRITE_BYTE,
       {APERTURE1_LENGTH, 0, 2},
       0,
       ERROR_INVALID_PARAMETER},
      {"pixel test on the last row", IOCTL_BOARD_DIAG_PIXEL_TEST, {0, 0xFFFFFFFF, 4, 1, 1}, 4, ERROR_INVALID_PARAMETER},
      {"pixel test below the frame buffer",
       IOCTL_BOARD_DIAG_PIXEL_TEST,
       {0, 2047, 4, 1, 1},
       4,
       ERROR_INVALID_PARAMETER},
      {"pixel test", IOCTL_BOARD_DIAG_PIXEL_TEST, {0, 100, 4, 0x1234, 2}, 4, 0},
      {"timed list entry past the list",
       IOCTL_BOARD_DIAG_TIME_REGISTER_LIST,
       {1, 0x634, 2, 5},
       24,
       ERROR_INVALID_PARAMETER},
      {"timed list", IOCTL_BOARD_DIAG_TIME_REGISTER_LIST, {1, 0x634, 1, 5}, 24, 0},
      {"toggle bit 16", IOCTL_BOARD_DIAG_TOGGLE_SIGNAL, {16}, 0, ERROR_INVALID_PARAMETER},
      {"toggle bit 15", IOCTL_BOARD_DIAG_TOGGLE_SIGNAL, {15}, 0, 0},
  };
  for (const Case& c : cases) {
    // One word more than the request needs, so a row with output length 0 still has a valid
    // pointer to pass.
    std::vector<ULONG> out(c.outLength / 4 + 1, 0);
    auto [st, n] = Call(c.code, c.in.data(), static_cast<DWORD>(c.in.size() * 4), out.data(), c.outLength);
    EXPECT_EQ(st, c.status) << c.what;
    // A refused diagnostic request returns no bytes, unlike the aperture unmap above, which hands
    // back its mask on failure.
    if (st) {
      EXPECT_EQ(n, 0u) << c.what;
    }
  }
  // This offset is accepted, yet the answer is DIAG_NO_VALUE, so success alone does not mean that
  // a word was read from the frame buffer.
  ULONG at[2] = {0x2A00000, 0};
  ULONG v = 0;
  EXPECT_EQ(Call(IOCTL_BOARD_DIAG_READ_APERTURE3, at, 8, &v, 4).first, 0u);
  EXPECT_EQ(v, DIAG_NO_VALUE);
  ULONG write[2] = {0x100, 0x12345678};
  // The status is not looked at here; reading the same offset back proves that the write arrived.
  Call(IOCTL_BOARD_DIAG_WRITE_APERTURE3, write, 8, nullptr, 0);
  at[0] = 0x100;
  EXPECT_EQ(Call(IOCTL_BOARD_DIAG_READ_APERTURE3, at, 8, &v, 4).first, 0u);
  EXPECT_EQ(v, 0x12345678u) << "the on-demand mapping reaches the frame buffer";
  // Offset and value in one array. The word goes in through the aperture 4 request and comes back
  // through the texture one, so both must mean the same memory by 0x200.
  ULONG texture[2] = {0x200, 0xA5A5A5A5};
  ASSERT_EQ(Call(IOCTL_BOARD_DIAG_WRITE_APERTURE4, texture, 8, nullptr, 0).first, 0u);
  // Cleared, because v still holds the word from the read before.
  v = 0;
  EXPECT_EQ(Call(IOCTL_BOARD_DIAG_READ_TEXTURE_WORD, texture, 8, &v, 4), (std::pair<DWORD, DWORD>{0, 4}));
  EXPECT_EQ(v, 0xA5A5A5A5u) << "the texture window too";
  // A 32-bit pixel lies at 0x2000000 + 4x + 8192y of the frame buffer; the
  // read maps its word only while it reads.
  ULONG pixel[4] = {10, 20, 4, 0xCAFEBABE};
  ULONG echoed = 0;
  EXPECT_EQ(Call(IOCTL_BOARD_DIAG_WRITE_PIXEL, pixel, 16, &echoed, 4), (std::pair<DWORD, DWORD>{0, 4}));
  // Taken after the write and compared after the read, so only the mapping made by the read is
  // being judged.
  const size_t bases = mm.memoryBases();
  v = 0;
  // Passes the first 12 bytes of the array: column, row and pixel size. The value in the fourth
  // word is left out, so it cannot be what comes back.
  EXPECT_EQ(Call(IOCTL_BOARD_DIAG_READ_PIXEL, pixel, 12, &v, 4), (std::pair<DWORD, DWORD>{0, 4}));
  EXPECT_EQ(v, 0xCAFEBABEu);
  EXPECT_EQ(mm.memoryBases(), bases);
  // For column 10 and row 20 this is 0x2000000 + 40 + 163840 = 0x2028028. Reading that word
  // through aperture 3 checks the address itself, which a write and read sharing the same wrong
  // formula would not.
  at[0] = PIXEL_PLANE_32 + 4 * 10 + PIXEL_ROW_BYTES * 20;
  EXPECT_EQ(Call(IOCTL_BOARD_DIAG_READ_APERTURE3, at, 8, &v, 4).first, 0u);
  EXPECT_EQ(v, 0xCAFEBABEu);
}

TEST_F(UserRequests, HeadSelectionChecksTheIndexAndTheLength) {
  // One head on the default machine: index 1 is refused, 0 accepted.
  ULONG index = 1;
  EXPECT_EQ(Call(IOCTL_BOARD_SELECT_HEAD, &index, 4, nullptr, 0).first, ERROR_INVALID_PARAMETER);
  index = 0;
  EXPECT_EQ(Call(IOCTL_BOARD_SELECT_HEAD, &index, 4, nullptr, 0).first, 0u);
  // Index 0 is valid, so the length of 3 is the cause. This request reports a short buffer with 87
  // rather than 122.
  EXPECT_EQ(Call(IOCTL_BOARD_SELECT_HEAD, &index, 3, nullptr, 0).first, ERROR_INVALID_PARAMETER);
  // Neither refused call moved the selection away from head 0.
  EXPECT_EQ(mm.ext()->header.selectedHead, 0u);
}

// The answer depends on the image name of the current process. It has to end in ".scr" in lower
// case: the bare ".scr" passes, while "scr" without its dot and the upper-case name do not.
TEST_F(UserRequests, ScreenSaverEnding) {
  struct Case {
    const char* image;
    DWORD status;
    DWORD information;
  } cases[] = {{"bubbles.scr", 0, 1},
               {"BUBBLES.SCR", ERROR_INSUFFICIENT_BUFFER, 0},
               {"scr", ERROR_INSUFFICIENT_BUFFER, 0},
               {".scr", 0, 1},
               {"app.exe", ERROR_INSUFFICIENT_BUFFER, 0}};
  for (const Case& c : cases) {
    mm.kernel().setCurrentProcess(Process(c.image));
    // The request has no buffers; the answer lies in the status and in Information, 1 for a screen
    // saver. For another program the status is 122, although no buffer is involved.
    STATUS_BLOCK sb = mm.request(IOCTL_BOARD_IS_SCREEN_SAVER);
    EXPECT_EQ(sb.Status, c.status) << c.image;
    EXPECT_EQ(sb.Information, c.information) << c.image;
  }
}

}  // namespace
}  // namespace zelvac::test
