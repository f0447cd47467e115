// GUIDs: text form, malformed texts and comparison.
#include <gtest/gtest.h>

#include "com/com_types.h"
#include "shell/shell_prop_sheet_ext.h"

namespace {

// All 16 bytes differ, so a swapped or repeated byte in either direction of the conversion would
// show.
constexpr CLSID tabClass = {0x3E91A4C2, 0x5D07, 0x4B8F, {0x9C, 0x36, 0xA2, 0xF0, 0xD8, 0xB1, 0xE4, 0x75}};

TEST(ComGuid, StringFormRoundTrips) {
  EXPECT_EQ(GuidToString(tabClass), "{3E91A4C2-5D07-4B8F-9C36-A2F0D8B1E475}");
  GUID g;
  // Lower-case digits are accepted on input, while the text form above comes out in upper case.
  ASSERT_TRUE(GuidFromString("{3e91a4c2-5d07-4b8f-9c36-a2f0d8b1e475}", &g));
  EXPECT_TRUE(IsEqualGUID(g, tabClass));
  EXPECT_EQ(GuidToString(IID_IShellPropSheetExt), "{000214E9-0000-0000-C000-000000000046}");
  EXPECT_EQ(GuidToString(IID_IClassFactory), "{00000001-0000-0000-C000-000000000046}");
  EXPECT_EQ(GuidToString(IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
}

TEST(ComGuid, MalformedTextsAreRefused) {
  // Beside the empty text, each entry breaks one rule: no braces, a digit too few, a digit too
  // many, a wrong separator, and a letter that is not hexadecimal.
  const char* bad[] = {"",
                       "3E91A4C2-5D07-4B8F-9C36-A2F0D8B1E475",
                       "{3E91A4C2-5D07-4B8F-9C36-A2F0D8B1E47}",
                       "{3E91A4C2-5D07-4B8F-9C36-A2F0D8B1E4755}",
                       "{3E91A4C2_5D07-4B8F-9C36-A2F0D8B1E475}",
                       "{3E91A4C2-5D07-4B8F-9C36-A2F0D8B1E47G}"};
  for (const char* text : bad) {
    // Starting from a valid GUID shows that a refused text clears the output to GUID_NULL and does
    // not leave the old value.
    GUID g = tabClass;
    EXPECT_FALSE(GuidFromString(text, &g)) << text;
    EXPECT_TRUE(IsEqualGUID(g, GUID_NULL)) << text;
  }
}

TEST(ComGuid, EveryFieldTakesPartInComparison) {
  // Fields 0 to 2 are Data1 to Data3, and 3 to 10 are the eight bytes of Data4, so field 10
  // changes Data4[7]. One flipped bit must be enough to make the GUIDs differ.
  for (int field = 0; field < 11; ++field) {
    GUID g = tabClass;
    if (field == 0)
      g.Data1 ^= 1;
    else if (field == 1)
      g.Data2 ^= 1;
    else if (field == 2)
      g.Data3 ^= 1;
    else
      g.Data4[field - 3] ^= 1;
    EXPECT_FALSE(IsEqualGUID(g, tabClass)) << field;
    EXPECT_FALSE(g == tabClass) << field;
  }
}

TEST(ComGuid, Utf16FormNeedsRoomForTheNul) {
  // 32 digits, 4 dashes and 2 braces make 38 characters, and the NUL makes 39. The limit counts
  // characters, not bytes, and the return value includes the NUL.
  WCHAR buf[39];
  EXPECT_EQ(StringFromGUID2(tabClass, buf, 38), 0);
  ASSERT_EQ(StringFromGUID2(tabClass, buf, 39), 39);
  EXPECT_EQ(buf[0], u'{');
  EXPECT_EQ(buf[37], u'}');
  EXPECT_EQ(buf[38], 0);
}

TEST(ComResults, CodesAndTests) {
  EXPECT_EQ(static_cast<uint32_t>(E_NOINTERFACE), 0x80004002u);
  EXPECT_EQ(static_cast<uint32_t>(E_FAIL), 0x80004005u);
  EXPECT_EQ(static_cast<uint32_t>(E_OUTOFMEMORY), 0x8007000Eu);
  EXPECT_EQ(static_cast<uint32_t>(E_INVALIDARG), 0x80070057u);
  EXPECT_EQ(static_cast<uint32_t>(CLASS_E_NOAGGREGATION), 0x80040110u);
  EXPECT_EQ(static_cast<uint32_t>(CLASS_E_CLASSNOTAVAILABLE), 0x80040111u);
  // S_FALSE is 1. Success is judged by the sign, so a result that is not S_OK can still be a
  // success.
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_FALSE(FAILED(S_OK));
}

TEST(ComTables, SlotsInStandardOrder) {
  // Each slot is one pointer, in the order the interfaces define them.
  EXPECT_EQ(offsetof(IClassFactoryVtbl, QueryInterface), 0 * sizeof(void*));
  // Slots 0 to 2 belong to the three IUnknown methods, so an interface's own methods begin at slot
  // 3. Callers go by position, and a moved entry would make them call the wrong function.
  EXPECT_EQ(offsetof(IClassFactoryVtbl, CreateInstance), 3 * sizeof(void*));
  EXPECT_EQ(offsetof(IClassFactoryVtbl, LockServer), 4 * sizeof(void*));
  EXPECT_EQ(offsetof(IShellPropSheetExtVtbl, AddPages), 3 * sizeof(void*));
  EXPECT_EQ(offsetof(IShellPropSheetExtVtbl, ReplacePage), 4 * sizeof(void*));
  EXPECT_EQ(sizeof(IShellPropSheetExtVtbl), 5 * sizeof(void*));
}

}  // namespace
