// Locales and code page 1252.
#include <cstring>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_extras.h"
#include "machine/machine.h"

namespace {

// The locales the system knows, with the texts GetLocaleInfoA answers.
struct LocaleRow {
  // Matched whole, sort bits included, so an identifier needs its own row: 0x0009, a bare
  // language, finds nothing.
  LCID lcid;
  const char* language;         // LOCALE_ILANGUAGE
  const char* languageName;     // LOCALE_SLANGUAGE
  const char* englishLanguage;  // LOCALE_SENGLANGUAGE
  const char* abbrevLanguage;   // LOCALE_SABBREVLANGNAME
  const char* nativeLanguage;   // LOCALE_SNATIVELANGNAME (ANSI text; English name where 1252 has no letters)
  const char* country;          // LOCALE_ICOUNTRY
  const char* countryName;      // LOCALE_SCOUNTRY
  const char* englishCountry;   // LOCALE_SENGCOUNTRY
  const char* abbrevCountry;    // LOCALE_SABBREVCTRYNAME
  const char* ansiCodePage;     // LOCALE_IDEFAULTANSICODEPAGE
  const char* oemCodePage;      // LOCALE_IDEFAULTCODEPAGE
};

// GetLocaleInfoA scans the whole table and the last match wins, so keep each lcid unique. Texts
// hold code page 1252 bytes. "fran\xE7" is cut off from "ais" because a hex escape takes in every
// hex digit after it, and the "a" would become part of the number.
constexpr LocaleRow locales[] = {
    {0x0409, "0409", "English (United States)", "English", "ENU", "English", "1", "United States", "United States",
     "USA", "1252", "437"},
    {0x0809, "0809", "English (United Kingdom)", "English", "ENG", "English", "44", "United Kingdom", "United Kingdom",
     "GBR", "1252", "850"},
    {0x0407, "0407", "German (Standard)", "German", "DEU", "Deutsch", "49", "Germany", "Germany", "DEU", "1252", "850"},
    {0x040C, "040c", "French (Standard)", "French", "FRA",
     "fran\xE7"
     "ais",
     "33", "France", "France", "FRA", "1252", "850"},
    {0x0413, "0413", "Dutch (Standard)", "Dutch", "NLD", "Nederlands", "31", "Netherlands", "Netherlands", "NLD",
     "1252", "850"},
    {0x040A, "040a", "Spanish (Traditional Sort)", "Spanish", "ESP",
     "espa\xF1"
     "ol",
     "34", "Spain", "Spain", "ESP", "1252", "850"},
    {0x0C0A, "0c0a", "Spanish (Modern Sort)", "Spanish", "ESN",
     "espa\xF1"
     "ol",
     "34", "Spain", "Spain", "ESP", "1252", "850"},
    {0x0410, "0410", "Italian (Standard)", "Italian", "ITA", "italiano", "39", "Italy", "Italy", "ITA", "1252", "850"},
    {0x0416, "0416", "Portuguese (Brazilian)", "Portuguese", "PTB", "Portugu\xEAs", "55", "Brazil", "Brazil", "BRA",
     "1252", "850"},
    {0x0816, "0816", "Portuguese (Standard)", "Portuguese", "PTG", "portugu\xEAs", "351", "Portugal", "Portugal", "PRT",
     "1252", "850"},
    {0x0411, "0411", "Japanese", "Japanese", "JPN", "Japanese", "81", "Japan", "Japan", "JPN", "932", "932"},
    {0x0412, "0412", "Korean", "Korean", "KOR", "Korean", "82", "Korea", "Korea", "KOR", "949", "949"},
    {0x0804, "0804", "Chinese (PRC)", "Chinese", "CHS", "Chinese", "86", "People's Republic of China",
     "People's Republic of China", "CHN", "936", "936"},
    {0x0404, "0404", "Chinese (Taiwan)", "Chinese", "CHT", "Chinese", "886", "Taiwan", "Taiwan", "TWN", "950", "950"},
};

// Expects the type with its flag bits already removed. A type without a column gives nullptr,
// which GetLocaleInfoA turns into its failure.
const char* field(const LocaleRow& r, LCTYPE type) {
  switch (type) {
    case LOCALE_ILANGUAGE: return r.language;
    case LOCALE_SLANGUAGE: return r.languageName;
    case LOCALE_SENGLANGUAGE: return r.englishLanguage;
    case LOCALE_SABBREVLANGNAME: return r.abbrevLanguage;
    case LOCALE_SNATIVELANGNAME: return r.nativeLanguage;
    case LOCALE_ICOUNTRY: return r.country;
    case LOCALE_SCOUNTRY: return r.countryName;
    case LOCALE_SENGCOUNTRY: return r.englishCountry;
    case LOCALE_SABBREVCTRYNAME: return r.abbrevCountry;
    case LOCALE_IDEFAULTANSICODEPAGE: return r.ansiCodePage;
    case LOCALE_IDEFAULTCODEPAGE: return r.oemCodePage;
    default: return nullptr;
  }
}

// Code page 1252: bytes 0x80-0x9F differ from Latin-1; the five bytes the
// code page leaves open map to the control characters of the same number.
constexpr WCHAR cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Takes unsigned char so that high bytes don't arrive negative: 0x80 reads entry 0 and gives
// 0x20AC, while 0xE7 passes through as 0x00E7.
WCHAR toUnicode(unsigned char c) { return (c >= 0x80 && c < 0xA0) ? cp1252High[c - 0x80] : c; }

// -1 when code page 1252 has no byte for the character.
int toAnsi(WCHAR w) {
  // 0x80 to 0x9F must go through the table: 0x0081 is found there at index 1 and gives byte 0x81,
  // but 0x0080 is not in it and gives -1.
  if (w < 0x80 || (w >= 0xA0 && w <= 0xFF)) return w;
  // The index is the byte's offset from 0x80: 0x2019 stands at index 18 and gives 0x92.
  for (int i = 0; i < 32; ++i)
    if (cp1252High[i] == w) return 0x80 + i;
  return -1;
}

// The default code pages count as 1252 whatever locale is set, even one whose row names another,
// such as 0x0411 with 932.
bool knownCodePage(UINT cp) { return cp == CP_ACP || cp == CP_THREAD_ACP || cp == CP_WINDOWS_1252; }

// The two default locales, kept as a part of the machine: they start from its configuration and
// change through SetSystemLocale and SetUserLocale.
struct LocaleState {
  explicit LocaleState(sim::Machine& m)
      : systemLocale(m.config().locale.systemLocale), userLocale(m.config().locale.userLocale) {}
  LCID systemLocale;
  LCID userLocale;
};

LocaleState& state() { return sim::Machine::current().part<LocaleState>(); }

}  // namespace

