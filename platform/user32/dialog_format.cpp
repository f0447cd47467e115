// wsprintfA: user32's formatter.
#include <cstring>
#include <string>

#include "kernel32/kernel32_extras.h"
#include "user32/dialog_format.h"

namespace {

// Formats text into a caller's buffer by user32's rules. wvsprintfA walks the format, parses each
// field's flags, width, precision and size, turns the argument into a prefix and a body, and hands
// both to emit for padding. Everything printed passes through Out::put, which drops characters
// once 1023 are stored, so there is always room for the final NUL and the count matches what was
// stored.
struct Out {
  char* p;
  int n = 0;
  void put(char c) {
    if (n < WSPRINTF_LIMIT - 1) p[n++] = c;
  }
  void pad(int count, char c) {
    for (int i = 0; i < count; ++i) put(c);
  }
};

// One field: the body text and the sign/prefix part that zero padding goes
// after ("-" or "0x").
void emit(Out& out, const std::string& prefix, const std::string& body, int width, bool left, bool zero) {
  // Width is a minimum: a longer field gets no fill and is not cut. For -42 in width 5 the fill is
  // 2, giving "-0042" with zeros, "  -42" with blanks, or "-42  " when left-aligned, which wins
  // over zero.
  int len = static_cast<int>(prefix.size() + body.size());
  int fill = width > len ? width - len : 0;
  if (left) {
    for (char c : prefix) out.put(c);
    for (char c : body) out.put(c);
    out.pad(fill, ' ');
  } else if (zero) {
    for (char c : prefix) out.put(c);
    out.pad(fill, '0');
    for (char c : body) out.put(c);
  } else {
    out.pad(fill, ' ');
    for (char c : prefix) out.put(c);
    for (char c : body) out.put(c);
  }
}

// Builds the number from its last digit forward. The loop runs at least once, so 0 gives "0" even
// with precision 0; 7 with precision 3 gives "007".
std::string digits(uint32_t v, unsigned base, bool upper, int precision) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), set[v % base]);
    v /= base;
  } while (v);
  while (static_cast<int>(s.size()) < precision) s.insert(s.begin(), '0');
  return s;
}

// A negative conversion result means no ANSI character, and '?' takes its place.
char ansiOf(WCHAR w) {
  int c = sim::UnicodeToAnsi(w);
  return c < 0 ? '?' : static_cast<char>(c);
}

}  // namespace

int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list args) {
  if (!lpOut) return 0;
  Out out{lpOut};
  const char* f = lpFmt ? lpFmt : "";
  while (*f) {
    if (*f != '%') {
      out.put(*f++);
      continue;
    }
    // Remembers where the field began, so an unfinished one can be printed back.
    const char* start = f++;
    bool left = false, alt = false, zero = false;
    // Flags may come in any order and repeat. In "%05d" the 0 is taken here as a flag, leaving 5
    // as the width.
    for (;; ++f) {
      if (*f == '-')
        left = true;
      else if (*f == '#')
        alt = true;
      else if (*f == '0')
        zero = true;
      else
        break;
    }
    int width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    // -1 means no precision was given, unlike a bare '.', which means 0.
    int precision = -1;
    if (*f == '.') {
      ++f;
      precision = 0;
      while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
    }
    enum { Default, Wide, Ansi } size = Default;
    if (*f == 'l') {
      size = Wide;
      ++f;
    } else if (*f == 'h') {
      size = Ansi;
      ++f;
    }
    char type = *f;
    if (!type) {
      // A lone '%' at the end prints as it stands.
      for (const char* p = start; p < f; ++p) out.put(*p);
      break;
    }
    ++f;
    switch (type) {
      case '%': out.put('%'); break;
      case 'c':
      case 'C': {
        int v = va_arg(args, int);
        // The capital type flips the default: C is wide unless h is given, c is narrow unless l is
        // given. S and s follow the same rule.
        bool wide = (type == 'C') ? size != Ansi : size == Wide;
        char c = wide ? ansiOf(static_cast<WCHAR>(v)) : static_cast<char>(v);
        emit(out, "", std::string(1, c), width, left, false);
        break;
      }
      case 's':
      case 'S': {
        bool wide = (type == 'S') ? size != Ansi : size == Wide;
        std::string body;
        if (wide) {
          const WCHAR* w = va_arg(args, const WCHAR*);
          if (!w) body = "(null)";
          // The precision is tested before the next character is taken, so no more are converted
          // than will be printed.
          for (; w && *w && (precision < 0 || static_cast<int>(body.size()) < precision); ++w) body += ansiOf(*w);
        } else {
          const char* s = va_arg(args, const char*);
          if (!s) s = "(null)";
          size_t len = std::strlen(s);
          if (precision >= 0 && static_cast<size_t>(precision) < len) len = static_cast<size_t>(precision);
          body.assign(s, len);
        }
        // Needed for the wide "(null)", which skipped the loop's limit: precision 3 leaves "(nu".
        if (precision >= 0 && static_cast<int>(body.size()) > precision) body.resize(static_cast<size_t>(precision));
        emit(out, "", body, width, left, zero);
        break;
      }
      case 'd':
      case 'i': {
        int32_t v = va_arg(args, int32_t);
        // Negated as unsigned, because the lowest int32_t has no positive counterpart; it gives
        // 2147483648 without overflow.
        uint32_t mag = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        // An explicit precision turns zero padding off: 7 with "%05.2d" gives "   07".
        emit(out, v < 0 ? "-" : "", digits(mag, 10, false, precision), width, left, zero && precision < 0);
        break;
      }
      case 'u':
        emit(out, "", digits(va_arg(args, uint32_t), 10, false, precision), width, left, zero && precision < 0);
        break;
      case 'x':
      case 'X': {
        uint32_t v = va_arg(args, uint32_t);
        // Zero gets no prefix even with '#'.
        std::string prefix = (alt && v) ? (type == 'x' ? "0x" : "0X") : "";
        emit(out, prefix, digits(v, 16, type == 'X', precision), width, left, zero && precision < 0);
        break;
      }
      default:
        // An unknown type prints the character itself.
        out.put(type);
        break;
    }
  }
  lpOut[out.n] = '\0';
  return out.n;
}

int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
  va_list args;
  va_start(args, lpFmt);
  int n = wvsprintfA(lpOut, lpFmt, args);
  va_end(args);
  return n;
}
