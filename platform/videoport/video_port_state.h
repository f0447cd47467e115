// The simulated video port: it loads a miniport, calls its find-adapter on
// the machine's PCI buses, keeps the device extension, the access-range
// claims, the mappings and the error log, and hands requests and resets to
// the miniport. Tests reach it as m.part<sim::VideoPort>().
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "videoport/videoport.h"

namespace sim {

class Machine;
struct SimProcess;

// The file object of the request the port is running with this packet.
PVOID RequestFileObject(PVIDEO_REQUEST_PACKET packet);

enum class VideoPortCall : uint8_t {
#define VIDEOPORT_CALL(name) name,
#include "videoport/videoport_calls.def"
#undef VIDEOPORT_CALL
  Count
};

class VideoPort {
 public:
  explicit VideoPort(Machine& m);
  ~VideoPort();

  // The machine's failure injection, which these calls ask.
  Faults& faults() { return faults_; }

  // Loading: builds the driver object and the registry path and calls the
  // driver's entry point; answers what it returns.
  typedef ULONG (*DriverEntryRoutine)(PVOID driverObject, PVOID registryPath);
  ULONG loadDriver(DriverEntryRoutine entry);
  void unloadDriver();  // the driver's unload routine, when it set one
  PDRIVER_OBJECT driverObject() { return &driverObject_; }
  std::string deviceKey() const;  // the device key the registry parameters live in

  // After VideoPortInitialize.
  bool adapterStarted() const { return started_; }
  PVOID extension() { return extension_.empty() ? nullptr : extension_.data(); }
  const VIDEO_HW_INITIALIZATION_DATA& initData() const { return initData_; }
  PVOID hwContext() const { return hwContext_; }
  // Every find-adapter call: the bus offered, the status, "again".
  struct FindAdapterCall {
    ULONG bus;
    VP_STATUS status;
    bool again;
  };
  const std::vector<FindAdapterCall>& findAdapterCalls() const { return findCalls_; }
  const VIDEO_PORT_CONFIG_INFO& lastConfigInfo() const { return configInfo_; }

  // Requests and resets as the port hands them to the miniport, one at a
  // time. request() is a kernel-mode caller (the display driver's
  // EngDeviceIoControl); userRequest() is a DeviceIoControl on a handle,
  // carried in user mode with the handle's file object.
  STATUS_BLOCK request(ULONG ioControlCode, PVOID input, ULONG inputLength, PVOID output, ULONG outputLength,
                       BOOLEAN* handled = nullptr, PVOID fileObject = nullptr);
  STATUS_BLOCK userRequest(ULONG ioControlCode, PVOID input, ULONG inputLength, PVOID output, ULONG outputLength,
                           PVOID fileObject);
  // The last handle of a file object was closed: the miniport's close routine
  // hears of it (VideoPortSetFileObjectClosedRoutine).
  void fileObjectClosed(PVOID fileObject);
  void setFileObjectClosedRoutine(PVIDEO_FILE_OBJECT_CLOSED routine);
  size_t fileObjectsClosed() const;  // notifications handed to the miniport
  BOOLEAN resetHardware(ULONG columns = 80, ULONG rows = 50);

  // What the miniport did.
  struct ErrorLogEntry {
    VP_STATUS errorCode;
    ULONG uniqueId;
    ULONG ioControlCode;  // of the request, 0 without one
  };
  std::vector<ErrorLogEntry> errorLog() const;
  // Every VideoPortSetRegistryParameters that wrote, in order.
  struct RegistryWrite {
    std::string name;
    std::vector<uint8_t> data;
  };
  std::vector<RegistryWrite> registryWrites() const;
  void recordRegistryWrite(std::string name, std::vector<uint8_t> data);
  std::vector<VIDEO_ACCESS_RANGE> claims() const;
  // A range another driver holds unshared: a claim overlapping it fails.
  void claimForOtherDriver(VIDEO_ACCESS_RANGE range);
  struct DeviceBase {
    PVOID address;
    uint64_t physical;
    ULONG length;
    bool ioSpace;
  };
  std::vector<DeviceBase> deviceBases() const;
  struct ProcessMapping {
    SimProcess* process;
    PVOID address;
    uint64_t physical;
    ULONG length;
    ULONG inIoSpace;
  };
  std::vector<ProcessMapping> processMappings() const;

  // For the video port calls.
  ULONG initialize(PVOID driverObject, PVOID registryPath, PVIDEO_HW_INITIALIZATION_DATA data, PVOID hwContext);
  ULONG currentBus() const { return bus_; }
  void logError(PVIDEO_REQUEST_PACKET vrp, VP_STATUS code, ULONG uniqueId);
  VP_STATUS verifyAccessRanges(ULONG count, const VIDEO_ACCESS_RANGE* ranges);
  PVOID getDeviceBase(uint64_t physical, ULONG length, bool ioSpace);
  void freeDeviceBase(PVOID address);
  VP_STATUS mapMemory(uint64_t physical, PULONG length, PULONG inIoSpace, PVOID* virtualAddress);
  VP_STATUS unmapMemory(PVOID address, HANDLE process);

 private:
  Machine& machine_;
  mutable std::recursive_mutex mutex_;
  Faults& faults_;
  DRIVER_OBJECT driverObject_{};
  std::u16string registryPathText_;
  UNICODE_STRING registryPath_{};
  std::unique_ptr<DEVICE_OBJECT> device_;
  VIDEO_HW_INITIALIZATION_DATA initData_{};
  PVOID hwContext_ = nullptr;
  std::vector<uint8_t> extension_;
  VIDEO_PORT_CONFIG_INFO configInfo_{};
  ULONG bus_ = 0;
  bool started_ = false;
  // Serialises requests and close notifications, as the real port does.
  mutable std::recursive_mutex requestMutex_;
  STATUS_BLOCK carry(ULONG code, PVOID input, ULONG inputLength, PVOID output, ULONG outputLength, BOOLEAN* handled,
                     PVOID fileObject, KPROCESSOR_MODE mode);
  PVIDEO_FILE_OBJECT_CLOSED fileObjectClosed_ = nullptr;
  size_t closeNotifications_ = 0;
  std::vector<FindAdapterCall> findCalls_;
  std::vector<ErrorLogEntry> errorLog_;
  std::vector<RegistryWrite> registryWrites_;
  std::vector<VIDEO_ACCESS_RANGE> claims_;
  std::vector<VIDEO_ACCESS_RANGE> foreignClaims_;
  std::vector<DeviceBase> deviceBases_;
  std::vector<ProcessMapping> processMappings_;
};

}  // namespace sim
