// The user-mode registry functions: access, size rules, keys and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "advapi32/advapi32.h"
#include "machine/machine.h"

namespace {

// The path starts below the root: the Reg calls take it under HKEY_LOCAL_MACHINE, while the
// store's own calls need "HKLM\\" put in front of it.
constexpr const char* deviceKey = "System\\CurrentControlSet\\Services\\zelvac\\Device0";

// Each test gets a new machine whose device key already holds two values, the number first and the
// string second. The enumeration test depends on both that order and that count.
struct Registry : ::testing::Test {
  sim::Machine m;
  void SetUp() override {
    m.registry().setDword(std::string("HKLM\\") + deviceKey, "SoftImageSupport", 1);
    m.registry().setString(std::string("HKLM\\") + deviceKey, "Device Description", "Tarrant 2100");
  }
};

TEST_F(Registry, AStringTheKernelWroteInUtf16ReadsAsAnsi) {
  // "zelvacxogl" with its NUL as UTF-16, as the miniport writes it; and a
  // binary value that only looks like it stays raw.
  std::vector<uint8_t> wide;
  // Each character becomes its byte followed by 0, which is little-endian UTF-16 for ASCII text.
  // Ten characters give 20 bytes, and the two-byte NUL added next brings the value to 22.
  for (char c : std::string("zelvacxogl")) wide.insert(wide.end(), {static_cast<uint8_t>(c), 0});
  wide.insert(wide.end(), {0, 0});
  // The same 22 bytes are stored twice under different types, so the type alone can account for
  // one being converted and the other not.
  m.registry().setValue(std::string("HKLM\\") + deviceKey, "Driver", sim::RegistryValue{sim::REG_SZ, wide});
  m.registry().setValue(std::string("HKLM\\") + deviceKey, "Raw", sim::RegistryValue{sim::REG_BINARY, wide});
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, deviceKey, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  char text[32] = {};
  DWORD size = 0, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "Driver", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  // The size reported is that of the converted text, ten characters and a NUL, and not the 22
  // bytes in the store. A caller that allocates from this answer gets a buffer that fits the ANSI
  // string.
  EXPECT_EQ(size, 11u);
  // The size goes in as the room in the buffer and comes out as the bytes used. It has to be set
  // again before each read, or the next call would see only the length of the previous value.
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "Driver", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_STREQ(text, "zelvacxogl");
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "Device Description", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(text, "Tarrant 2100");
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "Raw", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 22u);
  RegCloseKey(key);
}

