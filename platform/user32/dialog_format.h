// wsprintfA: user32's formatter. Its rules, not the C library's:
// %[-][#][0][width][.precision][l|h]type with types c C d i u x X s S and %%;
// no floating point, no '*' widths; l and h select the wide and the ANSI forms
// of c and s (%ls is a UTF-16 string, converted to the ANSI code page);
// integers are 32 bits; a null string prints "(null)"; the output holds at
// most 1024 characters with the terminating NUL. The answer counts the
// characters stored, without the NUL.
#pragma once
#include <cstdarg>

#include "win32/win32_types.h"

#define WINAPIV
constexpr int WSPRINTF_LIMIT = 1024;

int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);
