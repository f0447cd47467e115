// Finding the heads of the board on the PCI bus.
#include <gtest/gtest.h>

#include <algorithm>

#include "miniport/board_services.h"
#include "miniport_machine.h"

namespace zelvac::test {
namespace {

using sim::HeadConfig;
using sim::Machine;

[[maybe_unused]] bool Logged(MiniportMachine& mm, ULONG id) {
  auto ids = mm.loggedIds();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(FindAdapter, OneModel2100Head) {
  MiniportMachine mm;
  EXPECT_EQ(mm.boot(), 0u);
  EXPECT_EQ(mm.findStatus(), NO_ERROR);
  AdapterExtension* ext = mm.ext();
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->header.headCount, 1u);
  EXPECT_EQ(ext->header.findHead, 0u);
  EXPECT_EQ(ext->header.selectedHead, 0u);
  // Access ranges 1 to 5 are claimed: the five apertures of head 0.
  auto claims = mm.port().claims();
  ASSERT_EQ(claims.size(), 5u);
  EXPECT_EQ(claims[0].RangeStart.QuadPart, 0xE0000000);
  EXPECT_EQ(claims[1].RangeStart.QuadPart, 0xE0800000);
  EXPECT_EQ(claims[4].RangeStart.QuadPart, 0xE4000000);
  // Apertures 0 and 1 stay mapped; the head is back in VGA operation.
  HeadExtension& h = mm.head(0);
  EXPECT_NE(h.apertures[AP_ENTRY_WINDOW].kernelAddress, nullptr);
  EXPECT_NE(h.apertures[AP_ENTRY_REGISTERS].kernelAddress, nullptr);
  EXPECT_EQ(h.apertures[AP_ENTRY_FB].kernelAddress, nullptr);
  EXPECT_EQ(h.decodeState, 0u);
  EXPECT_EQ(h.deviceId, DEVICE_M2100);
  EXPECT_EQ(h.boardInfo.revisionId, 1u);
  EXPECT_EQ(mm.port().driverObject()->DeviceObject->Flags & DO_EXCLUSIVE, 0u);
  EXPECT_NE(mm.port().driverObject()->DriverUnload, nullptr);
}

}  // namespace
}  // namespace zelvac::test