TEST_F(Registry, ReadOnlyKeyRefusesWrites) {
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, deviceKey, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  // The 5 is what the refused write offers. It also differs from the stored 1, so the later read
  // of 1 must have come from the registry.
  DWORD v = 5, type = 0, size = sizeof v;
  EXPECT_EQ(RegSetValueExA(key, "SwapCopy", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(key, "SoftImageSupport"), ERROR_ACCESS_DENIED);
  // Looking in the store itself shows that the refused write left no value behind, which the
  // return code alone would not prove.
  EXPECT_FALSE(m.registry().dword(std::string("HKLM\\") + deviceKey, "SwapCopy"));
  // Names compare without case, as on NT.
  ASSERT_EQ(RegQueryValueExA(key, "SoftimageSupport", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_SUCCESS);
  // Reading 1 also shows that the refused delete left the value in place.
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The first close ended the handle, so a second close of the same handle is an error and must
  // not disturb the count of open keys checked at the end.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

  // Opened for writing only: reads are refused.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, deviceKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  // The rights are those asked for at open. KEY_SET_VALUE does not include KEY_QUERY_VALUE, so
  // this handle can write a value that it cannot read back.
  EXPECT_EQ(RegQueryValueExA(key, "SoftImageSupport", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size),
            ERROR_ACCESS_DENIED);
  v = 7;
  EXPECT_EQ(RegSetValueExA(key, "SwapCopy", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  EXPECT_EQ(m.registry().dword(std::string("HKLM\\") + deviceKey, "SwapCopy"), 7u);
  RegCloseKey(key);
  EXPECT_EQ(sim::OpenRegistryKeys(), 0u);
}

TEST_F(Registry, QuerySizeRules) {
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, deviceKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD size = 0, type = 0;
  // No buffer: the size needed.
  ASSERT_EQ(RegQueryValueExA(key, "Device Description", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  // "Tarrant 2100" has 12 characters, and the size includes the NUL.
  EXPECT_EQ(size, 13u);
  EXPECT_EQ(type, REG_SZ);
  // Exactly the size needed, so the successful read below also proves that a buffer with no spare
  // byte is enough.
  char text[13];
  // Five bytes are too few for 13. The call fails with ERROR_MORE_DATA but still raises size to
  // 13, so a caller can allocate and try again.
  size = 5;
  EXPECT_EQ(RegQueryValueExA(key, "Device Description", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 13u);
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "Device Description", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(text, "Tarrant 2100");
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Without a size the call cannot know how much room the buffer has, so a buffer with a null size
  // pointer is refused. The opposite case, a size without a buffer, is the valid query made at the
  // top of this test.
  EXPECT_EQ(RegQueryValueExA(key, "Device Description", nullptr, nullptr, reinterpret_cast<BYTE*>(text), nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST_F(Registry, OpenCreateAndDelete) {
  // A non-null start value makes the null check below meaningful: the failed open itself must have
  // cleared the handle.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  // The number was never returned by an open. The error names the handle and not the missing
  // subkey "x".
  EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x1234), "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  DWORD disposition = 0;
  const char* env = "SYSTEM\\ControlSet001\\Control\\Session Manager\\Environment";
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, env, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  const char value[] = "USE_ONE_BIT";
  // A string is written with its NUL counted: sizeof value is 12 for the 11 characters of
  // USE_ONE_BIT.
  ASSERT_EQ(RegSetValueExA(key, "SI_OVERLAY", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value),
            ERROR_SUCCESS);
  EXPECT_EQ(m.registry().value(std::string("HKLM\\") + env, "SI_OVERLAY")->asString(), "USE_ONE_BIT");
  // Deleting by the lower-case name removes the value written in upper case, which is why the next
  // delete, with the original spelling, finds nothing.
  EXPECT_EQ(RegDeleteValueA(key, "si_overlay"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "SI_OVERLAY"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  // Creating the same path again opens the existing key, as the disposition tells. KEY_READ is
  // asked for here so that the creation below it can be refused for lack of rights.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, env, 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  // A key below a key opened for reading cannot be created through it.
  HKEY sub;
  EXPECT_EQ(RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  // A key deleted under an open handle.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, deviceKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  // The key goes away through the store while the handle stays open. Queries then report
  // ERROR_KEY_DELETED, yet the handle still has to be closed, or the count at the end would not
  // return to 0.
  m.registry().deleteKey(std::string("HKLM\\") + deviceKey);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "SoftImageSupport", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(key);
  EXPECT_EQ(sim::OpenRegistryKeys(), 0u);
}

TEST_F(Registry, ProtectedKeyOpensOnlyForReading) {
  const char* env = "SYSTEM\\ControlSet001\\Control\\Session Manager\\Environment";
  // The key has to exist before the opens below, otherwise they would report a missing key and say
  // nothing about protection.
  m.registry().createKey(std::string("HKLM\\") + env);
  // The protected key lies two levels above the one opened, so the rule has to reach down the
  // tree. It must also stop at whole path components: ControlX begins with the same text as
  // Control but is not below it.
  sim::ProtectRegistryKey(std::string("HKLM\\SYSTEM\\ControlSet001\\Control"));
  HKEY key;
  // A request that includes write rights is refused as a whole. It is not narrowed to reading, so
  // a caller has to ask again with KEY_READ.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, env, 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, env, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // Creating a key changes the protected parent, so it is refused even though the new handle would
  // only have read rights.
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\Control\\New", 0, nullptr, 0, KEY_READ, nullptr,
                            &key, nullptr),
            ERROR_ACCESS_DENIED);
  // The protection covers the key and what lies below it, not its siblings.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\ControlSet001\\ControlX", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(Registry, EnumeratesValuesInOrder) {
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, deviceKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  char name[32];
  // The name length goes in as room including the NUL and comes out as characters without it. For
  // "SoftImageSupport" that is 32 in and 16 out, so it is set again before each later call.
  DWORD cch = sizeof name, type = 0, size = 0;
  ASSERT_EQ(RegEnumValueA(key, 0, name, &cch, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_STREQ(name, "SoftImageSupport");
  EXPECT_EQ(cch, 16u);
  EXPECT_EQ(size, 4u);
  cch = 18;  // "Device Description" is 18 characters: no room for the NUL
  EXPECT_EQ(RegEnumValueA(key, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  cch = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  cch = sizeof name;
  // The fixture stored two values, at indexes 0 and 1, so index 2 is the first past the end. This
  // is the code on which an enumeration loop stops.
  EXPECT_EQ(RegEnumValueA(key, 2, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

TEST_F(Registry, CallsFailOnRequestAndLeaveNothingOpen) {
  const char* calls[] = {"RegOpenKeyExA", "RegCreateKeyExA", "RegQueryValueExA", "RegSetValueExA", "RegDeleteValueA"};
  for (const char* call : calls) {
    // One failure is armed for the named call, and the sequence below reaches all five calls, so
    // whichever is armed gets hit. If the create fails the block is skipped, but by then its
    // failure has been counted.
    m.faults().failAfter(call, 1);
    HKEY key = nullptr;
    // The handle is closed only after a successful open, so an open key left over from a failing
    // call would show in the count.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, deviceKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) RegCloseKey(key);
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, deviceKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      DWORD v = 3, size = 4;
      // These results are ignored on purpose: one of the calls may be the failing one, and the
      // checks after the block look only at the failure count and the open keys.
      RegSetValueExA(key, "SwapCopy", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
      RegQueryValueExA(key, "SwapCopy", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size);
      RegDeleteValueA(key, "SwapCopy");
      RegCloseKey(key);
    }
    EXPECT_EQ(m.faults().failed(call), 1u) << call;
    EXPECT_EQ(sim::OpenRegistryKeys(), 0u) << call;
  }
  // The store's own write failure reaches the registry calls too.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, deviceKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // This fault sits in the store, below the Reg functions. It surfaces as ERROR_ACCESS_DENIED
  // although the handle has full access, and it fires once, so the identical second write
  // succeeds.
  m.faults().failAfter(sim::RegistryCall::Write, 1);
  DWORD v = 9;
  EXPECT_EQ(RegSetValueExA(key, "SwapCopy", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExA(key, "SwapCopy", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace
