// The records the miniport and the video port exchange keep their NT 4 layout.
#include <gtest/gtest.h>

#include <cstddef>

#include "hal/hal.h"
#include "videoport/videoport.h"

namespace {

// Checks field offsets on 32-bit x86 builds alone, and the size and bit packing of the PCI slot
// number on every build.
TEST(VideoPortRecords, LayoutsAsThePortLaysThemOut) {
#if defined(__i386__)
  EXPECT_EQ(offsetof(VIDEO_HW_INITIALIZATION_DATA, HwDeviceExtensionSize), 24u);
  EXPECT_EQ(offsetof(VIDEO_HW_INITIALIZATION_DATA, HwResetHw), 32u);
  EXPECT_EQ(offsetof(VIDEO_PORT_CONFIG_INFO, VdmPhysicalVideoMemoryAddress), 36u);
  EXPECT_EQ(offsetof(VIDEO_PORT_CONFIG_INFO, HardwareStateSize), 48u);
  EXPECT_EQ(offsetof(VIDEO_ACCESS_RANGE, RangeLength), 8u);
  EXPECT_EQ(offsetof(VIDEO_REQUEST_PACKET, OutputBufferLength), 20u);
  EXPECT_EQ(offsetof(MDL, ByteCount), 20u);
#endif
  EXPECT_EQ(sizeof(PCI_SLOT_NUMBER), 4u);
  PCI_SLOT_NUMBER s{};
  // The device number takes the low five bits and the function number starts at bit 5, giving 31 +
  // 64 = 95.
  s.u.bits.DeviceNumber = 31;
  s.u.bits.FunctionNumber = 2;
  EXPECT_EQ(s.u.AsULONG, 31u | (2u << 5));
}

}  // namespace
