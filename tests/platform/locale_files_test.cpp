// kernel32's locale, code-page conversion and file search.
#include <gtest/gtest.h>

#include <cstring>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_extras.h"
#include "machine/machine.h"
#include "version/version.h"

namespace {

TEST(Locale, EnglishLanguageNameFollowsTheSystemLocale) {
  struct Case {
    LCID lcid;
    const char* language;
  } cases[] = {{0x0409, "English"}, {0x0407, "German"},  {0x040C, "French"},
               {0x0413, "Dutch"},   {0x0C0A, "Spanish"}, {0x0411, "Japanese"},
               {0x0412, "Korean"},  {0x0804, "Chinese"}, {0x0416, "Portuguese"}};
  for (const auto& c : cases) {
    // The locale is part of the configuration, so each language gets a machine of its own,
    // destroyed before the next turn builds another.
    sim::Machine m{sim::Machine::Defaults().systemLocale(c.lcid)};
    char name[20];
    int n = GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, name, sizeof name);
    // The answer includes the NUL: "German" gives 6 + 1 = 7. The longest name here, "Portuguese",
    // needs 11 of the 20 bytes.
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.language)) + 1) << c.language;
    EXPECT_STREQ(name, c.language);
    EXPECT_EQ(GetSystemDefaultLCID(), c.lcid);
    EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);  // the user's locale is a knob of its own
  }
}

TEST(Locale, SizeRules) {
  sim::Machine m{sim::Machine::Defaults().systemLocale(0x0407)};
  EXPECT_EQ(GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, nullptr, 0), 7);  // "German" and NUL
  // Six bytes hold the letters of "German" but not its NUL, so the buffer is exactly one short of
  // the 7 needed.
  char small[6] = "xxxxx";
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, small, sizeof small), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  char buf[32];
  // The LOCALE_NOUSEROVERRIDE bit must not disturb the choice of item: the answer is the same 7 as
  // without it.
  EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_SENGLANGUAGE | LOCALE_NOUSEROVERRIDE, buf, sizeof buf), 7);
  // The language id comes as text, four hexadecimal digits and the NUL, hence 5.
  EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_ILANGUAGE, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "0407");
  // An unknown locale fails here, and further down an unknown item fails for a locale that is
  // known.
  EXPECT_EQ(GetLocaleInfoA(0x7777, LOCALE_SENGLANGUAGE, buf, sizeof buf), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetLocaleInfoA(0x0407, 0x7777, buf, sizeof buf), 0);
  // Changes the locale of the running machine, and the next query must see it at once. "French"
  // also takes 7 bytes, so the string comparison is what tells it from "German".
  sim::SetSystemLocale(0x040C);
  EXPECT_EQ(GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGLANGUAGE, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "French");
}

TEST(CodePage, MultiByteToWideCharSizeRules) {
  sim::Machine m;
  WCHAR w[16];
  // -1 counts the NUL; an explicit length does not add one.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "Swap", -1, nullptr, 0), 5);
  // Four characters were asked for and four are counted, so a caller who passes a length has to
  // terminate the result itself.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "Swap", 4, nullptr, 0), 4);
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "Swap", -1, w, 16), 5);
  EXPECT_EQ(w[0], u'S');
  EXPECT_EQ(w[4], 0);
  // Too small: nothing is answered, the error says why.
  SetLastError(0);
  // Four places for five characters, the NUL being the fifth, so the call answers 0 rather than a
  // shortened count.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "Swap", -1, w, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Bad requests.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "Swap", 0, w, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // From here each call breaks one rule: no source, a size without a buffer, a negative size, a
  // code page that is refused (65001, UTF-8), and two flags that exclude each other.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, w, 16), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "Swap", -1, nullptr, 16), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "Swap", -1, w, -1), 0);
  EXPECT_EQ(MultiByteToWideChar(65001, 0, "Swap", -1, w, 16), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED | MB_COMPOSITE, "Swap", -1, w, 16), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

