// GUIDs as text and back.
#include <cstdio>

#include "com/com_types.h"

// The buffer holds exactly the 38 characters and the NUL. The first two bytes of Data4 form the
// fourth group, the other six the last.
std::string GuidToString(REFGUID g) {
  char text[GUID_STRING_LENGTH + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// Gives 0 to 15, or -1 for a character that is not a hexadecimal digit, which readHex turns into a
// failure.
static int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits at text[pos].
static bool readHex(const char* text, int pos, int digits, uint32_t* out) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    int d = hexDigit(text[pos + i]);
    if (d < 0) return false;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  *out = v;
  return true;
}

bool GuidFromString(const char* text, GUID* guid) {
  *guid = GUID_NULL;
  if (!text) return false;
  // Finding an early NUL first keeps the fixed positions tested below inside the text. The
  // character at 38 must then be the NUL, so trailing text is refused.
  for (int i = 0; i < GUID_STRING_LENGTH; ++i)
    if (text[i] == '\0') return false;
  if (text[GUID_STRING_LENGTH] != '\0' || text[0] != '{' || text[37] != '}') return false;
  if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return false;
  // Filled aside and copied out at the end, so a bad digit late in the text leaves the caller with
  // GUID_NULL.
  GUID g;
  uint32_t v;
  if (!readHex(text, 1, 8, &v)) return false;
  g.Data1 = v;
  if (!readHex(text, 10, 4, &v)) return false;
  g.Data2 = static_cast<WORD>(v);
  if (!readHex(text, 15, 4, &v)) return false;
  g.Data3 = static_cast<WORD>(v);
  // Text positions of the Data4 bytes. The step from 22 to 25 skips the dash at 24.
  static constexpr int bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!readHex(text, bytePos[i], 2, &v)) return false;
    g.Data4[i] = static_cast<BYTE>(v);
  }
  *guid = g;
  return true;
}

int STDAPICALLTYPE StringFromGUID2(REFGUID rguid, LPWSTR lpsz, int cchMax) {
  // The size counts characters, not bytes, and nothing is written when it is below 39.
  if (!lpsz || cchMax < GUID_STRING_LENGTH + 1) return 0;
  std::string s = GuidToString(rguid);
  for (int i = 0; i < GUID_STRING_LENGTH; ++i) lpsz[i] = static_cast<WCHAR>(s[i]);
  lpsz[GUID_STRING_LENGTH] = 0;
  return GUID_STRING_LENGTH + 1;
}
