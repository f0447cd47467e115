// The device handles of the simulated machine: what CreateFileA opened, the
// requests DeviceIoControl carried, and failures a test asks for.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel32/kernel32.h"

namespace sim {

class Machine;

class DeviceIo {
 public:
  explicit DeviceIo(Machine& m);
  ~DeviceIo();

  // The calls a test can make fail through the machine's faults().
  enum class Op { Open, Control };

  // One request as the port saw it and as the caller got it back.
  struct Carried {
    DWORD code;
    DWORD inputLength;
    DWORD outputLength;
    DWORD systemBufferLength;
    DWORD status;
    DWORD information;  // bytes copied back
  };
  std::vector<Carried> carried() const;
  size_t openDevices() const;

  // For the kernel32 calls.
  HANDLE open(unsigned display);
  bool close(HANDLE h);
  BOOL control(HANDLE h, DWORD code, LPVOID in, DWORD inLength, LPVOID out, DWORD outLength, LPDWORD returned);

 private:
  struct Device {
    unsigned head;
    ULONG_PTR fileObject;  // never reused, so a closed handle's state cannot pass to a new one
  };
  ULONG_PTR nextFileObject_ = 1;
  Machine& machine_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Device>> open_;
  std::vector<Carried> carried_;
};

// CloseHandle's way to a device handle: false when the handle is not one.
bool CloseDeviceHandle(HANDLE h);

}  // namespace sim