namespace sim {
// Callers must test for -1 before narrowing the result, since as a char it would look like byte
// 0xFF.
int UnicodeToAnsi(WCHAR w) { return toAnsi(w); }
// The value is not checked against the table; with an lcid that has no row, GetLocaleInfoA fails
// for this default.
void SetSystemLocale(LCID lcid) { state().systemLocale = lcid; }
void SetUserLocale(LCID lcid) { state().userLocale = lcid; }
}  // namespace sim

LCID WINAPI GetSystemDefaultLCID() { return state().systemLocale; }
LCID WINAPI GetUserDefaultLCID() { return state().userLocale; }
// A LANGID is the low 16 bits of the LCID, so sort bits drop out: 0x00010407 gives 0x0407.
LANGID WINAPI GetSystemDefaultLangID() { return LANGIDFROMLCID(GetSystemDefaultLCID()); }
LANGID WINAPI GetUserDefaultLangID() { return LANGIDFROMLCID(GetUserDefaultLCID()); }
// Fixed, like GetOEMCP below; changing the default locales does not move either one. The code
// pages in the table are seen only through GetLocaleInfoA.
UINT WINAPI GetACP() { return CP_WINDOWS_1252; }
UINT WINAPI GetOEMCP() { return 437; }

int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
  // A null buffer is fine when cchData is 0, which asks for the size.
  if (cchData < 0 || (cchData > 0 && !lpLCData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Comes before the size query is answered, so a test can make that fail too.
  if (sim::callFails("GetLocaleInfoA")) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  LCID lcid = Locale;
  if (lcid == LOCALE_SYSTEM_DEFAULT) lcid = GetSystemDefaultLCID();
  // The neutral locale is answered as the user's default.
  if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_NEUTRAL) lcid = GetUserDefaultLCID();
  const char* text = nullptr;
  // The two flags are masked off because they would keep the type from matching a case in field;
  // they change nothing else.
  for (const auto& row : locales)
    if (row.lcid == lcid) text = field(row, LCType & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP));
  // Reached for an unknown locale and for an unknown type alike.
  if (!text) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Counts the terminating zero, so "USA" needs 4 and the copy below ends the string.
  int needed = static_cast<int>(std::strlen(text)) + 1;
  if (cchData == 0) return needed;
  // Nothing is written to a buffer that is too small.
  if (cchData < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpLCData, text, static_cast<size_t>(needed));
  return needed;
}

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  constexpr DWORD known = MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS;
  if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && !lpWideCharStr) ||
      (cchWideChar > 0 && static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)) ||
      !knownCodePage(CodePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Past this check the flags have no effect: every byte has a mapping, so MB_ERR_INVALID_CHARS
  // finds nothing to refuse.
  if ((dwFlags & ~known) || ((dwFlags & MB_PRECOMPOSED) && (dwFlags & MB_COMPOSITE))) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (sim::callFails("MultiByteToWideChar")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // With -1 the terminating zero is counted and converted, so "abc" gives 4. With an explicit
  // count the output is terminated only if the input range holds a zero.
  int length = cbMultiByte == -1 ? static_cast<int>(std::strlen(lpMultiByteStr)) + 1 : cbMultiByte;
  // Each byte becomes exactly one WCHAR, so the size is known without converting.
  if (cchWideChar == 0) return length;
  // What fits is written even when the call then fails: 5 bytes into room for 3 store three
  // characters and return 0.
  int n = length < cchWideChar ? length : cchWideChar;
  for (int i = 0; i < n; ++i) lpWideCharStr[i] = toUnicode(static_cast<unsigned char>(lpMultiByteStr[i]));
  if (length > cchWideChar) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return length;
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  constexpr DWORD known = WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_COMPOSITECHECK | WC_NO_BEST_FIT_CHARS;
  if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) ||
      (cbMultiByte > 0 && static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr)) ||
      !knownCodePage(CodePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dwFlags & ~known) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (sim::callFails("WideCharToMultiByte")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  int length = cchWideChar;
  // Counts up to and including the terminating zero, so the output is terminated as well.
  if (length == -1) {
    length = 0;
    while (lpWideCharStr[length]) ++length;
    ++length;
  }
  char fallback = lpDefaultChar ? *lpDefaultChar : '?';
  bool usedDefault = false;
  int out = 0;
  for (int i = 0; i < length; ++i) {
    WCHAR w = lpWideCharStr[i];
    // Looked up before the index may skip a low surrogate. Surrogates are not in the table, so a
    // pair gives -1 here and takes the default character.
    int c = toAnsi(w);
    // A surrogate pair is one character: one default character for both.
    if (w >= 0xD800 && w < 0xDC00 && i + 1 < length && lpWideCharStr[i + 1] >= 0xDC00 && lpWideCharStr[i + 1] < 0xE000)
      ++i;
    if (c < 0) {
      // Going through unsigned char keeps a default character above 0x7F from turning negative;
      // the store below narrows it back.
      c = static_cast<unsigned char>(fallback);
      usedDefault = true;
    }
    // A size query runs the same loop without storing, because pairs make the output shorter than
    // the input: "A", one pair and the zero are 4 units but 3 bytes.
    if (cbMultiByte > 0) {
      // Tested before each store, so the bytes that fitted stay in the buffer, and
      // lpUsedDefaultChar is left unset on this path.
      if (out >= cbMultiByte) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      lpMultiByteStr[out] = static_cast<char>(c);
    }
    ++out;
  }
  // Also answered for a size query, so a caller can learn of a loss before converting.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  return out;
}
