// UTF-16 strings of the NT-shaped calls to and from std::string.
#include "ntoskrnl/wide_string.h"

namespace sim {

std::string narrowWide(const WCHAR* s, size_t characters) {
  std::string out;
  if (!s) return out;
  for (size_t i = 0; i < characters; ++i) out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
  return out;
}

std::string narrowWide(const WCHAR* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return narrowWide(s, n);
}

std::u16string widen(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s) out += static_cast<char16_t>(c);
  return out;
}

}  // namespace sim
