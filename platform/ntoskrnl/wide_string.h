// UTF-16 strings of the NT-shaped calls to and from the stand-ins' std::string.
#pragma once
#include <string>

#include "win32/win32_types.h"

namespace sim {

std::string narrowWide(const WCHAR* s);                     // up to the NUL; non-ASCII as '?'
std::string narrowWide(const WCHAR* s, size_t characters);  // a counted string
std::u16string widen(const std::string& s);

}  // namespace sim
