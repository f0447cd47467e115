// CreateFileA, DeviceIoControl and the device side of CloseHandle: the user
// end of the video port's requests, with the I/O manager's buffered
// transfer: one system buffer as long as the longer of the two buffers, the
// input copied into it, the request carried in user mode, and exactly the
// Information bytes (never more than the output length) copied back.
#include "kernel32/device_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel32/kernel32_internal.h"
#include "machine/machine.h"
#include "videoport/video_port_state.h"

namespace sim {

DeviceIo::DeviceIo(Machine& m) : machine_(m) {}
DeviceIo::~DeviceIo() = default;

std::vector<DeviceIo::Carried> DeviceIo::carried() const {
  std::lock_guard lock(mutex_);
  return carried_;
}

size_t DeviceIo::openDevices() const {
  std::lock_guard lock(mutex_);
  return open_.size();
}

HANDLE DeviceIo::open(unsigned display) {
  std::lock_guard lock(mutex_);
  if (machine_.faults().shouldFail(Op::Open)) {
    k32::SetError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  VideoPort& port = machine_.part<VideoPort>();
  if (!port.adapterStarted() || display == 0 || display > machine_.config().board.heads.size()) {
    k32::SetError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  open_.push_back(std::make_unique<Device>(Device{display - 1, nextFileObject_++}));
  return reinterpret_cast<HANDLE>(open_.back().get());
}

bool DeviceIo::close(HANDLE h) {
  PVOID fileObject = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(open_.begin(), open_.end(), [h](auto& d) { return d.get() == h; });
    if (it == open_.end()) return false;
    fileObject = reinterpret_cast<PVOID>((*it)->fileObject);
    open_.erase(it);
  }
  // Each handle has a file object of its own: closing the handle closes it.
  machine_.part<VideoPort>().fileObjectClosed(fileObject);
  return true;
}

BOOL DeviceIo::control(HANDLE h, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength, LPDWORD returned) {
  PVOID fileObject = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(open_.begin(), open_.end(), [h](auto& d) { return d.get() == h; });
    if (it == open_.end()) {
      k32::SetError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    fileObject = reinterpret_cast<PVOID>((*it)->fileObject);
    if (machine_.faults().shouldFail(Op::Control)) {
      k32::SetError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
  }
  if ((inLength && !in) || (outLength && !out)) {
    k32::SetError(ERROR_INVALID_PARAMETER);  // the I/O manager cannot probe the buffer
    return FALSE;
  }
  const DWORD systemLength = std::max(inLength, outLength);
  std::vector<uint8_t> system(systemLength);
  if (inLength) std::memcpy(system.data(), in, inLength);
  PVOID buffer = systemLength ? system.data() : nullptr;
  STATUS_BLOCK sb = machine_.part<VideoPort>().userRequest(code, inLength ? buffer : nullptr, inLength,
                                                           outLength ? buffer : nullptr, outLength, fileObject);
  const DWORD copied = static_cast<DWORD>(std::min<ULONG_PTR>(sb.Information, outLength));
  if (copied) std::memcpy(out, system.data(), copied);
  if (returned) *returned = copied;
  {
    std::lock_guard lock(mutex_);
    carried_.push_back(Carried{code, inLength, outLength, systemLength, static_cast<DWORD>(sb.Status), copied});
  }
  if (sb.Status != NO_ERROR) {
    k32::SetError(static_cast<DWORD>(sb.Status));
    return FALSE;
  }
  return TRUE;
}

bool CloseDeviceHandle(HANDLE h) { return Machine::current().part<DeviceIo>().close(h); }

}  // namespace sim

namespace {

// "\\.\DisplayN" with N a decimal number from 1; 0 for any other name.
unsigned DisplayNumber(LPCSTR name) {
  static constexpr char kPrefix[] = "\\\\.\\Display";
  if (!name || std::strncmp(name, kPrefix, sizeof(kPrefix) - 1) != 0) return 0;
  const char* digits = name + sizeof(kPrefix) - 1;
  unsigned n = 0;
  if (!*digits) return 0;
  for (const char* c = digits; *c; ++c) {
    if (*c < '0' || *c > '9' || n > 1000) return 0;
    n = n * 10 + static_cast<unsigned>(*c - '0');
  }
  return n;
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD,
                          HANDLE) {
  sim::Kernel32Checkpoint();
  const unsigned display = DisplayNumber(lpFileName);
  if (!display || dwCreationDisposition != OPEN_EXISTING) {
    sim::k32::SetError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return sim::Machine::current().part<sim::DeviceIo>().open(display);
}

BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                            LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED) {
  sim::Kernel32Checkpoint();
  if (lpBytesReturned) *lpBytesReturned = 0;
  return sim::Machine::current().part<sim::DeviceIo>().control(hDevice, dwIoControlCode, lpInBuffer, nInBufferSize,
                                                               lpOutBuffer, nOutBufferSize, lpBytesReturned);
}
