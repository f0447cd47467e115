// A device setting written as a user-mode program writes one: through the
// first display device, with the miniport's set-registry-value request.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel32/kernel32.h"
#include "miniport/requests.h"

namespace zelvac::test {

inline void WriteByRequest(const std::u16string& name, ULONG value) {
  HANDLE device = CreateFileA("\\\\.\\Display1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(device, INVALID_HANDLE_VALUE);
  RegistryValueRecord rec{};
  std::memcpy(rec.name, name.c_str(), (name.size() + 1) * 2);
  rec.nameLength = static_cast<ULONG>(name.size() + 1);
  std::memcpy(rec.data, &value, sizeof(value));
  rec.dataSize = sizeof(value);
  DWORD returned = 0;
  EXPECT_TRUE(
      DeviceIoControl(device, IOCTL_BOARD_SET_REGISTRY_VALUE, &rec, sizeof(rec), nullptr, 0, &returned, nullptr));
  CloseHandle(device);
}

}  // namespace zelvac::test