TEST(CodePage, Windows1252BothWays) {
  sim::Machine m;
  // The first four bytes map to the euro sign, the ellipsis, the trade mark sign and e acute. 0x81
  // has no character in Windows-1252 and passes through as U+0081, so the way back can restore it.
  const char ansi[] = "\x80\x85\x99\xE9\x81";
  const WCHAR unicode[] = {0x20AC, 0x2026, 0x2122, 0x00E9, 0x0081, 0};
  WCHAR w[8];
  // Five characters and the NUL make 6. The loop after it compares the NUL as well.
  ASSERT_EQ(MultiByteToWideChar(1252, 0, ansi, -1, w, 8), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(w[i], unicode[i]) << i;
  char back[8];
  // Starts as TRUE so that the EXPECT_FALSE below proves the call wrote it.
  BOOL usedDefault = TRUE;
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, unicode, -1, back, 8, nullptr, &usedDefault), 6);
  EXPECT_STREQ(back, ansi);
  EXPECT_FALSE(usedDefault);
  // A character the code page lacks becomes the default character.
  const WCHAR foreign[] = {u'A', 0x0416, u'B', 0};
  // U+0416 is a Cyrillic letter. It turns into a single '?', so the length stays 4 with the NUL.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, foreign, -1, back, 8, nullptr, &usedDefault), 4);
  EXPECT_STREQ(back, "A?B");
  EXPECT_TRUE(usedDefault);
  // The caller's own default character replaces '?', and a null pointer for the used-default flag
  // is accepted.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, foreign, -1, back, 8, "#", nullptr), 4);
  EXPECT_STREQ(back, "A#B");
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, foreign, -1, nullptr, 0, nullptr, nullptr), 4);
  // "A?B" needs 4 bytes with its NUL, so 3 is one too few.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, foreign, -1, back, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(CodePage, ConversionsFailOnRequest) {
  sim::Machine m;
  WCHAR w[8];
  // The fault is chosen by the function's name and counts calls: the second fails and the third
  // works again. A success answers 2, for "a" and its NUL.
  m.faults().failAfter("MultiByteToWideChar", 2);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", -1, w, 8), 2);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", -1, w, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a", -1, w, 8), 2);
}

