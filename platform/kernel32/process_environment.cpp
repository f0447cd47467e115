// The calling thread's last error, the process environment and what the
// processors look like to user mode.
#include <bit>
#include <cstring>

#include "kernel32/kernel32.h"
#include "kernel32/kernel32_internal.h"

using namespace sim::k32;

namespace {
// What GetSystemInfo reports besides the configured processors: an Intel
// Pentium Pro class machine with NT's user address range.
constexpr WORD kProcessorArchitectureIntel = 0;
constexpr DWORD kProcessorIntelPentium = 586;
constexpr WORD kProcessorLevel = 6;
constexpr WORD kProcessorRevision = 0x0109;
constexpr DWORD kAllocationGranularity = 0x10000;
constexpr uintptr_t kMinimumApplicationAddress = 0x00010000;
constexpr uintptr_t kMaximumApplicationAddress = 0x7FFEFFFF;
}  // namespace

VOID WINAPI SetLastError(DWORD dwErrCode) {
  Checkpoint(State());
  SetError(dwErrCode);
}

DWORD WINAPI GetLastError() {
  Checkpoint(State());
  return CurrentError();
}

DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  Impl& k = State();
  Checkpoint(k);
  if (!lpName || (!lpBuffer && nSize != 0)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string value;
  bool found;
  {
    std::lock_guard lock(k.mu);
    auto it = k.environment.find(UpperCased(lpName));
    found = it != k.environment.end();
    if (found) value = it->second;
  }
  if (!found) {
    SetError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const auto length = static_cast<DWORD>(value.size());
  // Too small: the size needed, terminating zero included; the buffer is untouched.
  if (nSize <= length) return length + 1;
  std::memcpy(lpBuffer, value.c_str(), length + 1);
  if (length == 0) SetError(ERROR_SUCCESS);  // tells an empty value from a failure
  return length;
}

VOID WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
  Impl& k = State();
  Checkpoint(k);
  if (!lpSystemInfo) return;
  SYSTEM_INFO info{};
  info.wProcessorArchitecture = kProcessorArchitectureIntel;
  info.dwPageSize = k.config.pageSize;
  info.lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(kMinimumApplicationAddress);
  info.lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(kMaximumApplicationAddress);
  info.dwActiveProcessorMask = k.config.activeProcessorMask;
  info.dwNumberOfProcessors = static_cast<DWORD>(std::popcount(k.config.activeProcessorMask));
  info.dwProcessorType = kProcessorIntelPentium;
  info.dwAllocationGranularity = kAllocationGranularity;
  info.wProcessorLevel = kProcessorLevel;
  info.wProcessorRevision = kProcessorRevision;
  *lpSystemInfo = info;
}
