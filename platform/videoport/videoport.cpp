// The video port calls of videoport.h on the simulated machine.
#include <cstring>

#include "board/board.h"
#include "board/register_space.h"
#include "machine/machine.h"
#include "ntoskrnl/kernel_services.h"
#include "ntoskrnl/virtual_clock.h"
#include "ntoskrnl/wide_string.h"
#include "videoport/video_port_state.h"

namespace sim {

namespace {

// Treats each range as half-open, so neighbours that only touch do not collide: 0x3C0 with length
// 0x20 ends at 0x3E0 and leaves a range starting there free. I/O and memory addresses are separate
// spaces and never overlap. The sums are made in 64 bits, so a range ending at the 4 GB mark does
// not wrap.
bool overlaps(const VIDEO_ACCESS_RANGE& a, const VIDEO_ACCESS_RANGE& b) {
  if (a.RangeInIoSpace != b.RangeInIoSpace) return false;
  uint64_t a0 = static_cast<uint64_t>(a.RangeStart.QuadPart), b0 = static_cast<uint64_t>(b.RangeStart.QuadPart);
  return a0 < b0 + b.RangeLength && b0 < a0 + a.RangeLength;
}

}  // namespace

VideoPort::VideoPort(Machine& m) : machine_(m), faults_(m.faults()) {}

// Register views still mapped go with the machine's RegisterSpace.
VideoPort::~VideoPort() = default;

// loadDriver creates this key and both registry parameter calls use it, so they have to agree on
// the path built here.
std::string VideoPort::deviceKey() const { return machine_.config().videoPort.servicesKey + "\\Device0"; }

// Builds the driver object and registry path as members, since the driver may keep pointers to
// them after its entry routine returns. The result is whatever the entry routine answers; the
// adapter itself is started when that routine calls VideoPortInitialize.
ULONG VideoPort::loadDriver(DriverEntryRoutine entry) {
  std::memset(&driverObject_, 0, sizeof(driverObject_));
  driverObject_.Type = 4;
  driverObject_.Size = sizeof(DRIVER_OBJECT);
  registryPathText_ = widen(machine_.config().videoPort.servicesKey);
  registryPath_.Buffer = reinterpret_cast<PWSTR>(registryPathText_.data());
  // Counted-string lengths are in bytes, not characters: a path of 10 code units gives Length 20
  // and MaximumLength 22, the extra 2 leaving room for a terminator.
  registryPath_.Length = static_cast<USHORT>(2 * registryPathText_.size());
  registryPath_.MaximumLength = static_cast<USHORT>(registryPath_.Length + 2);
  driverObject_.RegistryPath = &registryPath_;
  // Done before the entry routine runs, because the miniport may read or write its parameters
  // while it is still being initialised.
  machine_.registry().createKey(deviceKey());
  return entry(&driverObject_, &registryPath_);
}

void VideoPort::unloadDriver() {
  if (driverObject_.DriverUnload) driverObject_.DriverUnload(&driverObject_);
}

// Runs the miniport's start-up: check the registration record, set up the device object and
// extension, then probe buses until one adapter initialises. Only then is started_ set, and
// request, resetHardware and fileObjectClosed call into the miniport only while it is.
ULONG VideoPort::initialize(PVOID driverObject, PVOID, PVIDEO_HW_INITIALIZATION_DATA data, PVOID hwContext) {
  constexpr ULONG kRevisionMismatch = 0xC0000059;
  // A larger record is accepted, but only the part this port knows is copied below.
  if (!data || data->HwInitDataSize < sizeof(VIDEO_HW_INITIALIZATION_DATA)) return kRevisionMismatch;
  if (!data->HwFindAdapter || !data->HwInitialize || !data->HwStartIO)
    return static_cast<ULONG>(STATUS_INVALID_PARAMETER);
  // Copied by value, because later requests and resets call through these pointers after the
  // caller's record may be gone.
  initData_ = *data;
  hwContext_ = hwContext;
  auto* drv = static_cast<PDRIVER_OBJECT>(driverObject);
  // The device object is exclusive until the miniport says otherwise.
  device_ = std::make_unique<DEVICE_OBJECT>();
  std::memset(device_.get(), 0, sizeof(DEVICE_OBJECT));
  device_->Type = 3;
  device_->Size = sizeof(DEVICE_OBJECT);
  device_->DriverObject = drv;
  device_->Flags = DO_EXCLUSIVE;
  // The miniport receives its extension zeroed. It is not cleared again between probes, so what
  // one HwFindAdapter call stores there is still present in the next.
  extension_.assign(data->HwDeviceExtensionSize, 0);
  device_->DeviceExtension = extension();
  if (drv) drv->DeviceObject = device_.get();

  // Only a PCI adapter is searched for across several buses; any other interface type gets a
  // single pass with bus number 0.
  const ULONG buses = data->AdapterInterfaceType == PCIBus ? machine_.config().board.pciBuses : 1;
  const ULONG length = machine_.config().videoPort.configInfoLength ? machine_.config().videoPort.configInfoLength
                                                                    : sizeof(VIDEO_PORT_CONFIG_INFO);
  // With two PCI buses, if the miniport rejects bus 0 without asking for another call and accepts
  // bus 1, findCalls_ holds two entries. The search ends as soon as started_ is set.
  for (ULONG bus = 0; bus < buses && !started_; ++bus) {
    for (;;) {
      // Rebuilt for every call, so settings left by a rejected probe cannot leak into the next
      // one.
      std::memset(&configInfo_, 0, sizeof(configInfo_));
      configInfo_.Length = length;
      configInfo_.SystemIoBusNumber = bus;
      configInfo_.AdapterInterfaceType = data->AdapterInterfaceType;
      configInfo_.InterruptMode = LevelSensitive;
      // Set ahead of HwFindAdapter because the miniport reads configuration space from inside it,
      // and the bus data calls take no bus number but use the port's current one.
      bus_ = bus;
      UCHAR again = 0;
      VP_STATUS s = data->HwFindAdapter(extension(), hwContext, nullptr, &configInfo_, &again);
      findCalls_.push_back(FindAdapterCall{bus, s, again != 0});
      if (s == NO_ERROR) {
        // An adapter that is found but fails to initialise ends the probing of this bus, whatever
        // the again flag says; the outer loop then moves on to the next bus.
        started_ = data->HwInitialize(extension()) != 0;
        break;
      }
      // A failed probe with the again flag set repeats on the same bus, so it is the miniport that
      // has to end this loop by clearing the flag.
      if (!again) break;
    }
  }
  if (!started_) {
    // The driver object must drop its pointer before the device object is destroyed, or it would
    // dangle.
    if (drv) drv->DeviceObject = nullptr;
    device_.reset();
    extension_.clear();
    return static_cast<ULONG>(STATUS_NO_SUCH_DEVICE);
  }
  return STATUS_SUCCESS;
}

// The port's record of a request in progress: the packet the miniport sees
// and, beside it, the file object the I/O request packet carries.
struct RequestContext {
  VIDEO_REQUEST_PACKET packet;
  PVOID fileObject;
};
// Points at the record on the stack of the carry call running on this thread, and is null outside
// one. Being per thread, it cannot expose another thread's request.
static thread_local const RequestContext* tRequest = nullptr;

// Matches by the packet's address, not its contents, so a miniport that passes a copy of its
// packet gets null.
PVOID RequestFileObject(PVIDEO_REQUEST_PACKET packet) {
  return tRequest && &tRequest->packet == packet ? tRequest->fileObject : nullptr;
}

// Runs as kernel mode. The handled flag is optional and receives HwStartIO's own return value,
// separate from the status block.
STATUS_BLOCK VideoPort::request(ULONG code, PVOID input, ULONG inputLength, PVOID output, ULONG outputLength,
                                BOOLEAN* handled, PVOID fileObject) {
  return carry(code, input, inputLength, output, outputLength, handled, fileObject, KernelMode);
}

// Runs as user mode and does not report HwStartIO's return value, so the caller has just the
// status block to go by.
STATUS_BLOCK VideoPort::userRequest(ULONG code, PVOID input, ULONG inputLength, PVOID output, ULONG outputLength,
                                    PVOID fileObject) {
  return carry(code, input, inputLength, output, outputLength, nullptr, fileObject, UserMode);
}

// The caller's mode is set inside the port's serialisation, so that a
// kernel-mode request on one thread never runs under another thread's
// user-mode request or the other way round.
STATUS_BLOCK VideoPort::carry(ULONG code, PVOID input, ULONG inputLength, PVOID output, ULONG outputLength,
                              BOOLEAN* handled, PVOID fileObject, KPROCESSOR_MODE mode) {
  // Held until HwStartIO has returned, which is what keeps requests and file-close notifications
  // from running at the same time on different threads.
  std::lock_guard serial(requestMutex_);
  Kernel& kernel = machine_.part<Kernel>();
  const KPROCESSOR_MODE before = kernel.previousMode();
  kernel.setPreviousMode(mode);
  STATUS_BLOCK status{};
  // Preset to a failure, so a port that has not started, or a miniport that never fills in the
  // status, does not report success.
  status.Status = ERROR_INVALID_PARAMETER;
  RequestContext context{VIDEO_REQUEST_PACKET{code, &status, input, inputLength, output, outputLength}, fileObject};
  const RequestContext* outer = tRequest;
  tRequest = &context;
  BOOLEAN h = started_ ? initData_.HwStartIO(extension(), &context.packet) : FALSE;
  // Must be undone before returning, since context is a local. The earlier value is restored
  // rather than null, so an enclosing record would stay reachable.
  tRequest = outer;
  kernel.setPreviousMode(before);
  if (handled) *handled = h;
  return status;
}

void VideoPort::setFileObjectClosedRoutine(PVIDEO_FILE_OBJECT_CLOSED routine) {
  std::lock_guard serial(requestMutex_);
  fileObjectClosed_ = routine;
}

// The count covers only notifications really delivered: nothing is counted before the adapter
// starts, without a registered routine or for a null file object.
void VideoPort::fileObjectClosed(PVOID fileObject) {
  std::lock_guard serial(requestMutex_);
  if (!started_ || !fileObjectClosed_ || !fileObject) return;
  ++closeNotifications_;
  fileObjectClosed_(extension(), fileObject);
}

size_t VideoPort::fileObjectsClosed() const {
  std::lock_guard serial(requestMutex_);
  return closeNotifications_;
}

BOOLEAN VideoPort::resetHardware(ULONG columns, ULONG rows) {
  if (!started_ || !initData_.HwResetHw) return FALSE;
  return initData_.HwResetHw(extension(), columns, rows);
}

// A null packet is allowed and logged with control code 0. The lock here is mutex_, not
// requestMutex_, so logging from within a request does not involve the request lock.
void VideoPort::logError(PVIDEO_REQUEST_PACKET vrp, VP_STATUS code, ULONG uniqueId) {
  std::lock_guard lock(mutex_);
  errorLog_.push_back(ErrorLogEntry{code, uniqueId, vrp ? vrp->IoControlCode : 0});
}

std::vector<VideoPort::ErrorLogEntry> VideoPort::errorLog() const {
  std::lock_guard lock(mutex_);
  return errorLog_;
}

std::vector<VideoPort::RegistryWrite> VideoPort::registryWrites() const {
  std::lock_guard lock(mutex_);
  return registryWrites_;
}

void VideoPort::recordRegistryWrite(std::string name, std::vector<uint8_t> data) {
  std::lock_guard lock(mutex_);
  registryWrites_.push_back(RegistryWrite{std::move(name), std::move(data)});
}

std::vector<VIDEO_ACCESS_RANGE> VideoPort::claims() const {
  std::lock_guard lock(mutex_);
  return claims_;
}

// These claims are only compared against in verifyAccessRanges; they do not appear in claims().
void VideoPort::claimForOtherDriver(VIDEO_ACCESS_RANGE range) {
  std::lock_guard lock(mutex_);
  foreignClaims_.push_back(range);
}

// All or nothing: each range is checked against the other drivers' claims before anything is
// stored, so a refusal leaves the earlier claims in force. An overlap is tolerated only if both
// sides are shareable. Ranges in the same call are not compared with one another.
VP_STATUS VideoPort::verifyAccessRanges(ULONG count, const VIDEO_ACCESS_RANGE* ranges) {
  if (faults_.shouldFail(VideoPortCall::VideoPortVerifyAccessRanges)) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(mutex_);
  if (count && !ranges) return ERROR_INVALID_PARAMETER;
  for (ULONG i = 0; i < count; ++i)
    for (auto& f : foreignClaims_)
      if (overlaps(ranges[i], f) && !(ranges[i].RangeShareable && f.RangeShareable)) return ERROR_INVALID_PARAMETER;
  // With a count of 0 the loop above does nothing and this empties the list, which is how claims
  // are released.
  claims_.assign(ranges, ranges + count);
  return NO_ERROR;
}

PVOID VideoPort::getDeviceBase(uint64_t physical, ULONG length, bool ioSpace) {
  if (faults_.shouldFail(VideoPortCall::VideoPortGetDeviceBase) || length == 0) return nullptr;
  PVOID address;
  // The whole range has to fit in the 64K port space: 0xFFF8 with length 8 reaches exactly 0x10000
  // and passes, while length 9 is refused.
  if (ioSpace) {
    // Ports are reached by number: the base is the port itself.
    if (physical + length > 0x10000) return nullptr;
    address = reinterpret_cast<PVOID>(static_cast<uintptr_t>(physical));
  } else {
    address = machine_.part<RegisterSpace>().map(physical, length, nullptr);
    if (!address) return nullptr;
  }
  std::lock_guard lock(mutex_);
  // freeDeviceBase accepts only addresses recorded here, and needs the ioSpace flag to know
  // whether there is a view to unmap.
  deviceBases_.push_back(DeviceBase{address, physical, length, ioSpace});
  return address;
}

// Needs the exact base that getDeviceBase returned, not an address inside the range. Each call
// removes one record, so a base obtained twice has to be freed twice.
void VideoPort::freeDeviceBase(PVOID address) {
  std::lock_guard lock(mutex_);
  for (auto it = deviceBases_.begin(); it != deviceBases_.end(); ++it)
    if (it->address == address) {
      if (!it->ioSpace) machine_.part<RegisterSpace>().unmap(address);
      deviceBases_.erase(it);
      return;
    }
  machine_.part<Kernel>().bugCheck("VideoPortFreeDeviceBase of an address never mapped");
}

std::vector<VideoPort::DeviceBase> VideoPort::deviceBases() const {
  std::lock_guard lock(mutex_);
  return deviceBases_;
}

// Chooses the mapping by what lies at the physical address, trying I/O ports, board memory, system
// RAM and finally registers. The first two memory cases give a direct host pointer; registers give
// a view that the accessors decode. The length is left as requested.
VP_STATUS VideoPort::mapMemory(uint64_t physical, PULONG length, PULONG inIoSpace, PVOID* virtualAddress) {
  if (!length || !inIoSpace || !virtualAddress || *length == 0) return ERROR_INVALID_PARAMETER;
  if (faults_.shouldFail(VideoPortCall::VideoPortMapMemory)) return ERROR_NOT_ENOUGH_MEMORY;
  Kernel& k = machine_.part<Kernel>();
  // A process handle, or a user-mode mapping for the calling process; else system space.
  SimProcess* process = nullptr;
  // The output parameter doubles as input, so a caller must set it to null for a system mapping; a
  // leftover value would be taken for a process handle. Flags of 3 (user mode plus I/O) resolve a
  // process here and still take the port branch below.
  if (*virtualAddress || (*inIoSpace & VIDEO_MEMORY_SPACE_USER_MODE)) {
    process = k.processFromHandle(static_cast<HANDLE>(*virtualAddress));
    if (!process) return ERROR_INVALID_PARAMETER;
  }
  PVOID address = nullptr;
  if (*inIoSpace & VIDEO_MEMORY_SPACE_IO) {
    address = reinterpret_cast<PVOID>(static_cast<uintptr_t>(physical));
  } else if (uint8_t* host = machine_.part<Board>().hostMemory(physical, *length)) {
    address = host;  // frame buffer and texture memory: plain memory
  } else if (uint8_t* ram = k.hostForPhysical(physical, *length)) {
    address = ram;
  } else if (machine_.part<Board>().memoryOwner(physical)) {
    address = machine_.part<RegisterSpace>().map(physical, *length, process);  // registers
    if (!address) return ERROR_NOT_ENOUGH_MEMORY;
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  std::lock_guard lock(mutex_);
  processMappings_.push_back(ProcessMapping{process, address, physical, *length, *inIoSpace});
  *virtualAddress = address;
  return NO_ERROR;
}

VP_STATUS VideoPort::unmapMemory(PVOID address, HANDLE processHandle) {
  if (faults_.shouldFail(VideoPortCall::VideoPortUnmapMemory)) return ERROR_INVALID_PARAMETER;
  SimProcess* process = machine_.part<Kernel>().processFromHandle(processHandle);
  std::lock_guard lock(mutex_);
  // The address alone may not identify a mapping, as plain memory mapped into two processes can
  // have the same host address, so the process is compared too. A system-space mapping has no
  // process and matches whatever handle is given.
  for (auto it = processMappings_.begin(); it != processMappings_.end(); ++it)
    if (it->address == address && (it->process == process || !it->process)) {
      machine_.part<RegisterSpace>().unmap(address);  // a register view, if it was one
      processMappings_.erase(it);
      return NO_ERROR;
    }
  return ERROR_INVALID_PARAMETER;
}

std::vector<VideoPort::ProcessMapping> VideoPort::processMappings() const {
  std::lock_guard lock(mutex_);
  return processMappings_;
}

}  // namespace sim

// ---- The calls -------------------------------------------------------------

using sim::VideoPortCall;

namespace {

// Looked up on every call, so the C-style functions below hold no state and act on whichever
// machine is current.
sim::Machine& machine() { return sim::Machine::current(); }
sim::VideoPort& port() { return machine().part<sim::VideoPort>(); }
sim::Board& board() { return machine().part<sim::Board>(); }

// An address inside a mapped register view is translated to its physical address and read through
// the board at the width of T; anything else is dereferenced directly. This lets a miniport use
// the same accessors for registers and for ordinary buffers.
template <class T>
T readRegister(const volatile void* address) {
  uint64_t physical;
  if (machine().part<sim::RegisterSpace>().decode(address, &physical))
    return static_cast<T>(board().readMemory(physical, sizeof(T)));
  return *static_cast<const volatile T*>(address);  // plain memory, such as a mapped buffer
}

// Takes the same two paths as readRegister, so a register written through a view reaches the board
// instead of host memory.
template <class T>
void writeRegister(volatile void* address, T value) {
  uint64_t physical;
  if (machine().part<sim::RegisterSpace>().decode(address, &physical)) {
    board().writeMemory(physical, sizeof(T), value);
    return;
  }
  *static_cast<volatile T*>(address) = value;
}

// Reverses the cast in getDeviceBase. Offsets added to the base carry over: a UCHAR pointer from
// port 0x3C0 plus 5 yields port 0x3C5.
uint32_t portNumber(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

ULONG VideoPortInitialize(PVOID argument1, PVOID argument2, PVIDEO_HW_INITIALIZATION_DATA data, PVOID hwContext) {
  return port().initialize(argument1, argument2, data, hwContext);
}

VP_STATUS VideoPortGetRegistryParameters(PVOID ext, PWSTR name, UCHAR isFileName,
                                         PMINIPORT_GET_REGISTRY_ROUTINE callback, PVOID context) {
  if (port().faults().shouldFail(VideoPortCall::VideoPortGetRegistryParameters)) return ERROR_INVALID_PARAMETER;
  // Parameter files are not kept on this machine.
  if (isFileName || !name || !callback) return ERROR_INVALID_PARAMETER;
  auto value = machine().registry().value(port().deviceKey(), sim::narrowWide(name));
  if (!value) return ERROR_INVALID_PARAMETER;
  // The callback gets a private copy that lives only until it returns, so changes to it do not
  // reach the registry and the pointer must not be kept. An empty value is passed as null with
  // length 0.
  std::vector<uint8_t> data = value->data;
  return callback(ext, context, name, data.empty() ? nullptr : data.data(), static_cast<ULONG>(data.size()));
}

VP_STATUS VideoPortSetRegistryParameters(PVOID, PWSTR name, PVOID data, ULONG length) {
  if (port().faults().shouldFail(VideoPortCall::VideoPortSetRegistryParameters)) return ERROR_INVALID_PARAMETER;
  // Null data is fine when the length is 0, which stores an empty value.
  if (!name || (length && !data)) return ERROR_INVALID_PARAMETER;
  // The unnamed value is not the miniport's to write, and a name the registry
  // cannot hold is not cut short.
  const std::string valueName = sim::narrowWide(name);
  if (valueName.empty() || valueName.size() > sim::REGISTRY_VALUE_NAME_LIMIT) return ERROR_INVALID_PARAMETER;
  auto& reg = machine().registry();
  if (reg.writeShouldFail()) return ERROR_INVALID_PARAMETER;
  const uint8_t* d = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> bytes(d, d + length);
  // The registry takes a copy of bytes before the next line moves them into the write record;
  // swapping the two would store an empty value. Refused writes return earlier and are not
  // recorded.
  reg.setValue(port().deviceKey(), valueName, sim::RegistryValue{sim::REG_BINARY, bytes});
  port().recordRegistryWrite(valueName, std::move(bytes));
  return NO_ERROR;
}

PVOID VideoPortGetRequestFileObject(PVIDEO_REQUEST_PACKET packet) { return sim::RequestFileObject(packet); }

VOID VideoPortSetFileObjectClosedRoutine(PVOID, PVIDEO_FILE_OBJECT_CLOSED routine) {
  port().setFileObjectClosedRoutine(routine);
}

// The result is a byte count, so a failure or a bus data type other than PCI configuration answers
// 0, not an error code.
ULONG VideoPortGetBusData(PVOID, BUS_DATA_TYPE type, ULONG slot, PVOID buffer, ULONG offset, ULONG length) {
  if (port().faults().shouldFail(VideoPortCall::VideoPortGetBusData)) return 0;
  if (type != PCIConfiguration || !buffer) return 0;
  return board().pci().getData(port().currentBus(), slot, buffer, offset, length);
}

ULONG VideoPortSetBusData(PVOID, BUS_DATA_TYPE type, ULONG slot, PVOID buffer, ULONG offset, ULONG length) {
  if (port().faults().shouldFail(VideoPortCall::VideoPortSetBusData)) return 0;
  if (type != PCIConfiguration || !buffer) return 0;
  return board().pci().setData(port().currentBus(), slot, buffer, offset, length);
}

VP_STATUS VideoPortVerifyAccessRanges(PVOID, ULONG count, PVIDEO_ACCESS_RANGE ranges) {
  return port().verifyAccessRanges(count, ranges);
}

// Only bit 0 selects I/O space; other bits of the flag are ignored.
PVOID VideoPortGetDeviceBase(PVOID, PHYSICAL_ADDRESS address, ULONG length, UCHAR inIoSpace) {
  return port().getDeviceBase(static_cast<uint64_t>(address.QuadPart), length, inIoSpace & 1);
}

VOID VideoPortFreeDeviceBase(PVOID, PVOID address) { port().freeDeviceBase(address); }

VP_STATUS VideoPortMapMemory(PVOID, PHYSICAL_ADDRESS physical, PULONG length, PULONG inIoSpace, PVOID* virtualAddress) {
  return port().mapMemory(static_cast<uint64_t>(physical.QuadPart), length, inIoSpace, virtualAddress);
}

VP_STATUS VideoPortUnmapMemory(PVOID, PVOID address, HANDLE process) { return port().unmapMemory(address, process); }

VOID VideoPortLogError(PVOID, PVIDEO_REQUEST_PACKET vrp, VP_STATUS code, ULONG uniqueId) {
  port().logError(vrp, code, uniqueId);
}

// Advances the simulated clock instead of waiting, so code that polls with stalls sees time pass.
VOID VideoPortStallExecution(ULONG microseconds) { machine().part<sim::VirtualClock>().advanceUs(microseconds); }

UCHAR VideoPortReadRegisterUchar(PUCHAR r) { return readRegister<UCHAR>(r); }
USHORT VideoPortReadRegisterUshort(PUSHORT r) { return readRegister<USHORT>(r); }
ULONG VideoPortReadRegisterUlong(PULONG r) { return readRegister<ULONG>(r); }
VOID VideoPortWriteRegisterUchar(PUCHAR r, UCHAR v) { writeRegister<UCHAR>(r, v); }
VOID VideoPortWriteRegisterUshort(PUSHORT r, USHORT v) { writeRegister<USHORT>(r, v); }
VOID VideoPortWriteRegisterUlong(PULONG r, ULONG v) { writeRegister<ULONG>(r, v); }

// The port accessors skip the register decoding: the pointer value is the port number and is never
// dereferenced.
UCHAR VideoPortReadPortUchar(PUCHAR p) { return static_cast<UCHAR>(board().readPort(portNumber(p), 1)); }
USHORT VideoPortReadPortUshort(PUSHORT p) { return static_cast<USHORT>(board().readPort(portNumber(p), 2)); }
ULONG VideoPortReadPortUlong(PULONG p) { return board().readPort(portNumber(p), 4); }
VOID VideoPortWritePortUchar(PUCHAR p, UCHAR v) { board().writePort(portNumber(p), 1, v); }
VOID VideoPortWritePortUshort(PUSHORT p, USHORT v) { board().writePort(portNumber(p), 2, v); }
VOID VideoPortWritePortUlong(PULONG p, ULONG v) { board().writePort(portNumber(p), 4, v); }

// These helpers touch host memory directly, so they are for plain memory and not for register
// bases, which need the accessors above.
VOID VideoPortZeroMemory(PVOID d, ULONG n) { std::memset(d, 0, n); }
VOID VideoPortMoveMemory(PVOID d, PVOID s, ULONG n) { std::memmove(d, s, n); }
// Counts the matching bytes before the first difference: 1,2,3,4 against 1,2,9,4 gives 2, although
// the last bytes agree. Equal blocks give n.
ULONG VideoPortCompareMemory(PVOID a, PVOID b, ULONG n) {
  const uint8_t* x = static_cast<const uint8_t*>(a);
  const uint8_t* y = static_cast<const uint8_t*>(b);
  ULONG i = 0;
  while (i < n && x[i] == y[i]) ++i;
  return i;
}