TEST(SystemDirectory, SizeRulesAndFinding) {
  sim::Machine m{sim::Machine::Defaults().systemFile("cwlangge.hlp", 1234).systemFile("CWLangGE.dll")};
  char dir[64];
  EXPECT_EQ(GetSystemDirectoryA(dir, 0), 18u);  // "C:\WINNT\system32" and the NUL
  // A buffer that is too small gets the size needed with the NUL, 18, while success gives the
  // length without it, 17. A caller can therefore detect failure by an answer that is not below
  // the size it passed.
  EXPECT_EQ(GetSystemDirectoryA(dir, 17), 18u);
  EXPECT_EQ(GetSystemDirectoryA(dir, sizeof dir), 17u);
  EXPECT_STREQ(dir, "C:\\WINNT\\system32");

  WIN32_FIND_DATAA data;
  // The search ignores case, yet cFileName gives the spelling the file was configured with.
  HANDLE h = FindFirstFileA("C:\\WINNT\\SYSTEM32\\CWLANGGE.HLP", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "cwlangge.hlp");
  EXPECT_EQ(data.nFileSizeLow, 1234u);
  // FindFirstFileA has already delivered the single match, so the first step onward finds the end.
  EXPECT_FALSE(FindNextFileA(h, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));
  // The first FindClose ended the handle, so closing it again has to fail.
  EXPECT_FALSE(FindClose(h));

  // The pattern fits both configured files: one comes from FindFirstFileA, the other from the
  // first FindNextFileA, and the second FindNextFileA fails.
  h = FindFirstFileA("C:\\WINNT\\system32\\cwlang*", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FindNextFileA(h, &data));
  EXPECT_FALSE(FindNextFileA(h, &data));
  FindClose(h);

  // A missing file in a known directory and a directory that does not exist are told apart by the
  // error code.
  EXPECT_EQ(FindFirstFileA("C:\\WINNT\\system32\\cwlangfr.hlp", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA("D:\\other\\cwlangge.hlp", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  sim::RemoveSystemFile("cwlangge.hlp");
  EXPECT_EQ(FindFirstFileA("C:\\WINNT\\system32\\cwlangge.hlp", &data), INVALID_HANDLE_VALUE);
  // The DLL is still present, so this failure comes from the fault and not from the removal above.
  m.faults().failAfter("FindFirstFileA", 1);
  EXPECT_EQ(FindFirstFileA("C:\\WINNT\\system32\\CWLangGE.dll", &data), INVALID_HANDLE_VALUE);
}

sim::FileVersionConfig driverVersion() {
  sim::FileVersionConfig v;
  // Elements 0 and 3 are the outer two of four parts. In the fixed block they become 3 in the high
  // word of the upper half, 0x00030000, and 12 in the low word of the lower half.
  v.fileVersion[0] = 3;
  v.fileVersion[3] = 12;
  v.productVersion[0] = 3;
  v.productVersion[3] = 12;
  v.strings = {{"CompanyName", "Calderwyn"}, {"ProductVersion", "3, 0, 12"}};
  return v;
}

TEST(VersionInfo, ProductVersionThroughTheStringTable) {
  sim::Machine m{sim::Machine::Defaults().systemFile("razazevor.dll", 400000, driverVersion()).systemFile("plain.dll")};
  // A non-zero start value shows that the call writes 0 to the handle.
  DWORD handle = 7;
  DWORD size = GetFileVersionInfoSizeA("C:\\WINNT\\system32\\razazevor.dll", &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  // VerQueryValueA answers with pointers into this block, so it must outlive p and fixed.
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA("C:\\WINNT\\system32\\razazevor.dll", 0, size, block.data()));
  LPVOID p = nullptr;
  UINT len = 0;
  // The table's name is a language and a code page in hexadecimal: 0409 is US English and 04B0 is
  // 1200, Unicode.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\ProductVersion", &p, &len));
  EXPECT_STREQ(static_cast<const char*>(p), "3, 0, 12");
  // Eight characters and the NUL.
  EXPECT_EQ(len, 9u);
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &p, &len));
  auto* fixed = static_cast<VS_FIXEDFILEINFO*>(p);
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00030000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 12u);
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &p, &len));
  // One translation is a pair of WORDs, language first and then code page, so 4 bytes.
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(static_cast<WORD*>(p)[0], 0x0409);
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\FileDescription", &p, &len));
  // A failed query sets the length to 0 instead of leaving the 4 from the query before.
  EXPECT_EQ(len, 0u);

  // A file without version information, and one that is not there.
  EXPECT_EQ(GetFileVersionInfoSizeA("C:\\WINNT\\system32\\plain.dll", &handle), 0u);
  // 1813 is the Win32 error ERROR_RESOURCE_TYPE_NOT_FOUND: the file exists but carries no version
  // resource.
  EXPECT_EQ(GetLastError(), 1813u);
  EXPECT_EQ(GetFileVersionInfoSizeA("C:\\WINNT\\system32\\none.dll", &handle), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(VersionInfo, ShortBufferHoldsOnlyWhatFits) {
  sim::Machine m{sim::Machine::Defaults().systemFile("razazevor.dll", 1, driverVersion())};
  DWORD size = GetFileVersionInfoSizeA("razazevor.dll", nullptr);
  std::vector<unsigned char> block(size);
  // Cut inside the string table: the product version lies beyond the copy.
  ASSERT_TRUE(GetFileVersionInfoA("razazevor.dll", 0, size - 3, block.data()));
  LPVOID p;
  UINT len;
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\ProductVersion", &p, &len));
  // CompanyName stands before ProductVersion in the table, so it survives the cut. The lower-case
  // b0 shows that the block's name is matched without regard to case.
  EXPECT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\CompanyName", &p, &len));
  // Losing the last 3 bytes still counts as success, but a buffer of 8 bytes is refused outright.
  EXPECT_FALSE(GetFileVersionInfoA("razazevor.dll", 0, 8, block.data()));
}

}  // namespace
